// Generating accompaniment from the program's start-up with the real hnw2: a
// lead sheet (MusicXML with chords and melody) opened through File > Open,
// its chorus bars picked with the song panel's buttons, a style chosen, then
// Generate for the entire song: five tracks "HN Bass" ... "HN Strings" whose
// bass follows the chords; Play sends them out; Ctrl+Z gives the song back;
// a From/Thru region with the piano selected replaces only that region of
// the piano. The same on 3/4, on a song with a 7/4 bar and on a 520-bar song.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "accompaniment/accomp_tracks.h"
#include "accompaniment/generator_bridge.h"
#include "accompaniment/generator_options.h"
#include "accompaniment/generator_pickers.h"
#include "song/track_settings.h"
#include "accompaniment/kxm_layout.h"
#include "accompaniment/trk_import.h"
#include "audiowork/editing/audio_range_tools.h"
#include "chords/ui/bar_choice_dialog.h"
#include "core/language_setting.h"
#include "engine/vxseq32.h"
#include "platform/paths.h"
#include "settings/track_services.h"
#include "core/dialog_globals.h"
#include "song/event_list.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/folders.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "core/song_texts.h"
#include "editing/refresh_after_edit.h"
#include "editing/generation/accomp_generation.h"
#include "editing/generation/track_generation.h"
#include "editing/undo_history.h"
#include "editing/import/batch_convert.h"
#include "notation/musicxml/ui/musicxml_dialogs.h"
#include "platform/devices/midi.h"
#include "settings/ini_settings.h"
#include "settings/master_tuning.h"
#include "settings/program_start.h"
#include "settings/song_file_settings.h"
#include "song/bar_changes.h"
#include "song/generation_settings.h"
#include "song/mixer_table.h"
#include "song/song_chords.h"
#include "audio/base/audio_time.h"
#include "audiowork/editing/insert_wave.h"
#include "tests/audio/beatmap/beatmap_test_files.h"
#include "tests/mainwindow/ui/kxm_builder.h"
#include "tests/mainwindow/ui/song_state.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "tests/support/vxw_play.h"
#include "song/event_payload.h"
#include "song/tempo_map.h"
#include "core/ui/modal_run.h"
#include "platform/devices/audio.h"
#include "mainwindow/ui/main_form_generation.h"
#include "settings/generation_favourites.h"
#include "settings/main_options.h"
#include "song/song_audio_format.h"
#include "song/wave_event.h"
#include "transport/transport.h"
#include "song/song_notice.h"
#include "transport/position_displays.h"
#include "views/tracks/ui/arranger_window.h"
#include "views/tracks/ui/track_strip.h"
#include "views/tracks/ui/inst_image_popup_menu.h"
#include "views/tracks/ui/midi_harmony_destination.h"
#include "views/tracks/ui/riff_chooser.h"
#include "vx_test_paths.h"

namespace vx {
namespace {

struct TLeadBar {
  int beats = 4;  // quarter notes (denominator 4) or eighths (8)
  int beatType = 4;
  std::vector<std::pair<int, std::string>> chords;  // beat (from 1), root step ("C", "A" ...)
};

const char* const kKinds[] = {"major", "minor", "major", "dominant"};

// A one-part MusicXML lead sheet: the chords as harmony elements on their
// beats, one melody note per beat.
std::string LeadSheetXml(const std::vector<TLeadBar>& bars) {
  std::ostringstream x;
  x << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.0\">\n"
       "<work><work-title>Lead Sheet</work-title></work>\n"
       "<part-list><score-part id=\"P1\"><part-name>Melody</part-name></score-part></part-list>\n<part id=\"P1\">\n";
  int beats = 0, beatType = 0, n = 0;
  for (size_t b = 0; b < bars.size(); ++b) {
    const TLeadBar& bar = bars[b];
    x << "<measure number=\"" << b + 1 << "\">";
    if (bar.beats != beats || bar.beatType != beatType) {
      x << "<attributes>" << (b == 0 ? "<divisions>2</divisions><key><fifths>0</fifths></key>" : "") << "<time><beats>"
        << bar.beats << "</beats><beat-type>" << bar.beatType << "</beat-type></time>"
        << (b == 0 ? "<clef><sign>G</sign><line>2</line></clef>" : "") << "</attributes>";
      if (b == 0) x << "<sound tempo=\"120\"/>";
      beats = bar.beats;
      beatType = bar.beatType;
    }
    const int unit = bar.beatType == 8 ? 1 : 2;  // divisions per beat
    for (int beat = 1; beat <= bar.beats; ++beat) {
      for (const auto& [at, root] : bar.chords)
        if (at == beat)
          x << "<harmony><root><root-step>" << root << "</root-step></root><kind>" << kKinds[n++ % 4]
            << "</kind></harmony>";
      x << "<note><pitch><step>" << "CDEFGAB"[(b + beat) % 7] << "</step><octave>5</octave></pitch><duration>" << unit
        << "</duration><type>" << (bar.beatType == 8 ? "eighth" : "quarter") << "</type></note>";
    }
    x << "</measure>\n";
  }
  x << "</part>\n</score-partwise>\n";
  return x.str();
}

int RootPitchClass(const std::string& step) {
  static const std::map<std::string, int> pcs = {{"C", 0}, {"D", 2}, {"E", 4}, {"F", 5}, {"G", 7}, {"A", 9}, {"B", 11}};
  return pcs.at(step);
}

struct TEventCopy {
  int32_t Time;
  uint8_t Type, B, C;
  uint16_t Dur;
  // An audio region by its audio, not by the handle of its record (a region
  // an undo level copied comes back with a handle of its own).
  int32_t AudioBytes = 0;
  bool operator==(const TEventCopy&) const = default;
};
using TSongCopy = std::vector<std::pair<std::string, std::vector<TEventCopy>>>;

TSongCopy CopySong() {
  TSongCopy s;
  for (int t = 1; t <= kTrackSlotCount; ++t) {
    std::vector<TEventCopy> events;
    for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
      if (e->EventType == kAudioEventType) {
        const TWaveEvent* w = GetWaveEvent(e);
        events.push_back({e->TimeStamp, e->EventType, e->ByteB, e->ByteC, 0, w ? w->WaveDataSize : -1});
      } else {
        events.push_back({e->TimeStamp, e->EventType, e->ByteB, e->ByteC, e->Dur});
      }
    s.emplace_back(TrackNames[t], std::move(events));
  }
  return s;
}

std::vector<TEventCopy> NotesIn(const std::vector<TEventCopy>& events, int32_t from, int32_t thru) {
  std::vector<TEventCopy> out;
  for (const TEventCopy& e : events)
    if ((e.Type & 0xF0) == 0x90 && e.Time >= from && e.Time <= thru) out.push_back(e);
  return out;
}

class GenerateEndToEnd : public test::ProgramTest {
 protected:
  void SetUp() override {
    dir = test::MakeTempDir("generate_e2e");
    captureFile = dir + "capture.txt";
    setenv("VXW_MIDI_CAPTURE", captureFile.c_str(), 1);
    MidiRescanDevices();
    ProgramTest::SetUp();
    EnsureFoldersInitialised();
    ini = SettingsFolder + GetIniFileName();
    test::WriteFileBytes(ini, "[Input Ports]\n[Output Ports]\nCapture Out 1\n");
  }
  void TearDown() override {
    const pid_t pid = GeneratorProcess();
    CloseGeneratorWindow();
    if (pid > 0) WaitFor([pid] { return ::kill(pid, 0) != 0; }, 10000);
    GeneratorWindow = 0;
    ProgramTest::TearDown();
    std::error_code ec;
    std::filesystem::remove(ini, ec);
    unsetenv("VXW_MIDI_CAPTURE");
    MidiRescanDevices();
  }

  void Trigger(QAction* a) {
    ASSERT_NE(a, nullptr);
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }

  // File > Open of the lead sheet; every part of the load dialog is taken.
  void OpenLeadSheet(const std::vector<TLeadBar>& bars, const std::string& name) {
    const std::string path = dir + name + ".musicxml";
    test::WriteFileBytes(path, LeadSheetXml(bars));
    if (Song.SongModified) AnswerBox(QMessageBox::No);  // the changes to the song before are not kept
    AnswerFile(path);
    answers.push_back([](QDialog* d) {
      auto* load = qobject_cast<TLoadXMLDialog*>(d);
      if (!load) {
        d->reject();
        return;
      }
      for (int i = 0; i < load->ListBox1->count(); ++i) load->ListBox1->item(i)->setSelected(true);
      for (QPushButton* b : load->findChildren<QPushButton*>())
        if (b->text().remove('&') == "OK") b->click();
    });
    Trigger(form->MenuOpen);
    ASSERT_TRUE(unexpected.empty()) << unexpected.front();
    ASSERT_TRUE(answers.empty());
    ASSERT_NE(CurrentSongFile.find(name), std::string::npos) << CurrentSongFile;
  }

  // The song panel's chorus buttons, answered through the bar chooser.
  void PickChorusBar(const char* button, int bar) {
    auto* b = form->findChild<QPushButton*>(button);
    ASSERT_NE(b, nullptr) << button;
    QTimer::singleShot(0, [bar] {
      if (!BarChoice.BarChoiceDialog) return;
      BarChoice.BarChoiceDialog->EditID201->setText(QString::number(bar));
      BarChoice.BarChoiceDialog->OK->click();
    });
    b->click();
    for (int i = 0; i < 5; ++i) Pump();
  }
  void SetChorus(int first, int last) {
    PickChorusBar("SongChorusEndButton", last);
    PickChorusBar("SongChorusBeginButton", first);
    ASSERT_EQ(SongGenerationSettings.ChorusBeginBar(), first);
    ASSERT_EQ(SongGenerationSettings.ChorusEndBar(), last);
  }

  // A click on the song panel's style name box: the accompaniment program's
  // style chooser, answered through its choice file.
  void ChooseStyle(const std::string& style) {
    auto* box = form->findChild<QLineEdit*>("LMDEdit2");
    ASSERT_NE(box, nullptr);
    std::filesystem::create_directories(GeneratorExchangeFolder());
    test::WriteFileBytes(GeneratorExchangeFolder() + "HNChoice.txt", style + "\n");
    QTest::mouseClick(box, Qt::LeftButton);
    for (int i = 0; i < 5; ++i) Pump();
    ASSERT_EQ(SongStyle, style);
    EXPECT_EQ(box->text().toStdString(), style);
  }

  // The song panel's Generate button: the whole song without a region, else
  // the region of the selected generated tracks.
  // An item of the main menu's Generate menu, brought up to date as when it
  // opens.
  void GenerateMenuItem(const char* name) {
    QAction* item = form->findChild<QAction*>(name);
    ASSERT_NE(item, nullptr) << name;
    form->AdjustMenu(Song.TrackVars->CurrentTrack);
    ASSERT_TRUE(item->isEnabled()) << name;
    item->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  // Generate > "Generate All HN Tracks (Entire Song)".
  void GenerateEntireSong() { GenerateMenuItem("MenuGenerateEntireSong1"); }
  // Generate > "Generate HN (Selected Region)": the region of the selected
  // generated tracks (the whole song without a region).
  void GenerateRegion() { GenerateMenuItem("GenerateAllHNTracks1"); }

  // Pitch class of the first bass note at or after a tick, -1 when none.
  static int BassPitchAt(int32_t tick, int32_t before, int track = 1) {
    for (EvPntr e = Song.TrackEventHeads[track]; e; e = e == Song.TrackEventTails[track] ? nullptr : e->next)
      if ((e->EventType & 0xF0) == 0x90 && e->TimeStamp >= tick && e->TimeStamp < before) return e->ByteB % 12;
    return -1;
  }

  std::string dir, captureFile, ini;
};

std::vector<TLeadBar> FourFour(int count) {
  const char* roots[] = {"C", "A", "F", "G"};
  std::vector<TLeadBar> bars(static_cast<size_t>(count));
  for (int b = 0; b < count; ++b) bars[static_cast<size_t>(b)].chords = {{1, roots[b % 4]}};
  return bars;
}

TEST_F(GenerateEndToEnd, LeadSheetToFiveTracksUndoAndRegion) {
  ASSERT_TRUE(StartUp());
  const std::vector<TLeadBar> bars = FourFour(16);
  OpenLeadSheet(bars, "lead");
  ASSERT_GT(LastChordSlot, 0);
  SetChorus(1, 16);
  GenPickers.StyleTimeSigNumerator = 0;
  ChooseStyle("BRISKSTD.STY");
  // The pick also fetched the style's audio drum style with its meter.
  EXPECT_EQ(GenPickers.StyleTimeSigNumerator, 4);
  const TSongCopy before = CopySong();
  const uint8_t undoBefore = GetCurrentUndoLevel();

  // The lead sheet is not empty: its tempo stays and the style's usual one
  // is shown.
  EXPECT_EQ(TempoHead->Tempo, 120.0);
  EXPECT_TRUE(std::any_of(FlashMessageLog.begin(), FlashMessageLog.end(),
                          [](const std::string& m) { return m.find(PS(5303) + " 120") != std::string::npos; }))
      << (FlashMessageLog.empty() ? std::string("no message") : FlashMessageLog.back());

  // A highlighted region without a generated track selected generates nothing.
  FlashMessageLog.clear();
  FromValue = MeasureToTick(2);
  ThruValue = MeasureToTick(4);
  GenerateRegion();
  ASSERT_FALSE(FlashMessageLog.empty());
  EXPECT_NE(FlashMessageLog.front().find(PS(3413).substr(0, 40)), std::string::npos) << FlashMessageLog.front();
  EXPECT_EQ(CopySong(), before);
  EXPECT_EQ(GetCurrentUndoLevel(), undoBefore);
  // The batch converter runs on without the message.
  FlashMessageLog.clear();
  BatchVars.BatchConvertRunning = 1;
  GenerateRegion();
  BatchVars.BatchConvertRunning = 0;
  EXPECT_TRUE(FlashMessageLog.empty()) << FlashMessageLog.front();
  EXPECT_EQ(CopySong(), before);

  const size_t capturedBefore = test::ReadFileBytes(captureFile).size();
  GenerateEntireSong();
  ASSERT_TRUE(AccompGen.LastGenerationReport.Completed);
  // The parts' pans are spread, and the synth gets them as the Mixer shows
  // them before anything plays.
  for (int p = 1; p <= 5; ++p) {
    if (AccompPanOffset(p) == 0) continue;
    const int t = GetTrackOfAccompPart(p);
    ASSERT_GE(t, 1);
    EXPECT_EQ(Song.MixerTable.Pan[t], 64 + AccompPanOffset(p)) << "part " << p;
    char pan[16];
    std::snprintf(pan, sizeof pan, " B%X 0A %02X", Song.TrackVars->Channel[t] - 1, 64 + AccompPanOffset(p));
    EXPECT_TRUE(WaitFor([&] { return test::ReadFileBytes(captureFile).find(pan, capturedBefore) != std::string::npos; }))
        << "part " << p << ": no pan" << pan;
  }
  const char* names[] = {"HN Bass", "HN Drums", "HN Piano", "HN Guitar", "HN Strings"};
  for (int p = 1; p <= 5; ++p) {
    EXPECT_EQ(TrackNames[p], names[p - 1]);
    EXPECT_GT(Song.TrackVars->EventCount[p], 0) << names[p - 1];
  }
  EXPECT_EQ(TrackNames[6], "Melody");
  for (int b = 1; b <= 16; ++b)
    EXPECT_EQ(BassPitchAt(MeasureToTick(b), MeasureToTick(b + 1)), RootPitchClass(bars[b - 1].chords[0].second))
        << "bar " << b;
  test::SaveScreenshot(form.get(), "generate_five_tracks");
  if (TArrangerWindow::Instance) test::SaveScreenshot(TArrangerWindow::Instance, "generate_tracks_window");

  // Play sends the generated parts to the capture device.
  form->PlayButtonClick();
  WaitFor([this] { return std::filesystem::exists(captureFile) && std::filesystem::file_size(captureFile) > 2000; });
  form->StopButtonClick();
  EXPECT_GT(std::filesystem::file_size(captureFile), 2000u);

  // Ctrl+Z gives the song back event for event.
  ASSERT_GT(GetCurrentUndoLevel(), undoBefore);
  Trigger(form->MenuUndo);
  EXPECT_EQ(CopySong(), before);

  // Again, then a region: bars 9-16 with the piano selected, another style.
  GenerateEntireSong();
  const TSongCopy whole = CopySong();
  FromValue = MeasureToTick(9);
  ThruValue = MeasureToTick(17) - 1;
  Song.TrackVars->CurrentTrack = 3;
  Song.TrackVars->Selected[3] = true;
  ChooseStyle("SWING.STY");
  GenerateRegion();
  const TSongCopy region = CopySong();
  for (int t = 1; t <= 8; ++t) {
    if (t == 3) continue;
    EXPECT_EQ(region[t - 1], whole[t - 1]) << "track " << t;
  }
  EXPECT_EQ(NotesIn(region[2].second, 0, MeasureToTick(9) - 1), NotesIn(whole[2].second, 0, MeasureToTick(9) - 1));
  EXPECT_NE(NotesIn(region[2].second, MeasureToTick(9), MeasureToTick(17) - 1),
            NotesIn(whole[2].second, MeasureToTick(9), MeasureToTick(17) - 1));
  EXPECT_FALSE(NotesIn(region[2].second, MeasureToTick(9), MeasureToTick(17) - 1).empty());
}

// "Generate All HN Tracks" with Vivobeats allowed for the song and audio
// drums chosen: the drum part gets an audio drum track of the style's audio
// drums, every onset aubioonset hears on the song's beats, and the
// generator's MIDI drums never come into the song.
TEST_F(GenerateEndToEnd, WholeSongGenerationWithAudioDrumsAddsAnAudioDrumTrackOnTheBeats) {
  if (std::system("command -v aubioonset >/dev/null 2>&1") != 0) GTEST_SKIP() << "aubio-tools missing";
  ASSERT_TRUE(StartUp());
  OpenLeadSheet(FourFour(8), "drums");
  SetChorus(1, 8);
  ChooseStyle("BRISKSTD.STY");
  SongGenerationSettings.SetSwitch(SongGen::AllowVivobeatsForSong, true);
  SetGenOptNumber(TGeneratorOption::AllowVivobeats, 1);
  MainOptions.SetBool(MainOpt::DrumEnding, false);
  MainOptions.SetBool(MainOpt::DrumLeadInBars, false);
  GenerateEntireSong();
  ASSERT_TRUE(AccompGen.LastGenerationReport.Completed);
  const int track = GetAudioTrackOfAccompPart(2);
  ASSERT_GE(track, 1) << "no audio drum track";
  EXPECT_GT(Song.TrackVars->TrackType[track], 1);
  // The drums' region from the song's start (the left channel of a stereo track).
  EvPntr region = Song.TrackEventHeads[track];
  while (region && region->EventType != kAudioEventType) region = region == Song.TrackEventTails[track] ? nullptr : region->next;
  ASSERT_NE(region, nullptr);
  ASSERT_EQ(region->TimeStamp, 0);
  const TWaveEvent* w = GetWaveEvent(region);
  std::ifstream f(w->TempFileName, std::ios::binary);
  std::vector<int16_t> audio(size_t(w->WaveDataSize) / 2);
  f.seekg(w->FileDataOffset);
  f.read(reinterpret_cast<char*>(audio.data()), std::streamsize(audio.size() * 2));
  const int rate = SongSampleRate;
  ASSERT_GT(audio.size(), size_t(rate) * 8) << "eight bars of drums";
  const std::string wav = dir + "drums.wav";
  {
    std::ofstream out(wav, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t bytes = uint32_t(audio.size() * 2);
    out.write("RIFF", 4), u32(36 + bytes), out.write("WAVEfmt ", 8), u32(16), u16(1), u16(1), u32(uint32_t(rate)),
        u32(uint32_t(rate) * 2), u16(2), u16(16), out.write("data", 4), u32(bytes);
    out.write(reinterpret_cast<const char*>(audio.data()), std::streamsize(bytes));
  }
  std::vector<double> onsets;
  FILE* p = popen(("aubioonset -i '" + wav + "' 2>/dev/null").c_str(), "r");
  ASSERT_NE(p, nullptr);
  double t = 0;
  while (std::fscanf(p, "%lf", &t) == 1) onsets.push_back(t);
  pclose(p);
  ASSERT_GE(onsets.size(), 16u);
  const double beat = 60.0 / TempoHead->Tempo;
  int onBeat = 0;
  for (double o : onsets) onBeat += std::fabs(o - std::round(o / beat) * beat) < 0.015;
  EXPECT_GE(onBeat, int(onsets.size() * 9 / 10)) << onBeat << " of " << onsets.size() << " onsets on the beats";
  // The generator's MIDI drums are not imported at all: no track holds the MIDI drum part.
  EXPECT_LT(GetTrackOfAccompPart(2), 1) << "the audio drums take the drum part's place";
  for (int t = 1; t <= kSongTrackCount; ++t)
    if (Song.TrackVars->TrackType[t] == 1) EXPECT_NE(TrackNames[t], "HN Drums") << t;
}

TEST_F(GenerateEndToEnd, ThreeFourAndSevenFourSongs) {
  ASSERT_TRUE(StartUp());
  std::vector<TLeadBar> waltz(8);
  const char* roots[] = {"D", "G", "A", "D"};
  for (int b = 0; b < 8; ++b) waltz[b] = TLeadBar{3, 4, {{1, roots[b % 4]}}};
  OpenLeadSheet(waltz, "waltz");
  SetChorus(1, 8);
  ChooseStyle("WALTZ.STY");
  GenerateEntireSong();
  ASSERT_TRUE(AccompGen.LastGenerationReport.Completed);
  for (int b = 1; b <= 8; ++b)
    EXPECT_EQ(BassPitchAt(MeasureToTick(b), MeasureToTick(b + 1)), RootPitchClass(roots[(b - 1) % 4])) << "bar " << b;

  // A 7/4 bar: the chord on its beat 6 lands in its second generator bar.
  std::vector<TLeadBar> odd = FourFour(6);
  odd[2] = TLeadBar{7, 4, {{1, "E"}, {6, "B"}}};
  odd[3].beats = 4;
  OpenLeadSheet(odd, "seven");
  SetChorus(1, 6);
  ChooseStyle("BRISKSTD.STY");
  GenerateEntireSong();
  ASSERT_TRUE(AccompGen.LastGenerationReport.Completed);
  const int32_t bar3 = MeasureToTick(3), beat6 = bar3 + 5 * TicksPerBeatAtMeasure(3);
  EXPECT_EQ(BassPitchAt(bar3, beat6), RootPitchClass("E"));
  EXPECT_EQ(BassPitchAt(beat6, MeasureToTick(4)), RootPitchClass("B"));
  EXPECT_EQ(BassPitchAt(MeasureToTick(4), MeasureToTick(5)), RootPitchClass(odd[3].chords[0].second));
}

// A generation ends with the window that had the foreground given it back
// and the song's audio format applied again, which sends the master tuning
// to the MIDI outputs.
TEST_F(GenerateEndToEnd, AGenerationGivesTheForegroundBackAndAppliesTheAudioFormatAgain) {
  ASSERT_TRUE(StartUp());
  OpenLeadSheet(FourFour(4), "tuned");
  SetChorus(1, 4);
  ChooseStyle("BRISKSTD.STY");
  constexpr int16_t kTuning = 1000;
  MainOptions.SetSmallInt(MainOpt::MasterTuning, kTuning);
  form->activateWindow();
  Pump();
  ASSERT_EQ(QApplication::activeWindow(), form.get());
  for (UINT dev = 0; dev < midiOutGetNumDevs(); ++dev) ClearCapturedMidiOut(dev);
  GenerateEntireSong();
  ASSERT_TRUE(AccompGen.LastGenerationReport.Completed);
  uint8_t msb = 0, lsb = 0;
  MasterTuningBytes(kTuning, msb, lsb);
  // Fine tuning (registered parameter 1) set to the option's value on channel 1.
  bool tuned = false;
  for (UINT dev = 0; dev < midiOutGetNumDevs(); ++dev) {
    bool fineTuning = false;
    for (const CapturedMidiRec& r : CapturedMidiOut(dev)) {
      if (r.Bytes.size() != 3 || r.Bytes[0] != 0xB0) continue;
      if (r.Bytes[1] == 100) fineTuning = r.Bytes[2] == 1;
      tuned = tuned || (fineTuning && r.Bytes[1] == 6 && r.Bytes[2] == msb);
    }
  }
  EXPECT_TRUE(tuned) << "the master tuning is sent after the generation";
  EXPECT_EQ(QApplication::activeWindow(), form.get());
  // Generate from another window ends with the main window's focus.
  QWidget other;
  other.show();
  other.activateWindow();
  Pump();
  ASSERT_EQ(QApplication::activeWindow(), &other);
  GenerateEntireSong();
  ASSERT_TRUE(AccompGen.LastGenerationReport.Completed);
  EXPECT_EQ(QApplication::activeWindow(), form.get());
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(GenerateEndToEnd, LongSongInThreeSectionsKeepsTheLastRequest) {
  ASSERT_TRUE(StartUp());
  const std::vector<TLeadBar> bars = FourFour(520);
  OpenLeadSheet(bars, "long");
  SetChorus(1, 520);
  ChooseStyle("BRISKSTD.STY");
  const std::string keep = GeneratorExchangeFolder() + "temp4481.Txt";
  std::filesystem::create_directories(GeneratorExchangeFolder());
  test::WriteFileBytes(keep, "");
  GenerateEntireSong();
  std::filesystem::remove(keep);
  ASSERT_TRUE(AccompGen.LastGenerationReport.Completed);
  EXPECT_EQ(AccompGen.LastGenerationReport.Sections, 3);
  ASSERT_FALSE(AccompGen.LastGenerationReport.LastRequestPath.empty());
  const std::string request = test::ReadFileBytes(AccompGen.LastGenerationReport.LastRequestPath);
  EXPECT_NE(request.find("ChorusEnd=40\r\n"), std::string::npos) << request.substr(0, 600);
  for (int b : {1, 240, 241, 480, 481, 520})
    EXPECT_EQ(BassPitchAt(MeasureToTick(b), MeasureToTick(b + 1)), RootPitchClass(bars[b - 1].chords[0].second))
        << "bar " << b;
}

// A Mixer strip's track menu, Generate submenu, on one track: a generated MIDI part on
// an empty track, regenerated under one undo level, frozen against
// Regenerate All; Regenerate All with nothing generated says so.
TEST_F(GenerateEndToEnd, TrackMenuGeneratesRegeneratesAndFreezes) {
  ASSERT_TRUE(StartUp());
  TArrangerWindow* tracks = TArrangerWindow::Instance;
  ASSERT_NE(tracks, nullptr);
  TInstImagePopupMenuFrame* frame = tracks->InstImageFrame;
  ASSERT_NE(frame, nullptr);
  frame->MixerHost = true;  // the track menu as a Mixer strip opens it, with every generation item
  auto menuItem = [frame](const char* name) { return frame->InstImagePopupMenu->findChild<QAction*>(name); };
  auto openFor = [frame](int track) {
    frame->InstImagePopupMenu->setProperty("tag", track);
    frame->InstImagePopupMenuPopup();
  };
  const std::vector<TLeadBar> bars = FourFour(8);
  OpenLeadSheet(bars, "tracks");
  SetChorus(1, 8);
  ChooseStyle("BRISKSTD.STY");

  // The submenu as the user sees it over the song.
  openFor(4);
  frame->Generate1->popup(QPoint(40, 40));
  for (int i = 0; i < 5; ++i) Pump();
  test::SaveScreenshot(frame->Generate1, "tracks_generate_submenu");
  frame->Generate1->hide();

  // Nothing generated yet.
  openFor(4);
  FlashMessageLog.clear();
  Trigger(menuItem("MenuRegenerateAll"));
  ASSERT_FALSE(FlashMessageLog.empty());
  EXPECT_NE(FlashMessageLog.front().find(PS(4105)), std::string::npos);

  const int t = 4;
  ASSERT_EQ(Song.TrackVars->EventCount[t], 0);
  const uint8_t level0 = GetCurrentUndoLevel();
  // The song lets the style set the parts' patches.
  SongGenerationSettings.SetSwitch(SongGen::StylesChangePatchesForSong, true);
  openFor(t);
  Trigger(menuItem("Bass1"));
  ASSERT_GT(Song.TrackVars->EventCount[t], 0);
  EXPECT_EQ(TrackGenSettings(t).Kind, kGenMidiPart);
  EXPECT_EQ(TrackGenSettings(t).Part, 1);
  EXPECT_EQ(TrackGenSettings(t).Name, "BRISKSTD.STY");
  // The style's patch names the track: "34: <patch name> (HN Bass)".
  EXPECT_EQ(TrackNames[t].rfind("34: ", 0), 0u) << TrackNames[t];
  EXPECT_NE(TrackNames[t].find("(HN Bass)"), std::string::npos) << TrackNames[t];
  for (int b = 1; b <= 8; ++b)
    EXPECT_EQ(BassPitchAt(MeasureToTick(b), MeasureToTick(b + 1), t), RootPitchClass(bars[b - 1].chords[0].second));
  EXPECT_EQ(GetCurrentUndoLevel(), static_cast<uint8_t>(level0 + 1));

  // Regenerate Track: from the stored settings, one more undo level.
  const TSongCopy once = CopySong();
  openFor(t);
  Trigger(menuItem("MenuRegenerateTrack"));
  EXPECT_EQ(GetCurrentUndoLevel(), static_cast<uint8_t>(level0 + 2));
  EXPECT_EQ(CopySong()[t - 1], once[t - 1]);
  Trigger(form->MenuUndo);
  EXPECT_EQ(CopySong(), once);

  // Frozen, the track stays as it is through Regenerate All, which says so.
  FromValue = ThruValue = 0;  // no region highlighted
  openFor(t);
  Trigger(menuItem("FreezeTrack"));
  EXPECT_TRUE(TrackFrozen(t));
  FlashMessageLog.clear();
  openFor(t);
  EXPECT_TRUE(menuItem("FreezeTrack")->isChecked());
  Trigger(menuItem("MenuRegenerateAll"));
  EXPECT_EQ(CopySong()[t - 1], once[t - 1]);
  bool frozenSaid = false;
  for (const std::string& m : FlashMessageLog) frozenSaid = frozenSaid || m.find(PS(74) + " 4 " + PS(5300)) != std::string::npos;
  EXPECT_TRUE(frozenSaid);
  // Unfrozen, Regenerate All regenerates it from its settings.
  openFor(t);
  Trigger(menuItem("FreezeTrack"));
  EXPECT_FALSE(TrackFrozen(t));
  FlashMessageLog.clear();
  const uint8_t level = GetCurrentUndoLevel();
  Trigger(menuItem("MenuRegenerateAll"));
  EXPECT_GT(GetCurrentUndoLevel(), level);
  EXPECT_EQ(CopySong()[t - 1], once[t - 1]);
  for (const std::string& m : FlashMessageLog) EXPECT_EQ(m.find(PS(5300)), std::string::npos) << m;

  EXPECT_TRUE(unexpected.empty());
}


// Mixer strip's track menu > Generate > "Generate MIDI Harmony" with the real
// accompaniment program: a harmony picked, the destination dialog asks where
// it goes ("a new track" the first time); Cancel generates nothing and keeps
// the choice, which the dialog shows the next time.
TEST_F(GenerateEndToEnd, MidiHarmonyAsksItsDestination) {
  ASSERT_TRUE(StartUp());
  TArrangerWindow* tracks = TArrangerWindow::Instance;
  ASSERT_NE(tracks, nullptr);
  TInstImagePopupMenuFrame* frame = tracks->InstImageFrame;
  frame->MixerHost = true;  // the track menu as a Mixer strip opens it, with every generation item
  OpenLeadSheet(FourFour(4), "harmony");
  ChooseStyle("BRISKSTD.STY");
  const TSongCopy before = CopySong();
  const uint8_t level = GetCurrentUndoLevel();
  std::vector<int> shown;
  auto cancelWith = [&shown](int choice) {
    return [&shown, choice](QDialog* d) {
      auto* dest = qobject_cast<TGenerateMIDIHarmonyDialog*>(d);
      if (!dest) {
        d->reject();
        return;
      }
      for (int i = 0; i < 3; ++i)
        if (dest->RadioButtons[i]->isChecked()) shown.push_back(i + 1);
      test::SaveScreenshot(dest, "midi_harmony_destination");
      EXPECT_NE(dest->findChild<QPushButton*>("HelpButton"), nullptr);
      dest->RadioButtons[choice - 1]->setChecked(true);
      dest->findChild<QPushButton*>("CancelButton")->click();
    };
  };
  for (int choice : {3, 1}) {
    test::WriteFileBytes(GeneratorExchangeFolder() + "HNChoice.txt", "Duet\n");
    answers.push_back(cancelWith(choice));
    frame->InstImagePopupMenu->setProperty("tag", 4);
    frame->InstImagePopupMenuPopup();
    Trigger(frame->InstImagePopupMenu->findChild<QAction*>("GenerateMIDIHarmony1"));
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(HarmonyDestination, choice);
  }
  EXPECT_EQ(shown, (std::vector<int>{2, 3}));
  EXPECT_EQ(CopySong(), before);
  EXPECT_EQ(GetCurrentUndoLevel(), level);
  EXPECT_TRUE(unexpected.empty());
}

// The harmony of the lead sheet's melody sent to "a new track" from the
// melody track's menu: the next empty track after it gets the harmony's
// notes and the name "MIDI Harmony"; the melody keeps its own notes; Ctrl+Z
// takes the harmony away again.
TEST_F(GenerateEndToEnd, AMidiHarmonyToANewTrackFillsTheNextEmptyTrack) {
  ASSERT_TRUE(StartUp());
  TInstImagePopupMenuFrame* frame = TArrangerWindow::Instance->InstImageFrame;
  frame->MixerHost = true;  // the track menu as a Mixer strip opens it, with every generation item
  OpenLeadSheet(FourFour(4), "harmony_new");
  ChooseStyle("BRISKSTD.STY");
  int melody = 1;
  while (melody < 48 && !(TrackIsMidi(melody) && Song.TrackVars->EventCount[melody] > 0)) ++melody;
  ASSERT_LT(melody, 48);
  int fresh = melody + 1;
  while (fresh <= 48 && (Song.TrackVars->EventCount[fresh] > 0 || !TrackNames[fresh].empty())) ++fresh;
  ASSERT_LE(fresh, 48);
  const TSongCopy before = CopySong();
  test::WriteFileBytes(GeneratorExchangeFolder() + "HNChoice.txt", "Duet\n");
  answers.push_back([](QDialog* d) {
    auto* dest = qobject_cast<TGenerateMIDIHarmonyDialog*>(d);
    if (!dest) {
      d->reject();
      return;
    }
    dest->RadioButtons[1]->setChecked(true);  // "Put harmonies onto a new track"
    dest->findChild<QPushButton*>("OKButton")->click();
  });
  frame->InstImagePopupMenu->setProperty("tag", melody);
  frame->InstImagePopupMenuPopup();
  Trigger(frame->InstImagePopupMenu->findChild<QAction*>("GenerateMIDIHarmony1"));
  EXPECT_TRUE(answers.empty());
  EXPECT_EQ(HarmonyDestination, 2);
  EXPECT_FALSE(NotesIn(CopySong()[fresh - 1].second, 0, INT32_MAX).empty()) << "the harmony's notes on track " << fresh;
  EXPECT_EQ(TrackNames[fresh], PS(5154));
  EXPECT_EQ(CopySong()[melody - 1], before[melody - 1]) << "the melody stays";
  Trigger(form->MenuUndo);
  EXPECT_EQ(CopySong(), before);
  EXPECT_TRUE(unexpected.empty());
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// The audio of a generated track's slot, its regions one after another.
std::vector<int16_t> VivoTrackSamples(int slot) {
  std::vector<int16_t> out;
  for (EvPntr e = Song.TrackEventHeads[slot]; e; e = e == Song.TrackEventTails[slot] ? nullptr : e->next) {
    if (e->EventType != kAudioEventType) continue;
    const TWaveEvent* w = GetWaveEvent(e);
    std::ifstream f(w->TempFileName, std::ios::binary);
    std::vector<int16_t> s(size_t(w->WaveDataSize) / 2);
    f.seekg(w->FileDataOffset);
    f.read(reinterpret_cast<char*>(s.data()), std::streamsize(s.size() * 2));
    out.insert(out.end(), s.begin(), s.end());
  }
  return out;
}

// Seconds where the level first rises past a third of the peak after at
// least 0.15 s below it: the strums of a strummed part.
std::vector<double> StrumSeconds(const std::vector<int16_t>& s, int rate) {
  std::vector<double> out;
  int peak = 0;
  for (int16_t v : s) peak = std::max(peak, std::abs(int(v)));
  if (peak < 300) return out;
  int64_t quietSince = -rate;
  for (size_t f = 0; f < s.size(); ++f) {
    const int v = std::abs(int(s[f]));
    if (v > peak / 3) {
      if (int64_t(f) - quietSince > rate * 3 / 20) out.push_back(double(f) / rate);
      quietSince = int64_t(f);
    }
  }
  return out;
}

// Beat b's second in a song at 100 BPM for bars 1-8 and 80 BPM after.
double SongBeatSecond(int beat) { return beat < 32 ? beat * 0.6 : 19.2 + (beat - 32) * 0.75; }

// A style whose guitar is a recorded Vivopart, with Vivoparts allowed:
// Generate > "Generate All HN Tracks (Entire Song)" renders an "HN Vivo..."
// audio track from the phrase recorded at 120 BPM into a song at 100 BPM
// that slows to 80 at bar 9. The strums lie on the song's beats on both
// sides of the change, Play sends the track to the device, and Ctrl+Z takes
// it away with the rest of the generation.
TEST_F(GenerateEndToEnd, AVivopartGuitarIsRenderedOnTheSongsBeats) {
  const std::string played = dir + "played.wav";
  setenv("VXW_AUDIO_WAV", played.c_str(), 1);
  ASSERT_TRUE(StartUp());
  // C, Am, D, G: phrases on C shifted at most a whole tone up (a fourth up
  // smears the strum's attack by some milliseconds in the pitch shifter).
  std::vector<TLeadBar> bars = FourFour(16);
  for (size_t b = 2; b < bars.size(); b += 4) bars[b].chords = {{1, "D"}};
  OpenLeadSheet(bars, "vivo");
  SetChorus(1, 16);
  ChooseStyle("BRISKSTD.STY");
  // Preferences: Vivoparts allowed; song settings: for this song too.
  MainOptions.SetByte(kAllowVivopartsOption, 1);
  SongGenerationSettings.SetSwitch(SongGen::AllowVivopartsForSong, true);
  SongGenerationSettings.Bytes[SongGen::SongHasEnding] = 0;
  TempoHead->Tempo = 100.0;
  Song.TempoVars->BPM = 100.0;
  ASSERT_TRUE(InsertTempo(MeasureToTick(9), false, 80.0));
  const TSongCopy before = CopySong();
  const std::string melody = TrackNames[1];
  ASSERT_GT(Song.TrackVars->EventCount[1], 0);
  std::fill(std::begin(GenPickers.StyleVivopartNumbers), std::end(GenPickers.StyleVivopartNumbers), 0);
  std::fill(std::begin(GenPickers.PartUsesVivopart), std::end(GenPickers.PartUsesVivopart), 0);

  GenerateEntireSong();
  ASSERT_TRUE(AccompGen.LastGenerationReport.Completed);
  // The generation first asked hnw2 which Vivoparts the style plays: the
  // guitar (part index 3) with the acoustic strum.
  EXPECT_EQ(GenPickers.StyleVivopartNumbers[3], 361);
  EXPECT_EQ(GenPickers.PartUsesVivopart[3], 1);
  EXPECT_EQ(GenPickers.PartUsesVivopart[0], 0);
  int track = -1;
  for (int t = 1; t <= 48; ++t)
    if (TrackNames[t].rfind("HN Vivo", 0) == 0 && Song.TrackVars->EventCount[t] > 0) track = t;
  ASSERT_GT(track, 0) << "an audio track of the guitar Vivopart";
  EXPECT_EQ(Song.TrackVars->TrackType[track], 3) << "stereo audio";
  EXPECT_EQ(TrackNames[1], "HN Bass");
  // The Vivopart comes right after the MIDI parts; the melody moved up past it.
  EXPECT_EQ(track, LastAccompMidiTrack() + 1);
  EXPECT_EQ(TrackNames[track], "HN Vivofrets");
  EXPECT_GT(Song.TrackVars->EventCount[track + 1], 0);
  EXPECT_EQ(TrackNames[track + 1], melody) << "the melody follows the Vivopart";

  // Left channel: every strum on a song beat, on both sides of the tempo
  // change. The strum's own attack (its time to a third of the peak in the
  // recording) is allowed for; the stretch lengthens it by a few
  // milliseconds alike on every strum, so the strums lie within 10 ms of
  // their beats less that common lateness, which itself stays small.
  std::vector<int16_t> phrase, recorded =
      test::PlayedSamples(GeneratorFolderPath() + "Vivoparts/361 Acoustic Strum/Phrase_Maj.wav");
  for (size_t i = 0; i < recorded.size(); i += 2) phrase.push_back(recorded[i]);
  const std::vector<double> phraseStrums = StrumSeconds(phrase, 44100);
  ASSERT_EQ(phraseStrums.size(), 4u);
  const double attack = phraseStrums[0];
  const std::vector<int16_t> audio = VivoTrackSamples(track);
  std::vector<double> strums = StrumSeconds(audio, SongSampleRate);
  for (double& t : strums) t -= attack;
  ASSERT_GE(strums.size(), 40u);
  std::vector<double> late;
  int before9 = 0, after9 = 0;
  for (double t : strums) {
    int best = 0;
    for (int b = 1; b < 80; ++b)
      if (std::fabs(SongBeatSecond(b) - t) < std::fabs(SongBeatSecond(best) - t)) best = b;
    late.push_back(t - SongBeatSecond(best));
    (best < 32 ? before9 : after9) += 1;
  }
  std::vector<double> sorted = late;
  std::sort(sorted.begin(), sorted.end());
  const double common = sorted[sorted.size() / 2];
  EXPECT_LT(std::fabs(common), 0.006);
  double worst = 0;
  for (double l : late) worst = std::max(worst, std::fabs(l - common));
  EXPECT_LT(worst, 0.010) << "common lateness " << common * 1000 << " ms";
  EXPECT_GE(before9, 20);
  EXPECT_GE(after9, 20);
  test::SaveScreenshot(form.get(), "generate_vivopart_guitar");

  // Played from bar 7 on the null device: the strums come at the song's
  // times across the change (the MIDI parts go to the capture device).
  Song.TimeVars->CurrentTick = MeasureToTick(7);
  form->PlayButtonClick();
  WaitFor([&] { return std::filesystem::exists(played) && std::filesystem::file_size(played) > 44 + 8u * 44100 * 4; },
          40000);
  form->StopButtonClick();
  WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 5000);
  FlushNullAudioWav();
  const std::vector<int16_t> heard = test::PlayedSamples(played);
  std::vector<int16_t> left;
  for (size_t i = 0; i < heard.size(); i += 2) left.push_back(heard[i]);
  std::vector<double> heardStrums = StrumSeconds(left, 44100);
  for (double& t : heardStrums) t -= attack;
  ASSERT_GE(heardStrums.size(), 8u);
  double heardWorst = 0;
  int lastBeat = 0;
  for (double t : heardStrums) {
    int best = 24;
    for (int b = 24; b < 80; ++b)
      if (std::fabs(SongBeatSecond(b) - SongBeatSecond(24) - t) < std::fabs(SongBeatSecond(best) - SongBeatSecond(24) - t))
        best = b;
    heardWorst = std::max(heardWorst, std::fabs(SongBeatSecond(best) - SongBeatSecond(24) - t));
    lastBeat = best;
  }
  EXPECT_LT(heardWorst, 0.010);
  EXPECT_GT(lastBeat, 33) << "strums after the change were heard";

  // Ctrl+Z takes the whole generation back, the audio track with it.
  Trigger(form->MenuUndo);
  EXPECT_EQ(CopySong(), before);
  unsetenv("VXW_AUDIO_WAV");
}

// The first track named "HN Vivo..." and the temporary files of its audio.
int VivoTrack() {
  for (int t = 1; t <= 48; ++t)
    if (TrackNames[t].rfind("HN Vivo", 0) == 0) return t;
  return -1;
}
std::vector<std::string> AudioFilesOf(int slot) {
  std::vector<std::string> out;
  for (EvPntr e = Song.TrackEventHeads[slot]; e; e = e == Song.TrackEventTails[slot] ? nullptr : e->next)
    if (e->EventType == kAudioEventType) out.push_back(GetWaveEvent(e)->TempFileName);
  return out;
}

// The tracks window's "Make first 8 tracks HN tracks" makes tracks 1 to 8 the accompaniment's: track
// 8 becomes the stereo audio part with no expression or companion send left
// and without the audio category the tracks window showed for it.
TEST_F(GenerateEndToEnd, AddingTheAccompanimentTracksClearsTrackEightsAudioCategory) {
  ASSERT_TRUE(StartUp());
  TrackSettings[8].TrackAudioCategory = 0;
  TrackSettings[8].TrackAudioCategoryUserName = "Vocals";
  Song.MixerTable.ExpressionOrAux4Send[8] = 90;
  Song.MixerTable.ExpressionOrAux4Send[8 + 48] = 70;
  // The tracks window's track menu item.
  ASSERT_NE(TArrangerWindow::Instance, nullptr);
  TInstImagePopupMenuFrame* frame = TArrangerWindow::Instance->InstImageFrame;
  ASSERT_NE(frame, nullptr);
  Trigger(frame->InstImagePopupMenu->findChild<QAction*>("TracksMenuAddHNTracks"));
  EXPECT_EQ(TrackNames[8], "HN Audio");
  EXPECT_EQ(Song.TrackVars->TrackType[8], 3);
  EXPECT_EQ(Song.MixerTable.ExpressionOrAux4Send[8], 0);
  EXPECT_EQ(Song.MixerTable.ExpressionOrAux4Send[8 + 48], 0);
  EXPECT_EQ(TrackSettings[8].TrackAudioCategory, -1);
  EXPECT_TRUE(TrackSettings[8].TrackAudioCategoryUserName.empty());
  EXPECT_EQ(TrackNames[3], "HN Piano");
  EXPECT_EQ(Song.MixerTable.ExpressionOrAux4Send[3], 127);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The Vivopart the musician picked for the piano (the picker's choice for
// part 3, with its options and multiple-Vivopart values) reaches the
// generator: the request forces it and the piano comes back as its audio
// rather than as MIDI.
TEST_F(GenerateEndToEnd, TheSongsVivopartChoiceForAPartIsGenerated) {
  ASSERT_TRUE(StartUp());
  OpenLeadSheet(FourFour(8), "forced");
  SetChorus(1, 8);
  ChooseStyle("BRISKSTD.STY");
  MainOptions.SetByte(kAllowVivopartsOption, 1);
  SongGenerationSettings.SetSwitch(SongGen::AllowVivopartsForSong, true);
  SongGenerationSettings.Bytes[SongGen::SongHasEnding] = 0;
  std::fill(std::begin(GenPickers.StyleVivopartNumbers), std::end(GenPickers.StyleVivopartNumbers), 0);
  std::fill(std::begin(GenPickers.PartUsesVivopart), std::end(GenPickers.PartUsesVivopart), 0);
  // What the Vivopart picker stores for the piano.
  PartVivopartNumbers[3] = 361;
  AccTracks.PartVivopartNames[3] = "Acoustic Strum";
  PartBluesy[2] = 1;
  PartSimple[2] = 1;
  PartMultipleVivoparts[2][0] = 7;
  PartMultipleVivoparts[2][55] = 9;
  const std::string keep = GeneratorExchangeFolder() + "temp4481.Txt";
  std::filesystem::create_directories(GeneratorExchangeFolder());
  test::WriteFileBytes(keep, "");

  GenerateEntireSong();
  std::filesystem::remove(keep);
  PartVivopartNumbers[3] = 0;
  AccTracks.PartVivopartNames[3].clear();
  PartBluesy[2] = PartSimple[2] = 0;
  PartMultipleVivoparts[2][0] = PartMultipleVivoparts[2][55] = 0;
  MainOptions.SetByte(kAllowVivopartsOption, 0);
  ASSERT_TRUE(AccompGen.LastGenerationReport.Completed);
  const std::string request = test::ReadFileBytes(AccompGen.LastGenerationReport.LastRequestPath);
  EXPECT_NE(request.find("\r\nForceHNVivopart=2,361,0,1,0,1\r\n"), std::string::npos) << request.substr(0, 900);
  std::string multiple = "\r\nMultipleVP=2,7";
  for (int i = 1; i < 55; ++i) multiple += ",0";
  EXPECT_NE(request.find(multiple + ",9\r\n"), std::string::npos);
  EXPECT_EQ(request.find("ForceHNVivopart=0,"), std::string::npos) << "no choice for the bass";
  const int piano = GetAudioTrackOfAccompPart(3);
  ASSERT_GT(piano, 0) << "the piano's Vivopart track";
  EXPECT_GT(Song.TrackVars->EventCount[piano], 0);
  EXPECT_EQ(Song.TrackVars->TrackType[piano], 3);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A song with a user's audio take on track 2, generated with a Vivopart
// guitar: the generation puts its parts before the take, which moves up.
// Ctrl+Z gives back every track where it was, the take's audio with its
// samples, the mixer table and the song's settings; Redo gives back the
// generation.
TEST_F(GenerateEndToEnd, UndoOfAGenerationBringsBackAnAudioTrackItMoved) {
  ASSERT_TRUE(StartUp());
  OpenLeadSheet(FourFour(8), "take");
  SetChorus(1, 8);
  ChooseStyle("BRISKSTD.STY");
  MainOptions.SetByte(kAllowVivopartsOption, 1);
  SongGenerationSettings.SetSwitch(SongGen::AllowVivopartsForSong, true);
  SongGenerationSettings.Bytes[SongGen::SongHasEnding] = 0;
  SetSongAudioFormat(44100, 16);
  std::vector<int16_t> tone(size_t(2 * 44100));
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(8000 * std::sin(2 * M_PI * 330 * double(i) / 44100));
  const std::string wav = dir + "take.wav";
  test::WriteWav16(wav, tone, 1, 44100);
  ASSERT_EQ(Song.TrackVars->EventCount[2], 0);
  Song.TrackVars->TrackType[2] = 2;
  Song.TrackVars->PlayState[2] = 2;
  ASSERT_TRUE(InsertWaveFileIntoTrack(MeasureToTick(2), kInsertWaveOverwrite, 2, wav, false, false, 0, false));
  TrackNames[2] = "Vocal take";
  const std::vector<int16_t> take = VivoTrackSamples(2);
  ASSERT_FALSE(take.empty());
  std::fill(std::begin(GenPickers.StyleVivopartNumbers), std::end(GenPickers.StyleVivopartNumbers), 0);
  std::fill(std::begin(GenPickers.PartUsesVivopart), std::end(GenPickers.PartUsesVivopart), 0);
  const test::TSongState before = test::CaptureSongState();
  // The title tells of the copy while the level saves the take.
  static std::vector<std::string> titles;
  titles.clear();
  TSongNoticeSubscription displays([](const TSongNotice& n) {
    if (n.Kind == kNoticeDisplaysChanged && (n.A & kShowTitle) != 0 && PositionDisplays.Title.rfind(PS(3702), 0) == 0)
      titles.push_back(PositionDisplays.Title);
  });

  GenerateEntireSong();
  displays.Reset();
  ASSERT_TRUE(AccompGen.LastGenerationReport.Completed);
  ASSERT_FALSE(titles.empty()) << "no \"" << PS(3702) << "\" in the title";
  EXPECT_EQ(titles.back().rfind(PS(3702) + " 100% done", 0), 0u) << titles.back();
  ASSERT_GT(VivoTrack(), 0) << "the guitar's Vivopart";
  int moved = -1;
  for (int t = 1; t <= 48; ++t)
    if (TrackNames[t] == "Vocal take") moved = t;
  ASSERT_GT(moved, 2) << "the take moved up past the generated parts";
  EXPECT_TRUE(VivoTrackSamples(moved) == take);
  const test::TSongState made = test::CaptureSongState();

  Trigger(form->MenuUndo);
  EXPECT_EQ(test::Differences(before, test::CaptureSongState()), "") << "Undo";
  EXPECT_TRUE(VivoTrackSamples(2) == take);
  Trigger(form->MenuRedo);
  EXPECT_EQ(test::Differences(made, test::CaptureSongState()), "") << "Redo";
  MainOptions.SetByte(kAllowVivopartsOption, 0);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A region generated again with Vivoparts allowed: the style's guitar
// Vivopart comes only when the guitar's MIDI track is selected; it then
// plays the region instead of the MIDI guitar, which keeps its bars before
// the region; Ctrl+Z gives the MIDI guitar back.
TEST_F(GenerateEndToEnd, AVivopartInARegionReplacesTheSelectedMidiGuitar) {
  ASSERT_TRUE(StartUp());
  OpenLeadSheet(FourFour(16), "vivoregion");
  SetChorus(1, 16);
  ChooseStyle("BRISKSTD.STY");
  SongGenerationSettings.Bytes[SongGen::SongHasEnding] = 0;
  MainOptions.SetByte(kAllowVivopartsOption, 0);
  GenerateEntireSong();
  ASSERT_TRUE(AccompGen.LastGenerationReport.Completed);
  ASSERT_EQ(TrackNames[4], "HN Guitar");
  const TSongCopy whole = CopySong();
  const int32_t from = MeasureToTick(9), thru = MeasureToTick(17) - 1;
  ASSERT_FALSE(NotesIn(whole[3].second, from, thru).empty());

  MainOptions.SetByte(kAllowVivopartsOption, 1);
  SongGenerationSettings.SetSwitch(SongGen::AllowVivopartsForSong, true);
  FromValue = from;
  ThruValue = thru;
  Song.TrackVars->CurrentTrack = 1;
  Song.TrackVars->Selected[1] = true;
  GenerateRegion();
  ASSERT_TRUE(AccompGen.LastGenerationReport.Completed);
  EXPECT_EQ(VivoTrack(), -1) << "the guitar was not selected";
  EXPECT_EQ(CopySong()[3], whole[3]);

  const TSongCopy before = CopySong();
  Song.TrackVars->Selected[1] = false;
  Song.TrackVars->CurrentTrack = 4;
  Song.TrackVars->Selected[4] = true;
  GenerateRegion();
  ASSERT_TRUE(AccompGen.LastGenerationReport.Completed);
  const int track = VivoTrack();
  ASSERT_GT(track, 0) << "the guitar's Vivopart";
  EXPECT_EQ(TrackNames[track], "HN Vivofrets");
  ASSERT_GT(Song.TrackVars->EventCount[track], 0);
  for (EvPntr e = Song.TrackEventHeads[track]; e; e = e == Song.TrackEventTails[track] ? nullptr : e->next)
    EXPECT_GE(e->TimeStamp, from) << "the audio plays the region";
  const TSongCopy after = CopySong();
  EXPECT_TRUE(NotesIn(after[3].second, from, thru).empty()) << "the Vivopart plays bars 9-16";
  EXPECT_EQ(NotesIn(after[3].second, 0, from - 1), NotesIn(whole[3].second, 0, from - 1));
  test::SaveScreenshot(form.get(), "generate_vivopart_region");

  // The region generated again over the Vivopart's own track; Ctrl+Z gives
  // each of its regions back as it was (only the handles of their records,
  // kept in the events' data bytes, are new).
  auto regions = [track] {
    std::vector<std::tuple<int32_t, uint32_t, int32_t, int32_t, int32_t>> out;
    for (EvPntr e = Song.TrackEventHeads[track]; e; e = e == Song.TrackEventTails[track] ? nullptr : e->next) {
      if (e->EventType != kAudioEventType) continue;
      const TWaveEvent* w = GetWaveEvent(e);
      out.emplace_back(e->TimeStamp, e->ScoreBits, w->MS, w->WaveDataSize, w->FileDataOffset - w->FileOffset);
    }
    return out;
  };
  const auto once = regions();
  const std::vector<int16_t> onceAudio = VivoTrackSamples(track), onceRight = VivoTrackSamples(track + 48);
  ASSERT_FALSE(onceRight.empty()) << "stereo";
  GenerateRegion();
  ASSERT_TRUE(AccompGen.LastGenerationReport.Completed);
  ASSERT_EQ(VivoTrack(), track);
  Trigger(form->MenuUndo);
  EXPECT_EQ(regions(), once);
  EXPECT_TRUE(VivoTrackSamples(track) == onceAudio) << "the audio the second run rendered over";
  EXPECT_TRUE(VivoTrackSamples(track + 48) == onceRight);
  EXPECT_EQ(CopySong()[3], after[3]);

  Trigger(form->MenuUndo);
  EXPECT_EQ(CopySong(), before);
  MainOptions.SetByte(kAllowVivopartsOption, 0);
}

// A region generated again where the tracks window shows it leaves the Now
// time where it is while the parts are generated; a region out of the
// window's sight brings the Now time to its start first (the windows show
// it as "Generating music..." comes). Either ends at the region's first bar.
TEST_F(GenerateEndToEnd, ARegionOutOfTheTracksWindowsSightBringsTheNowTimeToIt) {
  ASSERT_TRUE(StartUp());
  OpenLeadSheet(FourFour(64), "farregion");
  SetChorus(1, 64);
  ChooseStyle("BRISKSTD.STY");
  SongGenerationSettings.Bytes[SongGen::SongHasEnding] = 0;
  GenerateEntireSong();
  ASSERT_TRUE(AccompGen.LastGenerationReport.Completed);
  ASSERT_NE(TArrangerWindow::Instance, nullptr);
  Song.TrackVars->CurrentTrack = 1;
  Song.TrackVars->Selected[1] = true;
  Song.TimeVars->CurrentTick = 0;
  RefreshAfterEdit();
  for (int i = 0; i < 5; ++i) Pump();
  const int32_t lastVisible = TArrangerWindow::Instance->ScreenThru;
  ASSERT_GT(lastVisible, MeasureToTick(4));
  ASSERT_LT(lastVisible, MeasureToTick(60)) << "bar 60 lies out of sight";
  // The Now time each time the title says "Generating music...".
  static std::vector<int32_t> nowAtTitle;
  TSongNoticeSubscription displays([](const TSongNotice& n) {
    if (n.Kind == kNoticeDisplaysChanged && (n.A & kShowTitle) != 0 && PositionDisplays.Title.rfind(PS(3344), 0) == 0)
      nowAtTitle.push_back(Song.TimeVars->CurrentTick.load());
  });

  nowAtTitle.clear();
  FromValue = MeasureToTick(2);
  ThruValue = MeasureToTick(4) - 1;
  GenerateRegion();
  ASSERT_TRUE(AccompGen.LastGenerationReport.Completed);
  ASSERT_FALSE(nowAtTitle.empty());
  EXPECT_EQ(nowAtTitle.back(), 0);
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), MeasureToTick(2));

  Song.TimeVars->CurrentTick = 0;
  RefreshAfterEdit();
  for (int i = 0; i < 5; ++i) Pump();
  nowAtTitle.clear();
  FromValue = MeasureToTick(60);
  ThruValue = MeasureToTick(62) - 1;
  GenerateRegion();
  ASSERT_TRUE(AccompGen.LastGenerationReport.Completed);
  ASSERT_FALSE(nowAtTitle.empty());
  EXPECT_EQ(nowAtTitle.back(), MeasureToTick(60));
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), MeasureToTick(60));
}

// The guitar's Vivopart on bars 5-12 of a song generated with MIDI parts;
// bars 9-10 generated again without Vivoparts, the MIDI guitar selected:
// the MIDI guitar plays them and its Vivopart is silent there, keeping its
// bars around them; Ctrl+Z gives the Vivopart's audio back.
TEST_F(GenerateEndToEnd, AMidiGuitarGeneratedInARegionSilencesItsVivopartThere) {
  ASSERT_TRUE(StartUp());
  OpenLeadSheet(FourFour(16), "vivoback");
  SetChorus(1, 16);
  ChooseStyle("BRISKSTD.STY");
  SongGenerationSettings.Bytes[SongGen::SongHasEnding] = 0;
  MainOptions.SetByte(kAllowVivopartsOption, 0);
  GenerateEntireSong();
  ASSERT_TRUE(AccompGen.LastGenerationReport.Completed);
  ASSERT_EQ(TrackNames[4], "HN Guitar");

  MainOptions.SetByte(kAllowVivopartsOption, 1);
  SongGenerationSettings.SetSwitch(SongGen::AllowVivopartsForSong, true);
  FromValue = MeasureToTick(5);
  ThruValue = MeasureToTick(13) - 1;
  Song.TrackVars->CurrentTrack = 4;
  Song.TrackVars->Selected[4] = true;
  GenerateRegion();
  ASSERT_TRUE(AccompGen.LastGenerationReport.Completed);
  const int track = VivoTrack();
  ASSERT_GT(track, 0) << "the guitar's Vivopart";
  const int32_t from = MeasureToTick(9), thru = MeasureToTick(11) - 1;
  ASSERT_GT(MeasureSlotAudio(track, from, thru), 0);
  const TSongCopy before = CopySong();
  const int64_t beforeBytes = MeasureSlotAudio(track, 0, MeasureToTick(17));

  MainOptions.SetByte(kAllowVivopartsOption, 0);
  FromValue = from;
  ThruValue = thru;
  GenerateRegion();
  ASSERT_TRUE(AccompGen.LastGenerationReport.Completed);
  EXPECT_FALSE(NotesIn(CopySong()[3].second, from, thru).empty()) << "the MIDI guitar plays bars 9-10";
  for (int slot : {track, track + 48}) {
    EXPECT_EQ(MeasureSlotAudio(slot, from, thru), 0) << slot;
    EXPECT_GT(MeasureSlotAudio(slot, MeasureToTick(5), from - 1), 0) << slot;
    EXPECT_GT(MeasureSlotAudio(slot, thru + 1, MeasureToTick(13) - 1), 0) << slot;
  }

  Trigger(form->MenuUndo);
  EXPECT_EQ(MeasureSlotAudio(track, 0, MeasureToTick(17)), beforeBytes);
  EXPECT_EQ(CopySong()[3], before[3]);
  MainOptions.SetByte(kAllowVivopartsOption, 0);
}

// An accompaniment song whose guitar plays the song's own Vivopart (its
// wave instructions stored in the song with the Vivopart's number), opened
// with File > Open and generated again in a style that gives the guitar a
// Vivopart: the song's guitar audio stays as it was, the MIDI parts are
// generated anew.
TEST_F(GenerateEndToEnd, AnAccompanimentSongKeepsItsOwnVivopartWhenGeneratedAgain) {
  ASSERT_TRUE(StartUp());
  const std::string vivoparts = GeneratorFolderPath() + "Vivoparts/", drums = dir + "Drums/";
  std::filesystem::create_directories(drums);
  const std::string oldVivoparts = GenOptText(TGeneratorOption::VivopartsFolder);
  const std::string oldDrums = GenOptText(TGeneratorOption::DrumsFolder);
  SetGenOptText(TGeneratorOption::VivopartsFolder, vivoparts);
  SetGenOptText(TGeneratorOption::DrumsFolder, drums);
  MainOptions.SetByte(kAllowVivopartsOption, 1);
  auto open = [this](const std::string& path) {
    if (Song.SongModified) AnswerBox(QMessageBox::No);
    AnswerFile(path);
    Trigger(form->MenuOpen);
    ASSERT_TRUE(std::filesystem::equivalent(CurrentSongFile, path));
  };
  auto generate = [this] {
    ChooseStyle("BRISKSTD.STY");
    SongGenerationSettings.SetSwitch(SongGen::AllowVivopartsForSong, true);
    GenerateEntireSong();
    ASSERT_TRUE(AccompGen.LastGenerationReport.Completed);
  };

  // The guitar's wave instructions as the accompaniment program writes them
  // for this style, taken from a generation of the song without them.
  const std::vector<uint8_t> plain = test::TKxmBuilder("Strum Song").Finish();
  test::WriteFileBytes(dir + "plain.KXM", std::string(plain.begin(), plain.end()));
  open(dir + "plain.KXM");
  generate();
  ASSERT_GT(VivoTrack(), 0);
  const std::string instructions = test::ReadFileBytes(GeneratorExchangeFolder() + "VivoHNGuitar_WI.BIN");
  ASSERT_FALSE(instructions.empty());

  test::TKxmBuilder b("Strum Song");
  b.Chunk(kxm::kChunkWaveInstructions, 3, ZeroRunPack(reinterpret_cast<const uint8_t*>(instructions.data()), instructions.size()),
          361);
  const std::vector<uint8_t> bytes = b.Finish();
  test::WriteFileBytes(dir + "own.KXM", std::string(bytes.begin(), bytes.end()));
  open(dir + "own.KXM");
  const int track = GetAudioTrackOfAccompPart(4);
  ASSERT_GT(track, 0) << "the song's guitar Vivopart";
  EXPECT_EQ(TrackVivolead(track), 361) << "the song's own Vivopart";
  EXPECT_EQ(PartVivopartNumbers[4], 361);
  const std::vector<std::string> own = AudioFilesOf(track);
  ASSERT_FALSE(own.empty());

  generate();
  EXPECT_EQ(GetAudioTrackOfAccompPart(4), track);
  EXPECT_EQ(AudioFilesOf(track), own) << "the song's own guitar audio";
  EXPECT_EQ(VivoTrack(), track) << "no second guitar Vivopart";
  EXPECT_GT(Song.TrackVars->EventCount[1], 0) << "the bass was generated";

  // A new song is no song loaded from an accompaniment song any more.
  if (Song.SongModified) AnswerBox(QMessageBox::No);
  Trigger(form->MenuNew);
  EXPECT_FALSE(AccompGen.GenerationOptions.LoadedFromAccompSong);
  SetGenOptText(TGeneratorOption::VivopartsFolder, oldVivoparts);
  SetGenOptText(TGeneratorOption::DrumsFolder, oldDrums);
  MainOptions.SetByte(kAllowVivopartsOption, 0);
}

// An accompaniment song whose settings block names the loops its parts
// play: opened with File > Open, its guitar audio lands on a track named
// "HN Loop:" and the loop's name; a loop generated from a track's menu
// tells the accompaniment program every part's loop, a name beginning with
// "Selfparts" as a Selfpart.
TEST_F(GenerateEndToEnd, AnAccompanimentSongsLoopNamesNameItsTracksAndReachTheRequest) {
  ASSERT_TRUE(StartUp());
  const std::string vivoparts = GeneratorFolderPath() + "Vivoparts/", drums = dir + "Drums/";
  std::filesystem::create_directories(drums);
  const std::string oldVivoparts = GenOptText(TGeneratorOption::VivopartsFolder);
  const std::string oldDrums = GenOptText(TGeneratorOption::DrumsFolder);
  SetGenOptText(TGeneratorOption::VivopartsFolder, vivoparts);
  SetGenOptText(TGeneratorOption::DrumsFolder, drums);
  MainOptions.SetByte(kAllowVivopartsOption, 1);
  auto open = [this](const std::string& path) {
    if (Song.SongModified) AnswerBox(QMessageBox::No);
    AnswerFile(path);
    Trigger(form->MenuOpen);
    ASSERT_TRUE(std::filesystem::equivalent(CurrentSongFile, path));
  };
  // The guitar's wave instructions, taken from a generation of the song.
  const std::vector<uint8_t> plain = test::TKxmBuilder("Loop Song").Finish();
  test::WriteFileBytes(dir + "plain.KXM", std::string(plain.begin(), plain.end()));
  open(dir + "plain.KXM");
  ChooseStyle("BRISKSTD.STY");
  SongGenerationSettings.SetSwitch(SongGen::AllowVivopartsForSong, true);
  GenerateEntireSong();
  ASSERT_TRUE(AccompGen.LastGenerationReport.Completed);
  const std::string instructions = test::ReadFileBytes(GeneratorExchangeFolder() + "VivoHNGuitar_WI.BIN");
  ASSERT_FALSE(instructions.empty());

  test::TKxmBuilder b("Loop Song");
  b.Chunk(kxm::kChunkWaveInstructions, 3, ZeroRunPack(reinterpret_cast<const uint8_t*>(instructions.data()), instructions.size()),
          361);
  std::vector<uint8_t> settings(1792, 0);
  auto name = [&settings](int part, const std::string& text) {
    settings[size_t(part - 1) * 256] = uint8_t(text.size());
    std::copy(text.begin(), text.end(), settings.begin() + (part - 1) * 256 + 1);
  };
  name(1, "Selfparts Jazz");
  name(4, "Shaker Loop");
  b.Chunk(kxm::kChunkAccompSettings, 0, settings);
  const std::vector<uint8_t> bytes = b.Finish();
  test::WriteFileBytes(dir + "loops.KXM", std::string(bytes.begin(), bytes.end()));
  open(dir + "loops.KXM");
  int guitar = 1;
  while (guitar <= 48 && TrackNames[guitar] != "HN Loop:Shaker Loop") ++guitar;
  ASSERT_LE(guitar, 48) << "the guitar's audio on the loop's track";
  EXPECT_FALSE(AudioFilesOf(guitar).empty());

  // A loop on an empty track from its menu; the request is kept.
  TInstImagePopupMenuFrame* frame = TArrangerWindow::Instance->InstImageFrame;
  frame->MixerHost = true;
  int empty = guitar + 1;
  while (empty <= 48 && (Song.TrackVars->EventCount[empty] > 0 || !TrackNames[empty].empty())) ++empty;
  ASSERT_LE(empty, 48);
  const std::string keep = GeneratorExchangeFolder() + "temp4481.Txt";
  test::WriteFileBytes(keep, "");
  test::WriteFileBytes(GeneratorExchangeFolder() + "HNChoice.txt", "Shaker Loop\n");
  frame->InstImagePopupMenu->setProperty("tag", empty);
  frame->InstImagePopupMenuPopup();
  Trigger(frame->InstImagePopupMenu->findChild<QAction*>("MenuAnyLoop"));
  std::filesystem::remove(keep);
  ASSERT_FALSE(AccompGen.LastGenerationReport.LastRequestPath.empty());
  const std::string request = test::ReadFileBytes(AccompGen.LastGenerationReport.LastRequestPath);
  EXPECT_NE(request.find("AnyLoopName=Shaker Loop\r\n"), std::string::npos) << request;
  EXPECT_NE(request.find("SelfpartsNameTrack=0,Selfparts Jazz\r\n"), std::string::npos) << request;
  EXPECT_NE(request.find("AnyLoopNameTrack=3,Shaker Loop\r\n"), std::string::npos) << request;
  EXPECT_EQ(request.find("NameTrack=1,"), std::string::npos) << "parts without a loop are not named";

  if (Song.SongModified) AnswerBox(QMessageBox::No);
  Trigger(form->MenuNew);
  SetGenOptText(TGeneratorOption::VivopartsFolder, oldVivoparts);
  SetGenOptText(TGeneratorOption::DrumsFolder, oldDrums);
  MainOptions.SetByte(kAllowVivopartsOption, 0);
}

// An accompaniment song that keeps its parts' mixer values and per-bar
// settings, opened with File > Open: the bass and piano take their volume,
// pan, sends and banks; the first chord its shot for the bass alone; the
// bars their style change, tempo, Vivopart change, part actions and beat
// offsets. Generated again, the bass switches at bar 2 to an extended sound
// (bank 121/2 then program 0) and at bar 3 to a General MIDI one.
TEST_F(GenerateEndToEnd, AnAccompanimentSongsMixerAndBarSettingsReachTheSong) {
  ASSERT_TRUE(StartUp());
  test::TKxmBuilder b("Mixed Song");
  const auto mixer = [&b](int instrument, const std::array<uint8_t, 6>& values) {
    for (int kind = 0; kind < 6; ++kind) b.Option(kxm::kOptPartMixer + instrument * 6 + kind, values[size_t(kind)]);
  };
  mixer(1, {90, 30, 50, 20, 0, 0});  // bass: volume, pan, reverb, chorus; no banks
  mixer(2, {0, 0, 0, 0, 121, 4});    // piano: banks only
  b.Header(kxm::kBeatFlags, 0x20 | 0x01);  // bar 1's chord: a shot for the bass only
  b.Header(kxm::kFlagsInFirst, 1);
  std::vector<uint8_t> bars(41u * 65536u, 0);
  const auto at = [&bars](int block, int bar, int offset) { return bars.begin() + block * 65536 + bar * 256 + offset; };
  *at(0, 2, 7) = 130;  // bass: "Dark Acoustic Grand", program 1, bank 121/2
  *at(0, 3, 7) = 34;   // bass: program 33
  const std::string style = "BRISKSTD.STY";
  *at(0, 3, 27) = uint8_t(style.size());
  std::copy(style.begin(), style.end(), at(0, 3, 28));
  *at(1, 3, 4) = 50;                             // chorus 1: 50 % faster at bar 3
  *at(0, 4, 178 + 2 * 3) = 361 & 0xFF;           // the guitar's Vivopart from bar 4
  *at(0, 4, 178 + 2 * 3 + 1) = 361 >> 8;
  *at(0, 2, 127 + 1) = 1;                        // the drums muted at bar 2
  *at(0, 2, 127 + 2) = 3;                        // the piano changed by -10
  *at(0, 2, 136 + 2 * 2) = uint8_t(-10 & 0xFF);
  *at(0, 2, 136 + 2 * 2 + 1) = 0xFF;
  *at(0, 4, 192) = 1;                            // bar 4's option flag and beat 2 offset
  *at(0, 4, 192 + 4 * 2) = 200;
  *at(0, 4, 212 + 1) = 2;
  b.Chunk(kxm::kChunkBarSettings, 0, ZeroRunPack(bars.data(), bars.size()));
  const std::vector<uint8_t> bytes = b.Finish();
  const std::string path = dir + "mixed.KXM";
  test::WriteFileBytes(path, std::string(bytes.begin(), bytes.end()));
  if (Song.SongModified) AnswerBox(QMessageBox::No);
  AnswerFile(path);
  Trigger(form->MenuOpen);
  ASSERT_TRUE(std::filesystem::equivalent(CurrentSongFile, path));

  EXPECT_EQ(Song.MixerTable.Volume[1], 90);
  EXPECT_EQ(Song.MixerTable.Pan[1], 30);
  EXPECT_EQ(Song.MixerTable.ReverbOrAux1Send[1], 50);
  EXPECT_EQ(Song.MixerTable.ChorusOrAux2Send[1], 20);
  EXPECT_EQ(Song.TrackVars->BankMSB[1], 255) << "the bass keeps no bank";
  EXPECT_EQ(Song.TrackVars->BankMSB[3], 121);
  EXPECT_EQ(Song.TrackVars->BankLSB[3], 4);
  EXPECT_EQ(GetBarStyleChange(3), style);
  EXPECT_EQ(ChordMarks[0][cmRest], 2) << "a shot";
  EXPECT_EQ(std::vector<uint8_t>(ChordExceptions[0], ChordExceptions[0] + kChordExceptionBytes),
            (std::vector<uint8_t>{0, 1, 1, 1, 1}))
      << "for the bass only";
  TTempoChaseHint hint;
  const TempoRec* tempo = FindTempoAtTick(MeasureToTick(3), hint);
  ASSERT_NE(tempo, nullptr);
  EXPECT_EQ(tempo->Time, MeasureToTick(3));
  EXPECT_DOUBLE_EQ(tempo->Tempo, 180.0);
  const TBarChangeRec two = GetBarChange(2), four = GetBarChange(4);
  EXPECT_EQ(two.TW_NothingMuteNormalChangeFadeLouder_BDPGSMSTAll[1], 1);
  EXPECT_EQ(two.TW_NothingMuteNormalChangeFadeLouder_BDPGSMSTAll[2], 3);
  EXPECT_EQ(two.TW_NothingMuteNormalChangeFadeLouderAMOUNT_BDPGSMSTAll[2], -10);
  EXPECT_EQ(four.VPChanges_BDPGSMS[3], 361);
  EXPECT_EQ(four.KXSBooleans, 1);
  EXPECT_EQ(four.BarOffset_BeatOffsetmsAmount[1], 200);
  EXPECT_EQ(four.BarOffset_OffsetType_PQ_P_Q[1], 2);

  ChooseStyle(style);
  GenerateEntireSong();
  ASSERT_TRUE(AccompGen.LastGenerationReport.Completed);
  ASSERT_GT(Song.TrackVars->EventCount[1], 0) << "the bass was generated";
  // The bass's controllers and program changes at bars 2 and 3, in order.
  std::vector<std::tuple<int32_t, int, int>> changes;
  for (EvPntr e = Song.TrackEventHeads[1]; e; e = e == Song.TrackEventTails[1] ? nullptr : e->next) {
    const int kind = e->EventType & 0xF0;
    if ((kind == 0xB0 && (e->ByteB == 0 || e->ByteB == 32)) || kind == 0xC0)
      changes.emplace_back(e->TimeStamp, e->ByteB, kind == 0xB0 ? e->ByteC : -1);
  }
  const std::vector<std::tuple<int32_t, int, int>> want = {{MeasureToTick(2), 0, 121},
                                                           {MeasureToTick(2), 32, 2},
                                                           {MeasureToTick(2), 0, -1},
                                                           {MeasureToTick(3), 33, -1}};
  std::vector<std::tuple<int32_t, int, int>> got;
  for (const auto& c : changes)
    if (std::get<0>(c) >= MeasureToTick(2)) got.push_back(c);
  EXPECT_EQ(got, want);
}

// An accompaniment song's own part settings, opened with File > Open: the
// parts' volumes (not the drums'; the per-instrument mixer values win), an
// output port, a part switched off and the audio part switched off, the
// song's text; its melody table in time order without the records far
// beyond the song.
TEST_F(GenerateEndToEnd, AnAccompanimentSongsPartSettingsAndMelodyReachTheSong) {
  ASSERT_TRUE(StartUp());
  test::TKxmBuilder b("Part Song");
  const auto word = [&b](int index, int value) {
    b.Option(index, uint8_t(value));
    b.Option(index + 1, uint8_t(value >> 8));
  };
  word(kxm::kOptPartVolumes + 0 * 2, 50);   // bass: its mixer value below wins
  word(kxm::kOptPartVolumes + 1 * 2, 66);   // drums: not taken
  word(kxm::kOptPartVolumes + 2 * 2, 77);   // piano
  word(kxm::kOptPartVolumes + 5 * 2, 300);  // melody: at most 127
  b.Option(kxm::kOptPartMixer + 1 * 6, 90);  // the bass's volume
  b.Option(kxm::kOptPartPort + 4, 3);        // the guitar on port 3
  b.Option(kxm::kOptPartOn + 5, 0);          // the strings off
  b.Header(kxm::kAudioOff, 1);
  const std::string text = "Verse twice";
  for (size_t i = 0; i < text.size(); ++i) b.Option(kxm::kOptSongText + int(i), uint8_t(text[i]));
  const auto note = [](int32_t time, uint8_t key) {
    TTrkRecord r;
    r.Time = time;
    r.Status = 0x93;
    r.Data1 = key;
    r.Data2 = 100;
    r.Duration = 100;
    return r;
  };
  b.Melody({note(480, 64), note(0, 60), note(240, 62), note(2000000, 70), note(1100000, 71)});
  const std::vector<uint8_t> bytes = b.Finish();
  const std::string path = dir + "parts.KXM";
  test::WriteFileBytes(path, std::string(bytes.begin(), bytes.end()));
  if (Song.SongModified) AnswerBox(QMessageBox::No);
  AnswerFile(path);
  Trigger(form->MenuOpen);
  ASSERT_TRUE(std::filesystem::equivalent(CurrentSongFile, path));

  EXPECT_EQ(Song.MixerTable.Volume[1], 90);
  EXPECT_NE(Song.MixerTable.Volume[2], 66);
  EXPECT_EQ(Song.MixerTable.Volume[3], 77);
  EXPECT_EQ(Song.MixerTable.Volume[6], 127);
  EXPECT_EQ(Song.TrackVars->Port[4], 3);
  EXPECT_EQ(Song.TrackVars->Port[3], 1);
  for (int t = 1; t <= 8; ++t) EXPECT_EQ(Song.TrackVars->PlayState[t], t == 5 || t == 8 ? 1 : 2) << t;
  EXPECT_EQ(SongFileVars.SongFileSettings.AccompSongText, text);
  EXPECT_TRUE(SongFileVars.SongFileSettings.AccompSongTextSet);
  const int32_t ppq = Song.TempoVars->PPQ;
  ASSERT_EQ(Song.TrackVars->EventCount[6], 3);
  std::vector<int32_t> times;
  for (EvPntr e = Song.TrackEventHeads[6]; e; e = e == Song.TrackEventTails[6] ? nullptr : e->next)
    times.push_back(e->TimeStamp);
  EXPECT_EQ(times, (std::vector<int32_t>{0, 240 * ppq / 120, 480 * ppq / 120}));
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// One Vivopart from a Mixer strip's Generate submenu: "Select and
// Generate Vivopart..." answered in hnw2's chooser renders the strummed
// phrase (recorded at 120 BPM) onto the empty track of a 100 BPM song under
// one undo level, named after the Vivopart, its strums on the song's beats;
// the number heads the favourites and Ctrl+Z takes the track away.
TEST_F(GenerateEndToEnd, ASingleVivopartFromTheTrackMenuSitsOnTheBeats) {
  ASSERT_TRUE(StartUp());
  TInstImagePopupMenuFrame* frame = TArrangerWindow::Instance ? TArrangerWindow::Instance->InstImageFrame : nullptr;
  ASSERT_NE(frame, nullptr);
  frame->MixerHost = true;  // the track menu as a Mixer strip opens it, with every generation item
  // C, Am, D, G: phrases moved at most a whole tone (see above).
  std::vector<TLeadBar> bars = FourFour(8);
  for (size_t b = 2; b < bars.size(); b += 4) bars[b].chords = {{1, "D"}};
  OpenLeadSheet(bars, "onevivo");
  SetChorus(1, 8);
  ChooseStyle("BRISKSTD.STY");
  MainOptions.SetByte(kAllowVivopartsOption, 1);
  SongGenerationSettings.SetSwitch(SongGen::AllowVivopartsForSong, true);
  SongGenerationSettings.Bytes[SongGen::SongHasEnding] = 0;
  TempoHead->Tempo = 100.0;
  Song.TempoVars->BPM = 100.0;
  RecalcTempoMapMs();
  const int track = 10;
  ASSERT_EQ(Song.TrackVars->EventCount[track], 0);
  const TSongCopy before = CopySong();
  const uint8_t level = GetCurrentUndoLevel();
  std::filesystem::create_directories(GeneratorExchangeFolder());
  test::WriteFileBytes(GeneratorExchangeFolder() + "HNChoice.txt", "Acoustic Strum\n");
  frame->InstImagePopupMenu->setProperty("tag", track);
  frame->InstImagePopupMenuPopup();
  Trigger(frame->InstImagePopupMenu->findChild<QAction*>("SelectandGenerateaVivopart1"));
  ASSERT_GT(Song.TrackVars->EventCount[track], 0) << "the Vivopart was not rendered onto the track";
  EXPECT_EQ(Song.TrackVars->TrackType[track], 3) << "stereo audio";
  EXPECT_NE(TrackNames[track].find("361"), std::string::npos) << TrackNames[track];
  EXPECT_EQ(TrackGenSettings(track).Kind, kGenVivopart);
  EXPECT_EQ(TrackGenSettings(track).Id, 361);
  EXPECT_EQ(FavoriteNumbers(kFavVivoparts)[0], 361);
  EXPECT_EQ(GetCurrentUndoLevel(), static_cast<uint8_t>(level + 1)) << "one undo level";
  for (int t = 1; t <= 8; ++t) EXPECT_EQ(CopySong()[t - 1], before[t - 1]) << "track " << t << " untouched";

  std::vector<int16_t> phrase, recorded =
      test::PlayedSamples(GeneratorFolderPath() + "Vivoparts/361 Acoustic Strum/Phrase_Maj.wav");
  for (size_t i = 0; i < recorded.size(); i += 2) phrase.push_back(recorded[i]);
  const std::vector<double> phraseStrums = StrumSeconds(phrase, 44100);
  ASSERT_FALSE(phraseStrums.empty());
  std::vector<double> strums = StrumSeconds(VivoTrackSamples(track), SongSampleRate);
  ASSERT_GE(strums.size(), 20u);
  double worst = 0;
  std::string deviations;
  for (double t : strums) {
    t -= phraseStrums[0];
    const double d = t - std::round(t / 0.6) * 0.6;
    worst = std::max(worst, std::fabs(d));
    deviations += std::to_string(int(std::lround(t / 0.6))) + ":" + std::to_string(int(std::lround(d * 1000))) + " ";
  }
  EXPECT_LT(worst, 0.010) << "strums on the beats of 100 BPM (beat:ms) " << deviations;

  // Regenerate All renders the Vivopart again under one undo level that holds
  // the track's audio: Undo takes the new rendering away again.
  const auto regionFiles = [track] {
    std::vector<std::string> files;
    for (int slot : {track, track + 48})
      for (EvPntr e = Song.TrackEventHeads[slot]; e; e = e == Song.TrackEventTails[slot] ? nullptr : e->next)
        if (e->EventType == kAudioEventType) files.push_back(GetWaveEvent(e)->TempFileName);
    return files;
  };
  const std::vector<std::string> first = regionFiles();
  ASSERT_FALSE(first.empty());
  const TSongCopy generated = CopySong();
  frame->InstImagePopupMenu->setProperty("tag", track);
  frame->InstImagePopupMenuPopup();
  Trigger(frame->InstImagePopupMenu->findChild<QAction*>("MenuRegenerateAll"));
  EXPECT_EQ(GetCurrentUndoLevel(), static_cast<uint8_t>(level + 2)) << "one more undo level";
  const std::vector<std::string> again = regionFiles();
  ASSERT_FALSE(again.empty());
  ASSERT_NE(again, first) << "the Vivopart was not rendered again";
  Trigger(form->MenuUndo);
  EXPECT_EQ(CopySong(), generated);
  for (const std::string& f : regionFiles())
    EXPECT_EQ(std::find(again.begin(), again.end(), f), again.end()) << "Undo kept the new rendering's region " << f;

  Trigger(form->MenuUndo);
  EXPECT_EQ(CopySong(), before);
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

// The main window's Generate > Vivopart favourites over track 10: the strip's
// hint names the Vivopart at once, and the time base the chooser left on the
// track is dropped.
TEST_F(GenerateEndToEnd, AVivopartFavouriteShowsOnItsStripAndDropsTheTimeBase) {
  ASSERT_TRUE(StartUp());
  TArrangerWindow* tracks = TArrangerWindow::Instance;
  ASSERT_NE(tracks, nullptr);
  OpenLeadSheet(FourFour(8), "vivofavourite");
  SetChorus(1, 8);
  ChooseStyle("BRISKSTD.STY");
  MainOptions.SetByte(kAllowVivopartsOption, 1);
  SongGenerationSettings.SetSwitch(SongGen::AllowVivopartsForSong, true);
  SongGenerationSettings.Bytes[SongGen::SongHasEnding] = 0;
  const int track = 10;
  ASSERT_EQ(Song.TrackVars->EventCount[track], 0);
  tracks->NewTopTrack(track - 1);
  Pump();
  TTrkInfoCompositeFrame* strip = tracks->StripOfTrack(track);
  ASSERT_NE(strip, nullptr);
  PushFavouriteNumber(TFavouriteList::Vivoparts, 361);
  auto favourite = [&] {
    Song.TrackVars->CurrentTrack = track;
    form->AdjustMenu(track);
    QAction* item = form->GenerateMenu->findChild<QAction*>("VPFF1");
    ASSERT_NE(item, nullptr);
    form->GenerateMenu->popup(QPoint(10, 10));
    Pump();
    form->GenerateMenu->close();
    Trigger(item);
  };
  // A time base chosen in the Vivopart chooser earlier.
  TTrackGenSettings chosen = TrackGenSettings(track);
  chosen.TimeBase = 2;
  StoreTrackGenSettings(track, chosen);
  favourite();
  ASSERT_GT(Song.TrackVars->EventCount[track], 0) << "the Vivopart was not rendered onto the track";
  EXPECT_EQ(TrackGenSettings(track).Kind, kGenVivopart);
  EXPECT_EQ(TrackGenSettings(track).Id, 361);
  EXPECT_EQ(TrackGenSettings(track).TimeBase, 0);
  strip = tracks->StripOfTrack(track);
  ASSERT_NE(strip, nullptr);
  EXPECT_NE(strip->InstrumentImage->toolTip().toStdString().find("361:"), std::string::npos)
      << strip->InstrumentImage->toolTip().toStdString();

  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

// With "Also Generate Vivosheet" checked in a Mixer strip's Generate
// submenu, a Vivopart comes with its Vivosheet: the next empty track holds
// the chords the Vivopart strums as notes, named "VS361:Acoustic Strum",
// silenced on a channel no other track uses (its volume 0 sent out), and the
// Vivopart's menu offers "Show Vivosheet Notation". Generating again fills
// the same Vivosheet track.
TEST_F(GenerateEndToEnd, AVivopartWithItsVivosheet) {
  ASSERT_TRUE(StartUp());
  TInstImagePopupMenuFrame* frame = TArrangerWindow::Instance ? TArrangerWindow::Instance->InstImageFrame : nullptr;
  ASSERT_NE(frame, nullptr);
  frame->MixerHost = true;  // the track menu as a Mixer strip opens it, with every generation item
  OpenLeadSheet(FourFour(8), "vivosheet");
  SetChorus(1, 8);
  ChooseStyle("BRISKSTD.STY");
  MainOptions.SetByte(kAllowVivopartsOption, 1);
  SongGenerationSettings.SetSwitch(SongGen::AllowVivopartsForSong, true);
  SongGenerationSettings.Bytes[SongGen::SongHasEnding] = 0;
  const int track = 10;
  std::filesystem::create_directories(GeneratorExchangeFolder());
  frame->InstImagePopupMenu->setProperty("tag", track);
  frame->InstImagePopupMenuPopup();
  QAction* also = frame->InstImagePopupMenu->findChild<QAction*>("MenuAlsoGenerateVivosheet");
  ASSERT_NE(also, nullptr);
  ASSERT_FALSE(also->isChecked());
  Trigger(also);
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    test::WriteFileBytes(GeneratorExchangeFolder() + "HNChoice.txt", "Acoustic Strum\n");
    frame->InstImagePopupMenu->setProperty("tag", track);
    frame->InstImagePopupMenuPopup();
    EXPECT_TRUE(frame->InstImagePopupMenu->findChild<QAction*>("MenuAlsoGenerateVivosheet")->isChecked());
    Trigger(frame->InstImagePopupMenu->findChild<QAction*>("SelectandGenerateaVivopart1"));
    ASSERT_GT(Song.TrackVars->EventCount[track], 0) << "the Vivopart was not rendered onto the track";
    const int sheet = track + 1;
    EXPECT_EQ(TrackNames[sheet], "VS361:Acoustic Strum");
    EXPECT_EQ(Song.TrackVars->TrackType[sheet], 1);
    EXPECT_EQ(TrackVivopartNumber(sheet), 361);
    EXPECT_EQ(TrackGenTime(sheet), TrackGenTime(track));
    EXPECT_TRUE(TrackNames[sheet + 1].empty()) << "no second Vivosheet track";
    // The notes: a C triad above C3 on the song's first beat.
    std::vector<int> first;
    for (EvPntr e = Song.TrackEventHeads[sheet]; e; e = e == Song.TrackEventTails[sheet] ? nullptr : e->next)
      if ((e->EventType & 0xF0) == 0x90 && e->TimeStamp == 0) first.push_back(e->ByteB);
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, (std::vector<int>{48, 52, 55}));
    // Silent on a channel of its own.
    const int channel = Song.TrackVars->Channel[sheet];
    ASSERT_GE(channel, 1);
    ASSERT_LE(channel, 16);
    EXPECT_EQ(Song.MixerTable.Volume[sheet], 0);
    for (int t = 1; t <= 48; ++t)
      if (t != sheet && Song.TrackEventHeads[t] && Song.TrackVars->TrackType[t] == 1) {
        EXPECT_NE(Song.TrackVars->Channel[t], channel) << "track " << t;
        for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
          if (e->EventType >= 0x80 && e->EventType < 0xF0) EXPECT_NE((e->EventType & 0x0F) + 1, channel) << t;
      }
    char volumeZero[16];
    std::snprintf(volumeZero, sizeof volumeZero, " B%X 07 00", channel - 1);
    EXPECT_TRUE(WaitFor([&] { return test::ReadFileBytes(captureFile).find(volumeZero) != std::string::npos; }))
        << "controller 7 at 0 on channel " << channel;
  }
  TArrangerWindow::Instance->NewTopTrack(track - 1);
  Pump();
  test::SaveScreenshot(form.get(), "vivosheet_beside_vivopart");
  frame->InstImagePopupMenu->setProperty("tag", track);
  frame->InstImagePopupMenuPopup();
  EXPECT_TRUE(frame->InstImagePopupMenu->findChild<QAction*>("MenuShowVivosheetNotation")->isVisible());
  Trigger(frame->InstImagePopupMenu->findChild<QAction*>("MenuAlsoGenerateVivosheet"));
  EXPECT_FALSE(AlsoGenerateVivosheetChecked());
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

// The track menu's Generate submenu on empty tracks: "Select and Generate
// Loops..." and "Select and Generate Selfpart..." answered in hnw2's chooser
// put the recording on the track over the whole song (an audio track named
// after it, settings kind 8 and 7); the name heads its favourites, and
// "Regenerate Track" plays it again from the stored name.
TEST_F(GenerateEndToEnd, LoopsAndSelfpartsFromTheTrackMenu) {
  ASSERT_TRUE(StartUp());
  TInstImagePopupMenuFrame* frame = TArrangerWindow::Instance ? TArrangerWindow::Instance->InstImageFrame : nullptr;
  ASSERT_NE(frame, nullptr);
  frame->MixerHost = true;  // the track menu as a Mixer strip opens it, with every generation item
  auto menuItem = [frame](const char* name) { return frame->InstImagePopupMenu->findChild<QAction*>(name); };
  auto openFor = [frame](int track) {
    frame->InstImagePopupMenu->setProperty("tag", track);
    frame->InstImagePopupMenuPopup();
  };
  OpenLeadSheet(FourFour(8), "loops");
  SetChorus(1, 8);
  ChooseStyle("BRISKSTD.STY");
  SongGenerationSettings.Bytes[SongGen::SongHasEnding] = 0;

  struct {
    int track;
    const char* item;
    const char* choice;
    const char* name;
    uint8_t kind;
    TFavoriteList list;
    const char* favourite;
  } cases[] = {{10, "MenuAnyLoop", "Shaker Loop", "Loop:Shaker Loop", kGenLoop, kFavLoops, "Shaker Loop"},
               {11, "MenuSelfparts", "Jazz", "Jazz", kGenSelfpart, kFavSelfparts, "Jazz\\Options.txt"}};
  for (const auto& c : cases) {
    ASSERT_EQ(Song.TrackVars->EventCount[c.track], 0);
    std::filesystem::create_directories(GeneratorExchangeFolder());
    test::WriteFileBytes(GeneratorExchangeFolder() + "HNChoice.txt", std::string(c.choice) + "\n");
    const uint8_t level = GetCurrentUndoLevel();
    openFor(c.track);
    Trigger(menuItem(c.item));
    ASSERT_GT(Song.TrackVars->EventCount[c.track], 0) << c.item;
    EXPECT_EQ(TrackNames[c.track], c.name);
    EXPECT_EQ(Song.TrackVars->TrackType[c.track], 3) << "stereo audio";
    EXPECT_EQ(TrackGenSettings(c.track).Kind, c.kind);
    EXPECT_EQ(TrackGenSettings(c.track).Name, c.favourite);
    EXPECT_EQ(FavoriteNames(c.list)[0], c.favourite);
    EXPECT_EQ(GetCurrentUndoLevel(), static_cast<uint8_t>(level + 1)) << "one undo level";
    // The recording covers the song's eight bars (eight 2-second bars at 120).
    EXPECT_EQ(Song.TrackEventHeads[c.track]->TimeStamp, 0);
    EXPECT_GE(VivoTrackSamples(c.track).size(), size_t(SongSampleRate) * 15);

    const TSongCopy once = CopySong();
    openFor(c.track);
    Trigger(menuItem("MenuRegenerateTrack"));
    EXPECT_EQ(GetCurrentUndoLevel(), static_cast<uint8_t>(level + 2));
    EXPECT_EQ(TrackNames[c.track], c.name);
    EXPECT_GT(Song.TrackVars->EventCount[c.track], 0);
    Trigger(form->MenuUndo);
    // The regions come back (their wave records are new ones).
    EXPECT_EQ(TrackNames[c.track], c.name);
    EXPECT_EQ(CopySong()[c.track - 1].second.size(), once[c.track - 1].second.size());
  }
  // "Generate MIDI Solo" with the soloist picked in hnw2's chooser: the
  // track gets the solo (kind 4, the soloist's number), the soloist heads
  // its favourites, and the Generate drop-down lists it first.
  ASSERT_EQ(Song.TrackVars->EventCount[12], 0);
  test::WriteFileBytes(GeneratorExchangeFolder() + "HNChoice.txt", "Alto Sax Pop\n");
  openFor(12);
  Trigger(menuItem("GenerateMIDISolo1"));
  EXPECT_GT(Song.TrackVars->EventCount[12], 0);
  EXPECT_EQ(TrackGenSettings(12).Kind, kGenMidiSoloist);
  EXPECT_EQ(TrackGenSettings(12).Id, 2);
  EXPECT_EQ(FavoriteNumbers(kFavSoloists)[0], 2);
  form->AdjustMenu(12);
  QAction* first = form->GeneratePopup->findChild<QAction*>("MSF1");
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isVisible());
  EXPECT_NE(first->text().toStdString().find("Alto Sax"), std::string::npos) << first->text().toStdString();
  EXPECT_EQ(first->data().toInt(), 2);

  // A MIDI track with notes is refused and stays as it was.
  const TSongCopy before = CopySong();
  int melody = 1;
  while (melody < 48 && !(TrackIsMidi(melody) && Song.TrackVars->EventCount[melody] > 0)) ++melody;
  openFor(melody);
  ASSERT_GT(Song.TrackVars->EventCount[melody], 0);
  Trigger(menuItem("MenuAnyLoop"));
  EXPECT_EQ(CopySong(), before);
  EXPECT_TRUE(unexpected.empty() || unexpected.front().find(PS(3385).substr(0, 20)) != std::string::npos);
  unexpected.clear();
}

// Motivsets from a Mixer strip's Generate submenu. "Mtoivset []" with
// no Motivset made yet says so and opens the Vivopart picker (cancelled
// here: nothing changes). "Motvset... (Choose)" with the acoustic strum
// picked in hnw2's chooser generates seven riffs; the riff chooser lists
// them; riff 2 is auditioned (rendered to RIFF#2.WAV and RIFF#2R.WAV) and
// picked: OK imports it from those files without rendering again (its wave
// instructions are gone by then), the track's audio is the files' audio, a
// "VS" track holds the riff's Vivosheet, and Ctrl+Z gives the song back.
TEST_F(GenerateEndToEnd, AMotivsetIsAuditionedAndTheChosenRiffImported) {
  ASSERT_TRUE(StartUp());
  TInstImagePopupMenuFrame* frame = TArrangerWindow::Instance ? TArrangerWindow::Instance->InstImageFrame : nullptr;
  ASSERT_NE(frame, nullptr);
  frame->MixerHost = true;  // the track menu as a Mixer strip opens it, with every generation item
  auto menuItem = [frame](const char* name) { return frame->InstImagePopupMenu->findChild<QAction*>(name); };
  auto openFor = [frame](int track) {
    frame->InstImagePopupMenu->setProperty("tag", track);
    frame->InstImagePopupMenuPopup();
  };
  OpenLeadSheet(FourFour(8), "motivset");
  SetChorus(1, 8);
  ChooseStyle("BRISKSTD.STY");
  SongGenerationSettings.Bytes[SongGen::SongHasEnding] = 0;
  std::filesystem::create_directories(GeneratorExchangeFolder());
  const TSongCopy before = CopySong();

  MainOptions.SetInt32(MainOpt::RecentMotivsetVivopart, 0);
  test::WriteFileBytes(GeneratorExchangeFolder() + "HNChoice.txt", "Cancel\n");
  FlashMessageLog.clear();
  openFor(10);
  Trigger(menuItem("MenuMultipleRiffsRecentSoloist"));
  bool noRecent = false;
  for (const std::string& line : FlashMessageLog) noRecent = noRecent || line.find(PS(5331)) != std::string::npos;
  EXPECT_TRUE(noRecent);
  EXPECT_EQ(CopySong(), before);

  test::WriteFileBytes(GeneratorExchangeFolder() + "HNChoice.txt", "361\n");
  // Rendering the riff for listening takes longer than an unanswered
  // dialog's wait.
  SetModalTimeout(120000);
  std::vector<std::string> captions;
  bool rendered = false, auditioned = false, stoppedByButton = false, stoppedBySpace = false, chooserMode = false;
  answers.push_back([&](QDialog* d) {
    auto* chooser = dynamic_cast<TChooseRiffDlg*>(d);
    if (!chooser) {
      d->reject();
      return;
    }
    chooserMode = RiffChooserMode;
    for (int k = 1; k <= kMaxRiffs; ++k)
      if (chooser->RiffChecks[k]->isEnabled()) captions.push_back(chooser->RiffChecks[k]->text().toStdString());
    // Play riff 2 and stop it with the dialog's Stop Riff Playback as soon
    // as it plays (rendering it first may take a while).
    auto* stopper = new QTimer(chooser);
    QObject::connect(stopper, &QTimer::timeout, chooser, [chooser, stopper, &stoppedByButton] {
      if (!Arranger.PlayingSelection || !Song.Switches->ClockRunning.load()) return;
      stopper->stop();
      chooser->SpeedButton8->click();
      stoppedByButton = !Song.Switches->ClockRunning.load();
      if (!stoppedByButton) StopPlayback(false);  // the test ends either way
    });
    stopper->start(20);
    chooser->PlayButtons[2]->click();
    rendered = std::filesystem::exists(RiffWaveFile(2, false)) && std::filesystem::exists(RiffWaveFile(2, true));
    auditioned = RiffChooserVars.AuditionedRiff == 2 && Song.TrackVars->EventCount[10] > 0;
    // Played again, the riff stops with Space (the main window's Stop),
    // wherever the keyboard focus is in the dialog.
    auto* spacer = new QTimer(chooser);
    QObject::connect(spacer, &QTimer::timeout, chooser, [chooser, spacer, &stoppedBySpace] {
      if (!Arranger.PlayingSelection || !Song.Switches->ClockRunning.load()) return;
      spacer->stop();
      chooser->PlayButtons[3]->setFocus();
      QTest::keyClick(chooser->PlayButtons[3], Qt::Key_Space);
      stoppedBySpace = !Song.Switches->ClockRunning.load() && RiffChooserVars.AuditionedRiff == 2;
      if (Song.Switches->ClockRunning.load()) StopPlayback(false);  // the test ends either way
    });
    spacer->start(20);
    chooser->PlayButtons[2]->click();
    AccompGen.GeneratedRiffs.Riffs[1].WaveFile = dir + "gone_WI.BIN";
    // A mark left on another track from an earlier command goes with the import.
    ChartPending[12] = 1;
    chooser->OKButton->click();
  });
  openFor(10);
  Trigger(menuItem("MenuChooseMultipleRiffs"));
  SetModalTimeout(3000);
  ASSERT_TRUE(answers.empty()) << "the riff chooser did not open";
  ASSERT_TRUE(unexpected.empty()) << unexpected.front();
  ASSERT_EQ(captions.size(), 7u);
  // The riffs may end after the song (riffs may start early or end late).
  EXPECT_EQ(captions[1].rfind(PS(5315) + " 2: Acoustic Strum (take 2)", 0), 0u) << captions[1];
  EXPECT_TRUE(rendered) << "the audition renders the riff's files";
  EXPECT_TRUE(auditioned) << "the riff plays in place on the track";
  EXPECT_TRUE(stoppedByButton) << "Stop Riff Playback ends the audition";
  EXPECT_TRUE(stoppedBySpace) << "Space ends the audition";
  EXPECT_EQ(ChartPending[12], 0);

  ASSERT_GT(Song.TrackVars->EventCount[10], 0) << "riff 2 was not imported";
  EXPECT_EQ(Song.TrackVars->TrackType[10], 3) << "stereo audio";
  const std::vector<int16_t> left = test::PlayedSamples(RiffWaveFile(2, false));
  ASSERT_GT(left.size(), size_t(SongSampleRate));
  int peak = 0;
  for (int16_t v : left) peak = std::max(peak, std::abs(int(v)));
  EXPECT_GT(peak, 3000) << "the riff sounds";
  EXPECT_TRUE(VivoTrackSamples(10) == left) << "the track's audio is RIFF#2.WAV";
  EXPECT_TRUE(VivoTrackSamples(10 + 48) == test::PlayedSamples(RiffWaveFile(2, true)));
  EXPECT_EQ(TrackGenSettings(10).Kind, kGenVivopart);
  EXPECT_EQ(TrackGenSettings(10).Id, 361);
  EXPECT_EQ(MainOptions.GetInt32(MainOpt::RecentMotivsetVivopart), 361);
  EXPECT_EQ(FavoriteNumbers(kFavVivoparts)[0], 361);
  // hnw2 listed each riff's Vivosheet on a "Vivosheets" line of its own.
  EXPECT_EQ(AccompGen.GeneratedRiffs.PartVivopartNumbers[7], 361) << "the soloist's Vivosheets";
  for (const TReplyRiff& r : AccompGen.GeneratedRiffs.Riffs) EXPECT_TRUE(std::filesystem::exists(r.SheetFile)) << r.Name;
  int sheet = 0;
  for (int t = 1; t <= 48 && sheet == 0; ++t)
    if (TrackNames[t].rfind("VS361:", 0) == 0) sheet = t;
  ASSERT_GT(sheet, 0) << "the riff's Vivosheet track";
  EXPECT_TRUE(TrackIsMidi(sheet));
  EXPECT_GT(Song.TrackVars->EventCount[sheet], 0);
  // The sheet is silent on the first free channel from 11 on, and the
  // device is told so: its notes never sound over the riff.
  const int channel = Song.TrackVars->Channel[sheet];
  EXPECT_GE(channel, 11) << "channels 11 to 16 are tried first";
  EXPECT_EQ(Song.MixerTable.Volume[sheet], 0);
  bool volumeSent = false;
  for (UINT dev = 0; dev < midiOutGetNumDevs(); ++dev)
    for (const CapturedMidiRec& r : CapturedMidiOut(dev))
      volumeSent = volumeSent || (r.Bytes.size() == 3 && r.Bytes[0] == 0xB0 + channel - 1 && r.Bytes[1] == 7 && r.Bytes[2] == 0);
  EXPECT_TRUE(volumeSent) << "controller 7 at 0 on the sheet's channel";
  EXPECT_TRUE(chooserMode) << "the chooser's imports run in riff-chooser mode";
  EXPECT_FALSE(RiffChooserMode) << "and only while the Motivset runs";
  if (TArrangerWindow* tracks = TArrangerWindow::Instance) {
    tracks->NewTopTrack(9);
    for (int i = 0; i < 5; ++i) Pump();
    test::SaveScreenshot(tracks, "tracks_motivset_riff_and_vivosheet");
  }

  Trigger(form->MenuUndo);
  const TSongCopy after = CopySong();
  for (size_t t = 0; t < after.size(); ++t)
    EXPECT_TRUE(after[t] == before[t]) << "slot " << t + 1 << " \"" << after[t].first << "\" (" << after[t].second.size()
                                       << " events, " << before[t].second.size() << " before)";

  // "Mtoivset []" on another empty track now makes riffs of the most recent
  // Motivset's Vivopart without asking; Cancel leaves the song alone.
  int32_t offered = 0;
  answers.push_back([&offered](QDialog* d) {
    offered = RiffSource.VivopartNumber[1];
    d->reject();
  });
  openFor(11);
  Trigger(menuItem("MenuMultipleRiffsRecentSoloist"));
  EXPECT_TRUE(answers.empty()) << "the riff chooser did not open";
  EXPECT_EQ(offered, 361);
  EXPECT_EQ(CopySong(), before);
}

// A real song: the brass quintet the notation program exported, opened
// through File > Open (its chords read from the notes), generated in
// another style; the Generate menu, its drop-down and the Tracks window's
// Generate submenu as the user sees them over it.
TEST_F(GenerateEndToEnd, TheGenerateMenusOverARealSong) {
  keepAutoInterpretSetting = true;  // a song without chords has them read on opening
  ASSERT_TRUE(StartUp());
  AnswerFile(VX_FIXTURES_DIR "/chords/brassed_up.mid");
  Trigger(form->MenuOpen);
  ASSERT_GE(LastChordSlot, 20) << "chords read from the notes";
  SetChorus(1, 8);
  ChooseStyle("BOSSA.STY");
  GenerateEntireSong();
  ASSERT_TRUE(AccompGen.LastGenerationReport.Completed);
  EXPECT_EQ(TrackNames[1], "HN Bass");
  EXPECT_GT(Song.TrackVars->EventCount[1], 0);
  unexpected.clear();

  form->GenerateMenu->popup(form->mapToGlobal(QPoint(200, 30)));
  ASSERT_TRUE(WaitFor([this] { return form->GenerateMenu->isVisible(); }));
  test::SaveScreenshot(form->GenerateMenu, "generate_menu_brassed_up");
  form->GenerateMenu->close();
  form->GeneratePopup->popup(form->mapToGlobal(QPoint(200, 30)));
  ASSERT_TRUE(WaitFor([this] { return form->GeneratePopup->isVisible(); }));
  test::SaveScreenshot(form->GeneratePopup, "generate_dropdown_brassed_up");
  form->GeneratePopup->close();
  if (TArrangerWindow* tracks = TArrangerWindow::Instance) {
    TInstImagePopupMenuFrame* frame = tracks->InstImageFrame;
    frame->InstImagePopupMenu->setProperty("tag", 3);
    frame->InstImagePopupMenuPopup();
    frame->Generate1->popup(QPoint(40, 40));
    for (int i = 0; i < 5; ++i) Pump();
    test::SaveScreenshot(frame->Generate1, "tracks_generate_submenu_brassed_up");
    frame->Generate1->hide();
    test::SaveScreenshot(tracks, "tracks_window_brassed_up_generated");
  }
  // The riff chooser over the song: a Motivset of the acoustic strum on an
  // empty track from the Generate menu, seen and cancelled.
  test::WriteFileBytes(GeneratorExchangeFolder() + "HNChoice.txt", "361\n");
  const TSongCopy generated = CopySong();
  int riffs = 0;
  answers.push_back([&riffs](QDialog* d) {
    if (auto* chooser = dynamic_cast<TChooseRiffDlg*>(d)) {
      riffs = RiffSource.Count;
      test::SaveScreenshot(chooser, "riff_chooser_brassed_up");
    }
    d->reject();
  });
  Song.TrackVars->CurrentTrack = 20;
  GenerateMenuItem("MenuChooseMultipleRiffs1");
  EXPECT_TRUE(answers.empty()) << "the riff chooser did not open";
  EXPECT_EQ(riffs, 7);
  EXPECT_EQ(CopySong(), generated);
}

// An audio track of the bass part: its strip's hint in the Tracks window
// names what plays the part: the style's own instrument (the patch the
// accompaniment song gave the bass), the chosen Vivopart, or that the song
// forces the part to MIDI.
TEST_F(GenerateEndToEnd, AnAudioPartsHintNamesWhatPlaysThePart) {
  ASSERT_TRUE(StartUp());
  test::TKxmBuilder b("Bass Song");
  b.Header(kxm::kPatches, 34);  // the bass: program 33 counted from 0
  const std::vector<uint8_t> bytes = b.Finish();
  const std::string path = dir + "bass.KXM";
  test::WriteFileBytes(path, std::string(bytes.begin(), bytes.end()));
  if (Song.SongModified) AnswerBox(QMessageBox::No);
  AnswerFile(path);
  Trigger(form->MenuOpen);
  ASSERT_EQ(GetTrackOfAccompPart(1), 1);
  ASSERT_EQ(Song.TrackVars->Patch[1], 33);
  std::string bass;
  GetPatchName(1, 33, Song.TrackVars->BankMSB[1], bass, Song.TrackVars->BankLSB[1]);
  ASSERT_NE(bass.find("Bass"), std::string::npos) << "the General MIDI list names program 33: " << bass;

  Song.TrackVars->TrackType[12] = 2;
  SetTrackName(12, AccompTrackNamePrefix() + AccompVivopartName(1));
  SetTrackAccompPart(12, 1);
  SetLastAccompAudioTrackSetting(12);
  Trigger(form->WindowLaunchers[static_cast<int>(TStandingWindow::Tracks)]);
  TArrangerWindow* tracks = TArrangerWindow::Instance;
  ASSERT_NE(tracks, nullptr);
  tracks->NewTopTrack(12);
  Pump();
  const auto hint = [tracks] {
    tracks->UpdateATrackGUI(12);
    TTrkInfoCompositeFrame* strip = tracks->StripOfTrack(12);
    return strip ? strip->InstrumentImage->toolTip().toStdString() : std::string("no strip");
  };
  const int32_t keptNumber = PartVivopartNumbers[1];
  const std::string keptName = AccTracks.PartVivopartNames[1];
  const struct {
    int32_t Vivopart;
    std::string Name, Shown;
  } cases[] = {{0, "", PS(3398) + bass}, {-1, "", PS(3397)}, {55, "Deep Pick", "Deep Pick"}, {56, "", "56"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Vivopart);
    PartVivopartNumbers[1] = c.Vivopart;
    AccTracks.PartVivopartNames[1] = c.Name;
    const std::string h = hint();
    EXPECT_NE(h.find("\r\n\r\n" + c.Shown + "\r\n"), std::string::npos) << h;
  }
  PartVivopartNumbers[1] = keptNumber;
  AccTracks.PartVivopartNames[1] = keptName;
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// With a language module the generated parts take its names: an
// accompaniment song opened names its tracks with the module's prefix and
// part names (English where the module has no text), and the tracks are
// still found as their parts.
TEST_F(GenerateEndToEnd, ALanguageModuleNamesTheAccompanimentParts) {
  struct TEnglishAgain {
    ~TEnglishAgain() {
      SetHResourceDLL(nullptr);
      FreeLanguageModule();
      LanguageCode = 0;
      ReadAccompNameTables();
      std::error_code ec;
      std::filesystem::remove(SettingsFolderPath() + "Language.Ini", ec);
      std::filesystem::remove(ProgramFolderPath() + "VXWG.lng", ec);
    }
  } englishAgain;
  EnsureFolder(ProgramFolderPath());
  EnsureFolder(SettingsFolderPath());
  test::WriteFileBytes(ProgramFolderPath() + "VXWG.lng", "3315\tBG\n3567\tBassgitarre\n3569\tKlavier\n3576\tVivoschlag\n");
  test::WriteFileBytes(SettingsFolderPath() + "Language.Ini", std::string("Language=German") + '\0' + "\n");
  ASSERT_TRUE(StartUp());
  ASSERT_EQ(LanguageCode, 7);
  const std::vector<uint8_t> bytes = test::TKxmBuilder("Lied").Finish();
  const std::string path = dir + "lied.KXM";
  test::WriteFileBytes(path, std::string(bytes.begin(), bytes.end()));
  if (Song.SongModified) AnswerBox(QMessageBox::No);
  AnswerFile(path);
  Trigger(form->MenuOpen);
  EXPECT_EQ(TrackName(1), "BG Bassgitarre");
  EXPECT_EQ(TrackName(2), "BG Drums");
  EXPECT_EQ(TrackName(3), "BG Klavier");
  for (int p = 1; p <= 5; ++p) EXPECT_EQ(GetTrackOfAccompPart(p), p) << p;
  EXPECT_EQ(AccompVivopartName(2), "Vivoschlag");
  EXPECT_EQ(AccompVivopartName(3), "Vivokeys");
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx

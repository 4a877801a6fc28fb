// Generating accompaniment from the program's start-up with the real hnw2: a
// lead sheet (MusicXML with chords and melody) opened through File > Open,
// its chorus bars picked with the song panel's buttons, a style chosen, then
// Generate for the entire song: five tracks "HN Bass" ... "HN Strings" whose
// bass follows the chords; Play sends them out; Ctrl+Z gives the song back;
// a From/Thru region with the piano selected replaces only that region of
// the piano. The same on 3/4, on a song with a 7/4 bar and on a 520-bar song.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "accompaniment/accomp_tracks.h"
#include "accompaniment/generator_bridge.h"
#include "chords/ui/bar_choice_dialog.h"
#include "core/dialog_globals.h"
#include "core/event_list.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/folders.h"
#include "core/meter_map.h"
#include "core/shared_globals.h"
#include "core/song_texts.h"
#include "editing/generation/accomp_generation.h"
#include "editing/generation/track_generation.h"
#include "editing/undo_history.h"
#include "notation/musicxml/ui/musicxml_dialogs.h"
#include "platform/midi.h"
#include "settings/ini_settings.h"
#include "settings/program_start.h"
#include "song/generation_settings.h"
#include "song/song_chords.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "views/tracks/ui/arranger_window.h"
#include "views/tracks/ui/inst_image_popup_menu.h"
#include "views/tracks/ui/midi_harmony_destination.h"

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
  bool operator==(const TEventCopy&) const = default;
};
using TSongCopy = std::vector<std::pair<std::string, std::vector<TEventCopy>>>;

TSongCopy CopySong() {
  TSongCopy s;
  for (int t = 1; t <= kTrackSlotCount; ++t) {
    std::vector<TEventCopy> events;
    for (EvPntr e = TrackEventHeads[t]; e; e = e == TrackEventTails[t] ? nullptr : e->next)
      events.push_back({e->TimeStamp, e->EventType, e->ByteB, e->ByteC, e->Dur});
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
    if (SongModified) AnswerBox(QMessageBox::No);  // the changes to the song before are not kept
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
      if (!BarChoiceDialog) return;
      BarChoiceDialog->EditID201->setText(QString::number(bar));
      BarChoiceDialog->OK->click();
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
    form->AdjustMenu(TrackVars->CurrentTrack);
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
    for (EvPntr e = TrackEventHeads[track]; e; e = e == TrackEventTails[track] ? nullptr : e->next)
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
  ChooseStyle("BRISKSTD.STY");
  const TSongCopy before = CopySong();
  const uint8_t undoBefore = GetCurrentUndoLevel();

  // A highlighted region without a generated track selected generates nothing.
  FromValue = MeasureToTick(2);
  ThruValue = MeasureToTick(4);
  GenerateRegion();
  ASSERT_FALSE(FlashMessageLog.empty());
  EXPECT_NE(FlashMessageLog.front().find(PS(3413).substr(0, 40)), std::string::npos) << FlashMessageLog.front();
  EXPECT_EQ(CopySong(), before);
  EXPECT_EQ(GetCurrentUndoLevel(), undoBefore);

  GenerateEntireSong();
  ASSERT_TRUE(LastGenerationReport.Completed);
  const char* names[] = {"HN Bass", "HN Drums", "HN Piano", "HN Guitar", "HN Strings"};
  for (int p = 1; p <= 5; ++p) {
    EXPECT_EQ(TrackNames[p], names[p - 1]);
    EXPECT_GT(TrackVars->EventCount[p], 0) << names[p - 1];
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
  TrackVars->CurrentTrack = 3;
  TrackVars->Selected[3] = true;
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

TEST_F(GenerateEndToEnd, ThreeFourAndSevenFourSongs) {
  ASSERT_TRUE(StartUp());
  std::vector<TLeadBar> waltz(8);
  const char* roots[] = {"D", "G", "A", "D"};
  for (int b = 0; b < 8; ++b) waltz[b] = TLeadBar{3, 4, {{1, roots[b % 4]}}};
  OpenLeadSheet(waltz, "waltz");
  SetChorus(1, 8);
  ChooseStyle("WALTZ.STY");
  GenerateEntireSong();
  ASSERT_TRUE(LastGenerationReport.Completed);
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
  ASSERT_TRUE(LastGenerationReport.Completed);
  const int32_t bar3 = MeasureToTick(3), beat6 = bar3 + 5 * TicksPerBeatAtMeasure(3);
  EXPECT_EQ(BassPitchAt(bar3, beat6), RootPitchClass("E"));
  EXPECT_EQ(BassPitchAt(beat6, MeasureToTick(4)), RootPitchClass("B"));
  EXPECT_EQ(BassPitchAt(MeasureToTick(4), MeasureToTick(5)), RootPitchClass(odd[3].chords[0].second));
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
  ASSERT_TRUE(LastGenerationReport.Completed);
  EXPECT_EQ(LastGenerationReport.Sections, 3);
  ASSERT_FALSE(LastGenerationReport.LastRequestPath.empty());
  const std::string request = test::ReadFileBytes(LastGenerationReport.LastRequestPath);
  EXPECT_NE(request.find("ChorusEnd=40\r\n"), std::string::npos) << request.substr(0, 600);
  for (int b : {1, 240, 241, 480, 481, 520})
    EXPECT_EQ(BassPitchAt(MeasureToTick(b), MeasureToTick(b + 1)), RootPitchClass(bars[b - 1].chords[0].second))
        << "bar " << b;
}

// The Tracks window's Generate submenu on one track: a generated MIDI part on
// an empty track, regenerated under one undo level, frozen against
// Regenerate All; Regenerate All with nothing generated says so.
TEST_F(GenerateEndToEnd, TrackMenuGeneratesRegeneratesAndFreezes) {
  ASSERT_TRUE(StartUp());
  TArrangerWindow* tracks = TArrangerWindow::Instance;
  ASSERT_NE(tracks, nullptr);
  TInstImagePopupMenuFrame* frame = tracks->InstImageFrame;
  ASSERT_NE(frame, nullptr);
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
  ASSERT_EQ(TrackVars->EventCount[t], 0);
  const uint8_t level0 = GetCurrentUndoLevel();
  openFor(t);
  Trigger(menuItem("Bass1"));
  ASSERT_GT(TrackVars->EventCount[t], 0);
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


// Tracks window > Generate > "Generate MIDI Harmony" with the real
// accompaniment program: a harmony picked, the destination dialog asks where
// it goes ("a new track" the first time); Cancel generates nothing and keeps
// the choice, which the dialog shows the next time.
TEST_F(GenerateEndToEnd, MidiHarmonyAsksItsDestination) {
  ASSERT_TRUE(StartUp());
  TArrangerWindow* tracks = TArrangerWindow::Instance;
  ASSERT_NE(tracks, nullptr);
  TInstImagePopupMenuFrame* frame = tracks->InstImageFrame;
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

}  // namespace
}  // namespace vx

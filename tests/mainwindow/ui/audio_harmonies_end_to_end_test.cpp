// Track > "Apply Audio (Vocal) Harmony..." through the program's start-up,
// offscreen: a sung track (FluidSynth's "Voice Oohs" rendering of a melody),
// MIDI tracks the harmony follows, the harmony dialog and the engine's dialog
// answered as a user would; the imported tracks measured with aubiopitch.
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QRadioButton>

#include <cmath>
#include <sstream>

#include "audio/base/audio_time.h"
#include "audio/base/wave_file.h"
#include "audiowork/editing/insert_wave.h"
#include "audiowork/editing/range_copy.h"
#include "chords/chord_track_render.h"
#include "core/dialog_globals.h"
#include "song/event_list.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "editing/undo_history.h"
#include "song/chord_codes.h"
#include "harmony/ui/audio_harmony_dialog.h"
#include "harmony/ui/harmony_dialog.h"
#include "harmony/ui/harmony_driver.h"
#include "settings/main_options.h"
#include "settings/song_settings.h"
#include "song/song_audio_format.h"
#include "song/song_chords.h"
#include "song/track_settings.h"
#include "tests/chords/interpreter/smf_builder.h"
#include "tests/harmony/harmony_files.h"
#include "core/ui/modal_run.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "mainwindow/ui/tool_bars.h"
#include "views/tracks/ui/arranger_window.h"
#include "views/tracks/ui/inst_image_popup_menu.h"
#include "tests/support/test_home.h"

namespace vx::test {
namespace {

// Runs a shell command and returns what it wrote to standard output. The exit status is dropped
// and a failed popen gives an empty string, so a caller sees failure only as missing text.
std::string HarmonyShell(const std::string& cmd) {
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[512];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// The shell's "command -v" exits with non-zero for a tool that is not on PATH. The sound font is
// checked separately because it is a data file at a fixed path that the render commands name.
bool HaveHarmonyTools() {
  for (const char* tool : {"fluidsynth", "sox", "aubiopitch"})
    if (std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) != 0) return false;
  return std::filesystem::exists("/usr/share/sounds/sf2/FluidR3_GM.sf2");
}

// A format-0 melody at 120 BPM, 480 ticks a quarter, on one program.
std::string SungMelodyFile(const std::vector<TMidiNote>& notes, int program) {
  // The track body is built first because its byte length has to stand in the MTrk header, which
  // comes before it. Strings holding a zero byte are made with an explicit length, since a plain
  // literal would end at that zero.
  std::string body;
  // Delta 0, then a tempo event of 0x07A120 = 500000 microseconds a quarter, which is 120 BPM.
  body += std::string("\x00\xFF\x51\x03\x07\xA1\x20", 7);
  body += std::string("\x00\xC0", 2) + static_cast<char>(program);
  uint32_t last = 0;
  for (const TMidiNote& n : notes) {
    // At 120 BPM a quarter lasts 500 ms and has 480 ticks, so a millisecond is 0.96 ticks: the
    // note starting at 1200 ms goes to tick 1152. Both ends are rounded from absolute times, so
    // rounding errors do not add up along the melody.
    const uint32_t on = static_cast<uint32_t>(std::lround(n.StartMs * 0.96));
    const uint32_t off = static_cast<uint32_t>(std::lround((n.StartMs + n.LengthMs) * 0.96));
    // Delta times count from the previous event, so the notes must be sorted and must not overlap.
    // An onset before the last note's end would make this unsigned difference wrap to a huge
    // value.
    PutVarLen(body, on - last);
    body += std::string("\x90", 1) + static_cast<char>(n.Note) + static_cast<char>(100);
    PutVarLen(body, off - on);
    body += std::string("\x80", 1) + static_cast<char>(n.Note) + static_cast<char>(0);
    last = off;
  }
  body += std::string("\x00\xFF\x2F\x00", 4);
  std::string file = "MThd";
  // Header fields, high byte first: a header length of 6, format 0, one track and 480 ticks a
  // quarter.
  PutBe(file, 6, 4);
  PutBe(file, 0, 2);
  PutBe(file, 1, 2);
  PutBe(file, 480, 2);
  file += "MTrk";
  PutBe(file, static_cast<uint32_t>(body.size()), 4);
  return file + body;
}

// The sung melody: A3, C4, G3, 1.2 s each.
const std::vector<TMidiNote> kSung = {{0, 1200, 57}, {1200, 1200, 60}, {2400, 1200, 55}};

// What a test enters in the harmony dialog. Melody, Input and Output are track numbers from 1.
// Midi holds combo indices in which entry n is track n, and 0 leaves the combo on its first entry,
// which is no track. The defaults follow the melody on track 2, sing from track 1 and write one
// mono track, 5.
struct THarmonyAnswer {
  int Type = 0;  // 0 melody, 1 MIDI tracks, 2 chords
  int Melody = 2;
  int Midi[4] = {0, 0, 0, 0};
  int Input = 1;
  // 0 is one mono track, 1 one stereo track, 2 a separate mono track for each voice, counted up
  // from Output.
  int OutputType = 0;
  int Output = 5;
  int Voicing = 0;
};

// Fixture for runs through the real menus. A test builds its tracks, sets the range and current
// track, queues the dialog answers in the order the dialogs will open, and only then calls
// Trigger, because the dialogs are modal and take their answers from that queue. The
// using-declarations make base members public, so that case lambdas, which only receive the
// fixture by reference, can reach them.
class AudioHarmoniesEndToEnd : public ProgramTest {
 public:
  using ProgramTest::AnswerBox;
  using ProgramTest::AnswerFile;
  using ProgramTest::answers;
  using ProgramTest::form;
  void SetUp() override {
    ProgramTest::SetUp();
    // The skip returns from SetUp before the program is started, and GoogleTest then does not run
    // the test body.
    if (!HaveHarmonyTools()) GTEST_SKIP() << "fluidsynth, sox, aubiopitch or FluidR3_GM.sf2 missing";
    ASSERT_TRUE(StartUp());
  }

  // The sung track on track 1 at the song's format.
  void MakeSungTrack(int rate = 44100, int bits = 16) {
    // The song's format is set before the wave goes in, and the wave is made in that same rate and
    // bit depth.
    SetSongAudioFormat(rate, static_cast<uint8_t>(bits));
    WriteFileBytes(dir + "sung.mid", SungMelodyFile(kSung, 53));  // Voice Oohs
    ASSERT_EQ(std::system(("fluidsynth -ni -F '" + dir + "sung2.wav' -r 44100 /usr/share/sounds/sf2/FluidR3_GM.sf2 '" +
                           dir + "sung.mid' >/dev/null 2>&1")
                              .c_str()),
              0);
    // FluidSynth writes stereo with a decay after the last note. Mixing to mono and cutting at 3.6
    // s leaves exactly the three notes of 1.2 s.
    ASSERT_EQ(std::system(("sox '" + dir + "sung2.wav' -r " + std::to_string(rate) + " -b " + std::to_string(bits) +
                           " -c 1 '" + dir + "sung.wav' trim 0 3.6")
                              .c_str()),
              0);
    // The sung.wav just written is found there, so it is used as it is and not rendered again in
    // the default format.
    MakeSungTrackOn(1);
  }
  void MakeSungTrackOn(int track) {
    // Without an earlier render the file is made here at 44.1 kHz and 16 bits. The song's own
    // format is not touched, which suits songs that were opened from a file.
    if (!std::filesystem::exists(dir + "sung.wav")) {
      WriteFileBytes(dir + "sung.mid", SungMelodyFile(kSung, 53));
      ASSERT_EQ(std::system(("fluidsynth -ni -F '" + dir + "sung2.wav' -r 44100 /usr/share/sounds/sf2/FluidR3_GM.sf2 '" +
                             dir + "sung.mid' >/dev/null 2>&1 && sox '" + dir + "sung2.wav' -b 16 -c 1 '" + dir +
                             "sung.wav' trim 0 3.6")
                                .c_str()),
                0);
    }
    // Type 2 is a mono audio track, matching the one-channel wave; 1 is MIDI and 3 stereo audio.
    Song.TrackVars->TrackType[track] = 2;
    ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, track, dir + "sung.wav", false, false, 0, false));
  }

  // A MIDI track with the sung notes moved by the interval.
  void MakeMidiTrack(int track, int interval) {
    // The notes keep the sung timing and only their pitch moves: an interval of 4 turns 57, 60, 55
    // into 61, 64, 59. ShareNear adds the same interval to kSung when it measures the result.
    Song.TrackVars->TrackType[track] = 1;
    for (const TMidiNote& n : kSung)
      InsertEvent(track, 0x90, static_cast<uint8_t>(n.Note + interval), 100, MsToTicks(int32_t(n.StartMs), false),
                  static_cast<uint16_t>(MsToTicks(int32_t(n.LengthMs), false)), false);
    Song.TrackVars->EventCount[track] = static_cast<int32_t>(kSung.size());
  }

  void AnswerHarmonyDialog(const THarmonyAnswer& a) {
    // The answer is copied into the lambda because the lambda runs only when the dialog opens,
    // after a temporary such as {} is gone. A dialog of another type is rejected, so the run ends
    // and the test's later checks report it.
    answers.push_back([a](QDialog* d) {
      auto* h = qobject_cast<TAudioHarmonyDialog*>(d);
      if (!h) {
        d->reject();
        return;
      }
      (a.Type == 1 ? h->MultiTrackHarmonyRadio : a.Type == 2 ? h->ChordalHarmonyRadio : h->PitchTrackingRadio)
          ->setChecked(true);
      // Track combos list track 1 at index 0, hence the minus one. The MIDI part combos below have
      // an extra first entry and take the track number as it is.
      h->MidiInputCombo->setCurrentIndex(a.Melody - 1);
      for (int i = 0; i < 4; ++i) h->MidiInputCombos[i]->setCurrentIndex(a.Midi[i]);
      h->InputTrackCombo->setCurrentIndex(a.Input - 1);
      h->OutputTypeCombo->setCurrentIndex(a.OutputType);
      h->OutputTrackCombo->setCurrentIndex(a.Output - 1);
      h->ComboBox1->setCurrentIndex(a.Voicing);
      SaveScreenshot(h, "audio_harmony_dialog");
      h->findChild<QPushButton*>("Button1")->click();
    });
  }
  void AnswerEngineDialog() {
    // engineDialogSeen turns true only when the engine's dialog really came up. Tests assert it
    // first, since an earlier refusal would leave no result to measure. A test that loops over
    // several runs has to set it back to false itself.
    answers.push_back([this](QDialog* d) {
      auto* e = qobject_cast<THarmonyEngineDialog*>(d);
      if (!e) {
        d->reject();
        return;
      }
      engineDialogSeen = true;
      e->OkButton()->click();
    });
  }
  void Trigger(const char* name) {
    QAction* a = nullptr;
    // The first action of that name is taken if several share it. A missing name fails through
    // ASSERT, which leaves Trigger but not the calling test.
    for (QAction* c : form->findChildren<QAction*>(QString::fromLatin1(name)))
      if (!a) a = c;
    ASSERT_NE(a, nullptr) << name;
    a->trigger();
    // Events posted by the action are handled here, so that checks after Trigger see the finished
    // state.
    for (int i = 0; i < 5; ++i) Pump();
  }

  // The track's audio as a mono 44.1 kHz file, and aubiopitch's notes of it.
  std::string RenderTrack(int track) {
    std::string name;
    int64_t bytes = 0;
    int32_t start = 0;
    // The end position lies far beyond the short test material, so the whole track is rendered.
    // The name of the new wave file comes back in the name argument.
    RenderRangeToNewWaveFile(Song.TrackEventHeads[track], Song.TrackEventTails[track], 0, 16000000, true, false, name, bytes,
                             start);
    const std::string out = dir + "track" + std::to_string(track) + ".wav";
    // The result of sox is not checked here. Without an output file aubiopitch prints no frames
    // and ShareNear returns 0, which fails the lower bounds in the tests.
    std::system(("sox '" + name + "' -r 44100 -c 1 '" + out + "' 2>/dev/null").c_str());
    return out;
  }
  // Share of voiced aubiopitch frames within the cents of the wanted notes,
  // away from the note changes.
  double ShareNear(const std::string& file, int interval, double cents, int* voicedOut = nullptr) {
    // Each output line is a time in seconds and a pitch as a fractional MIDI note.
    std::istringstream lines(HarmonyShell("aubiopitch -i '" + file + "' -u midi 2>/dev/null"));
    double t, note;
    int voiced = 0, close = 0;
    while (lines >> t >> note) {
      // Unvoiced frames carry no positive pitch and count neither for nor against the share.
      if (note <= 0) continue;
      // Example: a frame at 1.5 s has index 1 and lies 0.3 s into the C4. With interval 4 the
      // wanted note is 64, so a reading of 64.3 is 30 cents off and passes a limit of 50.
      const int index = static_cast<int>(t / 1.2);
      const double into = t - index * 1.2;
      // Attacks, releases and everything after the third note are left out, because pitch readings
      // slide there. That keeps 0.9 s of each 1.2 s note.
      if (index > 2 || into < 0.15 || into > 1.05) continue;
      ++voiced;
      if (std::fabs(note - (kSung[static_cast<size_t>(index)].Note + interval)) * 100.0 <= cents) ++close;
    }
    if (voicedOut) *voicedOut = voiced;
    // Silence gives 0, not a division by zero. An upper bound on the share would therefore also
    // hold for a silent file, so the tests ask for a minimum number of voiced frames as well.
    return voiced > 0 ? static_cast<double>(close) / voiced : 0.0;
  }

  // The path ends with a slash, which is why file names are appended to it directly.
  std::string dir = MakeTempDir("harmonies_e2e");
  bool engineDialogSeen = false;
};

TEST_F(AudioHarmoniesEndToEnd, MelodyPitchTrackingFollowsTheMidiMelody) {
  MakeSungTrack();
  MakeMidiTrack(2, 4);  // the melody the harmony follows: a major third above the singer
  FromValue = 0;  // bars 1 and 2 hold the sung 3.6 s
  // Thru is inclusive: the last tick of bar 2 is one before the start of bar 3.
  ThruValue = MeasureToTick(3) - 1;
  Song.TrackVars->CurrentTrack = 1;
  // The defaults of THarmonyAnswer fit the tracks built above: melody on 2, singer on 1, result on
  // 5.
  AnswerHarmonyDialog({});
  AnswerEngineDialog();
  Trigger("MenuGenerateAudioHarmonies");
  ASSERT_TRUE(engineDialogSeen) << (boxes.empty() ? "" : boxes.back());
  EXPECT_EQ(Song.TrackVars->TrackType[5], 2);
  ASSERT_NE(Song.TrackEventHeads[5], nullptr);
  EXPECT_EQ(TrackSettings[5].TrackAudioCategory, 1001);
  int voiced = 0;
  const std::string out = RenderTrack(5);
  EXPECT_GE(ShareNear(out, 4, 50, &voiced), 0.8);
  EXPECT_GT(voiced, 100);
  // The singer's notes are four semitones below the wanted ones, far outside 50 cents. A plain
  // copy of the input would fail here and in the check above.
  EXPECT_LT(ShareNear(out, 0, 50), 0.2) << "the singer's own notes";
  // Current track and range are the user's own state and must be the same after the import as
  // before it.
  EXPECT_EQ(Song.TrackVars->CurrentTrack, 1);
  EXPECT_EQ(FromValue, 0);
  EXPECT_EQ(ThruValue, MeasureToTick(3) - 1);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}


// The engine dialog finds its list texts in a folder of PATH when neither the
// program's folder nor the current one holds them.
TEST_F(AudioHarmoniesEndToEnd, TheEngineDialogReadsItsListTextsFromAFolderOfPath) {
  // The lists are taken out of the program's folder so that they cannot be found there before PATH
  // is searched.
  for (const char* f : {"HNHF_UI.txt", "HNHF_UI_Presets.txt", "HNHF_UI_Choirmodes.txt"})
    std::remove((ProgramFolderPath() + f).c_str());
  const std::string onPath = MakeTempDir("harmony_ui_on_path");
  WriteFileBytes(onPath + "HNHF_UI_Choirmodes.txt", "Solo\nDuet\nCrowd\n");
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The temporary path's trailing slash is cut off. The old folders stay behind the new one
  // because sox and fluidsynth are still looked up through PATH.
  setenv("PATH", (onPath.substr(0, onPath.size() - 1) + ":" + oldPath).c_str(), 1);
  MakeSungTrack();
  MakeMidiTrack(2, 4);
  FromValue = 0;
  ThruValue = MeasureToTick(3) - 1;
  Song.TrackVars->CurrentTrack = 1;
  AnswerHarmonyDialog({});
  QStringList choirs;
  // The texts are copied while the dialog exists, then it is rejected, so no harmony is rendered.
  answers.push_back([&choirs](QDialog* d) {
    if (auto* e = qobject_cast<THarmonyEngineDialog*>(d))
      for (int i = 0; i < e->List(kHarmonyChoirList)->count(); ++i) choirs << e->List(kHarmonyChoirList)->itemText(i);
    d->reject();
  });
  Trigger("MenuGenerateAudioHarmonies");
  // The environment belongs to the whole process, so the old PATH is put back for the tests that
  // follow.
  setenv("PATH", oldPath.c_str(), 1);
  EXPECT_EQ(choirs, (QStringList{"Solo", "Duet", "Crowd"}));
}

// The song and the user's state a refusal must leave as they were.
struct THarmonySnapshot {
  int32_t From, Thru, Current;
  std::vector<bool> Selected;
  std::vector<int> Transpose, Types, Counts;
  bool operator==(const THarmonySnapshot&) const = default;
};
// Covers tracks 1 to 48, so element 0 of each vector belongs to track 1. Counts records whether a
// track has events, as 1 or 0, and not how many.
THarmonySnapshot HarmonySnapshot() {
  THarmonySnapshot s{FromValue, ThruValue, Song.TrackVars->CurrentTrack, {}, {}, {}, {}};
  for (int t = 1; t <= 48; ++t) {
    s.Selected.push_back(Song.TrackVars->Selected[t]);
    s.Transpose.push_back(Song.TrackVars->Transpose[t]);
    s.Types.push_back(Song.TrackVars->TrackType[t]);
    s.Counts.push_back(Song.TrackEventHeads[t] ? 1 : 0);
  }
  return s;
}

// Looks for the catalogue text inside each logged message, so text around it does not matter. The
// log has to be cleared before the action under test, or a message from an earlier case would
// count.
bool FlashSaid(int id) {
  for (const std::string& m : FlashMessageLog)
    if (m.find(PS(id)) != std::string::npos) return true;
  return false;
}

TEST_F(AudioHarmoniesEndToEnd, RefusalsLeaveSongAndStateUnchanged) {
  // Prepare builds the song, may change the dialog's answers and may queue answers for boxes that
  // follow the dialog. Dialog is false for a refusal that comes before the harmony dialog opens.
  struct Case {
    const char* Name;
    int Message;
    std::function<void(AudioHarmoniesEndToEnd&, THarmonyAnswer&)> Prepare;
    bool Dialog;
    size_t Boxes;  // the dialog and the questions or error boxes shown
  };
  const Case cases[] = {
      {"no audio", 2184, [](AudioHarmoniesEndToEnd&, THarmonyAnswer&) {}, false, 0},
      {"no audio after From", 2184,
       [](AudioHarmoniesEndToEnd& f, THarmonyAnswer&) {
         f.MakeSungTrack();
         FromValue = MeasureToTick(3);  // the sung 3.6 s end inside bar 2
         ThruValue = MeasureToTick(4) - 1;
       },
       false, 0},
      {"no melody in range", 3737,
       [](AudioHarmoniesEndToEnd& f, THarmonyAnswer&) {
         f.MakeSungTrack();
         Song.TrackVars->TrackType[2] = 1;
         // Track 2 does hold melody notes, but they start at ticks 0 and 200 while the range
         // begins at bar 2, so the melody is missing from the range only.
         InsertEvent(2, 0x90, 64, 100, 0, 100, false);
         InsertEvent(2, 0x90, 65, 100, 200, 100, false);
         FromValue = MeasureToTick(2);
         ThruValue = MeasureToTick(3) - 1;
       },
       true, 1},
      {"track 48 holds the user's events", 3736,
       [](AudioHarmoniesEndToEnd& f, THarmonyAnswer& a) {
         f.MakeSungTrack();
         f.MakeMidiTrack(2, 0);
         Song.TrackVars->TrackType[48] = 1;
         InsertEvent(48, 0x90, 64, 100, 0, 100, false);
         // Chord mode needs track 48 for itself during the run, so events the user has there lead
         // to a refusal and are not overwritten.
         a.Type = 2;
         f.answers.push_back([](QDialog* d) { Press(d, QMessageBox::Ok); });  // 3585
       },
       true, 2},
      // A folder of the sung track's export name, not empty, stands in the
      // way: the wave cannot be placed there.
      {"the sung track cannot be exported", 2570,
       [](AudioHarmoniesEndToEnd& f, THarmonyAnswer&) {
         f.MakeSungTrack();
         f.MakeMidiTrack(2, 4);
         FromValue = 0;
         ThruValue = MeasureToTick(3) - 1;
         std::filesystem::create_directories(HarmonyInputWavPath());
         WriteFileBytes(HarmonyInputWavPath() + "/kept", "x");
         f.answers.push_back([](QDialog* d) { Press(d, QMessageBox::Ok); });  // 2570
       },
       true, 2},
      {"over 35 tempos, not continued (last: the tempos stay)", 2185,
       [](AudioHarmoniesEndToEnd& f, THarmonyAnswer&) {
         f.MakeSungTrack();
         // Tempo changes at ticks 100 to 3600, 36 in all and so one above the limit of 35.
         for (int i = 1; i <= 36; ++i) InsertTempo(i * 100, false, 100.0 + i);
         f.answers.push_back([](QDialog* d) { Press(d, QMessageBox::No); });
       },
       false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The cases share one running program, so each starts by emptying every track and making it a
    // MIDI track again. Tempos are not reset here.
    for (int t = 1; t <= 48; ++t) {
      if (Song.TrackEventHeads[t]) FreeTrackEvents(t);
      Song.TrackVars->TrackType[t] = 1;
    }
    FromValue = ThruValue = 0;
    Song.TrackVars->CurrentTrack = 1;
    // A selected track other than the current one gives the snapshot something to lose if a
    // refusal resets the selection.
    Song.TrackVars->Selected[3] = true;
    Song.TrackVars->Transpose[2] = 0;
    THarmonyAnswer answer;
    c.Prepare(*this, answer);
    if (c.Dialog) {
      // Answers are used from the front, and Prepare may already have queued the one for the
      // following box. The harmony dialog opens first, so its answer goes before that.
      answers.push_front([answer](QDialog* d) {
        auto* h = qobject_cast<TAudioHarmonyDialog*>(d);
        if (!h) {
          d->reject();
          return;
        }
        (answer.Type == 2 ? h->ChordalHarmonyRadio : h->PitchTrackingRadio)->setChecked(true);
        h->MidiInputCombo->setCurrentIndex(answer.Melody - 1);
        h->InputTrackCombo->setCurrentIndex(answer.Input - 1);
        h->OutputTrackCombo->setCurrentIndex(answer.Output - 1);
        h->findChild<QPushButton*>("Button1")->click();
      });
    }
    // Taken after Prepare, because the state to be kept is the one the user has when choosing the
    // menu item.
    const THarmonySnapshot before = HarmonySnapshot();
    // boxes grows over all cases, so only the difference to this size belongs to the current one.
    const size_t shown = boxes.size();
    FlashMessageLog.clear();
    Trigger("MenuGenerateAudioHarmonies");
    // These two messages appear in a message box, the others as flash messages.
    if (c.Message == 2185 || c.Message == 2570)
      EXPECT_NE(boxes.back().find(PS(c.Message)), std::string::npos) << boxes.back();
    else EXPECT_TRUE(FlashSaid(c.Message)) << (FlashMessageLog.empty() ? "" : FlashMessageLog.front());
    EXPECT_EQ(HarmonySnapshot(), before);
    EXPECT_EQ(boxes.size() - shown, c.Boxes);
    // An answer left over means that an expected box never opened. The queue is emptied afterwards
    // so that it cannot answer a dialog of the next case.
    EXPECT_TRUE(answers.empty());
    EXPECT_FALSE(engineDialogSeen);
    answers.clear();
  }
  // The blocking folder can stay through the tempo case, which stops before the dialog. It must go
  // before a later test exports its sung track to the same path.
  std::filesystem::remove_all(HarmonyInputWavPath());
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(AudioHarmoniesEndToEnd, DialogChecksAndMemo) {
  MakeSungTrack();
  MakeMidiTrack(2, 0);
  FromValue = 0;  // bars 1 and 2 hold the sung 3.6 s
  ThruValue = MeasureToTick(3) - 1;
  Song.TrackVars->CurrentTrack = 1;
  {
    // Separate voices from track 46 with 47 and 48 free: not enough tracks.
    MainOptions.SetByte(MainOpt::HarmonyOutputType, 2);
    Song.TrackVars->TrackType[46] = 2;  // an empty mono audio track
    SongSettings.SetInt32(kHarmonyOutputTrack, 46);
    ASSERT_EQ(SongSettings.GetInt32(kHarmonyOutputTrack), 46);
    TAudioHarmonyDialog d;
    // Opening the dialog must keep the stored output track even though too few tracks follow it
    // for separate voices.
    EXPECT_EQ(SongSettings.GetInt32(kHarmonyOutputTrack), 46);
    EXPECT_EQ(d.OutputTrackCombo->currentIndex(), 45);
    EXPECT_EQ(int(Song.TrackVars->TrackType[46]), 2);
    EXPECT_EQ(d.Memo1->toPlainText().toStdString(), PS(2199));
    // Free tracks fill the list from the front. Track 46 is already an audio track and is not
    // among them, and after 48 there are no more tracks, so the third place stays 0.
    EXPECT_EQ(HarmonyDriverVars.HarmonyVoiceTracks[0], 47);
    EXPECT_EQ(HarmonyDriverVars.HarmonyVoiceTracks[1], 48);
    EXPECT_EQ(HarmonyDriverVars.HarmonyVoiceTracks[2], 0);
    d.OutputTrackCombo->setCurrentIndex(2);  // track 3
    // A combo box signals only a real change of its index. Going through 0 makes the return to 2
    // such a change, and the memo is worked out for track 3.
    d.OutputTypeCombo->setCurrentIndex(0);
    d.OutputTypeCombo->setCurrentIndex(2);
    const std::string memo = d.Memo1->toPlainText().toStdString();
    // The search is limited to position 0, so this checks how the memo starts and leaves the text
    // after it open. From track 3 on, eight free tracks are listed.
    EXPECT_EQ(memo.rfind(PS(2197) + " 3,4,5,6,7,8,9,10 " + PS(2198), 0), 0u) << memo;
    d.OutputTypeCombo->setCurrentIndex(1);
    EXPECT_EQ(d.Memo1->toPlainText().toStdString(), PS(2239) + " 3");
  }
  struct Case {
    const char* From;
    const char* Thru;
    int Input;
    bool Ok;
  };
  // From and Thru are bar numbers counted from 1. A From of 0, a Thru of 70000 and an input track
  // with MIDI notes are each refused on their own; the last case has none of these and is
  // accepted.
  for (const Case& c : {Case{"0", "2", 1, false}, Case{"1", "70000", 1, false}, Case{"1", "2", 2, false},
                        Case{"1", "2", 1, true}}) {
    SCOPED_TRACE(std::string(c.From) + "-" + c.Thru + " input " + std::to_string(c.Input));
    TAudioHarmonyDialog d;
    d.FromEdit->setText(c.From);
    d.ThruEdit->setText(c.Thru);
    d.PitchTrackingRadio->setChecked(true);
    d.MidiInputCombo->setCurrentIndex(1);
    d.InputTrackCombo->setCurrentIndex(c.Input - 1);
    d.OutputTypeCombo->setCurrentIndex(0);
    d.OutputTrackCombo->setCurrentIndex(4);
    FlashMessageLog.clear();
    // Spare answers for whatever boxes a refusal shows; their number is not checked here. The
    // unused ones are removed right after the call.
    for (int i = 0; i < 3; ++i) answers.push_back([](QDialog* box) { Press(box, QMessageBox::Ok); });
    EXPECT_EQ(d.GetSettings(), c.Ok);
    answers.clear();
    if (c.Ok) {
      // Bars 1 to 2 become ticks from 0 to the last one before bar 3.
      EXPECT_EQ(DialogFrom, 0);
      EXPECT_EQ(DialogThru, MeasureToTick(3) - 1);
    }
  }
  // The auto octave: a melody averaging 72 sung by a tenor goes down two
  // octaves, by a soprano not at all.
  EXPECT_EQ(AutoMelodyOctaveFor(72, 1), -2);
  EXPECT_EQ(AutoMelodyOctaveFor(72, 4), 0);
  // The shift also goes upwards: 40 moved by two octaves is 64. Voice 0, further down, switches
  // the automatic octave off.
  EXPECT_EQ(AutoMelodyOctaveFor(40, 4), 2);
  EXPECT_EQ(AutoMelodyOctaveFor(95, 1), 0);
  EXPECT_EQ(AutoMelodyOctaveFor(72, 0), 0);
  for (int t = 1; t <= 48; ++t)
    if (Song.TrackEventHeads[t] && t != 1) FreeTrackEvents(t);
  Song.TrackVars->TrackType[3] = 1;
  // The average is (70 + 72 + 74 + 72) / 4 = 72, so the same octaves are expected as from the
  // direct calls above, now with melody track and voice read from the settings.
  for (int n : {70, 72, 74, 72}) InsertEvent(3, 0x90, static_cast<uint8_t>(n), 100, 0, 100, false);
  SongSettings.SetInt32(kHarmonyMelodyTrack, 3);
  MainOptions.SetByte(MainOpt::HarmonyAutoOctaveVoice, 1);
  EXPECT_EQ(AutoMelodyOctave(), -2);
  MainOptions.SetByte(MainOpt::HarmonyAutoOctaveVoice, 4);
  EXPECT_EQ(AutoMelodyOctave(), 0);
  // Back to 0, so that the automatic octave is not left on.
  MainOptions.SetByte(MainOpt::HarmonyAutoOctaveVoice, 0);
}


TEST_F(AudioHarmoniesEndToEnd, MultiPartOntoSeparateMonoTracksThenUndo) {
  MakeSungTrack();
  const int intervals[3] = {4, 7, -5};
  // Tracks 2, 3 and 4 follow the singer at a major third above, a fifth above and a fourth below.
  for (int v = 0; v < 3; ++v) MakeMidiTrack(2 + v, intervals[v]);
  FromValue = 0;  // bars 1 and 2 hold the sung 3.6 s
  ThruValue = MeasureToTick(3) - 1;
  Song.TrackVars->CurrentTrack = 1;
  // A selected track that takes no part in the harmony shows whether the import restores the
  // selection.
  Song.TrackVars->Selected[9] = true;
  THarmonyAnswer a;
  a.Type = 1;
  a.Midi[0] = 2;
  a.Midi[1] = 3;
  a.Midi[2] = 4;
  a.OutputType = 2;
  a.Output = 5;
  AnswerHarmonyDialog(a);
  AnswerEngineDialog();
  // Voice files of an earlier run with more voices are never imported.
  for (int v = 4; v <= 16; ++v) std::filesystem::copy_file(dir + "sung.wav", HarmonyVoiceWavPath(v));
  // The undo level is a byte and may wrap, so the comparison further down casts level + 1 back to
  // a byte: 255 is followed by 0.
  const uint8_t level = GetCurrentUndoLevel();
  std::vector<bool> selected;
  for (int t = 1; t <= 48; ++t) selected.push_back(Song.TrackVars->Selected[t]);
  Trigger("MenuGenerateAudioHarmonies");
  ASSERT_TRUE(engineDialogSeen);
  for (int v = 0; v < 3; ++v) {
    SCOPED_TRACE(v);
    const int track = 5 + v;
    EXPECT_EQ(Song.TrackVars->TrackType[track], 2);
    ASSERT_NE(Song.TrackEventHeads[track], nullptr);
    // Each voice of a multi-part result has its own category, here 1011, 1012 and 1013.
    EXPECT_EQ(TrackSettings[track].TrackAudioCategory, 1011 + v);
    int voiced = 0;
    EXPECT_GE(ShareNear(RenderTrack(track), intervals[v], 30, &voiced), 0.75);
    EXPECT_GT(voiced, 100);
  }
  // Three parts were asked for. An event on track 8 would mean that the old file of voice 4 had
  // been imported.
  EXPECT_EQ(Song.TrackEventHeads[8], nullptr);
  EXPECT_EQ(Song.TrackVars->CurrentTrack, 1);
  EXPECT_EQ(FromValue, 0);
  EXPECT_EQ(ThruValue, MeasureToTick(3) - 1);
  for (int t = 1; t <= 48; ++t) EXPECT_EQ(Song.TrackVars->Selected[t], selected[size_t(t - 1)]) << t;
  // The three imported tracks make one undo level together, so the single Undo below has to empty
  // all of them and leave the sung track alone.
  EXPECT_EQ(GetCurrentUndoLevel(), static_cast<uint8_t>(level + 1));
  Trigger("MenuUndo");
  for (int track = 5; track <= 7; ++track) EXPECT_EQ(Song.TrackEventHeads[track], nullptr) << track;
  EXPECT_NE(Song.TrackEventHeads[1], nullptr);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Every mode onto every kind of destination, each undone with one Undo: the
// song saved afterwards is byte for byte the song saved before, audio regions,
// track types, names and categories included. The song has a MIDI drum part
// and typed chords beside the sung track and the MIDI tracks.
TEST_F(AudioHarmoniesEndToEnd, OneUndoGivesTheSongBackForEveryModeAndDestination) {
  MakeSungTrack();
  const int intervals[3] = {4, 7, -5};
  for (int v = 0; v < 3; ++v) MakeMidiTrack(2 + v, intervals[v]);
  Song.TrackVars->TrackType[10] = 1;
  // Eight quarter-note hits fill the two bars of the range.
  for (int beat = 0; beat < 8; ++beat)
    InsertEvent(10, 0x99, 36, 100, beat * Song.TempoVars->PPQ, uint16_t(Song.TempoVars->PPQ / 2), false);
  Song.TrackVars->EventCount[10] = 8;
  uint16_t chord = 0, second = 0;
  ASSERT_TRUE(ParseChordText("Am", chord, second));
  SongChords[0] = chord;
  ASSERT_TRUE(ParseChordText("C", chord, second));
  SongChords[4] = chord;
  // The chords are written straight into the array, so the last used slot has to be brought up to
  // date by hand. A value of -1 there stands for a song without chords.
  UpdateLastChordSlot();
  FromValue = 0;  // bars 1 and 2 hold the sung 3.6 s
  ThruValue = MeasureToTick(3) - 1;
  Song.TrackVars->CurrentTrack = 1;
  const std::string before = dir + "before.SEQ";
  // The file name is queued before the action, since the save dialog opens while Trigger runs.
  AnswerFile(before);
  Trigger("MenuSaveAs");
  ASSERT_TRUE(std::filesystem::exists(before));
  struct Case {
    const char* Name;
    int Type, OutputType, Output;
    int Tracks;  // the tracks the result fills, from Output on
  } cases[] = {
      {"chords onto three mono tracks", 2, 2, 5, 3},
      {"chords onto a stereo track", 2, 1, 6, 1},
      {"three MIDI parts onto three mono tracks", 1, 2, 5, 3},
      {"pitch tracking onto a mono track", 0, 0, 5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    THarmonyAnswer a;
    a.Type = c.Type;
    a.Midi[0] = 2;
    a.Midi[1] = 3;
    a.Midi[2] = 4;
    a.OutputType = c.OutputType;
    a.Output = c.Output;
    a.Voicing = c.Type == 2 ? 1 : 0;  // three voices for the chords
    engineDialogSeen = false;
    AnswerHarmonyDialog(a);
    AnswerEngineDialog();
    Trigger("MenuGenerateAudioHarmonies");
    ASSERT_TRUE(engineDialogSeen) << (boxes.empty() ? "" : boxes.back());
    // Proves that there was something to undo. Otherwise a run that imported nothing would pass
    // the file comparison.
    for (int t = c.Output; t < c.Output + c.Tracks; ++t) EXPECT_NE(Song.TrackEventHeads[t], nullptr) << t;
    Trigger("MenuUndo");
    // The pointer difference is the index of the case, which gives after0.SEQ to after3.SEQ.
    const std::string after = dir + "after" + std::to_string(&c - cases) + ".SEQ";
    AnswerFile(after);
    Trigger("MenuSaveAs");
    ASSERT_TRUE(std::filesystem::exists(after));
    // Comparing inside EXPECT_TRUE keeps a failure from printing both files in full.
    EXPECT_TRUE(ReadFileBytes(after) == ReadFileBytes(before));
    // Covers every destination used by the cases: tracks 5 to 7, and 6.
    for (int t = 5; t <= 9; ++t) EXPECT_EQ(Song.TrackEventHeads[t], nullptr) << t;
    EXPECT_EQ(Song.TrackVars->EventCount[10], 8);
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The chords typed on the sheet, or read from the MIDI parts of a song
// opened without chords by the chord interpreter at load time: one stereo
// track, and track 48 empty and of its old type afterwards.
TEST_F(AudioHarmoniesEndToEnd, ChordsOntoOneStereoTrackGiveTrack48Back) {
  struct Case {
    const char* Name;
    std::function<void(AudioHarmoniesEndToEnd&, THarmonyAnswer&)> Prepare;
    std::function<void()> After = nullptr;
  };
  // Bass, block chords, melody and drums playing C, Am7, Dm7, G7, opened with
  // chord interpretation at load set as given.
  const auto openProgression = [](AudioHarmoniesEndToEnd& f, THarmonyAnswer& a, uint8_t autoInterpret) {
    const std::vector<uint8_t> bytes = ProgressionSong(4);
    const std::string midi = f.dir + "progression.mid";
    WriteFileBytes(midi, std::string(bytes.begin(), bytes.end()));
    MainOptions.SetByte(MainOpt::AutoInterpretChords, autoInterpret);
    // The question about saving comes only for a modified song. It is queued only then, ahead of
    // the file name, because a surplus answer would be used up by the next dialog.
    if (Song.SongModified) f.AnswerBox(QMessageBox::No);  // the harmonized song is not saved
    f.AnswerFile(midi);
    f.form->MenuOpen->trigger();
    for (int i = 0; i < 10; ++i) Pump();
    int free = 0, output = 0;
    // Picks the first empty track for the singer and the second for the result: with tracks 1 to 4
    // in use, 5 and 6. Track 48 is left out because chord mode needs it empty.
    for (int t = 1; t <= 47 && !output; ++t)
      if (!Song.TrackEventHeads[t]) (free ? output : free) = t;
    ASSERT_GT(output, 0);
    f.MakeSungTrackOn(free);
    a.Input = free;
    a.Output = output;
  };
  const auto expectProgressionChords = [] {
    uint16_t c = 0, am7 = 0, second = 0;
    ASSERT_TRUE(ParseChordText("C", c, second));
    ASSERT_TRUE(ParseChordText("Am7", am7, second));
    EXPECT_EQ(SongChords[0], c);
    EXPECT_EQ(SongChords[4], am7);
  };
  const Case cases[] = {
      {"typed chords",
       [](AudioHarmoniesEndToEnd& f, THarmonyAnswer& a) {
         f.MakeSungTrack();
         uint16_t chord = 0, second = 0;
         ASSERT_TRUE(ParseChordText("Am", chord, second));
         SongChords[0] = chord;
         ASSERT_TRUE(ParseChordText("C", chord, second));
         SongChords[4] = chord;
         UpdateLastChordSlot();
         a.Input = 1;
         a.Output = 6;
       }},
      {"chords interpreted from the MIDI parts",
       [&](AudioHarmoniesEndToEnd& f, THarmonyAnswer& a) {
         openProgression(f, a, 2);  // always
         expectProgressionChords();
       }},
      // Opened without interpreting: the harmony detects the chords itself.
      {"chords detected by the harmony",
       [&](AudioHarmoniesEndToEnd& f, THarmonyAnswer& a) {
         openProgression(f, a, 0);  // never
         // No chords may exist before the run. Only then does the check in After show that the
         // harmony found them itself.
         ASSERT_EQ(LastChordSlot, -1);
       },
       expectProgressionChords},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    THarmonyAnswer a;
    c.Prepare(*this, a);
    // A failed ASSERT inside a lambda leaves just that lambda, so the test has to stop here
    // itself.
    if (HasFatalFailure()) return;
    // Read after Prepare, because opening a song can change the track types.
    const uint8_t type48 = Song.TrackVars->TrackType[48];
    FromValue = 0;  // bars 1 and 2 hold the sung 3.6 s
    ThruValue = MeasureToTick(3) - 1;
    Song.TrackVars->CurrentTrack = a.Input;
    a.Type = 2;
    a.OutputType = 1;
    a.Voicing = 6;  // "1 Down 1 Up"
    engineDialogSeen = false;
    AnswerHarmonyDialog(a);
    AnswerEngineDialog();
    Trigger("MenuGenerateAudioHarmonies");
    ASSERT_TRUE(engineDialogSeen) << (boxes.empty() ? "" : boxes.back());
    EXPECT_EQ(Song.TrackVars->TrackType[a.Output], 3);
    ASSERT_NE(Song.TrackEventHeads[a.Output], nullptr);
    // Chord results are numbered by voicing, so index 6 gives category 1008.
    EXPECT_EQ(TrackSettings[a.Output].TrackAudioCategory, 1002 + 6);
    EXPECT_EQ(Song.TrackEventHeads[48], nullptr);
    EXPECT_EQ(Song.TrackVars->TrackType[48], type48);
    WaveFileInfoRec info{};
    ASSERT_TRUE(ReadWaveFileInfo(HarmonyOutputWavPath(), info));
    EXPECT_EQ(info.Channels, 2);
    EXPECT_TRUE(answers.empty());
    if (c.After) c.After();
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The song runs at 48 kHz and 24 bits while the engine's input file is written at 44.1 kHz and 16
// bits. The conversion must not reach the song's own format, and the result still has to be in
// tune after it.
TEST_F(AudioHarmoniesEndToEnd, A48kSongIsHarmonizedAndKeepsItsFormat) {
  MakeSungTrack(48000, 24);
  MakeMidiTrack(2, 4);
  FromValue = 0;  // bars 1 and 2 hold the sung 3.6 s
  ThruValue = MeasureToTick(3) - 1;
  Song.TrackVars->CurrentTrack = 1;
  AnswerHarmonyDialog({});
  AnswerEngineDialog();
  Trigger("MenuGenerateAudioHarmonies");
  ASSERT_TRUE(engineDialogSeen) << (boxes.empty() ? "" : boxes.back());
  EXPECT_EQ(SongSampleRate, 48000);
  EXPECT_EQ(SongFileBits, 24);
  WaveFileInfoRec info{};
  ASSERT_TRUE(ReadWaveFileInfo(HarmonyInputWavPath(), info));
  EXPECT_EQ(info.SampleRate, 44100);
  EXPECT_EQ(info.Bits, 16);
  ASSERT_NE(Song.TrackEventHeads[5], nullptr);
  EXPECT_GE(ShareNear(RenderTrack(5), 4, 50), 0.8);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}


// The tool button, the Tracks window's Track submenu and its Generate item
// and the main Generate menu all open the harmony dialog; Cancel changes nothing.
TEST_F(AudioHarmoniesEndToEnd, EveryWayInOpensTheDialog) {
  MakeSungTrack();
  MakeMidiTrack(2, 4);
  TArrangerWindow* tracks = TArrangerWindow::Instance;
  ASSERT_NE(tracks, nullptr);
  TInstImagePopupMenuFrame* frame = tracks->InstImageFrame;
  // The menu's tag holds the track it is opened for, so it is set before the popup code runs.
  auto openFor = [frame](int track) {
    frame->InstImagePopupMenu->setProperty("tag", track);
    frame->InstImagePopupMenuPopup();
  };
  const THarmonySnapshot before = HarmonySnapshot();
  int seen = 0;
  // Queues one rejection for each way in. Only a harmony dialog is counted, so another dialog
  // opening in its place would leave the total below 4.
  auto cancel = [this, &seen] {
    answers.push_back([&seen](QDialog* d) {
      if (qobject_cast<TAudioHarmonyDialog*>(d)) ++seen;
      d->reject();
    });
  };
  cancel();
  form->ToolBars->ButtonsByKey.at("audio_harmonies")->click();
  for (int i = 0; i < 5; ++i) Pump();
  cancel();
  openFor(1);
  frame->InstImagePopupMenu->findChild<QAction*>("TracksMenuGenerateAudioHarmonies")->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  cancel();
  openFor(1);
  frame->InstImagePopupMenu->findChild<QAction*>("GenerateAudioHarmony")->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  cancel();
  form->findChild<QAction*>("GenerateAudioHarmony1")->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_EQ(seen, 4);
  EXPECT_TRUE(answers.empty());
  EXPECT_EQ(HarmonySnapshot(), before);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}


// A real song (planetblupi's music002.mid) opened through File > Open, a sung
// track added after its tracks: the dialog as the user meets it, and the
// harmony of its first melody track imported.
// Counts the "Harmony Progress" windows shown.
struct TProgressShows : QObject {
  int Count = 0;
  // Installed on the application object, the filter sees the events of every object in the
  // program. Returning false passes each event on, so counting changes nothing.
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show && o->objectName() == QLatin1String("HarmonyProgress")) ++Count;
    return false;
  }
};

TEST_F(AudioHarmoniesEndToEnd, OnARealSong) {
  int previewProgressShown = 0;
  const std::string song = "/usr/share/planetblupi/music/music002.mid";
  if (!std::filesystem::exists(song)) GTEST_SKIP() << song << " missing";
  AnswerFile(song);
  form->MenuOpen->trigger();
  for (int i = 0; i < 10; ++i) Pump();
  ASSERT_TRUE(unexpected.empty()) << unexpected.front();
  int melody = 0, free = 0;
  // Finds the first track with melody data and the first empty one, each kept once found. The
  // search ends at 47 and leaves out track 48.
  for (int t = 1; t <= 47 && (!melody || !free); ++t) {
    if (!melody && TrackHasMelodyData(t)) melody = t;
    if (!free && !Song.TrackEventHeads[t]) free = t;
  }
  ASSERT_GT(melody, 0);
  ASSERT_GT(free, 0);
  MakeSungTrackOn(free);
  FromValue = 0;
  ThruValue = MeasureToTick(3) - 1;
  Song.TrackVars->CurrentTrack = free;
  answers.push_back([melody](QDialog* d) {
    auto* h = qobject_cast<TAudioHarmonyDialog*>(d);
    if (!h) {
      d->reject();
      return;
    }
    // Input and output tracks are not set, so the dialog's own proposals are used. The output
    // track is read back from the song settings after the run.
    h->PitchTrackingRadio->setChecked(true);
    h->MidiInputCombo->setCurrentIndex(melody - 1);
    h->OutputTypeCombo->setCurrentIndex(0);
    SaveScreenshot(h, "audio_harmony_dialog_real_song");
    h->findChild<QPushButton*>("Button1")->click();
  });
  answers.push_back([this, &previewProgressShown](QDialog* d) {
    auto* e = qobject_cast<THarmonyEngineDialog*>(d);
    if (!e) {
      d->reject();
      return;
    }
    engineDialogSeen = true;
    SaveScreenshot(e, "harmony_engine_dialog_real_song");
    // The preview shows the "Harmony Progress" window as the real run does.
    TProgressShows shows;
    qApp->installEventFilter(&shows);
    // The filter is active only around this click, so a progress window of the real run after OK
    // is not counted.
    e->PreviewButton()->click();
    qApp->removeEventFilter(&shows);
    previewProgressShown = shows.Count;
    e->OkButton()->click();
  });
  // The preview plays what it rendered before the dialog is answered.
  SetModalTimeout(60000);
  Trigger("MenuGenerateAudioHarmonies");
  // Back to the short limit; the long one is needed only while the preview plays.
  SetModalTimeout(3000);
  ASSERT_TRUE(engineDialogSeen);
  EXPECT_GE(previewProgressShown, 1) << "the preview's progress window";
  const int output = SongSettings.GetInt32(kHarmonyOutputTrack);
  // The proposed output must not be the sung track, whose audio the harmony is made from.
  EXPECT_NE(output, free);
  ASSERT_NE(Song.TrackEventHeads[output], nullptr);
  EXPECT_EQ(TrackSettings[output].TrackAudioCategory, 1001);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx::test

// Step record in the program started through its own start-up, offscreen,
// with the capture back end's loopback input as the MIDI keyboard:
// Transport > Step Record... stores a three-note chord after its third
// release and moves one step; dotted eighths at 480 PPQ move 360 ticks;
// "Step Size - 1" with half steps at 120 PPQ makes 239-tick notes; OK then
// Save As writes the notes; Cancel leaves the track alone; an audio current
// track gets message 1657; "Go to..." keeps the chord played so far and
// moves the position to the typed time.
#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cstdio>
#include <filesystem>

#include "song/event_list.h"
#include "core/folders.h"
#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "platform/devices/midi.h"
#include "song/shared_globals.h"
#include "settings/config_file.h"
#include "settings/ini_settings.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "views/performance/ui/step_record_dialog.h"
#include "vx_test_paths.h"

namespace vx {
namespace steprecord_e2e {

using Bytes = std::vector<uint8_t>;

// Runs the midicsv tool through the shell and returns its output, newlines kept. The path stands
// in single quotes, so it must not contain one itself. If the pipe can't be opened, or the tool
// prints nothing, the result is empty, and a count made from it is then 0. A line longer than 511
// characters arrives as several entries.
std::vector<std::string> MidiCsvLines(const std::string& path) {
  std::vector<std::string> lines;
  if (FILE* p = popen(("midicsv '" + path + "'").c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p)) lines.emplace_back(buf);
    pclose(p);
  }
  return lines;
}

// Each test calls StartUp itself, after SetUp has prepared the devices, the settings file and the
// step record defaults. A dialog is driven by a handler queued in answers before the menu action
// is triggered, because the action returns only once the dialog has closed.
class StepRecordEndToEnd : public test::ProgramTest {
 protected:
  void SetUp() override {
    // Set before the rescan, so that the device list is built with the loopback input that the
    // lookup below needs.
    setenv("VXW_MIDI", "capture", 1);
    MidiRescanDevices();
    ProgramTest::SetUp();
    EnsureFoldersInitialised();
    ini = SettingsFolder + GetIniFileName();
    test::WriteFileBytes(ini, "[Input Ports]\nLoopback In 1\n[Output Ports]\nCapture Out 1\n");
    in = FindMidiInDevice("Loopback In 1");
    // StepRec is global and outlives a test, so the settings that a test or its button clicks may
    // change are put back to known values here.
    StepRec.StepRecordStepTag = 101;
    StepRec.StepRecordDurationTag = 122;
    StepRec.StepRecordDotted = false;
    StepRec.StepRecordAutoAdvance = true;
  }
  void TearDown() override {
    ProgramTest::TearDown();
    std::error_code ec;
    // The error_code overload doesn't throw, so a settings file that is already gone does no harm.
    std::filesystem::remove(ini, ec);
    MidiRescanDevices();
  }
  // The assertions leave only this helper: after a missing or disabled action the calling test
  // goes on, and its own checks must notice that nothing happened.
  void Trigger(const char* name) {
    QAction* a = form->findChild<QAction*>(QString::fromLatin1(name));
    ASSERT_NE(a, nullptr) << name;
    ASSERT_TRUE(a->isEnabled()) << name;
    a->trigger();
    for (int i = 0; i < 3; ++i) Pump();
  }
  int Notes(int track) const {
    int n = 0;
    // The mask drops the channel, so 0x90 to 0x9F all count as notes. Velocity is not looked at.
    for (EvPntr e = Song.TrackEventHeads[track]; e; e = e->next) n += (e->EventType & 0xF0) == 0x90;
    return n;
  }
  // Plays a chord on the loopback keyboard: all keys down, then all up.
  bool PlayChord(const std::vector<uint8_t>& notes) {
    // All keys must go down before the first comes up: a chord ends when its last held key is
    // released, so alternating downs and ups would give several one-note chords. False means the
    // input refused a message; the remaining ones are then not sent.
    for (uint8_t n : notes)
      if (!FeedLoopbackMidiIn(static_cast<UINT>(in), {0x90, n, 100})) return false;
    for (uint8_t n : notes)
      if (!FeedLoopbackMidiIn(static_cast<UINT>(in), {0x80, n, 0})) return false;
    return true;
  }
  std::string ini;
  int in = -1;
};

TEST_F(StepRecordEndToEnd, AChordIsStoredAfterTheThirdReleaseAndSaved) {
  ASSERT_TRUE(StartUp());
  ASSERT_GE(in, 0);
  const int ppq = Song.TempoVars->PPQ;
  ChangeCurrentTrack(1);
  Song.TimeVars->CurrentTick.store(0);
  // Runs inside the Trigger call further down, while the dialog is open. A failed ASSERT in here
  // leaves only the handler, without pressing OK.
  answers.push_back([this, ppq](QDialog* d) {
    auto* s = dynamic_cast<TSTEPRECORD*>(d);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(Song.Switches->StepRecording.load());
    s->StepButtons[2]->click();  // a quarter step, notes a tick shorter
    EXPECT_EQ(s->DurationTicks(), ppq - 1);
    // Two keys down and one up: nothing stored yet.
    ASSERT_TRUE(FeedLoopbackMidiIn(static_cast<UINT>(in), {0x90, 60, 100}));
    ASSERT_TRUE(FeedLoopbackMidiIn(static_cast<UINT>(in), {0x90, 64, 100}));
    ASSERT_TRUE(FeedLoopbackMidiIn(static_cast<UINT>(in), {0x90, 67, 100}));
    ASSERT_TRUE(FeedLoopbackMidiIn(static_cast<UINT>(in), {0x80, 60, 0}));
    ASSERT_TRUE(FeedLoopbackMidiIn(static_cast<UINT>(in), {0x80, 64, 0}));
    // Fed messages reach the dialog only as events are handled, hence the wait. Chain holds the
    // notes of the chord in progress, Recorded those already stored.
    EXPECT_TRUE(WaitFor([s] { return s->Recorder().Chain.size() == 3; }, 5000));
    EXPECT_TRUE(s->Recorder().Recorded.empty());
    EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 0);
    ASSERT_TRUE(FeedLoopbackMidiIn(static_cast<UINT>(in), {0x80, 67, 0}));
    EXPECT_TRUE(WaitFor([s] { return s->Recorder().Recorded.size() == 3; }, 5000));
    EXPECT_EQ(Song.TimeVars->CurrentTick.load(), ppq) << "the position moves one step";
    ASSERT_TRUE(PlayChord({72}));
    EXPECT_TRUE(WaitFor([s] { return s->Recorder().Recorded.size() == 4; }, 5000));
    test::SaveScreenshot(s, "step_record");
    s->OK->click();
  });
  Trigger("MenuStepRecord");
  // An empty queue proves that the dialog appeared and the handler ran; without this, its checks
  // could be skipped unnoticed.
  EXPECT_TRUE(answers.empty());
  EXPECT_FALSE(Song.Switches->StepRecording.load());
  ASSERT_EQ(Notes(1), 4);
  // Start tick, key and length of each note. The chord's three notes share tick 0 and the single
  // key follows one step later, at ppq; each lasts ppq - 1.
  std::vector<std::tuple<int, int, int>> got;
  for (EvPntr e = Song.TrackEventHeads[1]; e; e = e->next)
    if ((e->EventType & 0xF0) == 0x90) got.emplace_back(e->TimeStamp, e->ByteB, e->Dur);
  EXPECT_EQ(got, (std::vector<std::tuple<int, int, int>>{
                     {0, 60, ppq - 1}, {0, 64, ppq - 1}, {0, 67, ppq - 1}, {ppq, 72, ppq - 1}}));
  EXPECT_EQ(Song.TrackVars->PlayState[1], 2);
  EXPECT_TRUE(Song.SongModified);
  const std::string saved = test::MakeTempDir("steprec") + "STEPS.MID";
  AnswerFile(saved);
  Trigger("MenuSaveAs");
  ASSERT_TRUE(std::filesystem::exists(saved));
  int notesInFile = 0;
  // Velocity 100 is what the test played, so a release written as a note-on with velocity 0 is not
  // counted.
  for (const std::string& l : MidiCsvLines(saved))
    if (l.find("Note_on_c") != std::string::npos && l.find(", 100") != std::string::npos) ++notesInFile;
  EXPECT_EQ(notesInFile, 4) << "midicsv shows the four notes";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(StepRecordEndToEnd, DottedEighthsAt480MoveBy360AndHalfStepsLessOneLast239) {
  ASSERT_TRUE(StartUp());
  AnswerFile(std::string(VX_FIXTURES_DIR) + "/guitar/empty480.mid");
  Trigger("MenuOpen");
  ASSERT_EQ(Song.TempoVars->PPQ, 480);
  ChangeCurrentTrack(1);
  Song.TimeVars->CurrentTick.store(0);
  answers.push_back([this](QDialog* d) {
    auto* s = dynamic_cast<TSTEPRECORD*>(d);
    ASSERT_NE(s, nullptr);
    s->StepButtons[4]->click();  // eighth
    s->DottedStep->click();
    ASSERT_TRUE(PlayChord({60}));
    // An eighth at 480 PPQ is 240 ticks, and the dot adds half of that: 240 + 120 = 360. The
    // second chord brings the position to 720, and Backup takes one such step off again.
    EXPECT_TRUE(WaitFor([] { return Song.TimeVars->CurrentTick.load() == 360; }, 5000));
    ASSERT_TRUE(PlayChord({62}));
    EXPECT_TRUE(WaitFor([] { return Song.TimeVars->CurrentTick.load() == 720; }, 5000));
    s->BackupButton->click();
    EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 360);
    s->Cancel->click();
  });
  Trigger("MenuStepRecord");
  EXPECT_EQ(Notes(1), 0) << "Cancel drops what was played";
  // The next dialog must open undotted, which its handler checks; a dotted half at 120 PPQ would
  // move 360 ticks instead of 240.
  StepRec.StepRecordDotted = false;

  // Half steps with "Step Size - 1" at 120 PPQ, on an empty track of another song.
  AnswerFile(std::string(VX_FIXTURES_DIR) + "/guitar/fretboard.mid");
  Trigger("MenuOpen");
  ASSERT_EQ(Song.TempoVars->PPQ, 120);
  // A track without events has a null head. The search starts at 1, the first track number used
  // here.
  int empty = 1;
  while (empty < kSongTrackCount && Song.TrackEventHeads[empty]) ++empty;
  ChangeCurrentTrack(empty);
  Song.TimeVars->CurrentTick.store(0);
  answers.push_back([this](QDialog* d) {
    auto* s = dynamic_cast<TSTEPRECORD*>(d);
    ASSERT_NE(s, nullptr);
    s->StepButtons[1]->click();        // half
    s->DurationButtons[10]->click();   // step size - 1
    EXPECT_FALSE(s->DottedStep->isChecked());
    ASSERT_TRUE(PlayChord({65}));
    EXPECT_TRUE(WaitFor([s] { return s->Recorder().Recorded.size() == 1; }, 5000));
    s->OK->click();
  });
  Trigger("MenuStepRecord");
  ASSERT_NE(Song.TrackEventHeads[empty], nullptr);
  // Only the note is shortened, not the step: a half at 120 PPQ is 240 ticks, so the note lasts
  // 239 while the position still moves to 240.
  EXPECT_EQ(Song.TrackEventHeads[empty]->Dur, 239);
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 240);
}

TEST_F(StepRecordEndToEnd, GoToKeepsThePlayedChordAndMovesToTheTypedTime) {
  ASSERT_TRUE(StartUp());
  ASSERT_GE(in, 0);
  const int ppq = Song.TempoVars->PPQ;
  const int bar = 4 * ppq;  // a new song is in 4/4
  ChangeCurrentTrack(1);
  Song.TimeVars->CurrentTick.store(0);
  // Set before the menu action, since the dialog takes its check box from this setting when it
  // opens.
  StepRec.StepRecordAutoAdvance = false;
  answers.push_back([this, bar](QDialog* d) {
    auto* s = dynamic_cast<TSTEPRECORD*>(d);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->Autoadvance->isChecked());
    s->StepButtons[2]->click();
    ASSERT_TRUE(PlayChord({60, 64}));
    EXPECT_TRUE(WaitFor([s] { return s->Recorder().Chain.size() == 2; }, 5000));
    EXPECT_TRUE(s->Recorder().Recorded.empty()) << "without auto advance the chord waits";
    // The time entry: bar 3, beat 1, tick 0. Input is not recorded meanwhile.
    bool recordingWhileTyping = true;
    // The time entry opens while this handler is still running, so its answer goes to the front of
    // the queue, ahead of any other. Capturing the local by reference works because the click on
    // pGoto returns only after the entry is closed. The flag starts as true, so the check below
    // fails if the entry never appears.
    answers.push_front([&recordingWhileTyping](QDialog* t) {
      recordingWhileTyping = Song.Switches->StepRecording.load();
      qobject_cast<QLineEdit*>(FindComponentByTag(t, 205))->setText("3");
      qobject_cast<QLineEdit*>(FindComponentByTag(t, 207))->setText("1");
      qobject_cast<QLineEdit*>(FindComponentByTag(t, 209))->setText("0");
      t->accept();
    });
    s->pGoto->click();
    EXPECT_FALSE(recordingWhileTyping);
    EXPECT_TRUE(Song.Switches->StepRecording.load()) << "recording again after the time is typed";
    // Bar 3 begins after two full bars: at 120 PPQ that is 2 * 480 = 960 ticks.
    EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 2 * bar);
    EXPECT_EQ(s->Recorder().Recorded.size(), 2u) << "the chord was kept";
    ASSERT_TRUE(PlayChord({67}));
    EXPECT_TRUE(WaitFor([s] { return s->Recorder().Chain.size() == 1; }, 5000));
    // The last chord is still waiting in Chain here; OK has to store it too, as the note 67
    // expected at 2 * bar shows.
    s->OK->click();
  });
  Trigger("MenuStepRecord");
  EXPECT_TRUE(answers.empty());
  StepRec.StepRecordAutoAdvance = true;
  std::vector<std::pair<int, int>> got;
  for (EvPntr e = Song.TrackEventHeads[1]; e; e = e->next)
    if ((e->EventType & 0xF0) == 0x90) got.emplace_back(e->TimeStamp, e->ByteB);
  EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{0, 60}, {0, 64}, {2 * bar, 67}}));
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(StepRecordEndToEnd, OkWhileTheSongPlaysAnotherTrackStoresTheChord) {
  ASSERT_TRUE(StartUp());
  ASSERT_GE(in, 0);
  AnswerFile(std::string(VX_FIXTURES_DIR) + "/guitar/fretboard.mid");
  Trigger("MenuOpen");
  int empty = 1;
  while (empty < kSongTrackCount && Song.TrackEventHeads[empty]) ++empty;
  // The search ends at kSongTrackCount without testing that track, so reaching it counts as
  // finding none.
  ASSERT_LT(empty, kSongTrackCount);
  ChangeCurrentTrack(empty);
  Song.TimeVars->CurrentTick.store(0);
  // Taken before recording, while the chosen track is still empty, so it covers exactly the events
  // of the other tracks. Only their number is compared at the end.
  std::vector<EvRec> others;
  for (int t = 1; t <= kSongTrackCount; ++t)
    for (EvPntr e = Song.TrackEventHeads[t]; e; e = e->next) others.push_back(*e);
  answers.push_back([this](QDialog* d) {
    auto* s = dynamic_cast<TSTEPRECORD*>(d);
    ASSERT_NE(s, nullptr);
    // Play starts from the main window while the dialog is open.
    Trigger("MenuPlay");
    ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load(); }, 5000));
    ASSERT_TRUE(PlayChord({60, 64, 67}));
    EXPECT_TRUE(WaitFor([s] { return s->Recorder().Recorded.size() == 3; }, 5000));
    // Checked again because the song could have ended while the chord was being played, and OK
    // would then no longer be tested against a running clock.
    ASSERT_TRUE(Song.Switches->ClockRunning.load()) << "OK is pressed while the song plays";
    s->OK->click();
  });
  Trigger("MenuStepRecord");
  EXPECT_TRUE(answers.empty());
  EXPECT_EQ(Notes(empty), 3);
  Trigger("MenuStop");
  EXPECT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 5000));
  // Counted after the clock has stopped and without the recorded track, whose three new notes
  // would otherwise raise the total.
  size_t kept = 0;
  for (int t = 1; t <= kSongTrackCount; ++t)
    if (t != empty)
      for (EvPntr e = Song.TrackEventHeads[t]; e; e = e->next) ++kept;
  EXPECT_EQ(kept, others.size()) << "the playing tracks are untouched";
}

TEST_F(StepRecordEndToEnd, AnAudioTrackIsRefused) {
  ASSERT_TRUE(StartUp());
  // Type 2 makes the track an audio track for the refusal; it is set before the track becomes
  // current and put back to 1 at the end, as Song is shared.
  Song.TrackVars->TrackType[3] = 2;
  ChangeCurrentTrack(3);
  AnswerBox(QMessageBox::Ok);
  Trigger("MenuStepRecord");
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().find(PS(1657)), std::string::npos) << boxes.back();
  // No dialog instance may exist: the message box has to come instead of the step record dialog,
  // not on top of it.
  EXPECT_EQ(TSTEPRECORD::Instance, nullptr);
  Song.TrackVars->TrackType[3] = 1;
}

}  // namespace steprecord_e2e
}  // namespace vx

/*
 * Drives the transport in real time and checks what reaches the MIDI capture, the track lists and
 * the song's state. A typical test sets options and builds tracks, starts a run, drains the
 * notification ring until a tick or message turns up, stops, and then reads the captured messages
 * in order. Options, tempo and lists must be in place before the start. A run moves on the
 * engine's own thread, so the tests wait on conditions with a time limit rather than on exact
 * moments. Lambdas without captures report through static variables.
 */
#include <gtest/gtest.h>

#include "audio/base/audio_time.h"
#include "core/message_catalogue.h"
#include "settings/config_file.h"
#include "song/play_position.h"
#include "song/song_notice.h"
#include "tests/transport/transport_fixture.h"

namespace vx::test {
namespace {

// Masks out the channel, so the note matches on whichever channel it was sent. Velocity must be
// above 0, because a 0x90 message with velocity 0 ends a note.
bool IsNoteOn(const Bytes& b, uint8_t note) { return b.size() == 3 && (b[0] & 0xF0) == 0x90 && b[1] == note && b[2] > 0; }
// Takes both MIDI forms of a note end, 0x80 with any velocity and 0x90 with velocity 0, so a test
// does not depend on which one is sent.
bool IsNoteEnd(const Bytes& b, uint8_t note) {
  return b.size() == 3 && b[1] == note && ((b[0] & 0xF0) == 0x80 || ((b[0] & 0xF0) == 0x90 && b[2] == 0));
}

// A 4/4 bar has 480 ticks, so a beat has 120 ticks and lasts 125 ms at 480 BPM. The last note ends
// at tick 300, a little over 300 ms after the start.
TEST_F(TransportTest, PlaysTheSongToTheEndAndStopsWithNoteOffs) {
  SetTempo(480);
  SetTrack(1, {{0, 0x90, 60, 100, 60}, {120, 0x90, 62, 100, 60}, {240, 0x90, 64, 100, 60}});
  // Static because the lambda below captures nothing. The value -1 means no notice yet, which
  // differs from both 1 (running) and 0 (stopped).
  static int menuState = -1;
  TSongNoticeSubscription menu([](const TSongNotice& n) {
    if (n.Kind == kNoticeMenuEnable) menuState = n.A;
  });
  StartPlayback();
  EXPECT_TRUE(Song.Switches->ClockRunning.load());
  EXPECT_EQ(menuState, 1);
  // The engine asks for the stop at the song end; the drain stops the transport.
  ASSERT_TRUE(DrainUntil([] { return !Song.Switches->ClockRunning.load(); }));
  EXPECT_EQ(menuState, 0);
  EXPECT_FALSE(Song.StopPlaybackBusy);
  EXPECT_FALSE(Song.BeginPlaybackBusy);

  const int on60 = FindCaptured([](const Bytes& b) { return IsNoteOn(b, 60); });
  const int on62 = FindCaptured([](const Bytes& b) { return IsNoteOn(b, 62); });
  const int on64 = FindCaptured([](const Bytes& b) { return IsNoteOn(b, 64); });
  // Only the first note needs an assertion of its own: a missing later note gives -1, and the
  // comparisons below then fail.
  ASSERT_GE(on60, 0);
  EXPECT_LT(on60, on62);
  EXPECT_LT(on62, on64);
  // The search may start at the note-on itself, since its velocity of 100 keeps it from counting
  // as a note end.
  EXPECT_GT(FindCaptured([](const Bytes& b) { return IsNoteEnd(b, 64); }, on64), on64);
  // The stop silences every channel: All Notes Off and the sustain pedal up.
  EXPECT_TRUE(DrainUntil([this] {
    // 0xBF is a control change on channel 16. The wait is needed because these messages can still
    // be on their way out after ClockRunning has gone false.
    return FindCaptured([](const Bytes& b) { return b.size() == 3 && b[0] == 0xBF && b[1] == 64; }) >= 0;
  }));
  // On channel 1, All Notes Off (controller 123) has to follow the last note, and the pedal
  // release (controller 64, value 0) has to follow that.
  const int allOff = FindCaptured([](const Bytes& b) { return b.size() == 3 && b[0] == 0xB0 && b[1] == 123; }, on64);
  EXPECT_GT(allOff, on64);
  EXPECT_GT(FindCaptured([](const Bytes& b) { return b.size() == 3 && b[0] == 0xB0 && b[1] == 64 && b[2] == 0; }, allOff),
            allOff);
}

// At 240 BPM the 4000-tick note lasts over 8 seconds, so it is still sounding at the stop. Its end
// can then come only from the stop, and note 62 must not appear.
TEST_F(TransportTest, StopInTheMiddleEndsSoundingNotesAndSendsMidiStop) {
  SetTempo(240);
  SetTrack(1, {{0, 0x90, 60, 100, 4000}, {4000, 0x90, 62, 100, 10}});
  // Has to be on before the start, or the MIDI Start byte (0xFA) expected below would not go out.
  // It is switched off after StopPlayback returns, and the MIDI Stop byte (0xFC) is still
  // expected.
  Song.Switches->SendClock = true;
  StartPlayback();
  ASSERT_TRUE(DrainUntil([this] { return FindCaptured([](const Bytes& b) { return IsNoteOn(b, 60); }) >= 0; }));
  StopPlayback(true);
  EXPECT_FALSE(Song.Switches->ClockRunning.load());
  Song.Switches->SendClock = false;
  // What the stop sends leaves through the engine's queue on its idle clock.
  EXPECT_TRUE(DrainUntil([this] { return FindCaptured([](const Bytes& b) { return b == Bytes{0xFC}; }) >= 0; }));
  const int start = FindCaptured([](const Bytes& b) { return b == Bytes{0xFA}; });
  const int on = FindCaptured([](const Bytes& b) { return IsNoteOn(b, 60); });
  const int end = FindCaptured([](const Bytes& b) { return IsNoteEnd(b, 60); }, on);
  const int stop = FindCaptured([](const Bytes& b) { return b == Bytes{0xFC}; });
  ASSERT_GE(start, 0);
  ASSERT_GE(on, 0);
  EXPECT_LT(start, on);
  EXPECT_GT(end, on);
  EXPECT_GT(stop, on);
  EXPECT_EQ(FindCaptured([](const Bytes& b) { return IsNoteOn(b, 62); }), -1);
  // A second stop while stopped is harmless and leaves the position alone.
  const int32_t at = Song.TimeVars->CurrentTick.load();
  // Mode 2 returns to the start tick after playback. With it switched on, a second stop that did
  // the work again would show up as a changed position.
  Ini.AutoRewind = 1;
  MainOptions.SetByte(MainOpt::AutoRewindMode, 2);
  StopPlayback(false);
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), at);
}

TEST_F(TransportTest, RecordsFromTheInputAfterTheCountInIntoTheRecordTrack) {
  SetTempo(480);  // one 4/4 bar of count-in lasts 500 ms
  // The note at tick 5000 keeps the song going for about 5 seconds, so the song end does not stop
  // the recording before the test does.
  SetTrack(1, {{0, 0x90, 40, 100, 10}, {5000, 0x90, 41, 100, 10}});
  Song.TrackVars->CurrentTrack = 2;
  // Clicks go to port 1, the capture device, so they can be put in order against the song's first
  // note.
  MetroRec->OnRecord = true;
  MetroRec->Port = 1;
  ConfigVars.CountInBarCount = 1;
  // A Play request pumped while the count-in runs is ignored.
  static int replayed = 0;
  replayed = 0;
  const HWND player = RegisterMessageTarget([](uint32_t, WPARAM, LPARAM) -> LRESULT {
    ++replayed;
    StartPlayback();
    return 0;
  });
  // Posted before the recording starts, so it waits in the queue until StartRecording pumps
  // messages during its count-in. A replayed count of 1 proves that this happened.
  PostMessage(player, WM_USER, 0, 0);
  StartRecording();  // returns once the count-in is over
  UnregisterMessageTarget(player);
  EXPECT_EQ(replayed, 1);
  EXPECT_TRUE(Song.Switches->Recording.load()) << "the pumped Play request changed nothing";
  EXPECT_TRUE(Song.Switches->ClockRunning.load());
  EXPECT_FALSE(InCountDown());
  // The click looked for is a sounding note 42 on channel 10 (0x99).
  const int firstClick = FindCaptured([](const Bytes& b) { return b.size() == 3 && b[0] == 0x99 && b[1] == 42 && b[2] > 0; });
  // The song's first note goes out from the engine's thread: a loaded
  // machine may deliver it a little after the count-in has ended.
  int songStart = -1;
  // The unsigned difference stays right when the millisecond counter wraps. The loop reads the
  // capture and leaves the ring alone.
  for (const uint32_t waitFrom = timeGetTime(); songStart < 0 && timeGetTime() - waitFrom < 8000;) {
    songStart = FindCaptured([](const Bytes& b) { return IsNoteOn(b, 40); });
    if (songStart < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_GE(firstClick, 0);
  ASSERT_GE(songStart, 0);
  EXPECT_LT(firstClick, songStart) << "the count-in clicks come before the song";

  // Each wait gives a lower bound for a recorded tick: a note fed once tick 100 has been seen
  // cannot be stamped earlier than 100.
  ASSERT_TRUE(WaitForTick(100));
  Feed({0x90, 60, 90});
  ASSERT_TRUE(WaitForTick(200));
  Feed({0x80, 60, 0});
  Feed({0x90, 64, 80});
  ASSERT_TRUE(WaitForTick(300));
  // This note ends with velocity 0, the one before with 0x80, so both forms of note end have to
  // close a recorded note.
  Feed({0x90, 64, 0});
  // Stop as soon as the engine has the last message (its thru echo is out),
  // before the main window has read it from the ring: the take still gets it.
  const uint32_t waitStart = timeGetTime();
  while (FindCaptured([](const Bytes& b) { return b.size() == 3 && b[0] == 0x90 && b[1] == 64 && b[2] == 0; }) < 0 &&
         timeGetTime() - waitStart < 8000)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  StopPlayback(true);

  // One question comes up in the whole run, and the fixture answers yes, which keeps the take.
  EXPECT_EQ(Questions, std::vector<std::string>{PS(747)});
  const auto rec = TrackEvents(2);
  // Four messages make two events, because a note's start and end are merged into one event with a
  // duration.
  ASSERT_EQ(rec.size(), 2u);
  EXPECT_EQ(rec[0].Type, 0x90);
  EXPECT_EQ(rec[0].B, 60);
  EXPECT_EQ(rec[0].C, 90);
  EXPECT_EQ(rec[1].B, 64);
  EXPECT_GE(rec[0].Tick, 100);
  EXPECT_GT(rec[0].Dur, 0);
  EXPECT_GE(rec[1].Tick, rec[0].Tick + rec[0].Dur);
  EXPECT_GT(rec[1].Dur, 0);
  EXPECT_EQ(Song.TrackVars->EventCount[2], 2);
  // Two notes on the played track plus two recorded ones.
  EXPECT_EQ(TotalEventCount, 4);
  EXPECT_TRUE(Song.SongModified);
  EXPECT_TRUE(RecoveryWritten());
  EXPECT_EQ(TrackEvents(1).size(), 2u) << "the played track is untouched";
}

// A recording stopped before the main window has read the end of its
// count-in from the ring: the count-in box is still told to go.
TEST_F(TransportTest, RecordingStoppedRightAfterTheCountInTakesTheCountInBoxAway) {
  SetTempo(480);
  SetTrack(1, {{0, 0x90, 40, 100, 10}, {5000, 0x90, 41, 100, 10}});
  Song.TrackVars->CurrentTrack = 2;
  MetroRec->OnRecord = true;
  MetroRec->Port = 1;
  ConfigVars.CountInBarCount = 1;
  static std::vector<int> box;
  // A static vector outlives the test body, so it is emptied in case the test is run again in the
  // same process.
  box.clear();
  TSongNoticeSubscription waitBox([](const TSongNotice& n) {
    if (n.Kind == kNoticeWaitMessage) box.push_back(n.A);
  });
  Drain();
  StartRecording();  // returns once the count-in is over
  // The engine ends the count-in on its next tick; the ring is not read here.
  for (const uint32_t from = timeGetTime(); InCountDown() && timeGetTime() - from < 8000;)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_FALSE(InCountDown());
  StopPlayback(false);
  ASSERT_FALSE(box.empty());
  // The last notice decides: earlier ones may have shown or updated the box, but a final 0 takes
  // it away.
  EXPECT_EQ(box.back(), 0) << "the count-in box stays up";
}

// The range 400 to 1000 covers the old notes at 480 and 960, which give way to note 71. Notes 40
// and 43 lie outside and stay, while 70 and 72 are played outside the range and are dropped.
TEST_F(TransportTest, PunchInRecordingReplacesOnlyTheRangeAndSkipsTheCountIn) {
  SetTempo(480);
  SetTrack(2, {{0, 0x90, 40, 100, 10}, {480, 0x90, 41, 100, 10}, {960, 0x90, 42, 100, 10}, {1440, 0x90, 43, 100, 10}});
  Song.TrackVars->CurrentTrack = 2;
  MetroRec->OnRecord = true;
  ConfigVars.CountInBarCount = 2;
  // Option 7292 suppresses the count-in during a punch recording only together with a partner,
  // here 7290. The two bars set above therefore become 0.
  MainOptions.SetBool(7292, true);
  MainOptions.SetBool(7290, true);
  Song.Switches->PunchOn = true;
  Song.TimeVars->PunchIn = 400;
  Song.TimeVars->PunchOut = 1000;
  StartRecording();
  EXPECT_EQ(CountInBars(), 0);
  Feed({0x90, 70, 100});  // before the punch-in
  Feed({0x80, 70, 0});
  ASSERT_TRUE(WaitForTick(560));
  Feed({0x90, 71, 100});
  Feed({0x80, 71, 0});
  ASSERT_TRUE(WaitForTick(1100));
  Feed({0x90, 72, 100});  // after the punch-out
  Feed({0x80, 72, 0});
  // Six records are two for each of the three notes. The notes outside the range are announced
  // too, so it is after the ring that the punch range drops them.
  ASSERT_TRUE(DrainUntil([this] {
    int n = 0;
    for (const auto& s : seen) n += s.NotifyType == kNotifyRecordedInput;
    return n >= 6;
  }));
  StopPlayback(true);
  for (const auto& s : seen) EXPECT_FALSE(s.NotifyType == kNotifyStatusBox && s.WParam == 1) << "no count-in";

  std::vector<int> notes;
  for (const auto& e : TrackEvents(2)) notes.push_back(e.B);
  EXPECT_EQ(notes, (std::vector<int>{40, 71, 43}));
  EXPECT_EQ(Song.TrackVars->EventCount[2], 3);
  // The run must leave the user's punch switch as it was.
  EXPECT_TRUE(Song.Switches->PunchOn.load());
}

// With this option the From and Thru values stand in for the punch range during one run: 10 to 20
// becomes 480 to 960, and the stop puts 10 to 20 back.
TEST_F(TransportTest, PunchRangeFromFromThruIsRestoredAfterTheRun) {
  MainOptions.SetByte(MainOpt::PunchFromFromThru, 1);
  Song.Switches->PunchOn = true;
  Song.TimeVars->PunchIn = 10;
  Song.TimeVars->PunchOut = 20;
  FromValue = 480;
  ThruValue = 960;
  MetroRec->OnRecord = false;
  StartRecording();
  EXPECT_EQ(Song.TimeVars->PunchIn, 480);
  EXPECT_EQ(Song.TimeVars->PunchOut, 960);
  StopPlayback(true);
  EXPECT_EQ(Song.TimeVars->PunchIn, 10);
  EXPECT_EQ(Song.TimeVars->PunchOut, 20);
}

TEST_F(TransportTest, LoopRecordingThroughTheEngineSplitsOnePassPerTrack) {
  SetTempo(480);  // a one-bar loop lasts 500 ms
  // The far note keeps the song much longer than the loop, so the passes turn at the loop end and
  // not at the song end.
  SetTrack(5, {{0, 0x90, 40, 1, 10}, {20000, 0x90, 41, 1, 10}});
  MainOptions.SetBool(MainOpt::LoopsOnSeparateTracks, true);
  MetroRec->OnRecord = false;
  Song.LoopButtonOn = true;
  FromValue = 0;
  ThruValue = 479;
  Song.TrackVars->CurrentTrack = 1;
  StartRecording();
  ASSERT_TRUE(Song.LoopRecording);
  // One note in each of three passes, each while the loop is in its first half.
  int pass = 1;
  int32_t last = 0;
  for (int note = 0; note < 3; ++note) {
    // A tick lower than the last one seen means the loop has wrapped, so the pass count goes up.
    // Both variables live outside the lambda and carry over from note to note. The window from 60
    // to 200 leaves over 250 ticks for the note to end within its pass.
    ASSERT_TRUE(DrainUntil([&] {
      const int32_t now = Song.TimeVars->CurrentTick.load();
      if (now < last) ++pass;
      last = now;
      return pass == note + 1 && now >= 60 && now < 200;
    }));
    Feed({0x90, static_cast<uint8_t>(60 + note), 100});
    Feed({0x80, static_cast<uint8_t>(60 + note), 0});
  }
  ASSERT_TRUE(DrainUntil([this] {
    int n = 0;
    for (const auto& s : seen) n += s.NotifyType == kNotifyRecordedInput;
    return n >= 6;
  }));
  StopPlayback(true);
  for (int t = 1; t <= 3; ++t) {
    const auto events = TrackEvents(t);
    ASSERT_EQ(events.size(), 1u) << t;
    // Pass 1 recorded note 60 into track 1, pass 2 note 61 into track 2, and pass 3 note 62 into
    // track 3.
    EXPECT_EQ(events[0].B, 59 + t) << t;
    EXPECT_GE(events[0].Tick, 40) << "each pass starts at the loop start";
    // Ticks count from the loop start and do not add up over the passes; otherwise the third pass
    // would begin at 960.
    EXPECT_LT(events[0].Tick, 300) << t;
  }
  EXPECT_EQ(Song.TrackVars->EventCount[4], 0);
  EXPECT_TRUE(Song.LoopButtonOn) << "a Loop switch set outside the transport bar outlasts the stop";
}

// One row of the auto-rewind table. The run starts at tick 240, so an expected 240 means the stop
// went back to the start.
struct TRewindCase {
  uint8_t Mode;
  bool Record;
  bool Jukebox;
  int32_t Expected;  // -1: where the run stopped
};

class TransportRewind : public TransportTest, public ::testing::WithParamInterface<TRewindCase> {};

TEST_P(TransportRewind, StopReturnsWhereTheModeSays) {
  const TRewindCase c = GetParam();
  SetTempo(480);
  SetTrack(1, {{0, 0x90, 60, 100, 10}, {20000, 0x90, 62, 100, 10}});
  Ini.AutoRewind = c.Mode != 0 ? 1 : 0;
  MainOptions.SetByte(MainOpt::AutoRewindMode, c.Mode);
  static bool jukebox;
  jukebox = c.Jukebox;
  SettingsHooks.JukeboxMode = [] { return jukebox; };
  MetroRec->OnRecord = false;
  Song.TimeVars->CurrentTick = 240;
  // If a recording's stop asks a question, the answer is no.
  Answer = false;
  if (c.Record) StartRecording();
  else StartPlayback();
  // Runs well past 240, so staying put (400 or more) and going back (240) cannot be confused.
  ASSERT_TRUE(WaitForTick(400));
  StopPlayback(true);
  const int32_t at = Song.TimeVars->CurrentTick.load();
  if (c.Expected < 0) EXPECT_GE(at, 400);
  else EXPECT_EQ(at, c.Expected);
}

// Mode 0 stays put, mode 1 goes back after a recording but not after playback, mode 2 goes back
// after playback unless the jukebox runs, and mode 3 goes back after both.
INSTANTIATE_TEST_SUITE_P(Modes, TransportRewind,
                         ::testing::Values(TRewindCase{0, false, false, -1}, TRewindCase{1, true, false, 240},
                                           TRewindCase{1, false, false, -1}, TRewindCase{2, false, false, 240},
                                           TRewindCase{2, false, true, -1}, TRewindCase{3, false, false, 240},
                                           TRewindCase{3, true, false, 240}));

// Setting 6436 switches the loop on, 6424 holds its start and 6428 its end. The position 100 lies
// before the loop, so play begins at 480, and that is also the rewind target.
TEST_F(TransportTest, LoopPlaybackStartsAtTheLoopStart) {
  SetTrack(1, {{0, 0x90, 60, 100, 10}, {4000, 0x90, 62, 100, 10}});
  SongSettings.SetByte(6436, 1);
  SongSettings.SetInt32(6424, 480);
  SongSettings.SetInt32(6428, 959);
  Song.TimeVars->CurrentTick = 100;
  StartPlayback();
  EXPECT_TRUE(Song.LoopMode);
  EXPECT_EQ(PlayStartTick, 480);
  EXPECT_EQ(Song.RewindTick, 480);
  StopPlayback(false);
  // The song's loop switch lasts one run.
  EXPECT_EQ(SongSettings.GetByte(6436), 0);
  EXPECT_FALSE(Song.LoopMode);
}

// A loop shorter than four audio blocks is lengthened to four blocks of the
// run about to start: at half speed the blocks are smaller, and a run at half
// speed before a full-speed one does not shorten the full-speed loop.
TEST_F(TransportTest, AShortLoopIsLengthenedForTheSpeedOfTheComingRun) {
  SetSongAudioFormat(44100, 16);
  SetTrack(1, {{0, 0x90, 60, 100, 10}, {4000, 0x90, 62, 100, 10}});
  // Writes the whole loop again for each run, because a run lengthens the end in place and clears
  // the loop switch when it stops. The end is read while the run is still on.
  const auto loopEndOfARunAt = [](double speed) {
    Song.PlaySpeed = speed;
    SongSettings.SetByte(6436, 1);
    SongSettings.SetInt32(6424, 480);
    SongSettings.SetInt32(6428, 484);
    Song.TimeVars->CurrentTick = 480;
    StartPlayback();
    const int32_t end = SongSettings.GetInt32(6428);
    StopPlayback(false);
    return end;
  };
  const int32_t full = loopEndOfARunAt(1.0);
  EXPECT_GT(full, 484);
  const int32_t half = loopEndOfARunAt(0.5);
  EXPECT_GT(half, 484);
  EXPECT_LT(half, full) << "smaller blocks at half speed";
  // Repeats the first run after the half-speed one. An equal result shows that no block size is
  // carried over from the run before.
  EXPECT_EQ(loopEndOfARunAt(1.0), full);
  Song.PlaySpeed = 1.0;
}

TEST_F(TransportTest, RecordingAtAnotherSpeedReturnsToFullSpeedFirst) {
  static std::vector<int> checked;
  checked.clear();
  TSongNoticeSubscription speedMenu([](const TSongNotice& n) {
    if (n.Kind == kNoticeSpeedMenu) checked.push_back(n.A);
  });
  Song.PlaySpeed = 0.75;
  MetroRec->OnRecord = false;
  Answer = false;
  StartRecording();
  EXPECT_EQ(Song.PlaySpeed, 1.0);
  EXPECT_EQ(Song.TimeVars->SpeedFactor, 1.0);
  // Exactly one notice with 100 percent, so the speed menu follows the change.
  EXPECT_EQ(checked, std::vector<int>{100});
  StopPlayback(false);
}

// The correction is 12 * log2(speed), split into semitones and cents with the same sign. For 75
// percent that is about -4.98, so -4 semitones and -98 cents.
TEST_F(TransportTest, PlayAtSpeedSetsThePitchCorrectionAndIgnoresARepeat) {
  struct {
    int Percent;
    int16_t Semitones, Cents;
  } const cases[] = {{50, -12, 0}, {75, -4, -98}, {100, 0, 0}, {25, -24, 0}};
  for (const auto& c : cases) {
    // Starts at 1 so that the 100 percent case proves both outputs are written, even when they are
    // 0.
    int16_t s = 1, ct = 1;
    SpeedPitchCorrection(c.Percent, s, ct);
    EXPECT_EQ(s, c.Semitones) << c.Percent;
    EXPECT_EQ(ct, c.Cents) << c.Percent;
  }
  SetTrack(1, {{0, 0x90, 60, 100, 10}, {20000, 0x90, 62, 100, 10}});
  PlayAtSpeed(50);
  EXPECT_TRUE(Song.Switches->ClockRunning.load());
  EXPECT_EQ(Song.PlaySpeed, 0.5);
  EXPECT_EQ(Song.TimeVars->SpeedFactor, 0.5);
  EXPECT_EQ(Song.SpeedPitchSemitones, -12);
  const uint32_t started = Song.LastPlayStartTime;
  // Lets the clock move on, so a restart would leave a different start time.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  PlayAtSpeed(50);
  EXPECT_EQ(Song.LastPlayStartTime, started) << "the same speed while playing changes nothing";
  StopPlayback(false);
}

TEST_F(TransportTest, ReentryAndEngineRefusalLeaveTheTransportStopped) {
  // Imitates a call that arrives while another is still at work: a set busy flag must make the
  // call return without starting the clock.
  Song.BeginPlaybackBusy = true;
  BeginPlayback();
  EXPECT_FALSE(Song.Switches->ClockRunning.load());
  Song.BeginPlaybackBusy = false;
  Song.StopPlaybackBusy = true;
  StopPlayback(true);  // returns at once
  Song.StopPlaybackBusy = false;

  // Without the shared records assigned the engine refuses to start.
  AssignTimeVars(nullptr);
  BeginPlayback();
  // Put back before the checks, since a failed ASSERT leaves the test at once and the teardown
  // would run without the records.
  AssignTimeVars(Song.TimeVars);
  EXPECT_FALSE(Song.Switches->ClockRunning.load());
  ASSERT_FALSE(ShownBoxes().empty());
  EXPECT_EQ(ShownBoxes().front(), PS(750));
  // A refused start must clear the busy flag too, or each later start would be turned away as
  // re-entry.
  EXPECT_FALSE(Song.BeginPlaybackBusy);
}

TEST_F(TransportTest, AsioStopWaitsForAQuarterSecondAfterTheStart) {
  SetTrack(1, {{0, 0x90, 60, 100, 10}, {20000, 0x90, 62, 100, 10}});
  MainOptions.SetByte(MainOpt::AudioDriver, 1);
  StartPlayback();
  const uint32_t started = timeGetTime();
  StopPlayback(false);
  // Slightly under 250, because this measurement begins after StartPlayback has returned, later
  // than the start time the transport noted for itself.
  EXPECT_GE(timeGetTime() - started, 240u);
  EXPECT_GE(Song.LastStopTime - Song.LastPlayStartTime, 250u);
  MainOptions.SetByte(MainOpt::AudioDriver, 0);
  // With MME the stop does not wait: the transport's clock is not consulted for it.
  static uint32_t fake = 100000;
  // A clock that stands still gives equal start and stop times. The driver is set back to 0 first,
  // because a wait measured on this clock would not end.
  TransportClock = [] { return fake; };
  StartPlayback();
  StopPlayback(false);
  EXPECT_EQ(Song.LastStopTime, Song.LastPlayStartTime);
  // TransportClock is global, so the real clock has to return before other tests run.
  TransportClock = timeGetTime;
}

TEST_F(TransportTest, AudioChangeRestartsARunningPlaybackInPlace) {
  SetTrack(1, {{0, 0x90, 60, 100, 10}, {20000, 0x90, 62, 100, 10}});
  MainOptions.SetWord(MainOpt::AudioOutputBufferMs, 500);
  Ini.QuickVolumeChange = 1;
  Ini.AutoRewind = 1;
  // Mode 3 goes back after a stop. If the restart rewound like an ordinary stop, play would resume
  // at 120 and not at 200 or later.
  MainOptions.SetByte(MainOpt::AutoRewindMode, 3);
  Song.TimeVars->CurrentTick = 120;
  StartPlayback();
  ASSERT_TRUE(WaitForTick(200));
  const uint32_t firstStart = Song.LastPlayStartTime;
  SetAudioPlayingFlag(*Song.TrackVars, false);
  RestartPlaybackForAudio(-1);
  EXPECT_EQ(Song.LastPlayStartTime, firstStart) << "no audio plays: nothing to restart";
  SetAudioPlayingFlag(*Song.TrackVars, true);
  // Makes sure the restarted run gets a start time that differs from the first.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  RestartPlaybackForAudio(-1);
  EXPECT_TRUE(Song.Switches->ClockRunning.load());
  EXPECT_NE(Song.LastPlayStartTime, firstStart);
  EXPECT_GE(PlayStartTick, 200) << "the restart plays on from where it was";
  // The restart keeps the first run's rewind target, so the final stop still goes back to 120.
  EXPECT_EQ(Song.RewindTick, 120);
  EXPECT_EQ(Ini.AutoRewind, 1);
  EXPECT_TRUE(CanFollowAudio());
  SetAudioPlayingFlag(*Song.TrackVars, false);
  StopPlayback(false);
  EXPECT_EQ(Song.TimeVars->CurrentTick.load(), 120);
}

TEST_F(TransportTest, CountInLengthFollowsTheMeterAndTempo) {
  SetTempo(60);
  ConfigVars.CountInBarCount = 2;
  Song.TimeVars->CurrentTick = 0;
  EXPECT_EQ(CountInLengthMs(), 8000);  // two 4/4 bars at 60 BPM
  // No run is started here. The switches are set by hand to look like a punch recording, and are
  // cleared by hand at the end.
  Song.Switches->Recording = true;
  Song.Switches->PunchOn = true;
  MainOptions.SetBool(7292, true);
  EXPECT_EQ(CountInBars(), 2) << "the suppressor needs one of its partners";
  MainOptions.SetBool(7291, true);
  EXPECT_EQ(CountInBars(), 0);
  Song.Switches->Recording = false;
  Song.Switches->PunchOn = false;
}

// The note sits on track 3 and its list is built before the assignment. It can sound only if the
// engine plays from that list.
TEST_F(TransportTest, EditHooksAssignTheNewListsToTheEngine) {
  SetTrack(3, {{0, 0x90, 60, 100, 10}});
  AssignAllTrackPointers();
  SetTempo(480);
  StartPlayback();
  ASSERT_TRUE(DrainUntil([] { return !Song.Switches->ClockRunning.load(); }));
  EXPECT_GE(FindCaptured([](const Bytes& b) { return IsNoteOn(b, 60); }), 0);
}

// The song object's start values and those the transport's reset gives are
// one set: a program run and a reset start the same.
TEST_F(TransportTest, ResetGivesTheSongObjectsStartValues) {
  const TSong fresh;
  // Every field compared below first gets a value meant to differ from its start value, so one
  // that the reset forgets shows up. A new field needs a line here and one among the comparisons.
  Song.BeginPlaybackBusy = Song.StartPlaybackBusy = Song.StopPlaybackBusy = Song.RestartForAudioBusy = true;
  Song.LastPlayStartTime = Song.LastStopTime = 77;
  Song.RewindTick = Song.RecordStartTick = Song.PunchSaveIn = Song.PunchSaveOut = 960;
  Song.PlaySpeed = 0.5;
  Song.SpeedPitchSemitones = Song.SpeedPitchCents = 3;
  Song.PitchShiftCents = 250;
  Song.LoopMode = Song.LoopRecording = Song.ClickTrackRecording = Song.RecordMidiOnly = Song.LoopButtonOn = true;
  Song.LoopFromTransportBar = true;
  // Set to false because this switch starts as true, unlike the ones above.
  Song.MoveTakeToMatchingTrackOption = false;
  ResetTransportState();
  EXPECT_EQ(Song.BeginPlaybackBusy, fresh.BeginPlaybackBusy);
  EXPECT_EQ(Song.StartPlaybackBusy, fresh.StartPlaybackBusy);
  EXPECT_EQ(Song.StopPlaybackBusy, fresh.StopPlaybackBusy);
  EXPECT_EQ(Song.RestartForAudioBusy, fresh.RestartForAudioBusy);
  EXPECT_EQ(Song.LastPlayStartTime, fresh.LastPlayStartTime);
  EXPECT_EQ(Song.LastStopTime, fresh.LastStopTime);
  EXPECT_EQ(Song.RewindTick, fresh.RewindTick);
  EXPECT_EQ(Song.RecordStartTick, fresh.RecordStartTick);
  EXPECT_EQ(Song.PunchSaveIn, fresh.PunchSaveIn);
  EXPECT_EQ(Song.PunchSaveOut, fresh.PunchSaveOut);
  EXPECT_EQ(Song.PlaySpeed, fresh.PlaySpeed);
  EXPECT_EQ(Song.SpeedPitchSemitones, fresh.SpeedPitchSemitones);
  EXPECT_EQ(Song.SpeedPitchCents, fresh.SpeedPitchCents);
  EXPECT_EQ(Song.PitchShiftCents, fresh.PitchShiftCents);
  EXPECT_EQ(Song.LoopMode, fresh.LoopMode);
  EXPECT_EQ(Song.LoopRecording, fresh.LoopRecording);
  EXPECT_EQ(Song.ClickTrackRecording, fresh.ClickTrackRecording);
  EXPECT_EQ(Song.RecordMidiOnly, fresh.RecordMidiOnly);
  EXPECT_EQ(Song.LoopButtonOn, fresh.LoopButtonOn);
  EXPECT_EQ(Song.LoopFromTransportBar, fresh.LoopFromTransportBar);
  EXPECT_EQ(Song.MoveTakeToMatchingTrackOption, fresh.MoveTakeToMatchingTrackOption);
  // The comparisons prove only that the two sets agree. These two checks pin the start values that
  // are not zero or false.
  EXPECT_EQ(fresh.PlaySpeed, 1.0);
  EXPECT_TRUE(fresh.MoveTakeToMatchingTrackOption);
}

}  // namespace
}  // namespace vx::test

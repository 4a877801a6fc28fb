/*
 * Tests the drain that takes the engine's records out of the ring CircBuf and turns them into song
 * notices and transport actions. A test writes records, calls EngineNotifyMsg and checks its
 * return value, the number of records handled, or the notices that a subscription collected. The
 * clock is replaced by g_now, so a record falls due only when a test says so. Whether the song
 * clock runs decides if due times and the limit per call count, so tests set ClockRunning before
 * they drain.
 */
#include "mainwindow/engine_notify.h"

#include <gtest/gtest.h>

#include "song/event_list.h"
#include "song/shared_globals.h"
#include "platform/handles.h"
#include "audioengine/audio_engine_install.h"
#include "platform/mmtime.h"
#include "settings/ini_variables.h"
#include "settings/program_start.h"
#include "settings/settings_hooks.h"
#include "song/song_notice.h"
#include "transport/record_modes.h"
#include "transport/recorded_takes.h"
#include "transport/transport.h"

namespace vx {
namespace {

// What the drain told the windows, and the transport's runs it stopped and started.
struct TCalls {
  int positionTicks = 0;
  int stops = 0;
  int starts = 0;
  int jukebox = 0;
  double tempo = 0;
};
// Kept outside the fixture because the lambdas for the clock and the notices capture nothing and
// can reach only static data.
TCalls g_calls;
int64_t g_now = 1000;

// The drain runs the real transport: the program is started as at start-up.
class EngineNotifyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InstallAudioEngine(); }
  static void TearDownTestSuite() { ShutdownAudioEngine(); }
  // The engine is installed once for the suite, but the program is started and ended for each
  // test. The switches are then set by hand to a stopped, non-recording state, from which a test
  // turns on what it needs.
  void SetUp() override {
    ASSERT_TRUE(InitProgram());
    CircBuf->Reset();
    Song.Switches->ClockRunning = false;
    Song.Switches->Recording = false;
    Song.Switches->SyncMode = 1;
    g_calls = TCalls();
    g_now = 1000;
    // Without this flag the drain returns 0 and leaves the records in the ring.
    EngineDrainEnabled = true;
    Song.LoopMode = false;
    Ini.AutoSyncChase = 0;
    EngineNotifyClock = [] { return g_now; };
    notices = TSongNoticeSubscription([](const TSongNotice& n) {
      // Stops and starts are not seen directly: a menu notice with A = 0 counts as a stop, a play
      // button notice with A = 1 as a start.
      if (n.Kind == kNoticePositionTick) ++g_calls.positionTicks;
      else if (n.Kind == kNoticeMenuEnable && n.A == 0) ++g_calls.stops;
      else if (n.Kind == kNoticePlayButton && n.A == 1) ++g_calls.starts;
      else if (n.Kind == kNoticeJukeboxAdvance) ++g_calls.jukebox;
      else if (n.Kind == kNoticeTempoShown) g_calls.tempo = n.Value;
    });
  }
  void TearDown() override {
    // The subscription goes first, so that a stop made during the clean-up is not counted.
    // Playback still running is stopped before ExitHandler ends the program.
    notices.Reset();
    if (Song.Switches->ClockRunning.load()) StopPlayback(false);
    EngineDrainEnabled = false;
    EngineNotifyClock = [] { return static_cast<int64_t>(timeGetTime()); };
    SettingsHooks.JukeboxMode = nullptr;
    Ini.AutoSyncChase = 0;
    ExitHandler();
  }
  // A failed ASSERT leaves only this helper, not the test that called it. The last value of the
  // record is 0 here; tests that need it write to CircBuf directly.
  void Write(uint8_t type, int64_t due, int32_t w = 0) { ASSERT_TRUE(CircBuf->Write(type, due, w, 0)); }
  TSongNoticeSubscription notices;
};

TEST_F(EngineNotifyTest, PlayingHandlesAtMost25DueRecordsPerCall) {
  Song.Switches->ClockRunning = true;
  // A record due exactly now counts as due. The 40 records take two calls, 25 and then 15, and a
  // third finds nothing.
  for (int i = 0; i < 40; ++i) Write(kNotifyPosition, g_now);
  EXPECT_EQ(EngineNotifyMsg(), 25);
  EXPECT_EQ(EngineNotifyMsg(), 15);
  EXPECT_EQ(EngineNotifyMsg(), 0);
  EXPECT_EQ(g_calls.positionTicks, 40);
  EXPECT_FALSE(Song.Switches->NotifyPending);
}

TEST_F(EngineNotifyTest, StoppedEmptiesTheRingInOneCall) {
  // With the clock stopped neither limit holds: records due 500 ms ahead are handled, and more
  // than 25 in one call.
  for (int i = 0; i < 40; ++i) Write(kNotifyPosition, g_now + 500);
  EXPECT_EQ(EngineNotifyMsg(), 40);
}

TEST_F(EngineNotifyTest, ARecordDueLaterHoldsBackThoseBehindItWhilePlaying) {
  Song.Switches->ClockRunning = true;
  Write(kNotifyPosition, g_now + 50);
  // This one is due at once but stands second, and the ring is read strictly in order. At 1050
  // both are due and go in one call.
  Write(kNotifyPosition, g_now);
  EXPECT_EQ(EngineNotifyMsg(), 0);
  g_now += 50;
  EXPECT_EQ(EngineNotifyMsg(), 2);
}

TEST_F(EngineNotifyTest, NothingHappensBeforeStartUpHasFinished) {
  EngineDrainEnabled = false;
  Write(kNotifyPosition, 0);
  EXPECT_EQ(EngineNotifyMsg(), 0);
  EXPECT_EQ(CircBuf->PendingCount(), 1);
}

TEST_F(EngineNotifyTest, StopRequests) {
  struct Case {
    const char* what;
    bool running, loop, autoChase, jukebox;
    int32_t reason;
    int stops, starts, advances;
  };
  const Case cases[] = {
      {"stopped: ignored", false, false, false, false, 1, 0, 0, 0},
      {"song end stops", true, false, false, false, 1, 1, 0, 0},
      {"looping playback ignores it", true, true, false, false, 1, 0, 0, 0},
      {"auto sync chase restarts", true, false, true, false, 1, 1, 1, 0},
      {"jukebox advances once", true, false, false, true, 1, 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a freshly started program with counters at zero. The pair runs in this order
    // because the test framework has already called SetUp and calls TearDown once more at the end.
    TearDown();
    SetUp();
    // Static so that the lambda below can read it without a capture.
    static bool jukebox;
    jukebox = c.jukebox;
    SettingsHooks.JukeboxMode = [] { return jukebox; };
    Song.Switches->ClockRunning = c.running;
    Song.LoopMode = c.loop;
    Ini.AutoSyncChase = c.autoChase ? 1 : 0;
    // The position is put at the song's end, where a stop request would come.
    Song.TimeVars->EndTick = 960;
    Song.TimeVars->CurrentTick = 960;
    Write(kNotifyStopRequest, 0, c.reason);
    EngineNotifyMsg();
    EXPECT_EQ(g_calls.stops, c.stops);
    EXPECT_EQ(g_calls.starts, c.starts);
    EXPECT_EQ(g_calls.jukebox, c.advances);
  }
}

TEST_F(EngineNotifyTest, TempoRecordShowsTheCurrentTempo) {
  // The record itself carries no tempo; the value shown is read from the song when the record is
  // handled.
  Song.TempoVars->BPM = 97.5;
  Write(2, 0);
  EngineNotifyMsg();
  EXPECT_EQ(g_calls.tempo, 97.5);
  EXPECT_EQ(TempoCaption(g_calls.tempo), "97.500");
  EXPECT_EQ(TempoCaption(1234.6), "1235");
  // The tool bar shows a passed tempo change without trailing zeros.
  const struct {
    double bpm;
    const char* text;
  } cases[] = {{97.5, "97.5"}, {120.0, "120"}, {133.125, "133.125"}, {1234.6, "1235"}};
  for (const auto& c : cases) EXPECT_EQ(PassedTempoCaption(c.bpm), c.text) << c.bpm;
}

// The engine announces a queued note's release by the event's handle; when
// the event was deleted while it sounded, by the note-off message instead.
// Neither path lets a window see a freed event.
TEST_F(EngineNotifyTest, ReleasesOfDeletedNotesReachTheKeyboardButNoFreedEvent) {
  struct TKey {
    int32_t track;
    uint8_t status, note, vel;
  };
  // Static for the lambda without captures, and therefore cleared by hand at the start.
  static std::vector<TKey> keys;
  static std::vector<const EvRec*> lit;
  keys.clear();
  lit.clear();
  TSongNoticeSubscription shown([](const TSongNotice& n) {
    if (n.Kind == kNoticeKeyboardNote)
      keys.push_back({n.A, static_cast<uint8_t>(n.B), static_cast<uint8_t>(n.C), static_cast<uint8_t>(n.D)});
    else if (n.Kind == kNoticePianoRollNote)
      lit.push_back(n.Event);
  });
  ResetEventLists();
  EvRec* e = InsertEvent(2, 0x93, 60, 100, 0, 480, false);
  ASSERT_NE(e, nullptr);
  // The record carries a 32-bit handle instead of the pointer, so a late record can be recognised
  // as stale rather than followed to a deleted event.
  const auto handle = static_cast<int32_t>(RegisterHandle(e));
  ASSERT_TRUE(CircBuf->Write(kNotifyQueuedNote, 0, 2, handle));
  EngineNotifyMsg();
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].vel, 100);
  EXPECT_EQ(lit, (std::vector<const EvRec*>{e}));

  UnlinkEvent(2, e);  // deleted while it sounds
  ASSERT_TRUE(CircBuf->Write(kNotifyQueuedNote, 0, 2 + 256, handle));  // a release already on its way
  // The message is packed with the status in the low byte, the note in the next and the velocity
  // above it. Here the velocity byte is 0, which marks a release although the status 0x93 is a
  // note-on.
  ASSERT_TRUE(CircBuf->Write(kNotifyNote, 0, 2, 0x93 | (60 << 8)));     // the engine's release after the delete
  EngineNotifyMsg();
  EXPECT_EQ(lit.size(), 1u) << "the stale handle leads nowhere";
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[1].track, 2);
  EXPECT_EQ(keys[1].note, 60);
  EXPECT_EQ(keys[1].vel, 0);
  ResetEventLists();
}

// A note played into a take is drawn live in the Tracks window when the
// record track is a MIDI track, or when the take records audio and MIDI.
TEST_F(EngineNotifyTest, RecordedNotesAreDrawnForMidiTracksAndForAudioAndMidiTakes) {
  struct Case {
    const char* what;
    uint8_t recordTrackType;
    bool audioAndMidi;
    bool drawn;
  };
  const Case cases[] = {
      {"MIDI record track", 1, false, true},
      {"audio record track", 2, false, false},
      {"audio record track, audio and MIDI take", 2, true, true},
      {"stereo audio record track, audio and MIDI take", 3, true, true},
  };
  static std::vector<int32_t> drawn;
  TSongNoticeSubscription shown([](const TSongNotice& n) {
    if (n.Kind == kNoticeRecordedNote) drawn.push_back(n.A);
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    drawn.clear();
    Song.TrackVars->RecordTrack = 5;
    Song.TrackVars->TrackType[5] = c.recordTrackType;
    TakeRecordsAudioAndMidi = c.audioAndMidi;
    // Set only around the drain, so that the records count as input to a take.
    Song.Switches->Recording = true;
    ASSERT_TRUE(CircBuf->Write(kNotifyRecordedInput, 0, 120, 0x90 | (64 << 8) | (100 << 16)));
    ASSERT_TRUE(CircBuf->Write(kNotifyRecordedInput, 0, 240, 0x80 | (64 << 8)));
    EngineNotifyMsg();
    Song.Switches->Recording = false;
    // The note-on and the note-off of note 64 together give one notice, not two.
    EXPECT_EQ(drawn, c.drawn ? std::vector<int32_t>{64} : std::vector<int32_t>{});
    // Drops the recorded notes before the next case adds its own.
    FreeScratchTake();
  }
  // A global that SetUp does not reset, so it is put back for the tests that follow.
  TakeRecordsAudioAndMidi = false;
}

}  // namespace
}  // namespace vx

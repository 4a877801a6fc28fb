/*
 * Plays short songs through the real-time engine and checks what reaches the captured MIDI output.
 * A test fills track 1 or more with events, sets EndTick and CurrentTick, calls BeginPlay, waits
 * while the engine's own clock runs, then compares the captured bytes with a list worked out by
 * hand. Nearly all state sits in the shared Song record and the global tempo and meter lists, so a
 * test that switches on an option beyond the fixture's defaults often switches it off again at its
 * end. The tests run in real time, so high tempos keep them short and the timing limits are loose.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>

#include "core/message_catalogue.h"
#include "core/time_rounding.h"
#include "platform/error_box.h"
#include "platform/handles.h"
#include "tests/engine/engine_fixture.h"

namespace vx::test {
namespace {

// Starts every test from a quiet engine: no metronome, no MTC and no song position delay. Anything
// in the capture then comes from what the test itself asked for.
class EngineScheduler : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Song.Switches->MetronomeOn = false;
    SetThisVariable(1, 0);  // no MTC unless a test asks
    Song.TimeVars->SPPDelay = 0;
  }
  // Variable 1 is put back to 1 before the base class tears down, because SetUp turned it off for
  // this fixture only.
  void TearDown() override {
    SetThisVariable(1, 1);
    EngineTest::TearDown();
  }

  // Channel messages of the capture, with their MicroTime.
  struct TOut {
    Bytes Msg;
    int64_t Us;
  };
  // Keeps messages whose status byte is below 0xF0, which drops clock, song position and MTC
  // bytes. The offset moves the capture's timestamps onto the clock that the caller compares them
  // with; a test that only needs differences between times is unaffected by its size.
  std::vector<TOut> ChannelMessages(int64_t offsetUs) {
    std::vector<TOut> out;
    for (auto& r : CapturedRecs())
      if (!r.Bytes.empty() && r.Bytes[0] < 0xF0) out.push_back({r.Bytes, r.TimeUs + offsetUs});
    return out;
  }
};

// One event the song must send: its due tick, whether it is a note end, its track.
struct TDue {
  int32_t Tick;
  bool NoteEnd;
  int Track;
};

// Loads all tracks at once, with tempo changes at two bar lines, and checks three things
// separately: the multiset of messages sent, their order, and that none leaves early.
TEST_F(EngineScheduler, DenseSongPlaysEveryEventOnceInOrderOnItsTick) {
  ASSERT_TRUE(InsertTempo(0, false, 400.0));
  ASSERT_TRUE(InsertTempo(480, false, 600.0));
  ASSERT_TRUE(InsertTempo(960, false, 800.0));
  // Each test that inserts tempos passes the list on with this call before BeginPlay.
  AssignTempo(TempoHead, TempoHead, TempoTail);

  std::map<Bytes, TDue> expected;  // every message is unique
  int32_t lastTick = 0;
  // Channel, note group and k together make each message unique. Track 18, for example, has
  // channel index 1 and group 1, so it uses notes 50 to 64 and controller 21, while track 2 on the
  // same channel uses notes 20 to 34 and controller 20.
  for (int t = 1; t <= kSongTrackCount; ++t) {
    const uint8_t ch = static_cast<uint8_t>((t - 1) % 16);
    const int group = (t - 1) / 16;
    const bool looping = t == kSongTrackCount;  // plays its one bar three times
    std::vector<TEv> evs;
    const int count = looping ? 4 : 15;
    for (int k = 0; k < count; ++k) {
      // The stagger of 0 to 40 ticks creates ties on purpose. Tracks 1 and 7 start notes on the
      // same ticks, and a 40-tick note of track 1 ends exactly where track 6 starts one: 0 + 40 =
      // 5 * 8. Without such ties the order check further down would have little to test.
      const int32_t tick = (looping ? k * 100 : k * 96) + ((t - 1) % 6) * 8;
      const uint8_t note = static_cast<uint8_t>(20 + group * 30 + k);
      evs.push_back({tick, static_cast<uint8_t>(0x90 | ch), note, static_cast<uint8_t>(t), 40});
      if (k % 3 == 1) evs.push_back({tick + 4, static_cast<uint8_t>(0xB0 | ch), static_cast<uint8_t>(20 + group), static_cast<uint8_t>(k)});
    }
    SetTrack(t, evs);
    const int passes = looping ? 3 : 1;
    // A loop count of 2 means two further passes after the first, so the bar is heard three times,
    // at offsets 0, 480 and 960.
    if (looping) Song.TrackVars->LoopCount[t] = 2;
    for (int pass = 0; pass < passes; ++pass) {
      for (auto& e : evs) {
        const int32_t tick = e.Tick + pass * 480;
        if ((e.Type & 0xF0) == 0x90) {
          const uint8_t note = static_cast<uint8_t>(e.B + pass * 5);
          // Guards the test's own data: on the first pass a message that is already in the map
          // would make the later matching ambiguous. Later passes repeat the same bytes, so they
          // are let through.
          ASSERT_TRUE(expected.emplace(Bytes{e.Type, e.B, e.C}, TDue{tick, false, t}).second || pass > 0);
          (void)note;
        }
      }
    }
    // The song's end must lie at or after the last note end, hence the note length of 40 and the
    // offset of the last pass are added.
    for (auto& e : evs) lastTick = std::max(lastTick, e.Tick + 40 + (passes - 1) * 480);
  }
  // Repeated passes send the same bytes again: count them instead of keying.
  std::map<Bytes, int> expectedCount;
  // Built from the engine's own event lists rather than from evs, and holds one entry for each
  // message due, repeats included.
  std::vector<std::tuple<Bytes, TDue>> all;
  for (int t = 1; t <= kSongTrackCount; ++t) {
    const int passes = t == kSongTrackCount ? 3 : 1;
    for (EvRec* e = Song.TrackEventHeads[t]; e; e = e->next)
      for (int pass = 0; pass < passes; ++pass) {
        const int32_t tick = e->TimeStamp + pass * 480;
        if ((e->EventType & 0xF0) == 0x90) {
          all.push_back({Bytes{e->EventType, e->ByteB, e->ByteC}, TDue{tick, false, t}});
          // A note end is expected as a note-on with velocity 0. The start carries the track
          // number as its velocity, so the two never share a key.
          all.push_back({Bytes{e->EventType, e->ByteB, 0}, TDue{tick + e->Dur, true, t}});
        } else {
          all.push_back({Bytes{e->EventType, e->ByteB, e->ByteC}, TDue{tick, false, t}});
        }
      }
  }
  for (auto& [m, d] : all) expectedCount[m]++;

  Song.TimeVars->EndTick = lastTick;
  Song.TimeVars->CurrentTick = 0;
  // Taken before playing starts, so that the capture times can be set against StartTimeMs below.
  const int64_t offset = CaptureClockOffsetUs();
  ASSERT_TRUE(BeginPlay(0, 0));
  auto notes = PlayUntilStop(10000);
  ASSERT_TRUE(std::any_of(notes.begin(), notes.end(), [](auto& n) { return n.NotifyType == kNotifyStopRequest; }));

  const auto out = ChannelMessages(offset);
  std::map<Bytes, int> gotCount;
  for (auto& o : out) gotCount[o.Msg]++;
  // Comparing counts in both directions catches a lost event, a doubled one and a message nobody
  // asked for, without depending on the order.
  EXPECT_EQ(gotCount, expectedCount);

  // Order: due ticks never go back; at one tick note ends come first, then
  // the tracks in ascending order. Time: never early (how late a loaded
  // machine sends is measured by bench/engine_timing_tool).
  std::map<Bytes, std::vector<TDue>> dueOf;
  for (auto& [m, d] : all) dueOf[m].push_back(d);
  // The looping track sends identical bytes three times. With its due ticks sorted, the nth
  // capture of a message can be paired with its nth due tick.
  for (auto& [m, v] : dueOf) std::sort(v.begin(), v.end(), [](auto& a, auto& b) { return a.Tick < b.Tick; });
  std::map<Bytes, size_t> used;
  // Tick -1 lies before any due tick, so the first message passes the order check without a
  // special case.
  TDue prev{-1, true, 0};
  for (auto& o : out) {
    auto& v = dueOf[o.Msg];
    // Stops before the index below runs past the list, which would happen if a message was sent
    // more often than it was due.
    ASSERT_LT(used[o.Msg], v.size());
    const TDue d = v[used[o.Msg]++];
    ASSERT_GE(d.Tick, prev.Tick);
    // Once a start or controller has gone out at a tick, no note end may follow at that tick and
    // the track number may not fall. After a note end anything may follow, and note ends among
    // themselves have no fixed order.
    if (d.Tick == prev.Tick && !prev.NoteEnd) {
      EXPECT_FALSE(d.NoteEnd) << "note end after an event at " << d.Tick;
      EXPECT_GE(d.Track, prev.Track) << d.Tick;
    }
    prev = d;
    const int64_t idealUs = (Song.TimeVars->StartTimeMs * 1000) + static_cast<int64_t>(TickToMsExact(d.Tick) * 1000);
    // Three milliseconds of earliness are tolerated; lateness has no limit here.
    EXPECT_GE(o.Us - idealUs, -3000) << "early at tick " << d.Tick;
  }
  EXPECT_EQ(CircBuf->OverflowCount(), 0);
}

// With a value every 120 ticks, the loop from 480 to 1440 covers values 4 to 11. Value 12 sits on
// the end tick itself and must not be heard.
TEST_F(EngineScheduler, LoopReplaysItsBarsWithTheTempoChange) {
  // Bar 2 to bar 4 (ticks 480-1440); a tempo change in bar 3.
  ASSERT_TRUE(InsertTempo(0, false, 1200.0));
  ASSERT_TRUE(InsertTempo(960, false, 1800.0));
  AssignTempo(TempoHead, TempoHead, TempoTail);
  std::vector<TEv> evs;
  for (int k = 0; k < 16; ++k) evs.push_back({k * 120, 0xB0, 1, static_cast<uint8_t>(k)});
  SetTrack(1, evs);
  Song.TimeVars->EndTick = 1920;
  SetLoopPoints(true, 480, 1440);
  Song.TimeVars->CurrentTick = 0;
  ASSERT_TRUE(BeginPlay(0, 0));
  const uint32_t start = timeGetTime();
  // Bar 1 takes 200 ms at 2,400 ticks a second. A pass takes 200 ms for bar 2 and about 133 ms for
  // bar 3, so 1,500 ms hold more than three passes, and the check below asks for two.
  while (timeGetTime() - start < 1500) {
    Notifications();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  StopClock();
  Tick();
  EXPECT_TRUE(Song.TimeVars->Looped.load());
  std::vector<int> values;
  for (auto& m : Captured())
    if (m.size() == 3 && m[0] == 0xB0 && m[1] == 1) values.push_back(m[2]);
  // 0..3 once, then 4..11 again and again.
  ASSERT_GE(values.size(), 4u + 8 + 8);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(values[k], k);
  for (size_t i = 4; i < values.size(); ++i) EXPECT_EQ(values[i], 4 + static_cast<int>((i - 4) % 8)) << i;
  // After each jump the tempo of bar 2 is back in force.
  DLLChaseTempo(480);
  EXPECT_DOUBLE_EQ(Song.TempoVars->BPM, 1200.0);
  // The loop would otherwise stay set in the shared song state.
  SetLoopPoints(false, 0, 0);
}

TEST_F(EngineScheduler, CountInClicksThenStartsAtTheStartTick) {
  // One bar of 3/4: three clicks, notification 13 after the second.
  MeterHead->Numerator = 3;
  AssignMeter(MeterHead, MeterHead, MeterTail);
  ASSERT_TRUE(InsertTempo(0, false, 600.0));  // 50 ms a beat
  AssignTempo(TempoHead, TempoHead, TempoTail);
  SetTrack(1, {{0, 0xC0, 5, 0}, {60, 0xB0, 1, 1}});
  // The track's patch, 7, differs from the 5 in the event at tick 0, so the first captured message
  // shows which of the two was sent ahead of the clicks.
  Song.TrackVars->Patch[1] = 7;
  Song.TimeVars->EndTick = 200;
  Song.Switches->MetronomeOn = true;
  Song.Switches->AllowCountIn = true;
  Song.Switches->MetronomeOffAfterCountIn = true;  // so every click heard is a count-in click
  MetroRec->Port = 1;
  Song.TimeVars->CurrentTick = 0;
  const int64_t offset = CaptureClockOffsetUs();
  ASSERT_TRUE(BeginPlay(1, 0));
  EXPECT_TRUE(InCountDown());
  // 9999999 is the value returned when no count-in is running, as the check after the stop
  // confirms.
  EXPECT_LT(MSBeforeCountDownEnds(), 9999999);
  auto notes = PlayUntilStop(5000);
  EXPECT_FALSE(InCountDown());
  EXPECT_EQ(MSBeforeCountDownEnds(), 9999999);

  std::vector<int64_t> clicks;
  int firstSongIndex = -1, i = 0;
  const auto recs = ChannelMessages(offset);
  for (auto& o : recs) {
    // A velocity above 0 on channel 10 is a click; its note end has velocity 0 and is not counted.
    if (o.Msg[0] == 0x99 && o.Msg[2] > 0) {
      EXPECT_LT(firstSongIndex, 0) << "a click after the song started";
      clicks.push_back(o.Us);
    }
    if (o.Msg[0] == 0xB0 && o.Msg[1] == 1 && firstSongIndex < 0) firstSongIndex = i;
    ++i;
  }
  ASSERT_EQ(clicks.size(), 3u);
  EXPECT_EQ(recs[0].Msg, (Bytes{0xC0, 7})) << "the patch goes out before the count-in";
  // At 600 BPM a beat takes 60,000 / 600 = 100 ms. The limits of 25 and 250 ms leave room for a
  // loaded machine but still catch clicks sent together or a missing beat.
  for (size_t k = 1; k < clicks.size(); ++k) {
    EXPECT_GT(clicks[k] - clicks[k - 1], 25000) << k;
    EXPECT_LT(clicks[k] - clicks[k - 1], 250000) << k;
  }
  ASSERT_GE(firstSongIndex, 0);
  int countIn13 = 0;
  bool hid = false;
  for (auto& n : notes) {
    if (n.NotifyType == kNotifyCountIn) ++countIn13;
    // A status box notification with WParam 0 hides the box, while 1 shows a text.
    if (n.NotifyType == kNotifyStatusBox && n.WParam == 0) hid = true;
  }
  EXPECT_EQ(countIn13, 1);
  EXPECT_TRUE(hid);
}

// Playing from tick 0 must send position 0 and Start (0xFA). From any later case the position is
// the next sixteenth and the message is Continue (0xFB). Tick 610 lies inside a sixteenth: 610 /
// 30 gives 20 in whole numbers, so it also points at 21.
TEST_F(EngineScheduler, MidiClockStartAndSongPosition) {
  ASSERT_TRUE(InsertTempo(0, false, 600.0));  // 1,200 ticks a second; a clock every 5 ticks
  AssignTempo(TempoHead, TempoHead, TempoTail);
  SetTrack(1, {{0, 0xB0, 1, 0}, {600, 0xB0, 1, 1}, {1200, 0xB0, 1, 2}});
  Song.Switches->SendClock = true;
  struct TCase {
    int32_t Start;
    Bytes Position;
    uint8_t StartByte;
  } cases[] = {
      {0, {0xF2, 0, 0}, 0xFA},
      {600, {0xF2, 21, 0}, 0xFB},  // 600 / 30 = 20 sixteenths: the next one is 21
      {610, {0xF2, 21, 0}, 0xFB},
  };
  for (const auto& c : cases) {
    ClearCaptured();
    Song.TimeVars->EndTick = 1200;
    Song.TimeVars->CurrentTick = c.Start;
    ASSERT_TRUE(BeginPlay(0, 0));
    PlayUntilStop(5000);
    // System messages only: the controller chase may come first.
    std::vector<Bytes> sys;
    for (auto& m : Captured())
      if (m[0] >= 0xF0) sys.push_back(m);
    // Indexes 0 and 1 are read next, and at least one clock must follow them.
    ASSERT_GE(sys.size(), 3u);
    EXPECT_EQ(sys[0], c.Position) << c.Start;
    EXPECT_EQ(sys[1], Bytes{c.StartByte}) << c.Start;
    // Clocks from the pointed sixteenth to the last event: one per 5 ticks.
    int clocks = 0;
    for (auto& m : sys) clocks += m == Bytes{0xF8};
    // The low position byte is enough because the high byte is 0 in these cases. For 21 the first
    // clock falls on tick 630, which gives (1200 - 630) / 5 + 1 = 115 clocks; from the start it is
    // 241.
    const int firstClock = c.Position[1] * 30;
    const int expected = (1200 - firstClock) / 5 + 1;
    EXPECT_GE(clocks, expected - 2) << c.Start;
    EXPECT_LE(clocks, expected + 2) << c.Start;
  }
  Song.Switches->SendClock = false;
}

// A timer held up past the song's end still sends every clock up to the last
// event: a device following the clock must reach the end with the song.
TEST_F(EngineScheduler, ClocksOwedBeforeTheEndGoOutAfterAStalledTimer) {
  ASSERT_TRUE(InsertTempo(0, false, 600.0));  // 1,200 ticks a second; a clock every 5 ticks
  AssignTempo(TempoHead, TempoHead, TempoTail);
  SetTrack(1, {{0, 0xB0, 1, 0}, {600, 0xB0, 1, 1}, {1200, 0xB0, 1, 2}});
  Song.Switches->SendClock = true;
  ClearCaptured();
  Song.TimeVars->EndTick = 1200;
  Song.TimeVars->CurrentTick = 0;
  ASSERT_TRUE(BeginPlay(0, 0));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  {
    // The engine is suspended for the life of this object, and the closing brace lets it go on.
    // The song lasts one second, so 50 ms of play and 1,300 ms of stall leave its end well behind.
    TEngineSuspension stalled(*Song.Switches);  // the whole song passes meanwhile
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
  }
  PlayUntilStop(5000);
  Song.Switches->SendClock = false;
  int clocks = 0;
  std::vector<int> values;
  for (auto& m : Captured()) {
    clocks += m == Bytes{0xF8};
    if (m[0] == 0xB0 && m[1] == 1) values.push_back(m[2]);
  }
  EXPECT_EQ(values, (std::vector<int>{0, 1, 2}));
  // Exactly 241 clocks, tick 0 and tick 1200 included. There is no tolerance here, because a clock
  // lost in the stall is just what the test looks for.
  EXPECT_EQ(clocks, 1200 / 5 + 1);
}

// The position sent is one sixteenth past the start, so tick 16382 * 30 yields 16,383, or 0x3FFF,
// which splits into 0x7F and 0x7F. One sixteenth later the number needs a fifteenth bit and no
// position message may appear.
TEST_F(EngineScheduler, SongPositionIsSentOnlyWhileItFitsFourteenBits) {
  SetTrack(1, {{0, 0xB0, 1, 0}});
  struct TCase {
    int32_t Start;
    bool Sent;
    Bytes Message;
  } cases[] = {
      {16382 * 30, true, {0xF2, 0x7F, 0x7F}},  // 16,383 sixteenths
      {16383 * 30, false, {}},                 // 16,384
      {17000 * 30, false, {}},
  };
  for (const auto& c : cases) {
    ClearCaptured();
    // The largest tick value keeps the end beyond even the latest start.
    Song.TimeVars->EndTick = 0x7FFFFFFF;
    Song.TimeVars->CurrentTick = c.Start;
    ASSERT_TRUE(BeginPlay(0, 0));
    StopClock();
    Tick();
    auto all = Captured();
    auto spp = std::find_if(all.begin(), all.end(), [](const Bytes& m) { return m[0] == 0xF2; });
    EXPECT_EQ(spp != all.end(), c.Sent) << c.Start;
    if (c.Sent && spp != all.end()) {
      EXPECT_EQ(*spp, c.Message);
    }
    // Applies to every captured message, since a data byte of 0x80 or more would be read as a
    // status byte by the receiver.
    for (auto& m : all)
      for (size_t i = 1; i < m.size(); ++i) EXPECT_LT(m[i], 0x80) << c.Start;
  }
}

TEST_F(EngineScheduler, MtcQuarterFramesComeInOrderAtTheirRate) {
  SetThisVariable(1, 1);
  SMPTERec->Format = 3;  // 30 fps: a quarter frame every 8.33 ms
  SMPTERec->FrameRate = 30;
  SetTrack(1, {{0, 0xB0, 1, 0}, {240, 0xB0, 1, 1}});  // one second at 120 BPM
  Song.TimeVars->EndTick = 240;
  Song.TimeVars->CurrentTick = 0;
  ASSERT_TRUE(BeginPlay(0, 0));
  PlayUntilStop(5000);
  std::vector<uint8_t> pieces;
  for (auto& m : Captured())
    if (m[0] == 0xF1) pieces.push_back(m[1]);
  // One second at 30 frames and four quarter frames each makes 120 pieces; the range allows for
  // the edges of the play.
  EXPECT_GE(pieces.size(), 110u);
  EXPECT_LE(pieces.size(), 125u);
  // The high four bits number the piece, so they must run 0 to 7 over and over without a gap.
  for (size_t i = 0; i < pieces.size(); ++i) EXPECT_EQ(pieces[i] >> 4, static_cast<int>(i % 8)) << i;
  // Every full message advances the time by two frames: frames 0, 2, 4 ...
  ASSERT_GE(pieces.size(), 16u);
  EXPECT_EQ(pieces[0], 0x00);
  EXPECT_EQ(pieces[8], 0x02);
  // Piece 7 carries the frame rate code shifted left by one, with the hour's top bit below it:
  // code 3 and hour 0 give 0x76.
  EXPECT_EQ(pieces[7], 0x70 + 2 * 3);
}

// Ten minutes at 30 frames a second are 18,000 frames, but drop-frame numbering uses only 17,982
// labels for that span. The remaining 18 frames put the label at 00:10:00;18.
TEST_F(EngineScheduler, MtcInDropFrameStartsOnTheFrameItLabels) {
  SetThisVariable(1, 1);
  SMPTERec->Format = 2;  // 30 drop: ten minutes label nine times two frames that never ran
  SMPTERec->FrameRate = 30;
  const int32_t start = 600 * 240;  // ten minutes in at 120 BPM, 240 ticks a second
  SetTrack(1, {{start, 0xB0, 1, 0}, {start + 48, 0xB0, 1, 1}});
  Song.TimeVars->EndTick = start + 48;
  Song.TimeVars->CurrentTick = start;
  ASSERT_TRUE(BeginPlay(0, 0));
  PlayUntilStop(5000);
  // The first quarter frame goes out with the song's first event, long before
  // the second one 0.2 s later (counting skipped frames put it 0.6 s late).
  std::vector<Bytes> all = Captured();
  // The size of the capture stands for "not found" in both indexes, so a missing quarter frame
  // fails the assertion rather than the comparison.
  size_t firstPiece = all.size(), secondEvent = all.size();
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i][0] == 0xF1 && firstPiece == all.size()) firstPiece = i;
    if (all[i][0] == 0xB0 && all[i][2] == 1) secondEvent = i;
  }
  ASSERT_LT(firstPiece, all.size()) << "no quarter frame was sent";
  EXPECT_LT(firstPiece, secondEvent);
  // The time sent is the drop-frame label of ten minutes of frames: 00:10:00;18.
  std::vector<uint8_t> pieces;
  for (auto& m : all)
    if (m[0] == 0xF1) pieces.push_back(m[1]);
  ASSERT_GE(pieces.size(), 8u);
  // Each value is split into low and high four bits, frames first. Frame 18 is 0x12 and gives 0x02
  // and 0x11, minute 10 is 0x0A and gives 0x4A and 0x50, and the last piece holds rate code 2.
  const std::vector<uint8_t> label = {0x02, 0x11, 0x20, 0x30, 0x4A, 0x50, 0x60, 0x70 + 2 * 2};
  EXPECT_EQ(std::vector<uint8_t>(pieces.begin(), pieces.begin() + 8), label);
}

TEST_F(EngineScheduler, StatusBoxTextOfAPlayOutlivesTheNextPlay) {
  SetTrack(1, {{0, 0xB0, 1, 0}, {100000, 0xB0, 1, 1}});
  Song.TimeVars->EndTick = 200000;
  // Fetches the pending notifications and returns the text of the first shown status box. The
  // notification carries a handle, not a pointer, so the text is looked up at the moment of
  // reading.
  auto statusText = [this]() -> std::string {
    for (auto& n : Notifications())
      if (n.NotifyType == kNotifyStatusBox && n.WParam == 1) {
        const void* p = HandleTarget(static_cast<THandle>(n.LParam));
        return p ? static_cast<const char*>(p) : "(gone)";
      }
    return "(none)";
  };
  // Waiting for MIDI clock posts its text; the main thread has not read it yet.
  Song.Switches->SyncMode = 2;
  Song.TimeVars->CurrentTick = 0;
  ASSERT_TRUE(BeginPlay(0, 0));
  StopClock();
  // These notifications are fetched but their handles are left unresolved until the second play
  // has posted its own text, which is the situation under test.
  std::vector<TNotification> first = Notifications();
  // A second play, waiting for MTC, posts another text before the first is read.
  Song.Switches->SyncMode = 3;
  Song.TimeVars->CurrentTick = 0;
  ASSERT_TRUE(BeginPlay(0, 0));
  StopClock();
  const std::string second = statusText();
  Song.Switches->SyncMode = 1;
  // Memory the program allocates meanwhile must not change a posted text.
  std::vector<std::string> others;
  for (int i = 0; i < 16; ++i) others.emplace_back(22, 'x');
  std::string firstText = "(none)";
  for (auto& n : first)
    if (n.NotifyType == kNotifyStatusBox && n.WParam == 1)
      firstText = static_cast<const char*>(HandleTarget(static_cast<THandle>(n.LParam)));
  EXPECT_EQ(firstText, PS(20006)) << "the first play's text was rewritten or freed";
  EXPECT_EQ(second, PS(20007));
}

TEST_F(EngineScheduler, EveryNoteGetsItsNoteOffEvenBeyondTheQueue) {
  // 2,100 notes sounding at once: more than the note-end queue holds.
  std::vector<TEv> evs;
  // Sixteen channels times 128 notes give 2,048 different pairs. The last 52 notes wrap round and
  // strike pairs that are already sounding, so each of those needs a second note-off.
  for (int i = 0; i < 2100; ++i)
    evs.push_back({0, static_cast<uint8_t>(0x90 | (i % 16)), static_cast<uint8_t>(i / 16 % 128), 100, 2000});
  SetTrack(1, evs);
  Song.TimeVars->EndTick = 100000;
  Song.TimeVars->CurrentTick = 0;
  // The counter runs on across plays, so only its growth during this test is compared.
  const uint32_t early = EngineRingOverflows(kEngineNoteEndsSentEarly);
  ASSERT_TRUE(BeginPlay(0, 0));
  const uint32_t start = timeGetTime();
  // At the default 240 ticks a second, 200 ms is about 48 ticks, far short of the 2,000-tick note
  // length. No note can therefore reach its own end while the test waits.
  while (timeGetTime() - start < 200) {
    Notifications();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  StopClock();
  Tick();
  SendNoteOffsWithoutController123(false);
  Tick();
  int ons = 0, offs = 0;
  for (auto& m : Captured())
    if ((m[0] & 0xF0) == 0x90) (m[2] ? ons : offs)++;
  EXPECT_EQ(ons, 2100);
  EXPECT_EQ(offs, 2100);
  // The queue takes 2,048 note ends, so 2100 - 2048 = 52 have to be sent ahead of their time
  // instead of being lost.
  EXPECT_EQ(EngineRingOverflows(kEngineNoteEndsSentEarly) - early, 2100u - 2048u);
}

// Levels 30, 50 and 100 are expected as controller values 60, 100 and 127, the highest a data byte
// can hold. Track channel 2 appears as status 0xB1.
TEST_F(EngineScheduler, GainNodesSendTheirLevelsAndTheStartLevel) {
  ASSERT_TRUE(InsertTempo(0, false, 600.0));
  AssignTempo(TempoHead, TempoHead, TempoTail);
  SetTrack(1, {{0, 0xB1, 1, 0}, {600, 0xB1, 1, 1}});
  Song.TrackVars->Channel[1] = 2;
  const GainNodeElement nodes[] = {{0, 30, 0}, {240, 50, 0}, {480, 100, 0}};
  const GainNodeElement* arrays[kSongTrackCount] = {nodes};
  int32_t counts[kSongTrackCount] = {3};
  AssignGainNodeArray(arrays, counts, false, 102);
  struct TCase {
    int32_t Start;
    std::vector<Bytes> Expected;
  } cases[] = {
      {0, {{0xB1, 11, 60}, {0xB1, 11, 100}, {0xB1, 11, 127}}},
      {300, {{0xB1, 102, 100}, {0xB1, 11, 127}}},  // the level in force at the start first
  };
  for (const auto& c : cases) {
    ClearCaptured();
    Song.TimeVars->EndTick = 600;
    Song.TimeVars->CurrentTick = c.Start;
    Song.Switches->ChaseControllers = false;
    ASSERT_TRUE(BeginPlay(0, 0));
    PlayUntilStop(5000);
    std::vector<Bytes> gains;
    for (auto& m : Captured())
      if (m[0] == 0xB1 && (m[1] == 11 || m[1] == 102)) gains.push_back(m);
    EXPECT_EQ(gains, c.Expected) << c.Start;
  }
  // The node arrays are locals of this test, so the engine is given null before they go out of
  // scope.
  AssignGainNodeArray(nullptr, nullptr, true, 102);
}

// A MIDI data byte ends at 127, so the value 128 can exist in the song but not on the wire. At
// tick 240 the chase must look past the later marker 85 = 128 and still restore 85 = 20.
TEST_F(EngineScheduler, NotationMarkersAbove127AreNeitherSentNorChased) {
  ASSERT_TRUE(InsertTempo(0, false, 600.0));
  AssignTempo(TempoHead, TempoHead, TempoTail);
  // Controller 85 = 20, then the notation markers 85 = 128 and 88 = 128, and volume.
  SetTrack(1, {{0, 0xB0, 85, 20}, {0, 0x90, 60, 100, 30}, {10, 0xB0, 85, 128}, {60, 0xB0, 88, 128}, {60, 0xB0, 7, 64},
               {480, 0x90, 62, 100, 30}});
  for (int32_t start : {0, 240}) {
    ClearCaptured();
    Song.TimeVars->EndTick = 600;
    Song.TimeVars->CurrentTick = start;
    Song.Switches->ChaseControllers = true;
    ASSERT_TRUE(BeginPlay(0, 0));
    PlayUntilStop(5000);
    std::vector<Bytes> controllers;
    for (auto& m : Captured()) {
      for (size_t i = 1; i < m.size(); ++i) EXPECT_LT(m[i], 0x80) << "data byte of a message from " << start;
      if (m.size() == 3 && m[0] == 0xB0 && (m[1] == 85 || m[1] == 88 || m[1] == 7)) controllers.push_back(m);
    }
    // Played from the start, or chased to tick 240 (in controller order): the valid values only.
    std::sort(controllers.begin(), controllers.end());
    EXPECT_EQ(controllers, (std::vector<Bytes>{{0xB0, 7, 64}, {0xB0, 85, 20}})) << start;
  }
}

// Global because the hook is a lambda without captures and has no other place to record its calls.
std::vector<bool> g_waitCursorCalls;

TEST_F(EngineScheduler, ControllerChaseShowsTheWaitCursorUntilTheFirstPortIsSent) {
  ASSERT_TRUE(InsertTempo(0, false, 600.0));
  AssignTempo(TempoHead, TempoHead, TempoTail);
  SetTrack(1, {{0, 0xB0, 7, 64}, {0, 0x90, 60, 100, 30}, {480, 0x90, 62, 100, 30}});
  SetSystemWaitCursorHook([](bool on) { g_waitCursorCalls.push_back(on); });
  struct Case {
    int32_t start;
    bool chase;
    std::vector<bool> calls;
  } cases[] = {{240, true, {true, false}}, {0, true, {}}, {240, false, {}}};
  for (const Case& c : cases) {
    g_waitCursorCalls.clear();
    Song.TimeVars->EndTick = 600;
    Song.TimeVars->CurrentTick = c.start;
    Song.Switches->ChaseControllers = c.chase;
    ASSERT_TRUE(BeginPlay(0, 0));
    // Checked as soon as BeginPlay returns, so the cursor must have been shown and taken away
    // again by then.
    EXPECT_EQ(g_waitCursorCalls, c.calls) << c.start << " " << c.chase;
    PlayUntilStop(5000);
  }
  SetSystemWaitCursorHook(nullptr);
}

// Controller 1 values of a song with one value every 120 ticks (k at tick 120k).
class EngineLoops : public EngineScheduler {
 protected:
  void SetUp() override {
    EngineScheduler::SetUp();
    ASSERT_TRUE(InsertTempo(0, false, 1200.0));  // 2,400 ticks a second
    AssignTempo(TempoHead, TempoHead, TempoTail);
    std::vector<TEv> evs;
    for (int k = 0; k < 16; ++k) evs.push_back({k * 120, 0xB0, 1, static_cast<uint8_t>(k)});
    SetTrack(1, evs);
    Song.TimeVars->EndTick = 1920;
    Song.TimeVars->CurrentTick = 0;
  }
  std::vector<int> Values() {
    std::vector<int> v;
    for (auto& m : Captured())
      if (m.size() == 3 && m[0] == 0xB0 && m[1] == 1) v.push_back(m[2]);
    return v;
  }
  // Joins ranges that include both ends: {0, 7} and {4, 15} give 0 to 7 followed by 4 to 15.
  static std::vector<int> Seq(std::initializer_list<std::pair<int, int>> ranges) {
    std::vector<int> v;
    for (auto [a, b] : ranges)
      for (int k = a; k <= b; ++k) v.push_back(k);
    return v;
  }
};

TEST_F(EngineLoops, ConductorLoopWithoutRepeatJumpsOnce) {
  ASSERT_TRUE(BeginPlay(0, 0));
  // Has to take effect before the clock reaches the loop end at tick 960, about 400 ms after the
  // start. The -1 means that no other end follows.
  AssignConductorVars(480, 960, -1, false, false);  // the live window sets it while playing
  PlayUntilStop(5000);
  EXPECT_EQ(Values(), Seq({{0, 7}, {4, 15}}));
}

TEST_F(EngineLoops, ConductorNextEndReplacesTheEndAtTheFirstJump) {
  ASSERT_TRUE(BeginPlay(0, 0));
  AssignConductorVars(480, 960, 720, true, true);
  const uint32_t start = timeGetTime();
  while (timeGetTime() - start < 900) {
    Notifications();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  StopClock();
  const auto v = Values();
  // Up to the first end (960) once, then again and again up to the next end (720).
  ASSERT_GE(v.size(), 8u + 6);
  EXPECT_EQ(std::vector<int>(v.begin(), v.begin() + 8), Seq({{0, 7}}));
  // After the first jump the loop covers ticks 480 to 720, so only values 4 and 5 sound; value 6
  // lies on the end tick and is left out.
  for (size_t i = 8; i < v.size(); ++i) EXPECT_EQ(v[i], 4 + static_cast<int>((i - 8) % 2)) << i;
}

TEST_F(EngineLoops, EventsJustBeforeTheLoopEndAreSentBeforeEachJump) {
  // One more value one tick before the end: the clock moves about 2.4 ticks
  // a millisecond, so most passes reach the end without a timer tick on 959.
  std::vector<TEv> evs;
  for (int k = 0; k < 8; ++k) evs.push_back({k * 120, 0xB0, 1, static_cast<uint8_t>(k)});
  evs.push_back({959, 0xB0, 1, 99});
  SetTrack(1, evs);
  ASSERT_TRUE(BeginPlay(0, 0));
  AssignConductorVars(480, 960, -1, true, false);
  const uint32_t start = timeGetTime();
  while (timeGetTime() - start < 1000) {
    Notifications();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  StopClock();
  const auto v = Values();
  // Nine values take about 400 ms and each further pass of five takes 200 ms, so 1,000 ms hold
  // three more passes and two are required.
  ASSERT_GE(v.size(), 9u + 10);
  EXPECT_EQ(std::vector<int>(v.begin(), v.begin() + 9), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 99}));
  const int pattern[] = {4, 5, 6, 7, 99};
  for (size_t i = 9; i < v.size(); ++i) EXPECT_EQ(v[i], pattern[(i - 9) % 5]) << i;
}

TEST_F(EngineLoops, BarRepeatPlaysItsBarsAgainThenGoesOn) {
  TEngineBarChange change{};
  change.Bar = 2;  // bar 2 (ticks 480-960) twice
  change.RepeatNumBars = 1;
  // Counts the extra passes, so 1 makes the bar sound twice. The remaining fields stay zero and
  // must leave the meter alone, which the numerator check at the end confirms.
  change.NumberRepeats = 1;
  AssignBarChanges(&change, 1);
  ASSERT_TRUE(BeginPlay(0, 0));
  PlayUntilStop(5000);
  AssignBarChanges(nullptr, 0);
  EXPECT_EQ(Values(), Seq({{0, 7}, {4, 15}}));
  EXPECT_EQ(Song.MeterVars->Numerator, 4);
}

// A note-off has to match the note as it was sent, not as it stands in the track. Transposing by 5
// turns 60 into 65, and track channel 10 replaces the event's own channel, so 0x93 becomes 0x99.
// In the last case 100 + 40 = 140 is above 127 and is expected as 124.
TEST_F(EngineScheduler, StopSendsTheNoteOffsOfSoundingNotes) {
  struct TCase {
    const char* Name;
    int8_t Transpose;
    uint8_t Channel;
    uint8_t Type, Note;
    Bytes NoteOff;
  } cases[] = {
      {"plain", 0, 0, 0x90, 60, {0x90, 60, 0}},
      {"transposed", 5, 0, 0x90, 60, {0x90, 65, 0}},
      {"track channel", 0, 10, 0x93, 40, {0x99, 40, 0}},
      {"folded", 40, 2, 0x90, 100, {0x91, 124, 0}},
  };
  for (const auto& c : cases) {
    // The note lasts far longer than the 80 ms of play, so it is still sounding when the clock
    // stops.
    SetTrack(1, {{0, c.Type, c.Note, 100, 60000}, {100000, 0xB0, 1, 1}});
    Song.TrackVars->Transpose[1] = c.Transpose;
    Song.TrackVars->Channel[1] = c.Channel;
    Song.TimeVars->EndTick = 200000;
    Song.TimeVars->CurrentTick = 0;
    ClearCaptured();
    ASSERT_TRUE(BeginPlay(0, 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    // The program's stop: the clock, the idle clock, the note-offs.
    StopClock();
    // The idle clock must run before the note-offs are queued, because the play clock that would
    // have sent them has just been stopped. The wait and the short sleep let them leave before the
    // idle clock stops too.
    ASSERT_TRUE(StartIdleClock());
    SendNoteOffs(false);
    WaitForBufferToEmpty();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    StopClock();
    const auto all = Captured();
    ASSERT_FALSE(all.empty()) << c.Name;
    EXPECT_NE(std::find(all.begin(), all.end(), c.NoteOff), all.end()) << c.Name;
    const uint8_t ch = c.NoteOff[0] & 15;
    // Besides the single note-off, the channel must receive all notes off (123) and sustain pedal
    // up (64 with value 0). Only their presence is checked, not their order.
    EXPECT_NE(std::find(all.begin(), all.end(), Bytes{static_cast<uint8_t>(0xB0 | ch), 123, 0}), all.end()) << c.Name;
    EXPECT_NE(std::find(all.begin(), all.end(), Bytes{static_cast<uint8_t>(0xB0 | ch), 64, 0}), all.end()) << c.Name;
  }
}

// A soft synth that only counts what it is given.
struct TClickSynth {
  int Clicks = 0;
  // The message is packed with the status in the lowest byte and the velocity in the third, so
  // 0x642599 is a click with velocity 0x64. The data pointer brings back the object registered
  // with the function.
  static int32_t Send(void* data, uint32_t, int32_t, uint32_t msg) {
    if ((msg & 0xFF) == 0x99 && ((msg >> 16) & 0xFF) > 0) ++static_cast<TClickSynth*>(data)->Clicks;
    return 0;
  }
};

// Value 1 of selector 2 forbids the count-in on the synth, 2 allows it and 0 leaves the setting as
// it was. When it is forbidden, the clicks must move to the captured MIDI output rather than fall
// silent.
TEST_F(EngineScheduler, CountInOnASoftSynthPortFollowsThePermission) {
  struct TCase {
    const char* Name;
    std::vector<int32_t> Settings;  // values given to selector 2 in turn
    bool OnSynth;
  } cases[] = {
      {"allowed by default", {}, true},
      {"forbidden", {1}, false},
      {"0 changes nothing", {1, 0}, false},
      {"allowed again", {1, 2, 0}, true},
  };
  ASSERT_TRUE(InsertTempo(0, false, 1200.0));
  AssignTempo(TempoHead, TempoHead, TempoTail);
  SetTrack(1, {{0, 0xB0, 1, 0}, {60, 0xB0, 1, 1}});
  TClickSynth synth;
  Song.Switches->SoftSynthSend = {&TClickSynth::Send, &synth};
  Song.Switches->MetronomeOn = true;
  Song.Switches->AllowCountIn = true;
  Song.Switches->MetronomeOffAfterCountIn = true;
  MetroRec->Port = 20;
  for (const auto& c : cases) {
    // Resets the permission first, so that no case inherits the setting of the one before it.
    SetThisVariable(2, 2);
    for (int32_t v : c.Settings) SetThisVariable(2, v);
    synth.Clicks = 0;
    ClearCaptured();
    Song.TimeVars->EndTick = 100;
    Song.TimeVars->CurrentTick = 0;
    ASSERT_TRUE(BeginPlay(1, 0));
    PlayUntilStop(5000);
    int portClicks = 0;
    for (auto& m : Captured()) portClicks += m[0] == 0x99 && m[2] > 0;
    // One bar in four makes four clicks, and all of them must arrive on one side with none on the
    // other.
    EXPECT_EQ(synth.Clicks, c.OnSynth ? 4 : 0) << c.Name;
    EXPECT_EQ(portClicks, c.OnSynth ? 0 : 4) << c.Name;
  }
  SetThisVariable(2, 2);
  // The synth is a local, so its callback is removed before the test returns.
  Song.Switches->SoftSynthSend = {};
}

}  // namespace
}  // namespace vx::test

// Soft-synth MIDI per audio block: messages with their times, the pending
// note-off pool (order, blocks, a full pool that loses nothing), the
// messages that never reach a soft synth, gain envelopes as expression, the
// metronome's clicks; and what a play start sends first (patches, mixer
// values, chased controllers).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "audio/base/audio_time.h"
#include "audioengine/soft_synth_schedule.h"
#include "core/shared_records.h"
#include "engine/vxseq32.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "settings/master_tuning.h"
#include "song/event_list.h"
#include "song/gain_node_arrays.h"
#include "song/meter_map.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "song/song_audio_format.h"
#include "song/tempo_map.h"
#include "tests/settings/settings_test_support.h"

namespace vx::test {
namespace {

struct TSent {
  int Port;
  int32_t Ms;
  uint32_t Msg;
  bool Sorted = false;  // through the sorted queue (mixer values)
};
std::vector<TSent>& Sent() {
  static std::vector<TSent> s;
  return s;
}

class SoftSynthScheduleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.SetUp();
    for (int t = 1; t <= kTrackSlotCount; ++t) Song.TrackEventHeads[t] = Song.TrackEventTails[t] = nullptr;
    saved = SoftSynthScheduleHooks;
    savedLoaded = IsSoftSynthPortLoaded;
    savedRate = SongSampleRate;
    savedBits = SongFileBits;
    // A song at 1,000 samples a second whose tempo gives 1,000 ticks a
    // second: one sample is one tick, one tick is one millisecond.
    SetSongAudioFormat(1000, 16);
    ASSERT_TRUE(InitTempoMap());
    SetPpq(Song.TempoVars->PPQ);
    SoftSynthScheduleHooks.SendToSoftSynth = [](int port, int32_t ms, uint32_t msg) -> uint32_t {
      Sent().push_back({port, ms, msg});
      return 0;
    };
    SoftSynthScheduleHooks.SendToSoftSynthSorted = [](int port, int32_t ms, uint32_t msg) -> uint32_t {
      Sent().push_back({port, ms, msg, true});
      return 0;
    };
    IsSoftSynthPortLoaded = [](uint8_t port) { return port == 17; };
    Sent().clear();
    ClearPendingSynthEvents();
    Song.TrackVars->TrackType[1] = Song.TrackVars->TrackType[2] = 1;
    Song.TrackVars->PlayState[1] = Song.TrackVars->PlayState[2] = 2;
    Song.TrackVars->Port[1] = Song.TrackVars->Port[2] = 17;
    Song.TrackVars->LastUsedTrack = 2;
  }
  void TearDown() override {
    for (int t = 1; t <= 2; ++t) {
      FreeTrackEvents(t);
      ClearGainNodeArray(t);
    }
    MainOptions.SetBool(MainOpt::GainNodeOption, false);
    SoftSynthScheduleHooks = saved;
    IsSoftSynthPortLoaded = savedLoaded;
    ResetTempoMap();
    SetSongAudioFormat(savedRate, savedBits);
    env.TearDown();
  }
  // The song's resolution, its tempo keeping 1,000 ticks a second.
  static void SetPpq(int32_t ppq) {
    Song.TempoVars->PPQ = ppq;
    ASSERT_TRUE(InsertTempo(0, false, 60000.0 / ppq));
  }
  void Note(int track, int32_t tick, uint8_t note, uint16_t dur) {
    ASSERT_NE(InsertEvent(track, 0x90, note, 100, tick, dur, false), nullptr);
    ++Song.TrackVars->EventCount[track];
  }
  TSettingsEnvironment env;
  TSoftSynthScheduleHooks saved;
  bool (*savedLoaded)(uint8_t) = nullptr;
  int32_t savedRate = 0;
  uint8_t savedBits = 0;
};

TEST_F(SoftSynthScheduleTest, NoteOffsComeInTheirBlockInStartOrder) {
  Note(1, 10, 60, 300);  // ends at 310, three blocks later
  Note(2, 20, 62, 290);  // ends at 310 too, after the first
  ScheduleSynthMidiForBlock(0, 99, -1);
  ASSERT_EQ(Sent().size(), 2u);
  EXPECT_EQ(Sent()[0].Ms, 10);
  EXPECT_EQ(Sent()[1].Msg, 0x643E90u);
  ScheduleSynthMidiForBlock(100, 199, -1);
  ScheduleSynthMidiForBlock(200, 299, -1);
  EXPECT_EQ(Sent().size(), 2u);
  ScheduleSynthMidiForBlock(300, 399, -1);
  ASSERT_EQ(Sent().size(), 4u);
  EXPECT_EQ(Sent()[2].Msg, 0x003C90u);
  EXPECT_EQ(Sent()[2].Ms, 310);
  EXPECT_EQ(Sent()[3].Msg, 0x003E90u);
  EXPECT_EQ(PendingCount(), 0);
}

// 130 overlapping notes: the pool holds 120; the earliest pending note-off
// goes out at once instead of being lost.
TEST_F(SoftSynthScheduleTest, FullPoolLosesNoNoteOff) {
  for (int i = 0; i < 130; ++i) Note(1, i, static_cast<uint8_t>(i % 128), 1000);
  ScheduleSynthMidiForBlock(0, 199, -1);
  EXPECT_EQ(PendingCount(), kPendingPoolSize);
  ScheduleSynthMidiForBlock(200, 1999, -1);
  int ons = 0, offs = 0;
  for (const TSent& s : Sent()) ((s.Msg >> 16) ? ons : offs)++;
  EXPECT_EQ(ons, 130);
  EXPECT_EQ(offs, 130);
  EXPECT_EQ(PendingCount(), 0);
}

TEST_F(SoftSynthScheduleTest, OnlyChannelMessagesOfPlayingTracksReachTheSynth) {
  ASSERT_NE(InsertEvent(1, 0xD0, 50, 0, 5, 0, false), nullptr);   // channel pressure
  ASSERT_NE(InsertEvent(1, 0xB0, 85, 10, 6, 0, false), nullptr);  // controller 85
  ASSERT_NE(InsertEvent(1, 0xB0, 7, 90, 7, 0, false), nullptr);   // volume
  Song.TrackVars->EventCount[1] = 3;
  Note(2, 8, 64, 10);
  Song.TrackVars->Solo[1] = true;  // track 2 is not heard
  ScheduleSynthMidiForBlock(0, 99, -1);
  Song.TrackVars->Solo[1] = false;
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(Sent()[0].Msg, 0x5A07B0u);
}

// A track with LoopCount 2 plays its bars three times: each later pass and
// its note-offs come one loop length (whole bars) later; a block that starts
// inside a later pass picks the pass up there.
TEST_F(SoftSynthScheduleTest, LoopingTrackPlaysItsBarsOncePerPassShiftedByTheLoopLength) {
  ASSERT_TRUE(InitMeterMap());  // 4/4 from tick 0
  SetPpq(100);                  // a bar is 400 ticks
  Note(1, 10, 60, 50);
  Note(1, 250, 62, 20);
  Song.TrackVars->LoopCount[1] = 2;
  for (int64_t b = 0; b < 1600; b += 300) ScheduleSynthMidiForBlock(b, b + 299, -1);
  std::vector<std::pair<int32_t, uint32_t>> got;
  for (const TSent& m : Sent()) got.push_back({m.Ms, m.Msg});
  const std::vector<std::pair<int32_t, uint32_t>> want = {
      {10, 0x643C90u},  {60, 0x003C90u},  {250, 0x643E90u},  {270, 0x003E90u},  // the first pass
      {410, 0x643C90u}, {460, 0x003C90u}, {650, 0x643E90u},  {670, 0x003E90u},  // one bar later
      {810, 0x643C90u}, {860, 0x003C90u}, {1050, 0x643E90u}, {1070, 0x003E90u},
  };
  EXPECT_EQ(got, want);
  EXPECT_EQ(PendingCount(), 0);

  // Starting inside the second pass (a play start at 600).
  Sent().clear();
  ClearPendingSynthEvents();
  ScheduleSynthMidiForBlock(600, 899, -1);
  got.clear();
  for (const TSent& m : Sent()) got.push_back({m.Ms, m.Msg});
  EXPECT_EQ(got, (std::vector<std::pair<int32_t, uint32_t>>{
                     {650, 0x643E90u}, {670, 0x003E90u}, {810, 0x643C90u}, {860, 0x003C90u}}));
  // Past the last pass nothing sounds.
  Sent().clear();
  ClearPendingSynthEvents();
  ScheduleSynthMidiForBlock(1200, 2000, -1);
  EXPECT_TRUE(Sent().empty());
  Song.TrackVars->LoopCount[1] = 0;
}

// The synths are done at a tick only once it has reached the song end and
// the last pass of every looping track, and no note-off waits in the pool.
TEST_F(SoftSynthScheduleTest, SongIsDoneAtItsEndLoopsAndEmptyPoolOnly) {
  ASSERT_TRUE(InitMeterMap());  // 4/4 from tick 0
  SetPpq(100);                  // a bar is 400 ticks
  Note(1, 10, 60, 500);         // its note-off at 510
  UpdateSongEnd();
  ASSERT_EQ(Song.TimeVars->EndTick, 10);
  ScheduleSynthMidiForBlock(0, 99, -1);
  ASSERT_EQ(PendingCount(), 1);
  EXPECT_FALSE(SoftSynthSongDone(5));    // before the end
  EXPECT_FALSE(SoftSynthSongDone(200));  // the note-off still waits
  ScheduleSynthMidiForBlock(100, 599, -1);
  ASSERT_EQ(PendingCount(), 0);
  EXPECT_TRUE(SoftSynthSongDone(10));
  if (Song.Switches) {  // recording keeps the synths playing past the end
    Song.Switches->Recording = true;
    EXPECT_FALSE(SoftSynthSongDone(10));
    Song.Switches->Recording = false;
  }
  EXPECT_EQ(GetLongestLoopedTrackLength(), 0);
  // Played twice more, the track's one bar ends at 1,200.
  Song.TrackVars->LoopCount[1] = 2;
  EXPECT_EQ(GetLongestLoopedTrackLength(), 1200);
  EXPECT_FALSE(SoftSynthSongDone(1199));
  EXPECT_TRUE(SoftSynthSongDone(1200));
  Song.TrackVars->LoopCount[1] = 0;
}


std::vector<std::pair<int32_t, uint32_t>> SentTimesAndMessages() {
  std::vector<std::pair<int32_t, uint32_t>> got;
  for (const TSent& m : Sent()) got.push_back({m.Ms, m.Msg});
  return got;
}

// A track's gain envelope reaches its synth as controller 11 at twice the
// level (at most 127) on the track's forced channel, in the block holding
// each point, ahead of a note at the same tick; a looping track's points
// come again each pass; the option that turns gain nodes off silences them,
// and a play start later in the song picks the envelope up there.
TEST_F(SoftSynthScheduleTest, GainEnvelopeGoesAsExpressionInItsBlocks) {
  ASSERT_TRUE(InitMeterMap());  // 4/4 from tick 0
  SetPpq(100);                  // a bar is 400 ticks
  Song.TrackVars->Channel[1] = 3;
  ASSERT_NE(InsertEvent(1, 0x90, 60, 100, 150, 20, false), nullptr);
  ++Song.TrackVars->EventCount[1];
  AppendGainNodeElement(1, 0, 32, 0);
  AppendGainNodeElement(1, 150, 40, 0);
  AppendGainNodeElement(1, 250, 90, 0);
  for (int64_t b = 0; b < 400; b += 100) ScheduleSynthMidiForBlock(b, b + 99, -1);
  EXPECT_EQ(SentTimesAndMessages(), (std::vector<std::pair<int32_t, uint32_t>>{
                                        {0, 0x400BB2u},    // 2 x 32 on channel 3
                                        {150, 0x500BB2u},  // before the note at its tick
                                        {150, 0x643C92u},
                                        {170, 0x003C92u},
                                        {250, 0x7F0BB2u},  // 2 x 90 held at 127
                                    }));

  // Played once more, the points come again one bar later.
  Sent().clear();
  ClearPendingSynthEvents();
  Song.TrackVars->LoopCount[1] = 1;
  for (int64_t b = 0; b < 800; b += 100) ScheduleSynthMidiForBlock(b, b + 99, -1);
  std::vector<int32_t> gainTimes;
  for (const TSent& m : Sent())
    if ((m.Msg & 0xFFF0) == 0x0BB0) gainTimes.push_back(m.Ms);
  EXPECT_EQ(gainTimes, (std::vector<int32_t>{0, 150, 250, 400, 550, 650}));
  Song.TrackVars->LoopCount[1] = 0;

  // A play start at 200: only the point after it is still to come.
  Sent().clear();
  ClearPendingSynthEvents();
  ScheduleSynthMidiForBlock(200, 399, -1);
  EXPECT_EQ(SentTimesAndMessages(), (std::vector<std::pair<int32_t, uint32_t>>{{250, 0x7F0BB2u}}));

  Sent().clear();
  ClearPendingSynthEvents();
  MainOptions.SetBool(MainOpt::GainNodeOption, true);  // gain nodes are not played
  ScheduleSynthMidiForBlock(0, 399, -1);
  EXPECT_EQ(SentTimesAndMessages(), (std::vector<std::pair<int32_t, uint32_t>>{{150, 0x643C92u}, {170, 0x003C92u}}));
}

// The metronome on a soft synth: a click on every beat from the first beat
// at or after the run's start, with the beat's note and velocity, and its end
// the click length later; the times carry no block offset. Which runs click
// and which beats the pattern plays, as a table.
TEST_F(SoftSynthScheduleTest, MetronomeClicksOnItsSoftSynthPort) {
  ASSERT_TRUE(InitMeterMap());  // 4/4 from tick 0
  SetPpq(100);                  // a beat is 100 ticks
  const TMetroRec savedMetro = *MetroRec;
  const TMetroRec2 savedMetro2 = *MetroRec2;
  *MetroRec = TMetroRec{false, true, 17, 0x99, 0, 0, 10};
  for (int b = 1; b <= 4; ++b) {
    MetroRec2->BeatNote[b] = static_cast<uint8_t>(36 + b);
    MetroRec2->BeatVelocity[b] = static_cast<uint8_t>(110 - 10 * b);
  }
  MetroRec2->RepeatPattern = MetroRec2->ThreeBeatPattern = false;
  Song.TrackVars->LastUsedTrack = 0;
  const auto click = [](int32_t ms, int beat, bool on) {
    return std::pair<int32_t, uint32_t>{ms, 0x99u | uint32_t(36 + beat) << 8 | (on ? uint32_t(110 - 10 * beat) << 16 : 0u)};
  };
  struct TCase {
    const char* Name;
    int64_t From, To;
    bool Running, Recording, OnRecord, ThreeBeats;
    uint8_t Port;
    std::vector<std::pair<int32_t, uint32_t>> Want;
  };
  const std::vector<TCase> cases = {
      {"a bar from 0", 0, 449, true, false, false, false, 17,
       {click(0, 1, true), click(10, 1, false), click(100, 2, true), click(110, 2, false), click(200, 3, true),
        click(210, 3, false), click(300, 4, true), click(310, 4, false), click(400, 1, true), click(410, 1, false)}},
      {"from inside a beat", 150, 320, true, false, false, false, 17,
       {click(200, 3, true), click(210, 3, false), click(300, 4, true), click(310, 4, false)}},
      {"three-beat pattern repeated", 250, 449, true, false, false, true, 17,
       {click(300, 1, true), click(310, 1, false), click(400, 1, true), click(410, 1, false)}},
      {"a MIDI port", 0, 449, true, false, false, false, 1, {}},
      {"a port without a synth", 0, 449, true, false, false, false, 18, {}},
      {"the clock stopped", 0, 449, false, false, false, false, 17, {}},
      {"recording with the record click", 0, 150, false, true, true, false, 17,
       {click(0, 1, true), click(10, 1, false), click(100, 2, true), click(110, 2, false)}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Sent().clear();
    ClearPendingSynthEvents();
    Song.Switches->MetronomeOn = true;
    Song.Switches->ClockRunning = c.Running;
    Song.Switches->Recording = c.Recording;
    MetroRec->OnRecord = c.OnRecord;
    MetroRec->Port = c.Port;
    MetroRec2->RepeatPattern = MetroRec2->ThreeBeatPattern = c.ThreeBeats;
    // Blocks of 100 samples with an offset that the clicks do not take.
    for (int64_t b = c.From; b <= c.To; b += 100) ScheduleSynthMidiForBlock(b, std::min<int64_t>(b + 99, c.To), 50);
    EXPECT_EQ(SentTimesAndMessages(), c.Want);
  }
  // A block that does not continue the last one (a loop going back) starts
  // the clicks again there.
  MetroRec->Port = 17;
  MetroRec->OnRecord = false;
  MetroRec2->RepeatPattern = MetroRec2->ThreeBeatPattern = false;
  Song.Switches->Recording = false;
  Song.Switches->ClockRunning = true;
  Sent().clear();
  ClearPendingSynthEvents();
  ScheduleSynthMidiForBlock(0, 149, -1);
  ScheduleSynthMidiForBlock(0, 49, -1);
  EXPECT_EQ(SentTimesAndMessages(), (std::vector<std::pair<int32_t, uint32_t>>{
                                        click(0, 1, true), click(10, 1, false), click(100, 2, true),
                                        click(110, 2, false), click(0, 1, true), click(10, 1, false)}));
  Song.Switches->MetronomeOn = false;
  Song.Switches->ClockRunning = false;
  *MetroRec = savedMetro;
  *MetroRec2 = savedMetro2;
}

// A play start away from tick 0: the patch, the mixer values (master levels
// applied, the gain envelope's level before the start as a second
// expression), then per channel the controllers, program and pitch wheel the
// track left set before the start; later events are not chased, and the
// special controllers stay back when the INI option says so. At tick 0 only
// the patch and the mixer values go.
TEST_F(SoftSynthScheduleTest, PlayStartSendsPatchMixerValuesAndChasedControllers) {
  Song.TrackVars->Patch[1] = 7;
  Song.TrackVars->BankMSB[1] = Song.TrackVars->BankLSB[1] = 255;
  const std::vector<std::tuple<uint8_t, uint8_t, uint8_t, int32_t>> events = {
      {0xB1, 7, 100, 10}, {0xB1, 91, 50, 20}, {0xB1, 85, 3, 30}, {0xC1, 5, 0, 40}, {0xE1, 0, 0x50, 50}, {0xB1, 10, 20, 600}};
  for (const auto& [st, b, c, tick] : events) {
    ASSERT_NE(InsertEvent(1, st, b, c, tick, 0, false), nullptr);
    ++Song.TrackVars->EventCount[1];
  }
  Song.TrackVars->LastUsedTrack = 1;
  Song.MixerTable.ReverbOrAux1Send[1] = 40;
  Song.MixerTable.ChorusOrAux2Send[1] = 30;
  Song.MixerTable.ModulationOrAux3Send[1] = 20;
  Song.MixerTable.ExpressionOrAux4Send[1] = 100;
  Song.MixerTable.Volume[1] = 90;
  Song.MixerTable.Pan[1] = 64;
  AppendGainNodeElement(1, 100, 30, 0);
  Song.Switches->MasterVolume = 64;
  Song.Switches->ChaseControllers = true;
  const std::vector<uint32_t> mixer = {0x285BB1u, 0x1E5DB1u, 0x1401B1u, 0x640BB1u, 0x3C0BB1u, 0x2D07B1u, 0x400AB1u};
  const auto run = [&](int32_t tick, uint8_t disableSpecial) {
    Sent().clear();
    Song.TimeVars->CurrentTick = tick;
    Ini.DisableSpecialControllers = disableSpecial;
    ChaseSoftSynthControllers();
    std::vector<uint32_t> direct, sorted;
    for (const TSent& m : Sent()) {
      EXPECT_EQ(m.Port, 17);
      EXPECT_EQ(m.Ms, 0);
      (m.Sorted ? sorted : direct).push_back(m.Msg);
    }
    EXPECT_EQ(sorted, mixer);
    return direct;
  };
  // 100 under master volume 64 is 50; reverb's master is full.
  EXPECT_EQ(run(500, 0), (std::vector<uint32_t>{0x07C1u, 0x3207B1u, 0x0355B1u, 0x325BB1u, 0x05C1u, 0x5000E1u}));
  EXPECT_EQ(run(500, 1), (std::vector<uint32_t>{0x07C1u, 0x3207B1u, 0x325BB1u, 0x05C1u, 0x5000E1u}));
  // At tick 0 the gain level before the start is none. With the output
  // capture on, each message is also recorded there, in order, for port 32.
  auto ring = std::make_unique<TCaptureRing>();
  std::memset(static_cast<void*>(ring.get()), 0, sizeof(TCaptureRing));
  EnableOrDisableDLLBuffer(true, ring.get());
  Sent().clear();
  Song.TimeVars->CurrentTick = 0;
  ChaseSoftSynthControllers();
  EnableOrDisableDLLBuffer(false, nullptr);
  std::vector<uint32_t> all, captured;
  for (const TSent& m : Sent()) all.push_back(m.Msg);
  EXPECT_EQ(all, (std::vector<uint32_t>{0x07C1u, 0x285BB1u, 0x1E5DB1u, 0x1401B1u, 0x640BB1u, 0x2D07B1u, 0x400AB1u}));
  for (int i = 1; i < ring->WriteIndex.load(); ++i) {
    EXPECT_EQ(ring->Entries[i].Port, 32) << i;
    captured.push_back(static_cast<uint32_t>(ring->Entries[i].Message));
  }
  EXPECT_EQ(captured, all);
  Ini.DisableSpecialControllers = 0;
  Song.Switches->MasterVolume = 127;
  Song.Switches->ChaseControllers = false;
  Song.TrackVars->Patch[1] = -1;
}

// While routing to the soft synth is on, a track whose own port holds no
// synth (a MIDI port, or a soft-synth port left empty) plays on port 32: the
// scheduler always sends it there, the mixer and the other output senders
// only when port 32 holds a synth. A port with a synth of its own and audio
// tracks' ports stay their own.
TEST_F(SoftSynthScheduleTest, TrackOutputPortFollowsTheSoftSynthRouting) {
  static bool port32Loaded = false;
  IsSoftSynthPortLoaded = [](uint8_t port) { return port == 17 || (port == 32 && port32Loaded); };
  struct TCase {
    uint8_t Port;
    bool Route, Loaded32;
    uint8_t Want, WantScheduled;
  };
  for (const TCase& c : std::vector<TCase>{{3, false, true, 3, 3},
                                           {3, true, false, 3, 32},
                                           {3, true, true, 32, 32},
                                           {20, true, true, 32, 32},
                                           {20, false, true, 20, 20},
                                           {17, true, true, 17, 17},
                                           {0, false, false, 1, 0}}) {
    Song.TrackVars->Port[1] = c.Port;
    Song.Switches->RouteToSoftSynth = c.Route;
    port32Loaded = c.Loaded32;
    EXPECT_EQ(GetTrackOutputPort(1), c.Want) << int(c.Port) << " " << c.Route << c.Loaded32;
    EXPECT_EQ(GetSoftSynthPort(1), c.WantScheduled) << int(c.Port) << " " << c.Route << c.Loaded32;
  }
  Song.TrackVars->TrackType[1] = 2;  // an audio track keeps its audio port
  Song.TrackVars->Port[1] = 3;
  EXPECT_EQ(GetTrackOutputPort(1), 3);
  Song.TrackVars->TrackType[1] = 1;
  Song.Switches->RouteToSoftSynth = false;
  EXPECT_EQ(GetMetronomePort(), MetroRec->Port);
}
}  // namespace
}  // namespace vx::test

// Volume and gain nodes on tracks built in memory: levels at and between
// nodes, steps, recorded volume to nodes, ramps and their refusal,
// simplification, amount and percentage changes, the gain arrays handed to
// the engine library and the audio mix.
#include "editing/volume_nodes.h"

#include <cmath>
#include <string>
#include <vector>

#include "core/dialog_globals.h"
#include "core/input_state.h"
#include "core/message_catalogue.h"
#include "song/tempo_map.h"
#include "core/ui_services.h"
#include "settings/main_options.h"
#include "song/gain_node_arrays.h"
#include "song/mixer_table.h"
#include "tests/editing/editing_fixture.h"
#include "tests/support/error_box_stub.h"

namespace vx {
namespace {

bool g_ctrl = false;

class VolumeNodesTest : public test::EditingTest {
 protected:
  void SetUp() override {
    EditingTest::SetUp();
    Song.TempoVars->PPQ = 500;  // 120 BPM: one tick is one millisecond
    RecalcTempoMapMs();
    ChaseTempoToTick(0);
    FromValue = ThruValue = 0;
    Song.MixerTable.Volume[1] = 90;
    saved_ = UiServices;
    g_ctrl = false;
    UiServices.KeyIsDown = [](int key) { return key == VK_CONTROL && g_ctrl; };
    MainOptions.SetBool(MainOpt::NodeAdjustByPercent, false);
  }
  void TearDown() override {
    UiServices = saved_;
    for (int t = 1; t <= kSongTrackCount; ++t) ClearGainNodeArray(t);
    EditingTest::TearDown();
  }
  static void Node(int t, int32_t tick, uint8_t level, uint8_t number = kVolumeNodeController, uint8_t ch = 0) {
    // Nodes at one tick keep the order they are added in.
    EvRec rec{};
    rec.EventType = static_cast<uint8_t>(0xB0 + ch);
    rec.ByteB = number;
    rec.ByteC = level;
    rec.TimeStamp = tick;
    EvPntr after = nullptr;
    for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
      if (e->TimeStamp <= tick) after = e;
    if (after) InsertEventCopy(&rec, t, after, false);
    else Add(t, tick, rec.EventType, number, level);
  }
  // (tick, value) of the events of one controller in a track.
  static std::vector<std::pair<int32_t, int>> Controllers(int t, uint8_t number) {
    std::vector<std::pair<int32_t, int>> out;
    for (const auto& e : Slot(t))
      if ((std::get<1>(e) & 0xF0) == 0xB0 && std::get<2>(e) == number) out.emplace_back(std::get<0>(e), std::get<3>(e));
    return out;
  }
  using Pts = std::vector<std::pair<int32_t, int>>;
  TUiServices saved_;
};

TEST_F(VolumeNodesTest, LevelsAtAndBetweenNodesAndAfterSteps) {
  // Volume nodes 0 at 100, 100 at 110, a step 40 -> 80 at 200, and 127 at 202.
  Node(1, 100, 0);
  Node(1, 110, 100);
  Node(1, 200, 40);
  Node(1, 200, 80);
  Node(1, 202, 127);
  Add(1, 105, 0x90, 60, 100);  // a note between nodes changes nothing
  struct Case {
    int32_t tick;
    bool useDefault;
    int32_t level, afterStep;
  };
  const Case cases[] = {
      {50, false, -1, -1}, {50, true, 90, 90},     // before the first node: none, or the mixer volume
      {100, false, 0, 0},  {105, false, 50, 50},   // half way from 0 to 100
      {110, false, 100, 100}, {155, false, 70, 70},  // 100 -> 40 over 90 ticks
      {200, false, 40, 80},                          // the first node of a step, then the level after it
      {201, false, 104, 104},                        // 80 -> 127 over 2 ticks: Round(103.5) = 104
      {5000, false, 127, 127},                       // the last level holds
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tick);
    EXPECT_EQ(VolumeNodeLevelAt(1, c.tick, c.useDefault), c.level);
    EXPECT_EQ(VolumeNodeLevelAfterStep(1, c.tick), c.afterStep == -1 ? 90 : c.afterStep);
  }
  // 0 towards 127 over two ticks: one tick in is Round(63.5) = 64.
  Node(2, 0, 0);
  Node(2, 2, 127);
  EXPECT_EQ(VolumeNodeLevelAt(2, 1, false), 64);
  // Gain nodes count only for the gain envelope.
  EXPECT_EQ(GainNodeLevelAt(1, 150, false), -1);
  Node(3, 10, 64, kGainNodeController);
  Node(3, 10, 70, kGainNodeController);
  EXPECT_EQ(GainNodeLevelAt(3, 10, false), 64);
  EXPECT_EQ(GainNodeLevelAfterStep(3, 10), 70);
  EXPECT_TRUE(TrackHasGainNodes(3));
  EXPECT_FALSE(TrackHasVolumeNodes(3));
  EXPECT_TRUE(AnyTrackHasGainNodes());
  EXPECT_EQ(VolumeNodeLevelAt(4, 10, false), -1);  // an empty track
}

TEST_F(VolumeNodesTest, RecordedVolumeBecomesNodes) {
  struct Case {
    const char* name;
    Pts volume;
    bool ctrl;
    Pts nodes;
  };
  const Case cases[] = {
      // A straight ramp 10 ms apart: the inner point is left out.
      {"ramp", {{0, 0}, {10, 10}, {20, 20}}, false, {{0, 0}, {20, 20}}},
      // Two seconds apart: each jump is a step at the later event.
      {"jumps", {{0, 0}, {2000, 10}, {4000, 20}}, false, {{0, 0}, {4000, 10}, {4000, 20}}},
      // Ctrl held keeps every point.
      {"ctrl", {{0, 0}, {10, 10}, {20, 20}}, true, {{0, 0}, {10, 10}, {20, 20}}},
      // A ramp that turns round keeps its corner.
      {"corner", {{0, 0}, {10, 50}, {20, 0}}, false, {{0, 0}, {10, 50}, {20, 0}}},
      // Short small steps in one direction: the point between them goes and
      // the two count as one segment for the next test.
      {"small steps", {{0, 0}, {50, 2}, {60, 10}, {70, 11}}, false, {{0, 0}, {60, 10}, {70, 11}}},
      // A slope that keeps within the ratio on a longer ramp.
      {"ratio", {{0, 0}, {10, 10}, {20, 25}, {30, 60}}, false, {{0, 0}, {20, 25}, {30, 60}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetEventLists();
    for (const auto& [tick, v] : c.volume) Add(1, tick, 0xB0, 7, static_cast<uint8_t>(v));
    g_ctrl = c.ctrl;
    EXPECT_TRUE(TrackHasVolumeEventsButNoNodes(1));
    ConvertTrackVolumeToNodes(1);
    EXPECT_EQ(Controllers(1, kVolumeNodeController), c.nodes);
    EXPECT_EQ(Controllers(1, 7), c.volume);  // the recorded events stay
    EXPECT_FALSE(TrackHasVolumeEventsButNoNodes(1));
  }
}

TEST_F(VolumeNodesTest, ConversionInARangeKeepsNodesOutsideIt) {
  Node(1, 0, 5);
  Node(1, 500, 7);
  for (int32_t t : {100, 110, 120}) Add(1, t, 0xB2, 7, static_cast<uint8_t>(t - 100));
  ConvertVolumeEventsToNodes(1, 100, 200);
  EXPECT_EQ(Controllers(1, kVolumeNodeController), (Pts{{0, 5}, {100, 0}, {120, 20}, {500, 7}}));
  // The new nodes are on the recorded events' channel.
  for (const auto& e : Slot(1))
    if (std::get<2>(e) == kVolumeNodeController && std::get<0>(e) == 120) EXPECT_EQ(std::get<1>(e), 0xB2);
}

TEST_F(VolumeNodesTest, NodesExpandIntoControllerRampsWithoutRepeatingAPoint) {
  Node(1, 0, 0);
  Node(1, 100, 100);
  Node(1, 300, 50);
  Add(1, 150, 0xB0, 7, 33);  // an old volume event inside the range goes
  ExpandVolumeNodesToEvents(1, 0, kLastNodeTick, false);
  const Pts cc7 = Controllers(1, 7);
  // 0 -> 100 over 101 ms: one point a millisecond, 0..100; then 100 -> 50 over
  // 201 ms: 51 points 4 ms apart, the repeated first point left out.
  ASSERT_EQ(cc7.size(), 101u + 50u);
  EXPECT_EQ(cc7.front(), (std::pair<int32_t, int>{0, 0}));
  EXPECT_EQ(cc7[100], (std::pair<int32_t, int>{100, 100}));
  EXPECT_EQ(cc7[101], (std::pair<int32_t, int>{104, 99}));
  EXPECT_EQ(cc7.back(), (std::pair<int32_t, int>{300, 50}));
  for (size_t i = 1; i < cc7.size(); ++i) EXPECT_GT(cc7[i].first, cc7[i - 1].first);
  // Notes on two channels get a ramp on each.
  ResetEventLists();
  Add(2, 0, 0x90, 60);
  Add(2, 0, 0x93, 60);
  Node(2, 0, 10);
  Node(2, 2, 12);
  ExpandVolumeNodesToEvents(2, 0, kLastNodeTick, false);
  int ch0 = 0, ch3 = 0;
  for (const auto& e : Slot(2))
    if (std::get<2>(e) == 7 && (std::get<1>(e) & 0xF0) == 0xB0) (std::get<1>(e) == 0xB0 ? ch0 : ch3)++;
  EXPECT_EQ(ch0, 3);
  EXPECT_EQ(ch3, 3);
}

TEST_F(VolumeNodesTest, RampsWriteTheirStatusAndAreRefusedWhenTooLarge) {
  std::string box;
  static std::string* s_box;
  s_box = &box;
  SetErrorBoxHook([](const std::string& text, const std::string&) { *s_box = text; });
  // A pitch-wheel ramp: value low 7 bits in ByteB, high in ByteC.
  ASSERT_TRUE(AddControllerRamp(1, 0, 0, false, 2, 0xE0, 8192, 8192, 0));
  ASSERT_EQ(Slot(1).size(), 1u);
  EXPECT_EQ(Slot(1)[0], (test::Ev{0, 0xE2, 0, 64, 0}));
  // Points * selected MIDI tracks above 83,333,333: refused, nothing written.
  EXPECT_FALSE(AddControllerRamp(1, 0, 90000000, false, 0, 0xB0, 90000000, 0, 7));
  EXPECT_EQ(box, PS(6));
  EXPECT_EQ(Slot(1).size(), 1u);
  // An audio track takes controller ramps only.
  Song.TrackVars->TrackType[3] = 2;
  EXPECT_TRUE(AddControllerRamp(3, 0, 10, false, 0, 0xE0, 10, 0, 0));
  EXPECT_TRUE(Slot(3).empty());
  SetErrorBoxHook(nullptr);
}

TEST_F(VolumeNodesTest, SimplifyDropsInnerAndRepeatedNodes) {
  struct Case {
    const char* name;
    Pts nodes, left;
  };
  const Case cases[] = {
      {"inner point of a ramp", {{0, 0}, {10, 10}, {20, 20}}, {{0, 0}, {20, 20}}},
      {"repeated level", {{0, 50}, {500, 60}, {550, 60}, {2000, 10}}, {{0, 50}, {550, 60}, {2000, 10}}},
      {"the first node stays", {{0, 10}, {10, 10}}, {{0, 10}, {10, 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetEventLists();
    for (const auto& [tick, v] : c.nodes) Node(1, tick, static_cast<uint8_t>(v));
    Song.SongModified = false;
    SimplifyVolumeNodes(1, 0, kLastNodeTick);
    EXPECT_EQ(Controllers(1, kVolumeNodeController), c.left);
    EXPECT_EQ(Song.SongModified, c.left.size() != c.nodes.size());
    EXPECT_FALSE(Controllers(1, 7).empty());  // the ramps were rebuilt
  }
  // Gain nodes thin the same way and write no volume events.
  ResetEventLists();
  for (const auto& [tick, v] : Pts{{0, 0}, {10, 10}, {20, 20}}) Node(1, tick, static_cast<uint8_t>(v), kGainNodeController);
  SimplifyGainNodes(1, 0, kLastNodeTick);
  EXPECT_EQ(Controllers(1, kGainNodeController), (Pts{{0, 0}, {20, 20}}));
  EXPECT_TRUE(Controllers(1, 7).empty());
}

TEST_F(VolumeNodesTest, AdjustingByAmountOrPercent) {
  struct Case {
    bool percent;
    int32_t amount;
    int track_type;
    uint8_t number;
    std::vector<int> before, after;
  };
  const Case cases[] = {
      {false, 20, 1, kVolumeNodeController, {0, 60, 120}, {20, 80, 127}},
      {false, -70, 1, kVolumeNodeController, {0, 60, 120}, {0, 0, 50}},
      {true, 50, 1, kVolumeNodeController, {1, 3, 61, 127}, {0, 2, 30, 64}},  // halves to even
      {true, 0, 1, kVolumeNodeController, {10, 127}, {0, 0}},
      {false, 100, 1, kVolumeNodeController, {60}, {127}},
      {true, 50, 1, kGainNodeController, {100}, {50}},   // MIDI gain nodes scale
      {true, 36, 2, kGainNodeController, {100}, {127}},  // audio gain nodes always shift (dB)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.percent << " " << c.amount << " " << int(c.number));
    ResetEventLists();
    Song.TrackVars->TrackType[1] = static_cast<uint8_t>(c.track_type);
    MainOptions.SetBool(MainOpt::NodeAdjustByPercent, c.percent);
    for (size_t i = 0; i < c.before.size(); ++i)
      Node(1, static_cast<int32_t>(i) * 1000, static_cast<uint8_t>(c.before[i]), c.number);
    if (c.number == kVolumeNodeController) ChangeAllVolumeNodes(1, 0, kLastNodeTick, c.amount);
    else ChangeAllGainNodes(1, 0, kLastNodeTick, c.amount);
    std::vector<int> got;
    for (const auto& p : Controllers(1, c.number)) got.push_back(p.second);
    EXPECT_EQ(got, c.after);
  }
  // Only the nodes inside the range change.
  ResetEventLists();
  Song.TrackVars->TrackType[1] = 1;
  MainOptions.SetBool(MainOpt::NodeAdjustByPercent, false);
  Node(1, 0, 10);
  Node(1, 1000, 10);
  AdjustVolumeNodesInRange(1, 500, 2000, 5);
  EXPECT_EQ(Controllers(1, kVolumeNodeController), (Pts{{0, 10}, {1000, 15}}));
}

TEST_F(VolumeNodesTest, DeletingOneKindLeavesTheOthers) {
  Add(1, 0, 0xB0, 7, 100);
  Node(1, 0, 20);
  Node(1, 10, 30, kGainNodeController);
  Node(1, 20, 40);
  DeleteVolumeEventsInRange(1, 0, 15, true);
  EXPECT_EQ(Controllers(1, kVolumeNodeController), (Pts{{20, 40}}));
  DeleteGainNodesInRange(1, 0, kLastNodeTick);
  EXPECT_TRUE(Controllers(1, kGainNodeController).empty());
  EXPECT_EQ(Controllers(1, 7), (Pts{{0, 100}}));
  EXPECT_EQ(Song.TrackVars->EventCount[1], 2);
}

TEST_F(VolumeNodesTest, GainArraysReachTheEngineAndTheAudioMix) {
  // MIDI track 1: 30 -> 50 over 20 ms; audio track 2: +20 dB from the start.
  Node(1, 0, 30, kGainNodeController, 4);
  Node(1, 20, 50, kGainNodeController, 4);
  Song.TrackVars->TrackType[2] = 2;
  Node(2, 0, 84, kGainNodeController);
  Add(3, 0, 0x90, 60);
  MainOptions.SetBool(MainOpt::GainNodeOption, false);
  AssignGainNodesForPlayback();
  EXPECT_TRUE(GainNodesPlayed);
  ASSERT_EQ(GainNodeCounts[1], 21);  // one point a millisecond, 30..50
  EXPECT_EQ(GainNodeArrays[1][1].TimeStamp, 0);
  EXPECT_EQ(GainNodeArrays[1][1].Level, 30);
  EXPECT_EQ(GainNodeArrays[1][21].Level, 50);
  EXPECT_EQ(GainNodeArrays[1][21].Channel, 4);
  EXPECT_EQ(GainNodeCounts[3], 0);
  struct Case {
    int track;
    double tick, level, factor;
  };
  for (const Case& c : {Case{1, 10, 40, std::pow(10.0, -24 / 20.0)}, Case{1, 99, 50, std::pow(10.0, -14 / 20.0)},
                        Case{2, 0, 84, 10.0}, Case{2, 5000, 84, 10.0}, Case{3, 0, -1, 1.0}}) {
    SCOPED_TRACE(c.track * 1000 + c.tick);
    EXPECT_DOUBLE_EQ(GainArrayLevelAt(c.track, c.tick), c.level);
    EXPECT_NEAR(GainNodeFactorAt(c.track, c.tick), c.factor, 1e-9);
  }
  // Disabled in the options: nothing is played.
  MainOptions.SetBool(MainOpt::GainNodeOption, true);
  AssignGainNodesForPlayback();
  EXPECT_FALSE(GainNodesPlayed);
  EXPECT_EQ(GainNodeCounts[1], 0);
  MainOptions.SetBool(MainOpt::GainNodeOption, false);
}

}  // namespace
}  // namespace vx

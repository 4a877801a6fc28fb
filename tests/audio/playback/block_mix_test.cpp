// The per-track gain laws, the routing of tracks into the port buses, and
// the region reads of the block mix, on songs held in memory.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "audioengine/asio_buffers.h"
#include "audioengine/audio_playback.h"
#include "audioengine/plugin_audio_hooks.h"
#include "audioengine/wave_devices.h"
#include "audioengine/wave_in_record.h"
#include "song/song_audio_format.h"
#include "core/input_state.h"
#include "core/ui_services.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "settings/master_tuning.h"
#include "settings/song_settings.h"
#include "settings/transport_state.h"
#include "song/bar_changes.h"
#include "song/gain_node_arrays.h"
#include "song/meter_map.h"
#include "tests/audio/playback/playback_fixture.h"
#include "tests/support/bar_repeat.h"
#include "tests/support/error_box_stub.h"

namespace vx::test {
namespace {

class GainLaw : public PlaybackFixture {};

TEST_F(GainLaw, VolumeAndPanOnMonoAndStereoHalves) {
  struct Row {
    int slot;
    uint8_t type, pan;
    int left, right;  // levels 0..127 the dry gains come from
  } rows[] = {
      {1, 2, 0, 100, 0},   {1, 2, 1, 100, 2},   {1, 2, 63, 100, 100}, {1, 2, 64, 100, 100},
      {1, 2, 65, 98, 100}, {1, 2, 127, 0, 100},
      // Left half of a stereo track: balance lowers it above the centre.
      {1, 3, 0, 100, 0},   {1, 3, 1, 100, 0},   {1, 3, 63, 100, 0},   {1, 3, 64, 100, 0},
      {1, 3, 65, 98, 0},   {1, 3, 127, 0, 0},
      // Right half: hard right, lowered below the centre.
      {49, 3, 0, 0, 0},    {49, 3, 1, 0, 0},    {49, 3, 63, 0, 98},   {49, 3, 64, 0, 100},
      {49, 3, 65, 0, 100}, {49, 3, 127, 0, 100},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "slot " << r.slot << " type " << int(r.type) << " pan " << int(r.pan));
    Song.TrackVars->TrackType[1] = Song.TrackVars->TrackType[49] = r.type;
    Song.MixerTable.Pan[1] = r.pan;
    TrackGainVars.TrackPlayVolume[1] = 100;
    const TTrackGains g = ComputeTrackGains(r.slot, false, 1.0);
    EXPECT_DOUBLE_EQ(g.DryL, std::pow(r.left / 127.0, 2));
    EXPECT_DOUBLE_EQ(g.DryR, std::pow(r.right / 127.0, 2));
  }
}

TEST_F(GainLaw, SendsFollowTheAuxLevelsAndSendTwoIsSigned) {
  Song.TrackVars->TrackType[1] = 2;
  Song.MixerTable.Pan[1] = 64;
  TrackGainVars.TrackPlayVolume[1] = 127;
  TrackGainVars.AuxSendLevels[1] = 127;
  TrackGainVars.AuxSendLevels[2] = 100;
  Song.MixerTable.ReverbOrAux1Send[1] = 127;
  Song.MixerTable.ChorusOrAux2Send[1] = 200;  // -56 as a signed byte
  Song.MixerTable.ModulationOrAux3Send[1] = 90;
  Song.MixerTable.ExpressionOrAux4Send[1] = 90;
  TTrackGains g = ComputeTrackGains(1, false, 1.0);
  EXPECT_DOUBLE_EQ(g.SendL[0], 1.0);
  EXPECT_DOUBLE_EQ(g.SendR[1], std::pow(127 * (100 / 127.0) * (-56 / 127.0) / 127, 2));
  EXPECT_GT(g.SendR[1], 0);
  // Sends 3 and 4 feed auxes 3 and 4, which carry nothing.
  EXPECT_EQ(g.SendL[2], 0);
  EXPECT_EQ(g.SendR[3], 0);
  // No plug-in host: no aux is active.
  PrepareAuxBuses();
  EXPECT_EQ(TrackGainVars.HighestActiveAux, 1);
  EXPECT_EQ(TrackGainVars.AuxSendLevels[1], 0);
}

TEST_F(GainLaw, FloatsBecomeDeviceSamplesClipped) {
  const float in[] = {1.0f, -1.0f, 1.5f, -1.5f, 0.5f, -0.25f};
  int16_t s[6];
  FloatBufToDeviceSamples(in, s, 6);
  EXPECT_EQ(std::vector<int16_t>(s, s + 6), (std::vector<int16_t>{32767, -32768, 32767, -32768, 16384, -8192}));
  SetAudioStreamFormat(24, 2);
  uint8_t b[18];
  FloatBufToDeviceSamples(in, b, 6);
  const auto at = [&](int i) {
    int32_t v = b[3 * i] | b[3 * i + 1] << 8 | b[3 * i + 2] << 16;
    return v >= 0x800000 ? v - 0x1000000 : v;
  };
  EXPECT_EQ(at(0), 8388607);
  EXPECT_EQ(at(1), -8388608);
  EXPECT_EQ(at(2), 8388607);
  EXPECT_EQ(at(4), 4194304);
}

// Whole blocks through the buses: routing, mute and solo, master and port
// volume, mono output and clipping.
class Routing : public PlaybackFixture {
 protected:
  void MixFirstBlock() {
    ASSERT_TRUE(PrepareSongMix(0));
    MixAudioBlock(0, TrackReadBytes(), false, true);
  }
};

TEST_F(Routing, TableOfBusResults) {
  struct Row {
    const char* what;
    std::function<void(Routing&)> setup;
    int left, right, port;
  } rows[] = {
      {"one track at full volume", [](Routing& f) { f.Constant(1, 0, 8192, 5000); }, 8192, 8192, 1},
      {"muted track", [](Routing& f) {
         f.Constant(1, 0, 8192, 5000);
         Song.TrackVars->PlayState[1] = 1;
       }, 0, 0, 1},
      {"solo leaves the others out", [](Routing& f) {
         f.Constant(1, 0, 8192, 5000);
         f.Constant(2, 0, 4096, 5000);
         Song.TrackVars->Solo[2] = true;
       }, 4096, 4096, 1},
      {"master volume 64", [](Routing& f) {
         f.Constant(1, 0, 8192, 5000);
         Song.Switches->MasterVolume.store(64);
       }, 2080, 2080, 1},
      {"port volume 64", [](Routing& f) {
         f.Constant(1, 0, 8192, 5000);
         TrackGainVars.AudioPortVolume[1] = 64;
       }, 2080, 2080, 1},
      {"mono output folds a hard-left track", [](Routing& f) {
         f.Constant(1, 0, 8192, 5000);
         Song.MixerTable.Pan[1] = 0;
         SongSettings.SetByte(6476, 1);  // the mixer's "Mono"
       }, 4096, 4096, 1},
      {"clipping at +1.0", [](Routing& f) {
         f.Constant(1, 0, 30000, 5000);
         f.Constant(2, 0, 30000, 5000);
       }, 32767, 32767, 1},
      {"clipping at -1.0", [](Routing& f) {
         f.Constant(1, 0, -30000, 5000);
         f.Constant(2, 0, -30000, 5000);
       }, -32768, -32768, 1},
      {"stereo track halves", [](Routing& f) {
         f.Constant(1, 0, 8192, 5000, 3);
         f.Constant(49, 0, 4096, 5000, 3);
       }, 8192, 4096, 1},
      {"stereo track panned hard right", [](Routing& f) {
         f.Constant(1, 0, 8192, 5000, 3);
         f.Constant(49, 0, 4096, 5000, 3);
         Song.MixerTable.Pan[1] = 127;
       }, 0, 4096, 1},
      {"a port beyond the output ports plays on the last one", [](Routing& f) {
         f.Constant(1, 0, 8192, 5000);
         Song.TrackVars->Port[1] = 3;
       }, 8192, 8192, 1},
      {"subgroup ports keep their own bus", [](Routing& f) {
         MainOptions.SetBool(MainOpt::OutputPortsAsSubgroups, true);
         AudioMod.AudioOutputPortCount.store(2);
         f.Constant(1, 0, 8192, 5000);
         Song.TrackVars->Port[1] = 2;
       }, 8192, 8192, 2},
      {"a routed port beyond the outputs is heard on output 1 at its own volume", [](Routing& f) {
         MainOptions.SetBool(MainOpt::OutputPortsAsSubgroups, true);
         AudioMod.AudioOutputPortCount.store(2);
         f.Constant(1, 0, 8192, 5000);
         f.Constant(2, 0, 4096, 5000);
         Song.TrackVars->Port[1] = 5;
         TrackGainVars.AudioPortVolume[5] = 64;  // 8,192 x (64 / 127)^2 = 2,080, then with track 2 on port 1
       }, 2080 + 4096, 2080 + 4096, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TearDown();
    SetUp();
    r.setup(*this);
    Song.MixerTable.Volume[1] = Song.MixerTable.Volume[2] = 127;
    MixFirstBlock();
    EXPECT_EQ(Out(10, 0, r.port), r.left);
    EXPECT_EQ(Out(10, 1, r.port), r.right);
    if (r.port != 1) EXPECT_EQ(Out(10, 0, 1), 0);
  }
}

// The gain-node envelope scales the track at each block's tick (level 64 is
// unity, 20 levels a tenfold); while Ctrl is held (as the main thread last
// saw it) the level stays at the node before the tick instead of ramping.
TEST_F(Routing, GainNodeEnvelopeScalesTheTrackAndCtrlHoldsItAtTheNode) {
  Constant(1, 0, 2048, 40000);
  Song.MixerTable.Volume[1] = 127;
  GainNodesPlayed = true;
  ClearGainNodeArray(1);
  AppendGainNodeElement(1, 0, 64, 0);
  AppendGainNodeElement(1, 48, 84, 0);  // 0.2 s
  static bool ctrl;
  const auto savedKeys = UiServices.KeyIsDown;
  UiServices.KeyIsDown = [](int key) { return key == VK_CONTROL && ctrl; };
  for (bool held : {false, true}) {
    SCOPED_TRACE(held ? "Ctrl held" : "ramping");
    ctrl = held;
    NoteModifierKeys();
    ASSERT_TRUE(PrepareSongMix(0));
    MixAudioBlock(0, TrackReadBytes(), false, true);
    EXPECT_EQ(Out(10, 0), 2048) << "unity at the first node";
    MixAudioBlock(0, TrackReadBytes(), false, true);
    const int32_t tick = AudioPlay.MixedBlockTick;
    ASSERT_GT(tick, 0);
    ASSERT_LT(tick, 48);
    const double level = held ? 64 : 64 + 20.0 * tick / 48;
    EXPECT_NEAR(Out(10, 0), 2048 * std::pow(10.0, (level - 64) / 20), 1.0);
    StopAudioPlayback();
  }
  ctrl = false;
  NoteModifierKeys();
  UiServices.KeyIsDown = savedKeys;
  ClearGainNodeArray(1);
  GainNodesPlayed = false;
}

// While a plug-in's fault stands, each block comes out silent, the track is
// still read and the mix moves on by the block (a mixdown still reaches its
// end); cleared, the track is heard again.
TEST_F(Routing, APluginFaultSilencesTheBlocksButTheMixMovesOn) {
  Constant(1, 0, 2048, 40000);
  Song.MixerTable.Volume[1] = 127;
  const TPluginAudioHooks saved = PluginAudioHooks;
  static bool faulted;
  PluginAudioHooks.PluginFaulted = [] { return faulted; };
  faulted = true;
  ASSERT_TRUE(PrepareSongMix(0));
  const int64_t before = AudioPlay.MixPos;
  MixAudioBlock(0, TrackReadBytes(), false, true);
  EXPECT_EQ(AudioPlay.MixPos, before + TrackReadBytes());
  for (int f = 0; f < 64; ++f) ASSERT_EQ(Out(f, 0), 0) << "frame " << f;
  faulted = false;
  MixAudioBlock(0, TrackReadBytes(), false, true);
  EXPECT_EQ(Out(10, 0), 2048);
  StopAudioPlayback();
  PluginAudioHooks = saved;
}

// An aux bus in use runs through its plug-in group (49 for aux 1) once per
// block before it returns to its output; a track's inserts and the output's
// run on their own groups.
int g_auxCalls[90] = {};
TEST_F(Routing, AuxInsertsRunOnTheAuxBusBeforeItReturns) {
  for (int& c : g_auxCalls) c = 0;
  const auto savedCount = PluginHostHooks.TrackPluginCount;
  const auto savedTransform = PluginAudioHooks.Transform;
  // Aux 1 holds a plug-in that halves the bus.
  PluginHostHooks.TrackPluginCount = [](int g) { return g == 49 ? 1 : 0; };
  PluginAudioHooks.Transform = [](void* buf, int32_t& count, int32_t capacity, int g) {
    ++g_auxCalls[g];
    if (count > capacity) return false;
    float* f = static_cast<float*>(buf);
    for (int32_t i = 0; i < count / 4; ++i) f[i] *= 0.5f;
    return true;
  };
  Constant(1, 0, 8192, 5000);
  Song.MixerTable.Volume[1] = 127;
  Song.MixerTable.Pan[1] = 64;
  Song.MixerTable.ReverbOrAux1Send[1] = 127;
  MainOptions.SetByte(439, 127);  // aux 1 send
  MainOptions.SetByte(440, 127);  // aux 1 return
  ASSERT_TRUE(PrepareSongMixWithPlugins(0));
  MixAudioBlock(0, TrackReadBytes(), false, true);
  // The dry track and the halved aux return: 8,192 + 4,096.
  EXPECT_EQ(Out(10, 0), 8192 + 4096);
  EXPECT_EQ(Out(10, 1), 8192 + 4096);
  EXPECT_EQ(g_auxCalls[49], 1);
  EXPECT_EQ(g_auxCalls[1] + g_auxCalls[51], 0) << "groups without plug-ins are not run";
  StopAudioPlayback();
  // With "Realtime Effects Enabled" off no insert runs: the aux returns its
  // send as it came.
  MainOptions.SetBool(MainOpt::RealTimeEffects, false);
  ASSERT_TRUE(PrepareSongMixWithPlugins(0));
  MixAudioBlock(0, TrackReadBytes(), false, true);
  EXPECT_EQ(Out(10, 0), 8192 + 8192);
  EXPECT_EQ(g_auxCalls[49], 1);
  MainOptions.SetBool(MainOpt::RealTimeEffects, true);
  PluginHostHooks.TrackPluginCount = savedCount;
  PluginAudioHooks.Transform = savedTransform;
  MainOptions.SetByte(439, 0);
  MainOptions.SetByte(440, 0);
}

// A stereo track whose group holds plug-ins: its left half waits for the
// right, both go through the group as one block (the group told it takes
// two channels), and the result is mixed once at the track's own pan. After
// the block the VST transport moves on by its frames.
int g_splitCalls[90] = {};
int g_chansSet[90] = {};
int g_monoCalls = 0;
int32_t g_timeFrames = 0;
double g_timeTempo = 0;
TEST_F(Routing, StereoTrackHalvesRunThroughTheirGroupTogether) {
  for (int& c : g_splitCalls) c = 0;
  for (int& c : g_chansSet) c = 0;
  g_monoCalls = 0;
  const TPluginAudioHooks saved = PluginAudioHooks;
  const auto savedCount = PluginHostHooks.TrackPluginCount;
  PluginHostHooks.TrackPluginCount = [](int g) { return g == 1 ? 1 : 0; };
  PluginAudioHooks.Transform = [](void*, int32_t&, int32_t, int) {
    ++g_monoCalls;
    return true;
  };
  PluginAudioHooks.SetTrackInputNumChans = [](int chans, int g) { g_chansSet[g] = chans; };
  g_timeFrames = 0;
  PluginAudioHooks.UpdateVstTimeInfo = [](int32_t frames, double tempo) {
    g_timeFrames += frames;
    g_timeTempo = tempo;
  };
  // Interleaves the 16-bit halves into float stereo at half level.
  PluginAudioHooks.TransformSplitStereo = [](const void* l, const void* r, int32_t& count, int32_t capacity, void* out,
                                             int g) {
    ++g_splitCalls[g];
    const int32_t frames = count / 2;
    if (frames * 8 > capacity) return false;
    const auto* L = static_cast<const int16_t*>(l);
    const auto* R = static_cast<const int16_t*>(r);
    auto* o = static_cast<float*>(out);
    for (int32_t i = 0; i < frames; ++i) {
      o[2 * i] = L[i] / 32768.0f * 0.5f;
      o[2 * i + 1] = R[i] / 32768.0f * 0.5f;
    }
    count = frames * 8;
    return true;
  };
  Constant(1, 0, 8192, 5000, 3);
  Constant(49, 0, 4096, 5000, 3);
  Song.MixerTable.Volume[1] = 127;
  Song.MixerTable.Pan[1] = 64;
  ASSERT_TRUE(PrepareSongMixWithPlugins(0));
  MixAudioBlock(0, TrackReadBytes(), false, true);
  EXPECT_EQ(g_chansSet[1], 2);
  EXPECT_EQ(g_splitCalls[1], 1);
  EXPECT_EQ(g_monoCalls, 0) << "no half is run on its own";
  EXPECT_EQ(g_timeFrames, TrackReadBytes() / 2) << "the VST transport moves on by the block";
  EXPECT_GT(g_timeTempo, 0.0);
  EXPECT_EQ(Out(10, 0), 4096);
  EXPECT_EQ(Out(10, 1), 2048);
  PluginAudioHooks = saved;
  PluginHostHooks.TrackPluginCount = savedCount;
}

// With the option that feeds mono audio tracks to their plug-ins as stereo,
// a mono track's group is told it takes two channels and gets the one block
// as both halves (left, right and output the same buffer); without it the
// group takes one channel and runs on Transform.
int g_monoSplit = 0, g_monoPlain = 0, g_monoChans = -1;
bool g_monoAliased = false;
TEST_F(Routing, MonoTrackFedAsStereoWhenTheOptionIsOn) {
  const TPluginAudioHooks saved = PluginAudioHooks;
  const auto savedCount = PluginHostHooks.TrackPluginCount;
  PluginHostHooks.TrackPluginCount = [](int g) { return g == 1 ? 1 : 0; };
  PluginAudioHooks.SetTrackInputNumChans = [](int chans, int g) {
    if (g == 1) g_monoChans = chans;
  };
  // Float stereo out at half level, from 16-bit halves or one mono block.
  PluginAudioHooks.Transform = [](void* buf, int32_t& count, int32_t capacity, int) {
    ++g_monoPlain;
    const int32_t frames = count / 2;
    if (frames * 8 > capacity) return false;
    auto* in = static_cast<int16_t*>(buf);
    auto* o = static_cast<float*>(buf);
    for (int32_t i = frames - 1; i >= 0; --i) o[2 * i] = o[2 * i + 1] = in[i] / 32768.0f * 0.5f;
    count = frames * 8;
    return true;
  };
  PluginAudioHooks.TransformSplitStereo = [](const void* l, const void* r, int32_t& count, int32_t capacity, void* out,
                                             int) {
    ++g_monoSplit;
    g_monoAliased = l == r && r == out;
    const int32_t frames = count / 2;
    if (frames * 8 > capacity) return false;
    const auto* L = static_cast<const int16_t*>(l);
    auto* o = static_cast<float*>(out);
    for (int32_t i = frames - 1; i >= 0; --i) o[2 * i] = o[2 * i + 1] = L[i] / 32768.0f * 0.5f;
    count = frames * 8;
    return true;
  };
  Constant(1, 0, 8192, 5000);
  Song.MixerTable.Volume[1] = 127;
  Song.MixerTable.Pan[1] = 64;
  struct Case {
    bool option;
    int chans, split, plain;
  };
  for (const Case c : {Case{true, 2, 1, 0}, Case{false, 1, 0, 1}}) {
    SCOPED_TRACE(c.option ? "option on" : "option off");
    g_monoSplit = g_monoPlain = 0;
    g_monoChans = -1;
    g_monoAliased = false;
    MainOptions.SetBool(MainOpt::MonoEffectsInStereo, c.option);
    ASSERT_TRUE(PrepareSongMixWithPlugins(0));
    MixAudioBlock(0, TrackReadBytes(), false, true);
    EXPECT_EQ(g_monoChans, c.chans);
    EXPECT_EQ(g_monoSplit, c.split);
    EXPECT_EQ(g_monoPlain, c.plain);
    if (c.option) EXPECT_TRUE(g_monoAliased) << "the one block is left, right and output";
    EXPECT_EQ(Out(10, 0), 4096);
    EXPECT_EQ(Out(10, 1), 4096);
    StopAudioPlayback();
  }
  MainOptions.SetBool(MainOpt::MonoEffectsInStereo, false);
  PluginAudioHooks = saved;
  PluginHostHooks.TrackPluginCount = savedCount;
}

// A soft synth's rendered block goes to output 1 and, by its two aux-1 send
// gains, into aux 1 (which returns through its inserts); aux 2's pair at 0
// sends nothing there.
int g_synthAuxCalls[90] = {};
TEST_F(Routing, SoftSynthFeedsAux1ByItsSendGains) {
  for (int& c : g_synthAuxCalls) c = 0;
  const TPluginAudioHooks saved = PluginAudioHooks;
  const auto savedCount = PluginHostHooks.TrackPluginCount;
  const auto savedLoaded = IsSoftSynthPortLoaded;
  PluginHostHooks.TrackPluginCount = [](int g) { return g == 49 || g == 50 || g == 67 ? 1 : 0; };
  IsSoftSynthPortLoaded = [](uint8_t port) { return port == 17; };
  // The synth renders 0.25 on both channels; the aux inserts pass the bus on.
  PluginAudioHooks.Transform = [](void* buf, int32_t& count, int32_t, int g) {
    ++g_synthAuxCalls[g];
    if (g == 67) std::fill_n(static_cast<float*>(buf), count / 4, 0.25f);
    return true;
  };
  PluginAudioHooks.SynthAuxSendGains = [](int g, double gains[4]) {
    if (g != 67) return false;
    gains[0] = 0.5, gains[1] = 0.25, gains[2] = 0, gains[3] = 0;
    return true;
  };
  MainOptions.SetByte(439, 127);  // aux 1 send
  MainOptions.SetByte(440, 127);  // aux 1 return
  MainOptions.SetByte(441, 127);  // aux 2 send
  MainOptions.SetByte(442, 127);  // aux 2 return
  ASSERT_TRUE(PrepareSongMixWithPlugins(0));
  MixAudioBlock(0, TrackReadBytes(), false, true);
  EXPECT_EQ(g_synthAuxCalls[67], 1);
  EXPECT_EQ(g_synthAuxCalls[49], 1);
  // Dry 0.25 plus aux 1's return: 0.125 left, 0.0625 right; all of it with
  // the synths' headroom.
  EXPECT_EQ(Out(10, 0), static_cast<int16_t>((0.25 + 0.125) * kSoftSynthHeadroom * 32768));
  EXPECT_EQ(Out(10, 1), static_cast<int16_t>((0.25 + 0.0625) * kSoftSynthHeadroom * 32768));
  StopAudioPlayback();
  // Without send gains (group being changed) the synth is heard dry only.
  PluginAudioHooks.SynthAuxSendGains = [](int, double*) { return false; };
  ASSERT_TRUE(PrepareSongMixWithPlugins(0));
  MixAudioBlock(0, TrackReadBytes(), false, true);
  EXPECT_EQ(Out(10, 0), static_cast<int16_t>(0.25 * kSoftSynthHeadroom * 32768));
  EXPECT_EQ(Out(10, 1), static_cast<int16_t>(0.25 * kSoftSynthHeadroom * 32768));
  StopAudioPlayback();
  for (uint32_t b : {439u, 440u, 441u, 442u}) MainOptions.SetByte(b, 0);
  PluginAudioHooks = saved;
  PluginHostHooks.TrackPluginCount = savedCount;
  IsSoftSynthPortLoaded = savedLoaded;
}

class RegionReads : public PlaybackFixture {
 protected:
  // Ramp samples: value = index (mod 30000), so any misplaced byte shows.
  static std::vector<int16_t> Ramp(int n, int from = 0) {
    std::vector<int16_t> v(size_t(n), 0);
    for (int i = 0; i < n; ++i) v[size_t(i)] = int16_t((from + i) % 30000 + 1);
    return v;
  }
  // Mixes blocks from the tick and returns port 1's left channel.
  std::vector<int16_t> Play(int32_t tick, int blocks) {
    std::vector<int16_t> out;
    EXPECT_TRUE(PrepareSongMix(tick));
    const int frames = TrackReadBytes() / 2;
    for (int b = 0; b < blocks; ++b) {
      MixAudioBlock(0, TrackReadBytes(), false, true);
      for (int f = 0; f < frames; ++f) out.push_back(Out(f, 0));
    }
    return out;
  }
  void SetUp() override {
    PlaybackFixture::SetUp();
    AudioMod.MMEBlockBytes = 8192;  // 4,096 frames a block
    Song.MixerTable.Volume[1] = 127;
  }
};

TEST_F(RegionReads, RampComesOutSampleExactWithEveryReadAheadSize) {
  // 10,000 samples: the region ends inside the third block.
  for (int32_t bufferBytes : {0, 8192, 12000, 65536}) {
    SCOPED_TRACE(bufferBytes);
    TearDown();
    SetUp();
    Ini.TrackBufferBytes = bufferBytes;
    Region(1, 0, Wave("ramp", Ramp(10000)), 20000);
    const std::vector<int16_t> out = Play(0, 3);
    const std::vector<int16_t> ramp = Ramp(10000);
    ASSERT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 10000), ramp);
    EXPECT_EQ(out[10000], 0);
    EXPECT_EQ(AudioPlay.TracksStillPlaying, 0);
  }
}

TEST_F(RegionReads, RegionsGapsAndStartPositions) {
  Ini.TrackBufferBytes = 65536;
  // Tick 12 is sample 2,205; tick 24 sample 4,410.
  Region(1, 0, Wave("a", Ramp(2000)), 4000);
  Region(1, 12, Wave("b", Ramp(1000, 5000)), 2000);
  Region(1, 24, Wave("c", Ramp(3000, 9000)), 6000);
  std::vector<int16_t> out = Play(0, 2);
  EXPECT_EQ(out[1999], 2000);
  EXPECT_EQ(out[2000], 0);  // the gap
  EXPECT_EQ(out[2204], 0);
  EXPECT_EQ(out[2205], 5001);  // the next region in the same block
  EXPECT_EQ(out[3204], 6000);
  EXPECT_EQ(out[3205], 0);
  EXPECT_EQ(out[4409], 0);
  EXPECT_EQ(out[4410], 9001);  // a region starting in the next block
  EXPECT_EQ(out[7409], 12000);

  // A restart on the second region's start tick.
  StopAudioPlayback();
  const int32_t tick = 12;
  out = Play(tick, 1);
  EXPECT_EQ(out[0], 5001);
  // A restart inside the second region.
  StopAudioPlayback();
  ChasePlaybackTempoSegment(13);
  const int64_t sample = PlaybackSegmentTicksToFileBytes64(13) / 2;  // through whole milliseconds: 2,381
  out = Play(13, 1);
  EXPECT_EQ(out[0], 5001 + sample - 2205);
}

TEST_F(RegionReads, RestOfASplitBlockContinuesIntoTheNextRegion) {
  Ini.TrackBufferBytes = 65536;
  Region(1, 0, Wave("a", Ramp(2100)), 4200);
  Region(1, 12, Wave("b", Ramp(1000, 5000)), 2000);  // from sample 2,205
  ASSERT_TRUE(PrepareSongMix(0));
  // A block made in two parts, as after a jump inside it: the second part
  // meets the end of the first region and goes on into the next one.
  MixAudioBlock(0, 4096, false, true);
  EXPECT_EQ(AudioPlay.MixPos, 0);
  MixAudioBlock(4096, 4096, false, true);
  EXPECT_EQ(AudioPlay.MixPos, 8192);
  EXPECT_EQ(Out(2047, 0), 2048);
  EXPECT_EQ(Out(2099, 0), 2100);
  EXPECT_EQ(Out(2100, 0), 0);
  EXPECT_EQ(Out(2205, 0), 5001);
  EXPECT_EQ(Out(3204, 0), 6000);
}

// A repeated bar is spliced into the stream sample-exact: the block that
// crosses the section's end plays its first part up to the end and the rest
// from the section's start, with nothing lost or doubled; the last pass plays
// on into the next bar. Loop playback splices its range the same way, pass
// after pass, in place of the bar repeats.
TEST_F(RegionReads, BarRepeatsSpliceTheStreamAtTheSectionEnd) {
  ASSERT_TRUE(InitMeterMap());
  const int32_t barSamples = 88200;  // a 4/4 bar of 480 ticks at 240 ticks a second
  ASSERT_EQ(MeasureToTick(2), 480);
  struct Case {
    const char* what;
    int32_t blockBytes, repeats;
    bool loop;  // bar 2 as the song's loop, with the repeat still set
  };
  const Case cases[] = {
      {"the end inside a block, played twice", 8192, 1, false},
      {"the end on a block edge, played three times", 8820, 2, false},
      {"the loop of bar 2, five passes seen", 8192, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    ASSERT_TRUE(InitMeterMap());
    ClearBarChanges();
    Ini.TrackBufferBytes = 65536;
    WaveDev.CurrentBlockFileBytes = c.blockBytes;
    const std::vector<int16_t> ramp = Ramp(3 * barSamples);
    Region(1, 0, Wave("bars", ramp), 6 * barSamples);
    SetBarRepeat(2, 1, c.repeats);
    AudioPlay.PlayRun.Loop = c.loop;
    SongSettings.SetInt32(6424, 480);  // the loop the transport chose
    SongSettings.SetInt32(6428, 960);

    ASSERT_TRUE(PrepareSongMix(0));
    PrepareRepeats(0);
    ASSERT_EQ(AudioPlay.RepeatStartTickMME, 480);
    std::vector<int16_t> expected(ramp.begin(), ramp.begin() + barSamples);
    for (int p = 0; p <= (c.loop ? 4 : c.repeats); ++p)
      expected.insert(expected.end(), ramp.begin() + barSamples, ramp.begin() + 2 * barSamples);
    if (!c.loop) expected.insert(expected.end(), ramp.begin() + 2 * barSamples, ramp.end());
    std::vector<int16_t> out;
    const int frames = c.blockBytes / 2;
    while (out.size() < expected.size() + size_t(frames)) {
      MixSongBlock(TrackReadBytes());
      for (int f = 0; f < frames; ++f) out.push_back(Out(f, 0));
    }
    ASSERT_EQ(std::vector<int16_t>(out.begin(), out.begin() + std::ptrdiff_t(expected.size())), expected);
    if (c.loop) {
      EXPECT_EQ(AudioPlay.RepeatStartTickMME, 480) << "the loop plays on";
      EXPECT_EQ(AudioPlay.RepeatPassCountMME, 5);
      // Started beyond the loop's end, the first block jumps to its start
      // at once, as the engine does.
      StopAudioPlayback();
      ASSERT_TRUE(PrepareSongMix(1200));
      PrepareRepeats(1200);
      EXPECT_EQ(RepeatSplitOffset(TrackReadBytes()), 0);
      MixSongBlock(TrackReadBytes());
      EXPECT_EQ(Out(0, 0), ramp[size_t(barSamples)]);
    } else {
      EXPECT_EQ(out[expected.size()], 0) << "the region has ended";
      EXPECT_EQ(AudioPlay.RepeatStartTickMME, std::numeric_limits<int32_t>::max()) << "no section is left";
      EXPECT_EQ(AudioPlay.TracksStillPlaying, 0);
    }
    AudioPlay.PlayRun.Loop = false;
    WaveDev.CurrentBlockFileBytes = 0;
    ClearBarChanges();
  }
}

// A section shorter than four blocks would let one block cross its end twice:
// it is lengthened to four blocks (from its start), for the loop and for a
// bar repeat alike, and spliced sample-exact at that end.
TEST_F(RegionReads, ASectionShorterThanFourBlocksIsLengthenedToFour) {
  ASSERT_TRUE(InitMeterMap());
  const int32_t start = 88200;  // tick 480
  const int32_t section = 4 * 4096;  // four blocks of 4,096 frames
  struct Case {
    const char* what;
    bool loop;
    int32_t plays;  // of the bar repeat
  };
  for (const Case& c : {Case{"the loop of 0.1 s", true, 0}, Case{"a repeat of 0.1 s played three times", false, 3}}) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Ini.TrackBufferBytes = 65536;
    const std::vector<int16_t> ramp = Ramp(4 * start);
    Region(1, 0, Wave("short", ramp), 8 * start);
    AudioPlay.PlayRun.Loop = c.loop;
    SongSettings.SetInt32(6424, 480);
    SongSettings.SetInt32(6428, 504);  // 4,410 samples: not much more than one block
    ASSERT_TRUE(PrepareSongMix(0));
    PrepareRepeats(0);
    if (!c.loop) {
      AudioPlay.PlaybackRepeats = {{480, 504, c.plays}};
      AudioPlay.RepeatStartTickMME = 480;
    }
    EXPECT_EQ(RepeatEndFileBytes(480, TrackReadBytes()), 2 * int64_t(start + section));
    std::vector<int16_t> expected(ramp.begin(), ramp.begin() + start);
    for (int p = 0; p < (c.loop ? 5 : c.plays); ++p)
      expected.insert(expected.end(), ramp.begin() + start, ramp.begin() + start + section);
    if (!c.loop) expected.insert(expected.end(), ramp.begin() + start + section, ramp.begin() + 2 * start);
    std::vector<int16_t> out;
    while (out.size() < expected.size()) {
      MixSongBlock(TrackReadBytes());
      for (int f = 0; f < 4096; ++f) out.push_back(Out(f, 0));
    }
    ASSERT_EQ(std::vector<int16_t>(out.begin(), out.begin() + std::ptrdiff_t(expected.size())), expected);
    AudioPlay.PlayRun.Loop = false;
  }
}

// The transport's loop of less than four blocks ends where four blocks of
// the coming start end: the first tick at or after them, so that the section
// the playback derives from the ticks is the same length.
TEST_F(RegionReads, AShortLoopEndsAtTheFirstTickAfterFourBlocks) {
  // 367.5 bytes a tick: four 8,192-byte blocks are 89.2 ticks.
  EXPECT_EQ(LengthenShortLoop(480, 960), 960) << "long enough";
  EXPECT_EQ(LengthenShortLoop(480, 504), 570);
  EXPECT_GE(RepeatStartFileBytes(570) - RepeatStartFileBytes(480), 4 * 8192);
  EXPECT_LT(RepeatStartFileBytes(569) - RepeatStartFileBytes(480), 4 * 8192);
  EXPECT_EQ(LengthenShortLoop(0, 91), 91) << "already four blocks";
  // Played at half speed the blocks are 2,048 bytes: 22.3 ticks.
  AudioPlay.PlayRun.Speed = 0.5;
  EXPECT_EQ(LengthenShortLoop(480, 490), 503);
  AudioPlay.PlayRun.Speed = 1.0;
  // With the option for gain envelopes and a gain node on a track: 1,024
  // bytes, 11.1 ticks.
  MainOptions.SetBool(MainOpt::SmallerBuffersWithGainNodes, true);
  EXPECT_EQ(LengthenShortLoop(480, 490), 570) << "no gain node";
  ASSERT_NE(InsertEvent(2, 0xB0, 102, 64, 0, 0, false), nullptr);
  EXPECT_EQ(LengthenShortLoop(480, 490), 492);
  MainOptions.SetBool(MainOpt::SmallerBuffersWithGainNodes, false);
  EXPECT_EQ(LengthenShortLoop(480, 490), 570);
  // On the driver path the refill reads 4,096-frame blocks from a 256-frame
  // buffer, 8,192 frames from an 8,192-frame one.
  MainOptions.SetByte(MainOpt::AudioDriver, 1);
  const int32_t savedFrames = AsioBufs.AsioBufferFrames;
  AsioBufs.AsioBufferFrames = 256;
  EXPECT_EQ(LengthenShortLoop(480, 504), 570);
  AsioBufs.AsioBufferFrames = 8192;
  EXPECT_EQ(LengthenShortLoop(480, 504), 659);  // 65,536 bytes: 178.3 ticks
  AsioBufs.AsioBufferFrames = savedFrames;
  MainOptions.SetByte(MainOpt::AudioDriver, 0);
}

TEST_F(RegionReads, FirstRegionAfterTheBlockAndStopAtThru) {
  Ini.TrackBufferBytes = 65536;
  Region(1, 24, Wave("late", Ramp(8000)), 16000);
  std::vector<int16_t> out = Play(0, 1);
  EXPECT_EQ(std::count(out.begin(), out.end(), 0), 4096);
  EXPECT_EQ(AudioPlay.TracksStillPlaying, 1);

  StopAudioPlayback();
  AudioPlay.StopAtThruMode = true;
  AudioPlay.StopAtThruTick = 36;  // sample 6,615
  out = Play(0, 3);
  AudioPlay.StopAtThruMode = false;
  EXPECT_EQ(out[6614], 6615 - 4410);
  EXPECT_EQ(out[6615], 0);
  EXPECT_EQ(AudioPlay.ThruReached, 1);
}

TEST_F(RegionReads, MutedTrackKeepsItsBufferEmptyAndRecordTrackIsSilent) {
  Ini.TrackBufferBytes = 65536;
  Region(1, 0, Wave("m", Ramp(28000)), 56000);
  ASSERT_TRUE(PrepareSongMix(0));
  Song.TrackVars->PlayState[1] = 1;
  MixAudioBlock(0, TrackReadBytes(), false, true);
  EXPECT_EQ(Out(5, 0), 0);
  Song.TrackVars->PlayState[1] = 2;
  MixAudioBlock(0, TrackReadBytes(), false, true);
  EXPECT_EQ(Out(0, 0), 4097);  // unmuted: read again from the current position

  // Recording on the track without punch-in: silence; with punch-in it plays.
  Song.TrackVars->RecordTrack = 1;
  Song.Switches->Recording.store(true);
  MixAudioBlock(0, TrackReadBytes(), false, true);
  EXPECT_EQ(Out(0, 0), 0);
  Song.Switches->PunchOn.store(true);
  MixAudioBlock(0, TrackReadBytes(), false, true);
  EXPECT_EQ(Out(0, 0), 3 * 4096 + 1);
  // With punch-in only the punch range of the block is silent: ticks 95 up
  // to the tick after 96 lie in the block from sample 16,384.
  Song.TimeVars->PunchIn = 95;
  Song.TimeVars->PunchOut = 96;
  ChasePlaybackTempoSegment(0);
  const int64_t in = PlaybackSegmentTicksToFileBytes64(95) / 2 - 16384;
  const int64_t out = PlaybackSegmentTicksToFileBytes64(97) / 2 - 16384;
  MixAudioBlock(0, TrackReadBytes(), false, true);
  EXPECT_EQ(Out(int(in) - 1, 0), 16384 + in);
  EXPECT_EQ(Out(int(in), 0), 0);
  EXPECT_EQ(Out(int(out) - 1, 0), 0);
  EXPECT_EQ(Out(int(out), 0), 16384 + out + 1);
  // A take of mixer moves only (the mixer's record button) leaves the record
  // track heard without punch-in.
  Song.Switches->PunchOn.store(false);
  SongSettings.SetByte(kRecordOnlyMixerMoves, 1);
  MixAudioBlock(0, TrackReadBytes(), false, true);
  EXPECT_EQ(Out(0, 0), 5 * 4096 + 1);
  SongSettings.SetByte(kRecordOnlyMixerMoves, 0);
  Song.Switches->Recording.store(false);
}

TEST_F(RegionReads, MissingAndShortFilesPlaySilenceWithOneMessagePerTrack) {
  static std::vector<std::string> shown;
  shown.clear();
  const TErrorBoxHook old = SetErrorBoxHook([](const std::string& text, const std::string&) { shown.push_back(text); });
  Ini.TrackBufferBytes = 0;
  Region(1, 0, dir_ + "gone.wav", 40000);
  Region(2, 0, Wave("short", Ramp(100)), 40000);  // says 20,000 samples, holds 100
  Region(3, 0, Wave("fine", Ramp(20000)), 40000);
  Song.MixerTable.Volume[2] = Song.MixerTable.Volume[3] = 127;
  Song.MixerTable.Pan[3] = 0;  // track 3 alone on the left
  Song.MixerTable.Pan[1] = Song.MixerTable.Pan[2] = 127;
  const std::vector<int16_t> out = Play(0, 4);
  SetErrorBoxHook(old);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NE(shown[0].find("gone.wav"), std::string::npos);
  EXPECT_NE(shown[1].find("Tr:2"), std::string::npos);
  EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 16384), Ramp(16384));
}

// "Use 16-bit I/O" narrows a 24-bit song's device samples on the wave devices
// only: through the JACK driver playback and recording keep 24 bits.
TEST_F(Routing, SixteenBitIoOptionActsOnTheWaveDevicesOnly) {
  // Without devices the starts may show why; nothing here looks at that.
  const TErrorBoxHook old = SetErrorBoxHook([](const std::string&, const std::string&) {});
  struct Row {
    uint8_t driver;
    bool force;
    uint8_t songBits, ioBits;
  } rows[] = {{0, true, 24, 16}, {0, false, 24, 24}, {0, true, 16, 16}, {1, true, 24, 24}, {1, false, 24, 24}};
  const uint8_t savedBits = SongFileBits;
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "driver " << int(r.driver) << ", option " << r.force);
    MainOptions.SetByte(MainOpt::AudioDriver, r.driver);
    MainOptions.SetBool(MainOpt::Force16BitAudio, r.force);
    SongFileBits = r.songBits;
    IOBits = 0;
    StartAudioPlayback(false);
    EXPECT_EQ(IOBits, r.ioBits) << "playback";
    StopAudioPlayback();
    IOBits = 0;
    StartWaveIn(0);
    EXPECT_EQ(IOBits, r.ioBits) << "recording";
    StopWaveIn();
  }
  SetErrorBoxHook(old);
  SongFileBits = savedBits;
  MainOptions.SetByte(MainOpt::AudioDriver, 0);
  MainOptions.SetBool(MainOpt::Force16BitAudio, false);
}

}  // namespace
}  // namespace vx::test

// The mixer's MIDI as the capture device receives it: per-track controllers
// by change code, the master walks and their pair marking, tuning RPNs, GS
// data sets, recorded moves and values reported back by playback.
#include <gtest/gtest.h>

#include <memory>

#include "audioengine/soft_synth_schedule.h"
#include "engine/vxseq32.h"
#include "mixer/mixer_buses.h"
#include "mixer/mixer_output.h"
#include "platform/plugins/lv2_host.h"
#include "plugins/plugin_host.h"
#include "plugins/transform_graph.h"
#include "settings/settings_hooks.h"
#include "song/mixer_table.h"
#include "tests/engine/engine_fixture.h"
#include "transport/recorded_takes.h"
#include "vx_test_paths.h"

namespace vx::test {
namespace {

// Runs before lilv's world loads: the repo's test synth and the system's plug-ins.
const bool g_lv2Path = [] {
  setenv("LV2_PATH", VX_TEST_LV2_DIR ":/usr/lib/lv2:/usr/lib/x86_64-linux-gnu/lv2", 1);
  return true;
}();

class MixerOutputTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    InitMixerTable();
    ResetMixerTableDefaults();
    ResetMixerMasterDefaults();
    MixOut.MixerMasterSettings.DeviceId = 17;
    PortVars->SynthSysexPort = 1;
    Song.Switches->MasterVolume = Song.Switches->MasterReverb = Song.Switches->MasterChorus = 127;
    for (int t = 1; t <= 48; ++t) Song.TrackVars->TrackType[t] = 1;
    // The lists an earlier test linked are freed: no track holds events.
    for (int t = 1; t <= kTrackSlotCount; ++t) {
      Song.TrackEventHeads[t] = Song.TrackEventTails[t] = nullptr;
      Song.TrackVars->EventCount[t] = 0;
    }
    ResetTakeState();
  }
  void TearDown() override {
    Song.Switches->Recording = false;
    Song.Switches->ClockRunning = false;
    ResetTakeState();
    EngineTest::TearDown();
  }
  std::vector<Bytes> Sent() {
    Tick();
    auto all = Captured();
    ClearCaptured();
    return all;
  }
  // Moves recorded so far as (type, b, c, tick).
  static std::vector<std::array<int, 4>> Moves() {
    std::vector<std::array<int, 4>> out;
    for (EvRec* e = Takes.RecordedMixerMoves.Head; e; e = e->next) out.push_back({e->EventType, e->ByteB, e->ByteC, e->TimeStamp});
    return out;
  }
};

TEST_F(MixerOutputTest, ChangeCodesSendTheirControllerOnTheTracksChannel) {
  SetTrack(3, {{0, 0x92, 60, 100}});  // channel 3 from the first event
  Song.MixerTable.Volume[3] = 90;
  Song.MixerTable.Pan[3] = 0;
  Song.MixerTable.ReverbOrAux1Send[3] = 55;
  Song.MixerTable.ChorusOrAux2Send[3] = 12;
  Song.MixerTable.ModulationOrAux3Send[3] = 5;
  Song.MixerTable.ExpressionOrAux4Send[3] = 99;
  struct Case { int code; Bytes want; } cases[] = {
      {kMixVolume, {0xB2, 7, 90}},     {kMixPan, {0xB2, 10, 0}},          {kMixReverb, {0xB2, 91, 55}},
      {kMixChorus, {0xB2, 93, 12}},    {kMixModulation, {0xB2, 1, 5}},    {kMixExpression, {0xB2, 11, 99}},
  };
  for (const auto& c : cases) {
    Song.SongModified = false;
    SendTrackMixerChange(3, c.code);
    EXPECT_EQ(Sent(), std::vector<Bytes>{c.want}) << "code " << c.code;
    EXPECT_TRUE(Song.SongModified) << "code " << c.code;
  }
  // Audio sends, mute and solo send nothing; unknown codes change nothing.
  for (int code : std::initializer_list<int>{kMixAux1, kMixAux2, kMixAux3, kMixAux4, kMixMute, kMixSolo, 99}) {
    SendTrackMixerChange(3, code);
    EXPECT_TRUE(Sent().empty()) << "code " << code;
  }
  // An audio track's volume sends nothing; a fixed channel wins over the events'.
  Song.TrackVars->TrackType[3] = 2;
  SendTrackMixerChange(3, kMixVolume);
  EXPECT_TRUE(Sent().empty());
  Song.TrackVars->TrackType[3] = 1;
  Song.TrackVars->Channel[3] = 10;
  SendTrackMixerChange(3, kMixVolume);
  EXPECT_EQ(Sent(), (std::vector<Bytes>{{0xB9, 7, 90}}));
}

// The change goes out from the song the caller hands over: its mixer table
// and its modified flag, not the program's song.
TEST_F(MixerOutputTest, ChangeGoesOutFromTheSongItIsGiven) {
  SetTrack(3, {{0, 0x92, 60, 100}});
  Song.MixerTable.Volume[3] = 90;
  auto other = std::make_unique<TSong>(Song);
  other->MixerTable.Volume[3] = 33;
  other->SongModified = Song.SongModified = false;
  SendTrackMixerChange(3, kMixVolume, *other);
  EXPECT_EQ(Sent(), (std::vector<Bytes>{{0xB2, 7, 33}}));
  EXPECT_TRUE(other->SongModified);
  EXPECT_FALSE(Song.SongModified);
}

TEST_F(MixerOutputTest, MasterLevelsScaleAndWalksMarkTheirPairs) {
  // Tracks 1 and 17 share port 1, channel 1; track 1 is empty.
  SetTrack(17, {{0, 0x90, 60, 100}});
  Song.MixerTable.Volume[1] = 100;
  Song.MixerTable.Volume[17] = 80;
  Song.MixerTable.ReverbOrAux1Send[1] = 40;
  Song.MixerTable.ReverbOrAux1Send[17] = 64;
  Song.Switches->MasterVolume = 64;
  SendMasterVolume(64);
  auto vol = Sent();
  ASSERT_FALSE(vol.empty());
  EXPECT_EQ(vol[0], (Bytes{0xB0, 7, 50}));  // round-half-even of 64/127 x 100 = 50.39
  for (const auto& m : vol) EXPECT_FALSE(m[0] == 0xB0 && m[2] == 40) << "track 17 must not send";
  EXPECT_EQ(vol.size(), 16u);  // tracks 1..16, one per channel
  Song.Switches->MasterReverb = 127;
  SendTrackReverb(1, kAllTracksChannel, 0);
  auto rev = Sent();
  ASSERT_EQ(rev.size(), 17u);  // the empty track 1 does not mark: track 17 sends too
  EXPECT_EQ(rev[0], (Bytes{0xB0, 91, 40}));
  EXPECT_EQ(rev[16], (Bytes{0xB0, 91, 64}));
  SendTrackPan(1, kAllTracksChannel, -64);
  auto pan = Sent();
  EXPECT_EQ(pan.size(), 17u);
  EXPECT_EQ(pan[0], (Bytes{0xB0, 10, 0}));
  for (int t = 1; t <= 48; ++t) EXPECT_EQ(Song.MixerTable.Pan[t], 0);
  // Channel codes other than 1..16 and 49 send nothing.
  SendTrackVolumeCC(1, 49, 100);
  SendTrackReverb(1, 20, 100);
  EXPECT_TRUE(Sent().empty());
}

// A track on a soft-synth port: its controllers go straight to the plug-in
// host's queue for the port's synth, due at once (time 0), volume, reverb and
// chorus scaled by the master levels; no MIDI port hears them.
TEST_F(MixerOutputTest, SoftSynthPortsGoToThePluginHostScaledByTheMasterLevels) {
  ASSERT_TRUE(g_lv2Path);
  TransformGraphVars.DirectShowAvailable = Lv2WorldAvailable() ? 1 : 0;
  ASSERT_EQ(TransformGraphVars.DirectShowAvailable, 1);
  TPluginHost host;
  ASSERT_TRUE(host.ChangePlugIn(68, 0, "urn:vxw:test:synth", ""));  // port 18's synth
  DXPluginHostForm = &host;
  SetTrack(5, {{0, 0x91, 60, 100}});
  Song.TrackVars->Port[5] = 18;
  Song.MixerTable.Volume[5] = 100;
  Song.MixerTable.ReverbOrAux1Send[5] = 100;
  Song.MixerTable.ChorusOrAux2Send[5] = 100;
  Song.MixerTable.Pan[5] = 20;
  Song.Switches->MasterVolume = 64;
  Song.Switches->MasterReverb = 127;
  Song.Switches->MasterChorus = 0;
  for (int code : {kMixVolume, kMixReverb, kMixChorus, kMixPan}) SendTrackMixerChange(5, code);
  std::vector<std::array<uint32_t, 2>> queued;
  for (const TMfxData& d : host.Group(68)->QueuedMfxData()) queued.push_back({uint32_t(d.m_lTime), d.m_dwData});
  const std::vector<std::array<uint32_t, 2>> want = {
      {0, 0xB1 | (7u << 8) | (50u << 16)},  // round-half-even of 64/127 x 100
      {0, 0xB1 | (91u << 8) | (100u << 16)},
      {0, 0xB1 | (93u << 8)},
      {0, 0xB1 | (10u << 8) | (20u << 16)},
  };
  EXPECT_EQ(queued, want);
  // Without a plug-in host the values go nowhere, and no MIDI port hears them.
  DXPluginHostForm = nullptr;
  SendTrackMixerChange(5, kMixVolume);
  EXPECT_TRUE(Sent().empty());

  // A patch chosen for the track goes to its synth, banks first when set.
  static std::vector<std::array<uint32_t, 3>> patches;
  patches.clear();
  const TSoftSynthScheduleHooks saved = SoftSynthScheduleHooks;
  SoftSynthScheduleHooks.SendToSoftSynth = [](int port, int32_t ms, uint32_t msg) -> uint32_t {
    patches.push_back({uint32_t(port), uint32_t(ms), msg});
    return 0;
  };
  Song.TrackVars->Patch[5] = 5;
  Song.TrackVars->BankMSB[5] = Song.TrackVars->BankLSB[5] = 255;
  SendTrackMixerChange(5, kMixPatch);
  Song.TrackVars->BankMSB[5] = 2;
  Song.TrackVars->Patch[5] = 6;
  SendTrackMixerChange(5, kMixPatch);
  SoftSynthScheduleHooks = saved;
  EXPECT_TRUE(Sent().empty());
  const std::vector<std::array<uint32_t, 3>> wantPatches = {
      {18, 0, 0xC1 | (5u << 8)}, {18, 0, 0xB1 | (2u << 16)}, {18, 0, 0xB1 | (32u << 8)}, {18, 0, 0xC1 | (6u << 8)}};
  EXPECT_EQ(patches, wantPatches);
  // The same patch on a MIDI port goes to the port, not to a synth.
  patches.clear();
  Song.TrackVars->Port[5] = 2;
  Song.TrackVars->BankMSB[5] = 255;
  SendTrackMixerChange(5, kMixPatch);
  EXPECT_TRUE(patches.empty());
}

TEST_F(MixerOutputTest, MasterTuneSendsFineTuningToEveryChannelOfPortOne) {
  SendMasterTune(-8192 + 3 * 128 + 5);
  auto all = Sent();
  ASSERT_EQ(all.size(), 64u);
  EXPECT_EQ(all[0], (Bytes{0xB0, 101, 0}));
  EXPECT_EQ(all[1], (Bytes{0xB0, 100, 1}));
  EXPECT_EQ(all[2], (Bytes{0xB0, 6, 3}));
  EXPECT_EQ(all[3], (Bytes{0xB0, 38, 5}));
  EXPECT_EQ(all[63], (Bytes{0xBF, 38, 5}));
}

TEST_F(MixerOutputTest, GSDataSetsCarryTheRolandChecksum) {
  struct { uint8_t a1, a2, a3, d, sum; } cases[] = {
      {0x40, 0x01, 0x30, 4, 0x0B}, {0x40, 0x00, 0x7F, 0x00, 0x41}, {0x40, 0x40, 0x00, 0x00, 0}, {0, 0, 0, 0, 0}};
  for (const auto& c : cases) EXPECT_EQ(RolandChecksum(c.a1, c.a2, c.a3, c.d), c.sum);
  SendChorusType(7);
  auto all = Sent();
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(all[0], (Bytes{0xF0, 0x41, 16, 0x56, 0x12, 0, 0, 5, 64, RolandChecksum(0, 0, 5, 64), 0xF7}));
  EXPECT_EQ(all[5], (Bytes{0xF0, 0x41, 16, 0x42, 0x12, 0x40, 0x01, 0x38, 8, RolandChecksum(0x40, 1, 0x38, 8), 0xF7}));
  SendReverbType(6);
  all = Sent();
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(all[4][8], 40);
  SendReverbType(8);
  SendChorusType(-1);
  EXPECT_TRUE(Sent().empty());
}

// A port whose driver never reports a data set done: the sender gives up
// after its bounded wait, frees the buffer and the next data set still goes.
TEST_F(MixerOutputTest, GSDataSetToAPortThatNeverCompletesIsFreedAndTheNextOneGoes) {
  static int deleted = 0, stalled = 0;
  static bool doneWhenFreed = true;
  deleted = stalled = 0;
  const TMixerSysexPort saved = MixerSysexPort;
  MixerSysexPort.Send = [](uint8_t, MIDIHDR* hdr) {
    ++stalled;
    hdr->dwFlags.fetch_or(MHDR_INQUEUE);  // taken, never done
    return true;
  };
  MixerSysexPort.Delete = [](MIDIHDR** hdr) {
    ++deleted;
    doneWhenFreed = ((*hdr)->dwFlags.load() & MHDR_DONE) != 0;
    (*hdr)->dwFlags.fetch_and(~MHDR_INQUEUE);
    DeleteOutBuffer(hdr);
  };
  SendGSDataSet(0x40, 0x01, 0x30, 4);
  EXPECT_EQ(stalled, 1);
  EXPECT_EQ(deleted, 1);
  EXPECT_FALSE(doneWhenFreed);
  MixerSysexPort = saved;
  EXPECT_TRUE(Sent().empty());
  SendGSDataSet(0x40, 0x01, 0x30, 5);
  const auto all = Sent();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0], (Bytes{0xF0, 0x41, 16, 0x42, 0x12, 0x40, 0x01, 0x30, 5, RolandChecksum(0x40, 1, 0x30, 5), 0xF7}));
}

TEST_F(MixerOutputTest, SendAllMixerSettingsIsTheWholeResetByteForByte) {
  SetTrack(1, {{0, 0x92, 60, 100}});  // channel 3
  Song.MixerTable.Pan[1] = 0;
  std::vector<Bytes> want;
  for (int t = 1; t <= 16; ++t) {
    const uint8_t s = static_cast<uint8_t>(0xB0 + (t == 1 ? 2 : t - 1));
    want.push_back({s, 7, 100});
    want.push_back({s, 91, 40});
    want.push_back({s, 93, 0});
    want.push_back({s, 10, static_cast<uint8_t>(t == 1 ? 0 : 64)});
  }
  auto gs = [](uint8_t model, uint8_t a1, uint8_t a2, uint8_t a3, uint8_t d, uint8_t sum) {
    return Bytes{0xF0, 0x41, 0x10, model, 0x12, a1, a2, a3, d, sum, 0xF7};
  };
  // Reverb type 4 (hall 2) and chorus type 2, with their checksums written out.
  want.push_back(gs(0x56, 0, 0, 0, 4, 0x7C));
  want.push_back(gs(0x56, 0, 0, 1, 64, 0x3F));
  want.push_back(gs(0x56, 0, 0, 2, 64, 0x3E));
  want.push_back(gs(0x56, 0, 0, 3, 64, 0x3D));
  want.push_back(gs(0x56, 0, 0, 4, 0, 0x7C));
  want.push_back(gs(0x42, 0x40, 0x01, 0x30, 4, 0x0B));
  want.push_back(gs(0x56, 0, 0, 5, 64, 0x3B));
  want.push_back(gs(0x56, 0, 0, 6, 8, 0x72));
  want.push_back(gs(0x56, 0, 0, 7, 80, 0x29));
  want.push_back(gs(0x56, 0, 0, 8, 3, 0x75));
  want.push_back(gs(0x56, 0, 0, 9, 19, 0x64));
  want.push_back(gs(0x42, 0x40, 0x01, 0x38, 2, 0x05));
  // Fine tuning at concert pitch on the tracks' channels of port 1, then the channels no track marked.
  auto rpn = [&](uint8_t ch) {
    const uint8_t s = static_cast<uint8_t>(0xB0 + ch - 1);
    for (Bytes m : {Bytes{s, 101, 0}, Bytes{s, 100, 1}, Bytes{s, 6, 64}, Bytes{s, 38, 0}}) want.push_back(m);
  };
  for (int t = 1; t <= 16; ++t) rpn(t == 1 ? 3 : static_cast<uint8_t>(t));
  rpn(1);  // no track plays on channel 1: track 1 plays on 3
  SendAllMixerSettings();
  // Data sets go out at once; channel messages at the engine's next tick.
  auto split = [](const std::vector<Bytes>& all, bool sysex) {
    std::vector<Bytes> out;
    for (const Bytes& m : all)
      if ((m[0] == 0xF0) == sysex) out.push_back(m);
    return out;
  };
  const auto sent = Sent();
  EXPECT_EQ(split(sent, true), split(want, true));
  const auto got = split(sent, false), exp = split(want, false);
  ASSERT_EQ(got.size(), exp.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], exp[i]) << "message " << i;
}

TEST_F(MixerOutputTest, MovesAreRecordedOnlyDuringATakeWithTicksThatNeverDecrease) {
  SetTrack(2, {{0, 0x91, 60, 100}});
  SendTrackMixerChange(2, kMixVolume);  // no clock: nothing recorded
  EXPECT_TRUE(Moves().empty());
  Song.Switches->ClockRunning = true;
  SendTrackMixerChange(2, kMixVolume);  // clock without recording
  EXPECT_TRUE(Moves().empty());
  Song.Switches->Recording = true;
  Song.TimeVars->CurrentTick = 480;
  Song.MixerTable.Volume[2] = 70;
  SendTrackMixerChange(2, kMixVolume);
  SendTrackMixerChange(2, kMixVolume);
  Song.TimeVars->CurrentTick = 100;  // looped back: keeps the last tick
  Song.MixerTable.Pan[2] = 10;
  SendTrackMixerChange(2, kMixPan);
  MixOut.SettingsChangedByProgram = false;
  SendTrackMixerChange(2, kMixPan);
  MixOut.SettingsChangedByProgram = true;
  const std::vector<std::array<int, 4>> want = {{0xB0, 100, 2, 480}, {0xB1, 7, 70, 480}, {0xB0, 100, 2, 480},
                                                {0xB1, 7, 70, 480},  {0xB0, 100, 2, 480}, {0xB1, 10, 10, 480}};
  EXPECT_EQ(Moves(), want);
  EXPECT_EQ(Takes.RecordedMixerMoves.Count, 6);
}

TEST_F(MixerOutputTest, ReportedValuesAreStoredWithoutSending) {
  // Tracks 4 and 5 on port 20 channel 1; track 6 on port 32 channel 1.
  for (int t : {4, 5, 6}) SetTrack(t, {{0, 0x90, 60, 100}});
  Song.TrackVars->Port[4] = Song.TrackVars->Port[5] = 20;
  Song.TrackVars->Port[6] = 32;
  auto r = UpdateControllerValues(1, 32, 4, 91, 33);
  EXPECT_EQ(r.Code, kMixReverb);
  EXPECT_TRUE(r.Tracks[4] && r.Tracks[5] && !r.Tracks[6]);
  EXPECT_EQ(Song.MixerTable.ReverbOrAux1Send[5], 33);
  EXPECT_EQ(Song.MixerTable.ReverbOrAux1Send[5 + 48], 33);
  EXPECT_NE(Song.MixerTable.ReverbOrAux1Send[6], 33);
  EXPECT_EQ(UpdateControllerValues(1, 20, 4, 64, 127).Code, 0);  // sustain is ignored
  Song.TrackVars->TrackType[7] = 2;
  SetTrack(7, {{0, 0x90, 0, 0}});
  EXPECT_EQ(UpdateAudioTrackMixerSettings(7, 1, 9).Code, kMixAux3);
  EXPECT_EQ(Song.MixerTable.ModulationOrAux3Send[7], 9);
  EXPECT_EQ(UpdateAudioTrackMixerSettings(8, 7, 9).Code, 0);  // empty track
  EXPECT_TRUE(Sent().empty());
}

// What the ring drain hands over: the shown strips and the signed-in remote
// partner follow (pan as reported, 0..127), and while they do no restart and
// no latency wait may start.
TEST_F(MixerOutputTest, ReportedValuesReachThePartnerWithoutARestartOrLatencyWait) {
  struct TView : TMixerView {
    std::vector<std::array<int, 4>> Seen;  // track, code, okay to restart, user change
    bool Okay = true;
    void UpdateATrackGUISingleValue(int t, int code) override {
      Seen.push_back({t, code, Okay, MixOut.UserMixerChange});
      StartMixerLatencyWait();
    }
    void UpdateATrackGUI(int) override {}
    void SetOkayToRestart(bool okay) override { Okay = okay; }
  } view;
  static int waits = 0;
  waits = 0;
  const TMixerBusHooks savedBus = MixerBusHooks;
  MixerBusHooks.StartAudioLatencyWait = [] { ++waits; };
  static std::vector<std::array<int, 3>> posted;
  posted.clear();
  const HWND partner = RegisterMessageTarget([](uint32_t msg, WPARAM w, LPARAM l) -> LRESULT {
    posted.push_back({int(msg - WM_USER), int(w), int(l)});
    return 0;
  });
  static HWND current = partner;
  current = partner;
  const auto savedPartner = SettingsHooks.RemotePartnerWindow;
  SettingsHooks.RemotePartnerWindow = [] { return current; };
  MixOut.NewMixerView = &view;
  for (int t : {2, 3}) SetTrack(t, {{0, 0x90, 60, 100}});
  Song.TrackVars->Port[2] = Song.TrackVars->Port[3] = 1;
  Song.TrackVars->TrackType[9] = 2;
  SetTrack(9, {{0, 0x90, 0, 0}});
  MixerControllerReported(1 | (1 << 8) | (2 << 16), 10 | (5 << 16));  // pan 5 on port 1 channel 1
  MixerAudioAutomationReported(9 << 8, 7 | (80 << 16));             // audio track 9's volume
  MixerControllerReported(1 | (1 << 8) | (2 << 16), 64 | (127 << 16));  // sustain: nothing
  DispatchPostedMessages();
  MixOut.NewMixerView = nullptr;
  SettingsHooks.RemotePartnerWindow = savedPartner;
  UnregisterMessageTarget(partner);
  const std::vector<std::array<int, 4>> seen = {{2, kMixPan, 0, 0}, {3, kMixPan, 0, 0}, {9, kMixVolume, 0, 0}};
  EXPECT_EQ(view.Seen, seen);
  EXPECT_TRUE(view.Okay);
  EXPECT_TRUE(MixOut.UserMixerChange);
  EXPECT_EQ(waits, 0);
  const std::vector<std::array<int, 3>> wantPosted = {{19, 2, 5}, {19, 3, 5}, {18, 9, 80}};
  EXPECT_EQ(posted, wantPosted);
  EXPECT_EQ(Song.MixerTable.Volume[9], 80);
  // A user's change waits for the latency again.
  StartMixerLatencyWait();
  MixerBusHooks = savedBus;
  EXPECT_EQ(waits, 1);
  EXPECT_TRUE(Sent().empty());
}

}  // namespace
}  // namespace vx::test

#include <gtest/gtest.h>

#include <cstring>

#include "platform/handles.h"
#include "song/event_list.h"
#include "tests/engine/engine_fixture.h"

namespace vx::test {
namespace {

class EngineOutput : public EngineTest {
 protected:
  // Sends one event of track 1 the way the editors do (sent at once).
  Bytes SendEvent(uint8_t type, uint8_t b, uint8_t c, bool queue = false, int portMode = 0) {
    ClearCaptured();
    EvRec e{};
    e.EventType = type;
    e.ByteB = b;
    e.ByteC = c;
    e.Dur = 10;
    events.push_back(e);
    ForegroundSendMidiEvent(&events.back(), queue, 1, portMode);
    auto all = Captured();
    return all.empty() ? Bytes{} : all.back();
  }
  std::deque<EvRec> events;
};

TEST_F(EngineOutput, ShortMessagesReachTheDeviceByteExact) {
  SendOut(1, 0x90, 60, 100, 2);
  SendOut(1, 0xC3, 17, 99, 1);
  SendOut(1, 0xF8, 1, 2, 0);
  SendOut(1, 127, 1, 2, 2);  // status 127 sends nothing
  SendMixerMessage(1, 0xB2, 10, 64, 0);
  EXPECT_TRUE(Captured().empty()) << "queued until the timer drains the ring";
  Tick();
  EXPECT_EQ(Captured(), (std::vector<Bytes>{{0x90, 60, 100}, {0xC3, 17}, {0xF8}, {0xB2, 10, 64}}));
}

TEST_F(EngineOutput, LongMessageReachesTheDeviceByteExact) {
  const Bytes sysex = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
  MIDIHDR* hdr = AllocateOutBuffer(5, static_cast<int32_t>(sysex.size()));  // port clamped to 1
  ASSERT_NE(hdr, nullptr);
  EXPECT_EQ(hdr->dwUser, 1u);
  std::memcpy(hdr->lpData, sysex.data(), sysex.size());
  ASSERT_TRUE(SendSysexBuffer(1, hdr));
  for (int i = 0; i < 1000 && !(hdr->dwFlags.load() & MHDR_DONE); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(hdr->dwFlags.load() & MHDR_DONE);
  DeleteOutBuffer(&hdr);
  EXPECT_EQ(hdr, nullptr);
  EXPECT_EQ(Captured(), (std::vector<Bytes>{sysex}));

  // With no port open there is no buffer and no message box.
  PortVars->OutPortCount = 0;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(AllocateOutBuffer(1, 16), nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  PortVars->OutPortCount = 1;
}

TEST_F(EngineOutput, EventSendMapsChannelTranspositionAndVelocity) {
  struct TCase {
    const char* Name;
    int8_t Transpose, VelocityOffset;
    uint8_t Channel;
    uint8_t Type, B, C;
    Bytes Expected;
  } cases[] = {
      {"plain note", 0, 0, 0, 0x93, 60, 90, {0x93, 60, 90}},
      {"track channel", 0, 0, 10, 0x93, 60, 90, {0x99, 60, 90}},
      {"transpose up", 2, 0, 0, 0x90, 60, 90, {0x90, 62, 90}},
      {"fold down by octaves", 40, 0, 0, 0x90, 100, 90, {0x90, 124, 90}},
      {"fold below zero", -10, 0, 0, 0x90, 5, 90, {0x90, 5, 90}},
      {"note off transposed", 12, 0, 0, 0x80, 60, 64, {0x80, 72, 64}},
      {"velocity capped", 0, 40, 0, 0x90, 60, 100, {0x90, 60, 127}},
      {"velocity floored", 0, -20, 0, 0x90, 60, 10, {0x90, 60, 0}},
      {"velocity 0 stays", 0, 20, 0, 0x90, 60, 0, {0x90, 60, 0}},
      {"pitch wheel as is", 5, 0, 0, 0xE1, 0, 64, {0xE1, 0, 64}},
      {"program", 0, 0, 3, 0xC0, 17, 0, {0xC2, 17}},
      {"channel pressure", 0, 0, 0, 0xD5, 70, 0, {0xD5, 70}},
  };
  for (const auto& c : cases) {
    Song.TrackVars->Transpose[1] = c.Transpose;
    Song.TrackVars->VelocityOffset[1] = c.VelocityOffset;
    Song.TrackVars->Channel[1] = c.Channel;
    EXPECT_EQ(SendEvent(c.Type, c.B, c.C), c.Expected) << c.Name;
  }
}

TEST_F(EngineOutput, ControllersFollowMasterLevelsAndTheSpecialSwitch) {
  Song.Switches->MasterVolume = 64;
  Song.Switches->MasterReverb = 0;
  EXPECT_EQ(SendEvent(0xB0, 7, 100), (Bytes{0xB0, 7, 50}));
  EXPECT_EQ(SendEvent(0xB0, 91, 100), (Bytes{0xB0, 91, 0}));
  EXPECT_EQ(SendEvent(0xB0, 93, 100), (Bytes{0xB0, 93, 100}));
  SendMixerMessage(1, 0xB0, 7, 127, 0);
  ClearCaptured();
  Tick();
  EXPECT_EQ(Captured(), (std::vector<Bytes>{{0xB0, 7, 64}}));

  Notifications();
  EnableSpecialControllers(false);
  // Kept from the ports, but the windows still hear of them (the fretboard
  // follows controller 84).
  EXPECT_EQ(SendEvent(0xB0, 84, 5), Bytes{});
  auto off = Notifications();
  ASSERT_EQ(off.size(), 2u);
  EXPECT_EQ(off[0].NotifyType, kNotifyController);
  EXPECT_EQ(off[0].LParam, (5 << 16) + 84);
  EXPECT_EQ(off[1].NotifyType, kNotifyController84);
  EXPECT_EQ(off[1].LParam, 5);
  EXPECT_EQ(SendEvent(0xB0, 85, 3), Bytes{});
  EXPECT_EQ(Notifications().size(), 2u);
  EnableSpecialControllers(true);
  EXPECT_EQ(SendEvent(0xB0, 85, 3), (Bytes{0xB0, 85, 3}));
  auto n = Notifications();
  ASSERT_EQ(n.size(), 2u);
  EXPECT_EQ(n[0].NotifyType, kNotifyController);
  EXPECT_EQ(n[0].WParam, (1 << 16) + 1);
  EXPECT_EQ(n[0].LParam, (3 << 16) + 85);
  EXPECT_EQ(n[1].WParam, (1 << 8) + 1);
  // Volume notices carry the track's port; the value is the unscaled one.
  SendEvent(0xB0, 7, 100);
  n = Notifications();
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(n[0].WParam, (1 << 16) + (1 << 8) + 1);
  EXPECT_EQ(n[0].LParam, (100 << 16) + 7);
}

TEST_F(EngineOutput, RunningStatusLeavesTheRepeatedStatusOut) {
  Song.Switches->AlwaysSendStatus = false;
  SendEvent(0x90, 60, 100);
  ClearCaptured();
  EvRec e{};
  e.EventType = 0x90;
  e.ByteB = 64;
  e.ByteC = 90;
  ForegroundSendMidiEvent(&e, false, 1, 0);
  auto recs = CapturedRecs();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].Bytes, (Bytes{0x90, 64, 90}));
  EXPECT_TRUE(recs[0].RunningStatus);
  Song.Switches->AlwaysSendStatus = true;
  ForegroundSendMidiEvent(&e, false, 1, 0);
  recs = CapturedRecs();
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_FALSE(recs[1].RunningStatus);
}

TEST_F(EngineOutput, PatchAndBankSends) {
  struct TCase {
    const char* Name;
    uint8_t Msb, Lsb;
    int Program;
    std::vector<Bytes> Expected;
  } cases[] = {
      {"program only", 255, 255, 5, {{0xC2, 5}}},
      {"bank LSB only", 255, 3, 7, {{0xB2, 0, 0}, {0xB2, 32, 3}, {0xC2, 7}}},
      {"both banks", 1, 2, 0, {{0xB2, 0, 1}, {0xB2, 32, 2}, {0xC2, 0}}},
      {"bank without program", 4, 255, -1, {{0xB2, 0, 4}, {0xB2, 32, 0}}},
  };
  SetTrack(1, {{0, 0x95, 60, 100, 10}});
  Song.TrackVars->Channel[1] = 3;
  for (const auto& c : cases) {
    Song.TrackVars->BankMSB[1] = c.Msb;
    Song.TrackVars->BankLSB[1] = c.Lsb;
    ClearCaptured();
    SendPatch(1, c.Program);
    Tick();
    EXPECT_EQ(Captured(), c.Expected) << c.Name;
  }
  // Without a fixed channel, the channel of the track's first event.
  Song.TrackVars->Channel[1] = 0;
  Song.TrackVars->BankMSB[1] = 255;
  Song.TrackVars->BankLSB[1] = 255;
  ClearCaptured();
  SendPatch(1, 9);
  Tick();
  EXPECT_EQ(Captured(), (std::vector<Bytes>{{0xC5, 9}}));
}

TEST_F(EngineOutput, ControllerSweepsCoverEveryChannel) {
  SendControllerChanges(128, 99);
  Tick();
  auto all = Captured();
  ASSERT_EQ(all.size(), 16u);
  for (int ch = 0; ch < 16; ++ch) EXPECT_EQ(all[ch], (Bytes{static_cast<uint8_t>(0xE0 | ch), 0, 64}));
  ClearCaptured();
  SendControllerChanges(7, 100);
  Tick();
  all = Captured();
  ASSERT_EQ(all.size(), 16u);
  EXPECT_EQ(all[15], (Bytes{0xBF, 7, 100}));
}

TEST_F(EngineOutput, HeldAndSustainedNotesGetTheirNoteOffs) {
  Song.TrackVars->Transpose[1] = 2;
  SendEvent(0x90, 60, 100, true);
  SendEvent(0x91, 64, 100, true);
  Notifications();
  ClearCaptured();
  ShutOffSustainedNotes(true);
  Tick();
  EXPECT_EQ(Captured(), (std::vector<Bytes>{{0x90, 62, 0}, {0x91, 66, 0}}));
  auto n = Notifications();
  ASSERT_EQ(n.size(), 2u);
  for (auto& x : n) {
    EXPECT_EQ(x.NotifyType, kNotifyQueuedNote);
    EXPECT_EQ(x.WParam, 1 + 256);
  }
  // Nothing stays queued.
  ClearCaptured();
  ShutOffSustainedNotes(true);
  Tick();
  EXPECT_TRUE(Captured().empty());

  // SendNoteOffs: the queued ends, then all notes off and sustain off on every channel.
  SendEvent(0x90, 50, 100, true);
  ClearCaptured();
  SendNoteOffs(false);
  Tick();
  auto all = Captured();
  ASSERT_EQ(all.size(), 1u + 16 + 16);
  EXPECT_EQ(all[0], (Bytes{0x90, 52, 0}));
  EXPECT_EQ(all[1], (Bytes{0xB0, 123, 0}));
  EXPECT_EQ(all[17], (Bytes{0xB0, 64, 0}));
  ClearCaptured();
  SendNoteOffsWithoutController123(false);
  Tick();
  EXPECT_EQ(Captured().size(), 16u);
}

// A note deleted from its track while it sounds: its note-off still goes out,
// and the release notice never leads the windows to the freed node, nor to
// the event that takes the node next (the pool hands the same node back).
TEST_F(EngineOutput, ANoteDeletedWhileItSoundsEndsWithoutItsEventBeingRead) {
  EvRec* sounding = InsertEvent(2, 0x90, 60, 100, 0, 480, false);
  ASSERT_NE(sounding, nullptr);
  Song.TrackVars->Channel[2] = 4;
  Song.TrackVars->Port[2] = 1;
  Notifications();
  ForegroundSendMidiEvent(sounding, true, 2, 0);
  auto on = Notifications();
  ASSERT_EQ(on.size(), 1u);
  EXPECT_EQ(on[0].NotifyType, kNotifyQueuedNote);
  EXPECT_EQ(HandleTarget(static_cast<THandle>(on[0].LParam)), sounding);

  UnlinkEvent(2, sounding);
  EXPECT_EQ(HandleTarget(static_cast<THandle>(on[0].LParam)), nullptr) << "a freed event keeps no handle";
  EvRec* next = InsertEvent(2, 0x90, 72, 90, 0, 480, false);
  ASSERT_EQ(next, sounding) << "the pool reuses the freed node (the case that showed the fault)";

  ClearCaptured();
  ShutOffSustainedNotes(true);
  Tick();
  EXPECT_EQ(Captured(), (std::vector<Bytes>{{0x93, 60, 0}}));
  auto off = Notifications();
  ASSERT_EQ(off.size(), 1u);
  EXPECT_EQ(off[0].NotifyType, kNotifyNote) << "the message itself, not the event";
  EXPECT_EQ(off[0].WParam, 2);
  EXPECT_EQ(off[0].LParam, 0x93 | (60 << 8));

  // A note that is still there ends with its own event.
  ForegroundSendMidiEvent(next, true, 2, 0);
  Notifications();
  ShutOffSustainedNotes(true);
  Tick();
  off = Notifications();
  ASSERT_EQ(off.size(), 1u);
  EXPECT_EQ(off[0].NotifyType, kNotifyQueuedNote);
  EXPECT_EQ(off[0].WParam, 2 + 256);
  EXPECT_EQ(HandleTarget(static_cast<THandle>(off[0].LParam)), next);
  FreeTrackEvents(2);
}

// A soft synth that takes messages for ports 17..32, refusing while busy.
struct TSynth {
  std::vector<std::pair<uint32_t, uint32_t>> Got;
  int BusyCalls = 0;
  static int32_t Send(void* data, uint32_t handle, int32_t, uint32_t msg) {
    auto* s = static_cast<TSynth*>(data);
    if (s->BusyCalls > 0) {
      --s->BusyCalls;
      return 1;
    }
    s->Got.push_back({handle, msg});
    return 0;
  }
};

TEST_F(EngineOutput, SoftSynthPortsAndRetries) {
  TSynth synth;
  Song.Switches->SoftSynthSend = {&TSynth::Send, &synth};
  SetTrack(2, {{0, 0x90, 60, 100, 10}});
  Song.TrackVars->Port[2] = 20;
  EvRec e{};
  e.EventType = 0x90;
  e.ByteB = 60;
  e.ByteC = 100;
  ForegroundSendMidiEvent(&e, false, 2, 0);  // the scheduler form sends nothing to soft synths
  EXPECT_TRUE(synth.Got.empty());
  ForegroundSendMidiEvent(&e, false, 2, 2);
  ASSERT_EQ(synth.Got.size(), 1u);
  EXPECT_EQ(synth.Got[0], (std::pair<uint32_t, uint32_t>{20, 0x643C90}));
  ForegroundSendMidiEvent(&e, false, 2, 1);  // port mode 1: hardware port 1 instead
  EXPECT_EQ(Captured().back(), (Bytes{0x90, 60, 100}));

  // A busy synth keeps the head of the ring, in order, until it takes it.
  synth.Got.clear();
  synth.BusyCalls = 2;
  SendOut(32, 0xB0, 7, 1, 2);
  SendOut(32, 0xB0, 7, 2, 2);
  Tick();
  EXPECT_TRUE(synth.Got.empty());
  Tick();
  EXPECT_TRUE(synth.Got.empty());
  Tick();
  ASSERT_EQ(synth.Got.size(), 2u);
  EXPECT_EQ(synth.Got[0], (std::pair<uint32_t, uint32_t>{32, 0x0107B0}));
  EXPECT_EQ(synth.Got[1], (std::pair<uint32_t, uint32_t>{32, 0x0207B0}));
  Song.Switches->SoftSynthSend = {};
}

TEST_F(EngineOutput, RoutingEverythingToTheSoftSynthPort) {
  Song.TrackVars->Port[1] = 4;
  EXPECT_EQ(FNOutputPort(1), 4);
  Song.Switches->RouteToSoftSynth = true;
  EXPECT_EQ(FNOutputPort(1), 4);  // nothing plays and no synth is set
  Song.Switches->SongPlaying = true;
  EXPECT_EQ(FNOutputPort(1), 32);
  Song.Switches->SongPlaying = false;
  Song.Switches->RouteToSoftSynth = false;
}

TEST_F(EngineOutput, CaptureRingRecordsSentMessagesAndNeverOverwrites) {
  auto ring = std::make_unique<TCaptureRing>();
  std::memset(static_cast<void*>(ring.get()), 0, sizeof(TCaptureRing));
  EnableOrDisableDLLBuffer(true, ring.get());
  EXPECT_EQ(ring->WriteIndex.load(), 1);
  EXPECT_EQ(ring->ReadIndex.load(), 1);
  SendOut(1, 0x90, 60, 100, 2);
  SendOutForMIDIPlugin(1, 0x90, 61, 100, 2);  // sent without its mark, not captured
  Tick();
  EXPECT_EQ(Captured(), (std::vector<Bytes>{{0x90, 60, 100}, {0x90, 61, 100}}));
  ASSERT_EQ(ring->WriteIndex.load(), 2);
  EXPECT_EQ(ring->Entries[1].Port, 1);
  EXPECT_EQ(ring->Entries[1].Message, 0x643C90);

  // Fill it: 998 more fit (one slot stays free); the rest are dropped and counted.
  const uint32_t droppedBefore = EngineRingOverflows(kEngineRingCapture);
  for (int i = 0; i < 1010; ++i) {
    SendOut(1, 0xB0, 1, i & 0x7F, 2);
    if (i % 200 == 199) Tick();
  }
  Tick();
  EXPECT_EQ(ring->WriteIndex.load(), 1000);
  EXPECT_EQ(EngineRingOverflows(kEngineRingCapture) - droppedBefore, 1010u - 998u);
  EXPECT_EQ(ring->Entries[2].Message, 0x0001B0);  // the oldest unread entry survived
  EnableOrDisableDLLBuffer(false, nullptr);
}

// A message the program gave a soft synth itself is only recorded in the
// capture, under port 32 for ports 1..16; no synth plays it again.
TEST_F(EngineOutput, SoftSynthCopiesGoToTheCaptureOnly) {
  TSynth synth;
  Song.Switches->SoftSynthSend = {&TSynth::Send, &synth};
  AddDXiToDLLBuffer(3, 0xB0, 7, 1, 2);  // capture off: nothing
  auto ring = std::make_unique<TCaptureRing>();
  std::memset(static_cast<void*>(ring.get()), 0, sizeof(TCaptureRing));
  EnableOrDisableDLLBuffer(true, ring.get());
  AddDXiToDLLBuffer(3, 0xB0, 7, 2, 2);
  AddDXiToDLLBuffer(20, 0xC1, 5, 0, 1);
  AddDXiToDLLBuffer(20, 127, 0, 0, 0);  // a text event's status is never sent
  Tick();
  EXPECT_TRUE(synth.Got.empty());
  EXPECT_TRUE(Captured().empty());
  ASSERT_EQ(ring->WriteIndex.load(), 3);
  EXPECT_EQ(ring->Entries[1].Port, 32);
  EXPECT_EQ(ring->Entries[1].Message, 0x0207B0);
  EXPECT_EQ(ring->Entries[2].Port, 20);
  EXPECT_EQ(ring->Entries[2].Message, 0x05C1);
  EnableOrDisableDLLBuffer(false, nullptr);
  Song.Switches->SoftSynthSend = {};
}

TEST_F(EngineOutput, FullMainRingDropsTheNewestAndCountsThem) {
  const uint32_t before = EngineRingOverflows(kEngineRingMain);
  for (int i = 0; i < 400; ++i) SendOut(1, 0xB0, 1, i & 0x7F, 2);
  EXPECT_EQ(EngineRingOverflows(kEngineRingMain) - before, 100u);
  Tick();
  auto all = Captured();
  ASSERT_EQ(all.size(), 300u);
  for (int i = 0; i < 300; ++i) EXPECT_EQ(all[i][2], i & 0x7F) << i;
}

// Closing a port sends what was queued for it while it is still open; a
// message that still names the closed handle afterwards (a port that
// borrowed it) is dropped and counted, and the reopened port gets only what
// is sent to it now, running status included.
TEST_F(EngineOutput, ClosedPortLeavesNothingQueuedToHoldUpTheReopenedPort) {
  SendOut(1, 0x90, 60, 100, 2);
  SendOut(1, 0x90, 62, 100, 2);
  PortVars->OutHandle[2] = PortVars->OutHandle[1];
  PortVars->OutPortCount = 2;
  CloseMidiOut(1);
  EXPECT_EQ(Captured(), (std::vector<Bytes>{{0x90, 60, 100}, {0x90, 62, 100}}));
  ClearCaptured();

  const uint32_t before = EngineRingOverflows(kEngineRingMain);
  SendOut(2, 0x90, 64, 100, 2);  // port 2 still holds the closed handle
  PortVars->OutHandle[2] = 0;
  ASSERT_TRUE(OpenMidiOut(1));
  SendOut(1, 0x80, 60, 0, 2);
  SendOut(1, 0xB1, 7, 90, 2);
  Tick();
  EXPECT_EQ(Captured(), (std::vector<Bytes>{{0x80, 60, 0}, {0xB1, 7, 90}}));
  EXPECT_EQ(EngineRingOverflows(kEngineRingMain) - before, 1u);

  // The engine's running status was for the old handle: the first event
  // after the reopen carries its status byte.
  Song.Switches->AlwaysSendStatus = false;
  EvRec e{};
  e.EventType = 0x90;
  e.ByteB = 40;
  e.ByteC = 50;
  ForegroundSendMidiEvent(&e, false, 1, 0);
  CloseMidiOut(1);
  ASSERT_TRUE(OpenMidiOut(1));
  ClearCaptured();
  ForegroundSendMidiEvent(&e, false, 1, 0);
  const auto recs = CapturedRecs();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].Bytes, (Bytes{0x90, 40, 50}));
  EXPECT_FALSE(recs[0].RunningStatus);
  Song.Switches->AlwaysSendStatus = true;
  PortVars->OutPortCount = 1;
}

}  // namespace
}  // namespace vx::test

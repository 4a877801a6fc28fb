#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "core/message_catalogue.h"
#include "platform/language_module.h"
#include "tests/engine/engine_fixture.h"

namespace vx::test {
namespace {

TEST(EngineHandshake, CompatibilityAndVersion) {
  EXPECT_TRUE(DLLCompatibleWithProgram(1.191));
  EXPECT_TRUE(DLLCompatibleWithProgram(1.19));
  EXPECT_FALSE(DLLCompatibleWithProgram(1.189));
  EXPECT_DOUBLE_EQ(GetMIDIDLLVersion(), 1.38);
  EXPECT_GE(GetMIDIDLLVersion(), 1.3799);
}

// Each death test runs in a fresh process, so no handshake has happened there.
TEST(EngineHandshakeDeathTest, VersionWithoutHandshakeEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(GetMIDIDLLVersion(), ::testing::ExitedWithCode(1), ::testing::HasSubstr(PS(20009)));
}

TEST(EngineHandshakeDeathTest, VersionMessageComesFromTheLanguageModule) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto module = TLanguageModule::FromText("20009\tNeuere Bibliothek, altes Programm.\n");
  ASSERT_NE(module, nullptr);
  SetHResourceDLL(module.get());
  EXPECT_EXIT(GetMIDIDLLVersion(), ::testing::ExitedWithCode(1),
              ::testing::HasSubstr("Neuere Bibliothek, altes Programm."));
  SetHResourceDLL(nullptr);
}

// The program finds every export by its name in the loaded library.
TEST(EngineInterface, EveryExportIsFoundByName) {
  static const char* const kExports[] = {
      "DLLCompatibleWithProgram", "GetMIDIDLLVersion", "PassHandles", "SetLanguage", "SetHResourceDLL",
      "SetTimerPeriod", "SetBankMode", "EnableSpecialControllers", "EnableOrDisableDLLBuffer", "SetWaveTrack",
      "SetSysexInputBufferSize", "InitDLLTensionMap", "SetThisVariable", "PassAudioPortHandles", "GetDMAInfo",
      "GetAudioPositionData", "GetAudioInPositionData", "AudioIODifference", "AssignTrackVars", "AssignPortVars",
      "AssignTimeVars", "AssignTempoVars", "AssignSwitches", "AssignSMPTERec", "AssignMeterVars", "AssignMetroRec",
      "AssignMetroRec2", "AssignCircBuf", "AssignTrackPointer", "AssignTempo", "AssignMeter",
      "AssignGainNodeArray", "AssignBarChanges", "AssignConductorVars", "SetLoopPoints", "StartIdleClock",
      "StartClock", "StopClock", "BeginPlay", "InCountDown", "MSBeforeCountDownEnds", "AbortSync",
      "CalcSongStart", "RealTimeToTicks", "DLLChaseTime", "DLLChaseTempo", "WaitForBufferToEmpty",
      "TimerCallBack", "IdleTimerCallBack", "OpenMidiOut", "CloseMidiOut", "AllocateOutBuffer",
      "SendSysexBuffer", "DeleteOutBuffer", "SendOut", "SendOutAndHighlightNote", "SendOutForMIDIPlugin",
      "AddDXiToDLLBuffer", "SendMixerMessage", "SendOutAllPorts", "SendControllerChanges",
      "ForegroundSendMidiEvent", "SendPatch", "CacheThePatches", "ShutOffSustainedNotes", "SendNoteOffs",
      "SendNoteOffsWithoutController123", "ThruSweep", "FNOutputPort", "OpenMidiIn", "StartMidiIn",
      "ResetMidiIn", "CloseMidiIn", "AllocateInBuffer", "DeleteInBuffer", "TranzportOpenMidiIn",
      "MidiInCallBack"};
  void* lib = dlopen("libvxseq32.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(lib, nullptr) << "the test links the engine library";
  for (const char* name : kExports) EXPECT_NE(dlsym(lib, name), nullptr) << name;
  // Internal routines stay hidden.
  EXPECT_EQ(dlsym(lib, "_ZN2vx6engine9SendShortEjj"), nullptr);
  dlclose(lib);
}

class EngineSetup : public EngineTest {};

TEST_F(EngineSetup, AssignCircBufResetsTheRing) {
  CircBuf->Write(kNotifyPosition, 0, 0, 0);
  CircBuf->Write(kNotifyPosition, 0, 0, 0);
  ASSERT_EQ(CircBuf->WriteIndex.load(), 3);
  AssignCircBuf(CircBuf);
  EXPECT_EQ(CircBuf->WriteIndex.load(), 1);
  EXPECT_EQ(CircBuf->ReadIndex.load(), 1);
  EXPECT_EQ(CircBuf->OverflowCount(), 0);
}

TEST_F(EngineSetup, TensionTableIsCopiedWhole) {
  uint8_t block[1538];
  std::memset(block, 0xAA, sizeof(block));
  InitDLLTensionMap(block + 1);
  EXPECT_EQ(block[0], 0xAA);
  EXPECT_EQ(block[1537], 0xAA);
  // Rows by chord type: third, fifth, seventh, ninth, eleventh, thirteenth.
  struct TRow {
    int Type;
    uint8_t Tones[6];
  };
  const TRow rows[] = {
      {0, {0, 0, 0, 0, 0, 0}},    // no chord
      {1, {1, 1, 0, 0, 0, 0}},    // major triad
      {16, {2, 1, 0, 0, 0, 0}},   // m
      {33, {2, 2, 4, 0, 0, 0}},   // dim: the diminished seventh
      {64, {1, 1, 2, 0, 0, 0}},   // 7
      {67, {1, 1, 2, 0, 3, 0}},   // 7#11
      {88, {1, 2, 2, 0, 0, 0}},   // 7b5
      {99, {1, 3, 2, 0, 0, 0}},   // 7#5
      {65, {1, 1, 2, 1, 0, 1}},   // 13
      {84, {1, 1, 2, 3, 0, 2}},   // 7#9b13
      {128, {3, 1, 2, 0, 0, 0}},  // 7sus
      {177, {3, 4, 0, 0, 0, 0}},  // 4
      {184, {3, 1, 0, 0, 0, 0}},  // sus
      {255, {0, 0, 0, 0, 0, 0}},  // unnamed
  };
  for (const TRow& r : rows)
    for (int i = 0; i < 6; ++i) EXPECT_EQ(block[1 + r.Type * 6 + i], r.Tones[i]) << "type " << r.Type << " tone " << i;
  int named = 0;
  for (int t = 0; t < 256; ++t) {
    bool any = false;
    for (int i = 0; i < 6; ++i) any |= block[1 + t * 6 + i] != 0;
    named += any;
  }
  EXPECT_EQ(named, 137);  // the major triad and the 136 named types
}

TEST_F(EngineSetup, TimerPeriodChangeRestartsARunningTimerAsIdle) {
  SetTimerPeriod(10);
  EXPECT_EQ(Song.TimeVars->TimerID.load(), 0);
  SetTimerPeriod(5);  // no timer: only stored
  EXPECT_EQ(Song.TimeVars->TimerID.load(), 0);
  ASSERT_TRUE(StartClock());
  const int32_t playId = Song.TimeVars->TimerID.load();
  SetTimerPeriod(5);  // same period: nothing
  EXPECT_EQ(Song.TimeVars->TimerID.load(), playId);
  EXPECT_TRUE(Song.Switches->ClockRunning.load());
  SetTimerPeriod(10);
  EXPECT_NE(Song.TimeVars->TimerID.load(), 0);
  EXPECT_NE(Song.TimeVars->TimerID.load(), playId);
  EXPECT_FALSE(Song.Switches->ClockRunning.load());  // the idle clock runs now
  StopClock();
}

TEST_F(EngineSetup, IdleAndPlayTimersSwap) {
  // Idle: drains the main ring onto the capture device.
  ASSERT_TRUE(StartIdleClock());
  EXPECT_FALSE(Song.Switches->ClockRunning.load());
  const int32_t idleId = Song.TimeVars->TimerID.load();
  EXPECT_NE(idleId, 0);
  SendOut(1, 0x90, 60, 100, 2);
  for (int i = 0; i < 500 && Captured().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(Captured(), (std::vector<Bytes>{{0x90, 60, 100}}));

  // Play: replaces the idle timer; an empty song asks to stop at once.
  Song.Switches->SongPlaying = false;
  ASSERT_TRUE(StartClock());
  EXPECT_TRUE(Song.Switches->ClockRunning.load());
  EXPECT_NE(Song.TimeVars->TimerID.load(), idleId);
  for (int i = 0; i < 500 && posted.empty(); ++i) {
    DispatchPostedMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_FALSE(posted.empty());
  EXPECT_EQ(posted.front().first, WM_USER + 1);
  EXPECT_EQ(posted.front().second, 0);

  // Stop, then idle again.
  StopClock();
  EXPECT_EQ(Song.TimeVars->TimerID.load(), 0);
  EXPECT_FALSE(Song.Switches->ClockRunning.load());
  ASSERT_TRUE(StartIdleClock());
  StopClock();

  // With no timer, StopClock leaves ClockRunning as it is.
  Song.Switches->ClockRunning = true;
  StopClock();
  EXPECT_TRUE(Song.Switches->ClockRunning.load());
  Song.Switches->ClockRunning = false;
}

// A device that does not open is named with the driver's error and the note
// on drivers that cannot share with the audio driver; the other system's
// mapper has no place here.
TEST_F(EngineSetup, OpenFailureNamesTheDriverError) {
  PortVars->OutDeviceID[2] = 9999;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(OpenMidiOut(2));
  std::string err = ::testing::internal::GetCapturedStderr();
  char driverText[150] = {};
  midiOutGetErrorText(MMSYSERR_BADDEVICEID, driverText, sizeof driverText);
  EXPECT_NE(err.find(driverText), std::string::npos) << err;
  EXPECT_EQ(err.find("Mapper"), std::string::npos) << err;
  // The note on drivers that cannot share with the audio driver follows.
  EXPECT_NE(err.find(PS(20011)), std::string::npos) << err;
  EXPECT_EQ(PortVars->OutHandle[2], 0u);

  // A language module's text wins; an id it lacks falls back to the library's own.
  PortVars->InDeviceID[2] = 9999;
  auto module = TLanguageModule::FromText("20005\tFehler beim Eingang: \n");
  SetHResourceDLL(module.get());
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(OpenMidiIn(0, 2, false));
  err = ::testing::internal::GetCapturedStderr();
  SetHResourceDLL(nullptr);
  EXPECT_NE(err.find("Fehler beim Eingang"), std::string::npos) << err;
  EXPECT_EQ(err.find(PS(20005)), std::string::npos) << err;
}

}  // namespace
}  // namespace vx::test

/*
 * Opens and closes MIDI ports by device name on capture and loopback devices, then checks the
 * outcome in PortVars, in Ini.OutputPortNames and in the collected message boxes. The engine
 * writes its handles straight into PortVars, so the fixture builds fresh records and hands them
 * over before a test opens anything. Ports count from 1 and device ids from 0, so "Capture Out 2"
 * opened first is port 1 with id 1. Entries from 17 up belong to the soft synths and must survive
 * both opening and closing. The later tests write a settings file and go through
 * OpenStartupMidiPorts.
 */
#include "settings/port_setup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/message_catalogue.h"
#include "engine/vxseq32.h"
#include "platform/devices/midi.h"
#include "settings/ini_settings.h"
#include "settings/ini_variables.h"
#include "settings/program_start.h"
#include "song/shared_globals.h"
#include "tests/settings/settings_test_support.h"

namespace vx {
namespace {

using test::ShownBoxes;

// The test devices (VXW_MIDI=capture): "Capture Out 1" and "Capture Out 2",
// "Loopback In 1" and "Loopback In 2".
class PortSetup : public ::testing::Test {
 protected:
  test::TSettingsEnvironment Env;
  bool DriverSetupAsked = false;
  // The hook lambda captures nothing, so it reaches the running test through this pointer.
  static PortSetup* Current;

  void SetUp() override {
    setenv("VXW_MIDI", "capture", 1);
    unsetenv("VXW_MIDI_CAPTURE");
    // The scan follows the changes to the environment, because the counts read below come from the
    // device list it builds.
    MidiRescanDevices();
    Env.SetUp();
    // Env.SetUp allocates the shared records, so the engine can only be given them after it.
    AssignRecordsToEngine();
    FirstMidiOutDeviceId = 0;
    PortVars->InDeviceCount = static_cast<uint8_t>(midiInGetNumDevs());
    PortVars->OutDeviceCount = static_cast<uint8_t>(midiOutGetNumDevs());
    Current = this;
    // Env.SetUp resets SettingsHooks, so this has to be set after it.
    SettingsHooks.ShowMidiDriverSetup = [](bool) {
      Current->DriverSetupAsked = true;
      return false;
    };
  }
  void TearDown() override {
    // Closes while the records holding the handles still exist; the next SetUp allocates new ones.
    CloseMidiPorts();
    Env.TearDown();
  }
};
PortSetup* PortSetup::Current = nullptr;

TEST_F(PortSetup, OutputOpensByExactNameAndPlaysThroughTheEngine) {
  ASSERT_EQ(PortVars->OutDeviceCount, 2);
  ASSERT_TRUE(OpenMidiOutByName("Capture Out 2"));
  EXPECT_EQ(PortVars->OutPortCount, 1);
  EXPECT_EQ(PortVars->OutDeviceID[1], 1);
  EXPECT_NE(PortVars->OutHandle[1], 0u);  // written by the engine into the program's record
  EXPECT_TRUE(IsMidiOutOpen(1));
  EXPECT_FALSE(IsMidiOutOpen(0));

  ClearCapturedMidiOut(1);
  ASSERT_TRUE(StartIdleClock());
  SendOut(1, 0x90, 60, 100, 2);
  std::vector<CapturedMidiRec> got;
  // The note arrives from the engine's side at its own time, so this polls up to 200 times at 5
  // ms, about one second, and stops at the first message.
  for (int i = 0; i < 200 && got.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    got = CapturedMidiOut(1);
  }
  StopClock();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Bytes, (std::vector<uint8_t>{0x90, 60, 100}));
}

TEST_F(PortSetup, NamesMatchExactlyAndEachDeviceOpensOnce) {
  struct TCase {
    const char* Name;
    bool Input;
  };
  // Near misses: two differ only in the case of one letter, and "Capture Out" is a prefix of both
  // output names.
  const TCase missing[] = {{"capture out 1", false}, {"Capture Out", false}, {"Loopback in 1", true}};
  for (const TCase& c : missing) {
    SCOPED_TRACE(c.Name);
    ShownBoxes().clear();
    EXPECT_FALSE(c.Input ? OpenMidiInByName(c.Name) : OpenMidiOutByName(c.Name));
    ASSERT_EQ(ShownBoxes().size(), 1u);
    EXPECT_EQ(ShownBoxes()[0], PS(c.Input ? 46 : 48) + " '" + c.Name + "' " + PS(47));
  }
  EXPECT_EQ(PortVars->OutPortCount, 0);
  EXPECT_EQ(PortVars->InPortCount, 0);

  ASSERT_TRUE(OpenMidiInByName("Loopback In 2"));
  EXPECT_EQ(PortVars->InDeviceID[1], 1);
  EXPECT_TRUE(IsMidiInOpen(1));
  ASSERT_TRUE(OpenMidiOutByName("Capture Out 1"));
  // The only device of that name is taken now.
  ShownBoxes().clear();
  EXPECT_FALSE(OpenMidiOutByName("Capture Out 1"));
  EXPECT_EQ(PortVars->OutPortCount, 1);
  EXPECT_EQ(ShownBoxes().size(), 1u);
}

TEST_F(PortSetup, SeventeenthDeviceIsRefusedAndSoftSynthPortsStay) {
  // Sixteen ports are open on other devices.
  PortVars->OutPortCount = 16;
  PortVars->InPortCount = 16;
  // Ids 101 to 116 match no test device, so the refusals below come from the sixteen-port limit
  // and not from a device already in use.
  for (int p = 1; p <= 16; ++p) {
    PortVars->OutDeviceID[p] = 100 + p;
    PortVars->InDeviceID[p] = 100 + p;
  }
  EXPECT_FALSE(OpenMidiOutByName("Capture Out 1"));
  EXPECT_FALSE(OpenMidiInByName("Loopback In 1"));
  EXPECT_EQ(PortVars->OutPortCount, 16);
  EXPECT_EQ(PortVars->InPortCount, 16);
  for (int p = 17; p <= 32; ++p) EXPECT_EQ(PortVars->OutHandle[p], static_cast<uint32_t>(p));
  // Adding one to a count of 16 would land on entry 17, the first soft-synth port, so it must stay
  // untouched.
  EXPECT_EQ(PortVars->OutDeviceID[17], 0);
  EXPECT_EQ(PortVars->InDeviceID[17], 0);
  ASSERT_EQ(ShownBoxes().size(), 2u);
  EXPECT_EQ(ShownBoxes()[0], TooManyMidiPortsText(false, "Capture Out 1"));
  EXPECT_EQ(ShownBoxes()[1], TooManyMidiPortsText(true, "Loopback In 1"));
  // No device stands behind these sixteen entries, so the counts go back to zero before TearDown
  // calls CloseMidiPorts.
  PortVars->OutPortCount = 0;
  PortVars->InPortCount = 0;
}

TEST_F(PortSetup, CloseMidiPortsClosesAllAndKeepsSoftSynthNames) {
  test::WriteFileBytes(Env.Folder + GetIniFileName(),
                       "[Input Ports]\r\nLoopback In 1\r\n[Output Ports]\r\nCapture Out 2\r\nCapture Out 1\r\n");
  ASSERT_TRUE(ReadIniSettings(false));
  EXPECT_EQ(PortVars->InPortCount, 1);
  ASSERT_EQ(PortVars->OutPortCount, 2);
  EXPECT_EQ(Ini.OutputPortNames[1], "Capture Out 2");
  // Port 3 has no device of its own: it shows the name of port 2, the last one opened, in
  // parentheses and shares its handle. Closing must clear such entries too, so the loop below
  // covers all sixteen and not just the two opened.
  EXPECT_EQ(Ini.OutputPortNames[3], "(Capture Out 1)");
  EXPECT_EQ(PortVars->OutHandle[3], PortVars->OutHandle[2]);
  const std::string synth = Ini.OutputPortNames[17];
  CloseMidiPorts();
  EXPECT_EQ(PortVars->InPortCount, 0);
  EXPECT_EQ(PortVars->OutPortCount, 0);
  for (int p = 1; p <= 16; ++p) {
    EXPECT_EQ(PortVars->OutHandle[p], 0u);
    EXPECT_TRUE(Ini.OutputPortNames[static_cast<size_t>(p)].empty());
  }
  EXPECT_EQ(Ini.OutputPortNames[17], synth);
  EXPECT_EQ(PortVars->OutHandle[17], 17u);
  // Both devices can be opened again.
  EXPECT_TRUE(OpenMidiOutByName("Capture Out 1"));
  EXPECT_TRUE(OpenMidiInByName("Loopback In 1"));
}

// A first start (no settings file) opens nothing and asks for the devices.
TEST_F(PortSetup, FreshStartAsksForTheDriverSetup) {
  ASSERT_FALSE(OpenStartupMidiPorts());  // no settings file yet
  EXPECT_TRUE(DriverSetupAsked);
  EXPECT_TRUE(PortSetupVars.NeedToMIDIConfigure);
  EXPECT_EQ(PortVars->OutPortCount, 0);
}

TEST_F(PortSetup, SettingsWithoutUsableOutputAskForTheDriverSetup) {
  // The first file lists no output at all; the second names only a device that is not present.
  const char* files[] = {"[Input Ports]\r\n", "[Output Ports]\r\nGone Synth\r\n"};
  for (const char* text : files) {
    SCOPED_TRACE(text);
    DriverSetupAsked = false;
    test::WriteFileBytes(Env.Folder + GetIniFileName(), text);
    OpenStartupMidiPorts();
    EXPECT_TRUE(DriverSetupAsked);
    EXPECT_TRUE(PortSetupVars.NeedToMIDIConfigure);
    EXPECT_EQ(PortVars->OutPortCount, 0);
  }
}

TEST_F(PortSetup, CaptureOnlyOutputOpensEvenWhenTheSettingsNameAnother) {
  setenv("VXW_MIDI_CAPTURE", (Env.Folder + "capture.txt").c_str(), 1);
  MidiRescanDevices();
  // SetUp counted the devices before the capture file was chosen, so the count is read again after
  // the rescan.
  PortVars->OutDeviceCount = static_cast<uint8_t>(midiOutGetNumDevs());
  test::WriteFileBytes(Env.Folder + GetIniFileName(), "[Output Ports]\r\nGone Synth\r\n");
  OpenStartupMidiPorts();
  EXPECT_FALSE(DriverSetupAsked);
  ASSERT_EQ(PortVars->OutPortCount, 1);
  EXPECT_EQ(Ini.OutputPortNames[1], MidiOutDeviceName(0));
  // The port is closed while its device is still listed; only then does the rescan bring back the
  // usual devices.
  CloseMidiPorts();
  unsetenv("VXW_MIDI_CAPTURE");
  MidiRescanDevices();
}

}  // namespace
}  // namespace vx

/*
 * Runs the real program start and end against a private home folder and checks what they leave in
 * the shared records, in the engine and on disk. InitProgram sets up the records and connects the
 * engine to them. ShutdownProgram stops the clock, closes the ports and saves the settings, but
 * the records stay readable until ExitHandler frees them. A test that calls ExitHandler alone
 * therefore imitates a program that died without closing. Files outlive a test, so SetUp erases
 * those that would steer the next start.
 */
#include "settings/program_start.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "core/dialog_globals.h"
#include "core/file_system.h"
#include "core/folders.h"
#include "core/message_catalogue.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "core/tension_map.h"
#include "engine/vxseq32.h"
#include "platform/devices/midi.h"
#include "platform/paths.h"
#include "settings/config_file.h"
#include "settings/crash_marker.h"
#include "settings/ini_settings.h"
#include "settings/ini_variables.h"
#include "settings/patch_names.h"
#include "settings/port_setup.h"
#include "settings/settings_hooks.h"
#include "tests/settings/settings_test_support.h"
#include "core/ui_services.h"
#include "tests/support/error_box_stub.h"

namespace vx {
namespace {

using test::ShownBoxes;

// Start-up runs against the test's private VXW_HOME: the program folder is
// <home>/program/ and the settings folder <home>/settings/.
class ProgramStart : public ::testing::Test {
 protected:
  // Static because the AskYesNo lambdas capture nothing: Answer is the reply they give, and Asked
  // counts the questions.
  static bool Answer;
  static int Asked;

  void SetUp() override {
    setenv("VXW_MIDI", "capture", 1);
    unsetenv("VXW_MIDI_CAPTURE");
    MidiRescanDevices();
    SettingsHooks = TSettingsHooks{};
    SetErrorBoxHook(test::CaptureBox);
    ShownBoxes().clear();
    InitFolders();
    // Leftovers of an earlier test in this program.
    for (const char* f : {"EXECFG.INI", "VXWCFG.INI"}) EraseFile(ProgramFolderPath() + f);
    // These are the files a Yes to the crash question deletes, as the crash test below checks.
    for (const std::string& f : SafeStartSettingsFiles()) EraseFile(SettingsFolderPath() + f);
    for (const char* f : {"Patches.INI", "PATCHES.BIN", "PATCHES.BAK"}) EraseFile(SettingsFolderPath() + f);
    // A marker left behind would make the next start look like one after an unclean exit and raise
    // the crash question.
    DeleteCrashMarker();
    Asked = 0;
    UiServices.AskYesNo = [](const std::string&) {
      ++Asked;
      return Answer;
    };
  }
  void TearDown() override {
    // Tests that already called ExitHandler reach it a second time here, so a repeated call has to
    // be harmless.
    ExitHandler();
    SetErrorBoxHook(nullptr);
    SettingsHooks = TSettingsHooks{};
    UiServices = TUiServices{};
  }
  // Returns void because ASSERT_TRUE leaves the function with a bare return when it fails.
  void Start() {
    ASSERT_TRUE(InitProgram());
    // Installed again after InitProgram, so the counting question is in force whatever start-up
    // puts into UiServices.
    UiServices.AskYesNo = [](const std::string&) {
      ++Asked;
      return Answer;
    };
  }
};
bool ProgramStart::Answer = false;
int ProgramStart::Asked = 0;

TEST_F(ProgramStart, FreshStartGivesTheDefaultsAndTheEngineSeesThem) {
  Start();
  EXPECT_EQ(SettingsFolder, SettingsFolderPath());
  EXPECT_EQ(ProgramFolder, ProgramFolderPath());
  EXPECT_TRUE(FolderExists(ProgramFolder + "DX Settings/Default Settings/"));
  EXPECT_TRUE(ConfigVars.SettingsSaveEnabled);
  EXPECT_EQ(TempFolder, DefaultTempFolder);
  EXPECT_EQ(ProgramStartVars.WaveBankFileName, SettingsFolder + "DEFAULT.WVB");
  EXPECT_EQ(FirstMidiOutDeviceId, 0);  // no mapper here
  EXPECT_EQ(TimerPeriod, 10);
  // This preference is separate from the song's own resolution, which starts at 120 below.
  EXPECT_EQ(Ini.FavoritePPQ, 480);

  // 120 BPM, 120 PPQ, 4/4, SMPTE 30 non-drop, metronome and thru on.
  ASSERT_NE(Song.TempoVars, nullptr);
  EXPECT_EQ(Song.TempoVars->PPQ, 120);
  EXPECT_EQ(Song.TempoVars->BPM, 120.0);
  ASSERT_NE(TempoHead, nullptr);
  // Head and tail are the same node, so the map holds exactly one tempo.
  EXPECT_EQ(TempoHead, TempoTail);
  EXPECT_EQ(TempoHead->Tempo, 120.0);
  ASSERT_NE(MeterHead, nullptr);
  EXPECT_EQ(MeterHead->Numerator, 4);
  EXPECT_EQ(MeterHead->Denominator, 4);
  EXPECT_EQ(SMPTERec->FrameRate, 30);
  EXPECT_EQ(SMPTERec->Format, 3);
  EXPECT_TRUE(Song.Switches->MetronomeOn);
  EXPECT_TRUE(Song.Switches->ThruOn);
  EXPECT_EQ(Song.Switches->SyncMode, 1);
  EXPECT_EQ(Song.TrackVars->TrackType[48], 1);
  EXPECT_EQ(PortVars->OutHandle[17], 17u);
  EXPECT_EQ(MetroRec->Status, 0x99);
  EXPECT_EQ(MetroRec2->BeatVelocity[2], 107);
  EXPECT_EQ(Song.TimeVars->NotifyInterval, 200);

  // The chord-type table is filled from the engine: flat and sharp fifths, sharp elevenths.
  ASSERT_NE(TensionMap, nullptr);
  EXPECT_EQ(TensionOf(88, tcFifth), kTensionFlat);       // 7b5
  EXPECT_EQ(TensionOf(99, tcFifth), kTensionSharp);      // 7#5
  EXPECT_EQ(TensionOf(67, tcEleventh), kTensionSharp);   // 7#11
  // The plain seventh is the contrast: its fifth reads 1, where the altered chords above carry a
  // flat or sharp mark.
  EXPECT_EQ(TensionOf(64, tcFifth), 1);                  // 7

  // The engine reads the program's records: the track table...
  Song.TrackVars->Port[5] = 7;
  // The 7 was written only through the program's pointer, so getting it back shows that both sides
  // use one record.
  EXPECT_EQ(FNOutputPort(5), 7);
  // ... and the port table, into which it writes the handles it opens.
  PortVars->OutDeviceCount = static_cast<uint8_t>(midiOutGetNumDevs());
  ASSERT_TRUE(OpenMidiOutByName("Capture Out 1"));
  EXPECT_NE(PortVars->OutHandle[1], 0u);

  // The shipped patch names are in place and compile into the default list.
  ASSERT_TRUE(FileExistsFF(SettingsFolder + "Patches.INI"));
  LoadPatchNameFile();
  LoadPatchNameCache();
  // The lists must be loaded before the choice, since its result, Ini.DefaultPatchList, is an
  // index into them.
  ChooseStartupPatchList();
  ASSERT_GE(PatchNameVars.PatchListCount, 1);
  EXPECT_EQ(PatchNameVars.PatchLists[static_cast<size_t>(Ini.DefaultPatchList)].Name, "General MIDI");
  // Patches count from 1 here, so the 128 General MIDI programs run from 1 to 128 and not from 0
  // to 127.
  EXPECT_EQ(PatchNameVars.PatchLists[static_cast<size_t>(Ini.DefaultPatchList)].Base, 1);
  EXPECT_EQ(PatchNameVars.PatchLists[static_cast<size_t>(Ini.DefaultPatchList)].Last, 128);

  // With the clock running and port 1 open, ShutdownProgram has both to put away; a TimerID of 0
  // means no timer runs.
  ASSERT_TRUE(StartIdleClock());
  EXPECT_NE(Song.TimeVars->TimerID.load(), 0);
  ShutdownProgram();
  EXPECT_EQ(Song.TimeVars->TimerID.load(), 0);
  EXPECT_EQ(PortVars->OutPortCount, 0);
  EXPECT_EQ(PortVars->OutHandle[1], 0u);
  // The settings files are written and name the port that was open.
  const std::string ini = test::ReadFileBytes(SettingsFolder + GetIniFileName());
  // Closing the ports empties their names in Ini, so shutdown has to save the settings first or
  // this section would lose the port.
  EXPECT_NE(ini.find("[Output Ports]\r\nCapture Out 1\r\n"), std::string::npos);
  EXPECT_NE(ini.find("Instrument=General MIDI"), std::string::npos);
  EXPECT_EQ(test::ReadFileBytes(SettingsFolder + GetConfigFileName()).size(), kConfigFileSize);
  EXPECT_FALSE(CrashMarkerExists());

  ExitHandler();
  EXPECT_EQ(Song.TrackVars, nullptr);
  EXPECT_EQ(PortVars, nullptr);
  EXPECT_EQ(Song.Switches, nullptr);
  // The engine no longer reaches the freed records.
  EXPECT_EQ(FNOutputPort(5), 1);
  EXPECT_FALSE(OpenMidiOut(1));
}

TEST_F(ProgramStart, ConfigurationLocationFiles) {
  struct TCase {
    const char* Exe;
    const char* Vxw;
    bool ProgramFolderChosen;
    bool SaveEnabled;
  };
  // A null entry means that file is absent. Row two gives the files different places, and
  // VXWCFG.INI wins over EXECFG.INI. Row three shows that letter case and blanks around the whole
  // line do not matter, while row four shows that blanks around the equals sign make the line
  // unrecognised, so the normal settings folder stays. Only NONE turns saving off.
  const TCase cases[] = {
      {nullptr, "CONFIGFILESLOCATION=NONE\r\n", false, false},
      {"CONFIGFILESLOCATION=WINDOWS DIRECTORY\r\n", "CONFIGFILESLOCATION=EXE DIRECTORY\r\n", true, true},
      {"  configfileslocation=vxw directory \t\r\n", nullptr, true, true},
      {"CONFIGFILESLOCATION = VXW DIRECTORY\r\n", nullptr, false, true},
      {"CONFIGFILESLOCATION=WINDOWS DIRECTORY\r\n", nullptr, false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Exe ? c.Exe : "-") + " / " + (c.Vxw ? c.Vxw : "-"));
    // Both files go before each row, or one left by the previous row would still take part.
    EraseFile(ProgramFolderPath() + "EXECFG.INI");
    EraseFile(ProgramFolderPath() + "VXWCFG.INI");
    if (c.Exe) test::WriteFileBytes(ProgramFolderPath() + "EXECFG.INI", c.Exe);
    if (c.Vxw) test::WriteFileBytes(ProgramFolderPath() + "VXWCFG.INI", c.Vxw);
    Start();
    EXPECT_EQ(SettingsFolder, c.ProgramFolderChosen ? ProgramFolderPath() : SettingsFolderPath());
    EXPECT_EQ(ConfigVars.SettingsSaveEnabled, c.SaveEnabled);
    ExitHandler();
  }
  // Nothing is written while saving is off.
  test::WriteFileBytes(ProgramFolderPath() + "VXWCFG.INI", "CONFIGFILESLOCATION=NONE\n");
  // The last row left this file behind; without it, NONE is the only instruction.
  EraseFile(ProgramFolderPath() + "EXECFG.INI");
  Start();
  ShutdownProgram();
  EXPECT_FALSE(FileExistsFF(SettingsFolder + GetIniFileName()));
  EXPECT_FALSE(FileExistsFF(SettingsFolder + GetConfigFileName()));
  EraseFile(ProgramFolderPath() + "VXWCFG.INI");
}

TEST_F(ProgramStart, WorkingDirectoryLocationUsesTheCurrentFolder) {
  const std::string dir = test::MakeTempDir("cwd");
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  // The working directory belongs to the whole process, so it is changed only around Start and put
  // back before the checks.
  ASSERT_EQ(chdir(dir.c_str()), 0);
  test::WriteFileBytes(ProgramFolderPath() + "VXWCFG.INI", "CONFIGFILESLOCATION=WORKING DIRECTORY\n");
  Start();
  ASSERT_EQ(chdir(old), 0);
  EXPECT_EQ(SettingsFolder, dir);
  EraseFile(ProgramFolderPath() + "VXWCFG.INI");
}

TEST_F(ProgramStart, SecondStartAfterAnUncleanExitAsksTheCrashQuestion) {
  Start();
  EXPECT_FALSE(CheckCrashMarker());  // first start: the marker is made
  EXPECT_EQ(Asked, 0);
  EXPECT_EQ(test::ReadFileBytes(CrashMarkerPath()), "Test");
  WriteIniSettings();
  WriteConfigFile();
  ExitHandler();  // the process ends without closing the main window

  // Neither answer removes the marker, and each pass ends with ExitHandler alone, so the second
  // pass is asked again without further preparation. No comes first and leaves the files in place;
  // Yes then deletes them.
  for (bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    // Every file on the list must exist beforehand, or its absence after a Yes would prove
    // nothing.
    for (const std::string& f : SafeStartSettingsFiles())
      if (!FileExistsFF(SettingsFolderPath() + f)) test::WriteFileBytes(SettingsFolderPath() + f, "x");
    // This name is not on the list, so it must survive either answer.
    test::WriteFileBytes(SettingsFolderPath() + "Keep.INI", "mine");
    Answer = yes;
    Asked = 0;
    Start();
    EXPECT_EQ(CheckCrashMarker(), yes);
    EXPECT_EQ(Asked, 1);
    for (const std::string& f : SafeStartSettingsFiles())
      EXPECT_EQ(FileExistsFF(SettingsFolder + f), !yes) << f;
    EXPECT_TRUE(FileExistsFF(SettingsFolder + "Keep.INI"));
    EXPECT_TRUE(CrashMarkerExists());
    ExitHandler();
  }
  // A clean close removes the marker: the next start asks nothing.
  Start();
  ShutdownProgram();
  Asked = 0;
  Start();
  EXPECT_FALSE(CheckCrashMarker());
  EXPECT_EQ(Asked, 0);
}

// The engine reads its own messages from the language module start-up hands
// it. A later start that frees that module (here: the language set back to
// English) must not leave the engine reading the freed one.
TEST_F(ProgramStart, TheEngineLetsGoOfALanguageModuleThatIsReplaced) {
  const std::string ini = SettingsFolderPath() + "Language.Ini";
  const std::string module = ProgramFolderPath() + "VXWG.lng";
  // The zero byte is appended as a character because a plain literal would be cut off at it when
  // converted to a string.
  test::WriteFileBytes(ini, std::string("Language=German") + '\0' + "\n");
  test::WriteFileBytes(module, "20005\tFehler beim Eingang: \n");
  // No input device has id 9999, so opening port 2 fails and the engine writes its own message to
  // stderr, which shows the language it is using.
  const auto failedOpenText = [] {
    PortVars->InDeviceID[2] = 9999;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(OpenMidiIn(0, 2, false));
    return ::testing::internal::GetCapturedStderr();
  };
  Start();
  EXPECT_NE(failedOpenText().find("Fehler beim Eingang"), std::string::npos);
  ExitHandler();

  // Only the language choice is removed; the module file stays on disk until the end, so its mere
  // presence must not bring the German text back.
  EraseFile(ini);
  Start();
  const std::string english = failedOpenText();
  EXPECT_EQ(english.find("Fehler"), std::string::npos) << english;
  // PS gives the program's own text for the same message number, so the engine must now agree with
  // it.
  EXPECT_NE(english.find(PS(20005)), std::string::npos) << english;
  EraseFile(module);
}

TEST_F(ProgramStart, SettingsReadAfterStartUpReachTheEngine) {
  Start();
  ::SetTimerPeriod(10);
  test::WriteFileBytes(SettingsFolder + GetIniFileName(),
                       "[Output Ports]\r\nCapture Out 2\r\n[Miscellaneous Settings]\r\nTimerPeriod=3\r\n");
  EXPECT_TRUE(OpenStartupMidiPorts());
  // The period was set to 10 before the file was read, so 3 can only have come from its
  // TimerPeriod line.
  EXPECT_TRUE(test::EngineTimerPeriodIs(3));
  EXPECT_EQ(Ini.OutputPortNames[1], "Capture Out 2");
  EXPECT_EQ(PortVars->OutDeviceID[1], 1);
  ShutdownProgram();
}

}  // namespace
}  // namespace vx

/*
 * Runs the settings file through its reader and writer against a temporary folder, with MIDI
 * devices simulated by the capture driver and the other outlets replaced by hooks that record into
 * one global. A typical case sets up devices, writes VXW.INI, calls ReadIniSettings and checks the
 * global variables, the port records and the message boxes. Round trips put WriteIniSettings and
 * Restart in between, so that what is checked can only have come from the file. Sections are
 * accepted only in their fixed order, and patch lists must be loaded before reading because
 * settings refer to them.
 */
#include "settings/ini_settings.h"
#include "settings/port_setup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>

#include "core/folders.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "settings/config_file.h"
#include "settings/ini_keys.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "settings/settings_hooks.h"
#include "tests/settings/settings_test_support.h"
#include "tests/support/test_home.h"
#include "core/ui_services.h"
#include "settings/patch_names.h"
#include "settings/program_start.h"
#include "platform/devices/midi.h"
#include "song/song_audio_format.h"

namespace vx {
namespace {

// What the settings file hands elsewhere. The MIDI devices are the capture
// driver's, named by each test.
struct TFakeDevices {
  std::vector<std::string> Flashes;
  std::vector<std::string> AudioOut, AudioIn, Asio;
  std::vector<std::string> RecentFiles;
  // Tells whether the work after reading took place: a full read runs it even without a file, a
  // ports-only read leaves it out.
  int GuitarCalls = 0;
};
// Global because the hooks are lambdas without captures; InstallFakes empties it for each test.
TFakeDevices Fake;

// The adding hooks append to the same vectors that the saving hooks return, so names taken from a
// file are written out again without further set-up. The ASIO driver name and the mixer name hook
// are not set here; the tests that need them install their own.
void InstallFakes() {
  Fake = TFakeDevices{};
  UiServices.ShowAlert = [](const std::string& t, int32_t) { Fake.Flashes.push_back(t); };
  SettingsHooks.AddAudioOutputPortByName = [](const std::string& n) { Fake.AudioOut.push_back(n); };
  SettingsHooks.AddAudioInputPortByName = [](const std::string& n) { Fake.AudioIn.push_back(n); };
  SettingsHooks.LoadAsioDriver = [](const std::string& n) { Fake.Asio.push_back(n); };
  SettingsHooks.AudioOutputPortNamesToSave = [] { return Fake.AudioOut; };
  SettingsHooks.AudioInputPortNamesToSave = [] { return Fake.AudioIn; };
  SettingsHooks.RecentFileCount = [] { return static_cast<int>(Fake.RecentFiles.size()); };
  SettingsHooks.AddToRecentFiles = [](const std::string& n) { Fake.RecentFiles.push_back(n); };
  SettingsHooks.RecentFileNames = [] { return Fake.RecentFiles; };
  SettingsHooks.GuitarSettingsRead = [](bool) { ++Fake.GuitarCalls; };
}

// Gives an empty string for no names, which stands for no devices. A name must not contain a comma
// itself, as it would read as two.
std::string CommaList(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& n : names) list += (list.empty() ? "" : ",") + n;
  return list;
}

class IniSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes first because the environment provides the folder that Path() builds on.
    env.SetUp();
    SetIniVariableDefaults();
    TempFolder = DefaultTempFolder;
    InstallFakes();
    ClearPatchLists();
    FirstMidiOutDeviceId = 0;
    AssignRecordsToEngine();
    // A default pair of devices, which a test replaces by calling Devices again before it reads a
    // file.
    Devices({"Loopback In 1"}, {"Capture Out 1"});
  }
  void TearDown() override {
    CloseMidiPorts();
    ClearPatchLists();
    env.TearDown();
    unsetenv("VXW_MIDI_CAPTURE_OUTS");
    unsetenv("VXW_MIDI_LOOPBACK_INS");
    // Rescans only after the variables are gone, so that this test's device names do not reach the
    // next one.
    MidiRescanDevices();
  }
  // The capture driver's inputs and outputs, numbered in this order.
  static void Devices(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs) {
    setenv("VXW_MIDI", "capture", 1);
    unsetenv("VXW_MIDI_CAPTURE");
    setenv("VXW_MIDI_CAPTURE_OUTS", CommaList(outputs).c_str(), 1);
    setenv("VXW_MIDI_LOOPBACK_INS", CommaList(inputs).c_str(), 1);
    // Changing the variables is not enough; the rescan makes the new names take effect. Device ids
    // count from 0 in the order given.
    MidiRescanDevices();
  }
  std::string Path() const { return env.Folder + "VXW.INI"; }
  void WriteIni(const std::string& text) { test::WriteFileBytes(Path(), text); }
  // Fresh records and variables, as at the next start.
  void Restart() {
    // Ports are closed while the records that hold their handles still exist; the next two calls
    // replace those records and attach the new ones to the engine.
    CloseMidiPorts();
    AllocateSharedRecords();
    AssignRecordsToEngine();
    SetConfigDefaults();
    SetIniVariableDefaults();
    TempFolder = DefaultTempFolder;
    // The reader fills the recent files only when the list is empty, so names left here would hide
    // what the file contains.
    Fake.RecentFiles.clear();
    ClearPatchLists();
    Fake.AudioOut.clear();
    Fake.AudioIn.clear();
  }
  // Two loaded patch lists of 128 entries, "Other" and "General".
  static void LoadTwoLists() {
    PatchNameVars.PatchListCount = 2;
    // Lists are numbered from 1, so the first name is a filler that is not used.
    const char* names[] = {"", "Other", "General"};
    for (int i = 1; i <= 2; ++i) {
      PatchNameVars.PatchLists[static_cast<size_t>(i)].Name = names[i];
      PatchNameVars.PatchLists[static_cast<size_t>(i)].Base = 0;
      PatchNameVars.PatchLists[static_cast<size_t>(i)].Last = 127;
      PatchNameVars.PatchLists[static_cast<size_t>(i)].Entries.assign(128, {});
    }
  }
  test::TSettingsEnvironment env;
};

TEST_F(IniSettings, RoundTripKeepsPortsAndOptions) {
  // Two devices share the name Synth A, with ids 0 and 2. The file names Synth A twice after Synth
  // B, so port 2 takes the first of them and port 3 the second; the blanks around the last line
  // are trimmed.
  Devices({"USB Keys"}, {"Synth A", "Synth B", "Synth A"});
  WriteIni("[Input Ports]\r\nUSB Keys\r\n[Output Ports]\r\nSynth B\r\nSynth A\r\n  Synth A  \r\n");
  ASSERT_TRUE(ReadIniSettings(false));
  EXPECT_EQ(PortVars->OutPortCount, 3);
  EXPECT_EQ(PortVars->OutDeviceID[3], 2);  // the second device of the same name

  // From here on values differ from the start values, so that a key the writer or reader leaves
  // out shows up after Restart.
  GuitarTuning[2] = 61;
  Ini.GuitarOctave = -2;
  TimerPeriod = 5;
  WaveTrack = 12;
  Ini.MemoryWaveLimit = 8192;
  Ini.SysexInputBufferCount = 256;  // the start value 0 lies outside the key's range
  Ini.SysexInputBufferSize = 512;
  Ini.FavoritePPQ = 960;
  Ini.AllNotesOffWhenSynced = 0;
  LyricFontName = "Sans Lyric";
  Ini.LyricHighlightColor = RGBColour(1, 2, 3);
  CurrentDrumPattern = "Rock 1";
  DrumMapFileName = "/music/drums.map";
  Ini.DrumMapFileLoaded = true;
  Song.Switches->SyncMode = 3;
  Song.Switches->NotifyDelayMs = 420;
  Song.Switches->RouteToSoftSynth = true;
  std::string temp = test::MakeTempDir("wavs");
  TempFolder = temp;
  Fake.RecentFiles = {"/songs/a.seq", "/songs/b.seq"};
  LoadTwoLists();
  // RecentPatchEntries returns the oldest entry first, the reverse of the order in RecentPatches.
  // Adding the entries again in file order therefore rebuilds the same list.
  AddRecentPatch(2, 5);
  AddRecentPatch(1, 127);
  Fake.AudioOut = {"Speakers"};
  WriteIniSettings();
  std::string first = test::ReadFileBytes(Path());

  Restart();
  LoadTwoLists();  // the patch lists are loaded before the settings are read
  ASSERT_TRUE(ReadIniSettings(false));
  EXPECT_EQ(Ini.InputPortNames[1], "USB Keys");
  EXPECT_EQ(Ini.OutputPortNames[1], "Synth B");
  EXPECT_EQ(Ini.OutputPortNames[3], "Synth A");
  EXPECT_EQ(GuitarTuning[2], 61);
  EXPECT_EQ(Ini.GuitarOctave, -2);
  EXPECT_EQ(TimerPeriod, 5);
  // The period has to reach the engine too, not just the variable.
  EXPECT_TRUE(test::EngineTimerPeriodIs(5));
  EXPECT_EQ(WaveTrack, 12);
  EXPECT_EQ(Ini.MemoryWaveLimit, 8192);
  EXPECT_EQ(Ini.FavoritePPQ, 960);
  EXPECT_EQ(Ini.AllNotesOffWhenSynced, 0);
  EXPECT_EQ(LyricFontName, "Sans Lyric");
  // Red sits in the lowest byte: 1 + 2 * 256 + 3 * 65536 is 0x030201.
  EXPECT_EQ(Ini.LyricHighlightColor, 0x030201);
  EXPECT_EQ(CurrentDrumPattern, "Rock 1");
  EXPECT_TRUE(Ini.DrumMapFileLoaded);
  EXPECT_EQ(DrumMapFileName, "/music/drums.map");
  EXPECT_EQ(Song.Switches->SyncMode, 3);
  EXPECT_EQ(Song.Switches->NotifyDelayMs, 420);
  EXPECT_TRUE(Song.Switches->RouteToSoftSynth);
  EXPECT_EQ(TempFolder, temp);
  EXPECT_EQ(Fake.RecentFiles, (std::vector<std::string>{"/songs/a.seq", "/songs/b.seq"}));
  EXPECT_EQ(RecentPatchEntries(), (std::vector<std::pair<int, int>>{{2, 5}, {1, 127}}));
  EXPECT_EQ(Fake.AudioOut, (std::vector<std::string>{"Speakers"}));

  // A second write from the values just read must give the same bytes. This also covers keys that
  // have no check of their own above.
  WriteIniSettings();
  EXPECT_EQ(test::ReadFileBytes(Path()), first);
}

// A song whose file name holds a line break stays out of the recent files
// written (read back it would be two names); the others keep their order.
TEST_F(IniSettings, RecentFileWithALineBreakIsNotWrittenAsTwo) {
  // One name holds a line feed and one a carriage return; either character ends a line when the
  // file is read back.
  Fake.RecentFiles = {"/songs/a.seq", "/songs/two\nlines.seq", "/songs/cr\r.seq", "/songs/b.seq"};
  LoadTwoLists();
  WriteIniSettings();
  const std::string text = test::ReadFileBytes(Path());
  EXPECT_EQ(text.find("lines.seq"), std::string::npos) << text;
  Restart();
  LoadTwoLists();
  ASSERT_TRUE(ReadIniSettings(false));
  EXPECT_EQ(Fake.RecentFiles, (std::vector<std::string>{"/songs/a.seq", "/songs/b.seq"}));
}

TEST_F(IniSettings, WriterUsesTheFixedOrderAndSpelling) {
  WriteIniSettings();
  std::string f = test::ReadFileBytes(Path());
  const char* headers[] = {"[Input Ports]",     "[Output Ports]",     "[Audio Output Ports]",       "[Audio Input Ports]",
                           "[Patch Names]",     "[Piano Settings]",   "[Guitar Settings]",          "[Sync Settings]",
                           "[Notation Window Settings]", "[Miscellaneous Settings]", "[Lyric Window Settings]"};
  size_t at = 0;
  // Each search starts where the previous header was found, so a header that is present but too
  // early fails as well.
  for (const char* h : headers) {
    size_t found = f.find(std::string(h) + "\r\n", at);
    ASSERT_NE(found, std::string::npos) << h;
    at = found;
  }
  // Without an ASIO driver or recent files these sections are left out altogether, header
  // included.
  EXPECT_EQ(f.find("[ASIO Audio Port]"), std::string::npos);
  EXPECT_EQ(f.find("[Most Recent Files]"), std::string::npos);
  EXPECT_NE(f.find("[Patch Names]\r\nInstrument=Numeric\r\nPatchRange=1\r\n\r\n"), std::string::npos);
  EXPECT_NE(f.find("[Piano Settings]\r\nDrumChannel=10\r\nPianoDisplayMode=1\r\n\r\n"), std::string::npos);
  EXPECT_NE(f.find("[Sync Settings]\r\nSyncSource=1\r\nAutoSyncChase=0\r\n\r\n"), std::string::npos);
  // Nobody registered the notation keys here: the section is its header alone.
  EXPECT_NE(f.find("[Sync Settings]\r\nSyncSource=1\r\nAutoSyncChase=0\r\n\r\n[Notation Window Settings]\r\n\r\n"
                   "[Miscellaneous Settings]"),
            std::string::npos);
  // The start values are standard guitar tuning as MIDI note numbers, from the high E at 64 down
  // to the low E at 40.
  EXPECT_NE(f.find("String1=64\r\nString2=59\r\nString3=55\r\nString4=50\r\nString5=45\r\nString6=40\r\nOctave=0\r\n"),
            std::string::npos);
  EXPECT_NE(f.find("CountInBeforePlayback=0\r\n\r\nRouteToDxi=0\r\n\r\n[Lyric Window Settings]"), std::string::npos);
  EXPECT_NE(f.find("TimerPeriod=10\r\nUseBankMSB=1\r\n"), std::string::npos);
  EXPECT_NE(f.find("WaveTrack=-1\r\n"), std::string::npos);
  EXPECT_NE(f.find("LastRunUnderWin95=1\r\n"), std::string::npos);
  // Colours are written in decimal: 16777215 is 0xFFFFFF, white, and 16711680 is 0xFF0000, which
  // is blue because red is the lowest byte.
  EXPECT_NE(f.find("LyricBackgroundColor=16777215\r\nLyricTextColor=0\r\nLyricHighlightColor=16711680\r\n"),
            std::string::npos);
  // Keys written only in some cases.
  for (const char* absent : {"PianoVisible=", "AllNotesOffWhenSynced=", "TempWavPath=", "MixerDLLName=",
                             "CurrentDrumPattern=", "DrumMapFile="})
    EXPECT_EQ(f.find(absent), std::string::npos) << absent;

  // An ASIO set-up writes its driver instead of the wave devices.
  MainOptions.SetByte(MainOpt::AudioDriver, 1);
  SettingsHooks.AsioDriverNameToSave = [] { return std::string("JACK bridge"); };
  WriteIniSettings();
  f = test::ReadFileBytes(Path());
  EXPECT_NE(f.find("[Output Ports]\r\n\r\n\r\n[ASIO Audio Port]\r\nJACK bridge\r\n\r\n[Patch Names]"), std::string::npos);
  EXPECT_EQ(f.find("[Audio Output Ports]"), std::string::npos);
}

// A value out of range does not simply leave the start value: TimerPeriod starts at 10 but 25
// turns it into 1. FavoritePPQ has two fallbacks, 480 for a number beyond the range, such as 5000,
// and 120 for one within it that is not an offered resolution, such as 100 or 2000. The lower-case
// timerperiod line shows that key names match in any case, unlike section headers.
TEST_F(IniSettings, KeyValuesTakeRangesFallbacksAndExtraRules) {
  struct TCase {
    std::string lines;  // inside the section named first
    std::function<void()> check;
  };
  // Two kinds of row need their arithmetic. Guitar strings are stored as a byte before the limit
  // of 127 applies: 300 wraps to 300 - 256 = 44 and is kept, while 200 fits the byte, exceeds 127
  // and becomes 0. Fractions are rounded to the nearest whole number with halves going to the even
  // one, so 1.5 and 2.5 both give track 2.
  std::vector<TCase> cases = {
      {"[Miscellaneous Settings]\ntimerperiod=25", [] { EXPECT_EQ(TimerPeriod, 1); }},
      {"[Miscellaneous Settings]\nJukeDelay=3", [] { EXPECT_EQ(TimerPeriod, 10); }},
      {"[Miscellaneous Settings]\nPreferredBitResolution=20",
       [] {
         // 20 is not an accepted resolution and falls back to 16; the sampling rate, absent from
         // the file, keeps its start value.
         EXPECT_EQ(Ini.PreferredBitResolution, 16);
         EXPECT_EQ(Ini.PreferredSamplingRate, 44100);
       }},
      {"[Miscellaneous Settings]\nPreferredBitResolution=24",
       [] {
         // The resolution also sets the song format: 24 bits are 3 bytes, so one mono second takes
         // 3 * 44100 = 132300 bytes.
         EXPECT_EQ(SongFileBits, 24);
         EXPECT_EQ(MonoFileBytesPerSecond, 3 * 44100);
       }},
      {"[Miscellaneous Settings]\nPreferredSamplingRate=48000",
       [] {
         // With the resolution left at 16 bits, one mono second takes 2 * 48000 = 96000 bytes.
         EXPECT_EQ(SongSampleRate, 48000);
         EXPECT_EQ(MonoFileBytesPerSecond, 2 * 48000);
       }},
      {"[Miscellaneous Settings]\nPreferredSamplingRate=32000", [] { EXPECT_EQ(Ini.PreferredSamplingRate, 44100); }},
      {"[Miscellaneous Settings]\nTrackBufferSize=10000", [] { EXPECT_EQ(Ini.TrackBufferBytes, 65536); }},
      {"[Miscellaneous Settings]\nTrackBufferSize=16384", [] { EXPECT_EQ(Ini.TrackBufferBytes, 16384); }},
      {"[Miscellaneous Settings]\nFavoritePPQ=100", [] { EXPECT_EQ(Ini.FavoritePPQ, 120); }},
      {"[Miscellaneous Settings]\nFavoritePPQ=64", [] { EXPECT_EQ(Ini.FavoritePPQ, 64); }},
      {"[Miscellaneous Settings]\nFavoritePPQ=768", [] { EXPECT_EQ(Ini.FavoritePPQ, 768); }},
      // Every resolution the File preferences offer is kept.
      {"[Miscellaneous Settings]\nFavoritePPQ=72", [] { EXPECT_EQ(Ini.FavoritePPQ, 72); }},
      {"[Miscellaneous Settings]\nFavoritePPQ=1920", [] { EXPECT_EQ(Ini.FavoritePPQ, 1920); }},
      {"[Miscellaneous Settings]\nFavoritePPQ=3840", [] { EXPECT_EQ(Ini.FavoritePPQ, 3840); }},
      {"[Miscellaneous Settings]\nFavoritePPQ=2000", [] { EXPECT_EQ(Ini.FavoritePPQ, 120); }},
      {"[Miscellaneous Settings]\nFavoritePPQ=5000", [] { EXPECT_EQ(Ini.FavoritePPQ, 480); }},
      {"[Miscellaneous Settings]\nFavoritePPQ=96\nConvertToFavoritePPQ=1", [] { EXPECT_EQ(Song.TempoVars->PPQ, 96); }},
      {"[Miscellaneous Settings]\nWaveTrack=1.5", [] { EXPECT_EQ(WaveTrack, 2); }},
      {"[Miscellaneous Settings]\nWaveTrack=2.5", [] { EXPECT_EQ(WaveTrack, 2); }},
      {"[Miscellaneous Settings]\nBitResolution=12", [] { EXPECT_EQ(Ini.BitResolution, 8); }},
      {"[Miscellaneous Settings]\nSynthOutputLatency=420\nCountInBeforePlayback=1",
       [] {
         // These keys land in the song's switches rather than in Ini, so the switches must be
         // allocated before the file is read.
         EXPECT_EQ(Song.Switches->NotifyDelayMs, 420);
         EXPECT_TRUE(Song.Switches->AllowCountIn);
       }},
      {"[Miscellaneous Settings]\nSysexInputBuffers=64\nLastRunUnderWin95=0", [] { EXPECT_EQ(Ini.SysexInputBufferCount, 3); }},
      {"[Miscellaneous Settings]\nMemoryWaveLimit=9000", [] { EXPECT_EQ(Ini.MemoryWaveLimit, 1024); }},
      {"[Guitar Settings]\nString3=300", [] { EXPECT_EQ(GuitarTuning[3], 44); }},
      {"[Guitar Settings]\nString3=200", [] { EXPECT_EQ(GuitarTuning[3], 0); }},
      {"[Guitar Settings]\nOctave=-2", [] { EXPECT_EQ(Ini.GuitarOctave, -2); }},
      {"[Guitar Settings]\nOctave=5", [] { EXPECT_EQ(Ini.GuitarOctave, 0); }},
      {"[Guitar Settings]\nBaseChannel=12\nSendNotesToStaffRoll=7",
       [] {
         // 12 lies outside the range and gives the fallback 11; likewise 7 gives 1.
         EXPECT_EQ(Ini.BaseChannel, 11);
         EXPECT_EQ(Ini.SendNotesToStaffRoll, 1);
       }},
      {"[Sync Settings]\nSyncSource=2", [] { EXPECT_EQ(Song.Switches->SyncMode, 2); }},
      {"[Sync Settings]\nSyncSource=4", [] { EXPECT_EQ(Song.Switches->SyncMode, 1); }},
      {"[Piano Settings]\nDrumChannel=abc\nPianoVisible=0", [] {
         // Text that is not a number counts like a value out of range, so the channel becomes 10,
         // as it does for 17.
         EXPECT_EQ(Ini.DrumChannel, 10);
         EXPECT_EQ(Ini.PianoVisible, 0);
       }},
      {"[Piano Settings]\nDrumChannel=17", [] { EXPECT_EQ(Ini.DrumChannel, 10); }},
      {"[Lyric Window Settings]\nLyricBackgroundColor=16777216\nLyricFontName=A very long font face name that goes on",
       [] {
         // 16777216 is one more than 0xFFFFFF, the largest colour, and gives the fallback
         // 0xC0C0C0. The font name is cut to 31 characters.
         EXPECT_EQ(Ini.LyricBackgroundColor, 12632256);
         EXPECT_EQ(LyricFontName, "A very long font face name that");
       }},
      {"[Patch Names]\nInstrument=General\nPatchRange=0", [] {
         // The list is stored by name and looked up among the loaded ones, where General is number
         // 2.
         EXPECT_EQ(Ini.DefaultPatchList, 2);
         EXPECT_EQ(Ini.PatchNumberBase, 0);
       }},
  };
  auto loadLists = [] { LoadTwoLists(); };
  for (const auto& c : cases) {
    // Brings back the start values, since a key missing from a row would otherwise keep what an
    // earlier row had set. It also clears the patch lists, which is why they are loaded after it.
    Restart();
    loadLists();
    WriteIni(c.lines + "\n");
    ReadIniSettings(false);
    SCOPED_TRACE(c.lines);
    c.check();
  }
}

// A section owned by another subsystem: its keys are read and written in
// their place in the fixed order, and its start values come back with the
// other defaults.
int32_t OwnedValue = 0;
uint8_t OwnedFlag = 0;
// The start value 3, the fallback 7 and the stored values all differ, so a check can tell an
// absent key from a rejected one. The table has to outlive its registration, as only its address
// is handed over.
const std::vector<TIniKey> kOwnedKeys = {
    {.Key = "OwnedValue=", .Min = -5, .Max = 50, .Fallback = 7, VX_INI_VAR(int32_t, OwnedValue)},
    VX_INI_BYTE("OwnedFlag=", OwnedFlag, 1),
};

TEST_F(IniSettings, OwnedSectionKeysComeFromTheirOwner) {
  // The third argument sets the owner's start values; SetIniVariableDefaults calls it, and so does
  // Restart through it.
  RegisterIniKeys(TIniOwnedSection::Notation, &kOwnedKeys, [] {
    OwnedValue = 3;
    OwnedFlag = 0;
  });
  SetIniVariableDefaults();
  EXPECT_EQ(OwnedValue, 3);
  // -5 is the lower limit itself and must be accepted.
  OwnedValue = -5;
  OwnedFlag = 1;
  WriteIniSettings();
  EXPECT_NE(test::ReadFileBytes(Path()).find("AutoSyncChase=0\r\n\r\n[Notation Window Settings]\r\nOwnedValue=-5\r\n"
                                             "OwnedFlag=1\r\n\r\n[Miscellaneous Settings]"),
            std::string::npos);
  Restart();
  EXPECT_EQ(OwnedValue, 3);
  ReadIniSettings(false);
  EXPECT_EQ(OwnedValue, -5);
  EXPECT_EQ(OwnedFlag, 1);
  // The older header of the section, a value out of range, and a later
  // section placed before it.
  WriteIni("[Staff Roll Settings]\nOwnedValue=51\n");
  // 51 is one above the limit of 50, so the fallback 7 shows that the older header was recognised
  // and its key read.
  ReadIniSettings(false);
  EXPECT_EQ(OwnedValue, 7);
  WriteIni("[Miscellaneous Settings]\nJukeDelay=2\n[Notation Window Settings]\nOwnedValue=9\n");
  // The notation section now follows a later one and is skipped. No Restart comes in between, so
  // the 7 of the previous read remains instead of 9.
  ReadIniSettings(false);
  EXPECT_EQ(OwnedValue, 7);
  // Withdraws the keys, because the writer test expects the notation section to consist of its
  // header alone.
  RegisterIniKeys(TIniOwnedSection::Notation, nullptr, nullptr);
}

// The sections after the fixed ones: written only when their owner
// registered them, read back in place (also when the user appended them by
// hand after the recent files), so rewriting the file keeps their lines.
std::string OwnedAddress, OwnedMailTo;
// Text keys use a pair of functions in place of a variable with limits; ReadText receives what
// follows the equals sign.
const std::vector<TIniKey> kAddressKeys = {
    {.Key = "WebSite=",
     .GetText = []() -> std::string { return OwnedAddress; },
     .ReadText = [](const std::string& rest) { OwnedAddress = rest; }},
};
const std::vector<TIniKey> kMailKeys = {
    {.Key = "MailTo=",
     .GetText = []() -> std::string { return OwnedMailTo; },
     .ReadText = [](const std::string& rest) { OwnedMailTo = rest; }},
};

TEST_F(IniSettings, TrailingOwnedSectionsAreKeptWhenRegistered) {
  WriteIniSettings();
  std::string f = test::ReadFileBytes(Path());
  EXPECT_EQ(f.find("[Web Addresses]"), std::string::npos) << "nobody registered it";
  EXPECT_EQ(f.find("[Crash Report]"), std::string::npos);

  RegisterIniKeys(TIniOwnedSection::WebAddresses, &kAddressKeys, [] { OwnedAddress.clear(); });
  RegisterIniKeys(TIniOwnedSection::CrashReport, &kMailKeys, [] { OwnedMailTo.clear(); });
  // The crash report section stands after the recent files, as if added by hand. Its header must
  // end that list, or its lines would be taken for song names.
  WriteIni("[Miscellaneous Settings]\r\nJukeDelay=5\r\n"
           "[Most Recent Files]\r\n/y/other.seq\r\n"
           "[Crash Report]\r\nMailTo=help@example.org\r\n");
  ReadIniSettings(false);
  EXPECT_EQ(OwnedMailTo, "help@example.org");
  EXPECT_EQ(Fake.RecentFiles, (std::vector<std::string>{"/y/other.seq"}));
  // The slash and the blank check that the text passes through unchanged.
  OwnedAddress = "www.example.org/a b";
  WriteIniSettings();
  f = test::ReadFileBytes(Path());
  // The writer puts the web addresses before the crash report, each section closed by a blank
  // line.
  EXPECT_NE(f.find("/y/other.seq\r\n\r\n[Web Addresses]\r\nWebSite=www.example.org/a b\r\n\r\n"
                   "[Crash Report]\r\nMailTo=help@example.org\r\n\r\n"),
            std::string::npos)
      << f;
  // Restart runs the owners' functions, which clear both strings, so the values checked after the
  // next read come from the file.
  Restart();
  EXPECT_EQ(OwnedAddress, "");
  EXPECT_EQ(OwnedMailTo, "");
  ReadIniSettings(false);
  EXPECT_EQ(OwnedAddress, "www.example.org/a b");
  EXPECT_EQ(OwnedMailTo, "help@example.org");
  RegisterIniKeys(TIniOwnedSection::WebAddresses, nullptr, nullptr);
  RegisterIniKeys(TIniOwnedSection::CrashReport, nullptr, nullptr);
}

TEST_F(IniSettings, SectionsOutOfOrderAreSkipped) {
  // Reading moves forward only. The guitar section belongs before the miscellaneous one and is
  // skipped, so String1 stays 64. The lyric section comes later in the order and is read, while
  // the lower-case sync header is not recognised. Blanks around a header do no harm, as the recent
  // files show.
  WriteIni("[Miscellaneous Settings]\r\nJukeDelay=5\r\n"
           "[Guitar Settings]\r\nString1=30\r\n"        // after a later section: skipped with its lines
           "[Lyric Window Settings]\r\nLyricTextColor=99\r\n"
           "[sync settings]\r\nSyncSource=3\r\n"        // headers match only in their own case
           "  [Most Recent Files]  \r\n/x/song.seq\r\n");
  ReadIniSettings(false);
  EXPECT_EQ(Ini.JukeDelay, 5);
  EXPECT_EQ(GuitarTuning[1], 64);
  EXPECT_EQ(Ini.LyricTextColor, 99);
  EXPECT_EQ(Song.Switches->SyncMode, 1);
  EXPECT_EQ(Fake.RecentFiles, (std::vector<std::string>{"/x/song.seq"}));
}

TEST_F(IniSettings, MissingDeviceStopsThePortSectionsOnly) {
  Devices({"Keys"}, {"Synth A", "Synth B"});
  // Device names are compared with case, so "synth b" finds nothing. Reading of ports ends there:
  // the correct "Synth B" on the next line is not opened, and the audio output section is passed
  // over.
  WriteIni("[Input Ports]\r\nKeys\r\n[Output Ports]\r\nSynth A\r\nsynth b\r\nSynth B\r\n"
           "[Audio Output Ports]\r\nSpeakers\r\n[Miscellaneous Settings]\r\nJukeDelay=7\r\n");
  // The result reports the ports, not the file as a whole; JukeDelay is still read.
  EXPECT_FALSE(ReadIniSettings(false));
  EXPECT_EQ(test::ShownBoxes(), (std::vector<std::string>{PS(48) + " 'synth b' " + PS(47)}));
  EXPECT_NE(PortVars->OutHandle[1], 0u);
  EXPECT_EQ(PortVars->OutPortCount, 1);
  EXPECT_TRUE(Fake.AudioOut.empty());
  EXPECT_EQ(Ini.JukeDelay, 7);
  // Ports 2-16 play through the last open device.
  for (int i = 2; i <= 16; ++i) {
    // The parentheses mark a port that borrows the device of another one, and the handle is the
    // same.
    EXPECT_EQ(Ini.OutputPortNames[i], "(Synth A)");
    EXPECT_EQ(PortVars->OutHandle[i], PortVars->OutHandle[1]);
  }
  // Ports 17 to 32 belong to the soft synth: they are named 1 to 16 there, and each one's handle
  // is its own port number.
  EXPECT_EQ(Ini.OutputPortNames[17], PS(3395) + " 1");
  EXPECT_EQ(Ini.OutputPortNames[32], PS(3395) + " 16");
  EXPECT_EQ(PortVars->OutHandle[17], 17u);
}

TEST_F(IniSettings, MoreThanSixteenDevicesNeverReachTheSoftSynthPorts) {
  std::string text = "[Input Ports]\r\n";
  std::vector<std::string> inputs, outputs;
  // Names count from 0 and ports from 1, so port 16 gets "In 15" and "In 16" is the first device
  // left over.
  for (int i = 0; i < 20; ++i) {
    inputs.push_back("In " + std::to_string(i));
    text += "In " + std::to_string(i) + "\r\n";
  }
  text += "[Output Ports]\r\n";
  for (int i = 0; i < 20; ++i) {
    outputs.push_back("Out " + std::to_string(i));
    text += "Out " + std::to_string(i) + "\r\n";
  }
  Devices(inputs, outputs);
  WriteIni(text);
  EXPECT_TRUE(ReadIniSettings(false));
  EXPECT_EQ(PortVars->InPortCount, 16);
  EXPECT_EQ(PortVars->OutPortCount, 16);
  EXPECT_EQ(Ini.InputPortNames[16], "In 15");
  EXPECT_EQ(Ini.OutputPortNames[16], "Out 15");
  // The first device left closed of each kind is named once.
  EXPECT_EQ(test::ShownBoxes(),
            (std::vector<std::string>{TooManyMidiPortsText(true, "In 16"), TooManyMidiPortsText(false, "Out 16")}));
  for (int i = 17; i <= 32; ++i) {
    // A seventeenth MIDI device would overwrite this handle if the limit of 16 were not kept.
    EXPECT_EQ(PortVars->OutHandle[i], static_cast<uint32_t>(i));
    EXPECT_EQ(Ini.OutputPortNames[i], PS(3395) + " " + std::to_string(i - 16));
  }
}

TEST_F(IniSettings, PortsOnlyStopsAtTheAudioInputSection) {
  Devices({"Keys"}, {"Synth"});
  WriteIni("[Output Ports]\r\nSynth\r\n[Audio Output Ports]\r\nSpeakers\r\n[Audio Input Ports]\r\nMic\r\n"
           "[Piano Settings]\r\nDrumChannel=3\r\n");
  // With true the reader takes the MIDI and audio output ports and stops at the audio input
  // header. The drum channel 3 further down is not read, and the work after reading does not run.
  EXPECT_TRUE(ReadIniSettings(true));
  EXPECT_EQ(Fake.AudioOut, (std::vector<std::string>{"Speakers"}));
  EXPECT_TRUE(Fake.AudioIn.empty());
  EXPECT_EQ(Ini.DrumChannel, 10);
  EXPECT_EQ(Fake.GuitarCalls, 0);
  EXPECT_TRUE(Ini.OutputPortNames[2].empty());  // the caller fills the ports itself
}

TEST_F(IniSettings, NoFileOrNoDevices) {
  Devices({"Keys"}, {});
  // There is neither a settings file nor an output device. The result is false and the user gets
  // an alert, not a message box.
  EXPECT_FALSE(ReadIniSettings(false));
  EXPECT_TRUE(test::ShownBoxes().empty());
  EXPECT_EQ(Fake.GuitarCalls, 1);  // the work after reading still runs
  EXPECT_EQ(Fake.Flashes, (std::vector<std::string>{PS(65)}));
}

TEST_F(IniSettings, RecentListsAreReadOnlyWhenEmpty) {
  Fake.RecentFiles = {"/already.seq"};
  LoadTwoLists();
  // A recent patch is stored as list * 65536 + entry: 131077 is list 2, entry 5, and 65543 is list
  // 1, entry 7. The line with x is no number and is passed over; 7 alone would mean list 0.
  WriteIni("[Most Recent Files]\n/a.seq\n\n[Most Recent Patches]\n131077\n 65543 \nx\n7\n");
  ReadIniSettings(false);
  // The list already had a name, so the file's names are ignored; the recent patches were empty
  // and are filled.
  EXPECT_EQ(Fake.RecentFiles, (std::vector<std::string>{"/already.seq"}));
  // Entries of lists that are not loaded (list 0) are left out.
  EXPECT_EQ(RecentPatchEntries(), (std::vector<std::pair<int, int>>{{2, 5}, {1, 7}}));
}

TEST_F(IniSettings, MixerProgramIsStoredButNeverRun) {
  std::string dir = test::MakeTempDir("addon");
  std::string program = dir + "addon.sh";
  std::string marker = dir + "ran";
  // Leaves a marker file if it is ever started, which makes a launch visible to the test.
  test::WriteFileBytes(program, "#!/bin/sh\ntouch '" + marker + "'\n");
  // Makes the script executable, so that a launch would succeed and the missing marker proves that
  // none was tried.
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  // Static because the hook has no captures and may stay installed after the test has returned.
  static std::string shown;
  shown.clear();
  SettingsHooks.MixerDllNameShown = [](const std::string& n) { shown = n; };
  WriteIni("[Miscellaneous Settings]\nMixerDLLName=" + program + "\n");
  ReadIniSettings(false);
  EXPECT_EQ(MixerDLLName, program);
  EXPECT_EQ(shown, program);
  EXPECT_FALSE(std::filesystem::exists(marker));

  WriteIni("[Miscellaneous Settings]\nMixerDLLName=" + dir + "gone.so\n");
  ReadIniSettings(false);
  // The previous read had stored a name, so an empty one shows that a path to a missing file
  // clears it.
  EXPECT_TRUE(MixerDLLName.empty());
}

TEST_F(IniSettings, TempWavPathMustExist) {
  std::string dir = test::MakeTempDir("tmpwav");
  // The path is given without its closing slash; the reader adds it, as TempFolder is joined
  // directly with file names.
  WriteIni("[Miscellaneous Settings]\nTempWavPath=" + dir.substr(0, dir.size() - 1) + "\n");
  ReadIniSettings(false);
  EXPECT_EQ(TempFolder, dir);
  WriteIni("[Miscellaneous Settings]\nTempWavPath=/no/such/folder\n");
  ReadIniSettings(false);
  // A missing folder gives the default, not the folder accepted by the previous read, and the
  // message quotes the path.
  EXPECT_EQ(TempFolder, DefaultTempFolder);
  EXPECT_EQ(test::ShownBoxes(), (std::vector<std::string>{PS(1587) + " (/no/such/folder) " + PS(1588)}));
}

TEST_F(IniSettings, WritingIsSkippedOrReported) {
  ConfigVars.SettingsSaveEnabled = false;
  WriteIniSettings();
  EXPECT_FALSE(std::filesystem::exists(Path()));
  ConfigVars.SettingsSaveEnabled = true;
  // A folder in the place of the file makes opening it for writing fail, which must end in a
  // message.
  std::filesystem::create_directory(Path());
  WriteIniSettings();
  EXPECT_EQ(test::ShownBoxes(), (std::vector<std::string>{PS(49)}));
}

TEST_F(IniSettings, GarbageNeverCrashes) {
  // A fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  // Real headers and beginnings of keys are mixed with fragments, so that chance builds lines that
  // reach the value parsing; 1e999 is too large for a double.
  const char* pieces[] = {"[Input Ports]\n", "[Output Ports]\n", "[Miscellaneous Settings]\n", "TimerPeriod=",
                          "\n", "[", "=", "1e999\n", "-", "9", "\r\n", "\xFF\xFE", "[Guitar Settings]\n", "String1="};
  for (int round = 0; round < 30; ++round) {
    std::string text;
    for (int i = 0; i < 300; ++i) text += pieces[rng() % std::size(pieces)];
    for (int i = 0; i < 50; ++i) text += static_cast<char>(rng());
    // Starts each round from valid values, so a value outside its limits must come from this
    // round's text.
    Restart();
    WriteIni(text);
    ReadIniSettings(rng() % 2 == 0);
    EXPECT_GE(TimerPeriod, 1);
    EXPECT_LE(TimerPeriod, 20);
    EXPECT_LE(GuitarTuning[1], 127);
  }
}

}  // namespace
}  // namespace vx

/*
 * Checks how the settings file VXPA.CFG is read and written, mostly by comparing raw bytes at
 * fixed offsets. A hand-built 18528-byte image serves as the reference: tests store it, whole, cut
 * short or with bytes changed, then call ReadConfigFile and inspect the global records it fills.
 * Those globals (ConfigVars, MainOptions, Song.Switches, MetroRec and MetroRec2) outlive a read,
 * so loops that try several files put the defaults back before each one. Refusals are observed
 * through the recorded message boxes, and the metronome also through the MIDI notes the engine
 * sends while counting in.
 */
#include "settings/config_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>
#include <utility>

#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "engine/vxseq32.h"
#include "platform/devices/midi.h"
#include "song/meter_map.h"
#include "song/tempo_map.h"
#include "song/shared_globals.h"
#include "settings/main_options.h"
#include "settings/real48.h"
#include "settings/settings_hooks.h"
#include "tests/settings/settings_test_support.h"
#include "tests/support/test_home.h"
#include "core/flash_messages.h"

namespace vx {
namespace {

// The parts before it add up to this offset: 8 header bytes, 60 bytes of two-byte field widths (8
// to 67), 18 slots of 8 bytes (68 to 211) and 18 drum map bytes (212 to 229). The record then runs
// for 18298 bytes to the end of the file at 18528.
constexpr size_t kOpt = 230;  // MainOptions in the file

// Overwrites bytes in place and never grows the string, so off plus the number of values must stay
// within b. Values are given as int so that bytes above 0x7F can be written without a narrowing
// error.
void Put(std::string& b, size_t off, std::initializer_list<int> bytes) {
  for (int v : bytes) b[off++] = static_cast<char>(v);
}

// Gives the six bytes of a Real48 as they lie in the file, for values such as 2.01 that are
// awkward to write by hand. The first byte is the exponent with a bias of 129, and the top bit of
// the last byte is the sign.
std::string DoubleBytes(double v) {
  TReal48 r = DoubleToReal48(v);
  return std::string(reinterpret_cast<const char*>(r.data()), r.size());
}

// A valid file built byte by byte, independent of the program's writer.
std::string GoldenImage() {
  // Bytes not set below stay zero, and they too must survive reading and writing back.
  std::string b(18528, '\0');
  Put(b, 0, {'V', 'X', 'C', 'F', 'G', '1', '0', '2'});
  // Numbers are stored low byte first, so 0x02, 0x01 reads as 0x0102. The two bytes differ so that
  // a swapped order would show.
  Put(b, 8, {0x02, 0x01});                                        // width 1 = 0x0102
  Put(b, 8 + 22, {0x2C, 0x01});                                   // width 12 = 300
  Put(b, 68, {0x00, 0x10, 0, 0, 0xB0, 0x3C, 0xFF, 0xFF});         // slot 1: 4096, -50000
  // Slot 18 starts at 17 * 8 = 136. Filling the first and the last slot shows a wrong record size
  // or count at either end.
  Put(b, 68 + 136, {7, 0, 0, 0, 0xF9, 0xFF, 0xFF, 0xFF});         // slot 18: 7, -7
  for (int i = 0; i < 18; ++i) b[212 + i] = static_cast<char>(35 + i);
  Put(b, kOpt + 4, {7});                                          // lead sheet staves
  // A signed byte: 0xFC is 252 - 256 = -4, the lowest value the range test sees accepted.
  Put(b, kOpt + 71, {0xFC});                                      // -4
  Put(b, kOpt + 72, {3, 100, 90, 80});                            // input buffer, master levels
  // In order these land at offsets 72 to 75: 3 seconds of input buffer, then volume 100, chorus 90
  // and reverb 80.
  Put(b, kOpt + 77, {0x81, 0, 0, 0, 0, 0x40});                    // left margin 1.5
  // Exponent 0x7F is 127, and 2 to the power 127 - 129 is 0.25. The left margin above has exponent
  // 0x81, a factor of 1, and mantissa bits 0x40 that add one half, giving 1.5.
  Put(b, kOpt + 83, {0x7F, 0, 0, 0, 0, 0});                       // right margin 0.25
  Put(b, kOpt + 472, {0xA0, 0x0F});                               // 4000 ms
  // Offset 1487 is the flag that says the metronome is kept. The port 5 falls at 1490, status 0x99
  // at 1491, note 37 at 1492 and length 4 at 1494, which are the offsets the metronome test
  // damages.
  Put(b, kOpt + 1487, {1, 1, 1, 5, 0x99, 37, 100, 4, 1, 1, 1, 0});  // metronome kept, MetroRec, hints, count-in switches
  Put(b, kOpt + 2729, {2});
  Put(b, kOpt + 3517, {0xFF, 0xFF});                              // bar number offset -1
  Put(b, kOpt + 5896, {0xF1, 0xFF, 0xFF, 0xFF});                  // font height -15
  Put(b, kOpt + 5896 + 16, {0xBC, 0x02, 0, 0});                   // weight 700
  Put(b, kOpt + 5896 + 28, {'A', 'r', 'i', 'a', 'l'});
  // Short strings carry their length in the first byte, here 4, followed by the characters without
  // a terminator.
  Put(b, kOpt + 7141, {4, '.', 'M', 'P', '3'});
  // Four beat notes, then four beat velocities, then the repeat flag. The arrays are indexed from
  // 1, so BeatNote[4] is 43 and BeatVelocity[2] is 100.
  Put(b, kOpt + 7153, {40, 41, 42, 43, 120, 100, 90, 80, 1, 0});  // MetroRec2
  return b;
}

// Gives each test its own settings environment, whose folder holds the file under test, and an
// engine with no metronome assigned.
class ConfigFile : public ::testing::Test {
 protected:
  void SetUp() override {
    env.SetUp();
    // The engine holds no metronome until the file hands it one.
    AssignMetroRec(nullptr);
    AssignMetroRec2(nullptr);
  }
  void TearDown() override { env.TearDown(); }

  // The count-in clicks the engine sends when it plays one bar of counting in
  // on "Capture Out 1", which every port up to 16 plays through: note and
  // velocity of each, in order.
  static std::vector<std::pair<int, int>> CountInClicks() {
    // The capture setting has to be in the environment before the devices are rescanned, since the
    // device is looked up by name straight afterwards.
    setenv("VXW_MIDI", "capture", 1);
    unsetenv("VXW_MIDI_CAPTURE");
    MidiRescanDevices();
    const int device = FindMidiOutDevice("Capture Out 1");
    // An empty result comes back when a preparation step fails as well as when no click was sent.
    // The tempo of 600 beats a minute makes a beat last 100 ms, which keeps the count-in short.
    if (device < 0 || !InitTempoMap() || !InitMeterMap() || !InsertTempo(0, false, 600.0)) return {};
    ChaseTempoToTick(0);
    ChaseMeterToTick(0);
    AssignTrackVars(Song.TrackVars);
    AssignPortVars(PortVars);
    AssignTimeVars(Song.TimeVars);
    AssignTempoVars(Song.TempoVars);
    AssignSwitches(Song.Switches);
    AssignSMPTERec(SMPTERec);
    AssignMeterVars(Song.MeterVars);
    AssignCircBuf(CircBuf);
    // The tracks are handed over without events, so the notes captured come from counting in.
    for (int t = 1; t <= kSongTrackCount; ++t) AssignTrackPointer(nullptr, nullptr, nullptr, t);
    AssignTempo(TempoHead, TempoHead, TempoTail);
    AssignMeter(MeterHead, MeterHead, MeterTail);
    PortVars->OutDeviceID[1] = device;
    if (!OpenMidiOut(1)) return {};
    PortVars->OutPortCount = 1;
    // The ports share the one handle opened on port 1. A metronome saved with port 5 therefore
    // reaches the captured device, and closing port 1 is enough at the end.
    for (int p = 2; p <= 16; ++p) PortVars->OutHandle[p] = PortVars->OutHandle[1];
    ClearCapturedMidiOut(static_cast<UINT>(device));
    Song.Switches->MetronomeOn = true;
    Song.Switches->AllowCountIn = true;
    // The golden file turns SilentCountIn on, so it is cleared here for the clicks to sound. These
    // writes stay in Song after the return, so a test must check switches read from a file before
    // calling this.
    Song.Switches->SilentCountIn = false;
    Song.TimeVars->CurrentTick = 0;
    Song.TimeVars->EndTick = 0;
    std::vector<std::pair<int, int>> clicks;
    if (BeginPlay(1, 0)) {
      // Waits at most 1000 * 5 ms = 5 seconds, so a count-in that never ends cannot hang the test.
      for (int i = 0; i < 1000 && InCountDown(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    StopClock();
    ShutOffSustainedNotes(false);
    CloseMidiOut(1);
    PortVars->OutPortCount = 0;
    for (const auto& r : CapturedMidiOut(static_cast<UINT>(device)))
      if (r.Bytes.size() == 3 && r.Bytes[0] == 0x99 && r.Bytes[2] > 0) clicks.emplace_back(r.Bytes[1], r.Bytes[2]);
    return clicks;
  }
  std::string Path() const { return env.Folder + "VXPA.CFG"; }
  test::TSettingsEnvironment env;
};

TEST_F(ConfigFile, DefaultsSitAtTheirOffsets) {
  WriteConfigFile();
  std::string f = test::ReadFileBytes(Path());
  ASSERT_EQ(f.size(), 18528u);
  EXPECT_EQ(f.substr(0, 8), "VXCFG102");
  EXPECT_EQ(f.substr(212, 18), std::string("\x45\x46\x27\x36\x41\x3E\x3F\x30\x2D\x29\x31\x33\x38\x25\x2E\x2A\x26\x24", 18));
  // Offsets count from the start of the options record. Values with zero bytes are given an
  // explicit length, because a plain literal would end at the first zero. As an example, D0 07 at
  // 472 is 0x07D0, or 2000.
  struct {
    size_t off;
    std::string bytes;
  } cases[] = {
      {4, "\x04"},
      {5, std::string("\x7F\0\0\0\0\0", 6)},
      {17, std::string(6, '\0')},
      {29, std::string("\x08\0", 2)},
      {71, "\x01\x01\x7F\x7F\x7F\x01"},
      {77, std::string("\x7F\0\0\0\0\0\x7F\0\0\0\0\0", 12)},
      {472, std::string("\xD0\x07", 2)},
      {1474, std::string("\x08\0\x11\0\x19\0\x21\0\x2A\0\x32\0", 12)},
      {1521, "\x40\x3B\x37\x32\x2D\x28"},
      {1549, std::string("\0\x02\0\0", 4)},
      {2395, std::string("\x10\x27\0\0", 4)},
      {5616, std::string("\0\0\0\0\x80\x87\xC3\xC0", 8)},  // -9999.0
      {5896, std::string("\xF1\xFF\xFF\xFF", 4)},
      {5896 + 16, std::string("\xBC\x02\0\0", 4)},
      {5896 + 23, "\x01"},
      {5896 + 28, std::string("System\0", 7)},
      {6828, std::string("\0\0\0\0\xC0\xDC\xC0\0", 8)},
      {6878, "\x03"},
      {7141, "\x04.WAV"},
      {7228, "\x07_Render"},
      {7289, "\x08"},
      {18129, "\x02la"},
      {18165 + 80, std::string("\0\0\0\0\xFF\x50\xDC\0", 8)},
      {18267, std::string("\xD0\x02\0\0\0\x05\0\0", 8)},
      {18294, std::string("\x08\0\0\0", 4)},
  };
  for (const auto& c : cases) EXPECT_EQ(f.substr(kOpt + c.off, c.bytes.size()), c.bytes) << "offset " << c.off;
}

TEST_F(ConfigFile, GoldenFileIsReadFieldByFieldAndWrittenBackUnchanged) {
  std::string golden = GoldenImage();
  test::WriteFileBytes(Path(), golden);
  ASSERT_TRUE(ReadConfigFile());
  EXPECT_TRUE(test::ShownBoxes().empty());

  EXPECT_EQ(ConfigVars.TrackFieldWidths[0], 0x0102);
  EXPECT_EQ(ConfigVars.TrackFieldWidths[11], 300);
  EXPECT_EQ(ConfigVars.ConfigSlots18[0].DmaSize, 4096);
  EXPECT_EQ(ConfigVars.ConfigSlots18[0].DmaOffset, -50000);
  EXPECT_EQ(ConfigVars.ConfigSlots18[17].DmaOffset, -7);
  EXPECT_EQ(ConfigVars.DefaultDrumMap[17], 52);
  EXPECT_EQ(MainOptions.GetByte(MainOpt::LeadSheetStavesPerPage), 7);
  EXPECT_EQ(MainOptions.GetShortInt(MainOpt::AudioEditHeightLevel), -4);
  EXPECT_EQ(MainOptions.GetWord(MainOpt::AudioOutputBufferMs), 4000);
  EXPECT_EQ(MainOptions.GetShortString(MainOpt::RenderExtension, 4), ".MP3");
  TLogFontRec font = MainOptions.GetLogFont(MainOpt::DisplayFont);
  EXPECT_STREQ(font.lfFaceName, "Arial");
  EXPECT_EQ(font.lfHeight, -15);
  EXPECT_EQ(font.lfWeight, 700);

  EXPECT_DOUBLE_EQ(PrintLeftMargin, 1.5);
  EXPECT_DOUBLE_EQ(PrintRightMargin, 0.25);
  EXPECT_EQ(ConfigVars.MeasureOffsetCopy, -1);
  EXPECT_EQ(BarNumberOffset, -1);
  EXPECT_EQ(Song.Switches->MasterVolume, 100);
  EXPECT_EQ(Song.Switches->MasterChorus, 90);
  EXPECT_EQ(Song.Switches->MasterReverb, 80);

  EXPECT_EQ(ConfigVars.CountInBarCount, 2);
  EXPECT_EQ(MetroRec->Port, 5);
  EXPECT_EQ(MetroRec->Note, 37);
  EXPECT_EQ(MetroRec->Length, 4);
  EXPECT_EQ(MetroRec2->BeatNote[4], 43);
  EXPECT_EQ(MetroRec2->BeatVelocity[2], 100);
  EXPECT_TRUE(MetroRec2->RepeatPattern);
  EXPECT_TRUE(Song.Switches->SilentCountIn);
  EXPECT_TRUE(Song.Switches->AllowCountIn);
  EXPECT_FALSE(Song.Switches->MetronomeOffAfterCountIn);
  // The file is an image of the records: writing it gives the same bytes.
  std::filesystem::remove(Path());
  // The golden file is removed beforehand, so the bytes compared next can only come from the
  // writer.
  WriteConfigFile();
  EXPECT_EQ(test::ReadFileBytes(Path()), golden);

  // The engine now counts in with the saved beat notes and velocities.
  EXPECT_EQ(CountInClicks(), (std::vector<std::pair<int, int>>{{40, 120}, {41, 100}, {42, 90}, {43, 80}}));
}

TEST_F(ConfigFile, RoundTripOfChangedOptions) {
  MainOptions.SetReal48(MainOpt::PrintLayout3, 1.75);
  MainOptions.SetSmallInt(MainOpt::MasterTuning, -8192);
  MainOptions.SetInt32(MainOpt::UndoWarningMB, 20000);
  // The field holds 7 characters, so the text is cut to "_Mixdow".
  MainOptions.SetShortString(MainOpt::RenderSuffix, 7, "_Mixdown_too_long");
  TLogFontRec font = MainOptions.GetLogFont(MainOpt::DisplayFont);
  std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "%s", "DejaVu Sans");
  MainOptions.SetLogFont(MainOpt::DisplayFont, font);
  ConfigVars.TrackFieldWidths[5] = 77;
  ConfigVars.ConfigSlots18[9] = {123, -456};
  Song.Switches->MasterReverb = 33;  // copied into the record on writing
  WriteConfigFile();
  // Copied after writing, because the writer itself puts the reverb of 33 into the record. A copy
  // taken earlier would not match what is read back.
  TMainOptionsRec written = MainOptions;

  // Wipes the changed values, so that a match afterwards proves they came from the file.
  SetConfigDefaults();
  ASSERT_TRUE(ReadConfigFile());
  EXPECT_EQ(MainOptions.Bytes, written.Bytes);
  EXPECT_DOUBLE_EQ(MainOptions.GetReal48(MainOpt::PrintLayout3), 1.75);
  EXPECT_EQ(MainOptions.GetSmallInt(MainOpt::MasterTuning), -8192);
  EXPECT_EQ(MainOptions.GetShortString(MainOpt::RenderSuffix, 7), "_Mixdow");
  EXPECT_STREQ(MainOptions.GetLogFont(MainOpt::DisplayFont).lfFaceName, "DejaVu Sans");
  EXPECT_EQ(ConfigVars.TrackFieldWidths[5], 77);
  EXPECT_EQ(ConfigVars.ConfigSlots18[9].DmaOffset, -456);
  EXPECT_EQ(MainOptions.GetByte(MainOpt::MasterReverb), 33);
}

TEST_F(ConfigFile, MissingFileChangesNothingSilently) {
  MainOptions.SetByte(MainOpt::UndoLevels, 42);
  EXPECT_FALSE(ReadConfigFile());
  EXPECT_TRUE(test::ShownBoxes().empty());
  EXPECT_EQ(MainOptions.GetByte(MainOpt::UndoLevels), 42);
}

TEST_F(ConfigFile, ForeignHeaderIsRefusedWhole) {
  std::string golden = GoldenImage();
  for (size_t i = 0; i < 8; ++i) {
    std::string bad = golden;
    // Flipping this bit turns 'V' into 'v' and '1' into 0x11, so each header byte is shown to
    // count, including the case of its letters.
    bad[i] = static_cast<char>(bad[i] ^ 0x20);
    test::WriteFileBytes(Path(), bad);
    SetConfigDefaults();
    test::ShownBoxes().clear();
    EXPECT_FALSE(ReadConfigFile()) << i;
    ASSERT_EQ(test::ShownBoxes().size(), 1u);
    EXPECT_EQ(test::ShownBoxes()[0], "VXPA.CFG " + PS(3393));
    // Width 0 and 4 staves are the defaults; the golden image holds 0x0102 and 7, so nothing after
    // a bad header was taken.
    EXPECT_EQ(ConfigVars.TrackFieldWidths[0], 0);
    EXPECT_EQ(MainOptions.GetByte(MainOpt::LeadSheetStavesPerPage), 4);
  }
  // Too short to hold the header at all.
  test::WriteFileBytes(Path(), "VXCF");
  test::ShownBoxes().clear();
  EXPECT_FALSE(ReadConfigFile());
  EXPECT_EQ(test::ShownBoxes(), (std::vector<std::string>{"VXPA.CFG " + PS(3393)}));
}

TEST_F(ConfigFile, OptionOutOfRangeKeepsTheDefaultsButNotTheOtherParts) {
  // The cases sit on both sides of the limits: staves run from 2 to 20 (0x14), and the buffer time
  // starts at 30 ms. The golden image itself supplies the accepted upper end of 4000 ms and the
  // lower end of -4 for offset 71.
  struct {
    size_t off;
    std::string bytes;
    bool accepted;
  } cases[] = {
      {4, "\x01", false},
      {4, "\x02", true},
      {4, "\x14", true},
      {4, "\x15", false},
      {77, std::string("\x82\0\0\0\0\0", 6), true},                  // 2.0
      {77, DoubleBytes(2.01), false},                                // just above 2.0
      {5, std::string("\x7F\0\0\0\0\x80", 6), false},                // -0.25
      {23, std::string("\x81\0\0\0\0\0", 6), true},                  // 1.0
      {472, std::string("\x1D\0", 2), false},                        // 29
      {472, std::string("\x1E\0", 2), true},                         // 30
      {472, std::string("\xA1\x0F", 2), false},                      // 4001
      {71, "\xFB", false},                                           // -5
      {71, "\x06", true},
      {71, "\x07", false},
      {29, std::string("\x97\0", 2), false},                         // 151
      {29, std::string("\xFF\xFF", 2), false},                       // -1
      {72, std::string(1, '\0'), false},
      {72, "\x05", false},
      {73, "\x80", false},
      {75, "\x80", false},
  };
  for (const auto& c : cases) {
    std::string image = GoldenImage();
    // The replacement has the same length as what it replaces, so later offsets do not move.
    image.replace(kOpt + c.off, c.bytes.size(), c.bytes);
    test::WriteFileBytes(Path(), image);
    SetConfigDefaults();
    // An accepted case leaves port 5 in MetroRec. Without fresh records the next refused case
    // would not find the start value 1.
    AllocateSharedRecords();
    test::ShownBoxes().clear();
    EXPECT_EQ(ReadConfigFile(), c.accepted) << "offset " << c.off;
    if (c.accepted) {
      // The image holds 3 here and the default is 1, so this byte tells whether the record was
      // taken or refused as a whole.
      EXPECT_EQ(MainOptions.GetByte(MainOpt::AudioInputBufferSeconds), 3) << c.off;
    } else {
      EXPECT_EQ(test::ShownBoxes(), (std::vector<std::string>{"VXPA.CFG " + PS(3394)})) << c.off;
      EXPECT_EQ(MainOptions.GetByte(MainOpt::AudioInputBufferSeconds), 1) << c.off;
      EXPECT_EQ(MetroRec->Port, 1) << c.off;
      // What was read before the record stays in force.
      EXPECT_EQ(ConfigVars.TrackFieldWidths[11], 300);
      EXPECT_EQ(ConfigVars.ConfigSlots18[0].DmaOffset, -50000);
      EXPECT_EQ(ConfigVars.DefaultDrumMap[0], 35);
    }
  }
}

TEST_F(ConfigFile, ShortFileIsMergedIntoTheCurrentRecord) {
  // The cut falls three bytes into the six-byte left margin at 77, so a field split by the end of
  // the file must not cause a refusal.
  std::string image = GoldenImage().substr(0, kOpt + 80);  // options up to offset 79
  MainOptions.SetByte(MainOpt::UndoLevels, 9);                // past the end: kept
  MainOptions.SetByte(MainOpt::LeadSheetStavesPerPage, 12);   // inside: replaced
  test::WriteFileBytes(Path(), image);
  ASSERT_TRUE(ReadConfigFile());
  EXPECT_EQ(MainOptions.GetByte(MainOpt::UndoLevels), 9);
  EXPECT_EQ(MainOptions.GetByte(MainOpt::LeadSheetStavesPerPage), 7);
  EXPECT_EQ(MainOptions.GetReal48(MainOpt::PrintRightMargin), 0.25);  // default, not in the file
  EXPECT_EQ(Song.Switches->MasterReverb, 80);

  // Ends inside the slots: the slots present are read, the record is untouched.
  SetConfigDefaults();
  // Twelve bytes are slot 1 and the first half of slot 2.
  test::WriteFileBytes(Path(), GoldenImage().substr(0, 68 + 12));
  ASSERT_TRUE(ReadConfigFile());
  EXPECT_EQ(ConfigVars.ConfigSlots18[0].DmaSize, 4096);
  EXPECT_EQ(ConfigVars.ConfigSlots18[1].DmaSize, 0);
  EXPECT_EQ(MainOptions.GetByte(MainOpt::LeadSheetStavesPerPage), 4);
  EXPECT_TRUE(test::ShownBoxes().empty());
}

TEST_F(ConfigFile, SavedMetronomeIsUsedOnlyWhenKeptAndSound) {
  // Flag off: the metronome keeps its start values.
  std::string image = GoldenImage();
  image[kOpt + 1487] = 0;
  test::WriteFileBytes(Path(), image);
  ASSERT_TRUE(ReadConfigFile());
  EXPECT_EQ(MetroRec->Port, 1);
  EXPECT_EQ(MetroRec->Note, 42);
  EXPECT_EQ(ConfigVars.CountInBarCount, 1);
  EXPECT_TRUE(CountInClicks().empty()) << "the engine was handed a metronome";

  // A saved port, status or length the engine cannot use is never handed to it.
  struct {
    size_t off;
    int value;
  } bad[] = {{1490, 0}, {1490, 33}, {1490, 255}, {1491, 0x80}, {1491, 0xB9}, {1494, 21}, {1492, 200}, {7157, 128}};
  // One bad value rejects both metronome records together: velocity 128 at 7157 also leaves the
  // port at 1. Unlike an option out of range, this still returns true, although the same message
  // is shown.
  for (const auto& c : bad) {
    std::string b = GoldenImage();
    b[kOpt + c.off] = static_cast<char>(c.value);
    test::WriteFileBytes(Path(), b);
    SetConfigDefaults();
    AllocateSharedRecords();
    test::ShownBoxes().clear();
    EXPECT_TRUE(ReadConfigFile()) << c.off;
    EXPECT_EQ(MetroRec->Port, 1) << c.off;
    EXPECT_EQ(MetroRec->Status, 0x99) << c.off;
    EXPECT_EQ(MetroRec2->BeatVelocity[2], 107) << c.off;
    EXPECT_EQ(test::ShownBoxes(), (std::vector<std::string>{"VXPA.CFG " + PS(3394)})) << c.off;
    // The other options of the file are taken.
    EXPECT_EQ(MainOptions.GetByte(MainOpt::LeadSheetStavesPerPage), 7) << c.off;
  }
}

TEST_F(ConfigFile, GarbageNeverCrashes) {
  // The fixed seed repeats the same files on each run, so a failure can be reproduced.
  std::mt19937 rng(12345);
  for (int round = 0; round < 40; ++round) {
    size_t size = rng() % 20000;
    std::string b(size, '\0');
    for (char& ch : b) ch = static_cast<char>(rng());
    // Random bytes would hardly ever pass the header check, so even rounds get a valid header and
    // reach the code behind it.
    if (round % 2 == 0 && size >= 8) b.replace(0, 8, "VXCFG102");
    test::WriteFileBytes(Path(), b);
    SetConfigDefaults();
    AllocateSharedRecords();
    test::ShownBoxes().clear();
    bool ok = ReadConfigFile();
    if (!ok) {
      EXPECT_EQ(MainOptions.GetByte(MainOpt::LeadSheetStavesPerPage), 4);
      EXPECT_EQ(test::ShownBoxes().size(), 1u);
    }
    // Holds whether the read succeeded or not: a port outside 1 to 32 must not end up in the
    // record.
    EXPECT_GE(MetroRec->Port, 1);
    EXPECT_LE(MetroRec->Port, 32);
  }
}

TEST_F(ConfigFile, NothingIsWrittenWhenSavingIsOffOrImpossible) {
  // The message log is written all the same.
  std::remove(FlashMessageLogPath().c_str());
  ConfigVars.SettingsSaveEnabled = false;
  WriteConfigFile();
  EXPECT_TRUE(std::filesystem::exists(FlashMessageLogPath()));
  EXPECT_FALSE(std::filesystem::exists(Path()));

  // A file that cannot be replaced is reported, and no half-written file is left.
  ConfigVars.SettingsSaveEnabled = true;
  // A directory under the file's name makes replacing it impossible.
  std::filesystem::create_directory(Path());
  WriteConfigFile();
  // One box in total also shows that the earlier call, with saving turned off, reported nothing.
  EXPECT_EQ(test::ShownBoxes().size(), 1u);
  EXPECT_TRUE(std::filesystem::is_directory(Path()));
  // Only the directory itself may remain besides the message log, so a leftover temporary file
  // would raise the count to 2.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(env.Folder))
    if (e.path().filename() != kFlashMessageLogName) ++entries;
  EXPECT_EQ(entries, 1);
}

}  // namespace
}  // namespace vx

/*
 * Checks that window layouts survive being written to a text file and read back, and that the
 * reader copes with sloppy, cut or garbage files. The tests fill the global WinPos, Ini and
 * SongSettings, write or hand-craft a file at the fixture's path, change the globals and read the
 * file again. Since the reader leaves some values alone, what stood in the globals before reading
 * matters as much as what the file says.
 */
#include "settings/window_positions.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <random>

#include "core/message_catalogue.h"
#include "settings/ini_variables.h"
#include "settings/song_settings.h"
#include "tests/settings/settings_test_support.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

// Only Top and the four icon values depend on the base, which is enough to tell windows apart.
// Base 150 gives the values 44 0 1 -1 -1 -8 -30 150 160 550 450.
WindowPlacementRec Placement(int base) {
  WindowPlacementRec p;
  p.Left = 44;
  p.Top = base % 3;
  p.Width = 1;
  p.Height = -1;
  p.State = -1;
  p.Track = -8;
  p.Active = -30;
  p.IconLeft = base;
  p.IconTop = base + 10;
  p.IconWidth = base + 400;
  p.IconHeight = base + 300;
  return p;
}

// The byte comparison takes in the whole record at once, and would also see any padding between
// fields.
bool Same(const WindowPlacementRec& a, const WindowPlacementRec& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class WindowPositions : public ::testing::Test {
 protected:
  void SetUp() override {
    env.SetUp();
    SetIniVariableDefaults();
    SetSongSettingsDefaults(SongSettings);
    WinPos.WindowPlacements.fill(WindowPlacementRec{});
    // The two INT32_MIN values are placeholders for the position; tests that check the lyrics
    // bounds overwrite them or read a line that does.
    WinPos.BigLyricsBounds = {INT32_MIN, INT32_MIN, 495, 128};
    WinPos.WindowLineExtras = {0, 0, 0};
    WinPos.VUMetersVisible = 0;
    path = env.Folder + "DEFAULT.RWS";
  }
  void TearDown() override { env.TearDown(); }
  test::TSettingsEnvironment env;
  std::string path;
};

TEST_F(WindowPositions, RoundTripOfALayout) {
  for (int w = 0; w < 18; ++w) WinPos.WindowPlacements[w] = Placement(w * 10);
  WinPos.WindowPlacements[22] = Placement(500);  // EVENT2
  WinPos.WindowPlacements[28] = Placement(600);  // AUDIO2
  // The byte is written as a signed number, so 0xFE appears as -2 after the eleven placement
  // values and must come back as 0xFE.
  SongSettings.SetByte(AudioEditSetting1(2), 0xFE);
  SongSettings.SetByte(AudioEditSetting2(2), 3);
  WinPos.BigLyricsBounds = {10, 20, 495, 128};
  Ini.ToolBarVisible = 0;
  Ini.PianoVisible = 1;
  WinPos.VUMetersVisible = 1;
  WriteWindowPositions(path);
  std::string text = test::ReadFileBytes(path);
  // rfind with position 0 matches only at the start of the text. MAINWIN comes before TRACKVIEW in
  // the file although its slot is 15 and TRACKVIEW's is 0.
  EXPECT_EQ(text.rfind("[Window Position]\r\nBigLyrics=10 20 495 128\r\nMAINWIN=44 0 1 -1 -1 -8 -30 150 160 550 450 0 0 0\r\n"
                       "TRACKVIEW=",
                       0),
            0u);
  EXPECT_NE(text.find("\r\nEVENT2="), std::string::npos);
  EXPECT_EQ(text.find("EVENT1="), std::string::npos);  // closed numbered windows are left out
  EXPECT_NE(text.find("AUDIO2=44 0 1 -1 -1 -8 -30 600 610 1000 900 -2 3 0\r\n"), std::string::npos);
  EXPECT_NE(text.find("[Miscellaneous Settings]\r\nToolBarVisible=0\r\n\r\nPianoVisible=1\r\nVUMetersVisible=1\r\n"),
            std::string::npos);

  auto saved = WinPos.WindowPlacements;
  // The globals are now spoiled on purpose, so that a value that matches after reading can only
  // have come from the file or from the reader closing a window.
  WinPos.WindowPlacements.fill(WindowPlacementRec{});
  WinPos.WindowPlacements[19] = Placement(999);  // STAFF2 open now, not in the file: closed by reading
  WinPos.WindowPlacements[29] = Placement(777);  // AUDIO3 not in the file: kept
  SetSongSettingsDefaults(SongSettings);
  Ini.ToolBarVisible = 1;
  WinPos.VUMetersVisible = 0;
  WinPos.BigLyricsBounds = {0, 0, 0, 0};
  ReadWindowPositions(path);
  for (int w = 0; w < 29; ++w) EXPECT_TRUE(Same(WinPos.WindowPlacements[w], saved[w])) << kWindowKeys[w];
  EXPECT_TRUE(Same(WinPos.WindowPlacements[29], Placement(777)));
  EXPECT_EQ(WinPos.BigLyricsBounds, (std::array<int32_t, 4>{10, 20, 495, 128}));
  EXPECT_EQ(SongSettings.GetByte(AudioEditSetting1(2)), 0xFE);
  EXPECT_EQ(SongSettings.GetByte(AudioEditSetting2(2)), 3);
  EXPECT_EQ(SongSettings.GetByte(AudioEditSetting1(1)), 4);  // other audio windows untouched
  EXPECT_EQ(Ini.ToolBarVisible, 0);
  EXPECT_EQ(WinPos.VUMetersVisible, 1);
}

TEST_F(WindowPositions, LinesAreReadLeniently) {
  WinPos.WindowPlacements[0] = Placement(5);
  WinPos.WindowPlacements[8] = Placement(7);
  test::WriteFileBytes(path,
                       "[Window Position]\n"
                       "trackview=1  2 3\n"                      // two blanks: the value after them shifts
                       "MIXER=x 9 z\n"                           // malformed numbers keep their values
                       "biglyrics=1 2\n"
                       "[Miscellaneous Settings]\n"
                       "TOOLBARVISIBLE=5\nPianoVisible=0\nVUMetersVisible=7\n");
  ReadWindowPositions(path);
  // The empty value between the two blanks uses up Top's place, so Top is kept, 2 lands in Width
  // and 3 in Height. Fields after the end of the line stay as they were.
  WindowPlacementRec t = Placement(5);
  t.Left = 1;
  t.Width = 2;
  t.Height = 3;
  EXPECT_TRUE(Same(WinPos.WindowPlacements[0], t));
  WindowPlacementRec m = Placement(7);
  m.Top = 9;
  EXPECT_TRUE(Same(WinPos.WindowPlacements[8], m));
  EXPECT_EQ(WinPos.BigLyricsBounds, (std::array<int32_t, 4>{1, 2, 495, 128}));
  // A switch value other than 0 or 1 is not stored as it stands: 5 ends as 1 here, and 7 leaves
  // the meters at the 0 from SetUp.
  EXPECT_EQ(Ini.ToolBarVisible, 1);
  EXPECT_EQ(Ini.PianoVisible, 0);
  EXPECT_EQ(WinPos.VUMetersVisible, 0);
}

TEST_F(WindowPositions, LongLinesAreCutAndTheCutValuesKept) {
  WindowPlacementRec big;
  // Walks the eleven fields as an array, which relies on them lying one after another in the
  // record. The values have eleven characters each.
  for (int i = 0; i < 11; ++i) (&big.Left)[i] = -1000000000 - i;
  WinPos.WindowPlacements[15] = big;
  WriteWindowPositions(path);
  std::string text = test::ReadFileBytes(path);
  size_t at = text.find("MAINWIN=");
  std::string line = text.substr(at, text.find("\r\n", at) - at);
  // Eight characters of key, then 75 of values. Six values with their blanks take 6 * 12 = 72, so
  // three characters of the seventh remain; Track is the last one that is whole and IconHeight is
  // lost.
  EXPECT_EQ(line.size(), 8u + 75u);

  WinPos.WindowPlacements[15] = WindowPlacementRec{};
  WinPos.WindowPlacements[15].IconHeight = 42;
  ReadWindowPositions(path);
  EXPECT_EQ(WinPos.WindowPlacements[15].Left, -1000000000);
  EXPECT_EQ(WinPos.WindowPlacements[15].Track, -1000000005);
  EXPECT_EQ(WinPos.WindowPlacements[15].IconHeight, 42);  // cut off: unchanged
}

TEST_F(WindowPositions, BadFilesChangeNothingOrOnlyWhatIsValid) {
  WinPos.WindowPlacements[3] = Placement(3);
  ReadWindowPositions(env.Folder + "missing.RWS");
  EXPECT_TRUE(Same(WinPos.WindowPlacements[3], Placement(3)));
  EXPECT_TRUE(test::ShownBoxes().empty());

  // A fixed seed makes the twenty garbage files the same in each run. Nothing is expected of the
  // values read, only that the reader comes back.
  std::mt19937 rng(99);
  for (int round = 0; round < 20; ++round) {
    std::string text = "[Window Position]\n";
    // About two thirds of the characters come from the twenty in the string, so that keys, numbers
    // and section starts turn up; the rest are arbitrary bytes.
    for (int i = 0; i < 2000; ++i) text += static_cast<char>(rng() % 3 ? "SYSEX= -0123456789\n["[rng() % 20] : rng());
    test::WriteFileBytes(path, text);
    ReadWindowPositions(path);
  }
  // A layout that cannot be written is reported and leaves no file behind.
  std::filesystem::create_directory(env.Folder + "busy.RWS");
  // A directory already has this name, so the file cannot be created. The exact list also proves
  // that the garbage files above raised no box.
  WriteWindowPositions(env.Folder + "busy.RWS");
  EXPECT_EQ(test::ShownBoxes(), (std::vector<std::string>{PS(1268)}));
}

}  // namespace
}  // namespace vx

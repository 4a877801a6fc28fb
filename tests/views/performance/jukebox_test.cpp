// The jukebox's logic: the random order is a permutation, play-list texts
// expand their wild cards per folder (extensions in any case, entries of any
// length), positions step and wrap, and the current and next songs survive
// list edits while the jukebox runs.
#include "views/performance/jukebox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>

#include "tests/support/test_home.h"

namespace vx {
namespace {

TEST(Jukebox, RandomOrderIsAPermutation) {
  for (uint32_t seed : {1u, 7u}) {
    std::mt19937 random(seed);
    for (int32_t n = 1; n <= 3000; ++n) {
      std::vector<int32_t> order = RandomPlayOrder(n, random);
      ASSERT_EQ(static_cast<int32_t>(order.size()), n);
      std::sort(order.begin(), order.end());
      std::vector<int32_t> expected(static_cast<size_t>(n));
      std::iota(expected.begin(), expected.end(), 1);
      ASSERT_EQ(order, expected) << "n " << n << " seed " << seed;
    }
  }
  std::mt19937 random(3);
  EXPECT_TRUE(RandomPlayOrder(0, random).empty());
}

TEST(Jukebox, PlayListTextExpandsWildCardsPerFolder) {
  const std::string dir = test::MakeTempDir("jukebox_list");
  for (const char* name : {"b.mid", "A.MID", "c.Mid", "d.seq", "notes.txt", "e.WAV", "f.kar"})
    test::WriteFileBytes(dir + name, "x");
  std::filesystem::create_directories(dir + "sub");
  test::WriteFileBytes(dir + "sub/g.mid", "x");
  TJukebox box;
  box.ListText = dir + "*.MID;missing.mid;\r\n" + dir + "e.wav;sub/*.*;" + dir + "*.txt";
  const std::vector<std::string> missing = box.ParsePlayListText(dir);
  // Entries go in after the selected row, each selecting itself: list order is text order.
  std::vector<std::string> names;
  for (const std::string& p : box.SongPaths) names.push_back(p.substr(dir.size()));
  EXPECT_EQ(names, (std::vector<std::string>{"A.MID", "b.mid", "c.Mid", "sub/g.mid"}));
  // e.wav names no file (the name itself is exact); the text file is no song type.
  EXPECT_EQ(missing, (std::vector<std::string>{"missing.mid", dir + "e.wav"}));
  EXPECT_EQ(box.Selected, 0);

  box.SongPaths.clear();
  box.ListText = "*.WAV;*.kar";
  box.ParsePlayListText(dir);
  ASSERT_EQ(box.SongPaths.size(), 2u);
  EXPECT_EQ(box.SongPaths[0], dir + "e.WAV");
  EXPECT_EQ(box.SongPaths[1], dir + "f.kar");
}

TEST(Jukebox, AnEntryOfFourHundredCharactersIsTakenWhole) {
  std::string dir = test::MakeTempDir("jukebox_long");
  std::string folder = dir;
  while (folder.size() < 390) folder += std::string(60, 'x') + "/";
  std::filesystem::create_directories(folder);
  const std::string song = folder + "long song name.mid";
  test::WriteFileBytes(song, "x");
  ASSERT_GE(song.size(), 400u);
  TJukebox box;
  box.ListText = song;
  EXPECT_TRUE(box.ParsePlayListText(dir).empty());
  ASSERT_EQ(box.SongPaths.size(), 1u);
  EXPECT_EQ(box.SongPaths[0], song);
}

TJukebox Running(std::vector<std::string> songs, int32_t current) {
  TJukebox box;
  box.SongPaths = std::move(songs);
  box.BuildPlayList();
  box.Active = true;
  box.Current = current;
  return box;
}

TEST(Jukebox, PositionsStepAndWrapAndAChosenNextSongWins) {
  TJukebox box = Running({"/a.mid", "/b.mid", "/c.mid"}, 3);
  struct Case {
    int32_t request, expected;
  } cases[] = {{0, 1}, {0, 2}, {1, 2}, {-1, 1}, {-1, 3}, {0, 1}};
  for (const Case& c : cases) EXPECT_EQ(box.StepPosition(c.request), c.expected);
  box.NextSong = "/c.mid";
  box.FindNextSongPosition();
  EXPECT_EQ(box.Next, 3);
  box.RememberCurrentAndNextSong();
  EXPECT_EQ(box.RowTexts(), (std::vector<std::string>{"a.mid [Current Song]", "b.mid", "c.mid [Next Song]"}));
  EXPECT_EQ(box.StepPosition(0), 3);
  EXPECT_EQ(box.StepPosition(0), 1);  // the choice is used once
  // Random order: positions map through the permutation.
  TJukebox shuffled = Running({"/a.mid", "/b.mid", "/c.mid"}, 0);
  shuffled.Random = true;
  shuffled.BuildPlayList();
  std::vector<std::string> played;
  for (int i = 0; i < 3; ++i) played.push_back(shuffled.SongAt(shuffled.StepPosition(0)));
  std::sort(played.begin(), played.end());
  EXPECT_EQ(played, (std::vector<std::string>{"/a.mid", "/b.mid", "/c.mid"}));
}

TEST(Jukebox, CurrentAndNextSongSurviveEditsWhileRunning) {
  TJukebox box = Running({"/a.mid", "/b.mid", "/c.mid", "/d.mid"}, 2);  // b plays
  box.NextSong = "/d.mid";
  box.FindNextSongPosition();
  ASSERT_EQ(box.Next, 4);
  // Delete a: b and d keep their roles at their new places.
  box.Selected = 0;
  box.DeleteSelected();
  EXPECT_EQ(box.SongAt(box.Current), "/b.mid");
  EXPECT_EQ(box.SongAt(box.Next), "/d.mid");
  // Move d above b.
  box.Selected = 2;
  box.MoveSelected(-1);
  box.MoveSelected(-1);
  EXPECT_EQ(box.SongPaths, (std::vector<std::string>{"/d.mid", "/b.mid", "/c.mid"}));
  EXPECT_EQ(box.SongAt(box.Current), "/b.mid");
  EXPECT_EQ(box.SongAt(box.Next), "/d.mid");
  EXPECT_EQ(box.StepPosition(0), 1);
  EXPECT_EQ(box.SongAt(1), "/d.mid");
  // Deleting the next song: the song after the current one is next.
  TJukebox other = Running({"/a.mid", "/b.mid", "/c.mid"}, 1);
  other.Selected = 1;
  other.DeleteSelected();
  EXPECT_EQ(other.SongAt(other.Current), "/a.mid");
  EXPECT_EQ(other.SongAt(other.Next), "/c.mid");
  // Deleting the current song: the first song becomes current.
  other.Selected = 0;
  other.DeleteSelected();
  EXPECT_EQ(other.SongAt(other.Current), "/c.mid");
  EXPECT_EQ(other.PlayCount(), 1);
}

}  // namespace
}  // namespace vx

/*
 * Checks the lists of recently used favourites, numeric and textual, that live in the global
 * MainOptions record. The cases push entries and read them back by position, where position 1 is
 * the latest push and an unused number reads as 0. Since the lists share one global record, the
 * fixture replaces it before each test.
 */
#include "settings/generation_favourites.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/main_options.h"

namespace vx {
namespace {

class GenerationFavourites : public ::testing::Test {
 protected:
  void SetUp() override { MainOptions = TMainOptionsRec(); }
  // Element 0 of the result is position 1. The size is kFavouriteEntries whatever was pushed, with
  // 0 in the unused positions.
  static std::vector<int> Numbers(TFavouriteList l) {
    std::vector<int> v;
    for (int i = 1; i <= kFavouriteEntries; ++i) v.push_back(FavouriteNumber(l, i));
    return v;
  }
};

TEST_F(GenerationFavourites, PushKeepsTheMostRecentFirstWithoutRepeats) {
  struct TCase {
    const char* what;
    std::vector<int> pushes;
    // The closing 0 marks the end of the list, so a repeat left behind would fail: 5, 7, 9, 5
    // gives 5, 9, 7 and no fourth entry.
    std::vector<int> front;  // the first entries afterwards
  };
  const TCase cases[] = {
      {"new entries go first", {5, 7, 9}, {9, 7, 5, 0}},
      {"the first entry pushed again changes nothing", {5, 7, 7}, {7, 5, 0}},
      {"an entry further down moves to the front", {5, 7, 9, 5}, {5, 9, 7, 0}},
      {"zero and negative numbers are not pushed", {5, 0, -3}, {5, 0}},
  };
  for (const TCase& c : cases) {
    // SetUp runs once per test, not per row, so the record is renewed here as well.
    MainOptions = TMainOptionsRec();
    for (int n : c.pushes) PushFavouriteNumber(TFavouriteList::MidiSoloists, n);
    const std::vector<int> got = Numbers(TFavouriteList::MidiSoloists);
    EXPECT_EQ(std::vector<int>(got.begin(), got.begin() + c.front.size()), c.front) << c.what;
  }
}

TEST_F(GenerationFavourites, ATwentyFirstEntryDropsTheOldest) {
  for (int n = 1; n <= 21; ++n) PushFavouriteNumber(TFavouriteList::Vivoparts, n);
  const std::vector<int> got = Numbers(TFavouriteList::Vivoparts);
  EXPECT_EQ(got.front(), 21);
  EXPECT_EQ(got.back(), 2);  // 1 fell off the end
}

TEST_F(GenerationFavourites, ListsDoNotOverlapAndTextsAreCutToTheirWidth) {
  // Filling every list to the brim leaves each list's entries intact.
  for (int n = 1; n <= kFavouriteEntries; ++n) {
    PushFavouriteNumber(TFavouriteList::Vivoparts, n);
    PushFavouriteNumber(TFavouriteList::MidiSoloists, 100 + n);
    PushFavouriteNumber(TFavouriteList::MidiHarmonies, 200 + n);
    PushFavouriteNumber(TFavouriteList::Megalanes, 300 + n);
    // Cut to 80 characters the text loses its number, so the letter alone tells the entries apart:
    // n from 1 to 20 gives b to u.
    PushFavouriteText(TFavouriteList::Vivobeats, std::string(90, 'a' + n % 26) + std::to_string(n));
    PushFavouriteText(TFavouriteList::Selfparts, std::to_string(n) + std::string(140, 'b'));
    PushFavouriteText(TFavouriteList::Loops, "Loop" + std::to_string(n) + std::string(200, 'c'));
  }
  for (int i = 1; i <= kFavouriteEntries; ++i) {
    // Position 1 holds the last push and position 20 the first, so i = 1 gives n = 20.
    const int n = kFavouriteEntries + 1 - i;
    EXPECT_EQ(FavouriteNumber(TFavouriteList::Vivoparts, i), n);
    EXPECT_EQ(FavouriteNumber(TFavouriteList::MidiSoloists, i), 100 + n);
    EXPECT_EQ(FavouriteNumber(TFavouriteList::MidiHarmonies, i), 200 + n);
    EXPECT_EQ(FavouriteNumber(TFavouriteList::Megalanes, i), 300 + n);
    EXPECT_EQ(FavouriteText(TFavouriteList::Vivobeats, i), std::string(80, 'a' + n % 26));
    EXPECT_EQ(FavouriteText(TFavouriteList::Selfparts, i), (std::to_string(n) + std::string(140, 'b')).substr(0, 127));
    EXPECT_EQ(FavouriteText(TFavouriteList::Loops, i), ("Loop" + std::to_string(n) + std::string(200, 'c')).substr(0, 127));
  }
}

}  // namespace
}  // namespace vx

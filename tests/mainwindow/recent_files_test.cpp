/*
 * Checks the list of recent file names: its order, its limit of five, its menu captions and its
 * rebuilding from stored names. The list and the menu hook are globals shared by the tests, so the
 * fixture resets both before each one. Tests add names through AddToRecentFiles, which puts the
 * newest at entry 1, and compare what List copies out.
 */
#include "mainwindow/recent_files.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

class RecentFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RecentFiles = TRecentFiles();
    RefreshRecentMenuHook = nullptr;
  }
  void Fill(std::initializer_list<const char*> oldestFirst) {
    for (const char* n : oldestFirst) AddToRecentFiles(n);
  }
  // Copies just the first Count entries, newest first, so unused slots never enter a comparison.
  std::vector<std::string> List() const {
    return {RecentFiles.Entries.begin(), RecentFiles.Entries.begin() + RecentFiles.Count};
  }
};

TEST_F(RecentFilesTest, ReorderingAndOverflow) {
  struct Case {
    const char* what;
    std::vector<const char*> add;  // after the list e, d, c, b, a (a is entry 1)
    std::vector<std::string> expect;
  };
  const Case cases[] = {
      {"entry 3 moves to the top", {"c"}, {"c", "a", "b", "d", "e"}},
      {"entry 1 stays", {"a"}, {"a", "b", "c", "d", "e"}},
      {"a sixth name drops the oldest", {"f"}, {"f", "a", "b", "c", "d"}},
      {"the last entry moves up", {"e"}, {"e", "a", "b", "c", "d"}},
      {"letter case makes a different name", {"A"}, {"A", "a", "b", "c", "d"}},
      {"an empty name changes nothing", {""}, {"a", "b", "c", "d", "e"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // SetUp runs once per test, not per case, so names from the previous case must be cleared
    // here.
    RecentFiles = TRecentFiles();
    Fill({"e", "d", "c", "b", "a"});
    for (const char* n : c.add) AddToRecentFiles(n);
    EXPECT_EQ(List(), c.expect);
  }
}

TEST_F(RecentFilesTest, GrowingListRefreshesMenuAndCaptions) {
  static int refreshes = 0;
  // The static initializer runs only once per process; a repeated run needs this reset.
  refreshes = 0;
  RefreshRecentMenuHook = [] { ++refreshes; };
  Fill({"/songs/one.mid", "/songs/two.seq"});
  EXPECT_EQ(RecentFiles.Count, 2);
  EXPECT_EQ(refreshes, 2);
  EXPECT_EQ(RecentMenuCaption(1), "&1: /songs/two.seq");
  EXPECT_EQ(RecentMenuCaption(2), "&2: /songs/one.mid");
  EXPECT_EQ(RecentMenuCaption(3), "");
  // 4 characters of "&1: " plus 14 of the path.
  EXPECT_EQ(RecentMenuCaption(1).size(), 18u);
  AddToRecentFiles(std::string(400, 'x'));
  EXPECT_EQ(RecentMenuCaption(1).size(), 255u);
}

TEST_F(RecentFilesTest, SettingsReadBackTheSameOrder) {
  Fill({"a", "b", "c"});
  // Oldest first matters: each re-added name goes on top, so newest first would reverse the list.
  const std::vector<std::string> stored = RecentFileNamesOldestFirst();
  EXPECT_EQ(stored, (std::vector<std::string>{"a", "b", "c"}));
  RecentFiles = TRecentFiles();
  for (const auto& n : stored) AddToRecentFiles(n);
  EXPECT_EQ(List(), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(RecentFileTotal(), 3);
}

}  // namespace
}  // namespace vx

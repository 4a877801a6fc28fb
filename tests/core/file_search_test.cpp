/*
 * Searches small folder trees by mask and checks which names come back, in what order and how
 * many. A search replaces the caller's list and count, and its result tells whether the folder
 * could be searched at all, apart from how much was found. The tests also cover the limit on
 * entries, the cutting of long names, links that lead back up the tree, and the mask matching by
 * itself.
 */
#include "core/file_search.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "core/file_paths.h"
#include "core/message_pump.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

// Builds a tree with mixed letter case, a name outside ASCII and a folder called folder.sty, which
// fits the same mask as the style files.
class FileSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    root = test::MakeTempDir("search");
    for (const char* f : {"A.STY", "B.ZIP", "c.sty", "notes.txt", "ümlaut ä.sty"}) test::WriteFileBytes(root + f, "x");
    std::filesystem::create_directories(root + "X/deep");
    std::filesystem::create_directories(root + "folder.sty");
    test::WriteFileBytes(root + "X/C.STY", "x");
    test::WriteFileBytes(root + "X/D.zip", "x");
    test::WriteFileBytes(root + "X/deep/E.Sty", "x");
  }
  std::string root;
};

TEST_F(FileSearch, FlagsChooseTheEntries) {
  // Names from subfolders start with a slash and come before those of the searched folder, the
  // deepest first. Names of the searched folder are ordered without regard to letter case. With
  // the mask flag set, folders whose names fit are listed as well, such as folder.sty, and X under
  // *.*.
  struct {
    bool recursive, maskFilter;
    std::string mask;
    std::vector<std::string> expect;
  } cases[] = {
      {true, true, "*.STY",
       {"/X/deep/E.Sty", "/X/C.STY", "A.STY", "c.sty", "folder.sty", "ümlaut ä.sty"}},
      {false, true, "*.sty", {"A.STY", "c.sty", "folder.sty", "ümlaut ä.sty"}},
      {false, true, "*.*", {"A.STY", "c.sty", "folder.sty", "notes.txt", "X", "ümlaut ä.sty"}},
      {false, false, "*.zip", {"B.ZIP"}},
      {true, false, "*.zip", {"/X/D.zip", "B.ZIP"}},
      {false, false, "?.sty", {"A.STY", "c.sty"}},
  };
  for (const auto& c : cases) {
    // The old entry and the count of -1 show that a search replaces both instead of adding to
    // them.
    std::vector<std::string> list{"stale"};
    int32_t count = -1;
    ASSERT_TRUE(GetListOfFiles(root, c.mask, c.recursive, c.maskFilter, list, 100, count));
    EXPECT_EQ(list, c.expect) << c.mask << " " << c.recursive << c.maskFilter;
    EXPECT_EQ(count, int32_t(c.expect.size()));
  }
}

TEST_F(FileSearch, LimitKeepsOneLessThanTheLimit) {
  std::string dir = test::MakeTempDir("many");
  for (int i = 0; i < 9; ++i) test::WriteFileBytes(dir + "song" + std::to_string(i) + ".mid", "");
  std::vector<std::string> list;
  int32_t count = 0;
  ASSERT_TRUE(GetListOfFiles(dir, "*.MID", false, true, list, 5, count));
  EXPECT_EQ(count, 4);
  EXPECT_EQ(list, (std::vector<std::string>{"song0.mid", "song1.mid", "song2.mid", "song3.mid"}));
  // Nine files under a limit of 9 are all kept. The count falls one short of the limit in the
  // overfull case above, not in this exact fit.
  ASSERT_TRUE(GetListOfFiles(dir, "*.MID", false, true, list, 9, count));
  EXPECT_EQ(count, 9);
}

TEST_F(FileSearch, MissingFolderGivesFalseAndNothing) {
  std::vector<std::string> list{"stale"};
  int32_t count = 7;
  EXPECT_FALSE(GetListOfFiles(root + "no such folder", "*.*", true, true, list, 10, count));
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(list.empty());
  // A path that leads to a file is refused like a missing folder.
  EXPECT_FALSE(GetFileArray(root + "A.STY", "*.*", true, true, list, 10, count));
}

TEST_F(FileSearch, EmptyFolderMeansTheCurrentFolder) {
  // The current folder is shared by the whole program, so it is kept here and put back at the end.
  const std::string old = CurrentFolderPath();
  ASSERT_TRUE(SetCurrentFolder(root + "X"));
  std::vector<std::string> list;
  int32_t count = 0;
  EXPECT_TRUE(GetListOfFiles("", "*.sty", false, true, list, 10, count));
  EXPECT_EQ(list, std::vector<std::string>{"C.STY"});
  ASSERT_TRUE(SetCurrentFolder(old));
}

TEST_F(FileSearch, ALinkBackUpTheTreeDoesNotLoop) {
  // The link inside X points to the root of the search, so following it blindly would never end.
  std::filesystem::create_directory_symlink(root, root + "X/loop");
  std::vector<std::string> list;
  int32_t count = 0;
  NoMessageDispatch = true;
  ASSERT_TRUE(GetListOfFiles(root, "*.sty", true, true, list, 1000, count));
  NoMessageDispatch = false;
  // The tree holds six entries that fit the mask. The bound tolerates a repeated pass, while an
  // endless descent would fill the list towards its limit of 1000.
  EXPECT_LT(count, 20);
}

TEST_F(FileSearch, FileArrayCutsLongNames) {
  std::string dir = test::MakeTempDir("long");
  std::string sub(200, 's');
  std::filesystem::create_directories(dir + sub);
  test::WriteFileBytes(dir + sub + "/" + std::string(100, 'n') + ".sty", "");
  std::vector<std::string> names;
  int32_t count = 0;
  ASSERT_TRUE(GetFileArray(dir, "*.sty", true, true, names, 10, count));
  ASSERT_EQ(count, 1);
  // The full name would have 306 bytes. The folder part takes 202 with its two slashes, so 53
  // letters of the file name remain and the cut falls well before the extension.
  EXPECT_EQ(names[0], ("/" + sub + "/" + std::string(100, 'n')).substr(0, 255));
}

TEST(FileSearchMask, WildcardsIgnoreCase) {
  EXPECT_TRUE(MaskMatches("*.STY", "pop.sty"));
  EXPECT_TRUE(MaskMatches("a?c*", "ABCdef"));
  // A mask must cover the whole name, so .sty does not fit the beginning of .style.
  EXPECT_FALSE(MaskMatches("*.sty", "pop.style"));
  // The mask *.* fits names without a dot too.
  EXPECT_TRUE(MaskMatches("*.*", "README"));
  EXPECT_TRUE(IsZipFile("/a/Songs.Zip"));
  // The name needs a real .zip extension; the bare word is not enough.
  EXPECT_FALSE(IsZipFile("zip"));
}

}  // namespace
}  // namespace vx

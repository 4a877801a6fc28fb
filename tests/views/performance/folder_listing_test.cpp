// The next or previous song file of a folder: case-insensitive order, the
// type by extension, wrapping at both ends, and the two failure codes.
#include <gtest/gtest.h>

#include <unistd.h>

#include "tests/support/test_home.h"
#include "views/performance/folder_listing.h"

namespace vx {
namespace {

// Names are appended straight to the directory, so this relies on MakeTempDir returning a path
// that ends in a separator.
std::string Folder(std::initializer_list<const char*> names) {
  const std::string dir = test::MakeTempDir("adjacent");
  for (const char* n : names) test::WriteFileBytes(dir + n, "x");
  return dir;
}

TEST(FolderListing, NextAndPreviousFollowCaseInsensitiveOrderAndWrap) {
  // Plain byte order would put c.SEQ before b.seq, so A.SEQ leading to b.seq shows that case is
  // ignored. d.seq2 would sort last if it matched on its first three letters; c.SEQ wrapping to
  // A.SEQ shows it is skipped.
  const std::string dir = Folder({"b.seq", "A.SEQ", "c.SEQ", "notes.txt", "d.seq2"});
  struct Case {
    const char* current;
    bool forward;
    const char* expected;
  } cases[] = {
      {"A.SEQ", true, "b.seq"}, {"b.seq", true, "c.SEQ"}, {"c.SEQ", true, "A.SEQ"},
      {"A.SEQ", false, "c.SEQ"}, {"c.SEQ", false, "b.seq"},
  };
  for (const Case& c : cases) {
    std::string found;
    EXPECT_EQ(FindAdjacentFileInFolder(dir + c.current, "SEQ", found, c.forward), kAdjacentFound) << c.current;
    EXPECT_EQ(found, dir + c.expected) << c.current << (c.forward ? " next" : " previous");
  }
}

TEST(FolderListing, OnlyFileGivesItselfBothWays) {
  const std::string dir = Folder({"only.mid", "other.seq"});
  for (bool forward : {true, false}) {
    std::string found;
    ASSERT_EQ(FindAdjacentFileInFolder(dir + "only.mid", "mid", found, forward), kAdjacentFound);
    EXPECT_EQ(found, dir + "only.mid");
  }
}

TEST(FolderListing, ExtensionIsTheFirstThreeCharactersAndWildCardGivesTheFirst) {
  const std::string dir = Folder({"take.wave", "z.wav", "m.WAV"});
  std::string found;
  // A caller cuts "wave" to "wav": the .wav files take part, take.wave does not.
  ASSERT_EQ(FindAdjacentFileInFolder(dir + "m.WAV", "wav", found, true), kAdjacentFound);
  EXPECT_EQ(found, dir + "z.wav");
  // No file is called "*", and that character sorts before letters, so going forward gives the
  // first .wav name: m.WAV, ahead of z.wav.
  ASSERT_EQ(FindAdjacentFileInFolder(dir + "*", "wav", found, true), kAdjacentFound);
  EXPECT_EQ(found, dir + "m.WAV");
}

TEST(FolderListing, FailureCodesLeaveNoResultAndTheCurrentFolderAlone) {
  char before[4096];
  ASSERT_NE(getcwd(before, sizeof(before)), nullptr);
  const std::string dir = Folder({"a.seq", "b.seq"});
  // Filled beforehand so that the empty checks prove a failed search clears the result instead of
  // leaving it untouched.
  std::string found = "stale";
  EXPECT_EQ(FindAdjacentFileInFolder(dir + "x.mid", "mid", found, true), kAdjacentNoFile);
  EXPECT_TRUE(found.empty());
  // A name that sorts after every file of the type.
  EXPECT_EQ(FindAdjacentFileInFolder(dir + "zzz.seq", "seq", found, true), kAdjacentAfterAll);
  EXPECT_TRUE(found.empty());
  // The working directory belongs to the whole process, so a search that changed it would break
  // relative paths elsewhere.
  char after[4096];
  ASSERT_NE(getcwd(after, sizeof(after)), nullptr);
  EXPECT_STREQ(before, after);
}

TEST(FolderListing, SortPutsAPrefixFirstAndIgnoresLetterCase) {
  std::vector<std::string> names = {"Song10.seq", "song1.seq", "SONG.seq", "alpha.SEQ", "Beta.seq", "song1.SEQ"};
  SortSongNames(names);
  // song1.seq and song1.SEQ tie when case is ignored, so only "not before its predecessor" is
  // required and either order passes.
  for (size_t i = 1; i < names.size(); ++i) EXPECT_FALSE(SongNameBefore(names[i], names[i - 1])) << names[i];
  EXPECT_EQ(names.front(), "alpha.SEQ");
  // After the shared "song1", '0' (48) ranks above '.' (46), which puts Song10.seq behind both
  // song1 files.
  EXPECT_EQ(names.back(), "Song10.seq");
}

}  // namespace
}  // namespace vx

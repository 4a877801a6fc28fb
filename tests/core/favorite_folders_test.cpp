/*
 * Exercises the recent and favourite folders held in the global FavoriteFolders and saved to a
 * text file, then the splitting of dialog filters and the remembered open and save folders. The
 * global and its file outlive a single test, so the folder tests first put them into a known
 * state: they delete or write the file and load it, or assign an empty record.
 */
#include "core/favorite_folders.h"

#include <gtest/gtest.h>

#include "core/file_dialog_options.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

TEST(FavoriteFoldersTest, AddRecentFolder_NewestFirstWithoutDuplicatesAtMost25) {
  std::remove(FavoriteFoldersPath().c_str());
  LoadFavoriteFolders();
  EXPECT_TRUE(FavoriteFolders.Recent.empty());
  for (int i = 0; i < 30; ++i) AddRecentFolder("/music/f" + std::to_string(i));
  // After thirty additions f5 to f29 remain, so f20 is still listed. Adding it again moves it to
  // the top instead of inserting a second copy, and the missing slash at the end makes no
  // difference.
  AddRecentFolder("/music/f20/");
  ASSERT_EQ(FavoriteFolders.Recent.size(), kRecentFolderLimit);
  EXPECT_EQ(FavoriteFolders.Recent[0], "/music/f20/");
  EXPECT_EQ(FavoriteFolders.Recent[1], "/music/f29/");
  EXPECT_EQ(std::count(FavoriteFolders.Recent.begin(), FavoriteFolders.Recent.end(), "/music/f20/"), 1);

  FavoriteFolders.Favorites = {"/fav/one/"};
  ASSERT_TRUE(SaveFavoriteFolders());
  // The record is emptied in memory so that what appears after the load can come only from the
  // file.
  FavoriteFolders = {};
  LoadFavoriteFolders();
  EXPECT_EQ(FavoriteFolders.Favorites, std::vector<std::string>{"/fav/one/"});
  EXPECT_EQ(FavoriteFolders.Recent.size(), kRecentFolderLimit);
  EXPECT_EQ(FavoriteFolders.Recent[0], "/music/f20/");
}

TEST(FavoriteFoldersTest, AddRecentFolder_ThirdGoesToTopAndThe26thDropsTheOldest) {
  FavoriteFolders = {};
  for (const char* f : {"/a/", "/b/", "/c/"}) AddRecentFolder(f);
  AddRecentFolder("/a");
  EXPECT_EQ(FavoriteFolders.Recent, (std::vector<std::string>{"/a/", "/c/", "/b/"}));
  FavoriteFolders = {};
  for (int i = 1; i <= 25; ++i) AddRecentFolder("/f" + std::to_string(i));
  ASSERT_EQ(FavoriteFolders.Recent.back(), "/f1/");
  // The list now runs from f25 down to f1. One more entry pushes f1 off the end, which leaves f2
  // as the oldest.
  AddRecentFolder("/f26");
  ASSERT_EQ(FavoriteFolders.Recent.size(), kRecentFolderLimit);
  EXPECT_EQ(FavoriteFolders.Recent.front(), "/f26/");
  EXPECT_EQ(FavoriteFolders.Recent.back(), "/f2/") << "the oldest dropped out";
  AddRecentFolder("/F26/");
  EXPECT_EQ(FavoriteFolders.Recent[1], "/f26/") << "another letter case is another folder";
}

TEST(FavoriteFoldersTest, Load_SkipsLinesOfOtherFormsAndOverlongFolders) {
  // A line is a letter, a blank and a folder. X is no known letter, the bare R has no folder, and
  // the slash with 300 letters is too long. The carriage return before a line feed does not become
  // part of the folder.
  test::WriteFileBytes(FavoriteFoldersPath(),
                       "R /ok/\nX /bad/\nR\n" + std::string("R /") + std::string(300, 'z') + "\r\nF /fav/\r\n");
  LoadFavoriteFolders();
  EXPECT_EQ(FavoriteFolders.Recent, std::vector<std::string>{"/ok/"});
  EXPECT_EQ(FavoriteFolders.Favorites, std::vector<std::string>{"/fav/"});
}

TEST(FavoriteFoldersTest, Load_LineEndsWithSeveralCarriageReturnsReadBackTheSameAfterSaving) {
  // A file converted to Windows line ends twice; the last line has no line end.
  test::WriteFileBytes(FavoriteFoldersPath(), "F /fav/\r\r\nR /one/\r\r\nR /h\r\r\r");
  LoadFavoriteFolders();
  const TFavoriteFoldersRec first = FavoriteFolders;
  EXPECT_EQ(first.Favorites, std::vector<std::string>{"/fav/"});
  // Loading strips the whole run of carriage returns but adds no slash to /h, unlike
  // AddRecentFolder.
  EXPECT_EQ(first.Recent, (std::vector<std::string>{"/one/", "/h"}));
  ASSERT_TRUE(SaveFavoriteFolders());
  LoadFavoriteFolders();
  EXPECT_EQ(FavoriteFolders.Favorites, first.Favorites);
  EXPECT_EQ(FavoriteFolders.Recent, first.Recent);
}

TEST(FileDialogOptionsTest, SplitDialogFilter_ZeroOrBarSeparated) {
  using P = std::pair<std::string, std::string>;
  // The length is given because a string built from the bare literal would stop at the first zero.
  // The 35 bytes are 6 + 6 + 11 + 12, each part counted with its closing zero.
  const std::string zeros("Songs\0*.SEQ\0MIDI Files\0*.MID;*.KAR\0\0", 35);
  EXPECT_EQ(SplitDialogFilter(zeros), (std::vector<P>{{"Songs", "*.SEQ"}, {"MIDI Files", "*.MID;*.KAR"}}));
  EXPECT_EQ(SplitDialogFilter("Text|*.TXT|All|*.*"), (std::vector<P>{{"Text", "*.TXT"}, {"All", "*.*"}}));
  EXPECT_TRUE(SplitDialogFilter("").empty());
}

TEST(FileDialogOptionsTest, RememberedFolders_GoThroughInstalledAccessors) {
  SetLastOpenFolderOption("/a/b");
  EXPECT_EQ(LastOpenFolderOption(), "/a/b/");

  // Static storage lets the two lambdas use the variable without capturing it.
  static std::string stored;
  TFileDialogOptionsHooks hooks;
  hooks.LastSaveFolder = [] { return stored; };
  hooks.SetLastSaveFolder = [](const std::string& f) { stored = f; };
  SetFileDialogOptionsHooks(hooks);
  SetLastSaveFolderOption("/save/here");
  EXPECT_EQ(stored, "/save/here/");
  EXPECT_EQ(LastSaveFolderOption(), "/save/here/");
  // A folder longer than a short string is cut to 255 bytes.
  SetLastSaveFolderOption("/" + std::string(400, 'q'));
  EXPECT_EQ(stored.size(), 255u);
  // Empty hooks take the accessors out again, so the option reads as empty although stored still
  // holds its text.
  SetFileDialogOptionsHooks({});
  EXPECT_EQ(LastSaveFolderOption(), "");
}

}  // namespace
}  // namespace vx

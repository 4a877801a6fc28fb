/*
 * Checks the path helpers as plain text operations first: splitting, slashes at the end, and forms
 * cut to a fixed length. The later tests depend on surroundings, as relative names are expanded
 * against the program's current folder and the containment test needs real folders and links on
 * disk. Backslashes and colons count as ordinary characters, and a slash alone separates folders.
 */
#include "core/file_paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/test_home.h"

namespace vx {
namespace {

TEST(FilePaths, SplittingNames) {
  // The extension starts at the last dot of the file name and keeps that dot, so b.tar.gz gives
  // b.tar and .gz. A dot in a folder name, as in songs.v2, does not count.
  struct {
    std::string path, folder, nameOnly, noExt, ext;
  } cases[] = {
      {"/songs/pop.mid", "/songs/", "pop.mid", "pop", ".mid"},
      {"/songs.v2/readme", "/songs.v2/", "readme", "readme", ""},
      {"/a/b.tar.gz", "/a/", "b.tar.gz", "b.tar", ".gz"},
      {"plain", "", "plain", "plain", ""},
      {"/folder/", "/folder/", "", "", ""},
      {"/My Songs/Lied für dich.seq", "/My Songs/", "Lied für dich.seq", "Lied für dich", ".seq"},
      {"/odd/a:b\\c.mid", "/odd/", "a:b\\c.mid", "a:b\\c", ".mid"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FolderOfPath(c.path), c.folder) << c.path;
    EXPECT_EQ(FileNameOnly(c.path), c.nameOnly) << c.path;
    EXPECT_EQ(FileNameNoExt(c.path), c.noExt) << c.path;
    EXPECT_EQ(PathNoExt(c.path), c.folder + c.noExt) << c.path;
    std::string f, n, e;
    SplitPath(c.path, f, n, e);
    // The bars between the parts make a character that lands in the wrong part visible, which
    // plain joining would hide.
    EXPECT_EQ(f + "|" + n + "|" + e, c.folder + "|" + c.noExt + "|" + c.ext) << c.path;
  }
}

TEST(FilePaths, SlashesAtTheEnd) {
  // The slash of the root folder is not removed, since nothing would be left of the path. An empty
  // path gets no slash, as that would turn it into the root.
  struct {
    std::string in, removed, with;
  } cases[] = {{"/", "/", "/"}, {"/songs/", "/songs", "/songs/"}, {"/songs", "/songs", "/songs/"}, {"", "", ""},
               {"a/", "a", "a/"}};
  for (const auto& c : cases) {
    std::string p = c.in;
    // The function changes its argument and also returns the result, so both are compared.
    EXPECT_EQ(PossiblyRemoveSlash(p), c.removed);
    EXPECT_EQ(p, c.removed);
    EXPECT_EQ(WithSlash(c.in), c.with);
    p = c.in;
    AddSlash(p);
    EXPECT_EQ(p, c.with);
  }
  std::string s = "abc";
  // The second argument is the greatest length allowed. At 3 the text is already full and the
  // slash is left out; at 4 it just fits.
  AddSlashShort(s, 3);
  EXPECT_EQ(s, "abc");
  AddSlashShort(s, 4);
  EXPECT_EQ(s, "abc/");
}

TEST(FilePaths, ShortFormsTrimAndTakeTheFirstDot) {
  // Blanks, tabs and zeros are trimmed at both ends. The explicit length of 16 keeps the zero
  // inside the argument.
  EXPECT_EQ(ShortFileNamePart(std::string("/x/ \t\0song.mid \t", 16)), "song.mid");
  // The short forms split at the first dot, so the extension is "wave", cut to three characters,
  // and the title is "take".
  EXPECT_EQ(GetShortExtension("/x/take.wave.bak"), "wav");
  EXPECT_EQ(GetShortExtension("/x.y/none"), "");
  // The limit of three counts characters, not bytes: these letters take two bytes each in UTF-8.
  EXPECT_EQ(GetShortExtension("/x/a.ñéü"), "ñéü");
  std::string out;
  ShortExtensionOf("/x/a.mid", out);
  EXPECT_EQ(out, "mid");
  ShortStrFileTitle("/x/take.wave.bak", out);
  EXPECT_EQ(out, "take");
  EXPECT_EQ(ShortFileNamePart("/" + std::string(300, 'a')).size(), 255u);
  EXPECT_EQ(CutUtf8("aé", 2), "a");  // never half a character
}

TEST(FilePaths, BufferFormsCutAndSkipNil) {
  char folder[8], name[64];
  SplitPathP("/long folder/tune.mid", folder, name, nullptr, sizeof folder);
  // Eight bytes hold seven characters and the closing zero, so the folder is cut after "/long f".
  EXPECT_STREQ(folder, "/long f");
  EXPECT_STREQ(name, "tune");
  SplitPathP(nullptr, folder, nullptr, nullptr, sizeof folder);
  EXPECT_STREQ(folder, "");

  char full[4096];
  ASSERT_TRUE(ExpandFileNameP(full, sizeof full, "a/./b/../c.mid"));
  EXPECT_EQ(std::string(full), WithSlash(CurrentFolderPath()) + "a/c.mid");
  // A ".." at the root stays at the root instead of failing.
  EXPECT_EQ(ExpandFileName("/x/../../y/"), "/y/");
  // The path needs eight bytes with its closing zero. Expansion reports failure for the small
  // buffer.
  EXPECT_FALSE(ExpandFileNameP(full, 4, "/abcdef"));
}

// Paths handed back by outside programs: only what lies in the exchange
// folder counts, whatever ".." parts or links say.
TEST(FilePaths, InsideAFolderAfterDotsAndLinks) {
  const std::string dir = test::MakeTempDir("inside");
  std::filesystem::create_directories(dir + "ex/sub");
  // The name starts with "ex" on purpose: comparing only the beginning of the path text would
  // count it as inside.
  std::filesystem::create_directories(dir + "exile");
  test::WriteFileBytes(dir + "user.txt", "mine");
  std::filesystem::create_symlink(dir + "user.txt", dir + "ex/link.txt");
  std::filesystem::create_directory_symlink(dir + "ex/sub", dir + "ex/inner");
  const struct {
    std::string Path;
    bool Inside;
  } cases[] = {
      {dir + "ex/video.mp4", true},       // not there yet
      {dir + "ex/sub/a.TRK", true},
      {dir + "ex/inner/a.TRK", true},     // a link that stays inside
      {dir + "ex/../user.txt", false},
      {dir + "ex/sub/../../user.txt", false},
      {dir + "ex/link.txt", false},       // a link leading out
      {dir + "exile/a.TRK", false},       // a folder whose name begins alike
      {dir + "ex", false},                // the folder itself
      {dir + "ex/", false},
      {"/etc/passwd", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PathIsInsideFolder(c.Path, dir + "ex/"), c.Inside) << c.Path;
    EXPECT_EQ(PathIsInsideFolder(c.Path, dir + "ex"), c.Inside) << c.Path << " (folder without '/')";
  }
  // An empty folder name contains nothing; it does not stand for the root or the current folder.
  EXPECT_FALSE(PathIsInsideFolder(dir + "ex/a", ""));
}

}  // namespace
}  // namespace vx

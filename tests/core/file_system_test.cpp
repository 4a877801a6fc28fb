/*
 * Runs the file helpers against real files in a fresh temporary folder: lookups, erasing, opening,
 * copying, dates, renaming, current folders and temp files. Failures reach the tests in three
 * ways: as a return value, as a code fetched with IOResult after an open, or as an error box,
 * which a hook turns into text kept in Shown. Program-wide state such as TempFolder and the
 * current folder is saved and put back by the tests that change it.
 */
#include "core/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "core/file_paths.h"
#include "core/folders.h"
#include "core/message_catalogue.h"
#include "platform/paths.h"
#include "tests/support/error_box_stub.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

std::vector<std::string> Shown;
// Replaces the error box during a test, joining caption and text with a bar so that one comparison
// covers both.
void CaptureBox(const std::string& text, const std::string& caption) { Shown.push_back(caption + "|" + text); }

// Gives each test its own folder and an empty Shown. The hook is global, so TearDown removes it
// before other tests run.
class FileSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = test::MakeTempDir("fs");
    Shown.clear();
    SetErrorBoxHook(CaptureBox);
  }
  void TearDown() override { SetErrorBoxHook(nullptr); }
  std::string dir;
};

TEST_F(FileSystem, ExistenceOfFilesAndFolders) {
  std::string file = dir + "Song mit Ümlaut & space.seq";
  test::WriteFileBytes(file, "12345");
  // A folder counts as existing for the file checks as well, with or without its closing slash. A
  // caller that needs a real file must not rely on them alone.
  struct {
    std::string path;
    bool file, folder;
  } cases[] = {{file, true, false},       {dir, true, true},        {dir.substr(0, dir.size() - 1), true, true},
               {dir + "missing", false, false}, {"", false, false}, {dir + "missing/x", false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(FileExistsFF(c.path), c.file) << c.path;
    EXPECT_EQ(FileExistsFind(c.path), c.file) << c.path;
    EXPECT_EQ(FolderExists(c.path), c.folder) << c.path;
  }
  EXPECT_FALSE(FileExistsP(nullptr));
  EXPECT_EQ(FileSizeOf(file), 5);
  EXPECT_EQ(FileSizeReadOnly(file), 5);
  EXPECT_EQ(FileSizeOf(dir + "missing"), 0);
  // Missing files and folders both give 0, so a size of 0 does not prove that an empty file is
  // there.
  EXPECT_EQ(FileSizeOf(dir), 0);
  EXPECT_TRUE(FileCanBeOpened(file));
  // Unlike the existence checks, opening tells a folder from a file.
  EXPECT_FALSE(FileCanBeOpened(dir));
  EXPECT_EQ(IOResult(), 0);  // failures leave no pending result
}

TEST_F(FileSystem, ProgramFolderLookups) {
  // ProgramFolder is filled in here, so this call must come before the lookups.
  InitFolders();
  EXPECT_EQ(ProgramFolder.back(), '/');
  EXPECT_FALSE(FileExistsInProgramFolder("Marker.txt"));
  test::WriteFileBytes(ProgramFolder + "Marker.txt", "");
  EXPECT_TRUE(FileExistsInProgramFolder("Marker.txt"));
  // An empty name would otherwise lead to the program folder itself, and the existence check
  // accepts folders.
  EXPECT_FALSE(FileExistsInProgramFolder(""));
}

// The audio temp folder follows the folder the user chose: its private
// "vxw-audio" subfolder (0700), or below the data folder when none is chosen
// or the subfolder is not the user's own folder (here a link planted there).
TEST_F(FileSystem, AudioTempFolderFollowsTheChosenFolderPrivately) {
  InitFolders();
  const std::string saved = TempFolder;
  const std::string byDefault = AudioTempFolderPath();
  // Searching backwards from position 0 can match only at the start, so this checks that the path
  // begins with the data folder.
  EXPECT_EQ(byDefault.rfind(DataFolderPath(), 0), 0u) << byDefault;
  TempFolder = dir;
  const std::string chosen = AudioTempFolderPath();
  EXPECT_EQ(chosen, dir + "vxw-audio/");
  struct stat st {};
  // lstat looks at the entry itself and does not follow a link, so the mode is that of the real
  // subfolder.
  ASSERT_EQ(::lstat((dir + "vxw-audio").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  const std::string other = test::MakeTempDir("fs-other");
  TempFolder = other;
  std::filesystem::create_directory_symlink(dir, other + "vxw-audio");
  EXPECT_EQ(AudioTempFolderPath(), byDefault) << "a link is not the private folder";
  // The default temp folder counts as no choice, which leads back to the folder below the data
  // folder.
  TempFolder = DefaultTempFolder;
  EXPECT_EQ(AudioTempFolderPath(), byDefault);
  TempFolder = saved;
}

TEST_F(FileSystem, EraseForceRemovesReadOnlyFilesAndAcceptsMissingOnes) {
  std::string file = dir + "locked.seq";
  test::WriteFileBytes(file, "x");
  chmod(file.c_str(), 0444);
  EXPECT_TRUE(IsFileReadOnly(file));
  EXPECT_TRUE(EraseFileForce(file));
  EXPECT_FALSE(FileExistsFF(file));
  // The forced form treats a file that is already gone as success, while EraseFile below reports
  // the same case as a failure.
  EXPECT_TRUE(EraseFileForce(file));
  EXPECT_FALSE(EraseFile(file));
  EXPECT_FALSE(EraseFile(dir));  // a folder is not erased as a file
  EXPECT_FALSE(IsFileReadOnly(file));
}

TEST_F(FileSystem, OpenTypedFileRWEmptiesKeepsOrCreates) {
  std::string full = dir + "full.bin", empty = dir + "empty.bin", missing = dir + "new dir é/none.bin";
  test::WriteFileBytes(full, std::string(1000, 'x'));
  test::WriteFileBytes(empty, "");
  for (const std::string& p : {full, empty}) {
    TUntypedFile f;
    AssignFile(f, p);
    // Opening discards the old content: the 1000 bytes of full.bin are gone before anything is
    // written. The record size of 1 makes the sizes and counts below plain bytes.
    OpenTypedFileRW(f, 1);
    EXPECT_EQ(IOResult(), 0) << p;
    EXPECT_EQ(FileSizeRecs(f), 0) << p;
    BlockWrite(f, "ab", 2);
    CloseFile(f);
    EXPECT_EQ(test::ReadFileBytes(p), "ab");
  }
  TUntypedFile f;
  AssignFile(f, missing);
  OpenTypedFileRW(f, 1);
  // A missing file is created, but not the folder it belongs in, so the open leaves an error code.
  EXPECT_EQ(IOResult(), 2);  // its folder is missing
  std::filesystem::create_directories(dir + "new dir é");
  // The variable keeps its name after the failed open, so it can be opened again without another
  // AssignFile.
  OpenTypedFileRW(f, 1);
  EXPECT_EQ(IOResult(), 0);
  CloseFile(f);
  EXPECT_TRUE(FileExistsFF(missing));
}

TEST_F(FileSystem, CreateEmptyFileEmptiesAndReportsFailure) {
  std::string p = dir + "e.txt";
  test::WriteFileBytes(p, "old");
  // An existing file is emptied rather than refused.
  EXPECT_TRUE(CreateEmptyFile(p, false));
  EXPECT_EQ(FileSizeOf(p), 0);
  EXPECT_TRUE(CreateEmptyFile(p, true));
  EXPECT_FALSE(CreateEmptyFile(dir + "no/such/folder.txt", false));
}

TEST_F(FileSystem, InstallSupportFileCopiesOnlyWhenAsked) {
  std::string src = dir + "font file.ttf", dst = dir + "installed.ttf";
  std::string content;
  // As 13 is odd, the 1000 bytes run through all 256 values, zeros and line ends included, so a
  // copy that treated them as text would be noticed.
  for (int i = 0; i < 1000; ++i) content += char(i * 13);
  test::WriteFileBytes(src, content);
  int32_t oldDate = PackFileDate(1000000000);  // 2001
  // The old date lets the check below tell a date taken over from the source from the time of the
  // copying.
  SetFileDate(src, oldDate);

  // A missing source counts as success: nothing is copied and no box appears.
  EXPECT_TRUE(InstallSupportFile(dir + "missing.ttf", dst, true, true));
  EXPECT_FALSE(FileExistsFF(dst));

  test::WriteFileBytes(dst, "keep");
  // With the third argument false a destination that is already there keeps its content.
  EXPECT_TRUE(InstallSupportFile(src, dst, false, true));
  EXPECT_EQ(test::ReadFileBytes(dst), "keep");

  EXPECT_TRUE(InstallSupportFile(src, dst, true, true));
  EXPECT_EQ(test::ReadFileBytes(dst), content);
  EXPECT_EQ(GetFileDate(dst), oldDate);
  EXPECT_TRUE(Shown.empty());
  // Only the destination itself is left in the folder.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) files += e.is_regular_file();
  // The two files are the source and the destination; a leftover working copy would make three.
  EXPECT_EQ(files, 2);
}

TEST_F(FileSystem, InstallSupportFileFailureIsReportedAndLeavesTheOldFile) {
  std::string src = dir + "s.bin";
  test::WriteFileBytes(src, "data");
  EXPECT_FALSE(InstallSupportFile(src, dir + "no folder/d.bin", true, true));
  ASSERT_FALSE(Shown.empty());
  // The last box is the copy message: the caption, then the catalogue texts around the source and
  // destination paths.
  EXPECT_EQ(Shown.back(), PS(28) + "|" + PS(1266) + src + PS(1267) + dir + "no folder/d.bin");
  Shown.clear();
  // The last argument chooses whether the copy message is shown. Without it the failure is still
  // returned.
  EXPECT_FALSE(InstallSupportFile(src, dir + "no folder/d.bin", true, false));
  EXPECT_EQ(Shown.size(), 1u);  // the I/O error itself, not the copy message
}

TEST_F(FileSystem, DatesRoundTripInThePackedForm) {
  int32_t d = PackFileDate(1700000000);
  EXPECT_EQ(PackFileDate(UnpackFileDate(d)), d);
  // The year sits in the top seven bits, counted from 1980, so 2023 is stored as 43. The unsigned
  // cast keeps the shift from bringing in a sign bit.
  EXPECT_EQ(uint32_t(d) >> 25, 2023u - 1980u);
  std::string p = dir + "d.txt";
  test::WriteFileBytes(p, "");
  SetFileDate(p, d);
  EXPECT_EQ(GetFileDate(p), d);
  // A missing file has the date 0, and no error is raised.
  EXPECT_EQ(GetFileDate(dir + "missing"), 0);
  SetFileDate(dir + "missing", d);  // nothing happens
}

TEST_F(FileSystem, RenameQuietNeverReplacesAFile) {
  std::string a = dir + "a.seq", b = dir + "b.seq";
  test::WriteFileBytes(a, "A");
  test::WriteFileBytes(b, "B");
  // The rename returns nothing, so its outcome shows only on disk: the taken name keeps its
  // content and the source stays where it was.
  RenameFileQuiet(a, b);
  EXPECT_EQ(test::ReadFileBytes(b), "B");
  EXPECT_TRUE(FileExistsFF(a));
  RenameFileQuiet(a, dir + "c.seq");
  EXPECT_EQ(test::ReadFileBytes(dir + "c.seq"), "A");
  RenameFileQuiet(dir + "missing", dir + "d.seq");
  EXPECT_FALSE(FileExistsFF(dir + "d.seq"));
}

TEST_F(FileSystem, CurrentAndParentFolders) {
  std::string sub = dir + "a b/c/";
  std::filesystem::create_directories(sub);
  char before[4096];
  ASSERT_TRUE(getcwd(before, sizeof before));
  // The temporary folder may itself be reached through a link, so the expected paths are built
  // from its resolved form.
  std::string real = std::filesystem::canonical(dir).string() + "/";
  EXPECT_EQ(ParentFolder(sub), real + "a b/");
  EXPECT_EQ(ParentFolder(real + "a b/c"), real + "a b/");
  // The root is its own parent, while a missing or empty folder gives an empty text.
  EXPECT_EQ(ParentFolder("/"), "/");
  EXPECT_EQ(ParentFolder(dir + "missing/"), "");
  EXPECT_EQ(ParentFolder(""), "");
  char after[4096];
  ASSERT_TRUE(getcwd(after, sizeof after));
  // Finding a parent must leave the working folder of the process as it was.
  EXPECT_STREQ(before, after);

  // The program's current folder moves; the process's working folder stays.
  const std::string kept = CurrentFolderPath();
  ASSERT_TRUE(SetCurrentFolder(sub));
  std::string cur, noSlash;
  GetCurrentFolder(cur);
  GetCurrentFolderNoSlash(noSlash);
  EXPECT_EQ(cur, real + "a b/c");
  EXPECT_EQ(noSlash, cur);
  // Relative names are resolved against the program's current folder, not the process's working
  // folder, so ".." leads from c to "a b".
  EXPECT_EQ(ExpandFileName("../x.SEQ"), real + "a b/x.SEQ");
  EXPECT_FALSE(SetCurrentFolder(dir + "missing"));
  test::WriteFileBytes(real + "a b/plain file", "x");
  // The path does exist, seen from the current folder, but it is a file and is therefore refused.
  EXPECT_FALSE(SetCurrentFolder("../plain file"));
  GetCurrentFolder(cur);
  EXPECT_EQ(cur, real + "a b/c") << "a refused folder changes nothing";
  ASSERT_TRUE(SetCurrentFolder("/"));
  GetCurrentFolderNoSlash(noSlash);
  // The root without its slash is an empty text, so a caller can add a slash and a name in every
  // case.
  EXPECT_EQ(noSlash, "");
  ASSERT_TRUE(getcwd(after, sizeof after));
  EXPECT_STREQ(before, after);
  // Later tests share the current folder, so the earlier one is put back.
  ASSERT_TRUE(SetCurrentFolder(kept));
}

TEST_F(FileSystem, TempFilesAreCreatedPrivatelyAndNeverThroughALink) {
  TUntypedFile f;
  RewriteTempFile(f, "#RECOVER.SEQ");
  ASSERT_EQ(IOResult(), 0);
  // The call takes a bare file name and assigns the full path in the temp folder to the file
  // variable, so no AssignFile is needed before it.
  EXPECT_EQ(f.Name, TempFolderPath() + "#RECOVER.SEQ");
  BlockWrite(f, "abc", 3);
  CloseFile(f);
  struct stat st {};
  ASSERT_EQ(stat(f.Name.c_str(), &st), 0);
  // The mask 077 covers the rights of group and others; none of them may be set.
  EXPECT_EQ(st.st_mode & 077, 0u);

  // A link planted under the fixed name is replaced, its target left alone.
  std::string victim = dir + "victim.txt";
  test::WriteFileBytes(victim, "precious");
  std::string planted = TempFilePath("TMPEVT.SYX");
  ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);
  RewriteTempFile(f, "TMPEVT.SYX");
  ASSERT_EQ(IOResult(), 0);
  BlockWrite(f, "new", 3);
  CloseFile(f);
  // Writing through the link would have changed this file, so its old content proves that the link
  // was replaced by a new file.
  EXPECT_EQ(test::ReadFileBytes(victim), "precious");
  EXPECT_EQ(test::ReadFileBytes(planted), "new");

  // A name that leads out of the temp folder is refused with an error code, and the file variable
  // stays closed.
  RewriteTempFile(f, "../escape");
  EXPECT_NE(IOResult(), 0);
  EXPECT_FALSE(FileIsOpen(f));
}

}  // namespace
}  // namespace vx

/*
 * Runs saves against real folders and checks what is left: the target, the numbered backups, the
 * temporary file, the modified flag and the messages told. The fixture empties the backup folder,
 * limits each song to three backups and puts a switchable failure in front of the rename. Tests
 * lay down an old file and dated backups, name the current song and then call SaveSong or
 * SaveSongAs. A failed save must leave the old file, the backups and the modified flag as they
 * were.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <set>

#include <sys/stat.h>
#include <utime.h>

#include "core/file_system.h"
#include "core/message_catalogue.h"
#include "platform/paths.h"
#include "songfiles/save_song.h"
#include "tests/songfiles/smf_fixture.h"
#include "tests/support/error_box_stub.h"

namespace vx::test {
namespace {

class SaveSongTest : public SmfTest {
 protected:
  // Static because the lambdas installed in SetUp capture nothing; the values therefore outlast a
  // test and are reset each time.
  static inline std::vector<std::string> Told;
  static inline bool FailRename = false;
  void SetUp() override {
    SmfTest::SetUp();
    Told.clear();
    FailRename = false;
    SaveSongHooks = TSaveSongHooks{};
    SetErrorBoxHook([](const std::string& t, const std::string&) { Told.push_back(t); });
    // Stands in for a file system that refuses the rename.
    realRename_ = SaveSongRename;
    // Like the function it replaces, it returns 0 for success or an errno value.
    SaveSongRename = [](const std::string& from, const std::string& to) {
      if (FailRename) return EACCES;
      return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    };
    MainOptions.SetBool(MainOpt::MakeBackups, true);
    MainOptions.SetInt32(MainOpt::BackupsPerSong, 3);
    // Set far above the few files made here, so that only the limit per song causes pruning.
    MainOptions.SetInt32(MainOpt::BackupsPerDrive, 100);
    backups_ = BackupFolderFor(Path("x.MID"));
    ::mkdir(backups_.c_str(), 0755);
    // The backup folder lies under the program folder, not in the test's own, so files from an
    // earlier test could still be there.
    for (const auto& b : FindAllBackups(backups_)) std::remove((backups_ + b.FileName).c_str());
    Add(1, 0x90, 0, 60, 100, 480);
    // Gives a successful save a flag to clear and a failed one a flag to keep.
    Song.SongModified = true;
  }
  // A backup file with its age in seconds.
  void MakeBackupFile(const std::string& name, int age) {
    const std::string p = backups_ + name;
    WriteFileBytes(p, name);
    struct utimbuf t {};
    // Backdates the file, since age decides which backup is pruned: 300 is older than 200.
    t.actime = t.modtime = ::time(nullptr) - age;
    ::utime(p.c_str(), &t);
  }
  std::set<std::string> BackupNames() {
    std::set<std::string> out;
    for (const auto& b : FindAllBackups(backups_)) out.insert(b.FileName);
    return out;
  }
  void TearDown() override {
    // The pointer is global, so the stub would otherwise stay in place for later tests.
    SaveSongRename = realRename_;
    SmfTest::TearDown();
  }
  std::string backups_;
  int (*realRename_)(const std::string&, const std::string&) = nullptr;
  static inline std::string Path0;
};

TEST_F(SaveSongTest, BackupNamesAndNumbers) {
  const struct {
    const char* Name;
    const char* Base;
    // The number follows the last underscore, so My_Song_12 splits into My_Song and 12. Without an
    // underscore the number is 0.
    int32_t Number;
  } cases[] = {{"Song_4.BKS", "Song", 4}, {"My_Song_12.BKS", "My_Song", 12}, {"Plain.BKS", "Plain", 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(BackupBaseName(c.Name), c.Base);
    EXPECT_EQ(BackupNumberOf(c.Name), c.Number);
  }
  EXPECT_EQ(backups_, ProgramFolderPath() + "VXBackup/");
}

TEST_F(SaveSongTest, SaveKeepsTheOldFileAsABackupAndPrunesTheOldest) {
  const std::string target = Path("Song.MID");
  WriteFileBytes(target, "old version");
  MakeBackupFile("Song_1.BKS", 300);
  MakeBackupFile("Song_2.BKS", 200);
  MakeBackupFile("Song_3.BKS", 100);
  CurrentSongFile = target;
  ASSERT_TRUE(SaveSong());
  EXPECT_FALSE(Song.SongModified);
  // The highest number is 3, so the old file becomes Song_4. That makes four against a limit of
  // three, and Song_1, the oldest at 300 seconds, goes.
  EXPECT_EQ(BackupNames(), (std::set<std::string>{"Song_2.BKS", "Song_3.BKS", "Song_4.BKS"}));
  EXPECT_EQ(ReadFileBytes(backups_ + "Song_4.BKS"), "old version");
  EXPECT_EQ(ReadFileBytes(target).substr(0, 4), "MThd");
  EXPECT_FALSE(FileExistsFF(Path("Song.TMP")));
  EXPECT_TRUE(Told.empty());
}

// Songs_1 and Song2_1 are older than Song_1, so pruning by age or by a shared prefix would take
// the wrong file. Only an exact base name counts: with a limit of 1, Song_2 replaces Song_1.
TEST_F(SaveSongTest, PruningTouchesOnlyThisSongsBackups) {
  MainOptions.SetInt32(MainOpt::BackupsPerSong, 1);
  const std::string target = Path("Song.MID");
  WriteFileBytes(target, "old");
  MakeBackupFile("Songs_1.BKS", 900);  // other songs whose names begin alike, older
  MakeBackupFile("Song2_1.BKS", 800);
  MakeBackupFile("Song_1.BKS", 10);
  CurrentSongFile = target;
  ASSERT_TRUE(SaveSong());
  EXPECT_EQ(BackupNames(), (std::set<std::string>{"Songs_1.BKS", "Song2_1.BKS", "Song_2.BKS"}));
}

TEST_F(SaveSongTest, AFailedRenameIsAFailedSaveThatKeepsEverything) {
  const std::string target = Path("Song.MID");
  WriteFileBytes(target, "old version");
  MakeBackupFile("Song_1.BKS", 300);
  MakeBackupFile("Song_2.BKS", 200);
  MakeBackupFile("Song_3.BKS", 100);
  CurrentSongFile = target;
  FailRename = true;
  EXPECT_FALSE(SaveSong());
  EXPECT_TRUE(Song.SongModified);
  EXPECT_EQ(ReadFileBytes(target), "old version");
  // No Song_4 remains and Song_1 is still there, so old backups may not be given up before the
  // rename has succeeded.
  EXPECT_EQ(BackupNames(), (std::set<std::string>{"Song_1.BKS", "Song_2.BKS", "Song_3.BKS"}));
  EXPECT_FALSE(FileExistsFF(Path("Song.TMP")));
  ASSERT_EQ(Told.size(), 1u);
  // rfind with position 0 tests for a prefix, so any detail after the catalogue text is left open.
  EXPECT_EQ(Told[0].rfind(PS(5350), 0), 0u);
  EXPECT_EQ(CurrentSongFile, target);
}

TEST_F(SaveSongTest, AFailedBackupIsAFailedSave) {
  const std::string target = Path("Song.MID");
  WriteFileBytes(target, "old version");
  // A folder where the backup file would go makes the copy fail.
  ::mkdir((backups_ + "Song_1.BKS").c_str(), 0755);
  CurrentSongFile = target;
  // The backup folder holds no backups, so the first one would be numbered 1 and meet the folder
  // of that name. That folder is removed before the checks, so a failing ASSERT cannot leave it
  // behind.
  EXPECT_FALSE(SaveSong());
  ::rmdir((backups_ + "Song_1.BKS").c_str());
  EXPECT_TRUE(Song.SongModified);
  EXPECT_EQ(ReadFileBytes(target), "old version");
  EXPECT_FALSE(FileExistsFF(Path("Song.TMP")));
  ASSERT_EQ(Told.size(), 1u);
  EXPECT_EQ(Told[0].rfind(PS(5350), 0), 0u);
}

TEST_F(SaveSongTest, WithoutBackupsTheFileIsReplaced) {
  MainOptions.SetBool(MainOpt::MakeBackups, false);
  const std::string target = Path("Tune.KAR");
  WriteFileBytes(target, "old");
  AddText(1, 0, "la");
  CurrentSongFile = target;
  ASSERT_TRUE(SaveSong());
  EXPECT_EQ(ReadFileBytes(target).substr(0, 4), "MThd");
  EXPECT_TRUE(BackupNames().empty());
}

TEST_F(SaveSongTest, SaveAsByFilterAndName) {
  static std::string proposed;
  static int filter = 0;
  SaveSongHooks.SaveFileDialog = [](const std::string&, const std::string&, const std::string&,
                                    const std::string& name, int& index) {
    proposed = name;
    index = filter;
    return Path0 + "Tune";
  };
  Path0 = dir_;
  const struct {
    int Filter;
    // Filters 2 and 3 both lead to a .MID name and differ in the format written, 1 or 0.
    uint8_t Format;
  } cases[] = {{2, 1}, {3, 0}};
  for (const auto& c : cases) {
    filter = c.Filter;
    CurrentSongFile.clear();
    // Without this the second round would find the first round's file and ask about replacing it.
    std::remove(Path("Tune.MID").c_str());
    ASSERT_TRUE(SaveSong());  // untitled: Save As
    EXPECT_EQ(proposed, "*.SEQ");
    EXPECT_EQ(CurrentSongFile, Path("Tune.MID"));
    const std::string bytes = ReadFileBytes(Path("Tune.MID"));
    ASSERT_GE(bytes.size(), 10u);
    // The header has a four-byte tag and a four-byte length, so the big-endian format word is at 8
    // and 9, with its low byte at 9.
    EXPECT_EQ(uint8_t(bytes[9]), c.Format);
  }
  // Typed without its extension over an existing file: asked first.
  Answer = false;
  // The dialog returns Tune, yet the question is about Tune.MID left by the loop, so the extension
  // must be added before looking for the file. A single question in total also shows that the loop
  // asked none.
  EXPECT_FALSE(SaveSongAs(false, true, false));
  EXPECT_EQ(Questions.size(), 1u);
  // A named song's Save As proposes its own folder.
  EXPECT_EQ(proposed, Path("Tune"));
}

TEST_F(SaveSongTest, SaveScrapKeepsTheSongsNameAndState) {
  SaveSongHooks.SaveFileDialog = [](const std::string&, const std::string&, const std::string&, const std::string&,
                                    int& index) {
    index = 2;
    return Path0 + "Scrap.MID";
  };
  Path0 = dir_;
  // The scrap is a single event, the first of slot 1, marked as both ends of the clipboard range.
  SongClipboard.First[1] = SongClipboard.Last[1] = Song.TrackEventHeads[1];
  CurrentSongFile = Path("Song.SEQ");
  EXPECT_TRUE(SaveSongAs(true, true, false));
  // The clipboard points into the song's own list, so it is cleared before tear-down frees those
  // events.
  SongClipboard.First[1] = SongClipboard.Last[1] = nullptr;
  EXPECT_EQ(CurrentSongFile, Path("Song.SEQ"));
  EXPECT_TRUE(Song.SongModified);
  EXPECT_TRUE(FileExistsFF(Path("Scrap.MID")));
}

}  // namespace
}  // namespace vx::test

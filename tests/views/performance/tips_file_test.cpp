// The tips files: names by language, the records made from the text file,
// rebuilding only when the text file is newer, a failed rebuild that keeps
// the old binary file, and the choice of the next tip.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "tests/support/test_home.h"
#include "views/performance/tips_file.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

// Builds small tips files in temporary folders and follows them from text to fixed-size records to
// the tip shown. RebuildTipsIfNewer compares the write times of the two files, so the tests set
// those times themselves. The choice of tip is kept in the global TipsFileVars, whose
// TipIndexChosen flag must be cleared before a test expects a fresh first pick.
void MakeNewer(const std::string& newer, const std::string& than) {
  // Setting the time two seconds ahead keeps the comparison independent of how fast the test runs
  // and of coarse file timestamps.
  fs::last_write_time(newer, fs::last_write_time(than) + std::chrono::seconds(2));
}

std::string TipOfRecord(const std::string& path, int32_t index) {
  std::string text;
  // A failed read is reported with its index but does not stop the test; the caller then compares
  // an empty or partial text.
  EXPECT_TRUE(ReadTipRecord(path, index, text)) << index;
  return text;
}

TEST(TipsFile, NamesFollowTheLanguageWhenItsTextFileExists) {
  const std::string dir = test::MakeTempDir("tipnames");
  EXPECT_EQ(TipsBinaryName(0, dir), "VXW.TPB");
  EXPECT_EQ(TipsBinaryName(7, dir), "VXW.TPB") << "no German text file";
  test::WriteFileBytes(dir + "VXWG.TIP", "Tipp\n");
  // The same language number gives another name now that the text file exists, so the folder is
  // looked at on each of these calls.
  EXPECT_EQ(TipsBinaryName(7, dir), "VXWG.TPB");
  EXPECT_EQ(TipsTextName("VXWG.TPB"), "VXWG.TIP");
  // The base name is cut to eight characters before the extension is replaced: LONGERNAME becomes
  // LONGERNA.
  EXPECT_EQ(TipsTextName("LONGERNAME.TPB"), "LONGERNA.TIP");
}

TEST(TipsFile, RecordsLeaveOutBlankLinesAndLeadingBlanks) {
  const std::string text = "First tip\r\n\n   \t\n  Second tip\n" + std::string(300, 'x') + "\n";
  const std::string records = TipRecordsOfText(text);
  // Five of the line breaks end blank or real lines, but only three lines hold text, so there are
  // three records.
  ASSERT_EQ(records.size(), 3 * kTipRecordSize);
  // A record starts with its length in one byte, followed by the text; the cast keeps lengths
  // above 127 from reading as negative.
  EXPECT_EQ(static_cast<unsigned char>(records[0]), 9);
  EXPECT_EQ(records.substr(1, 9), "First tip");
  EXPECT_EQ(records.substr(kTipRecordSize + 1, 10), "Second tip");
  // One length byte can hold at most 255, which is why the 300 characters are cut.
  EXPECT_EQ(static_cast<unsigned char>(records[2 * kTipRecordSize]), 255) << "a long line is cut to 255";
  EXPECT_TRUE(TipRecordsOfText(" \n\t\n\n").empty());
}

TEST(TipsFile, RebuildsOnlyWhenTheTextFileIsNewer) {
  const std::string dir = test::MakeTempDir("tiprebuild");
  std::string error;
  EXPECT_EQ(RebuildTipsIfNewer(dir, "VXW.TPB", error), TTipsRebuild::UpToDate) << "neither file exists";
  test::WriteFileBytes(dir + "VXW.TIP", "One\nTwo\n");
  ASSERT_EQ(RebuildTipsIfNewer(dir, "VXW.TPB", error), TTipsRebuild::Rebuilt) << error;
  EXPECT_EQ(TipRecordCount(dir + "VXW.TPB"), 2);
  // Record numbers start at 1, so index 2 is the second tip.
  EXPECT_EQ(TipOfRecord(dir + "VXW.TPB", 2), "Two");
  EXPECT_FALSE(fs::exists(dir + kTipsScratchFile));
  EXPECT_EQ(RebuildTipsIfNewer(dir, "VXW.TPB", error), TTipsRebuild::UpToDate) << "the binary file is not older";

  test::WriteFileBytes(dir + "VXW.TIP", "One\nTwo\nThree\n");
  // Without the later time the new text could carry the same timestamp as the binary file and
  // count as up to date.
  MakeNewer(dir + "VXW.TIP", dir + "VXW.TPB");
  ASSERT_EQ(RebuildTipsIfNewer(dir, "VXW.TPB", error), TTipsRebuild::Rebuilt) << error;
  EXPECT_EQ(TipRecordCount(dir + "VXW.TPB"), 3);
  // The backup still has the two records from before, while the live file has three.
  EXPECT_EQ(TipRecordCount(dir + kTipsBackupFile), 2) << "the previous binary file is kept as the backup";
}

// A write error (here the scratch file's name is taken by a folder, which
// fails for every user) keeps the old binary file in use.
TEST(TipsFile, AFailedRebuildKeepsTheOldBinaryFile) {
  const std::string dir = test::MakeTempDir("tipfail");
  test::WriteFileBytes(dir + "VXW.TIP", "Old one\nOld two\n");
  std::string error;
  ASSERT_EQ(RebuildTipsIfNewer(dir, "VXW.TPB", error), TTipsRebuild::Rebuilt);
  // The exact bytes are kept so that a partly written file would show up as well as a missing one.
  const std::string before = test::ReadFileBytes(dir + "VXW.TPB");
  test::WriteFileBytes(dir + "VXW.TIP", "New\n");
  MakeNewer(dir + "VXW.TIP", dir + "VXW.TPB");
  // A folder under the scratch name makes opening that file for writing fail, whatever rights the
  // user has.
  fs::create_directory(dir + kTipsScratchFile);
  EXPECT_EQ(RebuildTipsIfNewer(dir, "VXW.TPB", error), TTipsRebuild::Failed);
  EXPECT_NE(error.find(kTipsScratchFile), std::string::npos) << error;
  EXPECT_EQ(test::ReadFileBytes(dir + "VXW.TPB"), before);
  EXPECT_EQ(TipOfRecord(dir + "VXW.TPB", 1), "Old one");
  // The first build had no earlier binary file to back up, and the failed one must not have moved
  // the current file away.
  EXPECT_FALSE(fs::exists(dir + kTipsBackupFile));
  // A text file that cannot be read fails the same way.
  fs::remove(dir + kTipsScratchFile);
  // The scratch name is free again, so the next failure can come only from the text file, now
  // replaced by a folder of the same name.
  fs::remove(dir + "VXW.TIP");
  fs::create_directory(dir + "VXW.TIP");
  // The folder needs a newer time too, or the rebuild would stop at UpToDate without trying to
  // read it.
  MakeNewer(dir + "VXW.TIP", dir + "VXW.TPB");
  EXPECT_EQ(RebuildTipsIfNewer(dir, "VXW.TPB", error), TTipsRebuild::Failed);
  EXPECT_EQ(test::ReadFileBytes(dir + "VXW.TPB"), before);
}

TEST(TipsFile, FirstTipIsRandomButNeverTheLastThenTheyCycle) {
  const std::string dir = test::MakeTempDir("tipnext");
  test::WriteFileBytes(dir + "VXW.TIP", "A\nB\nC\n");
  std::string error;
  ASSERT_EQ(RebuildTipsIfNewer(dir, "VXW.TPB", error), TTipsRebuild::Rebuilt);
  for (int32_t pick : {0, 1}) {
    // Clearing the flag makes the next GetNextTip call pick at random again; the calls after it
    // step on from there.
    TipsFileVars.TipIndexChosen = false;
    int32_t asked = -1;
    const auto random = [&asked, pick](int32_t n) {
      asked = n;
      return pick;
    };
    std::vector<std::string> shown;
    for (int i = 0; i < 5; ++i) shown.push_back(GetNextTip(dir + "VXW.TPB", random));
    // Three tips give a random range of 2, so the pick is index 0 or 1 and the last tip, C, cannot
    // come first.
    EXPECT_EQ(asked, 2) << "the first pick is among all but the last";
    const std::vector<std::string> want =
        pick == 0 ? std::vector<std::string>{"A", "B", "C", "A", "B"} : std::vector<std::string>{"B", "C", "A", "B", "C"};
    // Pick 1 starts at B, goes on to C and then wraps to A.
    EXPECT_EQ(shown, want);
  }
  // Without a random source the first tip is still one of the first two.
  for (int i = 0; i < 20; ++i) {
    TipsFileVars.TipIndexChosen = false;
    const std::string first = GetNextTip(dir + "VXW.TPB");
    EXPECT_TRUE(first == "A" || first == "B") << first;
  }
  // The flag is global, so it is cleared for whatever runs next in this process.
  TipsFileVars.TipIndexChosen = false;
}

TEST(TipsFile, NoTipFromAnEmptyOrMissingFile) {
  const std::string dir = test::MakeTempDir("tipempty");
  test::WriteFileBytes(dir + "VXW.TIP", "   \n\n");
  std::string error;
  // A text file of blanks alone is not an error: it builds a binary file with no records.
  ASSERT_EQ(RebuildTipsIfNewer(dir, "VXW.TPB", error), TTipsRebuild::Rebuilt);
  EXPECT_EQ(TipRecordCount(dir + "VXW.TPB"), 0);
  TipsFileVars.TipIndexChosen = false;
  EXPECT_EQ(GetNextTip(dir + "VXW.TPB"), "");
  EXPECT_EQ(GetNextTip(dir + "missing.TPB"), "");
  // Finding no tip leaves the choice open, so a later call with a usable file still makes its
  // random first pick.
  EXPECT_FALSE(TipsFileVars.TipIndexChosen);
}

}  // namespace
}  // namespace vx

// Files the program's start-up tidies: the drag and drop folder emptied into
// a trash that refuses the files keeps every file (each named in an error
// box, none deleted), and outdated copies of the drum folder names file in
// the data folder are erased while newer ones stay.
#include <QMessageBox>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "platform/file_date.h"
#include "platform/paths.h"
#include "settings/config_file.h"
#include "settings/main_options.h"
#include "settings/patch_names.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

class StartupFilesEndToEnd : public test::ProgramTest {
 protected:
  void TearDown() override {
    ProgramTest::TearDown();
    if (hadXdg) setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
    if (!home.empty()) setenv("HOME", home.c_str(), 1);
  }
  // The home (on the files' volume, so that its trash is the one tried) and
  // its data folder for the test.
  void SetHome(const std::string& homeDir, const std::string& dataHome) {
    const char* x = std::getenv("XDG_DATA_HOME");
    hadXdg = x != nullptr;
    if (x) xdg = x;
    if (const char* h = std::getenv("HOME")) home = h;
    setenv("HOME", homeDir.c_str(), 1);
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
  }
  bool hadXdg = false;
  std::string xdg, home;
};

// A first start, with no settings file yet, makes the first entry of the
// first patch list the one recent patch: the recent-patches list the patch
// chooser offers is never empty.
TEST_F(StartupFilesEndToEnd, AFirstStartGivesTheRecentPatchesTheFirstListsFirstEntry) {
  PatchNameVars.RecentPatchCount = 0;  // nothing from an earlier start in this process
  ASSERT_TRUE(StartUp());
  ASSERT_GT(PatchNameVars.PatchListCount, 0);
  EXPECT_EQ(RecentPatchEntries(), (std::vector<std::pair<int, int>>{{1, PatchNameVars.PatchLists[1].Base}}));
}

TEST_F(StartupFilesEndToEnd, ARefusingTrashDeletesNothing) {
  const fs::path dir = test::MakeTempDir("startup_trash");
  const std::string folder = (dir / "drops").string() + "/";
  fs::create_directories(folder);
  for (const char* name : {"a.wav", "b.mid", "c.m4a"}) std::ofstream(folder + name) << "take";
  // The trash would live below a plain file: it cannot be made, even by root.
  std::ofstream(dir / "not_a_folder") << "x";
  SetHome(dir.string(), (dir / "not_a_folder" / "share").string());
  SetConfigDefaults();
  MainOptions.SetBool(MainOpt::RecycleDragDropFolderAtStart, true);
  MainOptions.SetShortString(MainOpt::DragDropFolder, 255, folder);
  WriteConfigFile();
  SetConfigDefaults();
  for (int i = 0; i < 3; ++i) AnswerBox(QMessageBox::Ok);
  ASSERT_TRUE(StartUp());
  for (const char* name : {"a.wav", "b.mid", "c.m4a"}) {
    EXPECT_TRUE(fs::exists(folder + name)) << name << " was deleted";
    EXPECT_TRUE(std::any_of(boxes.begin(), boxes.end(), [&](const std::string& b) { return b.find(name) != std::string::npos; }))
        << name << " not reported";
  }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(StartupFilesEndToEnd, OutdatedDrumFolderNamesAreErased) {
  const std::string data = DataFolderPath();
  const std::string txt = data + "DrumFolderNames.Txt", bak = data + "DrumFolderNames.bak";
  std::ofstream(txt) << "old";
  std::ofstream(bak) << "new";
  // Stamped on the second of the limit (not newer: erased), and a day after it.
  const auto at = [](int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = 2008 - 1900;
    t.tm_mon = 5;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(std::mktime(&t)));
  };
  fs::last_write_time(txt, at(21, 20, 30, 1));
  fs::last_write_time(bak, at(22, 9, 0, 0));
  ASSERT_TRUE(StartUp());
  EXPECT_FALSE(fs::exists(txt)) << "the outdated file stays";
  EXPECT_TRUE(fs::exists(bak)) << "a newer file was erased";
}

TEST(FileDate, NewerThanInTwoSecondSteps) {
  EXPECT_EQ(EncodeFileDate(2008, 6, 21, 20, 30, 1), EncodeFileDate(2008, 6, 21, 20, 30, 0));
  EXPECT_EQ(EncodeFileDate(1980, 1, 1, 0, 0, 0), (1u << 21) | (1u << 16));
  EXPECT_LT(EncodeFileDate(2008, 6, 21, 23, 59, 59), EncodeFileDate(2008, 6, 22, 0, 0, 0));
  const fs::path dir = test::MakeTempDir("file_date");
  const std::string f = (dir / "f.txt").string();
  EXPECT_FALSE(FileIsNewerThan(f, 2000, 1, 1, 0, 0, 0)) << "a missing file";
  std::ofstream(f) << "x";
  std::tm t{};
  t.tm_year = 2012 - 1900;
  t.tm_mon = 9;
  t.tm_mday = 27;
  t.tm_hour = 10;
  t.tm_min = 15;
  t.tm_sec = 31;
  t.tm_isdst = -1;
  fs::last_write_time(f, fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(std::mktime(&t))));
  struct Case {
    int hour, minute, second;
    bool newer;
  } cases[] = {{10, 15, 31, false}, {10, 15, 30, false}, {10, 15, 29, true}, {10, 15, 32, false}, {9, 59, 59, true}};
  for (const Case& c : cases)
    EXPECT_EQ(FileIsNewerThan(f, 2012, 10, 27, c.hour, c.minute, c.second), c.newer)
        << c.hour << ":" << c.minute << ":" << c.second;
}

}  // namespace
}  // namespace vx

// The add-on launcher: a library add-on built in the repo gets its arguments
// (loaded once, called on every run), a program add-on is started with no
// shell, and names or files outside the add-on folder are refused.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/language_setting.h"
#include "core/ui_services.h"
#include "mixer/addon_launcher.h"
#include "platform/paths.h"
#include "vx_test_paths.h"

namespace vx {
namespace {

// Runs the add-on launcher against real files in a scratch add-on folder. The fixture empties that
// folder, fills the launcher's hooks with known values and collects error box texts in g_errors,
// so a test can count refusals. Library runs are observed through a report file that the test
// library appends to, program runs through a marker file. The launcher's state is global, so SetUp
// and TearDown reset it around each test.
std::vector<std::string> g_errors;

// A file that cannot be opened gives an empty string, so a missing report shows up as a failed
// comparison.
std::string ReadText(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class AddOnLauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_errors.clear();
    UiServices.ErrorBox = [](const std::string& text, const std::string&) { g_errors.push_back(text); };
    folder = AddOnFolderPath();
    // Add-ons left by an earlier test would be found by name or listed as choices, so the folder
    // starts empty.
    std::filesystem::remove_all(folder);
    EnsureFolder(folder);
    report = ProgramFolderPath() + "addon_report.txt";
    ::unlink(report.c_str());
    // The test library finds the report through this variable and opens it for appending, which is
    // why an old report is deleted first.
    setenv("VX_TEST_ADDON_REPORT", report.c_str(), 1);
    AddOnLauncherHooks = {};
    AddOnLauncherHooks.CurrentChannel = [] { return int32_t{3}; };
    AddOnLauncherHooks.CurrentOutHandle = []() -> intptr_t { return 77; };
    AddOnLauncherHooks.MainWindow = 1234;
    Addons.CurrentAddOnPath.clear();
    Addons.PendingAddOnPath.clear();
  }
  void TearDown() override {
    // Unloading here lets the next test start with no library loaded, which the refusal tests
    // check with a null AddOnLibrary.
    FreeAddOnLibrary();
    UiServices.ErrorBox = nullptr;
    AddOnLauncherHooks = {};
  }
  std::string folder, report;
};

TEST_F(AddOnLauncherTest, LibraryGetsTheArgumentsAndIsLoadedOnce) {
  const std::string lib = folder + "$TESTLIB.so";
  std::filesystem::copy_file(VX_TEST_ADDON_LIB, lib);
  LanguageCode = 0;
  EXPECT_EQ(FindAddOnByName("$TESTLIB"), lib);
  LaunchAddOn(lib, false, false, false);
  // The message is evaluated only when the check fails, so front() is not reached on an empty
  // list.
  EXPECT_TRUE(g_errors.empty()) << g_errors.front();
  EXPECT_EQ(Addons.CurrentAddOnPath, lib);
  void* loaded = Addons.AddOnLibrary;
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(Addons.AddOnMidiBufferEnabled);
  // The second run must reuse the handle from the first. The library numbers its calls in a static
  // counter, so "call 2" in the report also shows that the same loaded copy was called.
  CreateDlg(0);
  EXPECT_EQ(Addons.AddOnLibrary, loaded);
  EXPECT_EQ(ReadText(report),
            "call 1 window 1234 channel 3 out 77 buffer 1 one 1 language 0\n"
            "call 2 window 1234 channel 3 out 77 buffer 1 one 1 language 0\n");
  EXPECT_FALSE(AddOnIsTuner());
  // rfind with position 0 matches only at the start, so this asks whether the file begins with
  // EXE=.
  EXPECT_EQ(ReadText(ProgramFolderPath() + "KVLINK.INI").rfind("EXE=", 0), 0u);
}

TEST_F(AddOnLauncherTest, ProgramStartsWithoutAShell) {
  const std::string prog = folder + "$TUNER";
  // The name holds a space and a semicolon. The script takes it quoted from the environment, so
  // one file with exactly this name must appear.
  const std::string marker = ProgramFolderPath() + "tuner ran; rm -rf x";
  {
    // The inner block closes the script before it is launched; Linux refuses to execute a file
    // that is still open for writing.
    std::ofstream f(prog);
    f << "#!/bin/sh\n: > \"$VX_TEST_MARKER\"\n";
  }
  ::chmod(prog.c_str(), 0755);
  setenv("VX_TEST_MARKER", marker.c_str(), 1);
  bool released = false;
  // The hook's lambda captures nothing, so it reaches the local flag through this static pointer.
  static bool* s_released = &released;
  AddOnLauncherHooks.ReleaseAudioInputForTuner = [] { *s_released = true; };
  const std::string found = FindAddOnByName("$TUNER");
  ASSERT_EQ(found, prog);
  LaunchAddOn(found, false, false, false);
  EXPECT_TRUE(g_errors.empty());
  EXPECT_TRUE(AddOnIsTuner());
  EXPECT_TRUE(released) << "the tuner gets the audio input";
  // The program runs as its own process and may finish after LaunchAddOn returns, so the marker is
  // awaited for up to 200 * 20 ms = 4 seconds.
  for (int i = 0; i < 200 && !std::filesystem::exists(marker); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(std::filesystem::exists(marker));
}

TEST_F(AddOnLauncherTest, NamesAndFilesOutsideTheFolderAreRefused) {
  const std::string outside = ProgramFolderPath() + "$EVIL.so";
  // SetUp clears only the add-on folder, so a copy from an earlier run may still be here and is
  // overwritten.
  std::filesystem::copy_file(VX_TEST_ADDON_LIB, outside, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::create_symlink(outside, folder + "$LINK.so");
  // Lookup must fail for a file that exists only outside, path separators, a missing or bare "$",
  // a link whose target lies outside, and a name with no file.
  for (const char* name : {"$EVIL", "../$EVIL", "$../EVIL", "EVIL", "$", "$A/B", "$LINK", "$NOPE"})
    EXPECT_EQ(FindAddOnByName(name), "") << name;
  // Passing the full path skips the name lookup, so this exercises the launcher's own refusal: one
  // error, nothing loaded and no report.
  LaunchAddOn(outside, false, false, false);
  EXPECT_EQ(g_errors.size(), 1u);
  EXPECT_TRUE(Addons.CurrentAddOnPath.empty());
  EXPECT_EQ(Addons.AddOnLibrary, nullptr);
  EXPECT_FALSE(std::filesystem::exists(report));
  // A library without the entry is not valid.
  const std::string noEntry = folder + "$EMPTY.so";
  std::ofstream(noEntry) << "not a library";
  LaunchAddOn(noEntry, false, false, true);
  EXPECT_EQ(g_errors.size(), 2u);
  EXPECT_EQ(Addons.AddOnLibrary, nullptr);
}

TEST_F(AddOnLauncherTest, SignedInProgramIsAskedToCloseTwiceThenRefused) {
  static int closes = 0;
  closes = 0;
  // The hook keeps answering true, so closing never helps: the launcher asks twice, then shows one
  // error without calling the library.
  AddOnLauncherHooks.ProgramSignedIn = [] { return true; };
  AddOnLauncherHooks.CloseSignedInWindow = [] { ++closes; };
  const std::string lib = folder + "$TESTLIB.so";
  std::filesystem::copy_file(VX_TEST_ADDON_LIB, lib);
  LaunchAddOn(lib, false, false, false);
  EXPECT_EQ(closes, 2);
  ASSERT_EQ(g_errors.size(), 1u);
  EXPECT_NE(g_errors[0].find("signed on"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(report));
}

// The chooser's lines: "$" libraries, then "$" programs, then the debugging
// library; other files, programs that cannot run and links out of the folder
// are not add-ons. A long name is cut on its line but keeps its file.
TEST_F(AddOnLauncherTest, ChoicesListTheFolderAddOnsInTheirGroups) {
  // The execute bit decides whether a "$" file without .so counts as a program, so $Mon is listed
  // and $Notes is not.
  auto put = [&](const std::string& name, bool executable) {
    std::ofstream(folder + name) << "x";
    ::chmod((folder + name).c_str(), executable ? 0755 : 0644);
  };
  put("$Tuner.so", false);
  put("$Mon", true);
  put("$Notes", false);
  put("$A.so", false);
  put("$VeryLongAddOnName.so", false);
  put("DEBUGVX.so", false);
  put("Other.so", false);
  put("plain", true);
  const std::string outside = ProgramFolderPath() + "outside";
  std::ofstream(outside) << "x";
  ::chmod(outside.c_str(), 0755);
  std::filesystem::create_symlink(outside, folder + "$Linked");
  const std::vector<TAddOnChoice> c = ListAddOnChoices();
  // Lines drop the "$" and are sorted within their group, whatever the order of creation.
  // VeryLongAddOnName keeps its first 11 characters plus .so, while Path still names the whole
  // file.
  const std::vector<std::pair<std::string, std::string>> want = {
      {"A.so", "$A.so"},
      {"Tuner.so", "$Tuner.so"},
      {"VeryLongAdd.so", "$VeryLongAddOnName.so"},
      {"Mon", "$Mon"},
      {"DEBUGVX.so", "DEBUGVX.so"},
  };
  // A wrong count stops the test here, before the loop could index past the end of c.
  ASSERT_EQ(c.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(c[i].Line, want[i].first) << i;
    EXPECT_EQ(c[i].Path, folder + want[i].second) << i;
  }
  std::filesystem::remove_all(folder);
  EXPECT_TRUE(ListAddOnChoices().empty()) << "no folder: nothing to choose";
}

}  // namespace
}  // namespace vx

// Plug-in discovery: the list files, the scan limit, the exclusion list, the
// scan's test runs in the plug-in test program (plug-ins that crash or hang
// there are excluded and skipped unrun afterwards), the VST lists and the
// load marker.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/ui_services.h"
#include "platform/paths.h"
#include "platform/plugins/lv2_host.h"
#include "plugins/plugin_choice.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_list.h"
#include "plugins/transform_graph.h"
#include "tests/plugins/shared_plugin_scan.h"
#include "vx_test_paths.h"

namespace vx {
namespace {

// Runs during static initialization, ahead of the tests, so the search path is in the environment
// before the fixture first asks for the LV2 world. The 1 overwrites any inherited LV2_PATH, which
// keeps the developer's own plug-in folders out of the scans.
const bool g_listLv2Path = [] {
  setenv("LV2_PATH", VX_TEST_LV2_DIR ":/usr/lib/lv2:/usr/lib/x86_64-linux-gnu/lv2", 1);
  return true;
}();

// The first three URIs are asked for only while the vx-bad.lv2 bundle is loaded; the tests that
// need them load it themselves and unload it at the end.
constexpr const char* kCrash = "urn:vxw:test:crash";
constexpr const char* kHang = "urn:vxw:test:hang";
constexpr const char* kCrashLater = "urn:vxw:test:crashlater";
constexpr const char* kTestSynth = "urn:vxw:test:synth";
constexpr const char* kSwhAmpUri = "http://plugin.org.uk/swh-plugins/amp";

// A file that is missing or cannot be opened reads as an empty string, so a check that some text
// is absent also holds when there is no file.
std::string ReadText(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The temporary stream closes at the end of the statement, so the text is on disk before the code
// under test reads it. Old content is replaced. A missing folder makes the write fail silently,
// hence the EnsureFolder calls ahead of it.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

bool Has(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

// List entries have the form name=value, and the whole value must match. For "Simple
// amplifier=urn:x" the value compared is "urn:x"; "None=" has an empty value.
bool AnyValue(const std::vector<std::string>& list, const std::string& value) {
  for (const std::string& e : list) {
    std::string n, v;
    SplitAtLastEquals(e, n, v);
    if (v == value) return true;
  }
  return false;
}

// Gives each test empty list files and default scan settings. Both the files and the settings
// outlive a single test, so what one test leaves there would otherwise steer the next.
// PlugEnumMode and the cached list are not reset here; a test that changes them has to put them
// back.
class PluginListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_listLv2Path);
    ASSERT_TRUE(Lv2WorldAvailable());
    TransformGraphVars.DirectShowAvailable = 1;
    EnsureFolder(ProgramFolderPath());
    // The result of unlink is ignored because a file that is not there is already in the wanted
    // state.
    for (const char* f : {"DXPluginList.ini", "DXiPluginList.ini", "VSTPluginList.ini", "VSTiPluginList.ini",
                          "DXPlugExclude.ini", "PluginScanLog.log", "MaxPluginsToScan.txt", "PluginLoadMarker.txt"})
      ::unlink(PluginFilePath(f).c_str());
    PluginListVars.MaxPluginsToScan = kNoScanLimit;
    // Two tests lower this to 1500 to shorten their wait on the hanging plug-in, so it is set
    // again for each test.
    PluginListVars.PluginProbeTimeoutMs = 3000;
  }
};

// The last equals sign divides the text, so a name may contain one but a value may not. Without an
// equals sign, or with nothing before the only one, both parts come back empty; "A=" keeps its
// name, which is the form of the "None=" entry.
TEST(PluginListText, SplitAtLastEquals) {
  struct {
    const char* text;
    const char* name;
    const char* value;
  } cases[] = {{"A=B=C", "A=B", "C"}, {"=C", "", ""}, {"ABC", "", ""}, {"Amp=urn:x", "Amp", "urn:x"}, {"A=", "A", ""}};
  for (const auto& c : cases) {
    // Filled beforehand, so the rows that expect empty strings prove that the function clears its
    // outputs and does not merely leave them alone.
    std::string n = "x", v = "x";
    SplitAtLastEquals(c.text, n, v);
    EXPECT_EQ(n, c.name) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

// Zero is a real limit and differs from no limit. The number must be the whole value and fit an
// int: "12x" does not count as 12, and 99999999999 is too large for 32 bits.
TEST_F(PluginListTest, ScanLimitFileIsReadAsTheSpecifiedNumberOrNoLimit) {
  struct {
    const char* line;
    int limit;
  } cases[] = {{"Max=17", 17}, {"Max=0", 0}, {"Max=abc", kNoScanLimit}, {"Max=", kNoScanLimit},
               {"Max=12x", kNoScanLimit}, {"Max=99999999999", kNoScanLimit}, {"Other=3", kNoScanLimit}};
  for (const auto& c : cases) {
    // Without this the 17 of the first row could carry over into the rows that expect no limit.
    PluginListVars.MaxPluginsToScan = kNoScanLimit;
    WriteText(PluginFilePath("MaxPluginsToScan.txt"), std::string(c.line) + "\n");
    ReadMaxPluginsToScan();
    EXPECT_EQ(PluginListVars.MaxPluginsToScan, c.limit) << c.line;
  }
}

TEST_F(PluginListTest, LimitLeftByACrashedCountBoundsTheNextScanAndStays) {
  WriteText(PluginFilePath("MaxPluginsToScan.txt"), "Max=17\n");
  TFilterMapper2Enum e(true, false, true);
  // With a limit in force the raw count is the limit itself, not the number of installed plug-ins.
  EXPECT_EQ(e.DXRawPlugCount, 17);
  // Effects and instruments share the one limit. The sum may be lower, since a plug-in that is
  // counted need not end up in a list.
  EXPECT_LE(e.DXValidPlugCount + e.DXiValidPlugCount, 17);
  const std::string log = ReadText(PluginFilePath("PluginScanLog.log"));
  EXPECT_NE(log.find("Plugin Enum Max was set by " + PluginFilePath("MaxPluginsToScan.txt")), std::string::npos);
  EXPECT_EQ(ReadText(PluginFilePath("MaxPluginsToScan.txt")), "Max=17\n");
}

TEST_F(PluginListTest, FullScanListsEffectsAndInstrumentsAndRemovesTheLimitFile) {
  TPlugList list(2);
  EXPECT_EQ(list.DXNameAndCLSIDStrList.at(0), "None=");
  EXPECT_EQ(list.DXiNameAndCLSIDStrList.at(0), "None=");
  EXPECT_TRUE(AnyValue(list.DXNameAndCLSIDStrList, kSwhAmpUri));
  EXPECT_TRUE(AnyValue(list.DXiNameAndCLSIDStrList, kTestSynth));
  EXPECT_FALSE(AnyValue(list.DXNameAndCLSIDStrList, kTestSynth));
  // The raw count covers each installed URI, listed or not. It is the figure the list files are
  // later compared with to see whether they are out of date.
  EXPECT_EQ(list.DXRawPlugCount, static_cast<int>(Lv2PluginUris().size()));
  EXPECT_FALSE(std::filesystem::exists(PluginFilePath("MaxPluginsToScan.txt")));
  const std::string dx = ReadText(PluginFilePath("DXPluginList.ini"));
  // Searching backwards from position 0 can match only at the very start, so this is a starts-with
  // test.
  EXPECT_EQ(dx.rfind("None=\n", 0), 0u);
  EXPECT_NE(dx.find("RawPlugCount=" + std::to_string(list.DXRawPlugCount) + "\n"), std::string::npos);
}

TEST_F(PluginListTest, ListFilesAreTrustedOnlyWhileTheRawCountMatches) {
  const int raw = static_cast<int>(Lv2PluginUris().size());
  // The fake effect is not installed, so finding it shows the list came from the file, and losing
  // it shows a scan took place. With the stored count one too high, mode 1 turns into mode 2 and
  // the file is rewritten without the fake entry.
  struct {
    int stored;
    bool trusted;
  } cases[] = {{raw, true}, {raw + 1, false}};
  for (const auto& c : cases) {
    const std::string raws = "RawPlugCount=" + std::to_string(c.stored) + "\n";
    WriteText(PluginFilePath("DXPluginList.ini"), "None=\nFake Effect=urn:vxw:fake\n" + raws);
    WriteText(PluginFilePath("DXiPluginList.ini"), "None=\n" + raws);
    TPlugList list(1);
    EXPECT_EQ(AnyValue(list.DXNameAndCLSIDStrList, "urn:vxw:fake"), c.trusted) << c.stored;
    EXPECT_EQ(list.PlugEnumMode, c.trusted ? 1 : 2);
    EXPECT_EQ(ReadText(PluginFilePath("DXPluginList.ini")).find("Fake Effect") != std::string::npos, c.trusted);
  }
  // Mode 0 with an empty synth list scans.
  WriteText(PluginFilePath("DXPluginList.ini"), "None=\nFake Effect=urn:vxw:fake\nRawPlugCount=1\n");
  // Not even the "None=" line is there; that line is what an instrument list without instruments
  // still holds.
  WriteText(PluginFilePath("DXiPluginList.ini"), "");
  TPlugList list(0);
  EXPECT_EQ(list.PlugEnumMode, 2);
  EXPECT_FALSE(AnyValue(list.DXNameAndCLSIDStrList, "urn:vxw:fake"));
}

TEST_F(PluginListTest, ExcludedPluginsAreSkippedByScansThatUseTheList) {
  // The exclusion file puts the URI before the equals sign and the name after it, the reverse of
  // the list files.
  WriteText(PluginFilePath("DXPlugExclude.ini"), std::string(kSwhAmpUri) + "=Simple amplifier\n");
  TFilterMapper2Enum with(true, false, true);
  EXPECT_FALSE(AnyValue(with.DXNameAndCLSIDStrList, kSwhAmpUri));
  // The first argument decides whether the exclusion list is used. A scan that ignores the list
  // also leaves it as it was, which the IsPluginExcluded check below confirms.
  TFilterMapper2Enum without(false, false, true);
  EXPECT_TRUE(AnyValue(without.DXNameAndCLSIDStrList, kSwhAmpUri));
  EXPECT_TRUE(IsPluginExcluded(kSwhAmpUri));
  // A slot refuses an excluded plug-in.
  TTransGraph slot(kSwhAmpUri, "", 2, 44100, false);
  EXPECT_FALSE(slot.HasPlugin());
}

TEST_F(PluginListTest, PluginsThatCrashOrHangInTheirTestRunAreExcludedAndLaterSkippedUnrun) {
  // The bundle joins the LV2 world of this process, which later tests share, so it has to be
  // unloaded again at the end.
  ASSERT_TRUE(Lv2LoadBundleFolder(std::string(VX_TEST_LV2_BAD_DIR) + "/vx-bad.lv2"));
  {
    TPlugList list(2);
    EXPECT_FALSE(AnyValue(list.DXNameAndCLSIDStrList, kCrash));
    EXPECT_FALSE(AnyValue(list.DXNameAndCLSIDStrList, kHang));
    // This plug-in passes its test run, as its crash is switched on through VX_TEST_CRASH_FILE,
    // which is not set here.
    EXPECT_TRUE(AnyValue(list.DXNameAndCLSIDStrList, kCrashLater));
    EXPECT_TRUE(AnyValue(list.DXNameAndCLSIDStrList, kSwhAmpUri));
  }
  EXPECT_TRUE(IsPluginExcluded(kCrash));
  EXPECT_TRUE(IsPluginExcluded(kHang));
  EXPECT_FALSE(IsPluginExcluded(kCrashLater));
  const std::string log = ReadText(PluginFilePath("PluginScanLog.log"));
  EXPECT_NE(log.find("VX Test Crash (urn:vxw:test:crash) crashed"), std::string::npos) << log;
  EXPECT_NE(log.find("VX Test Hang (urn:vxw:test:hang) did not finish in time"), std::string::npos);
  // The next scan does not run them again.
  TPlugList again(2);
  const std::string log2 = ReadText(PluginFilePath("PluginScanLog.log"));
  // This holds only because the log starts afresh with each scan; an appended log would still
  // contain the line from the first one.
  EXPECT_EQ(log2.find("VX Test Hang (urn:vxw:test:hang) did not finish"), std::string::npos);
  EXPECT_NE(log2.find("Checking plugin GUID urn:vxw:test:hang ...\n ... Plugin is in the Exclude list"),
            std::string::npos);
  EXPECT_TRUE(Lv2UnloadBundleFolder(std::string(VX_TEST_LV2_BAD_DIR) + "/vx-bad.lv2"));
}

TEST_F(PluginListTest, ProbeResultsPerPluginGoOnAfterACrash) {
  ASSERT_TRUE(Lv2LoadBundleFolder(std::string(VX_TEST_LV2_BAD_DIR) + "/vx-bad.lv2"));
  PluginListVars.PluginProbeTimeoutMs = 1500;
  // Answers come back in the order of the URIs, one for each, even for a URI given twice. The good
  // plug-ins placed after the crash and after the hang show that testing resumes each time, and an
  // unknown URI counts as failed, not as crashed.
  const std::vector<TProbeResult> r =
      ProbePluginsOutOfProcess({kSwhAmpUri, kCrash, kTestSynth, kHang, "urn:vxw:not-installed", kSwhAmpUri});
  const std::vector<TProbeResult> want = {TProbeResult::Ok,   TProbeResult::Crashed, TProbeResult::Ok,
                                          TProbeResult::Hung, TProbeResult::Failed,  TProbeResult::Ok};
  EXPECT_EQ(r, want);
  EXPECT_TRUE(Lv2UnloadBundleFolder(std::string(VX_TEST_LV2_BAD_DIR) + "/vx-bad.lv2"));
}

// While a test run is waited on (here one that hangs until its time is up),
// the scan keeps telling its progress, so that its window stays painted.
TEST_F(PluginListTest, AScanWaitingOnAPluginKeepsTellingItsProgress) {
  ASSERT_TRUE(Lv2LoadBundleFolder(std::string(VX_TEST_LV2_BAD_DIR) + "/vx-bad.lv2"));
  PluginListVars.PluginProbeTimeoutMs = 1500;
  // Static storage lets the callback use the vector without a capture; it is cleared because the
  // test may run more than once in one process.
  static std::vector<std::pair<int, int>> told;
  told.clear();
  const std::vector<TProbeResult> r =
      ProbePluginsOutOfProcess({kHang, kSwhAmpUri}, [](int done, int total) { told.emplace_back(done, total); });
  EXPECT_EQ(r, (std::vector<TProbeResult>{TProbeResult::Hung, TProbeResult::Ok}));
  // One result before the last is told once; the rest are the waits.
  EXPECT_GE(told.size(), 3u) << "the scan said nothing while it waited";
  for (const auto& [done, total] : told) {
    EXPECT_EQ(total, 2);
    EXPECT_LT(done, 2);
  }
  EXPECT_TRUE(Lv2UnloadBundleFolder(std::string(VX_TEST_LV2_BAD_DIR) + "/vx-bad.lv2"));
}

// A program without its test program beside it can test no plug-in: the
// scan says why (a box and the log) and lists and excludes none, so a scan
// with the test program in place tries them all. Run in a copy of this test
// program in a folder of its own.
TEST_F(PluginListTest, WithoutTheTestProgramTheScanSaysWhyAndExcludesNothing) {
  // The variable separates two roles. Without it the test copies its own executable and starts the
  // copy; the copy finds it set and does the real checks below, which also keeps it from copying
  // itself again.
  if (!std::getenv("VX_TEST_NO_PROBE_PROGRAM")) {
    const std::string dir = ProgramFolderPath() + "alone/";
    EnsureFolder(dir);
    const std::string copy = dir + "plugins_tests";
    std::filesystem::copy_file("/proc/self/exe", copy, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
    ASSERT_FALSE(std::filesystem::exists(dir + "vxw_plugin_probe"));
    const std::string run = "VX_TEST_NO_PROBE_PROGRAM=1 '" + copy +
                            "' --gtest_filter=PluginListTest.WithoutTheTestProgramTheScanSaysWhyAndExcludesNothing";
    // The exit status is zero only if the test passed in the copy, so its failures surface here.
    EXPECT_EQ(std::system(run.c_str()), 0);
    std::filesystem::remove_all(dir);
    return;
  }
  static std::string box;
  UiServices.ErrorBox = [](const std::string& text, const std::string&) { box += text; };
  TFilterMapper2Enum scan(true, false, true);
  // The hook is global, so it is removed as soon as the scan is over.
  UiServices.ErrorBox = nullptr;
  // Not even the "None=" entry is present, unlike after a scan that could test its plug-ins.
  EXPECT_TRUE(scan.DXNameAndCLSIDStrList.empty());
  EXPECT_TRUE(scan.DXiNameAndCLSIDStrList.empty());
  EXPECT_FALSE(IsPluginExcluded(kSwhAmpUri));
  EXPECT_FALSE(std::filesystem::exists(PluginFilePath("DXPlugExclude.ini")));
  EXPECT_NE(box.find("vxw_plugin_probe cannot be started"), std::string::npos) << box;
  const std::string log = ReadText(PluginFilePath("PluginScanLog.log"));
  EXPECT_NE(log.find("Simple amplifier (" + std::string(kSwhAmpUri) + ") could not be tested: not listed"),
            std::string::npos)
      << log;
}

// The test runs start the test program rather than a forked copy of the
// running process: scans from a process whose other threads all the while
// take the locks a copy would need (the dynamic loader's, the unwinder's,
// stdio's, the allocator's, one of their own) never wait for ever, and each
// gives every plug-in's answer. ctest's time limit is the guard.
TEST_F(PluginListTest, ScansFromAProcessWhoseThreadsHoldLocksAllEnd) {
  std::atomic<bool> stop{false};
  std::atomic<long> rounds{0};
  std::mutex shared;
  std::vector<std::thread> busy;
  const std::string library = std::string(VX_TEST_VST_DIR) + "/vx_test_vst_effect.so";
  for (int t = 0; t < 4; ++t)
    busy.emplace_back([&, t] {
      FILE* sink = std::fopen("/dev/null", "w");
      while (!stop.load()) {
        // One mutex for all four threads, so a round runs in one thread at a time while the others
        // wait on it.
        std::lock_guard<std::mutex> g(shared);
        if (void* h = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL)) ::dlclose(h);
        try {
          // At 64 characters or more the text does not fit inside the string object, so each throw
          // also allocates.
          throw std::runtime_error(std::string(64 + t, 'x'));
        } catch (const std::runtime_error& e) {
          if (sink) std::fprintf(sink, "%s\n", e.what());
        }
        std::vector<std::string> garbage(16, std::string(256, 'y'));
        rounds.fetch_add(1);
      }
      if (sink) std::fclose(sink);
    });
  const std::vector<TProbeResult> want = {TProbeResult::Ok, TProbeResult::Ok, TProbeResult::Failed};
  for (int run = 0; run < 50; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    std::string why;
    // An empty reason means the test program could be started; the uninstalled URI gives Failed
    // without filling it in.
    EXPECT_EQ(ProbePluginsOutOfProcess({kSwhAmpUri, kTestSynth, "urn:vxw:not-installed"}, nullptr, &why), want);
    EXPECT_EQ(why, "");
    // Runs 0, 10, 20, 30 and 40 also probe a VST plug-in, which takes a separate call.
    if (run % 10 == 0) {
      bool synth = false;
      EXPECT_TRUE(ProbeVstPluginOutOfProcess(std::string(VX_TEST_VST_DIR) + "/vx_test_vst_synth.so", synth));
      EXPECT_TRUE(synth);
    }
  }
  // The threads use locals of this function by reference, so they must be stopped and joined
  // before it returns. The loop above uses EXPECT and not ASSERT for this reason: an early return
  // would destroy joinable threads and end the program.
  stop.store(true);
  for (std::thread& t : busy) t.join();
  EXPECT_GT(rounds.load(), 50) << "the threads ran beside the scans";
}

TEST_F(PluginListTest, LoadMarkerLeftByAKilledLoadExcludesThePlugin) {
  // A process that dies while a slot loads its plug-in leaves the marker.
  ASSERT_TRUE(Lv2LoadBundleFolder(std::string(VX_TEST_LV2_BAD_DIR) + "/vx-bad.lv2"));
  const std::string crashFile = ProgramFolderPath() + "crash-now";
  WriteText(crashFile, "");
  setenv("VX_TEST_CRASH_FILE", crashFile.c_str(), 1);
  // The child inherits the loaded bundle and the crash setting, and should die inside the slot's
  // constructor. If it survives, _exit(0) ends it without running the test program's exit
  // handlers, and the WIFSIGNALED check in the parent fails.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    TTransGraph slot(kCrashLater, "", 2, 44100, false);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status));
  // Cleared in the parent so that a later load of this plug-in does not crash the tests
  // themselves.
  unsetenv("VX_TEST_CRASH_FILE");
  EXPECT_EQ(ReadText(PluginFilePath("PluginLoadMarker.txt")), std::string(kCrashLater) + "\n");
  // The marker holds a URI but the answer is the display name, so this is asked while the bundle
  // is still loaded.
  EXPECT_EQ(ExcludePluginLeftInLoadMarker(), "VX Test Crash Later");
  EXPECT_TRUE(IsPluginExcluded(kCrashLater));
  EXPECT_TRUE(Lv2UnloadBundleFolder(std::string(VX_TEST_LV2_BAD_DIR) + "/vx-bad.lv2"));

  // Writing the marker directly stands for a load that never finished; no second process is
  // needed.
  WritePluginLoadMarker(kSwhAmpUri);
  EXPECT_EQ(ReadText(PluginFilePath("PluginLoadMarker.txt")), std::string(kSwhAmpUri) + "\n");
  EXPECT_EQ(ExcludePluginLeftInLoadMarker(), "Simple amplifier");
  EXPECT_FALSE(std::filesystem::exists(PluginFilePath("PluginLoadMarker.txt")));
  EXPECT_TRUE(IsPluginExcluded(kSwhAmpUri));
  // The call above consumed the marker, so there is nothing left to exclude and the name is empty.
  EXPECT_EQ(ExcludePluginLeftInLoadMarker(), "");
  // A good load clears its marker.
  ::unlink(PluginFilePath("DXPlugExclude.ini").c_str());
  TTransGraph slot(kTestSynth, "", 2, 44100, true);
  EXPECT_TRUE(slot.HasPlugin());
  EXPECT_FALSE(std::filesystem::exists(PluginFilePath("PluginLoadMarker.txt")));
}

TEST_F(PluginListTest, MenuEntriesCountTheSynthsOfASynthMenu) {
  WriteText(PluginFilePath("DXPluginList.ini"), "None=\nAmp=urn:a\nDelay=urn:d\nRawPlugCount=1\n");
  WriteText(PluginFilePath("DXiPluginList.ini"), "None=\nOrgan=urn:o\nRawPlugCount=1\n");
  const std::string dir = ProgramFolderPath() + "vst/";
  EnsureFolder(dir);
  // The content does not matter as nothing loads the file, but it must exist, because VST entries
  // whose file is gone are dropped.
  WriteText(dir + "piano.so", "x");
  WriteText(PluginFilePath("VSTiPluginList.ini"), "piano=" + dir + "piano.so\n");
  // Drops the cached list so that the files written above are read. Mode 0 accepts them although
  // their raw count of 1 need not match the installed plug-ins, as long as the synth list is not
  // empty.
  FreePlugList();
  PlugEnumMode = 0;
  int n = -1;
  const std::vector<TPluginMenuEntry> synths = PluginMenuEntries(true, ">> Organ (Default) <<", n);
  EXPECT_EQ(n, 2) << "one DXi and one VSTi synth";
  ASSERT_EQ(synths.size(), 3u);
  // The synth menu has no "None" entry, yet tags still count from it: Organ is 1, and the VSTi
  // synth continues with 2. The decorated caption passed in still matches Organ, so that entry is
  // checked.
  EXPECT_EQ(synths[0].Caption, "Organ");
  EXPECT_EQ(synths[0].Tag, 1);
  EXPECT_TRUE(synths[0].Checked);
  EXPECT_EQ(synths[1].Caption, "< VSTi > piano");
  EXPECT_EQ(synths[1].Tag, 2);
  EXPECT_EQ(synths[2].Tag, 1000003);
  const std::vector<TPluginMenuEntry> effects = PluginMenuEntries(false, "", n);
  EXPECT_EQ(n, 2);
  // "None", the two effects from the file, and a closing entry.
  ASSERT_EQ(effects.size(), 4u);
  EXPECT_EQ(effects[0].Caption, "None");
  EXPECT_EQ(effects[3].Tag, 999999);
  FreePlugList();
  // The fixture does not reset the mode, so it is put back here, after the list built in mode 0 is
  // freed.
  PlugEnumMode = 1;
}

TEST_F(PluginListTest, VstListsAddFindRemoveAndDropMissingFiles) {
  test::SharedPluginScan::Place();  // the lists of one shared scan: this case does not test the scan
  const std::string dir = ProgramFolderPath() + "vst/";
  EnsureFolder(dir);
  for (const char* n : {"alpha.so", "beta.so", "gamma.so"}) WriteText(dir + n, "x");
  TPlugList list(1);
  const int dx = list.DXValidPlugCount;
  // The answer is a position in the combined list, DX effects first. With 5 of them, alpha, beta
  // and gamma would get 5, 6 and 7.
  EXPECT_EQ(list.AddVSTToList(dir + "alpha.so", false), dx + 0);
  EXPECT_EQ(list.AddVSTToList(dir + "beta.so", false), dx + 1);
  EXPECT_EQ(list.AddVSTToList(dir + "gamma.so", false), dx + 2);
  // The same name again answers the existing entry and changes nothing.
  EXPECT_EQ(list.AddVSTToList("/elsewhere/Beta.so", false), dx + 1);
  EXPECT_EQ(list.VSTValidPlugCount, 3);
  // Instruments have a list and numbering of their own, so a name already used among the effects
  // is accepted.
  EXPECT_EQ(list.AddVSTToList(dir + "gamma.so", true), list.DXiValidPlugCount + 0);
  // A listed file that is gone drops out at the next start; the file keeps it.
  ::unlink((dir + "beta.so").c_str());
  TPlugList next(1);
  EXPECT_EQ(next.VSTValidPlugCount, 2);
  EXPECT_NE(ReadText(PluginFilePath("VSTPluginList.ini")).find("beta="), std::string::npos);
  // Removing the last instrument deletes its file.
  next.RemoveVSTFromList(0, true);
  EXPECT_EQ(next.VSTiValidPlugCount, 0);
  EXPECT_FALSE(std::filesystem::exists(PluginFilePath("VSTiPluginList.ini")));
  // The index here counts within the VST list alone, without the DX offset that AddVSTToList
  // includes. Beta was dropped on loading, so 0 is alpha and only gamma remains.
  next.RemoveVSTFromList(0, false);
  EXPECT_EQ(next.VSTNameAndPathStrList, std::vector<std::string>{"gamma=" + dir + "gamma.so"});
}

}  // namespace
}  // namespace vx

// The style chooser's demo search: the demo names, the web addresses, the
// order of solo and band, the demo web server (a local server standing in)
// and the fall-back to the style's own audio.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include "editing/drums/styles/drum_demos.h"
#include "accompaniment/generator_options.h"
#include "accompaniment/web_routines.h"
#include "core/flash_messages.h"
#include "tests/support/test_home.h"
#include "vx_test_paths.h"

namespace vx::test {
namespace {

namespace fs = std::filesystem;
using O = TGeneratorOption;

TEST(DrumDemoNames, ACaretTakesAZeroUnlessANumberFollowsAndADashEndsTheName) {
  const std::pair<const char*, const char*> cases[] = {
      {"Jazz^Swing", "Jazz^0Swing"},
      {"Jazz^12Swing", "Jazz^12Swing"},
      {"Jazz^Swing-Brushes", "Jazz^0Swing"},
      {"Jazz^0Swing", "Jazz^0Swing"},
      {"Jazz^1Swing", "Jazz^01Swing"},  // one digit is no number of its own
      {"/home/u/HN/Drums/Rock^/Rock^Live", "Rock^0Live"},
      {"Hip-Hop", "Hip-Hop"},  // a dash without a caret stays
      {"Rock", "Rock"},
  };
  // Only the last part of a path counts, so the caret in the folder Rock^ plays no role. A name
  // that already has its zero comes back unchanged and does not gain a second one.
  for (auto [entry, name] : cases) EXPECT_EQ(DrumDemoName(entry), name) << entry;
  // In the address the caret is percent-encoded as %5E, and "#", which would begin a fragment in a
  // URL, becomes the word "hash".
  EXPECT_EQ(DrumDemoAddress("http://demos.example/vb/", "Rock^0Live#2", "_solo.wma"),
            "http://demos.example/vb/Rock%5E0Livehash2_solo.wma");
}

// A generator folder with a Drums folder and a demo folder in a temporary
// place; a local web server serves a folder of its own.
class DrumDemoSearch : public ::testing::Test {
 protected:
  // The folder options, the server address and the message log are globals, so each test starts by
  // pointing them at its own temporary folder or emptying them.
  void SetUp() override {
    root = MakeTempDir("drumdemos");
    demos = root + "Data/Vivobeats Demos Audio/";
    web = root + "web/";
    for (const std::string& f : {demos, web, root + "Drums/Plain", root + "Drums/Rock^/Rock^Live"})
      fs::create_directories(f);
    SetGenOptText(O::GeneratorFolder, root);
    SetGenOptText(O::DrumsFolder, root + "Drums/");
    SetGenOptText(O::VivopartsFolder, "");
    DemoServerAddress.clear();
    FlashMessageLog.clear();
  }
  void TearDown() override {
    // The check matters: server is -1 when none was started or fork failed, and kill with -1 would
    // signal every process the user may signal. waitpid then collects the child so that no zombie
    // is left.
    if (server > 0) {
      kill(server, SIGTERM);
      waitpid(server, nullptr, 0);
    }
    DemoServerAddress.clear();
  }
  // Runs the server script as a child with its standard output on a pipe and reads the port number
  // from it, which also makes the test wait until the script has got that far. A failed ASSERT
  // leaves only this function, so the caller has to check for fatal failures.
  void StartServer() {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    server = fork();
    ASSERT_GE(server, 0);
    if (server == 0) {
      dup2(out[1], 1);
      close(out[0]);
      const std::string script = std::string(VX_FIXTURES_DIR) + "/status_server.py";
      execlp("python3", "python3", script.c_str(), web.c_str(), nullptr);
      // Reached only when python3 cannot be started. _exit ends the child without running the exit
      // handlers or flushing the buffers it copied from the test process.
      _exit(127);
    }
    // The parent must give up its write end: if the child dies before printing a port, the read
    // below then meets the end of the pipe and does not wait forever.
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    int port = 0;
    ASSERT_EQ(fscanf(f, "%d", &port), 1);
    // This closes out[0] as well, since the stream took over the descriptor.
    fclose(f);
    DemoServerAddress = "http://127.0.0.1:" + std::to_string(port) + "/";
  }
  std::string root, demos, web;
  pid_t server = -1;
};

TEST_F(DrumDemoSearch, SoloAndBandOnDiskComeInTheWantedOrder) {
  // The files carry the converted name with the zero, while the search below is given the style
  // entry without it.
  WriteFileBytes(demos + "Rock^0Live_solo.wma", "s");
  WriteFileBytes(demos + "Rock^0Live_band.wma", "b");
  const std::string entry = root + "Drums/Rock^/Rock^Live";
  // An explicit wish for solo or band wins over BandFirst; only Default follows that flag.
  struct TCase {
    TDemoWanted Wanted;
    bool BandFirst;
    const char* First;
  } cases[] = {{TDemoWanted::Default, false, "_solo"}, {TDemoWanted::Default, true, "_band"},
               {TDemoWanted::Solo, true, "_solo"},     {TDemoWanted::Band, false, "_band"}};
  for (const TCase& c : cases) {
    const TDrumDemoChoice d = FindDrumStyleDemos(entry, c.Wanted, false, c.BandFirst);
    ASSERT_TRUE(d.Found);
    EXPECT_FALSE(d.OwnAudio);
    EXPECT_EQ(d.First, demos + "Rock^0Live" + c.First + ".wma");
    EXPECT_EQ(d.Second, demos + "Rock^0Live" + (std::string(c.First) == "_solo" ? "_band" : "_solo") + ".wma");
  }
  // One demo serves for both: the pair is one file.
  fs::remove(demos + "Rock^0Live_band.wma");
  // The band demo is wanted but gone, so the solo takes first place and the second stays empty.
  const TDrumDemoChoice one = FindDrumStyleDemos(entry, TDemoWanted::Band, false, false);
  EXPECT_EQ(one.First, demos + "Rock^0Live_solo.wma");
  EXPECT_EQ(one.Second, "");
}

TEST_F(DrumDemoSearch, WithoutDemosTheStylesOwnWmaPlaysAndTheBandNoteIsAdded) {
  WriteFileBytes(root + "Drums/Plain/Plain_100_STYLE.wav", "w");
  EXPECT_FALSE(FindDrumStyleDemos("Plain", TDemoWanted::Default, false, false).Found) << "a WAV is not looked for";
  WriteFileBytes(root + "Drums/Plain/Plain_100_STYLE.wma", "a");
  // The names are compared as text, so "Plain_100" comes before "Plain_90" because 1 sorts before
  // 9, whatever the tempos are.
  WriteFileBytes(root + "Drums/Plain/Plain_90_STYLE.wma", "b");
  const TDrumDemoChoice solo = FindDrumStyleDemos("Plain", TDemoWanted::Default, false, false);
  ASSERT_TRUE(solo.Found);
  EXPECT_TRUE(solo.OwnAudio);
  EXPECT_EQ(solo.First, root + "Drums/Plain/Plain_100_STYLE.wma") << "the first by name";
  EXPECT_EQ(solo.Second, "");
  EXPECT_EQ(solo.Note, "");
  // The style's own audio is still found, but as the band was asked for by name the note says that
  // it is missing.
  const TDrumDemoChoice band = FindDrumStyleDemos("Plain", TDemoWanted::Band, false, false);
  EXPECT_NE(band.Note.find("Band demo not found on disk."), std::string::npos) << band.Note;
  // A family member looks in the family's folder, which holds no audio.
  const TDrumDemoChoice member = FindDrumStyleDemos("Rock^Live", TDemoWanted::Default, false, false);
  EXPECT_FALSE(member.Found);
  EXPECT_EQ(member.Name, "Rock^");
  EXPECT_EQ(DrumDemoNotFoundText(member), " No demo found for Rock^");
}

TEST_F(DrumDemoSearch, TheVivopartsDataFolderComesFirstWhenItExists) {
  SetGenOptText(O::VivopartsFolder, "");
  // Asking for the folder also fills in the empty Vivoparts option. Its Data folder does not exist
  // yet, so the answer is still the one under the generator folder.
  EXPECT_EQ(DrumDemoFolder(), demos);
  EXPECT_EQ(GenOptText(O::VivopartsFolder), root + "Vivoparts/") << "filled from the generator folder";
  // Creating Data is enough; the demo folder inside it is returned although it has not been made.
  fs::create_directories(root + "Vivoparts/Data");
  EXPECT_EQ(DrumDemoFolder(), root + "Vivoparts/Data/Vivobeats Demos Audio/");
}

TEST_F(DrumDemoSearch, TheWebServerServesWhatTheDiskLacksAndUnreachableAddressesAreDropped) {
  // Without this wrapper the test would run on after a failed start, with an empty server address.
  ASSERT_NO_FATAL_FAILURE(StartServer());
  if (!InternetConnected()) GTEST_SKIP() << "no default route on this machine";
  WriteFileBytes(web + "Rock^0Live_solo.wma", "s");  // asked for as Rock%5E0Live_solo.wma
  const TDrumDemoChoice d = FindDrumStyleDemos("Rock^Live", TDemoWanted::Default, true, false);
  ASSERT_TRUE(d.Found);
  EXPECT_EQ(d.First, DemoServerAddress + "Rock%5E0Live_solo.wma");
  EXPECT_EQ(d.Second, "") << "the band address answered 404 and was dropped";
  ASSERT_FALSE(FlashMessageLog.empty());
  // SetUp emptied the log, so a matching line must come from this search.
  bool told = false;
  for (const std::string& line : FlashMessageLog)
    told |= line.find(DemoServerAddress + "Rock%5E0Live_band.wma cannot be reached.") != std::string::npos;
  EXPECT_TRUE(told);
  // Without "Use Internet" nothing is asked of the server.
  EXPECT_FALSE(FindDrumStyleDemos("Rock^Live", TDemoWanted::Default, false, false).Found);
  // A demo on disk is taken before the server's.
  WriteFileBytes(demos + "Rock^0Live_band.wma", "b");
  // The two demos are looked up separately, so one pair can mix a file on disk with an address on
  // the server.
  const TDrumDemoChoice mixed = FindDrumStyleDemos("Rock^Live", TDemoWanted::Band, true, false);
  EXPECT_EQ(mixed.First, demos + "Rock^0Live_band.wma");
  EXPECT_EQ(mixed.Second, DemoServerAddress + "Rock%5E0Live_solo.wma");
}

}  // namespace
}  // namespace vx::test

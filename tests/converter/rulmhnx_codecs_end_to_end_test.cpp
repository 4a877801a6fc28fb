// The built converter program on a virtual screen with its codec dialogs
// answered through the keyboard, as a user would: compressed sources, the
// format chooser and the raw-MP3 question, the WMA dialog, a WMA batch.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "audio/converter/request_file.h"
#include "platform/media/media_codec_list.h"
#include "tests/audio/codec_test_helpers.h"
#include "tests/support/test_home.h"
#include "tests/support/x_server.h"
#include "vx_test_paths.h"

namespace vx::conv {
namespace {

namespace fs = std::filesystem;
const std::string kConverter = VX_BUILD_DIR "/rulmhnx";

// Starts a program in the given folder with extra environment variables and returns at once with
// its process id. argv[0] must be a path, since execv does not search PATH.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& cwd) {
  pid_t pid = ::fork();
  if (pid == 0) {
    // _exit leaves without running the parent's exit handlers or flushing its copied buffers. 126
    // marks a failed chdir and 127 below a failed start, so WaitFor's result tells them apart.
    if (::chdir(cwd.c_str()) != 0) _exit(126);
    // putenv keeps the pointer it is given; the strings live in env, which stays in place until
    // execv takes over.
    for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// Returns the exit code, -2 if a signal ended the process, or -1 on timeout. It polls every 50 ms,
// 20 times for each second. After a timeout the process is killed and waited for, so neither it
// nor a zombie stays behind.
int WaitFor(pid_t pid, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return -1;
}

class CodecProgramOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping returns from SetUp at once, but gtest still calls TearDown, which then gets a
    // server that was never started.
    if (std::system("command -v Xvfb >/dev/null && command -v xdotool >/dev/null") != 0)
      GTEST_SKIP() << "Xvfb or xdotool missing";
    home = test::MakeTempDir("home");
    program = home + "program/";
    fs::create_directories(program);
    test::SoxTone(program + "song.wav", 44100, 2, 2.0);
    server = test::StartPrivateXServer();
    if (server.Pid == 0) FAIL() << "Xvfb did not start";
    display = server.Display;
  }
  void TearDown() override { test::StopPrivateXServer(server); }
  // Runs xdotool on the private display and returns its output. Error text is discarded, so an
  // empty answer to a search means that no window was found.
  std::string X(const std::string& args) {
    return test::Shell("DISPLAY=" + display + " xdotool " + args + " 2>/dev/null");
  }
  // Waits for a window of the caption, focuses it and sends the key strokes.
  bool InWindow(const std::string& caption, const std::vector<std::string>& steps) {
    // 300 tries with 100 ms between them give the window at least 30 seconds to appear.
    for (int i = 0; i < 300; ++i) {
      // The caption becomes part of a regular expression, so callers escape characters such as the
      // full stop. It is anchored at both ends, but a suffix after a dash is allowed.
      const std::string w = X("search --onlyvisible --name '^" + caption + "( — .*)?$'");
      if (!w.empty()) {
        // The search prints one window id to a line; the first is used.
        const std::string id = w.substr(0, w.find('\n'));
        X("windowactivate --sync " + id);
        X("windowfocus --sync " + id);
        // Gives the focus time to settle, as keys sent too early could be lost; the shorter pause
        // after each step does the same for the dialog's reaction.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (const auto& s : steps) {
          X(s);
          std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        // True means that the keys were sent, not that they had the wanted effect; the tests see
        // that from the exit code and the reply.
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  pid_t Run(const std::string& request) {
    test::WriteFileBytes(program + "INPUT.TXT", request);
    // The old reply is removed so that Reply cannot return the answer of an earlier run in the
    // same test.
    fs::remove(program + "OUTPUT.TXT");
    // The converter works under the temporary home and on the private display, so neither the
    // user's settings nor the real screen take part.
    return Spawn({kConverter}, {"VXW_HOME=" + home, "DISPLAY=" + display, "QT_QPA_PLATFORM=xcb"}, home);
  }
  static std::string Request(int tool, const std::string& in, const std::string& out, const std::string& extra = "") {
    // File lines carry an index and then the name, as in "Input=1=song.wav". Extra lines must
    // bring their own CR LF.
    return "Tool=" + std::to_string(tool) + "\r\nNumberOfInputFiles=1\r\nInput=1=" + in + "\r\nOutput=1=" + out +
           "\r\nSongSamplingRate=44100\r\nSongBitResolution=16\r\n" + extra;
  }
  std::string Reply() { return test::ReadFileBytes(program + "OUTPUT.TXT"); }
  std::string home, program, display;
  test::TXServer server;
};

TEST_F(CodecProgramOnScreen, Tool3ChooserAndRawMp3Question) {
  pid_t p = Run(Request(3, "song.wav", "out.wav"));
  // The chooser: the codec list moved to "MPEG Layer-3", the format list to
  // 44,100 Hz at 128 kBit/s stereo, then OK; the raw question answered Yes.
  int codec = -1, format = -1, i = 0;
  // The row numbers are taken from the encoder list at run time, because the position of the codec
  // and of the format may differ between machines. The chooser has to list them in the same order.
  for (const auto& e : media::ListWaveEncoders()) {
    if (e.FormatTag == 0x55) {
      codec = i;
      for (size_t f = 0; f < e.Formats.size(); ++f)
        if (e.Formats[f].Name == "44,100 Hz, 128 kBit/s, Stereo") format = static_cast<int>(f);
    }
    ++i;
  }
  ASSERT_TRUE(codec >= 0 && format >= 0);
  // Builds the key strokes that go n rows down from the first: 3 gives "key --delay 40 Down Down
  // Down". For 0 it sends Home, as a key command needs at least one key. The Home sent before it
  // makes the count start at the top row.
  auto downs = [](int n) { return n > 0 ? "key --delay 40" + [n] { std::string k; for (int j = 0; j < n; ++j) k += " Down"; return k; }() : std::string("key Home"); };
  ASSERT_TRUE(InWindow("Please select an output audio format\\.",
                       {"key Home", downs(codec), "key Tab", "key Home", downs(format), "key Return"}));
  ASSERT_TRUE(InWindow("Message", {"key Return"}));
  EXPECT_EQ(WaitFor(p, 60), 0);
  EXPECT_EQ(Reply().substr(0, 14), "Success=TRUE\r\n") << Reply();
  EXPECT_NE(Reply().find("CompressionCODEC=MPEG Layer-3 : 44,100 Hz, 128 kBit/s, Stereo"), std::string::npos) << Reply();
  // The request named out.wav, but the answer Yes to the raw question leaves the result as
  // out.mp3.
  std::string info = test::Probe(program + "out.mp3", "stream=codec_name,bit_rate,sample_rate:format=duration");
  EXPECT_NE(info.find("codec_name=mp3"), std::string::npos) << info;
  // The bit rate may be off by a tenth, 12800 of 128000.
  EXPECT_NEAR(test::ProbeNumber(info, "bit_rate"), 128000, 12800);
  EXPECT_NEAR(test::ProbeNumber(info, "duration"), 2.0, 0.08);
}

TEST_F(CodecProgramOnScreen, Tool5DialogThroughItsControls) {
  pid_t p = Run(Request(5, "song.wav", "enc.wav", "SongTitle=From Request\r\nComposer=Writer\r\n"));
  // Source, destination, quality (typed to "CD Quality"), then the title
  // replaced by the user; Enter encodes, Enter again closes.
  ASSERT_TRUE(InWindow("Convert to WMA/ASF", {"key Tab Tab", "type --delay 60 'CD'", "key Tab", "key ctrl+a",
                                              "type --delay 30 'Typed Title'", "key Return"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  // Not asserted: whether this second Enter closed the dialog shows in the exit code below, as a
  // converter still waiting would be killed and give -1.
  InWindow("Convert to WMA/ASF", {"key Return"});
  EXPECT_EQ(WaitFor(p, 60), 0);
  EXPECT_EQ(Reply().substr(0, 14), "Success=TRUE\r\n") << Reply();
  // The requested enc.wav is written with the extension WMA.
  std::string info = test::Probe(program + "enc.WMA", "stream=codec_name,bit_rate:format=duration:format_tags");
  EXPECT_NE(info.find("codec_name=wmav2"), std::string::npos) << info;
  EXPECT_NEAR(test::ProbeNumber(info, "bit_rate"), 64000, 6400) << info;
  // The title typed in the dialog must win over the one in the request, while the untouched
  // composer from the request ends up as the artist.
  EXPECT_NE(info.find("TAG:title=Typed Title"), std::string::npos) << info;
  EXPECT_NE(info.find("TAG:artist=Writer"), std::string::npos) << info;
}

TEST_F(CodecProgramOnScreen, Tool6AsksForTheFirstSongOnly) {
  pid_t p = Run(Request(6, "song.wav", "one.wav", "AudioBatchIsHappening=1\r\nAudioBatchIsFirstSong=1\r\n"));
  ASSERT_TRUE(InWindow("Convert to WMA/ASF", {"key Return"}));
  EXPECT_EQ(WaitFor(p, 60), 0);
  EXPECT_EQ(Reply().substr(0, 14), "Success=TRUE\r\n") << Reply();
  std::string settings;
  // The settings file is looked for under the whole temporary home, so the test does not depend on
  // its folder.
  for (const auto& e : fs::recursive_directory_iterator(home))
    if (e.path().filename() == "BatchCmpSettings.bin") settings = e.path().string();
  ASSERT_FALSE(settings.empty());
  EXPECT_EQ(fs::file_size(settings), 560u);
  // The second song runs without a window.
  p = Run(Request(6, "song.wav", "two.wav", "AudioBatchIsHappening=1\r\nAudioBatchIsFirstSong=0\r\n"));
  // No keys are sent for this song. Had a dialog opened, the converter would wait until the 60
  // seconds ran out and WaitFor would return -1.
  EXPECT_EQ(WaitFor(p, 60), 0);
  EXPECT_EQ(Reply().substr(0, 14), "Success=TRUE\r\n") << Reply();
  for (const char* name : {"one.WMA", "two.WMA"}) {
    std::string info = test::Probe(program + name, "stream=codec_name,bit_rate");
    EXPECT_NE(info.find("codec_name=wmav2"), std::string::npos) << name;
    // The second song must come out at the same rate as the first, though nobody was asked about
    // it.
    EXPECT_NEAR(test::ProbeNumber(info, "bit_rate"), 128000, 12800) << name;
  }
}

// Cancelling the WMA dialog or the MP3 format chooser fails the tool
// quietly: the converter ends with a failed reply and no further box.
TEST_F(CodecProgramOnScreen, CancelledEncodingsFailWithoutAMessage) {
  struct TCase {
    const char* what;
    int tool;
    const char* extra;
    const char* window;
  } cases[] = {
      {"WMA dialog", 5, "", "Convert to WMA/ASF"},
      {"WMA batch, first song", 6, "AudioBatchIsHappening=1\r\nAudioBatchIsFirstSong=1\r\n", "Convert to WMA/ASF"},
      {"MP3 batch, first song", 6,
       "CompressionMethod=MP3\r\nAudioBatchIsHappening=1\r\nAudioBatchIsFirstSong=1\r\n",
       "Please select an output audio format\\."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pid_t p = Run(Request(c.tool, "song.wav", "out.wav", c.extra));
    ASSERT_TRUE(InWindow(c.window, {"key Escape"}));
    // A cancelled tool still exits with 0; the failure is told only in the reply. A message box
    // would keep the process waiting until it was killed, giving -1.
    EXPECT_EQ(WaitFor(p, 30), 0) << "a box held the converter open";
    EXPECT_EQ(Reply().substr(0, 15), "Success=FALSE\r\n") << Reply();
    // Both names are checked in each case, since the tool and its extra lines decide which kind of
    // file would have been written.
    EXPECT_FALSE(fs::exists(program + "out.WMA"));
    EXPECT_FALSE(fs::exists(program + "out.mp3"));
  }
}

TEST_F(CodecProgramOnScreen, Tool1DecodesCompressedInputs) {
  test::Ffmpeg("-f lavfi -i sine=f=440:d=1 -ac 2 -c:a libmp3lame", program + "in.mp3");
  test::Ffmpeg("-f lavfi -i sine=f=440:d=1 -ac 2 -c:a aac", program + "in.m4a");
  for (const char* name : {"in.mp3", "in.m4a"}) {
    SCOPED_TRACE(name);
    pid_t p = Run(Request(1, name, "VXATMP5.WAV"));
    EXPECT_EQ(WaitFor(p, 60), 0);
    EXPECT_EQ(Reply().substr(0, 14), "Success=TRUE\r\n") << Reply();
    std::vector<int16_t> theirs = test::FfmpegDecode(program + name), left;
    // The decoded samples are interleaved stereo, so every second one from index 0 is the left
    // channel. The converter's output must have just that many samples, one channel's worth.
    for (size_t i = 0; i < theirs.size(); i += 2) left.push_back(theirs[i]);
    std::vector<int16_t> ours = test::WavData(test::ReadFileBytes(program + "VXATMP5.WAV"));
    EXPECT_EQ(ours.size(), left.size());
    // The two decodings may differ by one step in a sample, which allows for rounding.
    EXPECT_LE(test::MaxDiff(ours, left), 1);
  }
}

}  // namespace
}  // namespace vx::conv

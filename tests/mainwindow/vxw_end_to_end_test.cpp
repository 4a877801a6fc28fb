// Starts the built program as a user would, with "/PLAY" and a small MIDI
// file, on a fresh home folder with MIDI captured to a file: it must play
// every note at its time from the tempo map without asking anything, move
// the position display, and close cleanly on SIGTERM with its settings written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "smf_bytes.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

struct TCapturedNote {
  int64_t us;
  int note;
};

std::vector<TCapturedNote> CapturedNoteOns(const std::string& path) {
  std::vector<TCapturedNote> notes;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ss(line);
    int64_t us = 0;
    std::string status, d1, d2;
    if (!(ss >> us >> status >> d1 >> d2)) continue;
    if (status == "90" && d2 != "00") notes.push_back({us, std::stoi(d1, nullptr, 16)});
  }
  return notes;
}

bool Exists(const std::string& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec) && std::filesystem::file_size(p, ec) > 0;
}

// Waits for the child for up to the given time; -1 when it is still running.
int WaitForExit(pid_t pid, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

TEST(VxwEndToEnd, PlaysAMidiFileGivenWithPlayAndClosesOnRequest) {
  const std::string home = test::MakeTempDir("vxw_e2e");
  const std::string song = home + "song.mid";
  const std::string capture = home + "capture.txt";
  const std::string positions = home + "positions.txt";
  const auto bytes = test::SmfTestFile();
  test::WriteFileBytes(song, std::string(bytes.begin(), bytes.end()));
  const std::string program = VX_BUILD_DIR "/vxw";
  ASSERT_TRUE(Exists(program));

  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("VXW_HOME", home.c_str(), 1);
    setenv("VXW_MIDI_CAPTURE", capture.c_str(), 1);
    setenv("VXW_POSITION_LOG", positions.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    execl(program.c_str(), "vxw", "/PLAY", song.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }

  // The last note starts 2 s into the song; a loaded machine gets time to start.
  const auto& expected = test::SmfTestNotes();
  std::vector<TCapturedNote> got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  while (std::chrono::steady_clock::now() < deadline) {
    got = CapturedNoteOns(capture);
    if (got.size() >= expected.size()) break;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) FAIL() << "the program ended before playing";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  got = CapturedNoteOns(capture);

  kill(pid, SIGTERM);
  int code = WaitForExit(pid, std::chrono::seconds(20));
  if (code == -1) {
    kill(pid, SIGKILL);
    WaitForExit(pid, std::chrono::seconds(5));
  }
  EXPECT_EQ(code, 0) << "the program did not close cleanly";

  ASSERT_EQ(got.size(), expected.size()) << "notes played (a question may have blocked the start)";
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("note " + std::to_string(i));
    EXPECT_EQ(got[i].note, expected[i].note);
    const double ms = (got[i].us - got[0].us) / 1000.0;
    EXPECT_NEAR(ms, expected[i].expectedMs, 50.0);
  }

  // The position display moved on while the song played.
  std::ifstream log(positions);
  std::set<std::string> shown;
  int32_t lastTick = -1, maxTick = 0;
  bool ticksGrew = true;
  std::string line;
  while (std::getline(log, line)) {
    std::istringstream ss(line);
    uint32_t ms;
    int32_t tick;
    std::string now;
    if (!(ss >> ms >> tick >> now)) continue;
    shown.insert(now);
    if (tick < lastTick && tick != 0) ticksGrew = false;
    lastTick = tick;
    maxTick = std::max(maxTick, tick);
  }
  EXPECT_GE(shown.size(), 3u);
  EXPECT_GE(maxTick, 1440);
  EXPECT_TRUE(ticksGrew);

  EXPECT_TRUE(Exists(home + "settings/VXW.INI"));
  EXPECT_TRUE(Exists(home + "settings/VXPA.CFG"));
}

// Without any audio device (ALSA finds none) the program says so once and
// the MIDI file still plays.
TEST(VxwEndToEnd, NoAudioDeviceGivesOneMessageAndMidiStillPlays) {
  const std::string home = test::MakeTempDir("vxw_noaudio");
  const std::string song = home + "song.mid";
  const std::string capture = home + "capture.txt";
  const std::string errors = home + "stderr.txt";
  const auto bytes = test::SmfTestFile();
  test::WriteFileBytes(song, std::string(bytes.begin(), bytes.end()));
  test::WriteFileBytes(home + ".asoundrc", "\n");  // no PCM of the user's
  const std::string program = VX_BUILD_DIR "/vxw";
  ASSERT_TRUE(Exists(program));
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("VXW_HOME", home.c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    setenv("VXW_AUDIO", "alsa", 1);
    setenv("VXW_MIDI_CAPTURE", capture.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 2);
    execl(program.c_str(), "vxw", "/PLAY", song.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const auto& expected = test::SmfTestNotes();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  while (std::chrono::steady_clock::now() < deadline && CapturedNoteOns(capture).size() < expected.size()) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) FAIL() << "the program ended before playing";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(pid, SIGTERM);
  const int code = WaitForExit(pid, std::chrono::seconds(20));
  if (code == -1) {
    kill(pid, SIGKILL);
    WaitForExit(pid, std::chrono::seconds(5));
  }
  EXPECT_EQ(code, 0);
  EXPECT_EQ(CapturedNoteOns(capture).size(), expected.size());
  const std::string err = test::ReadFileBytes(errors);
  if (err.find("ALSA") == std::string::npos && err.find("no audio output device") == std::string::npos)
    GTEST_SKIP() << "this machine has a sound device";
  const std::string message = "no audio output device found";
  const size_t first = err.find(message);
  ASSERT_NE(first, std::string::npos) << err;
  EXPECT_EQ(err.find(message, first + 1), std::string::npos) << "said more than once";
}

}  // namespace
}  // namespace vx

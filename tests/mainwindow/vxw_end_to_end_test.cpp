// Starts the built program as a user would, with "/PLAY" and a small MIDI
// file, on a fresh home folder with MIDI captured to a file: it must play
// every note at its time from the tempo map without asking anything, move
// the position display, and close cleanly on SIGTERM with its settings written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "song/bar_changes.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "mainwindow/reset_song.h"
#include "smf_bytes.h"
#include "songfiles/seq_writer.h"
#include "tests/support/first_start.h"
#include "tests/support/test_home.h"
#include "tests/support/vxw_play.h"
#include "tests/support/bar_repeat.h"
#include "vx_test_paths.h"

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

// Waits (at most 40 s) until the capture holds count note-ons; false when
// the program ended first.
bool AwaitNoteOns(pid_t pid, const std::string& capture, size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  while (std::chrono::steady_clock::now() < deadline && CapturedNoteOns(capture).size() < count) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

bool Exists(const std::string& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec) && std::filesystem::file_size(p, ec) > 0;
}

using test::WaitForExit;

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
    test::InstallFirstStartSettings(home + "settings/", "");
    setenv("VXW_MIDI_CAPTURE", capture.c_str(), 1);
    setenv("VXW_POSITION_LOG", positions.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // "/Play" as written: it also keeps the tip of the day away, which no
    // one would close here.
    execl(program.c_str(), "vxw", "/Play", song.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }

  // The last note starts 2 s into the song; a loaded machine gets time to start.
  const auto& expected = test::SmfTestNotes();
  ASSERT_TRUE(AwaitNoteOns(pid, capture, expected.size())) << "the program ended before playing";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::vector<TCapturedNote> got = CapturedNoteOns(capture);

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
    if (i > 0) {
      EXPECT_GT(got[i].us, got[i - 1].us);
    }
  }
  // The tempo map is followed: after the change to half the tempo a quarter
  // note lasts longer than before it (the exact lateness is a benchmark's).
  EXPECT_GT(got[3].us - got[2].us, got[1].us - got[0].us);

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

// Starts the program on a fresh home with the given arguments, MIDI captured to a file.
pid_t StartProgram(const std::string& home, const std::string& capture, const std::vector<std::string>& args) {
  const std::string program = VX_BUILD_DIR "/vxw";
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("VXW_HOME", home.c_str(), 1);
    test::InstallFirstStartSettings(home + "settings/", "");
    setenv("VXW_MIDI_CAPTURE", capture.c_str(), 1);
    setenv("VXW_POSITION_LOG", (home + "positions.txt").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::vector<char*> argv{const_cast<char*>("vxw")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

// True once the process catches a signal (before that, the signal would end
// it the default way while the program is still being loaded).
bool CatchesSignal(pid_t pid, int sig) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1;
  return false;
}

// Asks the program to close and waits; its exit code, -1 when it had to be killed.
int CloseProgram(pid_t pid) {
  const auto loaded = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!CatchesSignal(pid, SIGTERM) && std::chrono::steady_clock::now() < loaded)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  kill(pid, SIGTERM);
  const int code = WaitForExit(pid, std::chrono::seconds(20));
  if (code == -1) {
    kill(pid, SIGKILL);
    WaitForExit(pid, std::chrono::seconds(5));
  }
  return code;
}

TEST(VxwEndToEnd, ASongWithABarRepeatPlaysItsRepeatToTheDevice) {
  const std::string home = test::MakeTempDir("vxw_e2e_repeat");
  const std::string song = home + "repeat.SEQ";
  const std::string capture = home + "capture.txt";
  // One note at the start of each of bars 1-3 at 300 BPM (0.8 s a bar), and
  // bar 2 repeated once: written by the program's own writer.
  ASSERT_TRUE(AllocateSharedRecords());
  ASSERT_TRUE(InitTempoMap());
  ASSERT_TRUE(InitMeterMap());
  for (int t = 1; t <= kTrackSlotCount; ++t) FreeTrackEvents(t);
  ResetSongData();
  TempoHead->Tempo = 300.0;
  Song.TempoVars->BPM = 300.0;
  const int32_t bar = Song.TempoVars->PPQ * 4;
  Song.TrackVars->TrackType[1] = 1;  // a MIDI track that plays, as a reader leaves it
  Song.TrackVars->PlayState[1] = 2;
  Song.TrackVars->Port[1] = 1;
  const uint8_t keys[] = {60, 62, 64};
  for (int b = 0; b < 3; ++b) InsertEvent(1, 0x90, keys[b], 100, b * bar, static_cast<uint16_t>(bar / 2), false);
  RecountMidiTracks();
  test::SetBarRepeat(2, 1, 1);
  ASSERT_TRUE(SaveSEQFile(song, false));
  ClearBarChanges();
  for (int t = 1; t <= kTrackSlotCount; ++t) FreeTrackEvents(t);
  ASSERT_TRUE(Exists(song));

  const pid_t pid = StartProgram(home, capture, {"/PLAY", song});
  ASSERT_GT(pid, 0);
  const std::vector<int> expected = {60, 62, 62, 64};
  ASSERT_TRUE(AwaitNoteOns(pid, capture, expected.size())) << "the program ended before playing";
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  const std::vector<TCapturedNote> got = CapturedNoteOns(capture);
  EXPECT_EQ(CloseProgram(pid), 0) << "the program did not close cleanly";
  std::vector<int> keysPlayed;
  for (const TCapturedNote& n : got) keysPlayed.push_back(n.note);
  EXPECT_EQ(keysPlayed, expected);
}

TEST(VxwEndToEnd, PlayOfAMissingSongSaysFileNotFound) {
  const std::string home = test::MakeTempDir("vxw_e2e_nosuch");
  const std::string capture = home + "capture.txt";
  const pid_t pid = StartProgram(home, capture, {"/PLAY", home + "nosuch.mid"});
  ASSERT_GT(pid, 0);
  // The position display is shown once the first song has been dealt with.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  while (std::chrono::steady_clock::now() < deadline && !Exists(home + "positions.txt")) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) FAIL() << "the program ended by itself";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(Exists(home + "positions.txt"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(CloseProgram(pid), 0) << "the program did not close cleanly";
  EXPECT_TRUE(CapturedNoteOns(capture).empty());
  // The flash message was shown and is in the log written at the end.
  const std::string log = test::ReadFileBytes(home + "settings/FlashMessageLog.txt");
  EXPECT_NE(log.find("File Not Found."), std::string::npos) << log;
}

TEST(VxwEndToEnd, TerminationWhileAQuestionIsOpenStillClosesCleanly) {
  struct TCase {
    const char* What;
    const char* File;  // left by an earlier run: start-up asks about it
  };
  const TCase cases[] = {
      {"the unclean-exit question while the window is created", "settings/VX_Is_Running.Txt"},
      {"the recovery question after the window is up", "data/audio/temp/#RECOVER.SEQ"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string home = test::MakeTempDir("vxw_e2e_term");
    // The audio temporary folder, where the recovery song lives, is private.
    const std::filesystem::path folder = std::filesystem::path(home + c.File).parent_path();
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    test::WriteFileBytes(home + c.File, "left over");
    const pid_t pid = StartProgram(home, home + "capture.txt", {});
    ASSERT_GT(pid, 0);
    // The question stays open: nobody answers it.
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    int status = 0;
    ASSERT_NE(waitpid(pid, &status, WNOHANG), pid) << "the program ended by itself";
    // The open question holds start-up before the first song is dealt with.
    EXPECT_FALSE(Exists(home + "positions.txt"));
    EXPECT_EQ(CloseProgram(pid), 0) << "the program did not close cleanly";
    EXPECT_TRUE(Exists(home + "settings/VXW.INI"));
    EXPECT_FALSE(Exists(home + "settings/VX_Is_Running.Txt"));
  }
}

// The processes whose environment names the home folder: the program and
// anything it left behind.
std::vector<pid_t> ProcessesOfHome(const std::string& home) {
  std::vector<pid_t> found;
  const std::string key = "VXW_HOME=" + home;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(e.path() / "environ", std::ios::binary);
    std::string var;
    while (std::getline(in, var, '\0'))
      if (var == key) found.push_back(static_cast<pid_t>(std::stoi(name)));
  }
  return found;
}

// SIGTERM (as at logout) while start-up shows its error box about the song
// given on the command line: the program closes as its close box would, with
// status 0, no crash report and nothing of it left running. The device
// threads must end before what they post to is freed.
TEST(VxwEndToEnd, TerminationWhileAStartUpErrorBoxIsOpenEndsCleanly) {
  std::mt19937 noise(107);
  std::string garbage(3000, '\0');
  for (char& c : garbage) c = static_cast<char>(noise());
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    const std::string home = test::MakeTempDir("vxw_e2e_termbox");
    const std::string song = home + "noise.SEQ", capture = home + "capture.txt";
    test::WriteFileBytes(song, garbage);
    const pid_t pid = StartProgram(home, capture, {song});
    ASSERT_GT(pid, 0);
    // The MIDI ports are open once start-up reaches the song; the box about
    // it then holds start-up, so the position display never shows.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    int status = 0;
    while (!Exists(capture) && std::chrono::steady_clock::now() < deadline) {
      ASSERT_NE(waitpid(pid, &status, WNOHANG), pid) << "the program ended by itself";
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(Exists(capture)) << "start-up did not open the MIDI ports";
    EXPECT_FALSE(Exists(home + "positions.txt")) << "start-up went on past the song";
    EXPECT_EQ(CloseProgram(pid), 0) << "the program did not close cleanly";
    EXPECT_FALSE(Exists(home + "settings/VEZAZED.IDO")) << test::ReadFileBytes(home + "settings/VEZAZED.IDO");
    const std::vector<pid_t> left = ProcessesOfHome(home);
    EXPECT_TRUE(left.empty()) << "a process of the program outlived it";
    for (pid_t p : left) kill(p, SIGKILL);
    EXPECT_TRUE(Exists(home + "settings/VXW.INI"));
  }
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
    test::InstallFirstStartSettings(home + "settings/", "");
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
  ASSERT_TRUE(AwaitNoteOns(pid, capture, expected.size())) << "the program ended before playing";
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

// The program as a host program's harmony worker: the built vxw started with
// "\KVAudioHarm" under a private X server, its parameter file in a fresh
// VXW_HOME's program folder, a host window of this test answering its probe
// and receiving the outcome. The sung input is rendered by FluidSynth with the
// General MIDI "Voice Oohs"; the voices are measured with aubiopitch.
#include <QCoreApplication>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <thread>

#include "harmony/ui/harmony_worker.h"
#include "platform/ipc.h"
#include "platform/messages.h"
#include "tests/core/ui/ui_test_helpers.h"
#include "tests/harmony/harmony_files.h"
#include "tests/support/test_home.h"
#include "tests/support/x_server.h"
#include "vx_test_paths.h"

namespace vx {
namespace {

const std::string kProgram = VX_BUILD_DIR "/vxw";

// Returns standard output only, and drops the exit status. A command that can't start and one that
// prints nothing both give an empty string, which the window searches take as not found.
std::string RunCapture(const std::string& cmd) {
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[512];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// A format-0 melody on channel 1 with one program.
std::string MelodyFile(const std::vector<test::TMidiNote>& notes, int program) {
  std::string body;
  // The explicit lengths are needed because the data starts with a zero byte, where a plain
  // literal would end.
  body += std::string("\x00\xFF\x51\x03\x07\xA1\x20", 7);
  body += std::string("\x00\xC0", 2) + static_cast<char>(program);
  uint32_t last = 0;
  for (const test::TMidiNote& n : notes) {
    // The file has 480 ticks per quarter note and a quarter lasts 500 ms, so a millisecond is 0.96
    // ticks and a 1200 ms note is 1152. Start and end are each rounded from absolute time, so
    // errors don't add up along the melody. Notes must be in order and must not overlap, or the
    // unsigned differences wrap around.
    const uint32_t on = static_cast<uint32_t>(std::lround(n.StartMs * 0.96));
    const uint32_t off = static_cast<uint32_t>(std::lround((n.StartMs + n.LengthMs) * 0.96));
    test::PutVarLen(body, on - last);
    body += std::string("\x90", 1) + static_cast<char>(n.Note) + static_cast<char>(100);
    test::PutVarLen(body, off - on);
    body += std::string("\x80", 1) + static_cast<char>(n.Note) + static_cast<char>(0);
    last = off;
  }
  body += std::string("\x00\xFF\x2F\x00", 4);
  std::string file = "MThd";
  // A header of 6 bytes: format 0, one track, 480 ticks per quarter note. The track's length can
  // only be written once its body is complete.
  test::PutBe(file, 6, 4);
  test::PutBe(file, 0, 2);
  test::PutBe(file, 1, 2);
  test::PutBe(file, 480, 2);
  file += "MTrk";
  test::PutBe(file, static_cast<uint32_t>(body.size()), 4);
  return file + body;
}

// What a test can vary in the parameter file; Record fills in the rest with fixed values.
struct TParameters {
  std::string Input, Midi, Output;
  int32_t Separate = 1;
  int32_t Voices = 3;
  int32_t Tracks[4] = {1, 2, 3, 0};
  int32_t HarmonyNumber = 0;
  pid_t HostPid = 0;
  HWND HostWindow = NullWindow;
};

// Builds the packed record at literal offsets, with numbers low byte first. Starting from zeros
// gives each shorter text its terminator and leaves the help file empty. The replacements keep the
// total length, so a text must fit its 257-byte field or it would run into the next one.
std::string Record(const TParameters& p) {
  std::string d(kHarmonyParameterFileSize, '\0');
  auto text = [&](size_t off, const std::string& s) { d.replace(off, s.size(), s); };
  auto i32 = [&](size_t off, int32_t v) {
    for (int i = 0; i < 4; ++i) d[off + i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
  };
  auto f32 = [&](size_t off, float v) {
    int32_t bits;
    std::memcpy(&bits, &v, 4);
    i32(off, bits);
  };
  text(0, p.Input);
  text(257, p.Midi);
  text(514, p.Output);
  i32(771, p.Separate);
  f32(775, 0.0f);
  f32(779, -1.0f);
  i32(783, p.Voices);
  for (int i = 0; i < 4; ++i) i32(787 + 4 * i, p.Tracks[i]);
  i32(803, p.HarmonyNumber);
  d[807] = 0;
  f32(808, 0.0f);
  for (int i = 0; i < 4; ++i) {
    f32(812 + 4 * i, 0.31f);
    f32(828 + 4 * i, 0.5f);
    f32(844 + 4 * i, 0.0f);
  }
  i32(860, static_cast<int32_t>(p.HostPid));
  i32(864, static_cast<int32_t>(p.HostWindow));
  i32(1125, 0);
  return d;
}

// Plays the host for a real worker process. The test writes the parameter file, RunWorker starts
// the program and pumps this side's messages, and the handler registered in SetUp answers the
// probe and collects outcomes for the test to check afterwards.
class HarmonyWorkerProgram : public test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // A missing tool skips the test instead of failing it. GTEST_SKIP leaves SetUp at once, so
    // nothing below has been set up by then.
    for (const char* tool : {"Xvfb", "xdotool", "fluidsynth", "sox", "soxi", "aubiopitch"})
      if (std::system(("command -v " + std::string(tool) + " >/dev/null").c_str()) != 0)
        GTEST_SKIP() << tool << " missing";
    if (!Exists("/usr/share/sounds/sf2/FluidR3_GM.sf2")) GTEST_SKIP() << "FluidR3_GM.sf2 missing";
    server = test::StartPrivateXServer("1280x800x24");
    if (server.Pid == 0) FAIL() << "Xvfb did not start";
    home = test::MakeTempDir("workerhome");
    work = test::MakeTempDir("workerfiles");
    const char* saved = std::getenv("VXW_HOME");
    savedHome = saved ? saved : "";
    // The host publishes its window where the worker, with the fresh home, looks.
    ::setenv("VXW_HOME", home.c_str(), 1);
    // Runs only while this process handles events, which is why RunWorker has to keep pumping
    // them. With probeAnswer at 259 the worker goes ahead, with 0 it takes the host as not
    // confirmed.
    host = RegisterMessageTarget([this](uint32_t msg, WPARAM w, LPARAM) -> LRESULT {
      if (msg == WM_HARMONY_PROBE) return probeAnswer;
      if (msg == WM_HARMONY_DONE) outcomes.push_back(static_cast<int>(w));
      return 0;
    });
    ASSERT_TRUE(PublishTopLevelWindow(host, "Harmony Host"));
  }
  void TearDown() override {
    // TearDown runs after a skipped or failed SetUp too, when no window has been registered yet.
    if (host != NullWindow) {
      WithdrawTopLevelWindow(host);
      UnregisterMessageTarget(host);
    }
    if (!savedHome.empty()) ::setenv("VXW_HOME", savedHome.c_str(), 1);
    test::StopPrivateXServer(server);
    UiTest::TearDown();
  }

  std::string ProgramFolder() const { return home + "program/"; }

  // Starts the worker; keeps answering this side's messages until it ends.
  // onWindow runs once with the id of the engine dialog when it appears.
  int RunWorker(const std::function<void(const std::string&)>& onWindow) {
    ::mkdir(ProgramFolder().c_str(), 0755);
    // Returns the worker's exit code, -2 if a signal ended it, or -1 if the time ran out and it
    // was killed here.
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::chdir(home.c_str());
      // The worker's output and errors go into one log, which the test prints when the run fails.
      const int fd = ::open((work + "worker.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) {
        ::dup2(fd, 1);
        ::dup2(fd, 2);
      }
      ::setenv("DISPLAY", server.Display.c_str(), 1);
      ::setenv("QT_QPA_PLATFORM", "xcb", 1);
      ::setenv("VXW_AUDIO", "null", 1);
      ::setenv("VXW_MIDI", "capture", 1);
      ::execl(kProgram.c_str(), kProgram.c_str(), kHarmonyWorkerSwitch, static_cast<char*>(nullptr));
      // Reached only if the program couldn't be started. _exit leaves without running the test
      // process's own exit handlers in the child.
      _exit(127);
    }
    bool seen = false;
    int status = 0;
    // 240 * 50 rounds with a 20 ms pause allow at least 240 s.
    for (int i = 0; i < 240 * 50; ++i) {
      QCoreApplication::processEvents();
      if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
      // Each search starts an external process, so it is made on every tenth round, about every
      // 200 ms, and no more once the dialog was found. The anchored pattern matches that exact
      // title and so passes over other windows with "Harmony" in theirs.
      if (!seen && i % 10 == 0) {
        const std::string ids = RunCapture("DISPLAY=" + server.Display +
                                           " xdotool search --name '^Brevaldi Harmony$' 2>/dev/null");
        if (!ids.empty()) {
          seen = true;
          dialogSeen = true;
          // The search may print several ids, one per line; the first is used. No messages are
          // pumped while the callback runs, so it has to be limited in time.
          onWindow(ids.substr(0, ids.find('\n')));
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
  }

  // The whole screen into build/screenshots/<name>.png (ImageMagick's import).
  void Screenshot(const std::string& name) {
    ::mkdir(VX_BUILD_DIR "/screenshots", 0755);
    RunCapture("import -display " + server.Display + " -window root '" VX_BUILD_DIR "/screenshots/" + name +
               ".png' 2>&1");
  }

  // --sync waits until the focus has arrived, so that the key pressed next in the same command
  // goes to that window.
  void PressReturn(const std::string& window) {
    RunCapture("DISPLAY=" + server.Display + " xdotool windowfocus --sync " + window + " key Return 2>&1");
  }

  std::string FlashLog() { return test::ReadFileBytes(home + "settings/FlashMessageLog.txt"); }

  test::TXServer server;
  std::string home, work, savedHome;
  HWND host = NullWindow;
  LRESULT probeAnswer = 259;
  std::vector<int> outcomes;
  bool dialogSeen = false;
};

// The sung melody: A3, C4, G3, 1.2 s each.
const std::vector<test::TMidiNote> kMelody = {{0, 1200, 57}, {1200, 1200, 60}, {2400, 1200, 55}};
// Semitones from the sung note for each voice: over the first note, 57, the three voices sing 61,
// 64 and 52.
const int kIntervals[3] = {4, 7, -5};

TEST_F(HarmonyWorkerProgram, ReturnOnTheDialogWritesThreeVoicesThatSingTheirTracks) {
  test::WriteFileBytes(work + "melody.mid", MelodyFile(kMelody, 53));  // Voice Oohs
  ASSERT_EQ(std::system(("fluidsynth -ni -F '" + work + "sung2.wav' -r 44100 /usr/share/sounds/sf2/FluidR3_GM.sf2 '" +
                         work + "melody.mid' >/dev/null 2>&1")
                            .c_str()),
            0);
  // The synthesizer's file is mixed down to one channel of 16 bits, the form in which the worker
  // gets it.
  ASSERT_EQ(std::system(("sox '" + work + "sung2.wav' -b 16 -c 1 '" + work + "sung.wav'").c_str()), 0);
  std::vector<std::vector<test::TMidiNote>> voices(3);
  for (int v = 0; v < 3; ++v)
    for (const test::TMidiNote& n : kMelody) voices[v].push_back({n.StartMs, n.LengthMs, n.Note + kIntervals[v]});
  test::WriteFileBytes(work + "voices.mid", test::VoiceTracksMidiFile(voices));
  ::mkdir((work + "out").c_str(), 0755);
  TParameters p;
  p.Input = work + "sung.wav";
  p.Midi = work + "voices.mid";
  p.Output = work + "out/Harmony # .WAV";
  p.HostPid = ::getpid();
  // The worker finds its host through this process id and window, so both have to be this test's
  // own for the probe and the outcome to arrive.
  p.HostWindow = host;
  ::mkdir(ProgramFolder().c_str(), 0755);
  // Has to be in place before the start, since the worker looks for it in its program folder.
  test::WriteFileBytes(ProgramFolder() + kHarmonyParameterFile, Record(p));

  EXPECT_EQ(RunWorker([this](const std::string& w) {
              // Taken before Return is pressed, because that closes the dialog.
              Screenshot("harmony_worker_dialog");
              PressReturn(w);
              // The render's progress window, while it lasts.
              for (int i = 0; i < 100; ++i) {
                if (!RunCapture("DISPLAY=" + server.Display + " xdotool search --name '^Harmony Progress$' 2>/dev/null")
                         .empty()) {
                  Screenshot("harmony_worker_progress");
                  break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
              }
            }),
            0)
      << test::ReadFileBytes(work + "worker.log");
  EXPECT_TRUE(dialogSeen);
  // Exactly one message with the value 1: a second report or a 0 would fail as well.
  ASSERT_EQ(outcomes, std::vector<int>{1});
  EXPECT_FALSE(Exists(ProgramFolder() + kHarmonyParameterFile));
  // Keeps the line break that soxi prints; the outputs are compared as text in the same form.
  const std::string inputSamples = RunCapture("soxi -s '" + p.Input + "'");
  for (int v = 1; v <= 3; ++v) {
    SCOPED_TRACE(v);
    char name[32];
    std::snprintf(name, sizeof name, "out/Harmony # %02d.wav", v);
    const std::string file = work + name;
    ASSERT_TRUE(Exists(file));
    EXPECT_EQ(RunCapture("soxi -c '" + file + "'"), "1\n");
    EXPECT_EQ(RunCapture("soxi -s '" + file + "'"), inputSamples);
    // aubiopitch: one "time note" line per frame, 0 where unvoiced.
    std::istringstream lines(RunCapture("aubiopitch -i '" + file + "' -u midi 2>/dev/null"));
    double t, note;
    int voiced = 0, close = 0;
    while (lines >> t >> note) {
      if (note <= 0) continue;
      // A frame at 1.5 s gives index 1 and 0.3 s into that note. Frames within 0.15 s of a note's
      // limits are left out because the pitch is moving there, and an index above 2 lies after the
      // melody.
      const int index = static_cast<int>(t / 1.2);
      const double into = t - index * 1.2;
      if (index > 2 || into < 0.15 || into > 1.05) continue;  // away from the note changes
      ++voiced;
      // Close means within 0.30 of a semitone of the sung note plus the voice's interval.
      if (std::fabs(note - (kMelody[index].Note + kIntervals[v - 1])) <= 0.30) ++close;
    }
    // Without this a silent file would pass the next check, since 0 close frames satisfy 85
    // percent of 0.
    EXPECT_GT(voiced, 100);
    EXPECT_GE(close, 0.85 * voiced) << close << " of " << voiced;
  }
}

TEST_F(HarmonyWorkerProgram, AHostThatDoesNotConfirmGetsNoDialogAndNoMessage) {
  // Set before the worker starts, so that its first probe is already refused. The input and MIDI
  // files named below are never created, as the run ends before it needs them.
  probeAnswer = 0;
  TParameters p;
  p.Input = work + "sung.wav";
  p.Midi = work + "voices.mid";
  p.Output = work + "Harmony # .WAV";
  p.HostPid = ::getpid();
  p.HostWindow = host;
  ::mkdir(ProgramFolder().c_str(), 0755);
  test::WriteFileBytes(ProgramFolder() + kHarmonyParameterFile, Record(p));
  // A refused probe still ends with exit code 0; the difference shows in the empty outcomes and in
  // the message log.
  EXPECT_EQ(RunWorker([](const std::string&) {}), 0);
  EXPECT_FALSE(dialogSeen);
  EXPECT_TRUE(outcomes.empty());
  EXPECT_FALSE(Exists(ProgramFolder() + kHarmonyParameterFile));  // read before the probe
  EXPECT_NE(FlashLog().find("Confirmation from host app was not received."), std::string::npos) << FlashLog();
}

TEST_F(HarmonyWorkerProgram, AShortParameterFileGetsTheAlertAndNoRun) {
  TParameters p;
  p.HostPid = ::getpid();
  p.HostWindow = host;
  ::mkdir(ProgramFolder().c_str(), 0755);
  // Cut to 1136 bytes, which still holds every field Record writes but is shorter than the full
  // record, so the length alone causes the refusal.
  test::WriteFileBytes(ProgramFolder() + kHarmonyParameterFile, Record(p).substr(0, 1136));
  EXPECT_EQ(RunWorker([](const std::string&) {}), 0);
  EXPECT_FALSE(dialogSeen);
  EXPECT_TRUE(outcomes.empty());
  // An unreadable file stays where it is, whereas one that was read is removed even when the host
  // then refuses.
  EXPECT_TRUE(Exists(ProgramFolder() + kHarmonyParameterFile));
  EXPECT_NE(FlashLog().find("Error Reading TMPAudHarm.bin"), std::string::npos) << FlashLog();
}

// The worker where no one looks at a screen: no display, the offscreen
// platform. Only the host side of this test runs; nothing else is needed.
class HarmonyWorkerUnattended : public test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    home = test::MakeTempDir("unattendedhome");
    work = test::MakeTempDir("unattendedfiles");
    const char* saved = std::getenv("VXW_HOME");
    savedHome = saved ? saved : "";
    ::setenv("VXW_HOME", home.c_str(), 1);
    host = RegisterMessageTarget([this](uint32_t msg, WPARAM w, LPARAM) -> LRESULT {
      if (msg == WM_HARMONY_PROBE) return probeAnswer;
      if (msg == WM_HARMONY_DONE) outcomes.push_back(static_cast<int>(w));
      return 0;
    });
    ASSERT_TRUE(PublishTopLevelWindow(host, "Harmony Host"));
  }
  void TearDown() override {
    WithdrawTopLevelWindow(host);
    UnregisterMessageTarget(host);
    if (!savedHome.empty()) ::setenv("VXW_HOME", savedHome.c_str(), 1);
    UiTest::TearDown();
  }
  // Only the input path varies; the host fields always name this process and its window.
  void WriteParameters(const std::string& input) {
    TParameters p;
    p.Input = input;
    p.Midi = work + "voices.mid";
    p.Output = work + "Harmony # .WAV";
    p.HostPid = ::getpid();
    p.HostWindow = host;
    ::mkdir((home + "program/").c_str(), 0755);
    test::WriteFileBytes(home + "program/" + kHarmonyParameterFile, Record(p));
  }
  // Returns as soon as the child exists. The caller has to go on to WaitForEnd, which answers the
  // worker's probe and collects its exit.
  pid_t Start() {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::chdir(home.c_str());
      const int fd = ::open((work + "worker.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) {
        ::dup2(fd, 1);
        ::dup2(fd, 2);
      }
      ::unsetenv("DISPLAY");
      ::unsetenv("WAYLAND_DISPLAY");
      ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      ::setenv("VXW_AUDIO", "null", 1);
      ::setenv("VXW_MIDI", "capture", 1);
      ::execl(kProgram.c_str(), kProgram.c_str(), kHarmonyWorkerSwitch, static_cast<char*>(nullptr));
      _exit(127);
    }
    return pid;
  }
  // Answers the worker's messages until it ends (its wait status) or the
  // time is up (-1, the worker then killed). `each` runs on every round.
  int WaitForEnd(pid_t pid, int ms, const std::function<void()>& each = nullptr) {
    // Counts only the pauses, so 60000 ms means 3000 rounds and somewhat more real time.
    for (int waited = 0; waited < ms; waited += 20) {
      QCoreApplication::processEvents();
      int status = 0;
      // Returns the raw wait status, not an exit code, so that a test can tell a normal end from a
      // signal.
      if (::waitpid(pid, &status, WNOHANG) == pid) return status;
      if (each) each();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
  }
  std::string FlashLog() { return test::ReadFileBytes(home + "settings/FlashMessageLog.txt"); }

  std::string home, work, savedHome;
  HWND host = NullWindow;
  LRESULT probeAnswer = 259;
  std::vector<int> outcomes;
};

// A run that fails (its sung input is missing) shows no box that nobody
// could press: the error goes to the message log and standard error, the
// host hears of the failure and the worker ends.
TEST_F(HarmonyWorkerUnattended, AFailedRunWritesItsErrorAndEnds) {
  WriteParameters(work + "missing.wav");
  const int status = WaitForEnd(Start(), 60000);
  const std::string log = test::ReadFileBytes(work + "worker.log");
  // Checked first and fatally, because -1 stands for the time limit and the wait macros below
  // would misread it.
  ASSERT_NE(status, -1) << "the worker did not end\n" << log;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << log;
  // The host gets one message with 0, where a successful run sends 1.
  EXPECT_EQ(outcomes, std::vector<int>{0});
  EXPECT_NE(FlashLog().find("error code="), std::string::npos) << FlashLog();
  EXPECT_NE(log.find("error code="), std::string::npos) << log;
}

// SIGTERM ends the worker, here while it shows the alert of a host that did
// not confirm.
TEST_F(HarmonyWorkerUnattended, SigtermEndsIt) {
  probeAnswer = 0;
  WriteParameters(work + "missing.wav");
  const pid_t pid = Start();
  bool sent = false;
  const std::string parameters = home + "program/" + kHarmonyParameterFile;
  const int status = WaitForEnd(pid, 60000, [&] {
    // Once the worker has taken its parameters, it waits in its alert.
    if (!sent && !Exists(parameters)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      sent = ::kill(pid, SIGTERM) == 0;
    }
  });
  ASSERT_TRUE(sent);
  ASSERT_NE(status, -1);
  // The worker has to die of the signal itself; a normal exit, with whatever code, doesn't count.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

}  // namespace
}  // namespace vx

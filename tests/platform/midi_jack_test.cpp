/*
 * Sends MIDI through a real JACK server, from the program's own output port to its own input port.
 * The test starts a private jackd with the dummy driver, rescans until the JACK ports appear,
 * opens both ends and joins them with jack_connect. What arrives comes in through a callback,
 * which stores it under a lock for the test to wait on. The environment variables that pick the
 * server and backend are shared by the whole process, so they are put back before the next test.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/devices/midi.h"
#include "tests/support/test_home.h"

// Handed to each child by Spawn; this is how jack_connect learns JACK_DEFAULT_SERVER and reaches
// the private server.
extern char** environ;

namespace vx {
namespace {

// Tries each PATH entry in turn and answers the first executable match, or an empty string. For
// "/usr/bin:/bin" the starts are 0 and 9; the last entry ends at the string's size, 13, and the
// next start, 14, ends the loop.
std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// Starts a program without waiting and answers its pid, or -1. args[0] must be a full path, since
// posix_spawn does not search PATH. The caller has to reap the child with waitpid.
pid_t Spawn(const std::vector<std::string>& args, const std::string& log) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  // Append mode lets jackd and jack_connect write to the same log without overwriting each other.
  posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // Must follow the open of descriptor 1, so that error output joins the log too.
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// Runs a program to its end (at most timeoutMs); answers its exit status or -1.
int RunToEnd(const std::vector<std::string>& args, const std::string& log, int timeoutMs) {
  pid_t pid = Spawn(args, log);
  if (pid < 0) return -1;
  int status = 0;
  for (int waited = 0; waited < timeoutMs; waited += 10) {
    // A program ended by a signal has no exit status and counts as -1, like a timeout.
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  // Waits without a limit, which is fine after SIGKILL, and leaves no zombie behind.
  waitpid(pid, &status, 0);
  return -1;
}

// A JACK server with the dummy driver under a name of its own, stopped when
// this goes out of scope whatever happened.
class TJackServer {
 public:
  ~TJackServer() { Stop(); }

  bool Start(const std::string& jackd, const std::string& log) {
    // The pid in the name keeps test runs side by side from sharing a server.
    Name = "vxtest-" + std::to_string(getpid());
    setenv("JACK_DEFAULT_SERVER", Name.c_str(), 1);
    Pid = Spawn({jackd, "-n", Name, "-d", "dummy", "-r", "48000", "-p", "256"}, log);
    if (Pid < 0) return false;
    setenv("VXW_MIDI", "jack", 1);
    for (int waited = 0; waited < 10000; waited += 100) {
      int status;
      if (waitpid(Pid, &status, WNOHANG) == Pid) {
        // The waitpid above has reaped the child, so its pid may be reused; -1 keeps Stop from
        // signalling a stranger.
        Pid = -1;  // it ended by itself
        return false;
      }
      // The server needs time to come up, so the scan is repeated until our port is listed, with
      // 100 pauses of 100 ms at most.
      MidiRescanDevices();
      if (FindMidiOutDevice("JACK MIDI Out 1") >= 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // Asks with SIGTERM first, allows about 5 seconds, then kills. A second call does nothing,
  // because Pid is -1 by then.
  void Stop() {
    // This guard matters: kill with pid -1 would signal every process the user may signal.
    if (Pid <= 0) return;
    kill(Pid, SIGTERM);
    int status;
    for (int waited = 0; waited < 5000; waited += 20) {
      if (waitpid(Pid, &status, WNOHANG) == Pid) {
        Pid = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(Pid, SIGKILL);
    waitpid(Pid, &status, 0);
    Pid = -1;
  }

  std::string Name;
  pid_t Pid = -1;
};

// Filled by the callback and read by the test, both under Lock. Got and Stamps grow together, so
// the same index means the same message.
struct TInbox {
  std::mutex Lock;
  std::condition_variable Changed;
  std::vector<std::pair<UINT, std::vector<uint8_t>>> Got;
  std::vector<DWORD> Stamps;
};

// Turns short and long input into plain bytes and drops other events such as MIM_OPEN. Long data
// is copied here because the buffer belongs to the header, not to the inbox.
void JackInCallback(uint32_t, UINT msg, DWORD_PTR inst, DWORD_PTR p1, DWORD_PTR p2) {
  auto* box = reinterpret_cast<TInbox*>(inst);
  std::vector<uint8_t> bytes;
  if (msg == MIM_DATA) {
    // Lowest byte first: 0x643C90 becomes 90 3C 64.
    bytes = {uint8_t(p1), uint8_t(p1 >> 8), uint8_t(p1 >> 16)};
  } else if (msg == MIM_LONGDATA) {
    auto* h = reinterpret_cast<MIDIHDR*>(p1);
    bytes.assign(h->lpData, h->lpData + h->dwBytesRecorded);
  } else {
    return;
  }
  std::lock_guard<std::mutex> g(box->Lock);
  box->Got.emplace_back(msg, bytes);
  box->Stamps.push_back(static_cast<DWORD>(p2));
  box->Changed.notify_all();
}

class MidiJack : public ::testing::Test {
 protected:
  void TearDown() override {
    // Changes the backend before the rescan, so that the scan does not go back to the JACK server
    // about to stop.
    setenv("VXW_MIDI", "capture", 1);
    unsetenv("JACK_DEFAULT_SERVER");
    MidiRescanDevices();  // lets our JACK client go before the server stops
    server.Stop();
  }
  TJackServer server;
};

TEST_F(MidiJack, NotesAndSysexTravelFromOurOutputToOurInput) {
  const std::string jackd = FindProgram("jackd"), connect = FindProgram("jack_connect");
  if (jackd.empty() || connect.empty()) GTEST_SKIP() << "jackd (package jackd2) is not installed";
  const std::string log = test::MakeTempDir("jack") + "jackd.log";
  ASSERT_TRUE(server.Start(jackd, log)) << "the JACK server did not come up; see " << log;

  HMIDIOUT out = 0;
  HMIDIIN in = 0;
  TInbox box;
  ASSERT_EQ(midiOutOpen(&out, FindMidiOutDevice("JACK MIDI Out 1"), 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  ASSERT_EQ(midiInOpen(&in, FindMidiInDevice("JACK MIDI In 1"), reinterpret_cast<DWORD_PTR>(JackInCallback),
                       reinterpret_cast<DWORD_PTR>(&box), CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  std::vector<char> inData(64);
  MIDIHDR inHdr{};
  inHdr.lpData = inData.data();
  inHdr.dwBufferLength = static_cast<DWORD>(inData.size());
  ASSERT_EQ(midiInPrepareHeader(in, &inHdr, sizeof inHdr), MMSYSERR_NOERROR);
  ASSERT_EQ(midiInAddBuffer(in, &inHdr, sizeof inHdr), MMSYSERR_NOERROR);
  ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);
  ASSERT_EQ(RunToEnd({connect, "vxw:midi_out_1", "vxw:midi_in_1"}, log, 10000), 0) << "jack_connect failed";

  EXPECT_EQ(midiOutShortMsg(out, 0x643C90), MMSYSERR_NOERROR);
  EXPECT_EQ(midiOutShortMsg(out, 0x003C), MMSYSERR_NOERROR);  // running status
  EXPECT_EQ(midiOutShortMsg(out, 0x4007B3), MMSYSERR_NOERROR);
  char sx[] = {char(0xF0), 0x7E, 0x7F, 0x09, 0x01, char(0xF7)};
  MIDIHDR outHdr{};
  outHdr.lpData = sx;
  outHdr.dwBufferLength = sizeof sx;
  ASSERT_EQ(midiOutPrepareHeader(out, &outHdr, sizeof outHdr), MMSYSERR_NOERROR);
  ASSERT_EQ(midiOutLongMsg(out, &outHdr, sizeof outHdr), MMSYSERR_NOERROR);
  EXPECT_TRUE(outHdr.dwFlags & MHDR_DONE);

  {
    std::unique_lock<std::mutex> g(box.Lock);
    // The predicate also covers messages that came before the wait began; after 5 seconds the size
    // check below reports what is lacking.
    box.Changed.wait_for(g, std::chrono::seconds(5), [&] { return box.Got.size() >= 4; });
    ASSERT_EQ(box.Got.size(), 4u);
    EXPECT_EQ(box.Got[0], (std::pair<UINT, std::vector<uint8_t>>{MIM_DATA, {0x90, 0x3C, 0x64}}));
    EXPECT_EQ(box.Got[1], (std::pair<UINT, std::vector<uint8_t>>{MIM_DATA, {0x90, 0x3C, 0x00}}));
    EXPECT_EQ(box.Got[2], (std::pair<UINT, std::vector<uint8_t>>{MIM_DATA, {0xB3, 0x07, 0x40}}));
    EXPECT_EQ(box.Got[3], (std::pair<UINT, std::vector<uint8_t>>{MIM_LONGDATA, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}}));
    for (size_t i = 1; i < box.Stamps.size(); ++i) EXPECT_GE(box.Stamps[i], box.Stamps[i - 1]);
  }
  // The input buffer was queued and has to come back before it can be unprepared and the input
  // closed.
  EXPECT_EQ(midiInReset(in), MMSYSERR_NOERROR);
  EXPECT_EQ(midiInUnprepareHeader(in, &inHdr, sizeof inHdr), MMSYSERR_NOERROR);
  EXPECT_EQ(midiInClose(in), MMSYSERR_NOERROR);
  EXPECT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
}

TEST(MidiJackAbsent, NoServerMeansNoJackDevices) {
  // Names a server that this test does not start, so the scan finds nothing to connect to and both
  // device lists must be empty.
  setenv("JACK_DEFAULT_SERVER", ("vxtest-none-" + std::to_string(getpid())).c_str(), 1);
  setenv("VXW_MIDI", "jack", 1);
  MidiRescanDevices();
  EXPECT_EQ(midiOutGetNumDevs(), 0u);
  EXPECT_EQ(midiInGetNumDevs(), 0u);
  setenv("VXW_MIDI", "capture", 1);
  unsetenv("JACK_DEFAULT_SERVER");
  MidiRescanDevices();
}

}  // namespace
}  // namespace vx

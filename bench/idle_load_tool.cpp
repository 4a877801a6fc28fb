// Idle load of the program: starts vxw offscreen (null audio device, capture
// MIDI device, a fresh VXW_HOME) with a song open and stopped, lets start-up
// settle for 10 s, then reads the process's CPU time from /proc over the measuring
// window and prints it as a percentage of one core (the aim: under 1 %).
// Usage: idle_load_tool [song.mid] [seconds] [vxw]
// Without a song a small two-track MIDI file is written; vxw defaults to the
// one beside this tool in the build folder.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

namespace {

// utime + stime of a process in clock ticks; -1 when it cannot be read.
long long CpuTicks(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(f, line)) return -1;
  // Fields after the command (which may hold spaces) start after the last ')'.
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::atoll(field.c_str());
    if (i == 15) stime = std::atoll(field.c_str());
  }
  return utime + stime;
}

// Processor time of each thread of a process in nanoseconds (the scheduler's
// own count, finer than the clock ticks of stat), by thread id, with its name.
struct TThreadTime {
  std::string Name;
  long long Ns = 0;
};
std::map<std::string, TThreadTime> ThreadTimes(pid_t pid) {
  std::map<std::string, TThreadTime> out;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream sched(task.path() / "schedstat"), comm(task.path() / "comm");
    long long ns = 0;
    std::string name;
    if (!(sched >> ns)) continue;
    std::getline(comm, name);
    out[task.path().filename().string()] = {name, ns};
  }
  return out;
}

void Put32(std::string& s, uint32_t v) {
  for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Two tracks of quarter notes over 16 bars at 480 ticks per quarter.
void WriteSong(const std::string& path) {
  std::string file = "MThd";
  Put32(file, 6);
  file += std::string("\x00\x01\x00\x02\x01\xE0", 6);
  for (int t = 0; t < 2; ++t) {
    std::string track;
    if (t == 0) track += std::string("\x00\xFF\x51\x03\x07\xA1\x20", 7);  // 120 BPM
    for (int i = 0; i < 64; ++i) {
      const char key = static_cast<char>(t == 0 ? 60 + i % 12 : 36 + i % 5);
      track += std::string("\x00", 1) + static_cast<char>(0x90 | t) + key + '\x50';
      track += std::string("\x83\x60", 2) + static_cast<char>(0x80 | t) + key + '\x00';
    }
    track += std::string("\x00\xFF\x2F\x00", 4);
    file += "MTrk";
    Put32(file, static_cast<uint32_t>(track.size()));
    file += track;
  }
  std::ofstream(path, std::ios::binary) << file;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string home = std::filesystem::temp_directory_path().string() + "/vx_idle_" + std::to_string(getpid()) + "/";
  std::filesystem::create_directories(home);
  std::string song = argc > 1 ? argv[1] : "";
  if (song.empty()) {
    song = home + "idle.mid";
    WriteSong(song);
  }
  const double seconds = argc > 2 ? std::atof(argv[2]) : 10.0;
  const std::string vxw =
      argc > 3 ? argv[3] : std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/vxw";
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("VXW_HOME", home.c_str(), 1);
    setenv("VXW_MIDI", "capture", 1);
    setenv("VXW_MIDI_CAPTURE", (home + "capture.txt").c_str(), 1);
    setenv("VXW_AUDIO", "null", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    execl(vxw.c_str(), "vxw", song.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid < 0) return 1;
  // Start-up: loading, the song, the first paints, the timers that follow.
  std::this_thread::sleep_for(std::chrono::seconds(10));
  const long hz = sysconf(_SC_CLK_TCK);
  const long long before = CpuTicks(pid);
  const auto threadsBefore = ThreadTimes(pid);
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const long long after = CpuTicks(pid);
  const auto threadsAfter = ThreadTimes(pid);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 200 && waitpid(pid, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  std::filesystem::remove_all(home);
  if (before < 0 || after < 0) {
    std::fprintf(stderr, "idle_load_tool: %s did not stay running\n", vxw.c_str());
    return 1;
  }
  const double cpu = static_cast<double>(after - before) / static_cast<double>(hz);
  std::printf("stopped with %s open: %.3f s CPU in %.1f s = %.2f %% of one core\n", song.c_str(), cpu, wall,
              100.0 * cpu / wall);
  // Per thread, from the scheduler's nanosecond counts (the total above is
  // in clock ticks of 10 ms); threads under 0.01 % are left out.
  double sum = 0;
  for (const auto& [tid, t] : threadsAfter) {
    const auto was = threadsBefore.find(tid);
    const double share = 100.0 * 1e-9 * static_cast<double>(t.Ns - (was != threadsBefore.end() ? was->second.Ns : 0)) / wall;
    sum += share;
    if (share >= 0.01) std::printf("  thread %-7s %-16s %.2f %%\n", tid.c_str(), t.Name.c_str(), share);
  }
  std::printf("  all threads (scheduler's count): %.2f %%\n", sum);
  return 0;
}

#pragma once
// Runs the built program as a user would with "vxw /PLAY song" offscreen:
// a fresh VXW_HOME, MIDI captured to a file, the null audio device writing
// what it plays to a WAV file. Used by the end-to-end tests and the timing
// tools in bench/, so both judge the same run the same way. Header only and
// free of the test framework, so the tools need no test library.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/first_start.h"
// The test programs (not the timing tools) start the program with the plug-in
// lists of the shared scan, as a completed first start leaves them.
#if __has_include("vx_test_paths.h")
#include "tests/plugins/shared_plugin_scan.h"
#define VX_PLAY_PLACES_PLUGIN_LISTS 1
#endif

namespace vx::test {

struct TVxwPlay {
  std::string Program;  // the built vxw
  std::string Song;
  std::string Home;  // VXW_HOME, with a trailing '/'
  // More variables for the program; an empty value removes the variable.
  std::vector<std::pair<std::string, std::string>> Env;
  // Runs in the child before the program starts (stored settings, say).
  std::function<void()> InChild;
  std::string Played() const { return Home + "played.wav"; }
  std::string Capture() const { return Home + "capture.txt"; }
};

// Starts the program; its pid, -1 when it could not be started.
inline pid_t StartVxwPlay(const TVxwPlay& run) {
#ifdef VX_PLAY_PLACES_PLUGIN_LISTS
  SharedPluginScan::PlaceIn(run.Home + "program/");
#endif
  const pid_t pid = fork();
  if (pid != 0) return pid;
  setenv("VXW_HOME", run.Home.c_str(), 1);
  setenv("VXW_MIDI", "capture", 1);
  setenv("VXW_MIDI_CAPTURE", run.Capture().c_str(), 1);
  setenv("VXW_AUDIO", "null", 1);
  setenv("VXW_AUDIO_WAV", run.Played().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  for (const auto& [name, value] : run.Env) {
    if (value.empty())
      unsetenv(name.c_str());
    else
      setenv(name.c_str(), value.c_str(), 1);
  }
  // A home after its first start: the patch names are compiled. The capture
  // output is the only MIDI output and needs no choosing.
  const std::string snapshot = std::filesystem::path(run.Program).parent_path().string() + "/test-data/first-start/";
  CopyFirstStartSettings(snapshot, run.Home + "settings/", "");
  if (run.InChild) {
    run.InChild();
    // Settings the child wrote keep the accompaniment folders of a first
    // start, so that no folders dialog waits in front of the song.
    CopyFirstStartSettings(snapshot, run.Home + "settings/", "");
  }
  execl(run.Program.c_str(), "vxw", "/PLAY", run.Song.c_str(), static_cast<char*>(nullptr));
  _exit(127);
}

// The child's exit status (128 + signal when killed), -1 while it still runs
// after `limit`.
inline int WaitForExit(pid_t pid, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

// Asks the program to end; kills it when it does not.
inline void StopVxw(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  if (WaitForExit(pid, std::chrono::seconds(20)) == -1) {
    kill(pid, SIGKILL);
    WaitForExit(pid, std::chrono::seconds(5));
  }
}

// Waits until the device's WAV (16-bit stereo after a 44-byte header) holds
// `frames` frames, or `limit` has passed; whether it does.
inline bool WaitForPlayedFrames(const std::string& wav, size_t frames, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(wav, ec);
    if (!ec && size >= 44 + frames * 4) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
}

// The 16-bit samples of the device's WAV (data after its 44-byte header).
inline std::vector<int16_t> PlayedSamples(const std::string& wav) {
  std::ifstream f(wav, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (bytes.size() <= 44) return {};
  std::vector<int16_t> v((bytes.size() - 44) / 2);
  std::memcpy(v.data(), bytes.data() + 44, v.size() * 2);
  return v;
}

// Plays the song until the device has written `frames` frames (at most
// `limit`), ends the program and gives what the device played.
inline std::vector<int16_t> PlayAndCollect(const TVxwPlay& run, size_t frames,
                                           std::chrono::seconds limit = std::chrono::seconds(40)) {
  const pid_t pid = StartVxwPlay(run);
  if (pid < 0) return {};
  WaitForPlayedFrames(run.Played(), frames, limit);
  StopVxw(pid);
  return PlayedSamples(run.Played());
}

struct TCapturedNote {
  int64_t Us;  // the capture device's stamp, microseconds
  int Key;
};

// The note-ons (velocity above 0) the capture device wrote, in order.
inline std::vector<TCapturedNote> CapturedNoteOns(const std::string& capture) {
  std::vector<TCapturedNote> notes;
  std::ifstream in(capture);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ss(line);
    int64_t t = 0;
    std::string status, d1, d2;
    if ((ss >> t >> status >> d1 >> d2) && status == "90" && d2 != "00")
      notes.push_back({t, int(std::strtol(d1.c_str(), nullptr, 16))});
  }
  return notes;
}

// Waits until the capture holds `count` note-ons (at most `limit`).
inline std::vector<TCapturedNote> WaitForNoteOns(const std::string& capture, size_t count,
                                                 std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::vector<TCapturedNote> got = CapturedNoteOns(capture);
  while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    got = CapturedNoteOns(capture);
  }
  return got;
}

// Onsets (seconds at 44.1 kHz) in 16-bit stereo samples: the frame where a
// sound first rises above `rise`; a sound starts with a sample above `floor`
// after at least `gap` frames without one (so an attack that takes a few
// frames, or crosses zero, still counts once).
inline std::vector<double> Onsets(const std::vector<int16_t>& stereo, int rise, int floor, int gap) {
  std::vector<double> onsets;
  long lastAbove = -gap - 1;
  bool counted = true;
  for (size_t f = 0; f < stereo.size() / 2; ++f) {
    const int a = std::max(std::abs(int(stereo[2 * f])), std::abs(int(stereo[2 * f + 1])));
    if (a > floor) {
      if (long(f) - lastAbove > gap) counted = false;  // a new sound
      lastAbove = long(f);
    }
    if (a > rise && !counted) {
      onsets.push_back(double(f) / 44100);
      counted = true;
    }
  }
  return onsets;
}

// The pitch (Hz) of the left channel of 16-bit stereo samples over `frames`
// frames from frame `from`: its rising zero crossings, interpolated between
// samples; 0 when fewer than two lie there.
inline double PitchAt(const std::vector<int16_t>& stereo, size_t from, size_t frames, int rate = 44100) {
  std::vector<double> crossings;
  for (size_t f = std::max<size_t>(from, 1); f < from + frames && 2 * f < stereo.size(); ++f) {
    const double a = stereo[2 * (f - 1)], b = stereo[2 * f];
    if (a < 0 && b >= 0) crossings.push_back(double(f - 1) + a / (a - b));
  }
  if (crossings.size() < 2) return 0;
  return rate * double(crossings.size() - 1) / (crossings.back() - crossings.front());
}

}  // namespace vx::test

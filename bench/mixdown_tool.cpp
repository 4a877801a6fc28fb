// Mixdown of a song made of WAV files: one audio track per file, each from the
// start, mixed by the program's own mixdown (the routine of the main window's
// Mixdown command, default settings) to a WAV.
//
//   mixdown_tool OUT.wav IN.wav [IN.wav ...]
//
// It takes 1 to 48 WAV files of 16- or 24-bit PCM, mono or stereo, all of the
// first file's rate and width: a song has 48 audio tracks, and a stereo file
// fills both sides of one. Anything else is refused with the file named.
//
// Prints the mixdown's wall and CPU time ("mixdown wall_s=... cpu_s=...")
// and, apart, the song's set-up (stereo files split into their two sides in a
// private folder by the converter, as an import does; its request and reply
// go through the program folder of VXW_HOME). bench/compare_peers runs it
// against sox -m.
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "audiowork/mixdown/mixdown.h"
#include "bench/mixdown_song.h"
#include "tests/support/error_box_stub.h"

namespace {

void PrintError(const std::string& text, const std::string&) { std::fprintf(stderr, "mixdown_tool: %s\n", text.c_str()); }

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The private folder of the split files, removed on every way out.
struct TWorkDir {
  std::string path;
  ~TWorkDir() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc - 2 > vx::bench::kMaxSongFiles) {
    std::fprintf(stderr,
                 "usage: %s OUT.wav IN.wav [IN.wav ...]\n"
                 "  1 to %d WAV files, one audio track each (a song has %d audio tracks; a stereo file fills\n"
                 "  both sides of one), 16- or 24-bit PCM, mono or stereo, all of the first file's rate and width\n",
                 argv[0], vx::bench::kMaxSongFiles, vx::bench::kMaxSongFiles);
    if (argc >= 3) std::fprintf(stderr, "%s: %d files given, refused\n", argv[0], argc - 2);
    return 2;
  }
  vx::SetErrorBoxHook(&PrintError);
  // A whole path: the converter's split makes the program folder the current one.
  std::error_code ec;
  const std::string out = std::filesystem::absolute(argv[1], ec).string();
  const std::vector<std::string> inputs(argv + 2, argv + argc);
  std::string tmpl = (std::filesystem::temp_directory_path(ec) / "vx-mixdown-tool-XXXXXX").string();
  TWorkDir work;
  if (!mkdtemp(tmpl.data())) {
    std::fprintf(stderr, "mixdown_tool: cannot make a folder like %s\n", tmpl.c_str());
    return 1;
  }
  work.path = tmpl;
  const double setupWall = WallSeconds(), setupCpu = CpuSeconds();
  std::string error;
  if (!vx::bench::ResetToDefaultSong()) {
    std::fprintf(stderr, "mixdown_tool: out of memory\n");
    return 1;
  }
  if (!vx::bench::BuildSongOfWaveFiles(inputs, work.path, error)) {
    std::fprintf(stderr, "mixdown_tool: %s\n", error.c_str());
    return 1;
  }
  const double wall0 = WallSeconds(), cpu0 = CpuSeconds();
  const bool ok = vx::MixdownSongToWaveQuietly(out);
  const double wall = WallSeconds() - wall0, cpu = CpuSeconds() - cpu0;
  if (!ok) {
    std::fprintf(stderr, "mixdown_tool: the mixdown to %s failed\n", out.c_str());
    return 1;
  }
  std::printf("setup wall_s=%.4f cpu_s=%.4f\n", wall0 - setupWall, cpu0 - setupCpu);
  std::printf("mixdown wall_s=%.4f cpu_s=%.4f tracks=%zu\n", wall, cpu, inputs.size());
  return 0;
}

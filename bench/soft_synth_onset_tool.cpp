// Plays a song with soft synths in the built program (vxw /PLAY on the null
// audio device, which writes what it plays to a WAV file on its own frame
// clock) and prints how far each note's onset lies from its time: the repo's
// test synth on port 17 and, when mda-lv2 is installed, its Piano on port 18,
// a note every second. The tight bound is one 128-frame synth piece plus the
// device's block; the end-to-end test holds the onsets to 50 ms.
// Usage: soft_synth_onset_tool [notes]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/event_list.h"
#include "core/meter_map.h"
#include "core/shared_globals.h"
#include "core/tempo_map.h"
#include "core/text_pool.h"
#include "mixer/plugins/plugin_host.h"
#include "mixer/plugins/plugin_host_install.h"
#include "settings/main_options.h"
#include "song/mixer_table.h"
#include "songfiles/seq_format.h"
#include "songfiles/seq_options.h"
#include "songfiles/seq_writer.h"

using namespace vx;

namespace {

std::vector<int16_t> Play(const std::string& song, const std::string& home, size_t frames) {
  const std::string played = home + "/played.wav";
  const pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    setenv("VXW_HOME", home.c_str(), 1);
    setenv("VXW_MIDI", "capture", 1);
    setenv("VXW_MIDI_CAPTURE", (home + "/capture.txt").c_str(), 1);
    setenv("VXW_AUDIO", "null", 1);
    setenv("VXW_AUDIO_WAV", played.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string program = VX_BUILD_DIR "/vxw";
    execl(program.c_str(), "vxw", "/PLAY", song.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    std::error_code ec;
    const auto size = std::filesystem::file_size(played, ec);
    if (!ec && size > 44 + frames * 4) break;
  }
  kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 200 && waitpid(pid, &status, WNOHANG) != pid; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  std::ifstream f(played, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (bytes.size() <= 44) return {};
  std::vector<int16_t> v((bytes.size() - 44) / 2);
  std::memcpy(v.data(), bytes.data() + 44, v.size() * 2);
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  const int notes = argc > 1 ? std::max(2, std::atoi(argv[1])) : 10;
  setenv("LV2_PATH", VX_BUILD_DIR "/tests/lv2:/usr/lib/lv2:/usr/lib/x86_64-linux-gnu/lv2", 1);
  if (!AllocateSharedRecords() || !InitTempoMap() || !InitMeterMap() || !InitTextPool()) {
    std::fprintf(stderr, "the song records could not be made\n");
    return 1;
  }
  ResetEventLists();
  TempoVars->PPQ = 480;
  ResetTempoMap();
  ResetMeterMap();
  for (int s = 1; s <= kTrackSlotCount; ++s) {
    TrackVars->Patch[s] = -1;
    TrackVars->BankMSB[s] = 255;
    TrackVars->BankLSB[s] = 255;
    TrackVars->Port[s] = 1;
    TrackVars->PlayState[s] = 2;
    TrackVars->TrackType[s] = 1;
  }
  SetMainOptionsDefaults(MainOptions);
  InitMixerTable();
  InstallPluginHost();
  if (!DXPluginHostForm) {
    std::fprintf(stderr, "no plug-in host (LV2 not available)\n");
    return 1;
  }
  DXPluginHostForm->SetInOutFormats(1, 3, 44100, 44100);
  if (!DXPluginHostForm->ChangePlugIn(67, 0, "urn:vxw:test:synth", "VX Test Synth")) {
    std::fprintf(stderr, "the repo's test synth was not found (build the tests first)\n");
    return 1;
  }
  const bool piano = DXPluginHostForm->ChangePlugIn(68, 0, "http://drobilla.net/plugins/mda/Piano", "MDA Piano");
  SetSongOptByte(kOptRealTimeEffects, 1);
  // 120 BPM at 480 PPQ: 960 ticks a second; a short note every second from 0.5 s.
  TrackVars->Port[1] = 17;
  TrackVars->Port[2] = 18;
  std::vector<double> times;
  std::vector<int> tracks;
  for (int i = 0; i < notes; ++i) {
    const int track = piano ? 1 + i % 2 : 1;
    const int32_t tick = 480 + i * 960;
    InsertEvent(track, 0x90, static_cast<uint8_t>(60 + i % 12), 110, tick, 96, false);
    times.push_back(tick / 960.0);
    tracks.push_back(track);
  }
  const std::string dir = (std::filesystem::temp_directory_path() / ("vx_onset_" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(dir + "/home");
  const std::string song = dir + "/ONSET.SEQ";
  if (!SaveSEQFile(song, false)) {
    std::fprintf(stderr, "the song could not be saved\n");
    return 1;
  }
  DestroyPluginHost();

  const size_t frames = static_cast<size_t>((times.back() + 1.0) * 44100);
  const std::vector<int16_t> got = Play(song, dir + "/home", frames);
  if (got.size() < frames * 2) {
    std::fprintf(stderr, "the program played %zu of %zu frames (song and home kept in %s)\n", got.size() / 2, frames,
                 dir.c_str());
    return 1;
  }
  std::filesystem::remove_all(dir);
  // Onsets as the end-to-end test finds them: the first frame above 1000 of
  // a sound that follows 100 ms without a sample above 100.
  std::vector<double> onsets;
  long lastAbove = -4411;
  bool counted = true;
  for (size_t f = 0; f < got.size() / 2; ++f) {
    const int a = std::max(std::abs(int(got[2 * f])), std::abs(int(got[2 * f + 1])));
    if (a > 100) {
      if (long(f) - lastAbove > 4410) counted = false;
      lastAbove = long(f);
    }
    if (a > 1000 && !counted) {
      onsets.push_back(double(f) / 44100);
      counted = true;
    }
  }
  std::printf("note  port  time s   onset s   late ms\n");
  double worst = -1e9, best = 1e9, sum = 0;
  int n = 0;
  for (size_t i = 0; i < times.size() && i < onsets.size(); ++i) {
    const double late = (onsets[i] - times[i]) * 1000;
    std::printf("%4zu  %4d  %7.3f  %8.4f  %8.2f\n", i + 1, 16 + tracks[i], times[i], onsets[i], late);
    worst = std::max(worst, late);
    best = std::min(best, late);
    sum += late;
    ++n;
  }
  if (n < static_cast<int>(times.size())) std::printf("only %d of %zu onsets were found\n", n, times.size());
  if (n > 0)
    std::printf("late ms: min %.2f  mean %.2f  max %.2f  (one 128-frame piece is %.2f ms)\n", best, sum / n, worst,
                128 * 1000.0 / 44100);
  return n == static_cast<int>(times.size()) ? 0 : 2;
}

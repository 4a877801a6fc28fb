// Plays a song with soft synths in the built program (vxw /PLAY on the null
// audio device, which writes what it plays to a WAV file on its own frame
// clock) and prints how far each note's onset lies from its time: the repo's
// test synth on port 17 and, when mda-lv2 is installed, its Piano on port 18,
// a note every second. The tight bound is one 128-frame synth piece plus the
// device's block; the end-to-end test holds the onsets to 50 ms.
// Usage: soft_synth_onset_tool [notes]

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "plugins/plugin_host.h"
#include "plugins/plugin_host_install.h"
#include "settings/main_options.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "song/text_pool.h"
#include "songfiles/seq_format.h"
#include "songfiles/seq_options.h"
#include "songfiles/seq_writer.h"
#include "tests/support/vxw_play.h"
#include "vx_bench_paths.h"

using namespace vx;

int main(int argc, char** argv) {
  const int notes = argc > 1 ? std::max(2, std::atoi(argv[1])) : 10;
  setenv("LV2_PATH", VX_BUILD_DIR "/tests/lv2:/usr/lib/lv2:/usr/lib/x86_64-linux-gnu/lv2", 1);
  if (!AllocateSharedRecords() || !InitTempoMap() || !InitMeterMap() || !InitTextPool()) {
    std::fprintf(stderr, "the song records could not be made\n");
    return 1;
  }
  ResetEventLists();
  Song.TempoVars->PPQ = 480;
  ResetTempoMap();
  ResetMeterMap();
  for (int s = 1; s <= kTrackSlotCount; ++s) {
    Song.TrackVars->Patch[s] = -1;
    Song.TrackVars->BankMSB[s] = 255;
    Song.TrackVars->BankLSB[s] = 255;
    Song.TrackVars->Port[s] = 1;
    Song.TrackVars->PlayState[s] = 2;
    Song.TrackVars->TrackType[s] = 1;
  }
  SetMainOptionsDefaults(MainOptions);
  InitMixerTable();
  InstallPluginHost();
  // The song writer reaches the host's state as the program's start-up sets it up.
  PluginHostHooks.GetAllTGGSettings = &GetAllPluginSettingsBlock;
  PluginHostHooks.TrackPluginCount = &TrackPluginCount;
  PluginHostHooks.AnySoftSynthLoaded = &AnySoftSynthLoaded;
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
  Song.TrackVars->Port[1] = 17;
  Song.TrackVars->Port[2] = 18;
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
  const std::vector<int16_t> got =
      test::PlayAndCollect({VX_BUILD_DIR "/vxw", song, dir + "/home/", {}, {}}, frames, std::chrono::seconds(60));
  if (got.size() < frames * 2) {
    std::fprintf(stderr, "the program played %zu of %zu frames (song and home kept in %s)\n", got.size() / 2, frames,
                 dir.c_str());
    return 1;
  }
  std::filesystem::remove_all(dir);
  // Onsets as the end-to-end test finds them: the first frame above 1000 of
  // a sound that follows 100 ms without a sample above 100.
  const std::vector<double> onsets = test::Onsets(got, 1000, 100, 4410);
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

// Plays a song of 32 s of silent audio and a MIDI note every two seconds
// with the program itself ("vxw /PLAY", null audio device whose clock runs
// 0.5 % fast, MIDI captured to a file) and prints how closely the notes
// follow the audio device: each note-on's distance from its place on the
// device's time line (the notes' times less the song second / 1.005, less
// their median), and the same against the wall clock for comparison.
// Usage: clock_following_tool [path of vxw]   (default: vxw beside this tool)

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/base/audio_time.h"
#include "core/song_texts.h"
#include "settings/main_options.h"
#include "settings/song_file_settings.h"
#include "song/bar_changes.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/generation_settings.h"
#include "song/lead_sheet_options.h"
#include "song/live_sections.h"
#include "song/marker_edit.h"
#include "song/marker_list.h"
#include "song/meter_map.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "song/song_chords.h"
#include "song/tempo_map.h"
#include "song/text_pool.h"
#include "song/track_settings.h"
#include "song/wave_event.h"
#include "songfiles/seq_writer.h"
#include "tests/support/vxw_play.h"

using namespace vx;

namespace {

constexpr double kClock = 1.005;
constexpr int kSeconds = 32;

void Put(std::string& s, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) s.push_back(char(v >> (8 * i)));
}

// A mono 16-bit 44.1 kHz WAV of silence.
bool WriteSilence(const std::string& path, int seconds) {
  const uint32_t data = uint32_t(44100) * 2 * uint32_t(seconds);
  std::string h = "RIFF";
  Put(h, 36 + data, 4);
  h += "WAVEfmt ";
  Put(h, 16, 4);
  Put(h, 1, 2);
  Put(h, 1, 2);
  Put(h, 44100, 4);
  Put(h, 88200, 4);
  Put(h, 2, 2);
  Put(h, 16, 2);
  h += "data";
  Put(h, data, 4);
  std::ofstream out(path, std::ios::binary);
  out << h << std::string(data, '\0');
  return bool(out);
}

bool MakeSong(const std::string& dir, std::string& song) {
  if (!AllocateSharedRecords() || !InitTempoMap() || !InitMeterMap() || !InitTextPool()) return false;
  ResetEventLists();
  ClearTextPool();
  Song.TempoVars->PPQ = 480;  // 120 BPM: 960 ticks a second
  ResetTempoMap();
  ResetMeterMap();
  for (int s = 1; s <= kTrackSlotCount; ++s) {
    Song.TrackVars->Patch[s] = -1;
    Song.TrackVars->BankMSB[s] = 255;
    Song.TrackVars->BankLSB[s] = 255;
    Song.TrackVars->Port[s] = 1;
    Song.TrackVars->Channel[s] = 0;
    Song.TrackVars->PlayState[s] = 2;
    Song.TrackVars->TrackType[s] = 1;
  }
  SetMainOptionsDefaults(MainOptions);
  InitMixerTable();
  ResetSongTexts();
  ResetTrackOverviewSettings();
  ResetSongFileSettings();
  ClearSongChordArrays();
  ClearBarChanges();
  ResetLeadSheetOptions();
  SetSongGenerationDefaults();
  ClearLiveWindowSections();
  ClearMarkers();
  SetSongAudioFormat(44100, 16);

  const std::string silence = dir + "/silence.wav";
  if (!WriteSilence(silence, kSeconds)) return false;
  TWaveEvent* w = NewWaveEvent();
  w->TempFileName = silence;
  w->FileDataOffset = 44;
  w->WaveDataSize = 44100 * 2 * kSeconds;
  w->FileSize = w->WaveDataSize + 44;
  Song.TrackVars->TrackType[1] = 2;
  EvPntr e = InsertEvent(1, 126, 0, 0, 0, 0, false);
  if (!e || !SetEventPayload(e, w)) return false;
  Song.MixerTable.Volume[1] = 100;
  Song.TrackVars->Channel[3] = 1;
  for (int s = 0; s <= kSeconds - 2; s += 2)
    if (!InsertEvent(3, 0x90, uint8_t(40 + s), 100, s * 960, 240, false)) return false;
  song = dir + "/CLOCK.SEQ";
  return SaveSEQFile(song, false);
}

double Median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// Worst and median distance (ms) of the notes from a time line whose second
// lasts rate seconds, after taking out the line's start (their median).
void Report(const char* what, const std::vector<int64_t>& us, double rate) {
  std::vector<double> off;
  for (size_t k = 0; k < us.size(); ++k) off.push_back(us[k] / 1000.0 - 2000.0 * double(k) * rate);
  const double start = Median(off);
  std::vector<double> dev;
  for (double o : off) dev.push_back(std::fabs(o - start));
  const size_t worst = size_t(std::max_element(dev.begin(), dev.end()) - dev.begin());
  std::printf("%-24s worst %7.2f ms (note %zu, %+.2f ms)   median %6.2f ms\n", what, dev[worst], worst + 1,
              off[worst] - start, Median(dev));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string self = std::filesystem::canonical("/proc/self/exe").parent_path().string();
  const std::string program = argc > 1 ? argv[1] : self + "/vxw";
  char tmpl[] = "/tmp/vxw_clock_XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string dir = tmpl;
  std::string song;
  if (!MakeSong(dir, song)) {
    std::fprintf(stderr, "could not write the song\n");
    return 1;
  }
  const std::string home = dir + "/home/";
  std::filesystem::create_directories(home);
  const test::TVxwPlay run{program, song, home, {{"VXW_AUDIO_NULL_CLOCK", "1.005"}}, {}};
  const pid_t pid = test::StartVxwPlay(run);
  if (pid < 0) return 1;
  const size_t notes = kSeconds / 2;
  std::vector<int64_t> got;
  for (const test::TCapturedNote& n : test::WaitForNoteOns(run.Capture(), notes, std::chrono::seconds(90)))
    got.push_back(n.Us);
  test::StopVxw(pid);
  std::filesystem::remove_all(dir);
  if (got.size() < notes) {
    std::fprintf(stderr, "only %zu of %zu notes were played\n", got.size(), notes);
    return 1;
  }
  std::printf("%zu notes over %d s, device clock %.3f x real time\n", got.size(), kSeconds - 2, kClock);
  Report("on the device's line:", got, 1.0 / kClock);
  Report("on the wall clock:", got, 1.0);
  return 0;
}

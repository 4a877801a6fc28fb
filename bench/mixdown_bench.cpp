// Mixdown of a five-minute song of 16 stereo audio tracks (44.1 kHz, 16-bit)
// to a WAV file: each track half plays ten 30-second regions of a file of its
// own. The "x_realtime" counter is seconds of song rendered per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/base/audio_module.h"
#include "audio/base/audio_time.h"
#include "audiowork/mixdown/mixdown.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "song/wave_event.h"

namespace {

using namespace vx;

constexpr int kRegionSeconds = 30;
constexpr int kRegions = 10;  // five minutes
constexpr int kTracks = 16;

// SetUpSong must set this before MakeRegionFile runs; the benchmark deletes the folder at its end.
std::string g_dir;

std::string MakeRegionFile(int slot) {
  const std::string path = g_dir + "/t" + std::to_string(slot) + ".wav";
  std::vector<int16_t> data(size_t(44100) * kRegionSeconds);
  // A sawtooth from -8000 to 7999 whose pitch depends on the slot: slot 1 climbs 8 a sample and
  // repeats every 2,000 samples. The subtraction is unsigned and wraps for remainders under 8000;
  // the cast to int16_t makes those values negative.
  for (size_t i = 0; i < data.size(); ++i) data[i] = int16_t((i * (slot + 7)) % 16000 - 8000);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  const uint32_t bytes = uint32_t(data.size() * 2);
  const auto le = [f](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) std::fputc(int((v >> (8 * i)) & 0xFF), f);
  };
  std::fputs("RIFF", f);
  // The RIFF size leaves out its own 8-byte chunk header: 4 for "WAVE", 24 for the fmt chunk and 8
  // for the data header make 36.
  le(36 + bytes, 4);
  std::fputs("WAVEfmt ", f);
  le(16, 4); le(1, 2); le(1, 2); le(44100, 4); le(88200, 4); le(2, 2); le(16, 2);
  std::fputs("data", f);
  le(bytes, 4);
  std::fwrite(data.data(), 1, bytes, f);
  std::fclose(f);
  return path;
}

void SetUpSong() {
  AllocateSharedRecords();
  InitTempoMap();
  ChaseTempoToTick(0);
  ResetAudioModule();
  SetSongAudioFormat(44100, 16);
  ResetEventLists();
  InitMixerTable();
  char tmpl[] = "/tmp/vxw-mixdownbench-XXXXXX";
  // mkdtemp overwrites the X's in place, so the template has to be a writable array.
  g_dir = mkdtemp(tmpl);
  // 120 BPM at 120 PPQ: 240 ticks a second.
  const int32_t ticksPerRegion = 240 * kRegionSeconds;
  for (int t = 1; t <= kTracks; ++t) {
    Song.TrackVars->TrackType[t] = Song.TrackVars->TrackType[t + 48] = 3;
    Song.TrackVars->Port[t] = 1;
    Song.MixerTable.Volume[t] = 100;
    Song.MixerTable.Pan[t] = uint8_t(t * 7);
    for (int slot : {t, t + 48}) {
      Song.TrackVars->PlayState[slot] = 2;
      const std::string path = MakeRegionFile(slot);
      for (int k = 0; k < kRegions; ++k) {
        TWaveEvent* w = NewWaveEvent();
        w->TempFileName = path;
        // Must match the header MakeRegionFile writes: 12 + 24 + 8 bytes.
        w->FileDataOffset = 44;
        w->WaveDataSize = 44100 * 2 * kRegionSeconds;
        w->FileSize = w->WaveDataSize + 44;
        // Regions lie end to end: 7,200 ticks each, so the last starts at 64,800 and ends at
        // 72,000, which is 300 s.
        SetEventPayload(InsertEvent(slot, 126, 0, 0, k * ticksPerRegion, 0, false), w);
      }
    }
  }
}

void BM_MixdownFiveMinutes16StereoTracks(benchmark::State& state) {
  SetUpSong();
  const std::string out = g_dir + "/mix.wav";
  for (auto _ : state) {
    if (!MixdownSongToWaveQuietly(out)) state.SkipWithError("the mixdown failed");
  }
  state.counters["x_realtime"] =
      benchmark::Counter(double(kRegionSeconds * kRegions) * double(state.iterations()), benchmark::Counter::kIsRate);
  // The file's size shows that the whole song was written (52.9 MB).
  std::error_code ec;
  // Read before the folder goes; on failure file_size returns the largest uintmax_t, so the
  // counter turns absurdly large instead of throwing.
  state.counters["file_MB"] = double(std::filesystem::file_size(out, ec)) / 1e6;
  std::filesystem::remove_all(g_dir, ec);
}
// The fixed count keeps the library from calling the function again with growing counts, each call
// rewriting all 32 region files.
BENCHMARK(BM_MixdownFiveMinutes16StereoTracks)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

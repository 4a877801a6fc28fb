// The chord interpreter on a long song: 29,000 notes in 8 channels over 1,000
// bars of 4/4 (a bass line, two chording parts, a melody and four more
// parts), the whole pipeline from the MIDI bytes to the chord words.
#include <benchmark/benchmark.h>

#include "chords/interpreter/chord_interpreter.h"
#include "tests/chords/interpreter/smf_builder.h"

namespace {

std::vector<uint8_t> LongSong() {
  vx::test::TSmfBuilder b(480);
  const int meta = b.AddTrack();
  b.Meter(meta, 0, 4, 2);
  std::vector<int> tracks;
  for (int t = 0; t < 8; ++t) tracks.push_back(b.AddTrack());
  const int roots[4] = {0, 9, 2, 7};
  int notes = 0;
  for (int bar = 0; bar < 1000; ++bar) {
    const int64_t at = int64_t(bar) * 1920;
    const int root = roots[bar % 4];
    b.Note(tracks[0], 2, 36 + root, at, 900);                              // bass: 2 a bar
    b.Note(tracks[0], 2, 36 + (root + 7) % 12, at + 960, 900);
    for (int beat = 0; beat < 4; beat += 2)                              // chords: 2 x 3 a bar, 2 channels
      for (int tone : {0, 4, 7}) {
        b.Note(tracks[1], 3, 60 + (root + tone) % 12, at + beat * 480, 900);
        b.Note(tracks[2], 5, 48 + (root + tone) % 12, at + beat * 480, 900);
      }
    for (int beat = 0; beat < 4; ++beat) b.Note(tracks[3], 4, 72 + (root + beat * 2) % 12, at + beat * 480, 400);
    for (int t = 4; t < 8; ++t) b.Note(tracks[t], t + 2, 64 + (root + t) % 12, at, 1800);
    b.Note(tracks[4], 6, 66 + root % 12, at + 960, 600);
    b.Note(tracks[5], 7, 67 + root % 12, at + 960, 600);
    b.Note(tracks[6], 8, 69 + root % 12, at + 960, 600);
    b.Note(tracks[7], 9, 70 + root % 12, at + 960, 600);
    b.Note(tracks[7], 9, 71 + root % 12, at + 1440, 400);
    notes += 2 + 12 + 4 + 4 + 5;
  }
  (void)notes;  // 27 a bar: 27,000 notes, plus the ones below
  for (int bar = 0; bar < 1000; bar += 1) b.Note(tracks[3], 4, 79, int64_t(bar) * 1920 + 1700, 100);
  for (int bar = 0; bar < 1000; bar += 1) b.Note(tracks[4], 6, 80, int64_t(bar) * 1920 + 1800, 100);
  return b.Bytes();  // 29,000 notes
}

void BM_InterpretLongSong(benchmark::State& state) {
  const std::vector<uint8_t> data = LongSong();
  vx::TInterpretRequest request;
  request.Preset = 0;
  int words = 0;
  for (auto _ : state) {
    const vx::TInterpretResult r = vx::InterpretChordsFromMidi(data.data(), int32_t(data.size()), request);
    words = r.BeatCount;
    if (r.Truncated) state.SkipWithError("the song did not fit");
    benchmark::DoNotOptimize(words);
  }
  state.counters["words"] = words;
}
BENCHMARK(BM_InterpretLongSong)->Unit(benchmark::kMillisecond);

}  // namespace

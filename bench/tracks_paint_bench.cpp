// The Tracks window on a big song: 48 tracks of 10 minutes (40 MIDI tracks
// with dense notes and controllers, 8 audio tracks of 10-minute regions, some
// stereo) in a 1920 x 1080 window, offscreen. Times, at the song's start,
// middle and end, a full repaint (lanes and strips, everything drawn from the
// song), a one-page scroll and an arrow-click scroll of the overview, each
// followed by a render of the whole window. The BM_Audio cases do the same
// on a song of 48 audio tracks (a region of 25 seconds every 30, a third of
// the tracks stereo), with a row scroll and a change of the current track
// besides. BM_AudioPartsRowScroll scrolls the rows of the same song made a
// generated accompaniment: the tracks named as the style's audio parts and
// as recorded takes, as a generated song names them (the lanes' colours
// follow the parts). CPU time is the process's (the painter's helper
// threads too).
// Run on one core, e.g.
// taskset -c 0 build/bench/tracks_paint_bench --benchmark_repetitions=5.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "accompaniment/accomp_tracks.h"
#include "audio/base/audio_module.h"
#include "bench/bench_temp_folder.h"
#include "core/song_texts.h"
#include "settings/main_options.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/meter_map.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "song/wave_event.h"
#include "views/tracks/track_colors.h"
#include "views/tracks/ui/arranger_window.h"

namespace {

using namespace vx;

constexpr int kSongMs = 10 * 60 * 1000;

// An audio region at a tick: its overview random, as the song's files would give.
void AddRegion(int slot, int32_t tick, int ms, uint32_t& seed) {
  TWaveEvent* w = NewWaveEvent();
  w->WaveDataSize = static_cast<int32_t>(static_cast<int64_t>(ms) * 44100 / 1000 * 2);
  w->OvuSize = w->WaveDataSize / 2 / 256 + 1;
  auto* ovu = static_cast<uint8_t*>(std::malloc(w->OvuSize));
  for (int i = 0; i < w->OvuSize; ++i) ovu[i] = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
  w->OvuPtr = ovu;
  EvPntr e = InsertEvent(slot, 126, 0, 0, tick, 0, false);
  SetEventPayload(e, w);
}

// The program's records with an empty song of kSongMs at 120 BPM, 4/4.
void StartEmptySong() {
  AllocateSharedRecords();
  InitTempoMap();
  InitMeterMap();
  ResetAudioModule();
  InitMixerTable();
  ResetEventLists();
  ResetSchemeDefaults();
  Song.TempoVars->PPQ = 480;
  InsertTempo(0, false, 120.0);  // 960 ticks a second
  ChaseTempoToTick(0);
  const int32_t endTick = kSongMs / 1000 * 960;
  Song.TimeVars->EndTick = endTick;
  Song.TimeVars->AudioEndTick = endTick;
  MainOptions.SetShortInt(857, 4);
}

// The song of 48 audio tracks; with parts, named as a generated accompaniment:
// the seven audio parts ("HN Vivobeats", ...) after takes of a singer and a
// guitarist, then more takes.
void BuildAudioSong(bool parts = false) {
  StartEmptySong();
  if (parts) {
    for (int t = 1; t <= 48; ++t) TrackNames[t] = (t % 2 ? "Vocal take " : "Guitar overdub ") + std::to_string(t);
    for (int p = 1; p <= 7; ++p) TrackNames[2 * p + 1] = AccompTrackNamePrefix() + AccompVivopartName(p);
  }
  uint32_t seed = 777;
  for (int t = 1; t <= 48; ++t) {
    const bool stereo = t % 3 == 0;
    Song.TrackVars->TrackType[t] = stereo ? 3 : 2;
    for (int slot : {t, t + 48}) {
      if (slot > 48 && !stereo) continue;
      for (int ms = 0; ms + 25000 <= kSongMs; ms += 30000) AddRegion(slot, ms / 1000 * 960, 25000, seed);
    }
  }
}

void BuildSong() {
  StartEmptySong();
  const int32_t endTick = kSongMs / 1000 * 960;
  const int audioRows[8] = {3, 7, 11, 15, 42, 44, 46, 48};
  auto isAudio = [&](int t) {
    for (int a : audioRows)
      if (a == t) return true;
    return false;
  };
  uint32_t seed = 12345;
  auto rnd = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int t = 1; t <= 48; ++t) {
    if (isAudio(t)) {
      const bool stereo = t == 7 || t == 15 || t == 44;
      Song.TrackVars->TrackType[t] = stereo ? 3 : 2;
      for (int slot : {t, t + 48}) {
        if (slot > 48 && !stereo) continue;
        TWaveEvent* w = NewWaveEvent();
        w->WaveDataSize = kSongMs / 1000 * 44100 * 2;
        w->OvuSize = w->WaveDataSize / 2 / 256 + 1;
        auto* ovu = static_cast<uint8_t*>(std::malloc(w->OvuSize));
        for (int i = 0; i < w->OvuSize; ++i) ovu[i] = static_cast<uint8_t>(rnd() >> 24);
        w->OvuPtr = ovu;
        EvPntr e = InsertEvent(slot, 126, 0, 0, 0, 0, false);
        SetEventPayload(e, w);
      }
      continue;
    }
    Song.TrackVars->TrackType[t] = 1;
    Song.TrackVars->Channel[t] = static_cast<uint8_t>((t - 1) % 16 + 1);
    // Eight notes and twelve controllers a second.
    for (int32_t tick = 0; tick < endTick; tick += 120)
      InsertEvent(t, 0x90, static_cast<uint8_t>(36 + rnd() % 48), 90, tick, 100, false);
    for (int32_t tick = 0; tick < endTick; tick += 80)
      InsertEvent(t, 0xB0, 7, static_cast<uint8_t>(rnd() % 128), tick, 0, false);
  }
}

// The songs the cases run on.
enum class TSong { Mixed, Audio, AudioParts };

struct TBench {
  explicit TBench(TSong song) : Which(song) {
    if (song == TSong::Mixed) BuildSong();
    else BuildAudioSong(song == TSong::AudioParts);
    w = std::make_unique<TArrangerWindow>();
    w->resize(1920, 1080);
    w->show();
    QApplication::processEvents();
    image = QImage(w->size(), QImage::Format_RGB32);
  }
  TSong Which;
  std::unique_ptr<TArrangerWindow> w;
  QImage image;
};

// Made on first use and destroyed in main, while the application still exists.
std::unique_ptr<TBench> g_bench;

// The window on the mixed song, or on an audio song.
TBench& Bench(TSong song) {
  if (!g_bench || g_bench->Which != song) {
    g_bench.reset();
    for (int t = 0; t <= kTrackSlotCount; ++t) TrackNames[t].clear();
    g_bench = std::make_unique<TBench>(song);
  }
  return *g_bench;
}
TBench& Bench(bool audio = false) { return Bench(audio ? TSong::Audio : TSong::Mixed); }

// The scroll position of a place in the song: 0 the start, 1 the middle,
// 2 two pages before the end (a page forward stays inside the song).
int PlaceValue(TBench& b, int64_t place) {
  const int max = b.w->OvuScrollBar->maximum(), page = b.w->HScrollPerScreen;
  if (place == 0) return 0;
  if (place == 1) return max / 2;
  return std::max(0, max - 2 * page);
}

void GoTo(TBench& b, int value) {
  b.w->OvuScrollBar->setValue(value);
  QApplication::processEvents();
  b.w->render(&b.image);
}

void SetPlaceLabel(benchmark::State& state) {
  static const char* kNames[] = {"start", "middle", "end"};
  state.SetLabel(kNames[std::clamp<int64_t>(state.range(0), 0, 2)]);
}

// Everything drawn again from the song (what an edit notice costs).
void FullRepaint(benchmark::State& state, bool audio) {
  TBench& b = Bench(audio);
  GoTo(b, PlaceValue(b, state.range(0)));
  for (auto _ : state) {
    b.w->BlastTheEntireOVUScreen();
    b.w->render(&b.image);
    benchmark::DoNotOptimize(b.image.bits());
  }
  SetPlaceLabel(state);
  state.counters["rows"] = b.w->BottomTrack - b.w->TopTrack + 1;
  state.counters["notes"] = static_cast<double>(b.w->PaintState.VisibleNotes.size());
}
void BM_FullRepaint(benchmark::State& state) { FullRepaint(state, false); }
BENCHMARK(BM_FullRepaint)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The window rendered with nothing changed: the floor under the others (the
// strips, the lanes' picture copied, the marker).
void RenderUnchanged(benchmark::State& state, bool audio) {
  TBench& b = Bench(audio);
  GoTo(b, 0);
  for (auto _ : state) {
    b.w->render(&b.image);
    benchmark::DoNotOptimize(b.image.bits());
  }
}
void BM_RenderUnchanged(benchmark::State& state) { RenderUnchanged(state, false); }
BENCHMARK(BM_RenderUnchanged)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// A page forward and back in turn, each shown: no column of the new page was
// on the old one.
void OnePageScroll(benchmark::State& state, bool audio) {
  TBench& b = Bench(audio);
  const int base = PlaceValue(b, state.range(0));
  GoTo(b, base);
  QScrollBar* bar = b.w->OvuScrollBar;
  bool forward = true;
  for (auto _ : state) {
    bar->triggerAction(forward ? QAbstractSlider::SliderPageStepAdd : QAbstractSlider::SliderPageStepSub);
    forward = !forward;
    b.w->render(&b.image);
    benchmark::DoNotOptimize(b.image.bits());
  }
  SetPlaceLabel(state);
}
void BM_OnePageScroll(benchmark::State& state) { OnePageScroll(state, false); }
BENCHMARK(BM_OnePageScroll)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// An eighth of a page forward and back in turn (a click on the bar's arrow).
void ArrowScroll(benchmark::State& state, bool audio) {
  TBench& b = Bench(audio);
  GoTo(b, PlaceValue(b, state.range(0)) + 1);
  QScrollBar* bar = b.w->OvuScrollBar;
  bool forward = true;
  for (auto _ : state) {
    bar->triggerAction(forward ? QAbstractSlider::SliderSingleStepAdd : QAbstractSlider::SliderSingleStepSub);
    forward = !forward;
    b.w->render(&b.image);
    benchmark::DoNotOptimize(b.image.bits());
  }
  SetPlaceLabel(state);
}
void BM_ArrowScroll(benchmark::State& state) { ArrowScroll(state, false); }
BENCHMARK(BM_ArrowScroll)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The audio song (run after the cases above: the song is built once).
void BM_AudioFullRepaint(benchmark::State& state) { FullRepaint(state, true); }
BENCHMARK(BM_AudioFullRepaint)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
void BM_AudioRenderUnchanged(benchmark::State& state) { RenderUnchanged(state, true); }
BENCHMARK(BM_AudioRenderUnchanged)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
void BM_AudioOnePageScroll(benchmark::State& state) { OnePageScroll(state, true); }
BENCHMARK(BM_AudioOnePageScroll)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
void BM_AudioArrowScroll(benchmark::State& state) { ArrowScroll(state, true); }
BENCHMARK(BM_AudioArrowScroll)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// A row down and back up in turn (the scroll bar's arrow), each shown.
void RowScroll(benchmark::State& state, TSong song) {
  TBench& b = Bench(song);
  GoTo(b, PlaceValue(b, state.range(0)));
  b.w->NewTopTrack(1);
  bool down = true;
  for (auto _ : state) {
    b.w->NewTopTrack(down ? 2 : 1);
    down = !down;
    b.w->render(&b.image);
    benchmark::DoNotOptimize(b.image.bits());
  }
  SetPlaceLabel(state);
}
void BM_AudioRowScroll(benchmark::State& state) { RowScroll(state, TSong::Audio); }
BENCHMARK(BM_AudioRowScroll)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// A click on another track's name (it becomes the current track), shown.
void BM_AudioCurrentTrack(benchmark::State& state) {
  TBench& b = Bench(true);
  GoTo(b, PlaceValue(b, 1));
  b.w->NewTopTrack(1);
  int32_t t = 1;
  for (auto _ : state) {
    t = t == 1 ? 2 : 1;
    b.w->SelectCurrentTrack(t);
    b.w->render(&b.image);
    benchmark::DoNotOptimize(b.image.bits());
  }
}
BENCHMARK(BM_AudioCurrentTrack)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The accompaniment's song (built last).
void BM_AudioPartsRowScroll(benchmark::State& state) { RowScroll(state, TSong::AudioParts); }
BENCHMARK(BM_AudioPartsRowScroll)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
  vx::bench::BenchHome("vx_tracks_paint_bench");
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_bench.reset();
  return 0;
}

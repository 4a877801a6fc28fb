// The piano roll on a long track: 100,000 notes (two every 120 ticks at 480
// ticks per quarter, lengths of an eighth to a half) and, for comparison, a
// track of its first 1,000 notes. The note pane is 1600 x 780 and the
// velocity lane 1600 x 120 (1600 x 900 together). Times a full repaint of
// both at the two zoom limits (at the song's start, middle and end) and
// zoomed to the whole song, a scroll step at the end of each track and the
// hit test there. Run on one core, e.g. taskset -c 0 build/piano_roll_paint_bench.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "settings/main_options.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "views/midi/ui/piano_roll_paint.h"

namespace {

using namespace vx;

constexpr int kBigTrack = 1, kSmallTrack = 2;
constexpr int kWidth = 1600, kPaneHeight = 780, kLaneHeight = 120;

void BuildSong() {
  AllocateSharedRecords();
  InitTempoMap();
  InitMeterMap();
  ResetEventLists();
  Song.TempoVars->PPQ = 480;
  MainOptions.SetSmallInt(MainOpt::BarNumberOffset, 0);
  uint32_t seed = 2024;
  auto rnd = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int i = 0; i < 100000; ++i) {
    const auto pitch = static_cast<uint8_t>(36 + (rnd() >> 8) % 60);
    const auto dur = static_cast<uint16_t>(240 * (1 + (rnd() >> 8) % 4));
    const int32_t tick = (i / 2) * 120;
    InsertEvent(kBigTrack, 0x90, pitch, static_cast<uint8_t>(40 + i % 80), tick, dur, false);
    if (i < 1000) InsertEvent(kSmallTrack, 0x90, pitch, static_cast<uint8_t>(40 + i % 80), tick, dur, false);
  }
  Song.TimeVars->EndTick = 50000 * 120 + 1000;
}

struct TBench {
  TBench() : pane(kWidth, kPaneHeight, QImage::Format_RGB32), lane(kWidth, kLaneHeight, QImage::Format_RGB32) {
    BuildSong();
    roll.HorzTickPixelsPerScreen = kWidth;
    roll.VertNotePixelsPerScreen = kPaneHeight;
    roll.CtrlBot = kLaneHeight;
    roll.CtrlRight = kWidth;
    roll.VertPixelsPerNote = 7;
    roll.VertTopNote = 100;
  }
  // A full repaint of the note pane and the lane.
  void Paint() {
    {
      QPainter p(&pane);
      PaintNotesPane(p, roll, pane.size(), lit);
    }
    QPainter p(&lane);
    PaintCtrlLane(p, roll, lane.size());
  }
  // The view of a track at a zoom (ticks per pixel; 0: the whole song) with
  // its left edge at a fraction of the track's length.
  void View(int track, double ticksPerPixel, double where) {
    roll.TrackNumber = track;
    if (ticksPerPixel == 0) {
      roll.SelectAllNotes();
      roll.SelZoom();
      roll.SelectOnly(nullptr);
      roll.VertPixelsPerNote = 7;
      roll.VertTopNote = 100;
    } else {
      roll.TicksPerPixel = ticksPerPixel;
    }
    const int32_t last = Song.TrackEventTails[track]->TimeStamp;
    roll.SetUpNoteDispVars();
    const int32_t left = ticksPerPixel == 0 ? 0 : static_cast<int32_t>(where * (last - roll.HorzTicksPerScreen));
    roll.SetLeftSideTick(std::max(0, left));
  }
  TPianoRollCore roll;
  QImage pane, lane;
  std::set<const EvRec*> lit;
};

TBench& Bench() {
  static TBench b;
  return b;
}

int NotesOnScreen(TPianoRollCore& roll) {
  int n = 0;
  for (EvPntr e = roll.FirstEventReaching(roll.LeftSideTick); e && e->TimeStamp <= roll.RightSideTick; e = e->next)
    n += e->TimeStamp + e->Dur >= roll.LeftSideTick;
  return n;
}

// Arguments: zoom (0 zoomed in to the limit, 1 zoomed out to the limit, 2 the
// whole song) and where (0 start, 1 middle, 2 end).
void BM_FullRepaint(benchmark::State& state) {
  TBench& b = Bench();
  const double zoom[] = {480 * 0.0625 / 120, 480 * 16.0 / 120, 0};
  b.View(kBigTrack, zoom[state.range(0)], state.range(1) * 0.5);
  for (auto _ : state) {
    b.Paint();
    benchmark::DoNotOptimize(b.pane.bits());
  }
  state.counters["notes"] = NotesOnScreen(b.roll);
}
BENCHMARK(BM_FullRepaint)
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->Args({2, 0})
    ->ArgNames({"zoom", "where"})
    ->Unit(benchmark::kMillisecond);

// One small scroll step back and forth at the end of the track, repainted.
// Argument: the track (1: 100,000 notes, 2: 1,000 notes).
void BM_ScrollStepAtTheEnd(benchmark::State& state) {
  TBench& b = Bench();
  b.View(static_cast<int>(state.range(0)), 480 * 2.0 / 120, 1);
  const int32_t left = b.roll.LeftSideTick, step = b.roll.HorzSmallChange;
  bool forth = false;
  for (auto _ : state) {
    forth = !forth;
    b.roll.SetLeftSideTick(forth ? left - step : left);
    b.Paint();
    benchmark::DoNotOptimize(b.pane.bits());
  }
  state.counters["notes"] = NotesOnScreen(b.roll);
}
BENCHMARK(BM_ScrollStepAtTheEnd)->Arg(kBigTrack)->Arg(kSmallTrack)->ArgName("track")->Unit(benchmark::kMicrosecond);

// The hit test over the middle of the view at the end of the track (a scroll
// step first, as a pointer moving over a scrolled view meets it).
void BM_HitTestAtTheEnd(benchmark::State& state) {
  TBench& b = Bench();
  b.View(static_cast<int>(state.range(0)), 480 * 2.0 / 120, 1);
  const int32_t left = b.roll.LeftSideTick, step = b.roll.HorzSmallChange;
  bool forth = false, hit = false;
  for (auto _ : state) {
    forth = !forth;
    b.roll.SetLeftSideTick(forth ? left - step : left);
    for (int y = 0; y < kPaneHeight; y += 7) {
      TPianoRollCore::TcursNoteInfo info;
      info.CurCursX = kWidth / 2;
      info.CurCursY = y + 3;
      hit |= b.roll.IsCursorOverNote(info);
    }
    benchmark::DoNotOptimize(hit);
  }
}
BENCHMARK(BM_HitTestAtTheEnd)->Arg(kBigTrack)->Arg(kSmallTrack)->ArgName("track")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

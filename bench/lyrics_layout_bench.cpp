// The lyrics window on a long lyric track: 5,000 syllables (one a beat, with
// its note, a line break every eight and a paragraph every 32) and a chord on
// every beat, shown with chord symbols in a 900 x 600 window of a 31-pixel
// bold serif. Times a full layout and repaint (into an image) at the song's
// start, middle and end, and following playback (UpdateLocation) while the
// window scrolls there; and the jukebox's parse of a 100,000-character
// play-list text whose wild cards expand over a folder of 3,000 files.
// Run on one core, e.g. taskset -c 0 build/lyrics_layout_bench.
#include <benchmark/benchmark.h>

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <filesystem>
#include <fstream>

#include "bench/bench_temp_folder.h"
#include "song/chord_codes.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/song_chords.h"
#include "song/tempo_map.h"
#include "song/text_pool.h"
#include "views/performance/jukebox.h"
#include "views/performance/lyrics_layout.h"

namespace {

using namespace vx;

constexpr int kSyllables = 5000;
constexpr int kWidth = 900, kHeight = 600;

void BuildSong() {
  AllocateSharedRecords();
  InitTempoMap();
  InitMeterMap();
  ResetEventLists();
  InitTextPool();
  ClearTextPool();
  ClearSongChordArrays();
  Song.TempoVars->PPQ = 120;
  const char* const words[] = {"Hel-", "lo", "sing", "a-", "long", "with", "me", "to-", "night"};
  for (int i = 0; i < kSyllables; ++i) {
    const int32_t tick = i * 120;
    InsertEvent(1, 0x90, static_cast<uint8_t>(60 + i % 12), 100, tick, 100, false);
    std::string text = words[i % 9];
    if (i % 32 == 31) text += "//";
    else if (i % 8 == 7) text += "/";
    EvPntr e = InsertEvent(1, 127, 0, 0, tick, 0, false);
    e->Dur = AddPoolText(text);
  }
  const char* const chords[] = {"C", "Am", "F", "G7", "Dm7", "E7"};
  for (int beat = 0; beat < kSyllables && beat <= kLastChordSlotIndex; ++beat) {
    uint16_t a = 0, b = 0;
    ParseChordText(chords[beat % 6], a, b);
    SongChords[beat] = a;
  }
  UpdateLastChordSlot();
  Song.TimeVars->EndTick = kSyllables * 120;
}

struct TBench {
  TBench() : image(kWidth, kHeight, QImage::Format_RGB32) {
    BuildSong();
    font.setFamily(QStringLiteral("Liberation Serif"));
    font.setPixelSize(31);
    font.setBold(true);
    const QFontMetrics fm(font);
    layout.Env.TextWidth = [fm](const std::string& s) {
      return static_cast<int32_t>(fm.horizontalAdvance(QString::fromUtf8(s.c_str())));
    };
    layout.Env.FontHeight = fm.height();
    layout.Env.ShowChords = true;
    layout.Env.DefaultBarsPerRow = 2;
    layout.Env.Ppq = 120;
    layout.Env.SongEnd = Song.TimeVars->EndTick;
    layout.WClient = kWidth + 1;
    layout.HClient = kHeight + 1;
  }
  void Paint(int32_t now) {
    QPainter p(&image);
    p.fillRect(image.rect(), Qt::white);
    p.setFont(font);
    for (const TLyricDraw& d : layout.PaintPlan(now)) {
      p.setPen(d.What == TLyricDraw::Highlight ? Qt::blue : Qt::black);
      p.drawText(QRect(d.X, d.Y, kWidth, layout.FontMetricsHeight), Qt::AlignLeft | Qt::AlignTop,
                 QString::fromUtf8(d.Str.c_str()));
    }
  }
  QImage image;
  QFont font;
  TLyricsLayout layout;
};

TBench& Bench() {
  static TBench bench;
  return bench;
}

int32_t At(int64_t where) { return static_cast<int32_t>((kSyllables - 40) * 120 * where / 2); }

// A full layout from the position and its repaint (WM_USER+1).
void BM_LyricsUpdateScreenAndPaint(benchmark::State& state) {
  TBench& b = Bench();
  const int32_t now = At(state.range(0));
  for (auto _ : state) {
    b.layout.UpdateScreen(now);
    b.Paint(now);
  }
  state.counters["items"] = b.layout.LyricCounter;
}
BENCHMARK(BM_LyricsUpdateScreenAndPaint)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Following playback over eight beats in 10-tick steps (the position
// displays' pace at 120 BPM), scrolling line by line, and a repaint at each
// step that asked for one.
void BM_LyricsUpdateLocationScrolling(benchmark::State& state) {
  TBench& b = Bench();
  const int32_t from = At(state.range(0));
  int64_t steps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    b.layout.UpdateScreen(from);
    state.ResumeTiming();
    for (int32_t now = from; now < from + 8 * 120; now += 10) {
      const TLyricFollow f = b.layout.UpdateLocation(now, true);
      if (f == TLyricFollow::Rebuild) b.layout.UpdateScreen(now);
      if (f != TLyricFollow::Nothing) b.Paint(now);
      ++steps;
    }
  }
  state.counters["per_step_us"] =
      benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LyricsUpdateLocationScrolling)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A 100,000-character play-list text: two wild-card entries over the whole
// folder, then entries naming its files one by one.
void BM_JukeboxParsePlayList(benchmark::State& state) {
  static const std::string folder = [] {
    const std::string dir = bench::BenchTempFolder("vx_jukebox_bench") + "songs/";
    std::filesystem::create_directories(dir);
    for (int i = 0; i < 3000; ++i) {
      const std::string name = dir + "song " + std::to_string(i) + (i % 2 ? ".mid" : ".SEQ");
      if (!std::filesystem::exists(name)) std::ofstream(name) << 'x';
    }
    return dir;
  }();
  std::string text = "*.MID;*.seq;";
  for (int i = 0; text.size() < 100000; i = (i + 1) % 3000)
    text += folder + "song " + std::to_string(i) + (i % 2 ? ".mid;" : ".SEQ;");
  text.resize(100000);
  for (auto _ : state) {
    TJukebox box;
    box.ListText = text;
    benchmark::DoNotOptimize(box.ParsePlayListText(folder));
    state.counters["songs"] = static_cast<double>(box.SongPaths.size());
  }
}
BENCHMARK(BM_JukeboxParsePlayList)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// Filtering the list chooser: 20,000 preset names with memos, narrowed by a
// two-word filter as the user types it (each keystroke refilters).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "accompaniment/list_chooser.h"

namespace {

void BM_FilterTwentyThousandByTwoWords(benchmark::State& state) {
  const char* kinds[] = {"Piano", "Strings", "Brass", "Jazz Guitar", "Nylon Guitar", "Choir", "Organ", "Bass"};
  const char* moods[] = {"bright", "warm", "dark", "soft brush", "punchy", "airy"};
  std::vector<std::string> items, memos;
  for (int i = 0; i < 20000; ++i) {
    items.push_back("ORRERY " + std::to_string(i) + " " + kinds[i % 8] + " " + std::to_string(i % 97));
    memos.push_back(std::string("A ") + moods[i % 6] + " sample of " + kinds[(i / 8) % 8] + ", recorded close.");
  }
  size_t shown = 0;
  for (auto _ : state) {
    const vx::TChooserRows rows = vx::FilterChooserRows(items, memos, "jazz, brush", 17);
    shown = rows.Items.size();
    benchmark::DoNotOptimize(rows);
  }
  state.counters["shown"] = static_cast<double>(shown);
}
BENCHMARK(BM_FilterTwentyThousandByTwoWords)->Unit(benchmark::kMillisecond);

}  // namespace

// The plug-in host's cost per block of 4,096 frames at 44.1 kHz, reported as
// a ratio to real time (counter "rt_ratio": processing time / block length):
// 64 streaming track groups whose slots are all bypassed (the host's own
// overhead: conversions and chunking), and one group with a three-effect swh
// chain.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench/bench_temp_folder.h"
#include "platform/plugins/lv2_host.h"
#include "plugins/plugin_host.h"

namespace vx {
namespace {

// The host's plug-in lists go to the run's private folder.
const std::string& kHome = bench::BenchHome("vx_plugin_host_bench");

constexpr int kFrames = 4096;
constexpr double kBlockSeconds = kFrames / 44100.0;

void Report(benchmark::State& state) {
  state.counters["rt_ratio"] =
      benchmark::Counter(double(state.iterations()) * kBlockSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BypassedGroups(benchmark::State& state) {
  TransformGraphVars.DirectShowAvailable = Lv2WorldAvailable() ? 1 : 0;
  TPluginHost host;
  host.SetInOutFormats(1, 3, 44100, 44100);
  for (int g = 1; g <= 64 && g <= 48; ++g) {
    host.ChangePlugIn(g, 0, "http://plugin.org.uk/swh-plugins/amp", "");
    host.Group(g)->SetBypass(0, true);
  }
  for (int g = 51; g <= 66; ++g) {
    host.ChangePlugIn(g, 0, "http://plugin.org.uk/swh-plugins/amp", "");
    host.Group(g)->SetBypass(0, true);
  }
  host.StartStreaming(0, 0, true);
  std::vector<float> buf(kFrames * 2);
  for (auto _ : state) {
    for (int g : {1, 51}) {
      for (int i = 0; i < (g == 1 ? 48 : 16); ++i) {
        int32_t n = g == 1 ? kFrames * 2 : kFrames * 8;
        host.Transform(buf.data(), n, kFrames * 8, g + i);
      }
    }
    benchmark::DoNotOptimize(buf.data());
  }
  Report(state);
}
BENCHMARK(BypassedGroups)->Unit(benchmark::kMicrosecond);

void SwhChain(benchmark::State& state) {
  TransformGraphVars.DirectShowAvailable = Lv2WorldAvailable() ? 1 : 0;
  TPluginHost host;
  host.SetInOutFormats(3, 3, 44100, 44100);
  host.SetTrackInputNumChans(2, 51);
  host.ChangePlugIn(51, 0, "http://plugin.org.uk/swh-plugins/dj_eq", "");
  host.ChangePlugIn(51, 1, "http://plugin.org.uk/swh-plugins/amp", "");
  host.ChangePlugIn(51, 2, "http://plugin.org.uk/swh-plugins/dcRemove", "");
  host.StartStreaming(0, 0, true);
  std::vector<float> buf(kFrames * 2);
  for (size_t i = 0; i < buf.size(); ++i) buf[i] = 0.3f * std::sin(0.01f * float(i));
  for (auto _ : state) {
    int32_t n = kFrames * 8;
    host.Transform(buf.data(), n, kFrames * 8, 51);
    benchmark::DoNotOptimize(buf.data());
  }
  Report(state);
}
BENCHMARK(SwhChain)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vx

// The video window's picture work for one 1280 x 720 frame: decoding the next
// frame of an H.264 file and scaling it to 32-bit RGB, as the window's worker
// thread does, at the picture's own size and at a smaller window's. One frame
// must take well under a frame's time at 30 fps (33.3 ms) on one core; run
// pinned to one core (taskset -c 1) to see that.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "bench/bench_temp_folder.h"
#include "platform/media/media_video.h"

namespace {

// 10 s of ffmpeg's moving test picture at 1280 x 720, 30 fps.
const std::string& Video() {
  static const std::string path = [] {
    const std::string f = vx::bench::BenchTempFolder("video_frame_bench") + "hd.mp4";
    std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=s=1280x720:r=30:d=10 -c:v libx264 -pix_fmt yuv420p '" + f +
                 "'").c_str());
    return f;
  }();
  return path;
}

void DecodeAndScale(benchmark::State& state, int width, int height) {
  vx::media::TVideoDecoder decoder;
  if (decoder.Open(Video()) != 0 || decoder.Info().Width != 1280) {
    state.SkipWithError("the test video could not be made or opened (ffmpeg with libx264 needed)");
    return;
  }
  vx::media::TVideoFrame frame;
  for (auto _ : state) {
    if (!decoder.ReadFrame(frame, width, height)) {
      state.PauseTiming();
      decoder.Seek(0);
      state.ResumeTiming();
      if (!decoder.ReadFrame(frame, width, height)) {
        state.SkipWithError("no frame after a seek to the start");
        return;
      }
    }
    benchmark::DoNotOptimize(frame.Pixels.data());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_VideoFrame1280x720(benchmark::State& state) { DecodeAndScale(state, 0, 0); }
BENCHMARK(BM_VideoFrame1280x720)->Unit(benchmark::kMillisecond);

void BM_VideoFrame1280x720To960x540(benchmark::State& state) { DecodeAndScale(state, 960, 540); }
BENCHMARK(BM_VideoFrame1280x720To960x540)->Unit(benchmark::kMillisecond);

}  // namespace

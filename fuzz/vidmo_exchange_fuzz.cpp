// Arbitrary bytes as the chord video's exchange files: the request the video
// maker reads (and the picture of each of its frames), the answer the program
// reads, and a BMP picture of the images folder.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_files.h"

#include "chords/vidmo/vidmo_exchange.h"
#include "chords/vidmo/vidmo_run.h"

using namespace vx::vidmo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string picture = vx_fuzz::FuzzHome() + "image.bmp";
  const std::string text(reinterpret_cast<const char*>(data), size);
  TVidmoRequest request;
  std::string error;
  if (ParseRequest(text, request, error) && request.FrameDurationMs > 0) {
    const int64_t frames = request.DurationMs / request.FrameDurationMs;
    for (int64_t k = 0; k <= frames && k < 4096; k += 1 + frames / 64)
      (void)ImageForFrame(request.Images, k, request.FrameDurationMs);
  }
  const TVidmoResult result = ParseResult(text);
  (void)EncoderForHandle(result.Codecs.empty() ? std::string() : result.Codecs.back().Handle);
  if (!vx_fuzz::WriteFuzzFile(picture, data, size)) return 0;
  int32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;
  if (ReadBmp(picture, width, height, pixels, error) && pixels.size() != size_t(width) * size_t(height) * 4)
    __builtin_trap();
  return 0;
}

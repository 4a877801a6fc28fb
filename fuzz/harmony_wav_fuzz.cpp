// Arbitrary bytes as the voice recording the harmony engine reads from a file:
// the header is described and every frame read in the blocks the engine
// takes, then read again after a seek back into the data. None may crash or
// read past the file or the block buffers.
#include <cstdint>
#include <string>

#include "fuzz_files.h"

#include "harmony/wav_access.h"

namespace {

constexpr int32_t kBlock = 256;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = vx_fuzz::FuzzHome() + "voice.wav";
  if (!vx_fuzz::WriteFuzzFile(path, data, size)) return 0;
  vx::THarmonyWavStream desc;
  if (!vx::OpenWavForReading(0, path, false, desc)) return 0;
  static float ch[4][kBlock];
  float* const chans[4] = {ch[0], ch[1], ch[2], ch[3]};
  static uint8_t scratch[kBlock * 4 * 4];
  while (vx::ReadWavFrames(0, kBlock, desc, chans, scratch) > 0) {
  }
  if (vx::SeekWavFrame(0, desc.Frames / 2, desc)) vx::ReadWavFrames(0, kBlock, desc, chans, scratch);
  vx::CloseWav(0);
  return 0;
}

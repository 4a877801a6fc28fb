/*
 * Ramps the first samples of a wave file's data up from silence and the last ones down towards it,
 * directly in the file. FadeWaveFileEdges gets the layout from ReadWaveFileInfo, which shows its
 * own messages on failure, takes the length from WaveFadeLength and runs RampInPlace for each edge
 * asked for. The ramp counts samples, not frames, so the channels of one frame get slightly
 * different gains.
 */
#include "audio/base/wave_fades.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "audio/base/wave_file.h"

namespace vx {

namespace {

double SampleToFloat(const uint8_t* p, int bytes) {
  if (bytes == 2) return static_cast<int16_t>(p[0] | (p[1] << 8)) / 32768.0;
  int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
  // Bit 23 is the sign: 0xFFFFFF becomes -1 once 0x1000000 is taken off.
  if (v & 0x800000) v -= 0x1000000;
  return v / 8388608.0;
}

void FloatToSample(double f, uint8_t* p, int bytes) {
  if (bytes == 2) {
    const int32_t v = static_cast<int32_t>(std::clamp(std::lround(f * 32768.0), -32768L, 32767L));
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    return;
  }
  const int32_t v = static_cast<int32_t>(std::clamp(std::lround(f * 8388608.0), -8388608L, 8388607L));
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
}

// Reads count samples at a data position, applies the gain ramp, writes them back.
bool RampInPlace(FILE* f, int64_t position, int32_t count, int bytes, bool in) {
  std::vector<uint8_t> buf(static_cast<size_t>(count) * bytes);
  if (std::fseek(f, static_cast<long>(position), SEEK_SET) != 0) return false;
  if (std::fread(buf.data(), 1, buf.size(), f) != buf.size()) return false;
  for (int32_t i = 0; i < count; ++i) {
    // For 256 samples, fading in runs from 0 to 255/256 and fading out from 1 to 1/256.
    const double gain = in ? static_cast<double>(i) / count : 1.0 - static_cast<double>(i) / count;
    uint8_t* p = buf.data() + static_cast<size_t>(i) * bytes;
    FloatToSample(SampleToFloat(p, bytes) * gain, p, bytes);
  }
  // An update stream needs a seek between reading and writing; this one also returns to the start
  // of the samples.
  if (std::fseek(f, static_cast<long>(position), SEEK_SET) != 0) return false;
  return std::fwrite(buf.data(), 1, buf.size(), f) == buf.size() && std::fflush(f) == 0;
}

}  // namespace

int32_t WaveFadeLength(int32_t sampleRate, int64_t dataSize, int bytesPerSample) {
  if (bytesPerSample <= 0) return 0;
  int64_t n = std::lround(sampleRate / 44100.0 * 256);
  n = std::min<int64_t>(n, 256);
  // Half the data at most, so the two fades cannot overlap: 400 bytes of 16-bit data allow 100
  // samples.
  n = std::min<int64_t>(n, (dataSize / 2) / bytesPerSample);
  return static_cast<int32_t>(std::max<int64_t>(n, 0));
}

bool FadeWaveFileEdges(const std::string& fileName, bool fadeIn, bool fadeOut, int64_t headerOffset) {
  WaveFileInfoRec info{};
  if (!ReadWaveFileInfo(fileName, info, headerOffset)) return false;
  const int bytes = info.Bits / 8;
  if (bytes != 2 && bytes != 3) return false;
  FILE* f = std::fopen(fileName.c_str(), "r+b");
  if (!f) return false;
  const int32_t n = WaveFadeLength(info.SampleRate, info.DataSize, bytes);
  bool ok = true;
  if (n >= 8) {
    if (fadeIn) ok = RampInPlace(f, info.DataOffset, n, bytes, true);
    if (ok && fadeOut) {
      // Leaves out a trailing partial sample: 1001 bytes of 16-bit data end after 1000.
      const int64_t end = info.DataOffset + (static_cast<int64_t>(info.DataSize) / bytes) * bytes;
      ok = RampInPlace(f, end - static_cast<int64_t>(n) * bytes, n, bytes, false);
    }
  }
  std::fclose(f);
  return ok;
}

}  // namespace vx

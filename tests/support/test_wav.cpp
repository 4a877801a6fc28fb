/*
 * Builds 16-bit sample bytes and PCM WAV files in memory, and parses WAV files back into their
 * format and data. Both directions go through a pair of little-endian helpers, so the result does
 * not depend on the host's byte order.
 */
#include "tests/support/test_wav.h"

#include <random>

#include "tests/support/test_home.h"

namespace vx::test {

namespace {

void PutLe(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += char(uint8_t(v >> (8 * i)));
}

uint32_t Le(const std::string& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v |= uint32_t(uint8_t(b[at + size_t(i)])) << (8 * i);
  return v;
}

}  // namespace

std::string PcmWav(const std::string& data, int channels, int rate, int bits) {
  const uint32_t align = uint32_t(channels * bits / 8);
  std::string h = "RIFF";
  // The RIFF size leaves out its own 8 bytes: 100 stereo 16-bit frames are 400 data bytes, giving
  // 436 here and a 444-byte file.
  PutLe(h, uint32_t(36 + data.size()), 4);
  h += "WAVEfmt ";
  PutLe(h, 16, 4);
  PutLe(h, 1, 2);
  PutLe(h, uint32_t(channels), 2);
  PutLe(h, uint32_t(rate), 4);
  PutLe(h, uint32_t(rate) * align, 4);
  PutLe(h, align, 2);
  PutLe(h, uint32_t(bits), 2);
  h += "data";
  PutLe(h, uint32_t(data.size()), 4);
  return h + data;
}

std::string Int16Bytes(const int16_t* samples, size_t count) {
  std::string out;
  out.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) PutLe(out, uint16_t(samples[i]), 2);
  return out;
}

std::string NoiseBytes(size_t frames, int channels, uint32_t seed, int amplitude, bool silent) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> d(-amplitude, amplitude);
  std::string data;
  data.reserve(frames * size_t(channels) * 2);
  // The same seed repeats the same samples; silence draws nothing from the generator.
  for (size_t i = 0; i < frames * size_t(channels); ++i) PutLe(data, uint16_t(silent ? 0 : int16_t(d(rng))), 2);
  return data;
}

bool ReadWav(const std::string& path, TWav& w, std::string& why) {
  const std::string b = ReadFileBytes(path);
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return why = "no RIFF", false;
  // Trailing bytes after the RIFF chunk fail here too.
  if (Le(b, 4, 4) + 8 != b.size())
    return why = "RIFF size " + std::to_string(Le(b, 4, 4)) + " for " + std::to_string(b.size()), false;
  for (size_t at = 12; at + 8 <= b.size();) {
    const uint32_t size = Le(b, at + 4, 4);
    if (b.compare(at, 4, "fmt ") == 0) {
      // Offsets count from the chunk's tag: 8 bytes of tag and size, then 16 of format fields, so
      // the extra size sits at 24.
      if (size == 18 && Le(b, at + 24, 2) != 0) return why = "format extra size not 0", false;
      w.Channels = int(Le(b, at + 10, 2));
      w.Rate = int(Le(b, at + 12, 4));
      w.Bits = int(Le(b, at + 22, 2));
    } else if (b.compare(at, 4, "data") == 0) {
      if (at + 8 + size > b.size()) return why = "data past the end", false;
      w.Data = b.substr(at + 8, size);
      // Reading ends at the data chunk, so the format fields are filled only by a format chunk in
      // front of it.
      return true;
    }
    // Chunks are padded to even length: one of size 5 advances 14 bytes.
    at += 8 + size + (size & 1);
  }
  return why = "no data chunk", false;
}

}  // namespace vx::test

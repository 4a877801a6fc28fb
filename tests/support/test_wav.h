#pragma once
// WAV fixtures for tests: canonical PCM files made from raw sample bytes, a
// strict reader for the files the program writes, and a fixed noise draw.
#include <cstdint>
#include <string>

namespace vx::test {

// A 44-byte canonical PCM header before the little-endian sample bytes.
std::string PcmWav(const std::string& data, int channels = 1, int rate = 44100, int bits = 16);

// 16-bit samples as little-endian bytes.
std::string Int16Bytes(const int16_t* samples, size_t count);

// 16-bit noise (a fixed draw from seed) of frames * channels samples; silent
// gives zeros of the same length.
std::string NoiseBytes(size_t frames, int channels, uint32_t seed, int amplitude, bool silent = false);

struct TWav {
  int Channels = 0, Rate = 0, Bits = 0;
  std::string Data;
};

// Reads a PCM WAV strictly: the RIFF size must match the file, the data chunk
// must lie inside it, and an 18-byte format chunk must carry extra size 0.
bool ReadWav(const std::string& path, TWav& w, std::string& why);

}  // namespace vx::test

/*
 * Builds interleaved 16-bit samples, serialises them as PCM WAV files and estimates the pitch of
 * audio. Sine's output can go straight to WriteWav16 when both get the same channel count and
 * rate, and MeasureHz reads one channel of such a buffer through its stride. The helpers share no
 * state, and removing the folder FreshDir makes is left to the caller.
 */
#pragma once
// Small WAV fixtures for the beat-map tests, written into a fresh folder.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vx::test {

inline std::string FreshDir(const std::string& tag) {
  std::string tmpl = (std::filesystem::temp_directory_path() / ("vxbm_" + tag + "_XXXXXX")).string();
  // mkdtemp overwrites the X's in place, so it needs this writable buffer; a failure gives an
  // empty string.
  char* p = mkdtemp(tmpl.data());
  return p ? std::string(p) : std::string();
}

inline void PutLE(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s.push_back(char(uint8_t(v >> (8 * i))));
}

// A 16-bit PCM WAV; claimFrames > 0 makes the data chunk claim that many.
inline void WriteWav16(const std::string& path, const std::vector<int16_t>& samples, int channels, int rate,
                       uint32_t claimFrames = 0) {
  std::string s = "RIFF";
  const uint32_t data = uint32_t(samples.size() * 2);
  PutLE(s, 36 + data, 4);
  s += "WAVEfmt ";
  PutLE(s, 16, 4);
  PutLE(s, 1, 2);
  PutLE(s, uint32_t(channels), 2);
  PutLE(s, uint32_t(rate), 4);
  PutLE(s, uint32_t(rate * channels * 2), 4);
  PutLE(s, uint32_t(channels * 2), 2);
  PutLE(s, 16, 2);
  s += "data";
  // Only this size field follows claimFrames: 1,000 stereo frames claim 4,000 bytes, while the
  // RIFF size and the samples keep their real length.
  PutLE(s, claimFrames ? claimFrames * uint32_t(channels) * 2 : data, 4);
  s.append(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
  std::ofstream(path, std::ios::binary) << s;
}

inline std::vector<int16_t> Sine(int frames, int channels, double hz, double amp, int rate = 44100) {
  std::vector<int16_t> v(size_t(frames) * size_t(channels));
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      v[size_t(i) * size_t(channels) + size_t(c)] = int16_t(std::lrint(amp * std::sin(2 * M_PI * hz * i / rate)));
  return v;
}

// Frequency by counting rising zero crossings over a stretch of samples.
inline double MeasureHz(const int16_t* s, int frames, int stride, int rate = 44100) {
  int first = -1, last = -1, count = 0;
  for (int i = 1; i < frames; ++i) {
    if (s[size_t(i - 1) * size_t(stride)] < 0 && s[size_t(i) * size_t(stride)] >= 0) {
      // The first crossing opens the span without being counted, so count is the number of whole
      // periods from first to last.
      if (first < 0) first = i;
      else ++count;
      last = i;
    }
  }
  if (count < 1) return 0;
  return double(count) * rate / double(last - first);
}

}  // namespace vx::test

/*
 * Makes float test signals, with noise that repeats for the same seed, and converts sample counts
 * to the byte counts the filters take.
 */
#pragma once
// Signals shared by the filter tests.
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace vx::test {

inline std::vector<float> Noise(size_t n, double amplitude, uint32_t seed = 7) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> dist(-amplitude, amplitude);
  std::vector<float> v(n);
  for (auto& s : v) s = float(dist(gen));
  return v;
}

inline std::vector<float> Sine(size_t n, double amplitude, double freq, double rate, double phase = 0.0) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = float(amplitude * std::sin(2.0 * std::numbers::pi * freq * double(i) / rate + phase));
  return v;
}

// A float takes 4 bytes, so 256 samples give 1024.
inline int32_t Bytes(size_t samples) { return int32_t(samples * 4); }

}  // namespace vx::test

#pragma once
// Signal measurements of the audio tests: tones, click trains, a spectrum
// with a low-leakage window, tone frequency and level, onsets, and mono
// float WAV files for outside tools.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace vx::test {

inline std::vector<float> SineWave(size_t frames, double hz, double rate, double amp = 0.5) {
  std::vector<float> v(frames);
  for (size_t i = 0; i < frames; ++i) v[i] = float(amp * std::sin(2.0 * M_PI * hz * double(i) / rate));
  return v;
}

// In place radix-2 FFT; the size must be a power of two.
inline void Fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const double ang = -2.0 * M_PI / double(len);
    const std::complex<double> wl(std::cos(ang), std::sin(ang));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> w(1.0);
      for (size_t k = 0; k < len / 2; ++k) {
        const auto u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        w *= wl;
      }
    }
  }
}

// Magnitude spectrum (bins 0..n/2) of n samples from `from`, with a
// 4-term Blackman-Harris window (side lobes below -92 dB), scaled so that a
// sine of amplitude A reads A at its peak bin.
inline std::vector<double> Spectrum(const std::vector<float>& x, size_t from, size_t n) {
  std::vector<std::complex<double>> a(n);
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const double t = 2.0 * M_PI * double(i) / double(n);
    const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
    a[i] = w * double(x[from + i]);
    sum += w;
  }
  Fft(a);
  std::vector<double> m(n / 2 + 1);
  for (size_t i = 0; i < m.size(); ++i) m[i] = std::abs(a[i]) * 2.0 / sum;
  return m;
}

struct ToneReport {
  double hz = 0;         // frequency of the strongest component
  double levelDb = -999; // its level, dB re amplitude 1
  double worstOtherDb = -999;  // strongest component outside its main lobe, dB re the tone
};

// Frequency by parabolic interpolation of the log spectrum around the peak
// (accurate to a small part of a bin), level from the peak bin.
inline ToneReport AnalyseTone(const std::vector<float>& x, size_t from, size_t n, double rate) {
  const auto m = Spectrum(x, from, n);
  size_t k = 1;
  for (size_t i = 1; i + 1 < m.size(); ++i)
    if (m[i] > m[k]) k = i;
  const double a = std::log(m[k - 1] + 1e-30), b = std::log(m[k] + 1e-30), c = std::log(m[k + 1] + 1e-30);
  const double p = 0.5 * (a - c) / (a - 2 * b + c);
  ToneReport r;
  r.hz = (double(k) + p) * rate / double(n);
  // Peak of the window's main lobe at offset p (Blackman-Harris is ~Gaussian in log).
  r.levelDb = 20.0 * std::log10(std::exp(b - 0.25 * (a - c) * p));
  double other = 0;
  for (size_t i = 1; i < m.size(); ++i)
    if (i + 5 < k || i > k + 5) other = std::max(other, m[i]);
  r.worstOtherDb = 20.0 * std::log10(other + 1e-30) - r.levelDb;
  return r;
}

// Precise frequency of a steady tone: the peak of a fine scan of the
// windowed DFT around the spectrum's peak.
inline double ToneFrequency(const std::vector<float>& x, size_t from, size_t n, double rate) {
  const double coarse = AnalyseTone(x, from, n, rate).hz;
  auto mag = [&](double f) {
    std::complex<double> s(0);
    for (size_t i = 0; i < n; ++i) {
      const double t = 2.0 * M_PI * double(i) / double(n);
      const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
      s += w * double(x[from + i]) * std::polar(1.0, -2.0 * M_PI * f * double(i) / rate);
    }
    return std::abs(s);
  };
  double lo = coarse - rate / double(n), hi = coarse + rate / double(n);
  for (int it = 0; it < 40; ++it) {  // golden-section search
    const double m1 = hi - (hi - lo) * 0.618, m2 = lo + (hi - lo) * 0.618;
    if (mag(m1) < mag(m2)) lo = m1; else hi = m2;
  }
  return 0.5 * (lo + hi);
}

// First frame in [from, to) whose magnitude reaches half the window's peak.
inline size_t OnsetIn(const std::vector<float>& x, size_t from, size_t to) {
  to = std::min(to, x.size());
  float peak = 0;
  for (size_t i = from; i < to; ++i) peak = std::max(peak, std::fabs(x[i]));
  for (size_t i = from; i < to; ++i)
    if (std::fabs(x[i]) >= 0.5f * peak) return i;
  return to;
}

inline void PutLE(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s.push_back(char(uint8_t(v >> (8 * i))));
}

// Mono 32-bit float WAV.
inline bool WriteFloatWav(const std::string& path, const std::vector<float>& x, uint32_t rate) {
  std::string s = "RIFF";
  const uint32_t data = uint32_t(x.size() * 4);
  PutLE(s, 36 + data, 4);
  s += "WAVEfmt ";
  PutLE(s, 16, 4);
  PutLE(s, 3, 2);
  PutLE(s, 1, 2);
  PutLE(s, rate, 4);
  PutLE(s, rate * 4, 4);
  PutLE(s, 4, 2);
  PutLE(s, 32, 2);
  s += "data";
  PutLE(s, data, 4);
  s.append(reinterpret_cast<const char*>(x.data()), data);
  std::ofstream f(path, std::ios::binary);
  f.write(s.data(), std::streamsize(s.size()));
  return bool(f);
}

// Reads channel 0 of a PCM 16/24/32-bit or float WAV (plain or extensible
// format chunk); empty when the file is not one.
inline std::vector<float> ReadWavChannel0(const std::string& path, uint32_t* rate = nullptr) {
  std::ifstream f(path, std::ios::binary);
  std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  auto le = [&](size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint32_t(uint8_t(s[at + size_t(i)])) << (8 * i);
    return v;
  };
  std::vector<float> out;
  if (s.size() < 12 || s.compare(0, 4, "RIFF") != 0 || s.compare(8, 4, "WAVE") != 0) return out;
  uint32_t tag = 0, channels = 0, bits = 0;
  for (size_t at = 12; at + 8 <= s.size();) {
    const std::string id = s.substr(at, 4);
    const size_t len = le(at + 4, 4);
    if (at + 8 + len > s.size() && id != "data") return out;
    if (id == "fmt ") {
      tag = le(at + 8, 2);
      channels = le(at + 10, 2);
      if (rate) *rate = le(at + 12, 4);
      bits = le(at + 22, 2);
      if (tag == 0xFFFE) tag = le(at + 32, 2);
    } else if (id == "data" && channels > 0) {
      const size_t bytesPer = bits / 8, frame = bytesPer * channels;
      const size_t frames = std::min(len, s.size() - at - 8) / frame;
      for (size_t i = 0; i < frames; ++i) {
        const size_t p = at + 8 + i * frame;
        if (tag == 3 && bits == 32) {
          float v;
          const uint32_t u = le(p, 4);
          std::memcpy(&v, &u, 4);
          out.push_back(v);
        } else if (bits == 16) {
          out.push_back(float(int16_t(le(p, 2))) / 32768.0f);
        } else if (bits == 24) {
          out.push_back(float(int32_t(le(p, 3) << 8) >> 8) / 8388608.0f);
        } else if (bits == 32) {
          out.push_back(float(double(int32_t(le(p, 4))) / 2147483648.0));
        }
      }
      return out;
    }
    at += 8 + len + (len & 1);
  }
  return out;
}

}  // namespace vx::test

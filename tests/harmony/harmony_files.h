#pragma once
// Files and measurements for the harmony render tests: PCM WAV files written
// and read byte by byte, Standard MIDI Files with one track per voice, and an
// autocorrelation pitch estimate of a stretch of samples.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_home.h"

namespace vx::test {

inline void PutLe(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline uint32_t GetLe(const std::string& s, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
  return v;
}

// A canonical PCM WAV file; samples interleaved, -1..1.
inline void WriteWav(const std::string& path, int channels, int rate, int bits, const std::vector<double>& samples) {
  const int bps = (bits + 7) / 8;
  std::string data;
  for (double x : samples) {
    if (bps == 1) {
      data += static_cast<char>(std::clamp(static_cast<int>((x + 1.0) * 128.0), 0, 255));
    } else {
      const double full = std::ldexp(1.0, bits - 1);
      const int32_t v = static_cast<int32_t>(std::clamp(std::lround(x * full), -static_cast<long>(full), static_cast<long>(full) - 1));
      PutLe(data, static_cast<uint32_t>(v), bps);
    }
  }
  std::string f = "RIFF";
  PutLe(f, static_cast<uint32_t>(36 + data.size()), 4);
  f += "WAVEfmt ";
  PutLe(f, 16, 4);
  PutLe(f, 1, 2);
  PutLe(f, channels, 2);
  PutLe(f, rate, 4);
  PutLe(f, rate * channels * bps, 4);
  PutLe(f, channels * bps, 2);
  PutLe(f, bits, 2);
  f += "data";
  PutLe(f, static_cast<uint32_t>(data.size()), 4);
  WriteFileBytes(path, f + data);
}

struct TWavContent {
  int Channels = 0, Rate = 0, Bits = 0;
  uint32_t RiffSize = 0, DataSize = 0;
  size_t FileSize = 0;
  std::vector<double> Samples;  // interleaved
};

// Reads a canonical 44-byte-header file as WriteWavHeader makes it.
inline TWavContent ReadWav(const std::string& path) {
  TWavContent w;
  const std::string f = ReadFileBytes(path);
  if (f.size() < 44) return w;
  w.FileSize = f.size();
  w.RiffSize = GetLe(f, 4, 4);
  w.Channels = static_cast<int>(GetLe(f, 22, 2));
  w.Rate = static_cast<int>(GetLe(f, 24, 4));
  w.Bits = static_cast<int>(GetLe(f, 34, 2));
  w.DataSize = GetLe(f, 40, 4);
  const int bps = (w.Bits + 7) / 8;
  for (size_t at = 44; at + bps <= f.size(); at += bps) {
    if (bps == 2)
      w.Samples.push_back(static_cast<int16_t>(GetLe(f, at, 2)) / 32768.0);
    else if (bps == 1)
      w.Samples.push_back(static_cast<uint8_t>(f[at]) / 128.0 - 1.0);
  }
  return w;
}

struct TMidiNote {
  double StartMs, LengthMs;
  int Note;
};

inline void PutVarLen(std::string& s, uint32_t v) {
  uint8_t b[5];
  int n = 0;
  b[n++] = v & 0x7F;
  while (v >>= 7) b[n++] = static_cast<uint8_t>((v & 0x7F) | 0x80);
  while (n) s += static_cast<char>(b[--n]);
}

inline void PutBe(std::string& s, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Format 1 at 480 ticks a quarter and 120 beats a minute (1 ms = 0.96 ticks):
// track 0 holds the tempo, track k (1..) the notes of voice k, named "Voice k".
inline std::string VoiceTracksMidiFile(const std::vector<std::vector<TMidiNote>>& voices) {
  auto chunk = [](const std::string& body) {
    std::string c = "MTrk";
    PutBe(c, static_cast<uint32_t>(body.size()), 4);
    return c + body;
  };
  std::string file = "MThd";
  PutBe(file, 6, 4);
  PutBe(file, 1, 2);
  PutBe(file, static_cast<uint32_t>(voices.size() + 1), 2);
  PutBe(file, 480, 2);
  std::string conductor;
  conductor += std::string("\x00\xFF\x51\x03\x07\xA1\x20", 7);
  conductor += std::string("\x00\xFF\x2F\x00", 4);
  file += chunk(conductor);
  for (size_t v = 0; v < voices.size(); ++v) {
    struct E {
      uint32_t tick;
      uint8_t status, note, vel;
    };
    std::vector<E> events;
    for (const TMidiNote& n : voices[v]) {
      events.push_back({static_cast<uint32_t>(std::lround(n.StartMs * 0.96)), 0x90, static_cast<uint8_t>(n.Note), 100});
      events.push_back({static_cast<uint32_t>(std::lround((n.StartMs + n.LengthMs) * 0.96)), 0x80, static_cast<uint8_t>(n.Note), 0});
    }
    std::stable_sort(events.begin(), events.end(), [](const E& a, const E& b) { return a.tick < b.tick; });
    std::string body;
    const std::string name = "Voice " + std::to_string(v + 1);
    body += std::string("\x00\xFF\x03", 3);
    PutVarLen(body, static_cast<uint32_t>(name.size()));
    body += name;
    uint32_t last = 0;
    for (const E& e : events) {
      PutVarLen(body, e.tick - last);
      last = e.tick;
      body += static_cast<char>(e.status);
      body += static_cast<char>(e.note);
      body += static_cast<char>(e.vel);
    }
    body += std::string("\x00\xFF\x2F\x00", 4);
    file += chunk(body);
  }
  return file;
}

inline double MidiNoteHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }
inline double CentsBetween(double hz, double refHz) { return 1200.0 * std::log2(hz / refHz); }

// Fundamental of samples[start, start + length) by normalised autocorrelation
// between 70 and 1000 Hz; 0 when the stretch is quiet or not periodic.
inline double AutocorrelationPitch(const std::vector<double>& x, size_t start, size_t length, double rate,
                                   double minPeak = 0.6) {
  if (start + length > x.size()) return 0.0;
  const double* s = x.data() + start;
  double energy = 0.0;
  for (size_t i = 0; i < length; ++i) energy += s[i] * s[i];
  if (std::sqrt(energy / length) < 0.005) return 0.0;
  const int minLag = static_cast<int>(rate / 1000.0), maxLag = static_cast<int>(rate / 70.0);
  const size_t n = length - maxLag - 1;
  std::vector<double> r(maxLag + 2, 0.0);
  for (int lag = minLag - 1; lag <= maxLag + 1; ++lag) {
    double xy = 0, xx = 0, yy = 0;
    for (size_t i = 0; i < n; ++i) {
      xy += s[i] * s[i + lag];
      xx += s[i] * s[i];
      yy += s[i + lag] * s[i + lag];
    }
    r[lag] = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0.0;
  }
  double best = 0.0;
  for (int lag = minLag; lag <= maxLag; ++lag) best = std::max(best, r[lag]);
  if (best < minPeak) return 0.0;
  // The shortest lag that comes close to the best peak: a multiple of the period scores as high.
  for (int lag = minLag; lag <= maxLag; ++lag) {
    if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
      const double a = r[lag - 1], b = r[lag], c = r[lag + 1];
      const double d = a - 2 * b + c;
      const double shift = d != 0 ? 0.5 * (a - c) / d : 0.0;
      return rate / (lag + shift);
    }
  }
  return 0.0;
}

// Share of the voiced frames (2,048 samples, hop 1,024) inside the windows
// whose pitch lies within `cents` of the window's note; windows are
// {start s, end s, note}. voicedOut: how many frames were voiced.
struct TPitchWindow {
  double StartS, EndS;
  int Note;
};
inline double ShareOnPitch(const std::vector<double>& x, double rate, const std::vector<TPitchWindow>& windows,
                           double cents, int* voicedOut = nullptr) {
  int voiced = 0, onPitch = 0;
  for (const TPitchWindow& w : windows) {
    for (size_t at = static_cast<size_t>(w.StartS * rate); at + 2048 <= static_cast<size_t>(w.EndS * rate); at += 1024) {
      const double hz = AutocorrelationPitch(x, at, 2048, rate);
      if (hz <= 0) continue;
      ++voiced;
      if (std::fabs(CentsBetween(hz, MidiNoteHz(w.Note))) <= cents) ++onPitch;
    }
  }
  if (voicedOut) *voicedOut = voiced;
  return voiced ? static_cast<double>(onPitch) / voiced : 0.0;
}

// Share of the frames inside voiced stretches of `input` (the frame and both
// its neighbours with a normalised autocorrelation peak of 0.8 or more: away
// from onsets and ends) in which `output` sounds within `cents` of the note.
// voicedOut: how many such frames there were.
inline double ShareOnPitchWhereVoiced(const std::vector<double>& output, const std::vector<double>& input,
                                      double rate, int note, double cents, int* voicedOut = nullptr) {
  int voiced = 0, onPitch = 0;
  auto clear = [&](size_t at) { return AutocorrelationPitch(input, at, 2048, rate, 0.8) > 0; };
  for (size_t at = 1024; at + 1024 + 2048 <= std::min(input.size(), output.size()); at += 1024) {
    if (!clear(at - 1024) || !clear(at) || !clear(at + 1024)) continue;
    ++voiced;
    const double hz = AutocorrelationPitch(output, at, 2048, rate);
    if (hz > 0 && std::fabs(CentsBetween(hz, MidiNoteHz(note))) <= cents) ++onPitch;
  }
  if (voicedOut) *voicedOut = voiced;
  return voiced ? static_cast<double>(onPitch) / voiced : 0.0;
}

}  // namespace vx::test

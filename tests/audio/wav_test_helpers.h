#pragma once
// Helpers of the audio tests: WAV bytes built field by field, the outside
// tool sox, and a catcher for the messages the code shows.
#include <cstdint>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <set>
#include <random>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "tests/support/error_box_stub.h"

namespace vx::test {

inline void AppendLE(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s.push_back(char(uint8_t(v >> (8 * i))));
}

inline std::string RiffChunk(const std::string& id, const std::string& payload) {
  std::string c = id;
  AppendLE(c, uint32_t(payload.size()), 4);
  c += payload;
  if (payload.size() & 1) c.push_back('\0');
  return c;
}

inline std::string FormatPayload(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
  std::string f;
  const uint16_t align = uint16_t(channels * (bits / 8));
  AppendLE(f, tag, 2);
  AppendLE(f, channels, 2);
  AppendLE(f, rate, 4);
  AppendLE(f, rate * align, 4);
  AppendLE(f, align, 2);
  AppendLE(f, bits, 2);
  return f;
}

// RIFF/WAVE around the given chunks, with a correct RIFF size.
inline std::string RiffWave(const std::string& chunks) {
  std::string s = "RIFF";
  AppendLE(s, uint32_t(chunks.size() + 4), 4);
  return s + "WAVE" + chunks;
}

inline std::string MakeWav(uint16_t channels, uint32_t rate, uint16_t bits, const std::string& data,
                           const std::string& extraBeforeData = std::string()) {
  return RiffWave(RiffChunk("fmt ", FormatPayload(1, channels, rate, bits)) + extraBeforeData + RiffChunk("data", data));
}

inline void PutLE32At(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = char(uint8_t(v >> (8 * i)));
}

// Inserts a chunk just before the "data" chunk and fixes the RIFF size.
inline std::string InsertChunkBeforeData(std::string wav, const std::string& chunk) {
  const size_t at = wav.find("data", 12);
  wav.insert(at, chunk);
  PutLE32At(wav, 4, uint32_t(wav.size() - 8));
  return wav;
}

// 16-bit samples as little-endian bytes.
inline std::string Int16Bytes(const int16_t* samples, size_t count) {
  std::string out;
  out.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) AppendLE(out, uint16_t(samples[i]), 2);
  return out;
}

// 16-bit noise (a fixed draw from seed) of frames * channels samples; silent
// gives zeros of the same length.
inline std::string NoiseBytes(size_t frames, int channels, uint32_t seed, int amplitude, bool silent = false) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> d(-amplitude, amplitude);
  std::string data;
  data.reserve(frames * size_t(channels) * 2);
  for (size_t i = 0; i < frames * size_t(channels); ++i) AppendLE(data, uint16_t(silent ? 0 : int16_t(d(rng))), 2);
  return data;
}

struct TWav {
  int Channels = 0, Rate = 0, Bits = 0;
  std::string Data;
};

// Parses a PCM WAV strictly: the RIFF size must match the bytes, the data
// chunk must lie inside them, and an 18-byte format chunk must carry extra
// size 0.
inline bool ParseWav(const std::string& b, TWav& w, std::string& why) {
  auto le = [&b](size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint32_t(uint8_t(b[at + size_t(i)])) << (8 * i);
    return v;
  };
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return why = "no RIFF", false;
  if (le(4, 4) + 8 != b.size()) return why = "RIFF size " + std::to_string(le(4, 4)) + " for " + std::to_string(b.size()), false;
  for (size_t at = 12; at + 8 <= b.size();) {
    const uint32_t size = le(at + 4, 4);
    if (b.compare(at, 4, "fmt ") == 0) {
      if (size == 18 && le(at + 24, 2) != 0) return why = "format extra size not 0", false;
      w.Channels = int(le(at + 10, 2));
      w.Rate = int(le(at + 12, 4));
      w.Bits = int(le(at + 22, 2));
    } else if (b.compare(at, 4, "data") == 0) {
      if (at + 8 + size > b.size()) return why = "data past the end", false;
      w.Data = b.substr(at + 8, size);
      return true;
    }
    at += 8 + size + (size & 1);
  }
  return why = "no data chunk", false;
}

// The region files ("#" + digits) in the audio temp folder.
inline std::set<std::string> NumberedTempFiles() {
  std::set<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(AudioTempFolderPath(), ec)) {
    const std::string n = e.path().filename().string();
    if (n.size() > 5 && n[0] == '#' && std::isdigit(static_cast<unsigned char>(n[1]))) out.insert(n);
  }
  return out;
}

inline bool HaveSox() { return std::system("command -v sox >/dev/null 2>&1 && command -v soxi >/dev/null 2>&1") == 0; }

inline std::string RunCapture(const std::string& cmd) {
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[256];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    ::pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

inline int64_t Soxi(const std::string& flag, const std::string& path) {
  return std::stoll("0" + RunCapture("soxi " + flag + " '" + path + "' 2>/dev/null"));
}

// Collects every message box shown while it lives.
class MessageCatcher {
 public:
  MessageCatcher() { previous_ = SetErrorBoxHook(&Catch); Texts().clear(); }
  ~MessageCatcher() { SetErrorBoxHook(previous_); }
  static std::vector<std::string>& Texts() {
    static std::vector<std::string> texts;
    return texts;
  }
  // True when a shown text starts with `text`.
  bool Saw(const std::string& text) const {
    for (const auto& t : Texts())
      if (t.compare(0, text.size(), text) == 0) return true;
    return false;
  }

 private:
  static void Catch(const std::string& text, const std::string&) { Texts().push_back(text); }
  TErrorBoxHook previous_;
};

}  // namespace vx::test

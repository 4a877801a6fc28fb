#pragma once
// Helpers of the audio tests: WAV bytes built field by field, the outside
// tool sox, and a catcher for the messages the code shows.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/error_box_hook.h"

namespace vx::test {

inline void AppendLE(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s.push_back(char(uint8_t(v >> (8 * i))));
}

inline std::string Chunk(const std::string& id, const std::string& payload) {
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
  return RiffWave(Chunk("fmt ", FormatPayload(1, channels, rate, bits)) + extraBeforeData + Chunk("data", data));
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

#pragma once
// Helpers of the codec tests: files made by ffmpeg, ffmpeg's own decode and
// ffprobe's view of a file, for comparison with what the program does.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace vx::test {

inline std::string Shell(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

inline bool Ffmpeg(const std::string& args, const std::string& out) {
  return std::system(("ffmpeg -v error -y " + args + " '" + out + "'").c_str()) == 0;
}

inline std::vector<int16_t> S16(const std::string& raw) {
  std::vector<int16_t> v(raw.size() / 2);
  std::memcpy(v.data(), raw.data(), v.size() * 2);
  return v;
}

// ffmpeg's decode of the first audio stream as 16-bit samples (stereo when
// the file has more than two channels).
inline std::vector<int16_t> FfmpegDecode(const std::string& file, bool stereo = false) {
  return S16(Shell("ffmpeg -v error -i '" + file + "' -map 0:a:0 -f s16le " + (stereo ? "-ac 2 " : "") + "-"));
}

// The samples of a WAV's "data" chunk (any header length).
inline std::vector<int16_t> WavData(const std::string& bytes) {
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    uint32_t size;
    std::memcpy(&size, bytes.data() + at + 4, 4);
    if (bytes.compare(at, 4, "data") == 0) return S16(bytes.substr(at + 8, std::min<size_t>(size, bytes.size() - at - 8)));
    at += 8 + size + (size & 1);
  }
  return {};
}

inline int MaxDiff(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  int m = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) m = std::max(m, std::abs(a[i] - b[i]));
  return m;
}

// ffprobe's "key=value" lines for the entries asked.
inline std::string Probe(const std::string& file, const std::string& entries) {
  return Shell("ffprobe -v error -show_entries " + entries + " -of default=nw=1 '" + file + "'");
}
inline double ProbeNumber(const std::string& info, const std::string& key) {
  size_t at = info.find(key + "=");
  return at == std::string::npos ? -1 : std::atof(info.c_str() + at + key.size() + 1);
}

// A 16-bit PCM WAV of a two-tone signal written by sox.
inline bool SoxTone(const std::string& out, int rate, int channels, double seconds, int bits = 16) {
  return std::system(("sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -b " +
                      std::to_string(bits) + " '" + out + "' synth " + std::to_string(seconds) +
                      " sine 440 sine 660 vol 0.5 2>/dev/null").c_str()) == 0;
}

}  // namespace vx::test

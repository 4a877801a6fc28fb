#pragma once
// Helpers of the converter tests: WAV files made by the test, requests run
// through the tool engine, and the outside tools sox and ffmpeg.
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/converter/conversion_engine.h"
#include "audio/converter/request_file.h"
#include "audio/converter/tools_3_to_6.h"
#include "platform/paths.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/support/test_home.h"

namespace vx::conv {

inline bool FileExistsForTest(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

inline int64_t FileSizeForTest(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Interleaved samples to PCM bytes of the width (8, 16, 24) or float (32).
inline std::string SamplesToBytes(const std::vector<double>& samples, int bits) {
  std::string s;
  for (double x : samples) {
    if (bits == 8) {
      s.push_back(static_cast<char>(static_cast<uint8_t>(std::lround(x * 127.0) + 128)));
    } else if (bits == 16) {
      test::AppendLE(s, static_cast<uint32_t>(static_cast<int32_t>(std::lround(x * 32767.0))), 2);
    } else if (bits == 24) {
      test::AppendLE(s, static_cast<uint32_t>(static_cast<int32_t>(std::lround(x * 8388607.0))), 3);
    } else {
      float f = static_cast<float>(x);
      uint32_t u;
      std::memcpy(&u, &f, 4);
      test::AppendLE(s, u, 4);
    }
  }
  return s;
}

inline std::string MakeWavFile(const std::string& path, uint16_t channels, uint32_t rate, uint16_t bits,
                               const std::vector<double>& samples, uint16_t tag = 1) {
  std::string data = SamplesToBytes(samples, bits);
  std::string wav = test::RiffWave(test::RiffChunk("fmt ", test::FormatPayload(tag, channels, rate, bits)) +
                                   test::RiffChunk("data", data));
  test::WriteFileBytes(path, wav);
  return path;
}

// A sine per channel (channel c at freq * (c + 1)), amplitude amp.
inline std::vector<double> Sine(int channels, int frames, double rate, double freq, double amp) {
  std::vector<double> s;
  s.reserve(static_cast<size_t>(channels * frames));
  for (int f = 0; f < frames; ++f)
    for (int c = 0; c < channels; ++c) s.push_back(amp * std::sin(2 * M_PI * freq * (c + 1) * f / rate));
  return s;
}

// Writes the request to the program folder and runs it as the host does:
// read, execute (which writes the reply).
inline bool RunRequest(const std::string& text) {
  test::WriteFileBytes(ProgramFolderPath() + "INPUT.TXT", text);
  std::remove((ProgramFolderPath() + "OUTPUT.TXT").c_str());
  NotYetDisplayedErrorStringBox = true;
  if (!ReadInputTxtFile()) return false;
  ExecuteTool();
  return ReadConverterReply();
}

inline std::string ReplyText() { return test::ReadFileBytes(ProgramFolderPath() + "OUTPUT.TXT"); }

inline uint32_t LE32At(const std::string& s, size_t at) {
  return static_cast<uint8_t>(s[at]) | (static_cast<uint8_t>(s[at + 1]) << 8) |
         (static_cast<uint8_t>(s[at + 2]) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24);
}

}  // namespace vx::conv

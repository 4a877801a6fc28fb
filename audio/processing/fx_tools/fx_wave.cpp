/*
 * Decodes a frame range of a PCM wave into interleaved doubles and encodes such samples as a new
 * wave. The reader walks the RIFF chunks in file order, takes rate, channels and width from the
 * format chunk, and finishes at the first data chunk, so the format must come first. The writer
 * takes the same fields from TPcm, so audio that is read, changed and written keeps its rate and
 * channels while its length may differ. A failed read can leave those fields already overwritten.
 */
#include "audio/processing/fx_tools/fx_wave.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/wave_limits.h"

namespace vx::fx {

namespace {

// Each byte is widened to unsigned before the shift; as a plain int, a high top byte would be
// shifted into the sign bit.
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}
void Put16(std::string& s, uint16_t v) {
  s.push_back(char(v & 0xFF));
  s.push_back(char(v >> 8));
}

double Decode(const uint8_t* p, int bytes) {
  switch (bytes) {
    case 2: return int16_t(Le16(p)) / 32768.0;
    case 3: {
      // The three bytes fill the top of the word, and the shift back down extends the sign: FF FF
      // FF becomes FFFFFF00 and then -1.
      int32_t v = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
      return v / 8388608.0;
    }
    default: return int32_t(Le32(p)) / 2147483648.0;
  }
}

// Uses the same scale as Decode, so unchanged samples return to their old integers. The second
// clamp is for positive full scale: 1.0 gives 32768 in 16 bits, one too many, and is stored as
// 32767.
void Encode(double v, int bytes, std::string& out) {
  v = std::clamp(v, -1.0, 1.0);
  switch (bytes) {
    case 2: {
      const int32_t s = std::clamp(int32_t(std::lround(v * 32768.0)), -32768, 32767);
      Put16(out, uint16_t(int16_t(s)));
      break;
    }
    case 3: {
      const int32_t s = std::clamp(int32_t(std::lround(v * 8388608.0)), -8388608, 8388607);
      out.push_back(char(s & 0xFF));
      out.push_back(char((s >> 8) & 0xFF));
      out.push_back(char((s >> 16) & 0xFF));
      break;
    }
    default: {
      // Full scale is 2147483648, which does not fit 32 bits, so rounding and clamping are done in
      // 64.
      const int64_t s = std::clamp<int64_t>(std::llround(v * 2147483648.0), INT32_MIN, INT32_MAX);
      Put32(out, uint32_t(int32_t(s)));
    }
  }
}

}  // namespace

bool ReadPcmWave(const std::string& path, int64_t fileOffset, int64_t first, int64_t last, TPcm& pcm,
                 std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  in.seekg(fileOffset);
  uint8_t riff[12];
  if (!in.read(reinterpret_cast<char*>(riff), 12) || std::memcmp(riff, "RIFF", 4) || std::memcmp(riff + 8, "WAVE", 4)) {
    error = path + " is not a wave file";
    return false;
  }
  bool haveFmt = false;
  int bytesPerSample = 0;
  for (;;) {
    uint8_t h[8];
    if (!in.read(reinterpret_cast<char*>(h), 8)) break;
    const uint32_t size = Le32(h + 4);
    if (!std::memcmp(h, "fmt ", 4)) {
      // At least 16 bytes are allocated because the fields read below reach byte 15; a shorter
      // chunk is refused before they are used.
      std::vector<uint8_t> f(std::max<uint32_t>(size, 16));
      if (size < 16 || !in.read(reinterpret_cast<char*>(f.data()), size)) break;
      const uint16_t tag = Le16(&f[0]);
      if (const std::string problem = WaveFormatProblem(Le32(&f[4]), Le16(&f[2]), Le16(&f[14])); !problem.empty()) {
        error = WaveHeaderRefusedText(path, problem);
        return false;
      }
      pcm.Channels = Le16(&f[2]);
      pcm.SampleRate = int32_t(Le32(&f[4]));
      pcm.Bits = Le16(&f[14]);
      // Rounds up to whole bytes, so 20-bit samples are taken as 3 bytes each.
      bytesPerSample = (pcm.Bits + 7) / 8;
      if ((tag != 1 && tag != 0xFFFE) || pcm.Channels < 1 || pcm.Channels > 8 || bytesPerSample < 2 ||
          bytesPerSample > 4) {
        error = path + ": only 16, 24 or 32-bit PCM is handled";
        return false;
      }
      haveFmt = true;
      // RIFF chunks start at even offsets; an odd size is followed by a pad byte that the size
      // does not count.
      if (size & 1) in.seekg(1, std::ios::cur);
    } else if (!std::memcmp(h, "data", 4)) {
      if (!haveFmt) break;
      const int64_t frameBytes = int64_t(bytesPerSample) * pcm.Channels;
      const std::streamoff dataStart = in.tellg();
      in.seekg(0, std::ios::end);
      // The declared size may exceed what the file holds, so the smaller of the two counts, and a
      // partial last frame is dropped.
      const int64_t avail = std::min<int64_t>(size, int64_t(in.tellg()) - dataStart);
      const int64_t frames = avail / frameBytes;
      const int64_t from = std::clamp<int64_t>(first, 0, frames);
      // Makes the inclusive last an exclusive end: of 1000 frames, first 100 and last 199 give 100
      // to 200, so 100 frames. A first beyond the end gives no frames, which still succeeds.
      const int64_t to = last <= 0 || last >= frames ? frames : last + 1;
      const int64_t n = std::max<int64_t>(to - from, 0);
      std::vector<uint8_t> raw(size_t(n * frameBytes));
      // A seek does nothing on a stream marked as failed, so the flags are cleared first.
      in.clear();
      in.seekg(dataStart + from * frameBytes);
      if (n > 0 && !in.read(reinterpret_cast<char*>(raw.data()), std::streamsize(raw.size()))) {
        error = "cannot read " + path;
        return false;
      }
      pcm.Samples.resize(size_t(n * pcm.Channels));
      for (size_t i = 0; i < pcm.Samples.size(); ++i) pcm.Samples[i] = Decode(&raw[i * bytesPerSample], bytesPerSample);
      return true;
    } else {
      in.seekg(size + (size & 1), std::ios::cur);
    }
  }
  error = path + " has no audio data";
  return false;
}

bool WritePcmWave(const std::string& path, const TPcm& pcm, std::string& error) {
  // Refused before anything is computed from them: a format or a size the
  // header's fields cannot hold.
  std::string problem = pcm.SampleRate < 0 || pcm.Channels < 0 || pcm.Bits < 0
                            ? std::string("a negative rate, channel count or width")
                            : WaveFormatProblem(uint32_t(pcm.SampleRate), uint32_t(pcm.Channels), uint32_t(pcm.Bits));
  const int bytes = (pcm.Bits + 7) / 8;
  // Sized only once the format has passed, since the byte width comes from it.
  if (problem.empty()) problem = WaveDataSizeProblem(uint64_t(pcm.Samples.size()) * uint64_t(bytes));
  if (!problem.empty()) {
    error = WaveNotWrittenText(path, problem);
    return false;
  }
  std::string data;
  data.reserve(pcm.Samples.size() * size_t(bytes));
  for (double v : pcm.Samples) Encode(v, bytes, data);
  std::string out = "RIFF";
  // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
  // for the data header make 36.
  Put32(out, uint32_t(36 + data.size()));
  out += "WAVEfmt ";
  Put32(out, 16);
  Put16(out, 1);
  Put16(out, uint16_t(pcm.Channels));
  Put32(out, uint32_t(pcm.SampleRate));
  // Bytes per second: 44100 Hz, stereo, 16-bit gives 176400.
  Put32(out, uint32_t(pcm.SampleRate) * uint32_t(pcm.Channels) * uint32_t(bytes));
  Put16(out, uint16_t(pcm.Channels * bytes));
  Put16(out, uint16_t(bytes * 8));
  out += "data";
  Put32(out, uint32_t(data.size()));
  out += data;
  const std::string tmp = path + ".part";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    // The flush brings out late write errors while the old file is still in place; the stream is
    // closed by the end of the block, before the rename.
    if (!f || !f.write(out.data(), std::streamsize(out.size())) || !f.flush()) {
      std::remove(tmp.c_str());
      error = "cannot write " + path;
      return false;
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace vx::fx

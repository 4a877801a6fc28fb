/*
 * Finds the first usable MPEG audio frame in a file and derives its format, bit rate, duration and
 * a guess at the encoder. FReadData slides a four-byte window through the file and lets
 * DecodeHeader test each position against the rate tables. A Xing header can then replace the
 * frame's bit rate, length and duration with mean values, and the header bytes are compared with
 * known patterns to name the encoder.
 */
#include "audio/formats/mpeg_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace vx {

const char* const noencoder = "Encoder nicht erkannt";
const char* const MPEG_VERSIONS[4] = {"Unknown", "1.0", "2.0", "2.5"};
const char* const MPEG_LAYERS[4] = {"Unknown", "I", "II", "III"};
const char* const MPEG_MODES[4] = {"Stereo", "Joint-Stereo", "Dual-Channel", "Single-Channel"};
const char* const MPEG_DATAFILE_TYPES[3] = {"Unknown", "MPEG Audio", "RIFF MPEG Audio"};

// Indexed by version (1 is MPEG 1.0, 2 is 2.0, 3 is 2.5) and the header's two rate bits; 0 marks
// an invalid combination.
const int32_t MPEG_SAMPLE_RATES[4][4] = {
    {0, 0, 0, 0},
    {44100, 48000, 32000, 0},
    {22050, 24000, 16000, 0},
    {11025, 12000, 8000, 0},
};

// MPEG 1 (ISO/IEC 11172-3) and the lower-rate tables of MPEG 2 / 2.5.
#define VX_MPEG2_LOW {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0}, \
                     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},      \
                     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}
// Kilobits per second, indexed by version, layer and the header's four rate bits. Indexes 0 and 15
// hold 0, so FrameHeaderValid rejects such headers.
const int32_t MPEG_BIT_RATES[4][4][16] = {
    {},
    {{},
     {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{}, VX_MPEG2_LOW},
    {{}, VX_MPEG2_LOW},
};
#undef VX_MPEG2_LOW

void ResetData(TMPEGData& data) {
  data = TMPEGData{};
  data.encoder = noencoder;
}

bool FrameHeaderValid(const TMPEGData& data) {
  return data.Version != 0 && data.Layer != 0 && data.BitRate > 0 && data.SampleRate > 0;
}

// Takes kilobits per second and truncates: 128 at 44100 Hz gives 417 bytes, or 418 with padding.
int32_t CalcFrameLength(int32_t sampleRate, int32_t bitRate, bool padding) {
  if (sampleRate < 1) return 0;
  return static_cast<int32_t>(144000LL * bitRate / sampleRate) + (padding ? 1 : 0);
}

// The header 0xFFFB9064 decodes as MPEG 1.0, layer III, 128 kbit/s, 44100 Hz, joint stereo, no
// padding. FileLength must be set beforehand, because the duration comes from it: 4,000,000 bytes
// at 128 kbit/s last 250 seconds.
bool DecodeHeader(uint32_t h, TMPEGData& data) {
  data.Version = data.Layer = data.Mode = 0;
  data.SampleRate = data.BitRate = 0;
  data.Copyright = data.Original = data.ErrorProtection = data.Padding = false;
  data.FrameLength = 0;
  // Passes only when the top eleven bits, the frame sync, are all set.
  if (h < 0xFFE00000u) return false;
  // Maps the raw version bits to the table index; the raw value 1 is reserved and becomes 0.
  static const uint8_t versions[4] = {3, 0, 2, 1};
  data.Version = versions[(h >> 19) & 3];
  if (data.Version == 0) return false;
  uint32_t layerBits = (h >> 17) & 3;
  data.Layer = layerBits == 0 ? 0 : static_cast<uint8_t>(4 - layerBits);
  data.SampleRate = MPEG_SAMPLE_RATES[data.Version][(h >> 10) & 3];
  data.ErrorProtection = (h >> 16) & 1;
  data.Copyright = (h >> 3) & 1;
  data.Original = (h >> 2) & 1;
  data.Mode = static_cast<uint8_t>((h >> 6) & 3);
  data.Padding = (h >> 9) & 1;
  if (data.Layer >= 1 && data.Layer <= 3) data.BitRate = MPEG_BIT_RATES[data.Version][data.Layer][(h >> 12) & 15];
  data.Duration = data.BitRate != 0
                      ? static_cast<uint16_t>(static_cast<int64_t>(data.FileLength) * 8 / (data.BitRate * 1000LL))
                      : 0;
  data.FrameLength = static_cast<uint16_t>(CalcFrameLength(data.SampleRate, data.BitRate, data.Padding));
  return FrameHeaderValid(data);
}

namespace {
uint32_t BE32(const uint8_t* b) {
  // The casts come before the shifts so that a high first byte is not shifted into the sign bit of
  // an int.
  return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) | (static_cast<uint32_t>(b[2]) << 8) | b[3];
}
}  // namespace

// Returns 0 when a frame was found, but also for a file under six bytes, where data stays reset;
// FrameHeaderValid tells the two apart. A missing file or one without a frame gives -1, a failed
// open the errno value.
int32_t FReadData(TMPEGData& data, const std::string& fileName) {
  ResetData(data);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(fileName, ec)) return -1;
  std::FILE* f = std::fopen(fileName.c_str(), "rb");
  if (!f) return errno ? errno : 2;
  std::fseek(f, 0, SEEK_END);
  long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  if (size < 6) {
    std::fclose(f);
    return 0;
  }
  data.FileLength = static_cast<int32_t>(size);
  uint8_t b4[4];
  long headerAt = -1;
  if (std::fread(b4, 1, 4, f) == 4) {
    uint32_t h = BE32(b4);
    for (;;) {
      bool ok = DecodeHeader(h, data);
      int c = 0;
      while (!ok && (c = std::fgetc(f)) != EOF) {
        // Drops the oldest byte and takes in the next, so headers are found at any byte offset.
        h = (h << 8) | static_cast<uint32_t>(c);
        ok = DecodeHeader(h, data);
      }
      if (!ok) break;
      // The window's four bytes have just been read, so its first byte lies four back.
      long p = std::ftell(f) - 4;
      // The frame must fit in what remains of the file.
      if (size - p - data.FrameLength + 2 * (data.ErrorProtection ? 1 : 0) > 0) {
        headerAt = p;
        std::fseek(f, p + data.FrameLength, SEEK_SET);
        std::fread(b4, 1, 4, f);
        break;
      }
      ResetData(data);
      // The reset has cleared FileLength, which the next DecodeHeader needs for the duration.
      data.FileLength = static_cast<int32_t>(size);
      if (std::ftell(f) >= size) break;
      // Go on from the byte after this header's first byte.
      int c2 = std::fgetc(f);
      if (c2 == EOF) break;
      h = (h << 8) | static_cast<uint32_t>(c2);
    }
  }
  if (headerAt < 0) {
    std::fclose(f);
    ResetData(data);
    return -1;
  }
  // A Xing VBR header: the mean frame size gives the mean bit rate.
  uint8_t xing[256] = {};
  std::fseek(f, headerAt + 36, SEEK_SET);
  size_t got = std::fread(xing, 1, sizeof xing, f);
  // Twelve bytes cover the name, the flags and the frame count that starts at byte 8.
  if (got >= 12 && std::memcmp(xing, "Xing", 4) == 0 && xing[7] == 0x0F) {
    data.encoder = "Audio Catalyst VBR";
    int32_t frames = static_cast<int32_t>(BE32(xing + 8));
    int32_t bitRate = 0;
    // A file of 5,000,000 bytes with 10,000 frames has a mean of 500 bytes, which at 44100 Hz
    // gives 153 kbit/s and 261 seconds.
    int32_t frameLength = frames >= 1 ? data.FileLength / frames : 0;
    if (frames >= 1)
      bitRate = static_cast<int32_t>(static_cast<int64_t>(frameLength) * data.SampleRate / 144000) - (data.Padding ? 1 : 0);
    // A count of 0, or one so large that it turns negative as a signed number, gets these fixed
    // values.
    if (frames < 1) {
      data.FrameLength = 128;
      data.BitRate = 128;
      data.Duration = 60;
    } else if (bitRate > 0) {
      data.FrameLength = static_cast<uint16_t>(frameLength);
      data.BitRate = bitRate;
      data.Duration = static_cast<uint16_t>(static_cast<int64_t>(data.FileLength) * 8 / (data.BitRate * 1000LL));
    }
    // A mean bit rate of 0 or less (too many frames for the file) would
    // divide by zero: the frame header's own values stay.
  }
  uint8_t b8[8] = {};
  std::fseek(f, headerAt, SEEK_SET);
  if (std::fread(b8, 1, 8, f) >= 6) {
    // The later tests override the earlier ones and any name from the Xing header. 0x4C also has
    // bit 0x08 set, so its own test must come last.
    uint8_t b3 = b8[3], b6 = b8[4], b7 = b8[5];
    if (b3 == 0x04) data.encoder = b6 == 15 ? "Mp3 Compressor" : "RadiumCodec|Xing 2.20";
    if (b3 == 0x44) data.encoder = b7 == 0 ? "l3Enc" : (b6 == 1 ? "Audioactive P. Studio" : "mp3 Producer");
    if (b3 & 0x08) data.encoder = "Audio Catalyst";
    if (b3 == 0x4C) data.encoder = "Audio Catalyst VBR";
  }
  std::fclose(f);
  return 0;
}

}  // namespace vx

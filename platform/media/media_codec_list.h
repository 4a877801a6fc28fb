#pragma once
// The encoders FFmpeg has here that a WAV file can name by a format tag, each
// with its standard formats (rate, channels and bit rate the encoder accepts),
// the way a format chooser lists them: a tag name ("MPEG Layer-3") and format
// names ("44,100 Hz, 128 kBit/s, Stereo").
#include <cstdint>
#include <string>
#include <vector>

namespace vx::media {

struct TCodecFormat {
  std::string Name;
  std::string Encoder;  // FFmpeg encoder that writes it
  int32_t SampleRate = 0;
  int32_t Channels = 0;
  int32_t BitRate = 0;  // bit/s; 0 for formats of fixed size per sample
  int32_t Bits = 0;
  std::vector<uint8_t> WaveFormat;  // WAVEFORMATEX block (18 bytes + extra)
};

struct TCodecEntry {
  uint16_t FormatTag = 0;
  std::string TagName;
  std::vector<TCodecFormat> Formats;
};

// Built once per process (every format is tried with its encoder).
const std::vector<TCodecEntry>& ListWaveEncoders();
// The name a format chooser shows for a WAV format tag.
std::string FormatTagName(uint16_t tag);
// The listed format whose block has the tag, channels, rate and bytes per
// second of `block`; null when none.
const TCodecFormat* FindCodecFormat(const uint8_t* block, size_t size);

}  // namespace vx::media

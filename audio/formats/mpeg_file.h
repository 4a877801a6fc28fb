#pragma once
// The first frame header of an MPEG audio file (MP3 and its relatives):
// version, layer, rates, mode and flags, the playing time, a Xing VBR header's
// mean bit rate, and a guess at the encoder.
#include <cstdint>
#include <string>

namespace vx {

struct TMPEGData {
  uint16_t Duration = 0;   // seconds
  int32_t FileLength = 0;  // bytes
  uint8_t Version = 0;     // 0 none, 1 MPEG 1, 2 MPEG 2, 3 MPEG 2.5
  uint8_t Layer = 0;       // 0 none, 1..3 = I..III
  int32_t SampleRate = 0;  // Hz
  int32_t BitRate = 0;     // kbit/s
  uint8_t Mode = 0;        // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
  bool Copyright = false;
  bool Original = false;
  bool ErrorProtection = false;  // the header bit itself: set = no CRC follows
  bool Padding = false;
  uint16_t FrameLength = 0;
  uint16_t CRC = 0;
  std::string encoder;
};

extern const char* const noencoder;
extern const char* const MPEG_VERSIONS[4];
extern const char* const MPEG_LAYERS[4];
extern const char* const MPEG_MODES[4];
extern const char* const MPEG_DATAFILE_TYPES[3];
extern const int32_t MPEG_SAMPLE_RATES[4][4];    // [version][index]; version 0 unused
extern const int32_t MPEG_BIT_RATES[4][4][16];   // [version][layer][index]; 0 rows unused

void ResetData(TMPEGData& data);
bool DecodeHeader(uint32_t header, TMPEGData& data);
bool FrameHeaderValid(const TMPEGData& data);
int32_t CalcFrameLength(int32_t sampleRate, int32_t bitRate, bool padding);
// -1: missing file or no acceptable frame; else the open result (0).
int32_t FReadData(TMPEGData& data, const std::string& fileName);

}  // namespace vx

#pragma once
// WAV file headers: reading a file's format and data position, making an
// empty mono WAV, the mixdown's output file, copying wave files, and the
// widening of recorded 16-bit blocks for 24-bit songs.
//
// Files are read through TRiffFile, so a header that declares more than the
// file holds is refused instead of read past. Sizes are 64-bit internally;
// a file whose sizes do not fit the records' 32-bit fields is refused.
#include <cstddef>
#include <cstdint>
#include <string>

#include "audio/base/audio_module.h"
#include "audio/base/riff_file.h"

namespace vx {

struct TWaveEvent;

#pragma pack(push, 1)
struct WaveFileInfoRec {
  int32_t DataSize;
  uint32_t FileSize;
  uint32_t StartOffset;        // set to 0
  int32_t DataOffset;          // file position of the first data byte
  uint32_t FormatDataOffset;   // file position of the "fmt " chunk's data
  uint32_t FormatSize;
  char Name[260];              // left to the caller
  uint8_t Channels;
  int32_t SampleRate;
  uint8_t Bits;
  int16_t FormatTag;
};
#pragma pack(pop)
static_assert(sizeof(WaveFileInfoRec) == 292);
static_assert(offsetof(WaveFileInfoRec, FormatSize) == 20);
static_assert(offsetof(WaveFileInfoRec, Name) == 24);
static_assert(offsetof(WaveFileInfoRec, Channels) == 284);
static_assert(offsetof(WaveFileInfoRec, SampleRate) == 285);
static_assert(offsetof(WaveFileInfoRec, Bits) == 289);
static_assert(offsetof(WaveFileInfoRec, FormatTag) == 290);

// Limits beyond which a format chunk is taken as damaged.
constexpr int32_t kMaxWaveSampleRate = 1536000;
constexpr uint16_t kMaxWaveBits = 64;

// Reads the header of the WAV whose RIFF chunk begins at startOffset. A file
// without a "data" chunk gives true with only the format fields filled
// (after message 1514); every other failure shows its message and gives false.
bool ReadWaveFileInfo(const std::string& fileName, WaveFileInfoRec& info, int64_t startOffset = 0);

// What ParseWaveFileInfo takes from a WAV: the data size (the rest of the
// file when the header was never finished), the file size and the data offset.
struct TWaveFileFields {
  int32_t WaveDataSize = 0;
  int32_t FileSize = 0;
  int32_t FileDataOffset = 0;
};
// False with its message shown, or false silently when the file has no
// "data" chunk.
bool ParseWaveFileFields(const std::string& fileName, TWaveFileFields& fields);

// Fills WaveDataSize, FileSize, FileOffset (0 unless keepFileOffset),
// FileDataOffset and TempFileName from the file. A record that held a region
// (WaveDataSize not 0) is cleared first. Failures show their messages (none
// for a file without "data") and leave the record as it was.
void GetWaveFileInfo(const std::string& fileName, TWaveEvent& wave, bool keepFileOffset);

// A mono PCM WAV of dataBytes zero bytes at the song rate and IOBits, replacing
// an existing file only when the whole file was written.
bool CreateWaveFile(const std::string& fileName, int32_t dataBytes);

struct TWaveFileState {
  // True when the last file read by ReadWaveFileInfo has format tag 1 (PCM).
  bool WaveIsPCM = true;

  // Output of the mixdown: created with its "data" chunk entered; the mixed data
  // is written to MixdownFile; CloseOutputWaveFile fixes the sizes and puts the
  // file in place.
  TRiffFile MixdownFile{};
  TRiffChunk MixdownRiffChunk{};
  // The data-chunk descriptor shared with the recording take files.
  TRiffChunk WaveDataChunk{};
  int32_t MixdownSampleRate = 44100;
};
extern TWaveFileState WaveFileVars;

bool CreateOutputWaveFile(const std::string& fileName);
// False when the file could not be finished (it is then removed); with
// report the failure is shown, else the caller tells it (the file's
// LastError says why).
bool CloseOutputWaveFile(bool report = true);

bool CopyFileBlocks(const std::string& source, const std::string& dest);
void CopyFileKeepDate(const std::string& source, const std::string& dest);

// 1 for 16 bits, 2 for 24, 3 for 32, otherwise dflt.
int32_t BitsToAudioFormatCode(int32_t bits, int32_t dflt);

// With a 24-bit song and 16-bit I/O: the 16-bit samples of data widened to
// packed 24-bit (low byte 0) into out, a work block the caller keeps (the
// recorder sizes it once, so its thread allocates nothing); the widened
// bytes, Round(bytes x 1.5). -1 otherwise, or when out holds fewer bytes.
int32_t WidenBlockTo24Bit(const uint8_t* data, int32_t bytes, uint8_t* out, int32_t outCapacity);

}  // namespace vx

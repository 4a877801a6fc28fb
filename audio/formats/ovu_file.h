#pragma once
// Waveform overview files (".OVU"): one byte per block of 256 sample frames
// of a wave file's data, no header. For 16- and 24-bit audio an entry is the
// block's peak in 16-bit units shifted right by 7 (0..255); for 8-bit audio
// the high nibble holds the positive and the low nibble the negative peak,
// each divided by 8. Overviews live in global memory (GlobalAllocRec).
#include <cstdint>
#include <string>

namespace vx {

constexpr int kOvuBlockFrames = 256;

// The progress window shown while an overview is built; the window layer
// installs it. Without one the build runs silently.
class TOvuProgress {
 public:
  virtual ~TOvuProgress() = default;
  virtual void Open(const std::string& caption) = 0;
  virtual void Show() = 0;
  virtual void SetProgress(uint8_t percent) = 0;
  virtual bool Canceled() = 0;
  virtual void Close() = 0;
};
void SetOvuProgress(TOvuProgress* progress);

// The current song file's name, whose extension names the file that holds
// overviews stored inside a song; until installed, no song file (".SEQ").
using TSongFileNameSource = std::string (*)();
void SetOvuSongFileNameSource(TSongFileNameSource source);

// Entry values of one block.
uint8_t OvuEntry16(const uint8_t* block, int64_t bytes);
uint8_t OvuEntry24(const uint8_t* block, int64_t bytes);
uint8_t OvuEntry8(const uint8_t* block, int64_t bytes);
// Entries for a data size: ceil(size / block) for 16 and 24 bits, floor for
// 8 bits, 0 for other widths.
int64_t OvuEntryCount(int64_t dataBytes, int channels, int bits);

// The overview of BaseName: read from BaseName + ".OVU" (ovuOffset 0) or from
// the song file at ovuOffset, else built from BaseName + ".WAV" and written
// to BaseName + ".OVU". nullptr when neither works; ovuSize is the byte count.
uint8_t* LoadOrBuildOvuFile(const std::string& baseName, int32_t& ovuSize, int32_t ovuOffset);
// Reads size bytes at offset (the whole file when either is 0) into a new
// block; false when the file does not open or read whole or is empty.
bool ReadOvuData(const std::string& fileName, uint8_t*& buffer, int32_t& size, int32_t offset);
// One entry from count (256 when 0 or less) mono samples in the song's width
// at src, stored at entry index (from 1) of buffer.
void AppendOvuPeaks(const void* src, uint8_t* buffer, int32_t index, int32_t count);
// Leaves the overview as it is.
void ReduceOvuBuffer(int32_t count, int32_t& ovuSize, uint8_t*& buffer);

}  // namespace vx

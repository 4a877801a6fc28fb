/*
 * Reduces wave audio to one peak byte per block and keeps the result on disk. LoadOrBuildOvuFile
 * is the entry point: it tries stored bytes through ReadOvuData and, when that fails, has BuildOvu
 * scan the WAV block by block and write a new overview. The per-block peak functions do the
 * measuring, and AppendOvuPeaks uses them too, filling a caller's buffer one entry at a time. The
 * progress window and the song name come through two file-level pointers, so they have to be
 * installed before the load that should use them.
 */
#include "audio/formats/ovu_file.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/base/audio_module.h"
#include "audio/base/riff_file.h"
#include "audio/base/wave_file.h"
#include "core/file_paths.h"
#include "core/memory.h"
#include "core/message_catalogue.h"
#include "core/message_pump.h"
#include "song/song_audio_format.h"

namespace vx {

namespace {

TOvuProgress* g_progress = nullptr;
std::string NoSongFile() { return std::string(); }
TSongFileNameSource g_songFileName = &NoSongFile;

inline int32_t Sample16(const uint8_t* p) { return int16_t(uint16_t(p[0] | (p[1] << 8))); }
inline int32_t Sample24(const uint8_t* p) {
  return RoundTwentyFourBitToShort(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16));
}

// max(|min| shr 7, max shr 7); max and min start at 0, -32768 counts as -32767.
uint8_t PeakEntry(int32_t mx, int32_t mn) {
  // Without this, 32768 >> 7 would be 256, which wraps to 0 in a byte and shows the loudest block
  // as silence; 32767 >> 7 is 255.
  if (mn == -32768) mn = -32767;
  const int32_t a = (-mn) >> 7, b = mx >> 7;
  return uint8_t(a > b ? a : b);
}

// Ties the window's Close to the scope, so each early return in BuildOvu closes it; with no window
// installed the calls do nothing.
class TProgressScope {
 public:
  explicit TProgressScope(const std::string& caption) {
    if (g_progress) g_progress->Open(caption);
  }
  ~TProgressScope() {
    if (g_progress) g_progress->Close();
  }
  void Show() {
    if (g_progress) g_progress->Show();
  }
  void Set(uint8_t p) {
    if (g_progress) g_progress->SetProgress(p);
  }
  bool Canceled() { return g_progress && g_progress->Canceled(); }
};

uint8_t* BuildOvu(const std::string& baseName, int32_t& ovuSize) {
  TProgressScope progress(PS(1694));
  WaveFileInfoRec info{};
  const std::string wavName = baseName + ".WAV";
  if (!ReadWaveFileInfo(wavName, info, 0) || info.DataOffset <= 0) return nullptr;
  progress.Show();
  TRiffFile wav;
  if (!wav.OpenRead(wavName) || !wav.Seek(info.DataOffset)) return nullptr;
  const int bits = info.Bits;
  // An unsupported width gives a count of 0 and ends here, before the block size is used; the
  // upper limit keeps the count within the int32_t ovuSize.
  const int64_t count = OvuEntryCount(info.DataSize, info.Channels, bits);
  if (count <= 0 || count > INT32_MAX) return nullptr;
  uint8_t* entries = nullptr;
  if (!GlobalAllocRec(entries, size_t(count))) return nullptr;
  const int64_t blockBytes = int64_t(kOvuBlockFrames) * info.Channels * (bits / 8);
  std::vector<uint8_t> block(static_cast<size_t>(blockBytes));
  int64_t left = info.DataSize;
  for (int64_t i = 0; i < count; ++i) {
    ProcessAllMessagesNoYield();
    progress.Set(uint8_t(std::llrint(double(i) / double(count) * 100.0)));
    const int64_t bytes = left < blockBytes ? left : blockBytes;
    // Clears the previous block's samples, so a short read cannot carry their peaks into this
    // entry.
    std::memset(block.data(), 0, block.size());
    wav.Read(block.data(), size_t(bytes));
    left -= bytes;
    if (progress.Canceled()) continue;
    if (bits == 16)
      entries[i] = OvuEntry16(block.data(), bytes);
    else if (bits == 24)
      entries[i] = OvuEntry24(block.data(), bytes);
    else
      entries[i] = OvuEntry8(block.data(), bytes);
  }
  wav.Close(false);
  TRiffFile ovu;
  if (!ovu.Create(baseName + ".OVU") || !ovu.Write(entries, size_t(count)) || !ovu.Close(true)) {
    GlobalFreeRec(entries);
    return nullptr;
  }
  ovuSize = int32_t(count);
  return entries;
}

}  // namespace

void SetOvuProgress(TOvuProgress* progress) { g_progress = progress; }

// A null source brings back the default empty name, so g_songFileName can be called without a
// check.
void SetOvuSongFileNameSource(TSongFileNameSource source) { g_songFileName = source ? source : &NoSongFile; }

uint8_t OvuEntry16(const uint8_t* block, int64_t bytes) {
  int32_t mx = 0, mn = 0;
  for (int64_t i = 0; i + 2 <= bytes; i += 2) {
    const int32_t s = Sample16(block + i);
    if (s > mx) mx = s;
    if (s < mn) mn = s;
  }
  return PeakEntry(mx, mn);
}

uint8_t OvuEntry24(const uint8_t* block, int64_t bytes) {
  int32_t mx = 0, mn = 0;
  for (int64_t i = 0; i + 3 <= bytes; i += 3) {
    const int32_t s = Sample24(block + i);
    if (s > mx) mx = s;
    if (s < mn) mn = s;
  }
  return PeakEntry(mx, mn);
}

uint8_t OvuEntry8(const uint8_t* block, int64_t bytes) {
  int32_t mx = 0, mn = 0;
  for (int64_t i = 0; i < bytes; ++i) {
    const int32_t s = int32_t(block[i]) - 128;
    if (s > mx) mx = s;
    if (s < mn) mn = s;
  }
  // 128 / 8 is 16, which the 4-bit mask would turn into 0; 127 / 8 stays at 15. Peaks of +64 and
  // -32 give 8 and 4, so the entry is 0x84.
  if (mn == -128) mn = -127;
  return uint8_t((((mx / 8) & 15) << 4) | (((-mn) / 8) & 15));
}

int64_t OvuEntryCount(int64_t dataBytes, int channels, int bits) {
  if (dataBytes <= 0 || channels <= 0) return 0;
  if (bits != 8 && bits != 16 && bits != 24) return 0;
  // 16-bit stereo has 256 * 2 * 2 = 1024 bytes a block, so 2500 bytes make 3 entries; 8-bit stereo
  // has 512, so 1300 bytes make 2 and the last 276 are left out.
  const int64_t block = int64_t(kOvuBlockFrames) * channels * (bits / 8);
  if (bits == 8) return dataBytes / block;
  return dataBytes / block + (dataBytes % block ? 1 : 0);
}

bool ReadOvuData(const std::string& fileName, uint8_t*& buffer, int32_t& size, int32_t offset) {
  TRiffFile f;
  if (!f.OpenRead(fileName)) return false;
  int64_t start = offset, count = size;
  if (offset == 0 || size == 0) {
    start = 0;
    count = f.Size();
  }
  if (start < 0 || count <= 0 || count > INT32_MAX || start + count > f.Size()) return false;
  uint8_t* block = nullptr;
  if (!GlobalAllocRec(block, size_t(count))) return false;
  if (!f.Seek(start) || f.Read(block, size_t(count)) != size_t(count)) {
    GlobalFreeRec(block);
    return false;
  }
  // The outputs change only after a full read, so on failure the caller's buffer and size keep
  // their values.
  buffer = block;
  size = int32_t(count);
  return true;
}

uint8_t* LoadOrBuildOvuFile(const std::string& baseName, int32_t& ovuSize, int32_t ovuOffset) {
  uint8_t* buffer = nullptr;
  if (ovuOffset == 0) {
    int32_t size = 0;
    if (ReadOvuData(baseName + ".OVU", buffer, size, 0)) {
      ovuSize = size;
      return buffer;
    }
  } else {
    const std::string song = g_songFileName();
    std::string ext = song.empty() ? std::string(".SEQ") : song.substr(PathNoExt(song).size());
    // For an overview inside a song the caller passes its byte count in ovuSize.
    int32_t size = ovuSize;
    if (ReadOvuData(baseName + ext, buffer, size, ovuOffset)) {
      ovuSize = size;
      return buffer;
    }
  }
  return BuildOvu(baseName, ovuSize);
}

void AppendOvuPeaks(const void* src, uint8_t* buffer, int32_t index, int32_t count) {
  if (count <= 0) count = kOvuBlockFrames;
  const auto* p = static_cast<const uint8_t*>(src);
  const int bytesPerSample = SongFileBits / 8;
  buffer[index - 1] = bytesPerSample == 3 ? OvuEntry24(p, int64_t(count) * 3) : OvuEntry16(p, int64_t(count) * 2);
}

void ReduceOvuBuffer(int32_t count, int32_t& ovuSize, uint8_t*& buffer) {}

}  // namespace vx

#pragma once
// Buffered RIFF file access with chunk descend, ascend and create, in the way
// the wave-file code walks and writes RIFF/WAVE files. Every read is checked
// against the file: a chunk whose declared length runs past its parent or the
// end of the file is reported as corrupt and is never read beyond, except
// where a file cut short is expected (the RIFF chunk itself and a chunk the
// caller allows to be cut): those reach to the end of the file and are marked
// Cut. Offsets
// are 64-bit; the 32-bit size fields of the format are never allowed to wrap.
//
// A file created here is written under a temporary name in the same folder
// and renamed over the target only by Close(true), so a failed write never
// replaces a good file.
#include <cstdint>
#include <cstdio>
#include <string>

namespace vx {

constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | (uint32_t(uint8_t(b)) << 8) | (uint32_t(uint8_t(c)) << 16) |
         (uint32_t(uint8_t(d)) << 24);
}
constexpr uint32_t kFourCCRiff = MakeFourCC('R', 'I', 'F', 'F');
constexpr uint32_t kFourCCWave = MakeFourCC('W', 'A', 'V', 'E');
constexpr uint32_t kFourCCFmt = MakeFourCC('f', 'm', 't', ' ');
constexpr uint32_t kFourCCData = MakeFourCC('d', 'a', 't', 'a');

// The largest chunk data a RIFF size field can describe inside a RIFF/WAVE
// file (the RIFF size counts the form type and every sub-chunk header).
constexpr int64_t kMaxRiffChunkBytes = 0xFFFFFFFFLL - 12 - 8 - 26;

constexpr int kRiffIOBufferBytes = 16384;

struct TRiffChunk {
  uint32_t Id = 0;
  uint32_t Size = 0;      // bytes of data (without header and pad byte)
  uint32_t FormType = 0;  // RIFF and LIST chunks
  int64_t DataOffset = 0; // file position of the first data byte
  bool Writing = false;
  bool Cut = false;       // declared longer than the file: Size reaches its end
};

enum class TRiffResult { Ok, NotFound, Corrupt, IOError, TooLarge };

class TRiffFile {
 public:
  TRiffFile() = default;
  ~TRiffFile();
  TRiffFile(const TRiffFile&) = delete;
  TRiffFile& operator=(const TRiffFile&) = delete;

  // Opens an existing file for reading. False when it cannot be opened.
  bool OpenRead(const std::string& path);
  // Starts a new file that replaces `path` on Close(true).
  bool Create(const std::string& path);
  // Gives the stream its I/O buffer; false when that is refused.
  bool SetBuffer(size_t bytes);
  bool IsOpen() const { return file_ != nullptr; }
  int64_t Size() const { return size_; }
  int64_t Position() const { return pos_; }

  bool Seek(int64_t pos);
  // Reads up to n bytes at the position; the count read.
  size_t Read(void* buf, size_t n);
  // Writes n bytes; false on a short write.
  bool Write(const void* buf, size_t n);
  // The system's error number of the first write, flush or close that failed
  // since the file was opened; 0 when none failed.
  int LastError() const { return error_; }

  // At the position: a "RIFF" chunk of the form type. A declared size of 0
  // (a header never finished) reaches to the end of the file; so does one
  // that runs past it (a file cut short), which is marked Cut.
  TRiffResult DescendRiff(TRiffChunk& ck, uint32_t formType);
  // From the position, the first chunk `id` inside parent; chunks before it
  // are stepped over (with their pad bytes). With mayBeCut, the chunk found
  // may run past the end of the file when its parent reaches that end: it is
  // then cut there and marked Cut.
  TRiffResult Descend(TRiffChunk& ck, const TRiffChunk& parent, uint32_t id, bool mayBeCut = false);
  // Reading: moves past the chunk. Writing: fixes its size from the bytes
  // written and pads it to an even length; TooLarge when the size would not
  // fit its field.
  TRiffResult Ascend(TRiffChunk& ck);
  // Writes a chunk header (sizes filled in by Ascend) and enters the chunk.
  TRiffResult CreateChunk(TRiffChunk& ck, uint32_t id);
  TRiffResult CreateRiff(TRiffChunk& ck, uint32_t formType);

  // Closes the file; a created file is flushed and renamed over its target
  // when commit is true, otherwise removed. False when any of it fails.
  bool Close(bool commit = true);

 private:
  int64_t ExtentEnd(const TRiffChunk& ck) const;
  bool ReadHeader(uint32_t& id, uint32_t& size);

  std::FILE* file_ = nullptr;
  char* buffer_ = nullptr;
  int64_t size_ = 0;
  int64_t pos_ = 0;
  bool writing_ = false;
  bool failed_ = false;
  int error_ = 0;
  std::string target_;
  std::string tempPath_;
};

// Little-endian fields of a byte block.
inline uint16_t GetLE16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t GetLE32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void PutLE16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void PutLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace vx

#pragma once
// Byte streams of Standard MIDI File data held in memory: a bounded input
// cursor that never reads past the current chunk or the data, and a growing
// output block with chunk-length patching. The file and the clipboard
// variants of the reader and writer share them.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vx {

class TSmfInput {
 public:
  TSmfInput(const uint8_t* data, size_t size) : data_(data), size_(size), limit_(size) {}

  size_t Pos() const { return pos_; }
  size_t Size() const { return size_; }
  size_t Left() const { return pos_ < size_ ? size_ - pos_ : 0; }
  size_t ChunkLeft() const { return pos_ < limit_ ? limit_ - pos_ : 0; }
  // Reads stop at the chunk's end (or the data's end, whichever comes first).
  void SetChunk(size_t length) {
    truncated_ = length > Left();
    limit_ = truncated_ ? size_ : pos_ + length;
  }
  // The chunk's stated length reaches past the end of the data.
  bool ChunkTruncated(size_t length) const { return length > Left(); }
  void ClearChunk() {
    limit_ = size_;
    truncated_ = true;
  }
  void Seek(size_t pos) { pos_ = pos < size_ ? pos : size_; }

  // Past the chunk: 0, and PastChunk (damaged data) or PastData (the data
  // ends early) is set.
  uint8_t Byte() {
    if (pos_ < limit_) return data_[pos_++];
    if (truncated_) pastData_ = true; else pastChunk_ = true;
    return 0;
  }
  uint32_t BigEndian(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | Byte();
    return v;
  }
  // A variable-length number of at most 5 significant bytes (later
  // continuation bytes are consumed and ignored); -1 beyond 32 bits.
  int64_t VarLen() {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) {
      const uint8_t b = Byte();
      if (i < 5) v = v << 7 | (b & 0x7F);
      if (!(b & 0x80) || Failed()) break;
    }
    return v > 0xFFFFFFFFull ? -1 : int64_t(v);
  }
  // Up to n bytes of the chunk; fewer (and the flag) when it ends first.
  void Bytes(size_t n, std::vector<uint8_t>& out) {
    const size_t k = n < ChunkLeft() ? n : ChunkLeft();
    out.assign(data_ + pos_, data_ + pos_ + k);
    pos_ += k;
    if (k < n) Byte();
  }
  void Skip(size_t n) {
    const size_t k = n < ChunkLeft() ? n : ChunkLeft();
    pos_ += k;
    if (k < n) Byte();
  }
  // The four bytes at pos are tag (nothing is read past the data).
  bool TagAt(size_t pos, const char* tag) const {
    if (pos + 4 > size_) return false;
    for (int i = 0; i < 4; ++i)
      if (data_[pos + i] != uint8_t(tag[i])) return false;
    return true;
  }

  // The chunk holds data that cannot be read on.
  void MarkDamaged() { pastChunk_ = true; }
  bool PastChunk() const { return pastChunk_; }
  bool PastData() const { return pastData_; }
  bool Failed() const { return pastChunk_ || pastData_; }
  void ClearErrors() { pastChunk_ = pastData_ = false; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  size_t limit_;
  bool truncated_ = true;  // reads past the limit pass the data's end
  bool pastChunk_ = false;
  bool pastData_ = false;
};

class TSmfOutput {
 public:
  std::vector<uint8_t> Data;

  void Byte(uint8_t b) { Data.push_back(b); }
  void Text(const char* s) {
    while (*s) Data.push_back(uint8_t(*s++));
  }
  void BigEndian(uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) Data.push_back(uint8_t(v >> (8 * i)));
  }
  void VarLen(uint32_t v) {
    uint8_t buf[5];
    int n = 0;
    buf[n++] = v & 0x7F;
    while (v >>= 7) buf[n++] = uint8_t((v & 0x7F) | 0x80);
    while (n) Data.push_back(buf[--n]);
  }
  void Append(const uint8_t* p, size_t n) { Data.insert(Data.end(), p, p + n); }
  // "MTrk" and a length placeholder; the returned mark goes to EndChunk.
  size_t BeginChunk() {
    Text("MTrk");
    BigEndian(0, 4);
    return Data.size();
  }
  void EndChunk(size_t mark) {
    const uint32_t len = uint32_t(Data.size() - mark);
    for (int i = 0; i < 4; ++i) Data[mark - 4 + i] = uint8_t(len >> (8 * (3 - i)));
  }
};

}  // namespace vx

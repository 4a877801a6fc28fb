/*
 * Turns fixed-size byte records into typed fields and back, and moves whole records to and from
 * disk. The record class does the byte work: numbers are assembled one byte at a time, so the
 * layout is little-endian on any host. Accessors answer bad positions with zero or empty values
 * and ignore writes there, so callers must check sizes and ranges themselves. Reading reports how
 * many bytes arrived, and writing replaces the target only after a complete temporary copy exists.
 */
#include "chords/chordscope/chordscope_files.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace vx::chordscope {

// Sharp and flat spellings share a pitch class: index 2 (Db) and index 13 (C#) both give 1. Index
// 0 means no root and gives -1.
int PitchClassOfRoot(int root) {
  static const int kPc[18] = {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 1, 3, 6, 8, 10};
  return root >= 1 && root <= 17 ? kPc[root] : -1;
}

int32_t TRecord::Int(size_t at) const {
  if (at + 4 > bytes_.size()) return 0;
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | bytes_[at + static_cast<size_t>(i)];
  return static_cast<int32_t>(v);
}

void TRecord::SetInt(size_t at, int32_t v) {
  if (at + 4 > bytes_.size()) return;
  const uint32_t u = static_cast<uint32_t>(v);
  for (size_t i = 0; i < 4; ++i) bytes_[at + i] = static_cast<uint8_t>(u >> (8 * i));
}

double TRecord::Real(size_t at) const {
  if (at + 8 > bytes_.size()) return 0;
  uint64_t u = 0;
  for (int i = 7; i >= 0; --i) u = (u << 8) | bytes_[at + static_cast<size_t>(i)];
  double v;
  std::memcpy(&v, &u, 8);
  return v;
}

void TRecord::SetReal(size_t at, double v) {
  if (at + 8 > bytes_.size()) return;
  uint64_t u;
  std::memcpy(&u, &v, 8);
  for (size_t i = 0; i < 8; ++i) bytes_[at + i] = static_cast<uint8_t>(u >> (8 * i));
}

std::string TRecord::ShortString(size_t at) const {
  if (at >= bytes_.size()) return {};
  // The length byte is cut to what is left of the record, so a corrupt length cannot read past its
  // end.
  const size_t n = std::min<size_t>(bytes_[at], bytes_.size() - at - 1);
  return std::string(reinterpret_cast<const char*>(&bytes_[at + 1]), n);
}

void TRecord::SetShortString(size_t at, const std::string& s) {
  if (at + 256 > bytes_.size()) return;
  const size_t n = std::min<size_t>(s.size(), 255);
  bytes_[at] = static_cast<uint8_t>(n);
  std::memcpy(&bytes_[at + 1], s.data(), n);
}

TChordCell TRecord::Cell(int32_t bar, int eighth) const {
  TChordCell c;
  if (bar < 1 || bar > kMaxBars || eighth < 0 || eighth >= kCellsPerBar) return c;
  // Bar 2, eighth 3 lies at 836 + 384 + 36 + 15 = 1271. Only bar and eighth are checked, so the
  // record must be of project size.
  const size_t at = BarAt(bar) + kCellsAt + kCellSize * static_cast<size_t>(eighth);
  c.Root = bytes_[at];
  c.Type = bytes_[at + 1];
  c.Bass = bytes_[at + 2];
  c.Push = bytes_[at + 3];
  c.Hold = bytes_[at + 4];
  return c;
}

void TRecord::SetCell(int32_t bar, int eighth, const TChordCell& c) {
  if (bar < 1 || bar > kMaxBars || eighth < 0 || eighth >= kCellsPerBar) return;
  const size_t at = BarAt(bar) + kCellsAt + kCellSize * static_cast<size_t>(eighth);
  bytes_[at] = c.Root;
  bytes_[at + 1] = c.Type;
  bytes_[at + 2] = c.Bass;
  bytes_[at + 3] = c.Push;
  bytes_[at + 4] = c.Hold;
}

size_t ReadRecordFile(const std::string& path, TRecord& record) {
  // Zeroing first means a short file leaves zeros, not old data, in the tail.
  std::fill(record.Bytes().begin(), record.Bytes().end(), 0);
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  in.read(reinterpret_cast<char*>(record.Bytes().data()), static_cast<std::streamsize>(record.Size()));
  return static_cast<size_t>(in.gcount());
}

bool WriteRecordFile(const std::string& path, const TRecord& record, std::string& error) {
  const std::string temp = path + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) {
      error = path + ": cannot be created";
      return false;
    }
    out.write(reinterpret_cast<const char*>(record.Bytes().data()), static_cast<std::streamsize>(record.Size()));
    // Flushing brings a full disk to light here, before the rename can replace a good file.
    out.flush();
    if (!out) {
      out.close();
      std::remove(temp.c_str());
      error = path + ": writing failed (disk full?)";
      return false;
    }
  }
  std::error_code ec;
  // The stream's scope has ended, so the file is closed before it is renamed.
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::remove(temp.c_str());
    error = path + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace vx::chordscope

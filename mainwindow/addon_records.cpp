/*
 * Converts add-on records between raw little-endian bytes and C++ structs, building each value
 * from single bytes so that neither the alignment of the record nor the host's byte order matters.
 * The Read and Write functions of a record mirror each other offset by offset, so a change to one
 * has to be made in the other. 8-bit text goes through the shared field helpers, while the UTF-16
 * text is copied unit by unit.
 */
#include "mainwindow/addon_records.h"

#include <algorithm>
#include <cstring>

namespace vx {

namespace {

uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t GetU32(const uint8_t* p) {
  // The casts come before the shifts because a byte promoted to int and shifted by 24 could reach
  // the sign bit.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

constexpr size_t kTextOffset = 14;
constexpr size_t kNameOffset = 1;
constexpr size_t kNameSize = 129;

}  // namespace

std::string ReadFieldText(const uint8_t* field, size_t size) {
  if (size == 0) return {};
  const void* nul = std::memchr(field, 0, size - 1);
  // The search leaves out the last byte, so an unterminated 129-byte field yields 128 bytes.
  const size_t n = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - field) : size - 1;
  return std::string(reinterpret_cast<const char*>(field), n);
}

void WriteFieldText(uint8_t* field, size_t size, const std::string& text) {
  if (size == 0) return;
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(field, text.data(), n);
  field[n] = 0;
}

TIndexedMidiData ReadIndexedMidiData(const uint8_t* rec) {
  TIndexedMidiData d;
  d.Index = static_cast<int32_t>(GetU32(rec));
  d.Message = GetU32(rec + 4);
  d.Time = static_cast<int32_t>(GetU32(rec + 8));
  d.Duration = GetU16(rec + 12);
  for (int i = 0; i < kIndexedTextUnits - 1; ++i) {
    const uint16_t unit = GetU16(rec + kTextOffset + 2 * i);
    if (unit == 0) break;
    d.Text.push_back(static_cast<char16_t>(unit));
  }
  return d;
}

void WriteIndexedMidiData(uint8_t* rec, const TIndexedMidiData& d) {
  PutU32(rec, static_cast<uint32_t>(d.Index));
  PutU32(rec + 4, d.Message);
  PutU32(rec + 8, static_cast<uint32_t>(d.Time));
  PutU16(rec + 12, d.Duration);
  // At most 74 units are kept, so the terminator lands at offset 14 + 2 * 74 = 162 at the latest,
  // the last two bytes of the 164-byte record.
  size_t n = std::min<size_t>(d.Text.size(), kIndexedTextUnits - 1);
  // A surrogate pair is never cut in half.
  if (n > 0 && n < d.Text.size() && d.Text[n - 1] >= 0xD800 && d.Text[n - 1] <= 0xDBFF) --n;
  for (size_t i = 0; i < n; ++i) PutU16(rec + kTextOffset + 2 * i, static_cast<uint16_t>(d.Text[i]));
  PutU16(rec + kTextOffset + 2 * n, 0);
}

TTrackInfo ReadTrackInfo(const uint8_t* rec) {
  TTrackInfo t;
  t.PlayState = rec[0];
  t.Name = ReadFieldText(rec + kNameOffset, kNameSize);
  t.Channel = rec[130];
  t.Transpose = static_cast<int8_t>(rec[131]);
  t.VelocityOffset = static_cast<int8_t>(rec[132]);
  t.Port = rec[133];
  t.Patch = static_cast<int8_t>(rec[134]);
  t.Bank = static_cast<int8_t>(rec[135]);
  t.LoopRepeats = GetU16(rec + 136);
  return t;
}

void WriteTrackInfo(uint8_t* rec, const TTrackInfo& t) {
  rec[0] = t.PlayState;
  // WriteFieldText stops at its terminator, so the field is cleared first to leave no tail of a
  // longer earlier name.
  std::memset(rec + kNameOffset, 0, kNameSize);
  WriteFieldText(rec + kNameOffset, kNameSize, t.Name);
  rec[130] = t.Channel;
  rec[131] = static_cast<uint8_t>(t.Transpose);
  rec[132] = static_cast<uint8_t>(t.VelocityOffset);
  rec[133] = t.Port;
  rec[134] = static_cast<uint8_t>(t.Patch);
  rec[135] = static_cast<uint8_t>(t.Bank);
  PutU16(rec + 136, t.LoopRepeats);
}

}  // namespace vx

/*
 * Packs a TConvRec into a fixed block of bytes, unpacks it again, and builds page file names from
 * its fields. WriteConvRec and ReadConvRec use the same byte offsets, so a change to one must be
 * made in the other. Each works on a local copy and hands it over only when everything has
 * succeeded, so a failure sets error and leaves the caller's output as it was.
 */
#include "notation/engine/conv_request.h"

#include <cstdio>
#include <cstring>

namespace vx {

namespace {

struct Field {
  size_t Offset;
  size_t Capacity;  // characters
};
// Each string takes a length byte plus its capacity, and the fields touch: 12 + 256 = 268, 268 +
// 256 = 524, 524 + 4 = 528, 528 + 256 = 784, where the single bytes start.
constexpr Field kNamePartOnly{12, 255}, kFilePath{268, 255}, kTargetExtension{524, 3}, kCompleteSource{528, 255};

void PutInt(std::vector<uint8_t>& b, size_t off, uint32_t v, int bytes) {
  // Low byte first, whatever the host's byte order: 30795 is 0x784B and is stored as 4B 78 00 00.
  for (int i = 0; i < bytes; ++i) b[off + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetInt(const uint8_t* b, size_t off, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(b[off + i]) << (8 * i);
  return v;
}

bool PutString(std::vector<uint8_t>& b, Field f, const std::string& s, const char* name, std::string& error) {
  if (s.size() > f.Capacity) {
    error = std::string(name) + " is longer than " + std::to_string(f.Capacity) + " characters: " + s;
    return false;
  }
  b[f.Offset] = static_cast<uint8_t>(s.size());
  std::memcpy(b.data() + f.Offset + 1, s.data(), s.size());
  return true;
}

bool GetString(const uint8_t* b, Field f, std::string& s, const char* name, std::string& error) {
  const size_t n = b[f.Offset];
  // A length byte cannot exceed 255, so of the four fields only TargetExtension, with its capacity
  // of 3, can fail here.
  if (n > f.Capacity) {
    error = std::string(name) + " holds " + std::to_string(n) + " characters, more than its " + std::to_string(f.Capacity);
    return false;
  }
  s.assign(reinterpret_cast<const char*>(b + f.Offset + 1), n);
  return true;
}

}  // namespace

bool WriteConvRec(const TConvRec& rec, std::vector<uint8_t>& out, std::string& error) {
  // The zero fill matters: the unused tail of each string and bytes 790 to 30790 are not written
  // below.
  std::vector<uint8_t> b(kConvRecSize, 0);
  PutInt(b, 0, static_cast<uint32_t>(rec.ID), 4);
  PutInt(b, 4, static_cast<uint32_t>(rec.RecordSize), 4);
  PutInt(b, 8, rec.HNWindow, 2);
  PutInt(b, 10, static_cast<uint16_t>(rec.NumberOfPages), 2);
  if (!PutString(b, kNamePartOnly, rec.NamePartOnly, "NamePartOnly", error) ||
      !PutString(b, kFilePath, rec.FilePath, "FilePath", error) ||
      !PutString(b, kTargetExtension, rec.TargetExtension, "TargetExtension", error) ||
      !PutString(b, kCompleteSource, rec.CompleteSourceFileName, "CompleteSourceFileName", error))
    return false;
  b[784] = rec.TargetFileType;
  b[785] = rec.TargetSaveResolution;
  b[786] = rec.JPEGSaveQuality;
  b[787] = rec.JPEGSaveSmooth;
  b[788] = rec.Size1;
  b[789] = rec.Size2;
  PutInt(b, 30791, static_cast<uint32_t>(rec.ID2), 4);
  out = std::move(b);
  return true;
}

bool ReadConvRec(const uint8_t* data, size_t size, TConvRec& rec, std::string& error) {
  if (!data || size != kConvRecSize) {
    error = "the request holds " + std::to_string(size) + " bytes, not " + std::to_string(kConvRecSize);
    return false;
  }
  TConvRec r;
  r.ID = static_cast<int32_t>(GetInt(data, 0, 4));
  r.RecordSize = static_cast<int32_t>(GetInt(data, 4, 4));
  if (r.RecordSize != static_cast<int32_t>(kConvRecSize)) {
    error = "the request's record size is " + std::to_string(r.RecordSize);
    return false;
  }
  r.HNWindow = static_cast<uint16_t>(GetInt(data, 8, 2));
  // The int16_t cast restores the sign, so FF FF reads as -1 and is refused by the range test.
  r.NumberOfPages = static_cast<int16_t>(GetInt(data, 10, 2));
  if (r.NumberOfPages < 0 || r.NumberOfPages > 3001) {
    error = "the request asks for " + std::to_string(r.NumberOfPages) + " pages";
    return false;
  }
  if (!GetString(data, kNamePartOnly, r.NamePartOnly, "NamePartOnly", error) ||
      !GetString(data, kFilePath, r.FilePath, "FilePath", error) ||
      !GetString(data, kTargetExtension, r.TargetExtension, "TargetExtension", error) ||
      !GetString(data, kCompleteSource, r.CompleteSourceFileName, "CompleteSourceFileName", error))
    return false;
  r.TargetFileType = data[784];
  r.TargetSaveResolution = data[785];
  r.JPEGSaveQuality = data[786];
  r.JPEGSaveSmooth = data[787];
  r.Size1 = data[788];
  r.Size2 = data[789];
  r.ID2 = static_cast<int32_t>(GetInt(data, 30791, 4));
  rec = r;
  return true;
}

std::string ThreeDigits(int n) {
  char buf[16];
  // The 3 is a minimum width: 7 gives "007", but 1000 gives "1000".
  std::snprintf(buf, sizeof buf, "%03d", n);
  return buf;
}

std::string ConvSourceName(const TConvRec& rec, int k) {
  // FilePath is joined as it is, with no separator added. Page 7 of "score" ends in
  // "score007.BMP", k = 0 in "score.BMP".
  return rec.FilePath + rec.NamePartOnly + (k > 0 ? ThreeDigits(k) : std::string()) + ".BMP";
}

std::string ConvTargetName(const TConvRec& rec, int k) {
  return rec.FilePath + rec.NamePartOnly + (k > 0 ? ThreeDigits(k) : std::string()) + "." + rec.TargetExtension;
}

}  // namespace vx

#pragma once
// The request record of the page-converter helper: which BMP pages to turn
// into which picture type. 30,795 bytes, little-endian, short strings as a
// length byte and up to 255 characters. Full paths are written (a name too
// long for its string is refused, never cut).
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

constexpr size_t kConvRecSize = 30795;

struct TConvRec {
  int32_t ID = 0;
  int32_t RecordSize = static_cast<int32_t>(kConvRecSize);
  uint16_t HNWindow = 0;
  int16_t NumberOfPages = 0;          // 0: a single page
  std::string NamePartOnly;           // source name without folder and extension
  std::string FilePath;               // folder of the source, with its trailing separator
  std::string TargetExtension;        // up to 3 characters
  std::string CompleteSourceFileName;
  uint8_t TargetFileType = 0;         // preview save type 3..10
  uint8_t TargetSaveResolution = 0;
  uint8_t JPEGSaveQuality = 0;
  uint8_t JPEGSaveSmooth = 0;
  uint8_t Size1 = 0, Size2 = 0;
  int32_t ID2 = 0;
};

// The record's bytes; false (error set) when a string does not fit.
bool WriteConvRec(const TConvRec& rec, std::vector<uint8_t>& out, std::string& error);
// Reads a record; false (error set) for a wrong size or a string longer
// than its field.
bool ReadConvRec(const uint8_t* data, size_t size, TConvRec& rec, std::string& error);

// The names the helper reads and writes for page k (1..; 0 for a single page).
std::string ConvSourceName(const TConvRec& rec, int k);
std::string ConvTargetName(const TConvRec& rec, int k);
// "001" .. "999": three digits with leading zeros.
std::string ThreeDigits(int n);

}  // namespace vx

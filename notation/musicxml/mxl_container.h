#pragma once
// Compressed MusicXML (".mxl"): a zip container whose META-INF/container.xml
// names the score inside it. The container is read in memory and nothing of
// it reaches the disk: names inside it are looked up, never used as paths.
// Only stored and deflated entries are read; sizes are bounded before
// anything is unpacked, every unpacked entry is checked against its CRC, and
// a damaged or unusual container gives a message naming the file.
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

// Containers larger than this are refused before reading.
constexpr size_t kMaxMxlFileBytes = 64u * 1024 * 1024;
// The unpacked score may not be larger than this (the size of a plain score
// the reader accepts), nor container.xml larger than kMaxMxlContainerXmlBytes.
constexpr size_t kMaxMxlScoreBytes = 64u * 1024 * 1024;
constexpr size_t kMaxMxlContainerXmlBytes = 1024 * 1024;
// Entries of the central directory that are looked at.
constexpr size_t kMaxMxlEntries = 10000;

// True when the bytes start like a zip container.
bool LooksLikeZip(const std::vector<uint8_t>& bytes);
bool FileLooksLikeZip(const std::string& fileName);

// The score's bytes and its name inside the container; false with Error
// (naming FileName) when the container cannot be read.
bool ReadMxlScore(const std::string& FileName, std::vector<uint8_t>& score, std::string& scoreName,
                  std::string& Error);
// The same for a container already in memory (FileName names it in messages).
bool ReadMxlScoreFromBytes(const std::vector<uint8_t>& container, const std::string& FileName,
                           std::vector<uint8_t>& score, std::string& scoreName, std::string& Error);

}  // namespace vx

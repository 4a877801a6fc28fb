#pragma once
// Generated-track files (".TRK"): headerless arrays of 12-byte records at 120
// ticks per quarter note, little-endian: Time (int32, from the start of the
// file's first bar), Status (channel message with its channel), Data1, Data2,
// Part (the voice of a multi-part file, 0 otherwise), Duration (uint16 ticks),
// Reserved (uint16, written 0). A trailing fragment of fewer than 12 bytes is
// not a record. The accompaniment song files keep their event tables in the
// same record form.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

constexpr int kTrkRecordSize = 12;
constexpr int kTrkTicksPerQuarter = 120;

struct TTrkRecord {
  int32_t Time = 0;
  uint8_t Status = 0;
  uint8_t Data1 = 0;
  uint8_t Data2 = 0;
  uint8_t Part = 0;
  uint16_t Duration = 0;
  uint16_t Reserved = 0;
};

TTrkRecord DecodeTrkRecord(const uint8_t* p);
void EncodeTrkRecord(const TTrkRecord& r, uint8_t* p);
// Appends the records' bytes.
void AppendTrkRecords(const std::vector<TTrkRecord>& records, std::vector<uint8_t>& out);

// Reads every whole record of a file; false when it cannot be opened or read.
bool ReadTrkFile(const std::string& path, std::vector<TTrkRecord>& records);
// Writes the records to a new file beside the target and renames it into
// place, so a failed write never leaves half a file; false on failure.
bool WriteTrkFile(const std::string& path, const std::vector<TTrkRecord>& records);
// Writes bytes the same way.
bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace vx

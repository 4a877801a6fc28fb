/*
 * Converts between 12-byte records and TTrkRecord, and reads and writes whole files of them.
 * Decoding and encoding go byte by byte in mirrored order, so the result does not depend on the
 * machine's byte order. Writing collects all the bytes first and then replaces the target in one
 * step.
 */
#include "accompaniment/trk_file.h"

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace vx {

TTrkRecord DecodeTrkRecord(const uint8_t* p) {
  TTrkRecord r;
  // Each byte is widened to unsigned before shifting, so a top byte of 0x80 or more gives a
  // negative time without signed overflow.
  r.Time = static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
  r.Status = p[4];
  r.Data1 = p[5];
  r.Data2 = p[6];
  r.Part = p[7];
  r.Duration = static_cast<uint16_t>(p[8] | p[9] << 8);
  r.Reserved = static_cast<uint16_t>(p[10] | p[11] << 8);
  return r;
}

void EncodeTrkRecord(const TTrkRecord& r, uint8_t* p) {
  const uint32_t t = static_cast<uint32_t>(r.Time);
  p[0] = static_cast<uint8_t>(t);
  p[1] = static_cast<uint8_t>(t >> 8);
  p[2] = static_cast<uint8_t>(t >> 16);
  p[3] = static_cast<uint8_t>(t >> 24);
  p[4] = r.Status;
  p[5] = r.Data1;
  p[6] = r.Data2;
  p[7] = r.Part;
  p[8] = static_cast<uint8_t>(r.Duration);
  p[9] = static_cast<uint8_t>(r.Duration >> 8);
  p[10] = static_cast<uint8_t>(r.Reserved);
  p[11] = static_cast<uint8_t>(r.Reserved >> 8);
}

void AppendTrkRecords(const std::vector<TTrkRecord>& records, std::vector<uint8_t>& out) {
  const size_t at = out.size();
  out.resize(at + records.size() * kTrkRecordSize);
  for (size_t i = 0; i < records.size(); ++i) EncodeTrkRecord(records[i], out.data() + at + i * kTrkRecordSize);
}

bool ReadTrkFile(const std::string& path, std::vector<TTrkRecord>& records) {
  records.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // The buffer holds a whole number of records, so none straddles two full reads.
  uint8_t buf[kTrkRecordSize * 512];
  while (in) {
    in.read(reinterpret_cast<char*>(buf), sizeof buf);
    const std::streamsize got = in.gcount();
    for (std::streamsize i = 0; i + kTrkRecordSize <= got; i += kTrkRecordSize)
      records.push_back(DecodeTrkRecord(buf + i));
    if (got < static_cast<std::streamsize>(sizeof buf)) break;
  }
  // Reaching the end sets the fail bit but not the bad bit, so only a real read error returns
  // false.
  return !in.bad();
}

bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The temporary file lies in the target's folder because a rename cannot cross file systems; the
  // process number keeps two programs' files apart.
  const std::string temp = path + ".part" + std::to_string(::getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Flushing brings out a late write error, such as a full disk, while the old target is still
    // untouched.
    out.flush();
    if (!out) {
      out.close();
      std::remove(temp.c_str());
      return false;
    }
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

bool WriteTrkFile(const std::string& path, const std::vector<TTrkRecord>& records) {
  std::vector<uint8_t> bytes;
  AppendTrkRecords(records, bytes);
  return WriteFileAtomically(path, bytes);
}

}  // namespace vx

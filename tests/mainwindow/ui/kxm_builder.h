#pragma once
// Accompaniment song files made by hand for the end-to-end tests.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "accompaniment/kxm_layout.h"
#include "accompaniment/trk_file.h"
#include "accompaniment/zero_run.h"

namespace vx::test {

// An accompaniment song file made by hand: 4 bars of C in one chorus at
// 120 BPM with the header bytes, options and chunks a test sets, the trailer
// after them.
class TKxmBuilder {
 public:
  explicit TKxmBuilder(const std::string& title) {
    namespace k = kxm;
    h_.assign(static_cast<size_t>(k::kOptionsAt + k::kOptionsSize), 0);
    h_[0] = static_cast<uint8_t>(k::kWrittenVersion);
    h_[k::kTitleLength] = static_cast<uint8_t>(title.size());
    std::copy(title.begin(), title.end(), h_.begin() + k::kTitle);
    h_[k::kKey] = 1;
    h_[k::kTempo] = 120;
    h_[k::kChordTypes] = 1;
    h_[k::kChordRoots] = 1;
    h_[k::kChorusFirst] = 1;
    h_[k::kChorusLast] = 4;
    h_[k::kChorusCount] = 1;
    h_[k::kOptionsAt - 1] = k::kOptionsCheckByte;
    for (int part = 1; part <= 7; ++part) h_[static_cast<size_t>(k::kOptionsAt + k::kOptPartOn + part)] = 1;
  }
  // A byte of the header block, and one of the song options.
  void Header(int offset, uint8_t value) { h_[static_cast<size_t>(offset)] = value; }
  void Option(int index, uint8_t value) { h_[static_cast<size_t>(kxm::kOptionsAt + index)] = value; }
  static std::vector<uint8_t> Records(const std::vector<TTrkRecord>& records) {
    std::vector<uint8_t> out(records.size() * 12);
    for (size_t i = 0; i < records.size(); ++i) EncodeTrkRecord(records[i], out.data() + i * 12);
    return out;
  }
  // word8: the 16-bit value at header bytes 8-9 (an audio part's Vivopart).
  void Chunk(uint8_t kind, uint8_t index, const std::vector<uint8_t>& body, uint16_t word8 = 0) {
    const uint32_t n = static_cast<uint32_t>(body.size());
    uint8_t c[kxm::kChunkHeaderSize] = {kxm::kChunkData, kind, uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24), index};
    c[8] = static_cast<uint8_t>(word8);
    c[9] = static_cast<uint8_t>(word8 >> 8);
    chunks_.insert(chunks_.end(), c, c + kxm::kChunkHeaderSize);
    chunks_.insert(chunks_.end(), body.begin(), body.end());
  }
  // A lyric at a time (120 ticks a quarter): its record, then its text.
  void Lyric(int32_t time, const std::string& text, uint8_t status = 127) {
    uint8_t c[kxm::kChunkHeaderSize] = {kxm::kChunkNoBody, 0};
    TTrkRecord r;
    r.Time = time;
    r.Status = status;
    EncodeTrkRecord(r, c + 2);
    chunks_.insert(chunks_.end(), c, c + kxm::kChunkHeaderSize);
    uint8_t t[kxm::kChunkHeaderSize] = {kxm::kChunkNoBody, 3};
    std::copy(text.begin(), text.begin() + static_cast<long>(std::min<size_t>(text.size(), 12)), t + 2);
    chunks_.insert(chunks_.end(), t, t + kxm::kChunkHeaderSize);
  }
  // The melody table (times at 120 ticks a quarter), as the file keeps it.
  void Melody(const std::vector<TTrkRecord>& records) {
    melody_ = Records(records);
    h_[kxm::kMelodyCount] = static_cast<uint8_t>(records.size());
    h_[kxm::kMelodyCount + 1] = static_cast<uint8_t>(records.size() >> 8);
  }
  std::vector<uint8_t> Finish() {
    std::vector<uint8_t> out = ZeroRunPack(h_.data(), h_.size());
    for (uint8_t b : {0xA0, 0xB0, 0xC1}) out.push_back(b);
    const size_t headerLength = out.size();
    out.insert(out.end(), melody_.begin(), melody_.end());
    out.insert(out.end(), chunks_.begin(), chunks_.end());
    for (uint8_t b : {static_cast<uint8_t>(headerLength), static_cast<uint8_t>(headerLength >> 8), uint8_t(0), uint8_t(0)})
      out.push_back(b);
    return out;
  }

 private:
  std::vector<uint8_t> h_, chunks_, melody_;
};

}  // namespace vx::test

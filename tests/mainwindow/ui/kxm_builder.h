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
// 120 BPM with the chunks a test adds, the trailer after them.
class TKxmBuilder {
 public:
  explicit TKxmBuilder(const std::string& title) {
    namespace k = kxm;
    std::vector<uint8_t> h(static_cast<size_t>(k::kOptionsAt + k::kOptionsSize), 0);
    h[0] = static_cast<uint8_t>(k::kWrittenVersion);
    h[k::kTitleLength] = static_cast<uint8_t>(title.size());
    std::copy(title.begin(), title.end(), h.begin() + k::kTitle);
    h[k::kKey] = 1;
    h[k::kTempo] = 120;
    h[k::kChordTypes] = 1;
    h[k::kChordRoots] = 1;
    h[k::kChorusFirst] = 1;
    h[k::kChorusLast] = 4;
    h[k::kChorusCount] = 1;
    h[k::kOptionsAt - 1] = k::kOptionsCheckByte;
    file_ = ZeroRunPack(h.data(), h.size());
    for (uint8_t b : {0xA0, 0xB0, 0xC1}) file_.push_back(b);
    headerLength_ = file_.size();
  }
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
    file_.insert(file_.end(), c, c + kxm::kChunkHeaderSize);
    file_.insert(file_.end(), body.begin(), body.end());
  }
  // A lyric at a time (120 ticks a quarter): its record, then its text.
  void Lyric(int32_t time, const std::string& text) {
    uint8_t c[kxm::kChunkHeaderSize] = {kxm::kChunkNoBody, 0};
    TTrkRecord r;
    r.Time = time;
    r.Status = 127;
    EncodeTrkRecord(r, c + 2);
    file_.insert(file_.end(), c, c + kxm::kChunkHeaderSize);
    uint8_t t[kxm::kChunkHeaderSize] = {kxm::kChunkNoBody, 3};
    std::copy(text.begin(), text.begin() + static_cast<long>(std::min<size_t>(text.size(), 12)), t + 2);
    file_.insert(file_.end(), t, t + kxm::kChunkHeaderSize);
  }
  std::vector<uint8_t> Finish() {
    std::vector<uint8_t> out = file_;
    for (uint8_t b : {static_cast<uint8_t>(headerLength_), static_cast<uint8_t>(headerLength_ >> 8), uint8_t(0), uint8_t(0)})
      out.push_back(b);
    return out;
  }

 private:
  std::vector<uint8_t> file_;
  size_t headerLength_ = 0;
};

}  // namespace vx::test

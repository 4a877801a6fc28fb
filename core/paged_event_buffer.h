#pragma once
// Paged event buffers: a growable array of fixed-size event records addressed
// by a 16-bit index and stored in up to six pages, so a short song costs one
// page and a long one grows to six (at 5,000 records a page, 30,000 records).
// A writer fills a buffer from index 0 and commits it; readers then walk
// indexes 0 .. CommittedCount - 1. Nothing here reports an error: a record
// that cannot be stored only sets Overflow.
//
// Two record sizes share the one template: 12-byte records (accompaniment
// song files) and 14-byte records (the chord interpreter).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace vx {

#pragma pack(push, 1)
struct TEventRec12 {
  int32_t Time = 0;  // ticks
  uint8_t Status = 0;
  uint8_t Data1 = 0;
  uint8_t Data2 = 0;
  uint8_t Extra = 0;
  uint16_t Duration = 0;  // ticks
  uint16_t Extra16 = 0;
};

// Meta kinds kept with status 254: Data1 1 a tempo (beats per minute in
// Duration), Data1 2 a time signature (numerator in Data2, denominator in
// Extra).
struct TEventRec14 {
  int32_t Time = 0;  // ticks
  uint8_t Status = 0;
  uint8_t Data1 = 0;  // note number for notes
  uint8_t Data2 = 0;  // velocity for notes
  uint8_t Extra = 0;
  uint16_t Duration = 0;  // ticks, at most 60,000
  uint16_t Extra16 = 0;
  uint8_t Extra2[2] = {0, 0};
};
#pragma pack(pop)
static_assert(sizeof(TEventRec12) == 12 && offsetof(TEventRec12, Duration) == 8);
static_assert(sizeof(TEventRec14) == 14 && offsetof(TEventRec14, Duration) == 8);

constexpr uint16_t kEventBufPageSize = 5000;
constexpr int kEventBufPages = 6;

// A note: status 0x90..0x9F with note number, velocity and duration all set.
template <typename Rec>
inline bool IsNoteEvent(const Rec& r) {
  return (r.Status & 0xF0) == 0x90 && r.Data1 != 0 && r.Data2 != 0 && r.Duration != 0;
}

template <typename Rec>
struct TPagedEventBuffer {
  std::unique_ptr<Rec[]> Pages[kEventBufPages];
  uint16_t PageSize = kEventBufPageSize;
  uint16_t CommittedCount = 0;
  int16_t WriteCount = 0;
  bool Writing = false;
  bool Overflow = false;
  uint8_t Index = 0;

  // Page 0 comes with the buffer and stays until it is freed.
  explicit TPagedEventBuffer(uint16_t pageSize = kEventBufPageSize, uint8_t index = 0)
      : PageSize(pageSize ? pageSize : 1), Index(index) {
    Pages[0] = std::make_unique<Rec[]>(PageSize);
    Reset();
  }

  // Copies record i out; past the last page the output stays as it was.
  void Get(Rec& out, uint16_t i) {
    const int page = i / PageSize;
    if (page >= kEventBufPages) return MarkOverflow();
    if (!Pages[page] && !AllocatePage(page)) {
      out = Rec{};
      return;
    }
    out = Pages[page][i % PageSize];
  }
  void Put(const Rec& r, uint16_t i) {
    const int page = i / PageSize;
    if (page >= kEventBufPages) return MarkOverflow();
    if (!Pages[page] && !AllocatePage(page)) return;
    Pages[page][i % PageSize] = r;
  }
  // Once a record was lost the buffer stops growing: what was written
  // before stays readable after Commit.
  void Append(const Rec& r) {
    if (Overflow) return;
    Put(r, static_cast<uint16_t>(WriteCount));
    if (!Overflow) ++WriteCount;
  }
  void Commit() {
    if (!Writing) return;
    CommittedCount = static_cast<uint16_t>(WriteCount);
    WriteCount = 0;
    Writing = false;
  }
  // Empty and open for writing; pages 1 to 5 are given back.
  void Reset() {
    WriteCount = 0;
    CommittedCount = 0;
    Overflow = false;
    Writing = true;
    for (int p = 1; p < kEventBufPages; ++p) Pages[p].reset();
  }
  // An empty, committed buffer.
  void ResetCommitted() {
    Reset();
    Commit();
  }
  // First committed index whose time is at least tick; CommittedCount when
  // none. Writers store records in time order, so a walk whose ticks mostly
  // grow can hand in the index of its previous answer: the search starts
  // there (stepping back while the record before is not earlier), giving the
  // same index as a walk from 0.
  uint16_t FindIndex(int32_t tick, uint16_t* cursor = nullptr) const {
    uint16_t i = cursor ? std::min(*cursor, CommittedCount) : 0;
    while (i > 0 && At(i - 1).Time >= tick) --i;
    while (i < CommittedCount && At(i).Time < tick) ++i;
    if (cursor) *cursor = i;
    return i;
  }
  // A committed record by reference (readers that walk in order).
  const Rec& At(uint16_t i) const { return Pages[i / PageSize][i % PageSize]; }
  bool PageAllocated(int page) const { return page >= 0 && page < kEventBufPages && Pages[page] != nullptr; }

 private:
  void MarkOverflow() { Overflow = true; }
  bool AllocatePage(int page) {
    Pages[page].reset(new (std::nothrow) Rec[PageSize]());
    if (!Pages[page]) {
      MarkOverflow();
      return false;
    }
    return true;
  }
};

using TEventBuf12 = TPagedEventBuffer<TEventRec12>;
using TEventBuf14 = TPagedEventBuffer<TEventRec14>;

}  // namespace vx

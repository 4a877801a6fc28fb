#pragma once
// Inserts many events into one track slot in time order without walking the
// list from its head for each: a cursor remembers where the last event went,
// so events that arrive in non-decreasing time order cost constant time each.
// An event goes after the events of the same time already there, so the
// order of a file's records at one tick is kept.
#include <cstdint>

#include "core/shared_records.h"

namespace vx {

class TTrackInserter {
 public:
  explicit TTrackInserter(int slot);
  // False when no node could be had (memory exhausted) or the slot is invalid.
  bool Insert(uint8_t eventType, uint8_t byteB, uint8_t byteC, int32_t timeStamp, uint16_t dur);
  int32_t Inserted() const { return inserted_; }

 private:
  int slot_;
  EvPntr prev_ = nullptr;  // the node the last event went after (nil: at the head)
  int32_t inserted_ = 0;
};

}  // namespace vx

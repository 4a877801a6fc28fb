#pragma once
// The song's markers: up to 1,500 records of 36 bytes in time order, each
// beginning with the marker's tick.
#include <cstddef>
#include <cstdint>

namespace vx {

constexpr int32_t kMaxMarkers = 1500;

#pragma pack(push, 1)
struct TMarkerRec {
  int32_t Tick;
  char Name[32];  // zero-terminated
};
struct TMarkerList {
  int32_t Count;
  TMarkerRec Markers[kMaxMarkers];
};
#pragma pack(pop)
static_assert(sizeof(TMarkerRec) == 36);
static_assert(offsetof(TMarkerList, Markers) == 4);

extern TMarkerList MarkerList;

// Every marker's tick := Round(newPPQ / oldPPQ x tick).
void ScaleMarkerListTimes(int32_t oldPPQ, int32_t newPPQ);

}  // namespace vx

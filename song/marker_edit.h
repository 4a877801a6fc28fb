#pragma once
// Adding and finding markers of the song's marker list.
#include <cstdint>
#include <string>

namespace vx {

constexpr int kMaxMarkerNameLength = 31;

void ClearMarkers();
// Inserts in time order after markers of the same tick, the name cut to 31
// bytes; false when the list is full.
bool AddMarker(int32_t tick, const std::string& name);
// 1-based index of the first marker at or after tick; the last index when
// none is; 1 for an empty list.
int32_t FindMarkerAtOrAfter(int32_t tick);
// Tick and name of the 1-based index.
int32_t MarkerTick(int32_t index);
std::string MarkerName(int32_t index);

}  // namespace vx

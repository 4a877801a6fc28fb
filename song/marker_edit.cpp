#include "song/marker_edit.h"

#include <cstring>

#include "song/marker_list.h"

namespace vx {

void ClearMarkers() { std::memset(&MarkerList, 0, sizeof MarkerList); }

bool AddMarker(int32_t tick, const std::string& name) {
  if (MarkerList.Count < 0 || MarkerList.Count >= kMaxMarkers) return false;
  int at = MarkerList.Count;
  while (at > 0 && MarkerList.Markers[at - 1].Tick > tick) {
    MarkerList.Markers[at] = MarkerList.Markers[at - 1];
    --at;
  }
  TMarkerRec& m = MarkerList.Markers[at];
  std::memset(&m, 0, sizeof m);
  m.Tick = tick;
  std::memcpy(m.Name, name.data(), name.size() < kMaxMarkerNameLength ? name.size() : kMaxMarkerNameLength);
  ++MarkerList.Count;
  return true;
}

int32_t FindMarkerAtOrAfter(int32_t tick) {
  if (MarkerList.Count <= 0) return 1;
  for (int i = 0; i < MarkerList.Count && i < kMaxMarkers; ++i)
    if (MarkerList.Markers[i].Tick >= tick) return i + 1;
  return MarkerList.Count;
}

int32_t MarkerTick(int32_t index) {
  return index >= 1 && index <= MarkerList.Count ? MarkerList.Markers[index - 1].Tick : 0;
}

std::string MarkerName(int32_t index) {
  if (index < 1 || index > MarkerList.Count) return {};
  const char* n = MarkerList.Markers[index - 1].Name;
  return std::string(n, strnlen(n, sizeof MarkerList.Markers[0].Name));
}

}  // namespace vx

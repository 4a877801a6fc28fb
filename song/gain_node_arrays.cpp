/*
 * Stores each track's gain points and evaluates the envelope between them. Clear a track, append
 * its points in rising tick order, then query; the lookup is a binary search that relies on that
 * order.
 */
#include "song/gain_node_arrays.h"

#include <algorithm>
#include <cmath>

namespace vx {

GainNodeElementArrayType GainNodeArrays[kSongTrackCount + 1];
int32_t GainNodeCounts[kSongTrackCount + 1] = {};
bool GainNodesPlayed = false;

void ClearGainNodeArray(int track) {
  if (track < 1 || track > kSongTrackCount) return;
  GainNodeArrays[track].assign(1, GainNodeElement{0, 0, 0});
  GainNodeCounts[track] = 0;
}

void AppendGainNodeElement(int track, int32_t tick, uint8_t level, uint8_t channel) {
  if (track < 1 || track > kSongTrackCount) return;
  auto& a = GainNodeArrays[track];
  // Index 0 is a placeholder, so a track that was never cleared gets it before its first point.
  if (a.empty()) a.push_back(GainNodeElement{0, 0, 0});
  a.push_back(GainNodeElement{tick, level, channel});
  GainNodeCounts[track] = static_cast<int32_t>(a.size()) - 1;
}

double GainArrayLevelAt(int track, double tick, bool holdAtNodes) {
  if (track < 1 || track > kSongTrackCount) return -1;
  const auto& a = GainNodeArrays[track];
  // The smaller of count and array size keeps the search in bounds; an empty array gives -1 and
  // thus no level.
  const int32_t n = std::min<int32_t>(GainNodeCounts[track], static_cast<int32_t>(a.size()) - 1);
  if (n < 1) return -1;
  const auto first = a.begin() + 1, last = a.begin() + 1 + n;
  // The first point after the tick.
  const auto next = std::upper_bound(first, last, tick, [](double t, const GainNodeElement& e) { return t < e.TimeStamp; });
  if (next == first) return first->Level;
  if (next == last) return (last - 1)->Level;
  const auto prev = next - 1;
  if (holdAtNodes) return prev->Level;
  const double span = next->TimeStamp - prev->TimeStamp;
  if (span <= 0) return next->Level;
  // Between level 64 at tick 0 and 84 at tick 480, tick 240 gives 74.
  return prev->Level + (next->Level - prev->Level) * (tick - prev->TimeStamp) / span;
}

// Level 64 gives 1, 84 gives 10 and 44 gives 0.1.
double GainNodeFactorAt(int track, double tick, bool holdAtNodes) {
  const double level = GainArrayLevelAt(track, tick, holdAtNodes);
  return level < 0 ? 1.0 : std::pow(10.0, (level - 64.0) / 20.0);
}

}  // namespace vx

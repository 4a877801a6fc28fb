#pragma once
// Bar markers: a point of an audio recording, in milliseconds of song time,
// tied to one of the first four beats of a bar, with a type that says
// whether a riff may begin or end there. They live in the bars' change
// records (four locations and four types each).
#include <cstdint>
#include <string>

#include "platform/messages.h"

namespace vx {

// 0 "Riff can begin and end here", 1 "Riff can begin here", 2 "Riff can end here".
constexpr int kBarMarkerTypeCount = 3;

struct TBarMarkerState {
  // The dialog's state while it is open.
  int32_t BarMarkerMs = 0;
  int32_t BarMarkerBeat = 0;  // 0..3
  int32_t BarMarkerType = 0;  // 0..2
  int32_t BarMarkerBar = 0;
};
extern TBarMarkerState BarMarks;

// The bar a marker at ms for beat index beat belongs to: the measure of the
// marker's tick moved by a share of the bar (beats of the song's PPQ, at most
// four), so a marker a little before a bar line counts for that bar; 0 for 0 ms.
int32_t BarOfMarker(int32_t ms, int32_t beat);
// The song time in ms of beat index beat of bar (the tempo-segment cache).
int32_t BarBeatMs(int32_t bar, int32_t beat);
// The debug mode and the chord sheet window (nil: none), put in by the
// program's start-up.
struct TBarMarkerHooks {
  bool (*DebugMode)() = nullptr;
  HWND (*ChordSheetWindow)() = nullptr;
};
extern TBarMarkerHooks BarMarkerHooks;

// Stores a marker in the bar's change record; in the debug mode an alert
// says so first, and with refresh the chord sheet window redraws.
void SetBarMarker(int32_t ms, int32_t bar, int32_t beat, int32_t type, bool refresh = true);
// Counts the markers whose location lies in fromMs..thruMs and, when the user
// agrees, clears them. The count found.
int32_t DeleteBarMarkersInMsRange(int32_t fromMs, int32_t thruMs);
// 1234567 -> "1,234,567".
std::string IntToStrGrouped(int64_t value);
// The type's text in diagnostics: "Begin and End riff", "Begin riff", "End riff", "??".
std::string BarMarkerTypeText(int32_t type);

}  // namespace vx

#pragma once
// The live drawing of a recording over the row of the track being recorded:
// the notes played (a green band, pitches 36..83, marks for clicks) and the
// input level peaks (a red band of bars, -25..0 dB). Rectangles are
// Windows-style: right and bottom exclusive.
#include <QRect>
#include <cstdint>

#include "views/tracks/arranger_core.h"

class QPainter;

namespace vx {

// Fixed colours of the two bands.
constexpr uint32_t kRecordedNotesBand = 0x76DF7B;   // RGB(118, 223, 123)
constexpr uint32_t kRecordedLevelsBand = 0xCB5E5B;  // RGB(203, 94, 91)

void PossiblyDrawRecordedNotes(QPainter& p, const TArrangerCore& c, int32_t track, int32_t fromTick, int32_t thruTick,
                               const QRect& r);
void PossiblyDrawRecordedVULevels(QPainter& p, const TArrangerCore& c, int32_t track, int32_t fromTick,
                                  int32_t thruTick, const QRect& r);

}  // namespace vx

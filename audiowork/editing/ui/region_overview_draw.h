#pragma once
// Draws the waveform overviews of one track slot's audio regions between two
// ticks into a rectangle: from the regions' overview entries at 256 or more
// samples per pixel, from the wave files' samples below that.
#include <QRect>
#include <cstdint>

#include "core/shared_records.h"

class QPainter;

namespace vx {

// slot 1..96; start is the slot's cursor event from which regions are looked
// at, first and last the slot's list ends. colour is a Windows colour value.
// Draws nothing for a slot that is not audio or holds no events.
void DrawAudioRegionOverview(int slot, QPainter& p, int32_t firstTick, int32_t lastTick, const QRect& rect,
                             EvPntr start, EvPntr first, EvPntr last, int32_t samplesPerPixel, bool centreLine,
                             uint32_t colour);

}  // namespace vx

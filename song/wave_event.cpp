/*
 * Creates and frees audio region records; a plain delete would leak the overview block, which
 * needs GlobalFreeRec.
 */
#include "song/wave_event.h"

#include <new>

#include "core/memory.h"

namespace vx {

TWaveEvent* NewWaveEvent() { return new (std::nothrow) TWaveEvent(); }

void DisposeWaveEvent(TWaveEvent* w) {
  if (!w) return;
  if (w->OvuPtr) GlobalFreeRec(w->OvuPtr);
  w->TempFileName.clear();
  delete w;
}

}  // namespace vx

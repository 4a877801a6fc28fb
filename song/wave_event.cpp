#include "song/wave_event.h"

#include <new>

#include "core/memory.h"
#include "song/event_payload.h"

namespace vx {

TWaveEvent* NewWaveEvent() { return new (std::nothrow) TWaveEvent(); }

void DisposeWaveEvent(TWaveEvent* w) {
  if (!w) return;
  if (w->OvuPtr) GlobalFreeRec(w->OvuPtr);
  w->TempFileName.clear();
  delete w;
}

void InstallWaveEventHooks() {
  WaveEventHooks.FileOffset = [](const TWaveEvent* w) { return w->FileOffset; };
  WaveEventHooks.TempFileName = [](const TWaveEvent* w) { return w->TempFileName; };
  WaveEventHooks.Dispose = DisposeWaveEvent;
}

}  // namespace vx

/*
 * Passes the mark to a weak hook, whose address is null when undefined.
 */
#include "platform/realtime_mark.h"

extern "C" void vx_realtime_thread_marked(bool on) __attribute__((weak));

namespace vx {

void MarkRealtimeThread(bool on) {
  if (vx_realtime_thread_marked) vx_realtime_thread_marked(on);
}

}  // namespace vx

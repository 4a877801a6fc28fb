#pragma once
// Marks the calling thread as one of the real-time side (a wave device's
// thread, a driver's process callback). Nothing changes in the program; a
// test build that defines vx_realtime_thread_marked counts what such threads
// allocate or lock.
namespace vx {

void MarkRealtimeThread(bool on);

}  // namespace vx

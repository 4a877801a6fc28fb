#pragma once
// The call stack at the moment an exception was thrown, kept per thread, so a
// report written after the exception was caught can still say where it came
// from. Every throw of the process records its stack (glibc's backtrace);
// the recording costs nothing until something throws. The frames are named
// by platform/devices/frame_names.h.
#include <cstdint>
#include <vector>

namespace vx {

struct TThrowStack {
  std::vector<void*> Frames;  // return addresses, innermost first
  uint64_t ThreadId = 0;      // the kernel's id of the thrower
  int64_t TimeMs = 0;         // wall clock (ms since the epoch) of the throw
};

// The stack of the last throw on the calling thread (empty when none).
TThrowStack LastThrowStack();
// The calling thread's stack now.
TThrowStack CurrentStack();
// The kernel's id of the calling thread.
uint64_t CurrentThreadId();

}  // namespace vx

#pragma once
// The call stack at the moment an exception was thrown, kept per thread, so a
// report written after the exception was caught can still say where it came
// from. Every throw of the process records its stack (glibc's backtrace);
// the recording costs nothing until something throws.
#include <cstdint>
#include <string>
#include <sys/types.h>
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
// One line per frame: address, module and, when known, the function.
std::vector<std::string> DescribeFrames(const std::vector<void*>& frames);
// The same for the addresses of another process of the user's (read from its
// memory map and its modules' debug information): address, module, function,
// file and line where known.
std::vector<std::string> DescribeFramesOf(pid_t pid, const std::vector<void*>& frames);
// The kernel's id of the calling thread.
uint64_t CurrentThreadId();

}  // namespace vx

#include "platform/throw_stack.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <typeinfo>

namespace vx {

namespace {

constexpr int kMaxFrames = 64;

struct TRecorded {
  void* Frames[kMaxFrames];
  int Count = 0;
  int64_t TimeMs = 0;
};
thread_local TRecorded t_lastThrow;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

TThrowStack ToStack(void* const* frames, int count, int64_t timeMs) {
  TThrowStack s;
  s.Frames.assign(frames, frames + count);
  s.ThreadId = CurrentThreadId();
  s.TimeMs = timeMs;
  return s;
}

}  // namespace

uint64_t CurrentThreadId() { return static_cast<uint64_t>(::syscall(SYS_gettid)); }

TThrowStack LastThrowStack() { return ToStack(t_lastThrow.Frames, t_lastThrow.Count, t_lastThrow.TimeMs); }

TThrowStack CurrentStack() {
  void* frames[kMaxFrames];
  const int n = ::backtrace(frames, kMaxFrames);
  // Leave this function's own frame out.
  return n > 1 ? ToStack(frames + 1, n - 1, NowMs()) : ToStack(frames, 0, NowMs());
}

}  // namespace vx

// Every throw passes here first: the thrower's stack is noted, then the run
// time's own throw goes on as usual.
extern "C" void __cxa_throw(void* object, std::type_info* type, void (*destroy)(void*)) {
  using TThrow = void (*)(void*, std::type_info*, void (*)(void*));
  static TThrow real = reinterpret_cast<TThrow>(::dlsym(RTLD_NEXT, "__cxa_throw"));
  // The first frame is this function: the stack starts at the thrower.
  void* frames[vx::kMaxFrames + 1];
  const int n = ::backtrace(frames, vx::kMaxFrames + 1);
  vx::t_lastThrow.Count = n > 1 ? n - 1 : 0;
  for (int i = 0; i < vx::t_lastThrow.Count; ++i) vx::t_lastThrow.Frames[i] = frames[i + 1];
  vx::t_lastThrow.TimeMs = vx::NowMs();
  real(object, type, destroy);
  std::abort();
}

/*
 * Replaces the C allocator, operator new and delete, and pthread_mutex_lock for the whole process,
 * forwarding each call to the C library. A thread counts only while its own flag is set, which
 * vx_realtime_thread_marked does; the totals are shared atomics that the functions in vx::test
 * read and clear. Sanitizer builds get empty versions instead.
 */
#include "tests/support/realtime_counter.h"

// Sanitizer builds keep their own allocator and lock interceptors: no counting there.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define VX_NO_RT_COUNTING 1
#endif

#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <new>

#ifndef VX_NO_RT_COUNTING
extern "C" {
// These entry points reach the real allocator; calling malloc from the replacement below would
// recurse without end.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
// The C library's own lock, bound by its symbol version.
int vx_real_mutex_lock(pthread_mutex_t*);
__asm__(".symver vx_real_mutex_lock,__pthread_mutex_lock@GLIBC_2.2.5");
}

namespace {

// Initial-exec TLS of the executable: reading it never allocates.
thread_local bool t_realtime = false;
std::atomic<uint64_t> g_allocs{0}, g_locks{0}, g_marked{0};

inline void CountAlloc() {
  if (t_realtime) g_allocs.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

extern "C" void vx_realtime_thread_marked(bool on) {
  t_realtime = on;
  // Marking a thread twice adds two; unmarking adds nothing.
  if (on) g_marked.fetch_add(1, std::memory_order_relaxed);
}

extern "C" void* malloc(size_t n) {
  CountAlloc();
  return __libc_malloc(n);
}
extern "C" void* calloc(size_t a, size_t b) {
  CountAlloc();
  return __libc_calloc(a, b);
}
extern "C" void* realloc(void* p, size_t n) {
  CountAlloc();
  return __libc_realloc(p, n);
}
extern "C" void free(void* p) { __libc_free(p); }

extern "C" int pthread_mutex_lock(pthread_mutex_t* m) {
  // Counted before the lock is tried, so an uncontended lock counts as well.
  if (t_realtime) g_locks.fetch_add(1, std::memory_order_relaxed);
  return vx_real_mutex_lock(m);
}

void* operator new(size_t n) {
  CountAlloc();
  // Going straight to __libc_malloc counts one new once, not again in malloc. A size of 0 asks for
  // 1 byte, so null can only mean failure.
  if (void* p = __libc_malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  CountAlloc();
  return __libc_malloc(n ? n : 1);
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t) noexcept { __libc_free(p); }

#else
extern "C" void vx_realtime_thread_marked(bool) {}
#endif

namespace vx::test {

#ifdef VX_NO_RT_COUNTING
bool RealtimeCountingAvailable() { return false; }
TRealtimeCounts RealtimeCounts() { return {}; }
void ResetRealtimeCounts() {}
#else
bool RealtimeCountingAvailable() { return true; }
TRealtimeCounts RealtimeCounts() { return {g_allocs.load(), g_locks.load(), g_marked.load()}; }

// Thread flags stay set: a thread marked earlier goes on counting, yet MarkedThreads reads 0 until
// the next marking.
void ResetRealtimeCounts() {
  g_allocs.store(0);
  g_locks.store(0);
  g_marked.store(0);
}
#endif

}  // namespace vx::test

/*
 * Queues exceptions reported by threads and delivers them to the installed handler.
 * ReportThreadException adds each to g_waiting and posts to the target registered by
 * SetThreadExceptionHandler, whose callback runs DrainReports.
 */
#include "platform/thread_guard.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/messages.h"

namespace vx {

namespace {

std::mutex g_lock;  // guards the waiting reports; taken by non-real-time threads only
std::vector<TThreadException> g_waiting;
std::atomic<TThreadExceptionHandler> g_handler{nullptr};
std::atomic<HWND> g_target{NullWindow};

void DrainReports() {
  std::vector<TThreadException> reports;
  {
    std::lock_guard<std::mutex> l(g_lock);
    // Taking the whole queue lets the handler run without the lock, so a handler that itself
    // reports an exception does not deadlock.
    reports.swap(g_waiting);
  }
  for (const TThreadException& r : reports)
    if (TThreadExceptionHandler h = g_handler.load()) h(r);
}

}  // namespace

void SetThreadExceptionHandler(TThreadExceptionHandler handler) {
  g_handler.store(handler);
  if (handler && (g_target.load() == NullWindow || !IsWindow(g_target.load())))
    g_target.store(RegisterMessageTarget([](uint32_t, WPARAM, LPARAM) -> LRESULT {
      DrainReports();
      return 0;
    }));
}

void ReportThreadException(std::exception_ptr error, const char* threadName) {
  TThreadException r;
  r.Error = std::move(error);
  r.ThreadName = threadName ? threadName : "";
  r.Stack = LastThrowStack();
  {
    std::lock_guard<std::mutex> l(g_lock);
    g_waiting.push_back(std::move(r));
  }
  // Without a target the report stays queued until a later post drains it.
  if (HWND t = g_target.load(); t != NullWindow) PostMessage(t, WM_USER, 0, 0);
}

}  // namespace vx

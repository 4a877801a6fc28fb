/*
 * Delivers messages to handlers registered under numeric handles, on one message thread. Posts
 * from any thread, and sends from other threads, join one queue under the registry lock and wake
 * the main loop; DispatchPostedMessages then runs them in order. A sender on another thread blocks
 * on a shared TPendingSend until its result is filled in. Handlers run with the registry lock
 * released, so they may post, send or unregister themselves. The error box and wait cursor hooks
 * follow the same thread rule.
 */
#include "platform/messages.h"

#include "platform/error_box.h"

#include <atomic>
#include <cstdio>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace vx {

namespace {

// Shared by the waiting sender and the queue entry. The done flag lets the wait end correctly even
// if the result arrives before the sender starts waiting or the thread wakes without cause.
struct TPendingSend {
  std::mutex lock;
  std::condition_variable done_cv;
  bool done = false;
  LRESULT result = 0;
};

struct TQueuedMessage {
  HWND wnd;
  uint32_t msg;
  WPARAM wParam;
  LPARAM lParam;
  std::shared_ptr<TPendingSend> send;  // set for a SendMessage from another thread
  TMessageSender sender;                // another process's, for messages it sent
};

// The lock guards every field; it is not recursive, so no handler or hook may be called while it
// is held.
struct TRegistry {
  std::mutex lock;
  std::unordered_map<HWND, std::shared_ptr<TMessageHandler>> targets;
  std::deque<TQueuedMessage> queue;
  HWND next_id = 1;
  std::thread::id main_thread;
  bool main_thread_set = false;
};

TRegistry& Registry() {
  static TRegistry* r = new TRegistry;  // lives to process exit; engine threads may still post
  return *r;
}

std::atomic<void (*)()> g_wake_hook{nullptr};

// The sender of the message the main thread is handling (main thread only).
TMessageSender g_current_sender;

// Runs the handler with the sender noted, restoring the outer one after.
LRESULT RunHandler(TMessageHandler& handler, const TMessageSender& sender, uint32_t msg, WPARAM w, LPARAM l) {
  // Handlers can nest by sending further messages. The outer sender is put back on return and on
  // an exception, so CurrentMessageSender stays right for the rest of the outer handler.
  const TMessageSender outer = g_current_sender;
  g_current_sender = sender;
  LRESULT result = 0;
  try {
    result = handler(msg, w, l);
  } catch (...) {
    g_current_sender = outer;
    throw;
  }
  g_current_sender = outer;
  return result;
}

void Wake() {
  // The acquire pairs with the release in SetMessageWakeHook, so what was written before the hook
  // was installed is visible to it.
  if (auto hook = g_wake_hook.load(std::memory_order_acquire)) hook();
}

std::shared_ptr<TMessageHandler> FindTarget(HWND wnd) {
  TRegistry& r = Registry();
  std::lock_guard<std::mutex> g(r.lock);
  auto it = r.targets.find(wnd);
  // The shared pointer keeps the handler alive during its call, even if it unregisters its own
  // handle meanwhile.
  return it == r.targets.end() ? nullptr : it->second;
}

}  // namespace

HWND RegisterMessageTarget(TMessageHandler handler) {
  TRegistry& r = Registry();
  std::lock_guard<std::mutex> g(r.lock);
  // The first registration fixes the message thread, unless SetMessageThreadToCurrent did so
  // earlier; that function can also replace it later.
  if (!r.main_thread_set) {
    r.main_thread = std::this_thread::get_id();
    r.main_thread_set = true;
  }
  HWND id = r.next_id++;
  // After 4294967295 the counter wraps to 0, which is NullWindow and must not be handed out.
  if (r.next_id == 0) r.next_id = 1;
  r.targets[id] = std::make_shared<TMessageHandler>(std::move(handler));
  return id;
}

void UnregisterMessageTarget(HWND wnd) {
  TRegistry& r = Registry();
  std::lock_guard<std::mutex> g(r.lock);
  r.targets.erase(wnd);
}

bool IsWindow(HWND wnd) { return FindTarget(wnd) != nullptr; }

void SetMessageThreadToCurrent() {
  TRegistry& r = Registry();
  std::lock_guard<std::mutex> g(r.lock);
  r.main_thread = std::this_thread::get_id();
  r.main_thread_set = true;
}

bool OnMessageThread() {
  TRegistry& r = Registry();
  std::lock_guard<std::mutex> g(r.lock);
  // Until a message thread is set, every thread counts as it.
  return !r.main_thread_set || r.main_thread == std::this_thread::get_id();
}

bool PostMessage(HWND wnd, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  {
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> g(r.lock);
    if (r.targets.find(wnd) == r.targets.end()) return false;
    r.queue.push_back({wnd, msg, wParam, lParam, nullptr, {}});
  }
  // Called after the lock is released, so the hook may itself use this interface without deadlock.
  Wake();
  return true;
}

LRESULT SendMessage(HWND wnd, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  return SendMessageFrom(TMessageSender{}, wnd, msg, wParam, lParam);
}

TMessageSender CurrentMessageSender() { return g_current_sender; }

LRESULT SendMessageFrom(const TMessageSender& sender, HWND wnd, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  // On the message thread the handler runs at once, ahead of messages already queued.
  if (OnMessageThread()) {
    auto target = FindTarget(wnd);
    return target ? RunHandler(*target, sender, msg, wParam, lParam) : 0;
  }
  auto pending = std::make_shared<TPendingSend>();
  {
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> g(r.lock);
    // An unknown target gives 0, which the caller cannot tell from a handler that returned 0.
    if (r.targets.find(wnd) == r.targets.end()) return 0;
    r.queue.push_back({wnd, msg, wParam, lParam, pending, sender});
  }
  Wake();
  std::unique_lock<std::mutex> g(pending->lock);
  // Blocks until the message thread drains the queue, so the caller must not hold a lock that this
  // thread needs to get there.
  pending->done_cv.wait(g, [&] { return pending->done; });
  return pending->result;
}

int DispatchPostedMessages() {
  TRegistry& r = Registry();
  int count = 0;
  // Runs until the queue is empty, which includes messages that handlers post meanwhile.
  for (;;) {
    TQueuedMessage m;
    std::shared_ptr<TMessageHandler> target;
    {
      std::lock_guard<std::mutex> g(r.lock);
      if (r.queue.empty()) break;
      m = r.queue.front();
      r.queue.pop_front();
      // Looked up again here, as the target may have been unregistered since the message was
      // queued.
      auto it = r.targets.find(m.wnd);
      if (it != r.targets.end()) target = it->second;
    }
    // A vanished target gives 0, and a waiting sender is still released below instead of blocking
    // forever.
    LRESULT result = target ? RunHandler(*target, m.sender, m.msg, m.wParam, m.lParam) : 0;
    if (m.send) {
      std::lock_guard<std::mutex> g(m.send->lock);
      m.send->result = result;
      m.send->done = true;
      m.send->done_cv.notify_all();
    }
    // Counts each message taken from the queue, including those dropped for want of a target.
    ++count;
  }
  return count;
}

int PendingMessageCount() {
  TRegistry& r = Registry();
  std::lock_guard<std::mutex> g(r.lock);
  return static_cast<int>(r.queue.size());
}

void SetMessageWakeHook(void (*hook)()) { g_wake_hook.store(hook, std::memory_order_release); }

// --- The error box of the layers below the windows (platform/error_box.h) ---

namespace {
std::atomic<TSystemErrorBoxHook> g_system_error_box_hook{nullptr};
}  // namespace

void SetSystemErrorBoxHook(TSystemErrorBoxHook hook) { g_system_error_box_hook.store(hook); }

void ShowSystemErrorBox(const std::string& text, const std::string& caption) {
  const TSystemErrorBoxHook hook = g_system_error_box_hook.load();
  // Without a hook, or on another thread, the text goes to stderr instead of a box.
  if (hook && OnMessageThread()) {
    hook(text, caption);
    return;
  }
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

namespace {
std::atomic<TSystemWaitCursorHook> g_system_wait_cursor_hook{nullptr};
}  // namespace

void SetSystemWaitCursorHook(TSystemWaitCursorHook hook) { g_system_wait_cursor_hook.store(hook); }

void ShowSystemWaitCursor(bool on) {
  const TSystemWaitCursorHook hook = g_system_wait_cursor_hook.load();
  // Off the message thread, or without a hook, the request is ignored.
  if (hook && OnMessageThread()) hook(on);
}

}  // namespace vx

#pragma once
// Window messages between the program's parts and threads.
//
// A window handle is the id of a registered message target. PostMessage may be
// called from any thread; it queues the message and wakes the main thread,
// which runs the target's handler when it drains the queue (through the Qt
// event loop once InstallQtMessagePump has run, or DispatchPostedMessages).
// SendMessage runs the handler at once when called on the main thread, and
// otherwise queues the message and waits for its result.
#include <cstdint>
#include <functional>

namespace vx {

using HWND = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

constexpr uint32_t WM_USER = 0x0400;
constexpr HWND NullWindow = 0;

using TMessageHandler = std::function<LRESULT(uint32_t msg, WPARAM wParam, LPARAM lParam)>;

// Registers a target; the handler runs on the main thread only.
HWND RegisterMessageTarget(TMessageHandler handler);
// Unregisters; messages still queued for it are dropped when drained.
void UnregisterMessageTarget(HWND wnd);
bool IsWindow(HWND wnd);

bool PostMessage(HWND wnd, uint32_t msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND wnd, uint32_t msg, WPARAM wParam, LPARAM lParam);

// Who sent the message being handled: Pid 0 for this process's own messages,
// else the other process and its user (as its socket's peer credentials gave them).
struct TMessageSender {
  int32_t Pid = 0;
  uint32_t Uid = 0;
  bool FromOtherProcess() const { return Pid != 0; }
};
// Read on the main thread inside a handler.
TMessageSender CurrentMessageSender();
// SendMessage on behalf of another process (the inter-process listener).
LRESULT SendMessageFrom(const TMessageSender& sender, HWND wnd, uint32_t msg, WPARAM wParam, LPARAM lParam);

// Runs every queued message on the calling (main) thread; returns how many ran.
int DispatchPostedMessages();
// Number of messages waiting.
int PendingMessageCount();

// The thread that drains messages; by default the first thread that registers a target.
void SetMessageThreadToCurrent();
bool OnMessageThread();

// Called after each post, from the posting thread: wakes the main loop.
void SetMessageWakeHook(void (*hook)());

}  // namespace vx

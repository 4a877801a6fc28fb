#pragma once
// Window messages between processes of the same user.
//
// A process publishes a message target (platform/messages.h) as a top-level
// window: its title and a Unix domain socket are entered in a per-user
// registry, a private folder (mode 0700, owned by the user) below the temp
// folder. Other processes list the registry and send messages to a window
// over its socket; the window's handler runs on the owner's main thread and
// its result travels back. Both ends check the other's user id (SO_PEERCRED):
// a peer of another user is refused.
//
// Only values cross: wParam and lParam arrive as the numbers that were sent,
// never as pointers into the sender's memory.
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/messages.h"

namespace vx {

constexpr uint32_t WM_CLOSE = 0x0010;
// Asks the window to come to the front (what SetForegroundWindow does for a
// window of another process).
constexpr uint32_t WM_IPC_BRINGTOFRONT = 0x8001;

// A published window as another process sees it.
struct TTopLevelWindow {
  std::string Title;
  pid_t Pid = 0;
  HWND Handle = NullWindow;  // the owner's own handle of the target
  std::string SocketPath;
};

// Publishes the local target under the title; a title may be changed later.
// False when the registry folder is unsafe or the socket cannot be made.
bool PublishTopLevelWindow(HWND local, const std::string& title);
void SetTopLevelWindowTitle(HWND local, const std::string& title);
// Removes the window from the registry and closes its socket. Called on the
// main thread, it keeps dispatching messages until the listener has ended.
void WithdrawTopLevelWindow(HWND local);
bool IsPublishedTopLevelWindow(HWND local);

// Every window of this user that answers on its socket, this process's own
// included, in no particular order. Entries of processes that have gone are
// removed from the registry on the way.
std::vector<TTopLevelWindow> EnumTopLevelWindows();

// Sends the message and waits up to timeoutMs for the handler's result. On
// the main thread, messages of this process are dispatched while it waits (a
// window of this process may be the target). False when the window cannot be
// reached, its owner is another user, or no answer came in time.
bool IpcSendMessage(const TTopLevelWindow& window, uint32_t msg, WPARAM wParam, LPARAM lParam, LRESULT& result,
                    int timeoutMs = 5000);

// The registry folder, with a trailing '/'; empty when it is not safe to use.
std::string IpcRegistryFolder();

}  // namespace vx

#pragma once
// Starting a helper program and waiting for it.
#include <string>
#include <vector>

namespace vx {

// Show modes of the started program's window. Linux programs open their own
// windows as they see fit, so the mode is accepted and not used.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;

// What RunAndWait returns when the user ended the program from the wait window.
constexpr int kRunCancelled = -2;

// Starts `program` with `args` as its arguments, each passed as it stands
// (no shell reads them), in a process group of its own. A program without
// '/' is looked for in PATH. Waits for its end in steps of 100 ms,
// dispatching messages after each step, with the wait window of the UI
// services shown; its Cancel ends the program (its group: SIGTERM, SIGKILL
// after two seconds) and gives kRunCancelled. Otherwise returns its exit
// code (128 + the signal number when a signal ended it); -1 at once when it
// cannot be started.
int RunAndWait(const std::string& program, const std::vector<std::string>& args, int showMode = SW_SHOWNORMAL);

}  // namespace vx

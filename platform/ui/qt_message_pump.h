#pragma once

namespace vx {

// Drains posted messages through the Qt event loop of the running QApplication:
// every PostMessage from any thread wakes the main thread.
void InstallQtMessagePump();

}  // namespace vx

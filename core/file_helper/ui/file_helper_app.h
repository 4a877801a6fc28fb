#pragma once
// The file-dialog helper's message window: published under the helper's
// title, it takes the program's messages (the private clipboard format, a
// dialog run, WM_CLOSE), runs its dialog on the exchange record and tells
// the program's main window when the dialog has ended.
#include <cstdint>
#include <string>
#include <sys/types.h>

#include "platform/messages.h"

namespace vx {

class TFileHelperApp {
 public:
  // The exchange file the helper reads and answers.
  explicit TFileHelperApp(std::string exchangeFile);
  ~TFileHelperApp();

  // Registers and publishes the window; false when the window registry
  // cannot be used.
  bool Start();
  void Stop();

  // One dialog run on the exchange record: open, save or mode 3 (the run
  // message's wParam). The answer is written and the main window told.
  void RunDialog(WPARAM kind);

  // Called when the program asks the helper to close (WM_CLOSE).
  void (*OnClose)() = nullptr;

 private:
  LRESULT Handle(uint32_t msg, WPARAM wParam, LPARAM lParam);
  void TellMainWindow(uint32_t window);

  std::string exchangeFile_;
  HWND self_ = NullWindow;
  bool published_ = false;
  bool busy_ = false;
  uint32_t clipboardFormat_ = 0;  // the program's private clipboard format, as it told
  pid_t lastSender_ = 0;
  uint32_t mainWindow_ = 0;
};

}  // namespace vx

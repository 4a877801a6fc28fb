#pragma once
// The one table of window-system services that logic code reaches: the
// questions, the alert pop-up behind the flash messages, error boxes, the
// mouse cursor (wait cursor), the message pump and the key states (the Escape
// poll). The window layer fills the whole table once at start-up
// (InstallUiServices in core/ui/ui_services_install.h); every other
// subsystem calls the entry points below, never a slot of its own.
//
// An empty slot does the least: a question is answered No (Cancel for the
// three-way one), nothing is shown, an error box goes to standard error,
// only the program's own posted messages are dispatched, no key reads as down,
// and a wait for an outside program cannot be cancelled.
#include <cstdint>
#include <string>

#include "core/message_pump.h"

namespace vx {

struct TUiServices {
  // Yes/No over the active window; true for Yes.
  bool (*AskYesNo)(const std::string& text) = nullptr;
  // Yes, No or Cancel: 6, 7 or 2.
  int (*AskYesNoCancel)(const std::string& text) = nullptr;
  // The alert pop-up that shows flash messages for a time.
  void (*ShowAlert)(const std::string& text, int32_t ms) = nullptr;
  void (*ShowImportantAlert)(const std::string& text, int32_t ms) = nullptr;
  void (*HideAlertIfDue)() = nullptr;
  // A modal error box owned by the active window.
  void (*ErrorBox)(const std::string& text, const std::string& caption) = nullptr;
  // A modal box with the program's caption and an OK button, owned by the
  // active window.
  void (*OKBox)(const std::string& text) = nullptr;
  // Shows a standard cursor (IDC_WAIT while busy, IDC_ARROW after).
  void (*SetCursor)(uint32_t cursorId) = nullptr;
  // Runs the toolkit's pending events of a kind.
  void (*ProcessMessages)(TPumpKind kind) = nullptr;
  // Whether a key (virtual key code) is down now; the Escape poll asks VK_ESCAPE.
  bool (*KeyIsDown)(int virtualKey) = nullptr;
  // The wait window over an outside program the program waits for, with
  // Cancel: opened naming the program, polled for Cancel, closed at the end.
  void (*OpenProgramWait)(const std::string& program) = nullptr;
  bool (*ProgramWaitCancelled)() = nullptr;
  void (*CloseProgramWait)() = nullptr;
};

extern TUiServices UiServices;

// Text shown (with the count) when an SMPTE conversion splits a negative
// frame count.
constexpr const char* kInvalidSMPTEFramesText = "Invalid SMPTE Frames";
// Shows the text and the count with two decimals; the window layer installs
// it (message box); without one nothing is shown.
extern void (*InvalidSMPTEFramesHook)(const char* text, double count);

// The questions (the cores of the message box family, for logic code).
bool AskYesNoQuestion(const std::string& text);
int AskYesNoCancelQuestion(const std::string& text);
// The wait cursor on or off.
void SetWaitCursor(bool wait);
// Escape is down (looked at without waiting).
bool EscapePressed();

}  // namespace vx

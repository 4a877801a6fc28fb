/*
 * Puts questions to the window layer through the UiServices slots, with an empty slot answering No
 * or Cancel; cursor and Escape requests go through ChangeCursor and KeyIsDown.
 */
#include "core/ui_services.h"

#include "core/input_state.h"

namespace vx {

TUiServices UiServices;
void (*InvalidSMPTEFramesHook)(const char* text, double count) = nullptr;

bool AskYesNoQuestion(const std::string& text) { return UiServices.AskYesNo && UiServices.AskYesNo(text); }

int AskYesNoCancelQuestion(const std::string& text) {
  return UiServices.AskYesNoCancel ? UiServices.AskYesNoCancel(text) : 2;
}

void SetWaitCursor(bool wait) { ChangeCursor(wait ? IDC_WAIT : IDC_ARROW); }

bool EscapePressed() { return KeyIsDown(VK_ESCAPE); }

}  // namespace vx

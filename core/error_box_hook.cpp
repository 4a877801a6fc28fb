/*
 * Routes messages to the UI service if one is set at the moment of the call, otherwise to standard
 * error, where the OK text has no caption.
 */
#include "core/error_box_hook.h"

#include <cstdio>

#include "core/ui_services.h"

namespace vx {

void ShowErrorBox(const std::string& text, const std::string& caption) {
  if (UiServices.ErrorBox) {
    UiServices.ErrorBox(text, caption);
    return;
  }
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

void ShowOKBox(const std::string& text) {
  if (UiServices.OKBox) {
    UiServices.OKBox(text);
    return;
  }
  std::fprintf(stderr, "%s\n", text.c_str());
}

}  // namespace vx

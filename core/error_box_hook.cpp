#include "core/error_box_hook.h"

#include <cstdio>

namespace vx {

namespace {
TErrorBoxHook Hook = nullptr;
}

TErrorBoxHook SetErrorBoxHook(TErrorBoxHook hook) {
  TErrorBoxHook old = Hook;
  Hook = hook;
  return old;
}

void ShowErrorBox(const std::string& text, const std::string& caption) {
  if (Hook) {
    Hook(text, caption);
    return;
  }
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

}  // namespace vx

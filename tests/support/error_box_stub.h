#pragma once
// Tests, fuzzers and benches put a stand-in in place of the program's error box
// (one that records the boxes, or shows nothing) and put the previous one back.
#include <string>
#include <utility>

#include "core/error_box_hook.h"
#include "core/ui_services.h"

namespace vx {

using TErrorBoxHook = void (*)(const std::string& text, const std::string& caption);

// Replaces the error box of the UI services; nullptr restores the
// standard-error fallback. Returns the previous one.
inline TErrorBoxHook SetErrorBoxHook(TErrorBoxHook hook) { return std::exchange(UiServices.ErrorBox, hook); }

}  // namespace vx

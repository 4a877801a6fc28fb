#pragma once
// The system beep. The windowing side installs the sound it makes; without
// one the beep is only counted (tests read the count).
#include <cstdint>

namespace vx {

void MessageBeep(uint32_t type);
// Number of beeps since the program started.
uint32_t MessageBeepCount();
// Installs the function that sounds the beep (nullptr: silent).
void SetMessageBeepHook(void (*hook)(uint32_t type));
bool MessageBeepHookInstalled();

}  // namespace vx

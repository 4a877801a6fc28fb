#pragma once
// The game controller's diagnostic log: in debug mode every change of
// controller 1 is written to the main window's log list (and the main lines
// shown as flash messages); outside it only the last state is kept.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/devices/joystick.h"

namespace vx {

// The main window's debug log.
extern std::vector<std::string> LogFileStringList;

class TJoystickLog {
 public:
  // MM_JOY1BUTTONDOWN: wParam's low byte holds the buttons held.
  void ButtonDown(uint32_t buttons, uint32_t x, uint32_t y, uint32_t nowMs, bool debug);
  // MM_JOY1MOVE.
  void Move(uint32_t buttons, uint32_t x, uint32_t y, uint32_t nowMs, bool debug);
  // MM_JOY1ZMOVE with the freshly polled extended state.
  void ZMove(const JOYINFOEX& now, uint32_t nowMs, bool debug);

  JOYINFOEX LastPolled{};
  uint32_t LastButtons = 0, LastX = 0, LastY = 0;

 private:
  void Log(uint32_t nowMs, const std::string& text, bool flash);
};

}  // namespace vx

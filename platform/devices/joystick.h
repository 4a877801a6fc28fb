#pragma once
// Game controllers in the shape of the multimedia joystick calls: a window
// captures a controller and receives MM_JOY1MOVE, MM_JOY1ZMOVE and
// MM_JOY1BUTTONDOWN messages when its state changes; joyGetPosEx reads the
// whole state. Backed by SDL2's joystick API (its virtual joysticks serve
// the tests). The owner polls (JoyPoll) on the thread that captured.
#include <cstdint>

#include "platform/messages.h"

namespace vx {

constexpr uint32_t MM_JOY1MOVE = 0x3A0;
constexpr uint32_t MM_JOY2MOVE = 0x3A1;
constexpr uint32_t MM_JOY1ZMOVE = 0x3A2;
constexpr uint32_t MM_JOY2ZMOVE = 0x3A3;
constexpr uint32_t MM_JOY1BUTTONDOWN = 0x3B5;
constexpr uint32_t MM_JOY2BUTTONDOWN = 0x3B6;

constexpr uint32_t JOYSTICKID1 = 0;
constexpr uint32_t JOYERR_NOERROR = 0;
constexpr uint32_t JOYERR_PARMS = 165;
constexpr uint32_t JOYERR_UNPLUGGED = 167;
constexpr uint32_t JOY_RETURNALL = 255;
constexpr uint32_t JOY_POVCENTERED = 65535;

#pragma pack(push, 1)
struct JOYINFOEX {
  uint32_t dwSize;
  uint32_t dwFlags;
  uint32_t dwXpos, dwYpos, dwZpos, dwRpos, dwUpos, dwVpos;
  uint32_t dwButtons;
  uint32_t dwButtonNumber;  // buttons held
  uint32_t dwPOV;           // hundredths of degrees, 65535 centred
  uint32_t dwReserved1, dwReserved2;
};
#pragma pack(pop)
static_assert(sizeof(JOYINFOEX) == 52);

// Number of controllers present (0 without SDL's joystick support).
uint32_t joyGetNumDevs();
uint32_t joyGetPosEx(uint32_t joyId, JOYINFOEX* info);
// Messages for the controller go to the window from now on.
uint32_t joySetCapture(HWND window, uint32_t joyId, uint32_t periodMs, bool changed);
uint32_t joyReleaseCapture(uint32_t joyId);
// Reads the captured controllers and posts a message for each change.
void JoyPoll();

}  // namespace vx

/*
 * Turns controller messages and polled states into text lines in a shared list, flashing the
 * summary lines on screen as well. Move and ZMove compare each report with the state kept from the
 * last one and keep it current even with debug off, so the first report after debug is switched on
 * is compared with the latest state, not an old one. ButtonDown keeps no state.
 */
#include "mainwindow/joystick_log.h"

#include "core/flash_messages.h"

namespace vx {

std::vector<std::string> LogFileStringList;

namespace {

constexpr int32_t kJoyFlashMs = 7000;
const char* const kDownNames[5] = {"LHBUTTON1", "LHBUTTON2", "LRHBUTTON3", "LHBUTTON4", "LHBUTTON5"};

std::string N(uint32_t v) { return std::to_string(v); }

}  // namespace

void TJoystickLog::Log(uint32_t nowMs, const std::string& text, bool flash) {
  // No separator is added here, so each text passed in begins with its own blank.
  const std::string line = "TIME=" + N(nowMs) + text;
  LogFileStringList.push_back(line);
  if (flash) ShowFlashMessage(kJoyFlashMs, line);
}

void TJoystickLog::ButtonDown(uint32_t buttons, uint32_t x, uint32_t y, uint32_t nowMs, bool debug) {
  if (!debug) return;
  // One line per held button, then the summary: buttons 5 (bits 0 and 2) logs LHBUTTON1 and
  // LRHBUTTON3.
  for (int b = 0; b < 5; ++b)
    if (buttons & (1u << b)) Log(nowMs, std::string(" MMJOY1BUTTONDOWN=") + kDownNames[b], false);
  Log(nowMs, " MMJOY1BUTTONDOWN(FULL DETAILS): BUTTONS=" + N(buttons) + " XPos=" + N(x) + " YPos=" + N(y), true);
}

void TJoystickLog::Move(uint32_t buttons, uint32_t x, uint32_t y, uint32_t nowMs, bool debug) {
  const bool changed = buttons != LastButtons || x != LastX || y != LastY;
  LastButtons = buttons;
  LastX = x;
  LastY = y;
  if (debug && changed)
    Log(nowMs, " MMJOY1MOVE: BUTTONS=" + N(buttons) + " XPos=" + N(x) + " YPos=" + N(y), true);
}

void TJoystickLog::ZMove(const JOYINFOEX& now, uint32_t nowMs, bool debug) {
  // A reference, not a copy: the comparisons below must finish before LastPolled is overwritten.
  const JOYINFOEX& was = LastPolled;
  bool changed = false;
  const struct {
    uint32_t Now, Was;
    const char* Name;
  } kFields[] = {{now.dwXpos, was.dwXpos, "XposChange"},
                 {now.dwYpos, was.dwYpos, "YposChange"},
                 {now.dwZpos, was.dwZpos, "ZposChange"},
                 {now.dwRpos, was.dwRpos, "RposChange"},
                 {now.dwUpos, was.dwUpos, "UposChange"},
                 {now.dwVpos, was.dwVpos, "VposChange"},
                 {now.dwButtonNumber, was.dwButtonNumber, "NumberOfButtonsHeldChange"},
                 {now.dwButtons, was.dwButtons, "ButtonsChange"}};
  for (const auto& f : kFields)
    if (f.Now != f.Was) {
      changed = true;
      if (debug) Log(nowMs, std::string(" MMJOY1ZMOVE: ") + f.Name + ", Value=" + N(f.Now), false);
    }
  // Compares bit by bit: going from 3 to 6 logs button 1 up and button 3 down, while button 2,
  // held in both, logs nothing. The table above has already set changed for this case.
  if (now.dwButtons != was.dwButtons && debug)
    for (int b = 0; b < 5; ++b) {
      const uint32_t bit = 1u << b;
      const std::string n = std::to_string(b + 1);
      if ((was.dwButtons & bit) && !(now.dwButtons & bit)) Log(nowMs, " MMJOY1ZMOVE: **LHButton" + n + "Up**", false);
      if (!(was.dwButtons & bit) && (now.dwButtons & bit))
        Log(nowMs, " MMJOY1ZMOVE: **LHButton" + n + "Down**", false);
    }
  // A named position logs two lines, its own and the general one; another angle such as 9000 logs
  // only the general one.
  if (now.dwPOV != was.dwPOV) {
    changed = true;
    if (debug) {
      if (now.dwPOV == 18000) Log(nowMs, " MMJOY1ZMOVE: POVChange, **RHPICK_DOWN** Value=" + N(now.dwPOV), false);
      if (now.dwPOV == 0) Log(nowMs, " MMJOY1ZMOVE: POVChange, **RHPICK_UP** Value=" + N(now.dwPOV), false);
      if (now.dwPOV == 65535) Log(nowMs, " MMJOY1ZMOVE: POVChange, **RHPICK_RELEASED** Value=" + N(now.dwPOV), false);
      Log(nowMs, " MMJOY1ZMOVE: POVChange, Value=" + N(now.dwPOV), false);
    }
  }
  // Only the compared fields count, so a poll differing elsewhere leaves LastPolled as it was.
  if (!changed) return;
  LastPolled = now;
  if (debug)
    Log(nowMs,
        " MMJOY1ZMOVE(FULL DETAILS) X=" + N(now.dwXpos) + " Y=" + N(now.dwYpos) + " Z=" + N(now.dwZpos) +
            " R=" + N(now.dwRpos) + " U=" + N(now.dwUpos) + " V=" + N(now.dwVpos) + " Buttons" + N(now.dwButtons) +
            " #ofButtonsHeldDown=" + N(now.dwButtonNumber) + " POV=" + N(now.dwPOV),
        true);
}

}  // namespace vx

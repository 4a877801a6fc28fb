#include "platform/devices/joystick.h"

#include <algorithm>
#include <array>
#include <mutex>

#ifdef VX_HAVE_SDL2
#include <SDL.h>
#endif

namespace vx {

namespace {

#ifdef VX_HAVE_SDL2
struct TCapture {
  HWND Window = NullWindow;
  SDL_Joystick* Stick = nullptr;
  JOYINFOEX Last{};
  bool HaveLast = false;
};
std::array<TCapture, 2> g_captures;
bool g_sdlUp = false;

bool EnsureSdl() {
  if (g_sdlUp) return true;
  // Joysticks only: no window, no sound, no signal handlers of SDL's own.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  g_sdlUp = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
  return g_sdlUp;
}

uint32_t AxisValue(SDL_Joystick* j, int axis) {
  if (axis >= SDL_JoystickNumAxes(j)) return 32768;
  return static_cast<uint32_t>(static_cast<int32_t>(SDL_JoystickGetAxis(j, axis)) + 32768);
}

uint32_t PovValue(SDL_Joystick* j) {
  if (SDL_JoystickNumHats(j) < 1) return JOY_POVCENTERED;
  switch (SDL_JoystickGetHat(j, 0)) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return JOY_POVCENTERED;
  }
}

void ReadState(SDL_Joystick* j, JOYINFOEX& info) {
  info.dwXpos = AxisValue(j, 0);
  info.dwYpos = AxisValue(j, 1);
  info.dwZpos = AxisValue(j, 2);
  info.dwRpos = AxisValue(j, 3);
  info.dwUpos = AxisValue(j, 4);
  info.dwVpos = AxisValue(j, 5);
  info.dwButtons = 0;
  info.dwButtonNumber = 0;
  const int n = std::min(SDL_JoystickNumButtons(j), 32);
  for (int b = 0; b < n; ++b)
    if (SDL_JoystickGetButton(j, b)) {
      info.dwButtons |= 1u << b;
      ++info.dwButtonNumber;
    }
  info.dwPOV = PovValue(j);
}

SDL_Joystick* OpenStick(uint32_t joyId) {
  if (!EnsureSdl()) return nullptr;
  SDL_JoystickUpdate();
  if (static_cast<int>(joyId) >= SDL_NumJoysticks()) return nullptr;
  return SDL_JoystickOpen(static_cast<int>(joyId));
}
#endif

}  // namespace

uint32_t joyGetNumDevs() {
#ifdef VX_HAVE_SDL2
  if (!EnsureSdl()) return 0;
  SDL_JoystickUpdate();
  const int n = SDL_NumJoysticks();
  return n > 0 ? static_cast<uint32_t>(n) : 0;
#else
  return 0;
#endif
}

uint32_t joyGetPosEx(uint32_t joyId, JOYINFOEX* info) {
  if (!info || info->dwSize != sizeof(JOYINFOEX) || joyId > 1) return JOYERR_PARMS;
#ifdef VX_HAVE_SDL2
  SDL_Joystick* j = g_captures[joyId].Stick;
  const bool own = j == nullptr;
  if (own) j = OpenStick(joyId);
  if (!j) return JOYERR_UNPLUGGED;
  SDL_JoystickUpdate();
  ReadState(j, *info);
  if (own) SDL_JoystickClose(j);
  return JOYERR_NOERROR;
#else
  return JOYERR_UNPLUGGED;
#endif
}

uint32_t joySetCapture(HWND window, uint32_t joyId, uint32_t, bool) {
  if (joyId > 1 || window == NullWindow) return JOYERR_PARMS;
#ifdef VX_HAVE_SDL2
  TCapture& c = g_captures[joyId];
  if (!c.Stick) c.Stick = OpenStick(joyId);
  if (!c.Stick) return JOYERR_UNPLUGGED;
  c.Window = window;
  c.HaveLast = false;
  return JOYERR_NOERROR;
#else
  return JOYERR_UNPLUGGED;
#endif
}

uint32_t joyReleaseCapture(uint32_t joyId) {
  if (joyId > 1) return JOYERR_PARMS;
#ifdef VX_HAVE_SDL2
  TCapture& c = g_captures[joyId];
  if (c.Stick) SDL_JoystickClose(c.Stick);
  c = TCapture{};
#endif
  return JOYERR_NOERROR;
}

void JoyPoll() {
#ifdef VX_HAVE_SDL2
  if (!g_sdlUp) return;
  SDL_JoystickUpdate();
  for (uint32_t id = 0; id < 2; ++id) {
    TCapture& c = g_captures[id];
    if (!c.Stick || c.Window == NullWindow) continue;
    JOYINFOEX now{};
    now.dwSize = sizeof now;
    ReadState(c.Stick, now);
    const JOYINFOEX& was = c.Last;
    const bool first = !c.HaveLast;
    const uint32_t move = id == 0 ? MM_JOY1MOVE : MM_JOY2MOVE;
    const uint32_t zmove = id == 0 ? MM_JOY1ZMOVE : MM_JOY2ZMOVE;
    const uint32_t down = id == 0 ? MM_JOY1BUTTONDOWN : MM_JOY2BUTTONDOWN;
    // The basic position: buttons, X and Y (X in the low word of lParam).
    const LPARAM xy = static_cast<LPARAM>((now.dwXpos & 0xFFFF) | ((now.dwYpos & 0xFFFF) << 16));
    const uint32_t pressed = now.dwButtons & ~(first ? 0u : was.dwButtons);
    if (!first && pressed != 0) PostMessage(c.Window, down, (pressed << 8) | (now.dwButtons & 0xFF), xy);
    if (first || now.dwXpos != was.dwXpos || now.dwYpos != was.dwYpos || now.dwButtons != was.dwButtons)
      PostMessage(c.Window, move, now.dwButtons, xy);
    // Anything of the extended state: the handler polls the whole record.
    if (!first && (now.dwZpos != was.dwZpos || now.dwRpos != was.dwRpos || now.dwUpos != was.dwUpos ||
                   now.dwVpos != was.dwVpos || now.dwPOV != was.dwPOV || now.dwButtons != was.dwButtons))
      PostMessage(c.Window, zmove, now.dwButtons, static_cast<LPARAM>(now.dwZpos & 0xFFFF));
    c.Last = now;
    c.HaveLast = true;
  }
#endif
}

}  // namespace vx

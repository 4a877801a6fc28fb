/*
 * Reads game controllers through SDL2 and reports them in the form of the multimedia joystick
 * calls. SDL is loaded and started by the first call that needs a controller; without it the calls
 * report no devices or an unplugged one. A capture keeps its controller open in g_captures, and
 * JoyPoll compares each captured controller with its last state and posts messages for the
 * differences. joyGetPosEx reads a captured controller through that same open handle and opens
 * others just for the one read. The shared state has no lock, so the calls belong on one thread.
 */
#include "platform/devices/joystick.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <type_traits>

#ifdef VX_HAVE_SDL2
#include <SDL.h>
#include <dlfcn.h>
#endif

namespace vx {

namespace {

#ifdef VX_HAVE_SDL2
// A capture slot, indexed by joystick id. Stick is closed by joyReleaseCapture, not by a
// destructor, so overwriting a slot without closing it first would leak the controller. Last means
// something only while HaveLast is true.
struct TCapture {
  HWND Window = NullWindow;
  SDL_Joystick* Stick = nullptr;
  JOYINFOEX Last{};
  bool HaveLast = false;
};
std::array<TCapture, 2> g_captures;
bool g_sdlUp = false;

// The game-controller library with its many dependencies is read when a
// controller is first looked for (after start-up), not with the program.
struct TSdl {
  decltype(&SDL_SetHint) Hint = nullptr;
  decltype(&SDL_InitSubSystem) InitSubSystem = nullptr;
  decltype(&SDL_JoystickNumAxes) JoystickNumAxes = nullptr;
  decltype(&SDL_JoystickGetAxis) JoystickGetAxis = nullptr;
  decltype(&SDL_JoystickNumHats) JoystickNumHats = nullptr;
  decltype(&SDL_JoystickGetHat) JoystickGetHat = nullptr;
  decltype(&SDL_JoystickNumButtons) JoystickNumButtons = nullptr;
  decltype(&SDL_JoystickGetButton) JoystickGetButton = nullptr;
  decltype(&SDL_JoystickUpdate) JoystickUpdate = nullptr;
  decltype(&SDL_NumJoysticks) NumJoysticks = nullptr;
  decltype(&SDL_JoystickOpen) JoystickOpen = nullptr;
  decltype(&SDL_JoystickClose) JoystickClose = nullptr;

  bool Load() {
    // The library handle is not kept or closed on success: the function pointers stay valid only
    // while the library is loaded.
    void* lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    const auto find = [lib](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
      return fn != nullptr;
    };
    return find(Hint, "SDL_SetHint") && find(InitSubSystem, "SDL_InitSubSystem") &&
           find(JoystickNumAxes, "SDL_JoystickNumAxes") && find(JoystickGetAxis, "SDL_JoystickGetAxis") &&
           find(JoystickNumHats, "SDL_JoystickNumHats") && find(JoystickGetHat, "SDL_JoystickGetHat") &&
           find(JoystickNumButtons, "SDL_JoystickNumButtons") && find(JoystickGetButton, "SDL_JoystickGetButton") &&
           find(JoystickUpdate, "SDL_JoystickUpdate") && find(NumJoysticks, "SDL_NumJoysticks") &&
           find(JoystickOpen, "SDL_JoystickOpen") && find(JoystickClose, "SDL_JoystickClose");
  }
};
TSdl Sdl;

bool EnsureSdl() {
  if (g_sdlUp) return true;
  // Loading is tried once per process and a failure is remembered. A failed InitSubSystem is not:
  // g_sdlUp stays false and the next call tries again.
  static const bool loaded = Sdl.Load();
  if (!loaded) return false;
  // Joysticks only: no window, no sound, no signal handlers of SDL's own.
  Sdl.Hint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Hints must be set before the subsystem starts. This one keeps input coming although SDL has no
  // focused window of its own.
  Sdl.Hint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  g_sdlUp = Sdl.InitSubSystem(SDL_INIT_JOYSTICK) == 0;
  return g_sdlUp;
}

uint32_t AxisValue(SDL_Joystick* j, int axis) {
  // SDL's signed range is shifted to an unsigned one: -32768 becomes 0, 0 becomes 32768 and 32767
  // becomes 65535. A missing axis reads as centred.
  if (axis >= Sdl.JoystickNumAxes(j)) return 32768;
  return static_cast<uint32_t>(static_cast<int32_t>(Sdl.JoystickGetAxis(j, axis)) + 32768);
}

uint32_t PovValue(SDL_Joystick* j) {
  if (Sdl.JoystickNumHats(j) < 1) return JOY_POVCENTERED;
  switch (Sdl.JoystickGetHat(j, 0)) {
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
  // dwButtons has one bit per button, so buttons past the 32nd are left out; shifting further
  // would be undefined.
  const int n = std::min(Sdl.JoystickNumButtons(j), 32);
  for (int b = 0; b < n; ++b)
    if (Sdl.JoystickGetButton(j, b)) {
      info.dwButtons |= 1u << b;
      ++info.dwButtonNumber;
    }
  info.dwPOV = PovValue(j);
}

SDL_Joystick* OpenStick(uint32_t joyId) {
  if (!EnsureSdl()) return nullptr;
  // The update lets SDL notice controllers plugged in or removed before they are counted.
  Sdl.JoystickUpdate();
  if (static_cast<int>(joyId) >= Sdl.NumJoysticks()) return nullptr;
  return Sdl.JoystickOpen(static_cast<int>(joyId));
}
#endif

}  // namespace

uint32_t joyGetNumDevs() {
#ifdef VX_HAVE_SDL2
  if (!EnsureSdl()) return 0;
  Sdl.JoystickUpdate();
  const int n = Sdl.NumJoysticks();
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
  // A controller nobody captured is opened for this read and closed again below; a captured one
  // must stay open for JoyPoll.
  if (own) j = OpenStick(joyId);
  if (!j) return JOYERR_UNPLUGGED;
  Sdl.JoystickUpdate();
  ReadState(j, *info);
  if (own) Sdl.JoystickClose(j);
  return JOYERR_NOERROR;
#else
  return JOYERR_UNPLUGGED;
#endif
}

uint32_t joySetCapture(HWND window, uint32_t joyId, uint32_t, bool) {
  if (joyId > 1 || window == NullWindow) return JOYERR_PARMS;
#ifdef VX_HAVE_SDL2
  TCapture& c = g_captures[joyId];
  // Capturing again keeps the open controller and only changes the window. Clearing HaveLast makes
  // the next poll send the current position to the new window.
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
  if (c.Stick) Sdl.JoystickClose(c.Stick);
  c = TCapture{};
#endif
  return JOYERR_NOERROR;
}

void JoyPoll() {
#ifdef VX_HAVE_SDL2
  if (!g_sdlUp) return;
  Sdl.JoystickUpdate();
  for (uint32_t id = 0; id < 2; ++id) {
    TCapture& c = g_captures[id];
    if (!c.Stick || c.Window == NullWindow) continue;
    JOYINFOEX now{};
    now.dwSize = sizeof now;
    ReadState(c.Stick, now);
    const JOYINFOEX& was = c.Last;
    // The first poll after a capture has nothing to compare with: it posts one move message with
    // the position, and buttons already held are not reported as newly pressed.
    const bool first = !c.HaveLast;
    const uint32_t move = id == 0 ? MM_JOY1MOVE : MM_JOY2MOVE;
    const uint32_t zmove = id == 0 ? MM_JOY1ZMOVE : MM_JOY2ZMOVE;
    const uint32_t down = id == 0 ? MM_JOY1BUTTONDOWN : MM_JOY2BUTTONDOWN;
    // The basic position: buttons, X and Y (X in the low word of lParam).
    const LPARAM xy = static_cast<LPARAM>((now.dwXpos & 0xFFFF) | ((now.dwYpos & 0xFFFF) << 16));
    // Bits set now but not before. With button 1 held (0x1) and button 2 added (0x3), pressed is
    // 0x2 and the message's first parameter is 0x203: the new button in the high byte, those held
    // in the low one.
    const uint32_t pressed = now.dwButtons & ~(first ? 0u : was.dwButtons);
    if (!first && pressed != 0) PostMessage(c.Window, down, (pressed << 8) | (now.dwButtons & 0xFF), xy);
    if (first || now.dwXpos != was.dwXpos || now.dwYpos != was.dwYpos || now.dwButtons != was.dwButtons)
      PostMessage(c.Window, move, now.dwButtons, xy);
    // Anything of the extended state: the handler polls the whole record.
    if (!first && (now.dwZpos != was.dwZpos || now.dwRpos != was.dwRpos || now.dwUpos != was.dwUpos ||
                   now.dwVpos != was.dwVpos || now.dwPOV != was.dwPOV || now.dwButtons != was.dwButtons))
      PostMessage(c.Window, zmove, now.dwButtons, static_cast<LPARAM>(now.dwZpos & 0xFFFF));
    // Stored after the comparisons, because was refers to this same record.
    c.Last = now;
    c.HaveLast = true;
  }
#endif
}

}  // namespace vx

#pragma once
// The rules of window placement that need no window: which slot of the
// window setup each window takes, how a stored placement is kept on the
// desktop, the frame's resize and tool-height bookkeeping, and the window
// setup kept in the song settings.
#include <cstdint>
#include <vector>

#include "mainwindow/child_windows.h"
#include "settings/window_positions.h"

namespace vx {

// Slots of the window setup.
namespace WinSlot {
constexpr int Tracks = 0, TrackSheet = 1, Bars = 2, Sysex = 3, Guitar = 4, TempoMap = 5, MeterMap = 6,
              Comments = 7, Mixer = 8, VuMeters = 9, Tools = 10, View = 11, Markers = 12, Chords = 13,
              PluginHost = 14, MainWindow = 15, BigClock = 16, Conductor = 17;
}
constexpr int kWindowsPerKindStored = 3;
// The first of the three slots of an editing-window kind.
int EditKindFirstSlot(TEditWindowKind kind);

struct TWindowLayoutVars {
  // The placement a newly opened editing window takes (Width 0: none); cleared
  // after use.
  WindowPlacementRec NextWindowPlacement{};
  // The compact layout of the DAW plug-in mode is on.
  bool DawPluginMode = false;
};
extern TWindowLayoutVars WindowLayoutVars;

// A rectangle: position and size.
struct TWinRect {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const TWinRect&) const = default;
};

// The desktop and the frame measures the clamps use.
struct TDesktopMetrics {
  TWinRect Desktop;            // the virtual screen with two or more monitors, else the primary
  int32_t ScreenHeight = 0;    // the primary screen's height
  int32_t TaskbarHeight = 0;
  int32_t CaptionHeight = 0;
  int32_t BorderWidth = 0;
  int32_t FrameWidth = 0;
  int32_t MenuHeight = 0;
  int32_t ToolBarHeight = 0;   // the main window's tool-bar area
  int32_t StatusBarHeight = 0;
  int32_t MainClientHeight = 0;
  int32_t IconHeight = 0;      // a minimised child's height
};
// The desktop from the monitors' rectangles: their union with two or more,
// else the primary's (the first).
TWinRect DesktopFromScreens(const std::vector<TWinRect>& screens);

enum class TPlacedKind { MainWindow, MdiChild, Floating };
// Where a stored placement puts a window, kept on the desktop: it never
// starts left of or above the desktop nor ends right of or below its limits.
TWinRect PlacementTarget(const WindowPlacementRec& rec, TPlacedKind kind, const TDesktopMetrics& m);
// The minimised position, kept on the desktop in the same way.
TWinRect IconTarget(const WindowPlacementRec& rec, TPlacedKind kind, const TDesktopMetrics& m);

// The frame size last accepted and whether a relayout is due.
struct TFrameResizeState {
  int32_t Width = 0, Height = 0;
  bool RelayoutNeeded = false;
};
// A proposed size that differs by more than 50 pixels in width or height
// becomes the accepted size and marks a relayout.
void NoteFrameResize(TFrameResizeState& s, int32_t width, int32_t height);
constexpr int32_t kLargeResizePixels = 50;

// Heights of the frame parts above the client area for the shown parts.
int32_t TotalToolHeightFor(bool toolBarShown, bool pianoShown, int32_t toolBarArea, int32_t transportStrip,
                           int32_t pianoPanel);

// The window setup of the song settings (its first 1,584 bytes) to and from
// WindowPlacements, value by value, little-endian.
void CopyPlacementsToSongSettings();
void CopySongSettingsToPlacements();

}  // namespace vx

#pragma once
// What the Markers window, the event lists and the track sheet reach in the
// main window and in the editing dialogs; the program's start-up fills these.
#include <cstdint>
#include <string>

#include "platform/messages.h"
#include "song/marker_list.h"

namespace vx {

// Which window switches the single-stroke keys.
enum class THotKeyWindow : int { Markers, EventList, TrackSheet };

struct TMidiViewHooks {
  // Gives the main window's one-key transport shortcuts back (enable) or
  // takes them away while text is typed into a grid.
  void (*SingleStrokeHotKeys)(bool enable, THotKeyWindow window, int col, int justF) = nullptr;
  // The "Insert Marker" dialog; true when confirmed, marker then holds the
  // time and name.
  bool (*RunInsertMarkerDialog)(TMarkerRec& marker) = nullptr;
  // The "Marker Options" dialog.
  void (*RunMarkerOptionsDialog)() = nullptr;
  // The Markers window closed: the main window forgets it and clears its option.
  void (*MarkerWindowClosed)() = nullptr;
  // The chord sheet's message handle, NullWindow while it is closed.
  HWND (*ChordSheetHandle)() = nullptr;
  // Refreshes the control surface's display.
  void (*ControlSurfaceDisplay)() = nullptr;
};
extern TMidiViewHooks MidiViewHooks;

// Switches the single-stroke keys through the hook (nothing without it).
// The chord sheet through the hook (NullWindow without it).
HWND ChordSheetWindow();

void EnableOrDisableSingleStrokeHotKeys(bool enable, THotKeyWindow window, int col = 0, int justF = 0);

}  // namespace vx

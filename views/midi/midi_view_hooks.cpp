/*
 * Holds the table of start-up hooks and two wrappers that do nothing, or give NullWindow, while
 * their hook is unset.
 */
#include "views/midi/midi_view_hooks.h"

namespace vx {

TMidiViewHooks MidiViewHooks;

void EnableOrDisableSingleStrokeHotKeys(bool enable, THotKeyWindow window, int col, int justF) {
  if (MidiViewHooks.SingleStrokeHotKeys) MidiViewHooks.SingleStrokeHotKeys(enable, window, col, justF);
}

HWND ChordSheetWindow() { return MidiViewHooks.ChordSheetHandle ? MidiViewHooks.ChordSheetHandle() : NullWindow; }

}  // namespace vx

#pragma once
// Key strokes made by the program itself, delivered to the focused window as
// if typed: shortcuts and access keys answer them as they answer the keyboard.
#include <Qt>

namespace vx {

// Presses `key` with the modifier keys of `shift` held in the focused window:
// the modifiers go down in the order Ctrl, Shift, Alt, the key goes down and
// up, then the modifiers go up in the order Alt, Shift, Ctrl. Nothing when no
// shown window has the focus.
void PressHotKeys(Qt::KeyboardModifiers shift, int key);

}  // namespace vx

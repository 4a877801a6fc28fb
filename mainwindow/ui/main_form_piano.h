#pragma once
// The main window's keyboard strip (main_form_piano.cpp).
#include <cstdint>

namespace vx {

// The note last pressed on an on-screen keyboard; -1 when none.
extern int32_t PianoClickNote;

// A note played or released on a track, as the notification drain hands it:
// lit on the keyboard when the display mode shows that track's notes.
void ShowKeyboardNote(int32_t track, uint8_t status, uint8_t note, uint8_t velocity);
// The main window's keyboards and the big piano window draw no note lit.
void ClearMainKeyboard();
// Once the options are read: the sizeable keyboard takes its stored octaves
// and height, and the chosen keyboard (strip or sizeable) is shown.
void ApplyPianoOptions();
// The small keyboard's range follows the main window's width (shown and
// on every resize).
void PossiblyRecalcBigPianoLowestNote(int clientWidth, int windowWidth);

}  // namespace vx

#pragma once
// "Notation Window Options" and "Other Notation Options": how a notation
// window looks and behaves, and the defaults of notes inserted from the
// staff. Most settings are program-wide (the settings file or the options
// record); "From This Screen On" is a bars-per-line marker in the song at
// the first bar of the window's screen.
#include <cstdint>

class QWidget;

namespace vx {

class StaffWinObj2;

// Options of the notation with no fixed place in the options record.
extern uint8_t NoteColorsMode;   // 0 none, 1 absolute, 2 relative to key, 3 relative to chord
extern uint8_t NoteNamesMode;    // the same and 4 channel numbers
extern uint8_t SlashRests;
extern uint8_t ShowPatchNames;
extern uint8_t UseJazzMusicFont;

// The warning about 1-4 beats per line has been shown since the program started.
extern uint8_t BeatsPerScreenWarned;

// Shows "Notation Window Options" for a window; true after OK.
bool RunStaffOptionsDialog(StaffWinObj2* window);
// Shows "Other Notation Options"; true after OK.
bool RunOtherStaffOptionsDialog(QWidget* owner);

}  // namespace vx

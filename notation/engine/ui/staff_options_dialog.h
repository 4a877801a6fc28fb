#pragma once
// "Notation Window Options" and "Other Notation Options": how a notation
// window looks and behaves, and the defaults of notes inserted from the
// staff. Most settings are program-wide (the settings file or the options
// record); "From This Screen On" is a bars-per-line marker in the song at
// the first bar of the window's screen.
#include <cstdint>

#include "settings/main_option_field.h"

class QWidget;

namespace vx {

class StaffWinObj2;

// Options of the notation kept in the options record between runs. The
// jazz switch has its known place; the record's layout gives none for the
// other four, which take unused bytes of the notation fonts' neighbourhood.
namespace MainOpt {
constexpr uint32_t UseJazzMusicFont = 235;
constexpr uint32_t NoteColorsMode = 18058;
constexpr uint32_t NoteNamesMode = 18059;
constexpr uint32_t SlashRests = 18060;
constexpr uint32_t ShowPatchNames = 18061;
}  // namespace MainOpt
// 0 none, 1 absolute, 2 relative to key, 3 relative to chord.
extern TMainOptionField<uint8_t, MainOpt::NoteColorsMode> NoteColorsMode;
// The same and 4 channel numbers.
extern TMainOptionField<uint8_t, MainOpt::NoteNamesMode> NoteNamesMode;
extern TMainOptionField<uint8_t, MainOpt::SlashRests> SlashRests;
extern TMainOptionField<uint8_t, MainOpt::ShowPatchNames> ShowPatchNames;
extern TMainOptionField<uint8_t, MainOpt::UseJazzMusicFont> UseJazzMusicFont;

// The warning about 1-4 beats per line has been shown since the program started.
extern uint8_t BeatsPerScreenWarned;

// Shows "Notation Window Options" for a window; true after OK.
bool RunStaffOptionsDialog(StaffWinObj2* window);
// Shows "Other Notation Options"; true after OK.
bool RunOtherStaffOptionsDialog(QWidget* owner);

}  // namespace vx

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
constexpr uint32_t UseExistingChannel = 18127;  // notes inserted on the staff take the track's channel
constexpr uint32_t ShowNoteHint = 18292;        // the pop-up hint of a note's properties under a resting mouse
// The text fonts of the notation: a face choice, the user's own font (a
// LOGFONT record) and a size percent each.
constexpr uint32_t ChordFontKind = 236;  // 0 text face, 1 "KV Text", 2 "KV Chords", 3 user font
constexpr uint32_t ChordUserFont = 237;
constexpr uint32_t TitleFontKind = 297;  // 0 text face, 1 "KV Text", 2 "KV TextJ", 3 user font
constexpr uint32_t TitleUserFont = 298;
constexpr uint32_t TitleFontPercent = 431;
constexpr uint32_t LyricFontKind = 358;  // 0 text face, 1 user font
constexpr uint32_t LyricUserFont = 359;
constexpr uint32_t BarNumFontKind = 2400;  // 0 notation font, 1 user font
constexpr uint32_t BarNumUserFont = 2401;
constexpr uint32_t SlashFontKind = 18062;  // as the title
constexpr uint32_t SlashUserFont = 18063;
constexpr uint32_t SlashFontPercent = 18123;
}  // namespace MainOpt
// 0 none, 1 absolute, 2 relative to key, 3 relative to chord.
extern TMainOptionField<uint8_t, MainOpt::NoteColorsMode> NoteColorsMode;
// The same and 4 channel numbers.
extern TMainOptionField<uint8_t, MainOpt::NoteNamesMode> NoteNamesMode;
extern TMainOptionField<uint8_t, MainOpt::SlashRests> SlashRests;
extern TMainOptionField<uint8_t, MainOpt::ShowPatchNames> ShowPatchNames;
extern TMainOptionField<uint8_t, MainOpt::UseJazzMusicFont> UseJazzMusicFont;
extern TMainOptionField<uint8_t, MainOpt::UseExistingChannel> UseExistingChannel;
extern TMainOptionField<uint8_t, MainOpt::ShowNoteHint> ShowNoteHint;

// The warning about 1-4 beats per line has been shown since the program started.
extern uint8_t BeatsPerScreenWarned;

// Shows "Notation Window Options" for a window; true after OK.
bool RunStaffOptionsDialog(StaffWinObj2* window);
// Shows "Other Notation Options"; true after OK.
bool RunOtherStaffOptionsDialog(QWidget* owner);

}  // namespace vx

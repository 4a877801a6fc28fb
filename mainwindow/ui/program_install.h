#pragma once
// The program's own start-up installs: everything the running program needs
// of the windows and of the subsystems above a library, installed once after
// the QApplication exists and before the main window is created. The main
// window installs the hooks that reach its own controls when it is built.
// Tests run the same routine, so what they exercise is what the program runs.
#include <cstdint>
#include <string>

namespace vx {

void InstallProgramHooks();
// An undo level of a kind for a track, named by the text; false when refused.
bool AddUndoLevelNamed(uint8_t kind, int32_t track, const std::string& text);
// File > Save of the main window (the song saver alone when there is none).
bool SaveSongFromMainWindow();
// The next piano roll opens on the current track again.
void ForgetPianoRollTrackSelection();
// A stop or a track change: every piano roll draws its notes unlit.
void ClearEveryPianoRollsNotes();
// The Markers window, event lists and track sheet (main_form_eventlist.cpp).
void InstallEventListWindows();
// The settings saved at close keep the track sheet's column widths.
void StoreTrackSheetWidths();
// The sysex librarian, the patch dialogs' services and the dump requests
// (main_form_instruments.cpp).
void InstallInstrumentsAndSysex();
// The staff view (main_form_notedraw.cpp).
void InstallStaffViewWindow();
// Every slot of the notation window's calls into the program (main_form_notedraw.cpp).
void InstallStaffWindowHooks();
// The notation windows' edits, played-note highlighting, lyric group steps and options.
void InstallStaffEditing();
void InstallAudioEditWindow();
// The mixdown's and the track export's window services (main_form_mixdown.cpp).
void InstallMixdown();

}  // namespace vx

#pragma once
// The chord sheet in the program: its factory, the hooks through which it
// follows the song position, and the looped playback of its loop range
// (InstallChordsWindow, called by InstallProgramHooks).
class QWidget;

namespace vx {

void InstallChordsWindow();
// Stops a running playback and loops the chord sheet's loop range.
void PlayChordSheetLoop();

// The song panel's chorus begin and end buttons (the panel keeps them out of sight): each
// shows its bar and asks for a new one with the bar chooser.
void AddChorusButtons(QWidget* songPanel);
void SongChorusBeginButtonClick();
void SongChorusEndButtonClick();

}  // namespace vx

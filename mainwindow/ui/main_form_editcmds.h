#pragma once
// The editing commands' hooks that reach the desktop clipboard, the chord
// and part-marker clipboards and the take handling. Part of InstallProgramHooks.
class QMimeData;

namespace vx {

void InstallEditCommandHooks();
// Every slot of the song clipboard's table: chords, part markers, markers,
// the desktop clipboard.
void InstallSongClipboardCommands();

// True when the desktop clipboard's data were put there by this running
// program: our private format names the process that copied, so a second
// running copy of the program sees another's copy as outside MIDI.
bool CopiedByThisProgram(const QMimeData* mime);

}  // namespace vx

#pragma once
// Small routines of the file loader: auto-sent sysex banks, the test for MIDI
// notes before chords are interpreted, free numbered file names and the
// temporary files of audio import.
#include <string>

namespace vx {

// WM_USER+3 (slot, 0) to the sysex window for each bank that holds data and
// is marked to be sent on load.
void SendAutoSysexBanks();
// True when a MIDI track among 1..the highest used track holds an event whose
// type has the bits $90 set (note-ons, controllers, channel pressure).
bool SongHasMidiNotes();
// The name itself when free, else name_n.ext for the first n from 0 that is free.
std::string UniqueNumberedName(const std::string& fileName);
// Erases "TempLoad1234*.wav" in the program folder.
void DeleteTempLoadFiles();
// The target of converting video or compressed audio before it is imported.
std::string TempLoadFileName();

}  // namespace vx

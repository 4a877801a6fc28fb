#pragma once
// Audio handed to programs outside the system: a file opened in the
// desktop's default player, and the CD burner's preparation (a WAV of the
// song and "BURN.TXT" naming it). No burner program exists on this system:
// the preparation ends by saying so and naming the WAV.
#include <cstdint>
#include <string>

namespace vx {

// Opens the file in the desktop's default program (the opener gets the name
// as one argument, never through a shell); without a name the open dialog
// asks for a WAV, MP3 or WMA file. False when nothing was opened.
bool PlayInMediaPlayer(const std::string& FileName);

// The menu command: asks whether to merge the song to a 44.1 kHz WAV first,
// merges (writing "BURN.TXT"), then starts the burner.
void LaunchCDBurnerCommand();
// Starts the burner program; here it reports that none is available and
// names the WAV of "BURN.TXT" when there is one.
void LaunchCDBurner();

// True when the port (17..32) is served by a soft synth.
bool PortIsSoftSynth(uint8_t Port);

}  // namespace vx

#pragma once
// Motivsets: the generator writes several alternative riffs of one Vivopart
// for the current track; the riff chooser plays each in place and imports
// the ones picked, each with its Vivosheet notation track. A riff is
// rendered to RIFF#<n>.WAV (RIFF#<n>R.WAV for a stereo riff's right channel)
// in the program folder the first time it is needed and imported from there
// afterwards.
#include <cstdint>

namespace vx {

// "Motvset... (Choose)": the Vivopart from the picker. False when a guard
// refused, nothing was chosen or the chooser was cancelled.
bool ChooseMotivsetOnTrack(int track);
// "Mtoivset []": the track's Vivopart, else the most recent Motivset's; with
// neither, a flash and the picker.
bool RecentMotivsetOnTrack(int track);

// Riff n into the current track: from its WAV files when they exist,
// otherwise rendered from its wave instructions first.
bool ImportRiffChoice(int32_t riff);
// Riff n's Vivosheet notes into a MIDI track made for them.
void GenerateRiffVivosheet(int32_t riff, int32_t track);

// Fills the riff hooks and the Generate menu's Motivset items.
void InstallMotivsetCommands();

}  // namespace vx

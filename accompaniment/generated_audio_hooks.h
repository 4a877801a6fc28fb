#pragma once
// Generated audio parts leave the song model here: the reply of a generation
// names wave-instruction files ("VivoHN*_WI.BIN", "VBA.BIN") that a renderer
// turns into audio on a track, and the audio drum step of Generate builds an
// audio drum track. Empty slots: the part is left out (the caller says so).
#include <string>

namespace vx {

struct TGeneratedAudioHooks {
  // Renders a wave-instruction file into the audio track; false on failure
  // (its message already shown).
  bool (*RenderGeneratedAudioPart)(const std::string& file, int track) = nullptr;
  // Generates the audio drum track of the song's drum style on the track.
  bool (*GenerateAudioDrumTrack)(int track) = nullptr;
};
extern TGeneratedAudioHooks GeneratedAudioHooks;

}  // namespace vx

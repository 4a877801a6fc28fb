#pragma once
// Generated audio parts leave the song model here: the reply of a generation
// names wave-instruction files ("VivoHN*_WI.BIN", "VBA.BIN") that a renderer
// turns into audio on a track, and the audio drum step of Generate builds an
// audio drum track. The program's start-up fills both slots.
#include <cstdint>
#include <string>

namespace vx {

// Where a generated audio part lands: the generation's section, its lead-in
// and ending, and the From/Thru region of a partial generation. The default
// is the whole song in one section, rendered under an undo level of its own.
struct TAudioPartWindow {
  int Part = 0;  // 1..7: the row of the bar volume table; 0 none
  int Section = 1, SectionCount = 1;
  int32_t SectionFirstBar = 1, SectionLastBar = 0;  // 0: to the end of the material
  int LeadInBarCount = 0;
  int32_t ChorusEndBar = 0;
  bool SongHasEnding = false;
  bool PartialRegion = false;
  int32_t PartialFirstBar = 0, PartialLastBar = 0;
  int32_t From = 0, Thru = 0;
  int StyleBeatsPerBar = 4;
  bool OwnUndoLevel = true;  // false inside a generation (its level covers the part)
  // The progress text of a generation's parts: this part's place among the
  // parts the reply announced, and the Vivolead they come from.
  int FileNumber = 1, FileCount = 1;
  int32_t VivoleadNumber = 0;
  std::string VivoleadName;
};

struct TGeneratedAudioHooks {
  // Renders a wave-instruction file into the audio track; false on failure
  // (its message already shown).
  bool (*RenderGeneratedAudioPart)(const std::string& file, int track, const TAudioPartWindow& window) = nullptr;
  // Generates the audio drum track of the song's drum style on the track.
  bool (*GenerateAudioDrumTrack)(int track) = nullptr;
  // Generates the track's Vivobeats again with the style it remembers; in a
  // regenerate-all run the run's own undo level already holds the track.
  bool (*RegenerateVivobeats)(int track, bool regeneratingAll) = nullptr;
  // Plans the song's audio drum sections: true when one of them has a drum
  // style (AnyDrumSectionPlanned), or when one has none (AnyDrumSectionUnplanned).
  bool (*AnyDrumSectionPlanned)() = nullptr;
  bool (*AnyDrumSectionUnplanned)() = nullptr;
};
extern TGeneratedAudioHooks GeneratedAudioHooks;

}  // namespace vx

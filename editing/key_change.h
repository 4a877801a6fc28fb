#pragma once
// The song's key change: transposition of MIDI notes by the key change,
// with the options the Key Signature dialog keeps, and merging tracks into a
// blank track.
#include <cstdint>

#include "editing/track_ranges.h"

namespace vx {

struct TKeyChangeOptions {
  // Tracks excluded from key-change transposition of audio (kept while the program runs).
  TTrackFlags ExcludedTracks{};
  bool ExcludeDrumNamedTracks = true;  // initially true
  // 0 no transposition, 1 MIDI only, 2 audio only, 3 MIDI and audio.
  uint8_t KeyChangeTransposeMode = 1;
  TTrackFlags MergeSourceTracks{};
  int32_t MergeDestTrack = 1;
  bool MergeAlwaysToAudio = false, MergeAudioToMono = false;
};
extern TKeyChangeOptions KeyChangeOpts;

// What the key change asks of the chord side (installed at start-up).
struct TKeyChangeHooks {
  void (*TransposeChords)(int32_t semitones, int32_t oldKey, int32_t newKey) = nullptr;
};
extern TKeyChangeHooks KeyChangeHooks;

// Pitch class (0 = C) of the major tonic of a key signature -7..7.
int32_t KeyTonicPitchClass(int32_t keySig);
// A slot above 48 stands for its track; true when the option is on and the name holds "DRUMS".
bool IsDrumNamedTrack(int track);
// The pitch a note takes when moved by semitones: in 0..127 as is, otherwise
// moved by whole octaves into range.
uint8_t TransposedPitch(int32_t pitch, int32_t semitones);
// Every note-on of the MIDI tracks (not the drum channel, not drum-named
// tracks) from the start through ThruValue moves by semitones.
void TransposeMidiTracksForKey(int32_t semitones);
// Pitch-shifts every audio track not excluded by semitones at the same
// length (the whole song, no undo level of its own); false when nothing was
// shifted, after the stretch's own message.
bool TransposeAudioTracksForKey(int32_t semitones);

// Merges Source and Other into the blank-or-Dest track (MIDI: copies in time
// order; audio: their regions mixed into new files). Source and Other keep
// their events. False after its message.
bool MergeTrackPair(int source, int other, int dest);

}  // namespace vx

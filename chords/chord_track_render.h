#pragma once
// The song's chords as block chords on track 48, one strike per chord change
// and again at each bar's worth of held beats: the notes the audio harmony
// follows when it harmonizes to the chords.
#include <cstdint>
#include <string>

namespace vx {

// The chord-playing settings of the chord interpreter, with its defaults.
struct TChordPlayingSettings {
  bool PumpingOutChords = false;
  uint8_t PumpingOutChordsChannel = 9;
  uint8_t PumpingOutChordsVelocity = 90;
  uint8_t PumpingOutChordsLowestNote = 36;
  uint8_t PumpingOutChordsHighestNote = 60;
  int32_t PumpingOutChordsEarly = 0;
  int32_t PumpingChordType = 0;  // 1: slash basses and the ninth, eleventh and thirteenth too
};

constexpr int32_t kChordRenderTrack = 48;

// The major chord name of the song's key signature ("C", "G" .. "Cb").
std::string KeyMajorChordName();
// The chord sounding on a beat slot: the last chord from slot 0 on, or the
// key's major chord when there is none.
uint16_t ChordInForce(int32_t beat);
// Renders the chords from bar 1 to the bar of the song's end into track 48,
// after detecting them when the song has none.
// False after message 3585 when track 48 holds events, or when chord notes are
// off and force is false.
bool RenderChordTrack(bool force);

struct TChordTrackRenderVars {
  TChordPlayingSettings ChordPlayingSettings{};
  // Notes appended to track 48 by the last render.
  int32_t ChordNotesEmitted = 0;
  // Detects the song's chords (the chord sheet's "Reinterpret Chords"); the
  // render runs it first when the song has no chords.
  void (*DetectSongChords)() = nullptr;
};
extern TChordTrackRenderVars ChordTrackRenderVars;

}  // namespace vx

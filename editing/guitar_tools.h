#pragma once
// MIDI guitar tools: the cleanup of the current track (glitch notes removed,
// each string's notes moved earlier by its latency) and the conversion of
// single-channel guitar parts to one channel per string (11..16) from the
// hand positions that controller 84 events give.
#include <cstdint>

namespace vx {

// The cleanup's settings; the options record keeps them between runs.
struct TGuitarCleanupSettings {
  uint8_t GuitarMinVelocity = 10;
  int32_t GuitarMinDurationMs = 20;
  uint8_t GuitarStringChannels[6] = {1, 2, 3, 4, 5, 6};  // strings 1 (high E) .. 6 (low E)
  uint16_t GuitarStringLatencyMs[6] = {0, 0, 0, 0, 0, 0};
  bool GuitarRemoveOpenStrings = false;
};

constexpr uint8_t OpenStringNotes[6] = {64, 59, 55, 50, 45, 40};
constexpr uint8_t GuitarBaseChannel = 11;
constexpr int32_t kNoHandPosition = -1;

struct TGuitarToolsVars {
  TGuitarCleanupSettings GuitarCleanupSettings{};

  // The counts of the last cleanup run.
  int32_t GuitarGlitchesRemoved = 0;
  int32_t GuitarNotesMoved = 0;
};
extern TGuitarToolsVars GuitarToolsVars;

// The cleanup's settings as the options record holds them, and storing them
// there and in GuitarToolsVars for the cleanup that follows.
TGuitarCleanupSettings GuitarCleanupSettingsFromOptions();
void StoreGuitarCleanupSettings(const TGuitarCleanupSettings& settings);

// The string (1..6) whose channel the note's channel is; 0 when none.
int GuitarStringOfChannel(uint8_t channel);
void DeglitchGuitarNotes(int32_t fromTick, int32_t thruTick, uint8_t minVelocity, int32_t minMs);
void AdjustGuitarStringLatency(int32_t fromTick, int32_t thruTick);

bool StringFitsPosition(int32_t fret, int string, int32_t position);
// The first string from 1 (high E) on which the note lies at or above the
// hand position and below it on the next higher string; 0 when none.
int AssignGuitarString(uint8_t note, int32_t position);
// No undo: the caller has asked the user.
void ConvertGuitarTracks(bool useFilter);

}  // namespace vx

#pragma once
// The harmony generation driver: turns the request state into the engine's
// arguments (or, in worker mode, reads them from the host's parameter file),
// runs the engine, gathers its error codes and composes the level report.
// Also the feature's fixed temporary files and their clean-up at close.
#include <cstdint>
#include <string>

#include "harmony/harmony_engine.h"

namespace vx {

struct TAudioHarmonies {
  uint8_t HarmonyType = 0;  // 0 melody only, 1 MIDI tracks, 2 chord symbols
  uint8_t BRVHarmonyNumber = 0;  // chordal voicing 0..24
  int32_t StartTick = 0;
  int32_t EndTick = 0;
  int32_t MSStart = 0;
  int32_t MSEnd = -1;
  uint8_t NumBRVTracksWritten = 0;
  bool SeparateTracksForOutputHarmonies = false;
  int16_t TransposeMIDIOctave = 0;
  std::string dBLevelString;
};

struct THarmonyDriverVars {
  TAudioHarmonies AudioHarmonies{};

  // Audio output tracks of voices 2..16 when each voice has its own file.
  int32_t HarmonyVoiceTracks[15] = {};
};
extern THarmonyDriverVars HarmonyDriverVars;

int32_t HarmonyVoiceOutputTrack(int32_t voice, int32_t otherwise);

constexpr int kHarmonyErrorCodes = 11;

// The temporary files, all in the temp folder.
std::string HarmonyInputWavPath();
std::string HarmonyOutputWavPath();
std::string HarmonyVoiceTemplatePath();
std::string HarmonyVoiceWavPath(int32_t voice);  // 1..16
std::string HarmonyTempMidiPath();
// Erases every temporary file of the feature, ignoring errors.
void DeleteHarmonyTempFiles();

// The user text of an engine error code.
std::string HarmonyErrorText(int32_t code);
// 1 for a mono and 2 for a stereo WAV file; 0 otherwise.
int32_t WavChannelCount(const std::string& fileName);

// The engine's arguments from the request state (outside worker mode);
// false, after the message, when the input file is missing or empty.
bool BuildHarmonyArguments(THarmonyEngineArgs& args);
// The codes and the level report after the engine returned.
void CollectHarmonyResult(bool ok, float peak, int32_t clipped, int32_t codes[kHarmonyErrorCodes]);
// One run: true when the engine succeeded.
bool RunAudioHarmonyGeneration(int32_t codes[kHarmonyErrorCodes]);

}  // namespace vx

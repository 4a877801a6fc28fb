#pragma once
// The harmony engine's entry: takes every argument of a run, shows the
// engine's settings dialog and, on OK, renders the output WAV files and saves
// the settings. 1 on success, 0 on failure or cancel (GetHarmonyEngineError
// then tells which).
#include <cstdint>

#include "platform/messages.h"

namespace vx {

int32_t RunHarmonyEngine(const char* inputPath, const char* midiPath, const char* outputPath, int32_t separate,
                         float startMs, float endMs, int32_t numVoices, const int32_t* voiceTracks,
                         int32_t harmonyNumber, int32_t stereo, float dryLevel, const float* levels,
                         const float* pans, const float* genders, uintptr_t instance, HWND parent,
                         const char* helpFile, int32_t helpContext, float* peak, int32_t* clipped, int32_t reserved1,
                         int32_t reserved2);

}  // namespace vx

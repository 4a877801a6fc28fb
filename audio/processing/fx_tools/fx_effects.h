#pragma once
// The effects of the tool program, by tool number, and its whole run over
// the request in its folder.
#include <cstdint>
#include <string>

#include "audio/processing/fx_tools/fx_wave.h"

namespace vx::fx {

enum TFxTool : int32_t {
  kFxGain = 1,       // -6 dB
  kFxFadeIn = 2,     // linear from silence
  kFxFadeOut = 3,    // linear to silence
  kFxNormalize = 4,  // peak to -0.2 dB
  kFxReverse = 5,
  kFxEcho = 6,       // 250 ms repeats, tail up to the room the request allows
};

// Applies tool to pcm; appendMaxMs is the tail the result may grow by.
// False for an unknown tool number.
bool ApplyFx(int32_t tool, TPcm& pcm, int32_t appendMaxMs);

// Reads folder + "INPUT.TXT", writes each group's output wave and then
// folder + "OUTPUT.TXT". The exit code: 0 when every group was written.
int RunFxTool(const std::string& folder);

}  // namespace vx::fx

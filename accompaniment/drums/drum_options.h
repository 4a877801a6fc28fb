#pragma once
// The options record's fields of the audio drums: the dialog's switches
// (bytes, 0 or 1), the chooser's demo choices and the seed of the planner's
// random choices (int32; a fixed seed makes every run repeatable), in an
// otherwise unused stretch of the record.
#include <cstdint>

namespace vx::MainOpt {
constexpr uint32_t DrumLeadInBars = 9000;
constexpr uint32_t DrumEnding = 9001;
constexpr uint32_t DrumDeveloperMode = 9002;
constexpr uint32_t UseInternetForDemos = 9003;
constexpr uint32_t BandDemoFirst = 9004;
constexpr uint32_t DrumRandomSeed = 9008;
}  // namespace vx::MainOpt

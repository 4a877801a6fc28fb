#pragma once
// The progress window shown while a waveform overview is built from a wave
// file: a gauge captioned "Generating Waveform Overview..." without a Cancel
// button.
namespace vx {

// Installs the window for the overview builder; run once by the program's start-up.
void InstallOverviewProgressWindow();

}  // namespace vx

#pragma once
// Short fades at the edges of a region's wave file (used by the audio cut):
// 256 samples at 44.1 kHz, scaled with the sample rate, written in place.
#include <cstdint>
#include <string>

namespace vx {

// Samples (interleaved, not frames) the fades cover at a rate for a data
// size and sample width; below 8 nothing is faded.
int32_t WaveFadeLength(int32_t sampleRate, int64_t dataSize, int bytesPerSample);
// Fades the first (fadeIn) and the last (fadeOut) samples of the file's data
// in place. 16- and 24-bit data only. False on a file error (samples already
// written stay written) or another sample size.
bool FadeWaveFileEdges(const std::string& fileName, bool fadeIn, bool fadeOut, int64_t headerOffset);

}  // namespace vx

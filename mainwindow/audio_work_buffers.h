#pragma once
// The audio work buffers the audio side mixes in, allocated once at their full
// size when the main window is created so that audio callbacks never allocate.
#include <cstdint>

namespace vx {

// 2 x 524,292 bytes: room for 131,073 float samples per channel of a stereo signal.
constexpr uint32_t kAudioWorkBufferBytes = 2 * 524292;

extern void* MixBuffersA[16];
extern void* MixBuffersB[16];
extern void* AuxMixBuffer1;
extern void* AuxMixBuffer2;
extern void* GroupMixBuffers[6];
extern void* TrackMixScratch;

// Allocates every buffer zero-filled, in order; false when one could not be
// had (those allocated so far stay).
bool AllocateAudioWorkBuffers();
void FreeAudioWorkBuffers();

}  // namespace vx

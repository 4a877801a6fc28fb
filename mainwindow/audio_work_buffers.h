#pragma once
// The audio work buffers the audio side mixes in, allocated once at their full
// size when the main window is created so that audio callbacks never allocate.
#include <cstdint>

namespace vx {

// 2 x 524,292 bytes: room for 131,073 float samples per channel of a stereo signal.
constexpr uint32_t kAudioWorkBufferBytes = 2 * 524292;

struct TAudioWorkBuffers {
  void* MixBuffersA[16] = {};
  void* MixBuffersB[16] = {};
  void* AuxMixBuffer1 = nullptr;
  void* AuxMixBuffer2 = nullptr;
  void* GroupMixBuffers[6] = {};
  void* TrackMixScratch = nullptr;
};
extern TAudioWorkBuffers WorkBufs;

// Allocates every buffer zero-filled, in order; false when one could not be
// had (those allocated so far stay).
bool AllocateAudioWorkBuffers();
void FreeAudioWorkBuffers();

}  // namespace vx

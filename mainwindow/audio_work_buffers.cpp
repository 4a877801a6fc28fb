#include "mainwindow/audio_work_buffers.h"

#include <cstdlib>

namespace vx {

void* MixBuffersA[16] = {};
void* MixBuffersB[16] = {};
void* AuxMixBuffer1 = nullptr;
void* AuxMixBuffer2 = nullptr;
void* GroupMixBuffers[6] = {};
void* TrackMixScratch = nullptr;

namespace {

template <typename F>
void ForEachBuffer(F f) {
  for (void*& b : MixBuffersA) f(b);
  for (void*& b : MixBuffersB) f(b);
  f(AuxMixBuffer1);
  f(AuxMixBuffer2);
  for (void*& b : GroupMixBuffers) f(b);
  f(TrackMixScratch);
}

}  // namespace

bool AllocateAudioWorkBuffers() {
  bool ok = true;
  ForEachBuffer([&ok](void*& b) {
    if (!ok || b) return;
    b = std::calloc(1, kAudioWorkBufferBytes);
    if (!b) ok = false;
  });
  return ok;
}

void FreeAudioWorkBuffers() {
  ForEachBuffer([](void*& b) {
    std::free(b);
    b = nullptr;
  });
}

}  // namespace vx

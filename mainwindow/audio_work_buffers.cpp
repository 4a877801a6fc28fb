/*
 * Allocates and frees the buffers of WorkBufs through one visitor, so both walks cover the same
 * pointers in the same order.
 */
#include "mainwindow/audio_work_buffers.h"
#include "platform/static_init.h"

#include <cstdlib>

namespace vx {

VX_CONSTINIT TAudioWorkBuffers WorkBufs;
namespace {

template <typename F>
void ForEachBuffer(F f) {
  for (void*& b : WorkBufs.MixBuffersA) f(b);
  for (void*& b : WorkBufs.MixBuffersB) f(b);
  f(WorkBufs.AuxMixBuffer1);
  f(WorkBufs.AuxMixBuffer2);
  for (void*& b : WorkBufs.GroupMixBuffers) f(b);
  f(WorkBufs.TrackMixScratch);
}

}  // namespace

bool AllocateAudioWorkBuffers() {
  bool ok = true;
  ForEachBuffer([&ok](void*& b) {
    // Buffers already held are kept, so a repeated call fills just the gaps; after a failure the
    // rest are passed over.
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

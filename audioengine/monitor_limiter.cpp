/*
 * Keeps one peak limiter from create to free and hands stereo blocks to it.
 */
#include "audioengine/monitor_limiter.h"

#include <memory>

#include "audio/dsp/peak_limiter.h"

namespace vx {

namespace {
std::unique_ptr<TPeakLimiter> MasterPeakLimiter;
}

void CreateMonitorLimiter(int32_t sampleRate, int32_t framesPerPass) {
  // A repeated call frees the earlier limiter here.
  MasterPeakLimiter = std::make_unique<TPeakLimiter>(sampleRate, framesPerPass);
  MasterPeakLimiter->Reset();
}

void FreeMonitorLimiter() { MasterPeakLimiter.reset(); }

void LimitMonitorBlock(float* interleavedStereo, int32_t frames) {
  // Without a limiter the block stays unchanged.
  if (MasterPeakLimiter) MasterPeakLimiter->ProcBufInterleavedStereo(interleavedStereo, frames);
}

}  // namespace vx

#pragma once
// The master peak limiter that input monitoring runs its mix through
// (MasterPeakLimiter). Create and Free run on the main thread, Free under
// LimiterLock; LimitMonitorBlock on the driver's thread while it holds it.
#include <cstdint>

namespace vx {

void CreateMonitorLimiter(int32_t sampleRate, int32_t framesPerPass);
void FreeMonitorLimiter();
void LimitMonitorBlock(float* interleavedStereo, int32_t frames);

}  // namespace vx

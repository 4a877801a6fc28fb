#pragma once
// The table between the stretch calls in the program (time_stretch_loader.cpp)
// and the Rubber Band library module, libvxstretch.so, that they open on the
// first instance: the module's entry vx_stretch_module() returns it.
#include <cstdint>

#include "platform/timestretch/time_stretch_capi.h"

namespace vx {

// Raised whenever the table changes, so a stale module is refused.
constexpr uint32_t kStretchModuleVersion = 2;
constexpr const char* kStretchModuleFile = "libvxstretch.so";
constexpr const char* kStretchModuleEntry = "vx_stretch_module";

struct TStretchModule {
  uint32_t Version;
  const ElastiqueModeRec& (*ModeFor)(int32_t mode);
  int32_t (*CreateInstance)(TElastiqueHandle* handle, int32_t outFrames, int32_t channels, float sampleRate,
                            int32_t mode);
  int32_t (*SetStretchPitchQFactor)(TElastiqueHandle handle, float stretch, const float* pitch, int32_t flags);
  int32_t (*GetFramesNeededOpt)(TElastiqueHandle handle, int32_t outFrames);
  int32_t (*ProcessData)(TElastiqueHandle handle, const float* const* in, int32_t inFrames, float* const* out);
  int32_t (*FlushBuffer)(TElastiqueHandle handle, float* const* out);
  int32_t (*Reset)(TElastiqueHandle handle);
  int32_t (*DestroyInstance)(TElastiqueHandle* handle);
  int32_t (*CreateOfflineInstance)(TElastiqueHandle* handle, int32_t channels, float sampleRate, int32_t mode,
                                   double stretch, double pitch, int64_t totalFrames);
  int32_t (*StudyOffline)(TElastiqueHandle handle, const float* const* in, int32_t inFrames, bool final);
  int32_t (*ProcessOffline)(TElastiqueHandle handle, const float* const* in, int32_t inFrames, bool final);
  int32_t (*RetrieveOffline)(TElastiqueHandle handle, float* const* out, int32_t maxFrames, int32_t* frames);
};

// The module, opened on the first call that needs it; null when it cannot be
// loaded (the program's error output says why, once).
const TStretchModule* StretchModule();

}  // namespace vx

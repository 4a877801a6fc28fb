// The stretch calls as the program sees them: each goes to the Rubber Band
// library module (time_stretch_module.h), opened when the first instance is
// made, so a process that never stretches never loads Rubber Band. Without
// the module no instance can be made (the reason goes to the error output
// once) and every call fails as it does for a null handle.
#include <cstdio>
#include <string>

#include "platform/module_loader.h"
#include "platform/timestretch/time_stretch_module.h"

namespace vx {

const TStretchModule* StretchModule() {
  static const TStretchModule* const module = [] {
    TProgramModule m = OpenProgramModule(kStretchModuleFile, kStretchModuleEntry);
    const TStretchModule* table = nullptr;
    std::string error = m.Error;
    if (m.Entry) {
      table = reinterpret_cast<const TStretchModule* (*)()>(m.Entry)();
      if (!table || table->Version != kStretchModuleVersion) {
        table = nullptr;
        error = std::string("The time-stretch library ") + kStretchModuleFile + " is of another version of the program";
      }
    }
    if (!table) {
      std::fprintf(stderr, "Time stretching is not available. %s\n", error.c_str());
      std::fflush(stderr);
    }
    return table;
  }();
  return module;
}

namespace {
const TStretchModule* S() { return StretchModule(); }
}  // namespace

const ElastiqueModeRec& ElastiqueModeFor(int32_t mode) {
  static const ElastiqueModeRec none = {0, 0, "time stretching not available"};
  return S() ? S()->ModeFor(mode) : none;
}

int32_t elastiqueProCreateInstance(TElastiqueHandle* handle, int32_t outFrames, int32_t channels,
                                   float sampleRate, int32_t mode) {
  if (!S()) {
    if (handle) *handle = nullptr;
    return ELASTIQUE_ERR_FAILED;
  }
  return S()->CreateInstance(handle, outFrames, channels, sampleRate, mode);
}

// An instance exists only when the module was loaded. A null handle is
// answered here as the engine answers it, without loading the module.
int32_t elastiqueProSetStretchPitchQFactor(TElastiqueHandle handle, float stretch, const float* pitch,
                                           int32_t flags) {
  return handle ? S()->SetStretchPitchQFactor(handle, stretch, pitch, flags) : ELASTIQUE_ERR_FAILED;
}
int32_t elastiqueProGetFramesNeededOpt(TElastiqueHandle handle, int32_t outFrames) {
  return handle ? S()->GetFramesNeededOpt(handle, outFrames) : outFrames;
}
int32_t elastiqueProProcessData(TElastiqueHandle handle, const float* const* in, int32_t inFrames,
                                float* const* out) {
  return handle ? S()->ProcessData(handle, in, inFrames, out) : ELASTIQUE_ERR_FAILED;
}
int32_t elastiqueProFlushBuffer(TElastiqueHandle handle, float* const* out) {
  return handle ? S()->FlushBuffer(handle, out) : 0;
}
int32_t elastiqueProReset(TElastiqueHandle handle) { return handle ? S()->Reset(handle) : ELASTIQUE_ERR_FAILED; }
int32_t elastiqueProDestroyInstance(TElastiqueHandle* handle) {
  return handle && *handle ? S()->DestroyInstance(handle) : ELASTIQUE_ERR_FAILED;
}

int32_t elastiqueProCreateOfflineInstance(TElastiqueHandle* handle, int32_t channels, float sampleRate,
                                          int32_t mode, double stretch, double pitch, int64_t totalFrames) {
  if (!S()) {
    if (handle) *handle = nullptr;
    return ELASTIQUE_ERR_FAILED;
  }
  return S()->CreateOfflineInstance(handle, channels, sampleRate, mode, stretch, pitch, totalFrames);
}
int32_t elastiqueProStudyOffline(TElastiqueHandle handle, const float* const* in, int32_t inFrames, bool final) {
  return handle ? S()->StudyOffline(handle, in, inFrames, final) : ELASTIQUE_ERR_FAILED;
}
int32_t elastiqueProProcessOffline(TElastiqueHandle handle, const float* const* in, int32_t inFrames, bool final) {
  return handle ? S()->ProcessOffline(handle, in, inFrames, final) : ELASTIQUE_ERR_FAILED;
}
int32_t elastiqueProRetrieveOffline(TElastiqueHandle handle, float* const* out, int32_t maxFrames, int32_t* frames) {
  if (frames) *frames = 0;
  return handle ? S()->RetrieveOffline(handle, out, maxFrames, frames) : ELASTIQUE_ERR_FAILED;
}

}  // namespace vx

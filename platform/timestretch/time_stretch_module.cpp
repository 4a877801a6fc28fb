// The Rubber Band library module's entry: the stretch calls of this module
// behind the table the program's stretch calls forward to. Everything else in
// the module is hidden (built with hidden visibility).
#include "platform/timestretch/time_stretch_module.h"

namespace vx {

namespace {

const TStretchModule kModule = {
    kStretchModuleVersion,        &ElastiqueModeFor,           &elastiqueProCreateInstance,
    &elastiqueProSetStretchPitchQFactor, &elastiqueProGetFramesNeededOpt, &elastiqueProProcessData,
    &elastiqueProFlushBuffer,     &elastiqueProReset,          &elastiqueProDestroyInstance,
    &elastiqueProCreateOfflineInstance, &elastiqueProStudyOffline, &elastiqueProProcessOffline,
    &elastiqueProRetrieveOffline,
};

}  // namespace

}  // namespace vx

extern "C" __attribute__((visibility("default"))) const vx::TStretchModule* vx_stretch_module() {
  return &vx::kModule;
}

/*
 * Creates no resampler: the factory ignores its arguments and returns null, so callers must test
 * the pointer.
 */
#include "audio/processing/converter/converter_resampler.h"

namespace vx::conv {

const int32_t proc_mode_kProDefaultMode = 0;

std::unique_ptr<TConvResampler> TConvResampler::Create(int32_t, int32_t, bool, int32_t, int32_t, int32_t, double,
                                                       int32_t) {
  return nullptr;
}

}  // namespace vx::conv

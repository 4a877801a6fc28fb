/*
 * Defines the one shared hook table; its slots start null.
 */
#include "accompaniment/generated_audio_hooks.h"

namespace vx {

TGeneratedAudioHooks GeneratedAudioHooks;

}  // namespace vx

#pragma once
// Start-up of generated audio parts: the accompaniment side's render slot,
// the render's progress window and questions, and the flash messages and
// compressed-sibling decoding of beat-map sources.
namespace vx {
void InstallGeneratedAudio();
}  // namespace vx

#pragma once
// Start-up of the resolution change's calls into the song model: the
// markers and the song clipboard are rescaled with the song's events.
namespace vx {

void InstallResolutionHooks();

}  // namespace vx

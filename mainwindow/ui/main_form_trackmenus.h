#pragma once
// The volume and gain nodes' reach into the song readers, the takes and the
// transport, and the Tracks window's menus. Part of InstallProgramHooks.
namespace vx {

void InstallTrackMenusAndNodes();

}  // namespace vx

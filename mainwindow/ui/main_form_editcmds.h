#pragma once
// The editing commands' hooks that reach the desktop clipboard, the chord
// and part-marker clipboards and the take handling. Part of InstallProgramHooks.
namespace vx {

void InstallEditCommandHooks();

}  // namespace vx

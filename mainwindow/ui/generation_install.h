#pragma once
// Song generation at start-up: the preferences the generation reads, the
// soloist names the track commands show, and the patch names of a part
// generated into the current track.
namespace vx {

void InstallGeneration();

}  // namespace vx

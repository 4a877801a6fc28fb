#pragma once
// Captions that name a Windows facility the program serves with a Linux one
// keep that name and add the Linux one beside it, so a user who knows either
// finds the setting: "ASIO (JACK)", "MME (ALSA)", "DXi (LV2)", "Recycle Bin
// (Trash)". Only what the user reads goes through here, never a name that a
// file or another program keeps.
#include <string>

namespace vx {

std::string WithLinuxFacilityNames(const std::string& caption);

}  // namespace vx

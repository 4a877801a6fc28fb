#pragma once
// Short notices from the device layers (MIDI, timer, audio) on stderr: why a
// back end found nothing, why a priority was refused. A notice given with a
// key is written once per process however often it recurs.
#include <string>

namespace vx {

void DeviceLog(const std::string& text);
// Writes text only the first time key is seen; answers whether it was written.
bool DeviceLogOnce(const std::string& key, const std::string& text);

}  // namespace vx

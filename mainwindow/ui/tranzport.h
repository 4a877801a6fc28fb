#pragma once
// The TranzPort control surface: a transport remote seen as one MIDI input
// and one MIDI output device whose names hold "TranzPort". Its buttons send
// note-ons, its wheel control 60; the program lights its buttons with
// note-ons and writes its two 20-character display lines with sysex.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

struct TTranzportVars {
  std::array<bool, 128> TranzportButtonDown{};
  uint32_t TranzportLastActivity = 0;  // ms of the last message from the surface; 0 none recent
};
extern TTranzportVars TranzportVars;

bool TranzportOpen();
void TranzportClose();
bool TranzportConnected();
void TranzportUpdateDisplay();
// One short message from the surface (status in the low byte).
void TranzportButton(uint32_t message);
void TranzportSetLed(uint8_t light, bool on);
void TranzportRecordLedOn();
void TranzportRecordLedOff();
void TranzportPunchLed();
void TranzportMuteLed();
void TranzportShowText(std::string top, std::string bottom);

// The 28-byte sysex that writes one display line at a cell offset (0 top,
// 20 bottom): characters outside 0x20..0x7E, and cells past the text, are
// spaces.
std::vector<uint8_t> TranzportDisplayMessage(uint8_t cell, const std::string& text);

}  // namespace vx

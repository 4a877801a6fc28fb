#pragma once
// The transport's plain settings and start flags, for the code below it that
// reads them (the block mix, the soft-synth schedule, the audio devices).
#include <cstdint>

#include "song/song.h"

namespace vx {

// The driver is ASIO (MainOptions +839 = 1).
bool DriverIsAsio();
// The wave devices' "16-bit I/O" option in force: the driver is MME and the
// option is on (the JACK path always moves the song's own bit depth).
bool MMEForce16Bit();

// The count-in bars of the run that starts: none while punch-recording with
// the punch count-in options that skip it.
uint8_t CountInBars();

}  // namespace vx

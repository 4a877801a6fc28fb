#pragma once
// The master tuning: one number from -8192 to 8191 (0 = A 440, the ends one
// semitone down or up) sent as registered parameter 1 to every channel of
// every open output port.
#include <cstdint>

namespace vx {

// The data-entry bytes of a tuning (clamped to -8192..8191).
void MasterTuningBytes(int32_t tuning, uint8_t& msb, uint8_t& lsb);

// Sends CC 101 0, CC 100 1, CC 6 MSB, CC 38 LSB on channels 1..16 of output
// ports 1..OutPortCount (unless softSynthsOnly) and, with the ASIO driver, of
// the soft-synth ports that hold a synth. No null parameter follows.
void SendMasterTuning(int32_t tuning, bool softSynthsOnly);

// One short message to a port through the engine (port 1..32).
void SendRoutedMessage(uint8_t port, uint8_t status, uint8_t data1, uint8_t data2, uint8_t length);

// Whether soft-synth port 17..32 holds a synth; answered by the plug-in host
// when there is one (none here: every answer is false).
extern bool (*IsSoftSynthPortLoaded)(uint8_t port);

}  // namespace vx

/*
 * Turns one tuning number into two 7-bit data bytes and sends them as control changes on the 16
 * channels of a port. SendMasterTuning picks the ports; its messages pass through
 * SendRoutedMessage, which may still change the port before the mixer gets them.
 */
#include "settings/master_tuning.h"

#include "engine/vxseq32.h"
#include "settings/transport_state.h"
#include "song/shared_globals.h"

namespace vx {

// Both users test the pointer before the call and take null as no synth loaded.
bool (*IsSoftSynthPortLoaded)(uint8_t port) = nullptr;

namespace {

void SendTuningToPort(uint8_t port, uint8_t msb, uint8_t lsb) {
  for (uint8_t ch = 0; ch < 16; ++ch) {
    const uint8_t status = static_cast<uint8_t>(0xB0 + ch);
    // Controllers 101 and 100 select the parameter that 6 and 38 then fill, so the selection has
    // to go first.
    SendRoutedMessage(port, status, 101, 0, 3);
    SendRoutedMessage(port, status, 100, 1, 3);
    SendRoutedMessage(port, status, 6, msb, 3);
    SendRoutedMessage(port, status, 38, lsb, 3);
  }
}

}  // namespace

void MasterTuningBytes(int32_t tuning, uint8_t& msb, uint8_t& lsb) {
  if (tuning < -8192) tuning = -8192;
  if (tuning > 8191) tuning = 8191;
  // Shifts the range to 0..16383 and splits it into 7-bit halves: 0 gives 64 and 0, while -1 gives
  // 8191, so 63 and 127.
  const int32_t v = tuning + 8192;
  msb = static_cast<uint8_t>(v / 128);
  lsb = static_cast<uint8_t>(v - (v / 128) * 128);
}

void SendRoutedMessage(uint8_t port, uint8_t status, uint8_t data1, uint8_t data2, uint8_t length) {
  // With the ASIO driver and re-routing on, everything but a loaded
  // soft-synth port plays on the default soft synth of port 32.
  const bool loadedSynth = port >= 17 && IsSoftSynthPortLoaded && IsSoftSynthPortLoaded(port);
  if (DriverIsAsio() && Song.Switches && Song.Switches->RouteToSoftSynth.load() && !loadedSynth) port = 32;
  SendMixerMessage(port, status, data1, data2, length);
}

void SendMasterTuning(int32_t tuning, bool softSynthsOnly) {
  uint8_t msb = 0, lsb = 0;
  MasterTuningBytes(tuning, msb, lsb);
  if (!softSynthsOnly && PortVars)
    for (int p = 1; p <= PortVars->OutPortCount && p <= 32; ++p) SendTuningToPort(static_cast<uint8_t>(p), msb, lsb);
  if (DriverIsAsio() && IsSoftSynthPortLoaded)
    for (uint8_t p = 17; p <= 32; ++p)
      if (IsSoftSynthPortLoaded(p)) SendTuningToPort(p, msb, lsb);
}

}  // namespace vx

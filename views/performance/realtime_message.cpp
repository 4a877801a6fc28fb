/*
 * Turns a control value into a three-byte MIDI message and keeps the last value per message type,
 * so a repeated value yields nothing.
 */
#include "views/performance/realtime_message.h"

#include <algorithm>

namespace vx {

int RealtimeChannelNibble(int trackChannel) { return std::clamp(trackChannel - 1, 0, 15); }

bool BuildRealtimeMessage(TRealtimeState& s, int v, int channelNibble, TRealtimeMessage& out) {
  channelNibble = std::clamp(channelNibble, 0, 15);
  if (s.MessageType == 0) {
    v = std::clamp(v, 0, 16383);
    if (v == s.LastBendValue) return false;
    s.LastBendValue = v;
    // MIDI data bytes hold seven bits, low part first: the centre 8192 becomes 0 and 64.
    out = {static_cast<uint8_t>(0xE0 + channelNibble), static_cast<uint8_t>(v % 128), static_cast<uint8_t>(v / 128)};
    return true;
  }
  v = std::clamp(v, 0, 127);
  if (v == s.LastModValue) return false;
  s.LastModValue = v;
  out = {static_cast<uint8_t>(0xB0 + channelNibble), 1, static_cast<uint8_t>(v)};
  return true;
}

}  // namespace vx

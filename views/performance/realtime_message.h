#pragma once
// The messages of the real-time control: a pitch bend (0..16,383, centre
// 8192) or a modulation wheel value (0..127) on a channel, sent only when the
// value differs from the last one sent.
#include <cstdint>

namespace vx {

struct TRealtimeMessage {
  uint8_t Status = 0;
  uint8_t Data1 = 0;
  uint8_t Data2 = 0;
};

struct TRealtimeState {
  int MessageType = 0;  // 0 pitch bend, 1 modulation
  int LastBendValue = 0;
  int LastModValue = 0;
};

// The channel byte of a track (1..16) as a status nibble: 0 counts as 1.
int RealtimeChannelNibble(int trackChannel);
// Builds the message of value v; false when nothing is to be sent.
bool BuildRealtimeMessage(TRealtimeState& s, int v, int channelNibble, TRealtimeMessage& out);

}  // namespace vx

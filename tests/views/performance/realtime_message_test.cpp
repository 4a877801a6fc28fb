// The real-time control's messages: pitch-bend bytes across the range,
// controller 1 for the modulation wheel, repeats suppressed, channel 0 as 1.
#include "views/performance/realtime_message.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

// Calls BuildRealtimeMessage on a local TRealtimeState. The state holds the message type and the
// last bend and modulation values, and these decide whether a call fills in a message or returns
// false.
TEST(RealtimeMessage, DataBytesOfEachMode) {
  struct Case {
    int type, value, channel;
    uint8_t status, d1, d2;
  } cases[] = {
      {0, 16383, 1, 0xE0, 0x7F, 0x7F}, {0, 8192, 1, 0xE0, 0x00, 0x40}, {0, 0, 16, 0xEF, 0x00, 0x00},
      {0, 200, 3, 0xE2, 200 - 128, 1}, {1, 100, 3, 0xB2, 1, 100},      {1, 127, 0, 0xB0, 1, 127},
  };
  for (const Case& c : cases) {
    TRealtimeState s;
    s.MessageType = c.type;
    // No control value equals -1, so a first value of 0 is not taken for a repeat.
    s.LastBendValue = -1;
    s.LastModValue = -1;
    TRealtimeMessage m;
    // Bend values split into seven-bit halves: 200 is 1 * 128 + 72, so the data bytes are 72 and
    // 1.
    ASSERT_TRUE(BuildRealtimeMessage(s, c.value, RealtimeChannelNibble(c.channel), m)) << c.value;
    EXPECT_EQ(m.Status, c.status) << c.value;
    EXPECT_EQ(m.Data1, c.d1) << c.value;
    EXPECT_EQ(m.Data2, c.d2) << c.value;
  }
}

TEST(RealtimeMessage, TheSameValueIsSentOnce) {
  TRealtimeState s;
  TRealtimeMessage m;
  EXPECT_TRUE(BuildRealtimeMessage(s, 8192, 0, m));
  EXPECT_FALSE(BuildRealtimeMessage(s, 8192, 0, m));
  s.MessageType = 1;
  EXPECT_FALSE(BuildRealtimeMessage(s, 0, 0, m)) << "the modulation starts from 0 sent";
  EXPECT_TRUE(BuildRealtimeMessage(s, 1, 0, m));
}

}  // namespace
}  // namespace vx

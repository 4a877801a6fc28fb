// The answers the program gives to the driver's message callback: every
// selector it acts on is affirmed when the driver asks, and only those.
#include <gtest/gtest.h>

#include "audioengine/asio_buffers.h"
#include "platform/devices/asio.h"

namespace vx {
namespace {

TEST(AsioMessages, SupportedQueryAffirmsExactlyTheHandledSelectors) {
  struct Case {
    int32_t Selector;
    int32_t Supported;  // answer to "is this selector supported?"
    int32_t Answer;     // answer to the selector itself
    int32_t Pending;    // what the main window's timer is asked to do
  };
  const Case kCases[] = {
      {kAsioEngineVersion, 1, 2, 0},
      {kAsioResetRequest, 1, 1, kAsioResetRequest},
      {kAsioBufferSizeChange, 1, 1, kAsioBufferSizeChange},
      {kAsioResyncRequest, 0, 0, 0},
      {kAsioLatenciesChanged, 1, 1, kAsioLatenciesChanged},
      {kAsioSupportsTimeInfo, 1, 1, 0},
      {kAsioSupportsTimeCode, 0, 0, 0},
      {kAsioOverload, 1, 1, 0},
      {9, 0, 0, 0},
      {0, 0, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.Selector);
    AsioBufs.AsioPendingMessage.store(0);
    EXPECT_EQ(AsioMessage(kAsioSelectorSupported, c.Selector, nullptr, nullptr), c.Supported);
    EXPECT_EQ(AsioBufs.AsioPendingMessage.load(), 0) << "asking is not requesting";
    EXPECT_EQ(AsioMessage(c.Selector, 0, nullptr, nullptr), c.Answer);
    EXPECT_EQ(AsioBufs.AsioPendingMessage.exchange(0), c.Pending);
  }
}

TEST(AsioMessages, OverloadsAreCounted) {
  const uint64_t before = AsioBufs.AsioOverloads.load();
  AsioMessage(kAsioOverload, 0, nullptr, nullptr);
  AsioMessage(kAsioOverload, 0, nullptr, nullptr);
  EXPECT_EQ(AsioBufs.AsioOverloads.load(), before + 2);
}

}  // namespace
}  // namespace vx

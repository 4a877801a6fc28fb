#include "core/message_catalogue.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(MessageCatalogue, KnownAndUnknownIds) {
  EXPECT_EQ(PS(474), "Untitled");
  EXPECT_STREQ(MsgText(270), "OK");
  EXPECT_EQ(PS(65000), "1");
  EXPECT_STREQ(MsgText(65000), "");
}

}  // namespace
}  // namespace vx

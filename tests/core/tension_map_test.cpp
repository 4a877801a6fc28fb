#include "core/tension_map.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

// The chord sheet's diagnostic reads a chord type's row: each entry value
// 0..5 has its shown number; a row of other values shows them as they are.
TEST(TensionMap, DiagnosticTextOfARow) {
  ASSERT_TRUE(AllocTensionMap());
  const struct {
    uint8_t Type;
    uint8_t Row[kTensionMapRowBytes];
    const char* Text;
  } cases[] = {
      {7, {0, 1, 2, 3, 4, 5}, "(99,0,-1,1,-2,3"},
      {8, {1, 1, 0, 0, 0, 0}, "(0,0,99,99,99,99"},
      {9, {1, 3, 2, 9, 0, 0}, "(0,1,-1,9,99,99"},
  };
  for (const auto& c : cases) {
    for (int i = 0; i < kTensionMapRowBytes; ++i) TensionMap[c.Type * kTensionMapRowBytes + i] = c.Row[i];
    EXPECT_EQ(TensionDiagnosticText(c.Type), c.Text) << int(c.Type);
  }
  for (const auto& c : cases)
    for (int i = 0; i < kTensionMapRowBytes; ++i) TensionMap[c.Type * kTensionMapRowBytes + i] = 0;
}

}  // namespace
}  // namespace vx

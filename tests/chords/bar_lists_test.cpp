// Selfpart flags as typed bar lists: runs shown from the flags, lists applied
// back, and the items that are ignored.
#include "chords/bar_lists.h"

#include <gtest/gtest.h>

#include "song/bar_changes.h"

namespace vx {
namespace {

class BarListsTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearBarChanges(); }
  void TearDown() override { ClearBarChanges(); }
  static void SetBits(int32_t bar, int32_t bits) {
    TBarChangeRec r = GetBarChange(bar);
    r.KXSBooleans = bits;
    SetBarChange(bar, r);
  }
  static std::string Flagged(int bit, int32_t last) {
    std::string out;
    for (int32_t b = 1; b <= last; ++b)
      if ((GetBarChange(b).KXSBooleans >> bit) & 1) out += std::to_string(b) + " ";
    return out;
  }
};

TEST_F(BarListsTest, RunsAreShownAscending) {
  for (int32_t b : {22, 1, 3, 10, 11, 12, 13, 14, 15}) SetBits(b, 1 << 5);
  SetBits(2, 1 << 4);  // another bit does not show
  EXPECT_EQ(BarListOfBit(5, 34), "1,3,10-15,22");
  EXPECT_EQ(BarListOfBit(4, 34), "2");
  EXPECT_EQ(BarListOfBit(6, 34), "");
  EXPECT_EQ(BarListOfBit(5, 12), "1,3,10-12") << "only bars up to the chorus end";
}

TEST_F(BarListsTest, ListsAppliedToOneBit) {
  struct Case {
    const char* text;
    const char* flagged;  // bars 1..20 holding bit 5 afterwards
  };
  const Case cases[] = {
      {"2,4-6", "2 4 5 6 "},
      {"  2, 4 - 6 ,", "2 4 5 6 "},
      {"6-4,3", "3 "},                // a backwards range is ignored
      {"x,7,a-b,9-z,8", "7 8 "},      // items that are not numbers are ignored
      {"0,300,250-260,19", "19 "},   // bars outside 1..255
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ClearBarChanges();
    SetBits(1, 1 << 5);
    SetBits(3, (1 << 5) | (1 << 2));
    ApplyBarListToBit(c.text, 5, 20);
    EXPECT_EQ(Flagged(5, 20), c.flagged);
    EXPECT_EQ(Flagged(2, 20), "3 ") << "other bits stay";
  }
  EXPECT_EQ(BarChangeList.Count(), 1) << "bars cleared to the defaults lose their entries";
}

TEST_F(BarListsTest, BarsAboveTheListRangeAndTheCutAreLeftAlone) {
  SetBits(300, 1 << 1);
  ApplyBarListToBit("1-255", 1, 400);
  EXPECT_TRUE(GetBarChange(300).KXSBooleans & 2) << "lists cannot name bar 300";
  EXPECT_EQ(BarListOfBit(1, 400), "1-255");
  // Only the first 200 characters of a list are read: of 1,3,5,...,255 that
  // is up to 127.
  std::string text;
  for (int b = 1; b <= 255; b += 2) text += std::to_string(b) + ",";
  ClearBarChanges();
  SetBits(129, 1);
  ApplyBarListToBit(text, 0, 255);
  EXPECT_TRUE(GetBarChange(127).KXSBooleans & 1);
  EXPECT_FALSE(GetBarChange(129).KXSBooleans & 1) << "bar 129 lies beyond the cut";
  EXPECT_FALSE(GetBarChange(126).KXSBooleans & 1);
}

}  // namespace
}  // namespace vx

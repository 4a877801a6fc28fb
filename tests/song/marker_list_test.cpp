/*
 * Checks that a resolution change scales marker ticks by the ratio of new to old resolution,
 * rounds to the nearest tick and stops at the list's count.
 */
#include "song/marker_list.h"

#include <gtest/gtest.h>

#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/resolution_change.h"
#include "song/tempo_map.h"

namespace vx {
namespace {

TEST(MarkerList, ResolutionChangeRescalesMarkerTicks) {
  ASSERT_TRUE(AllocateSharedRecords());
  ASSERT_TRUE(InitTempoMap());
  ASSERT_TRUE(InitMeterMap());
  ResetEventLists();
  MarkerList.Count = 3;
  MarkerList.Markers[0].Tick = 0;
  MarkerList.Markers[1].Tick = 5;
  MarkerList.Markers[2].Tick = 7;
  MarkerList.Markers[3].Tick = 99;  // past the count: untouched
  ASSERT_TRUE(ChangeResolution(480, 120, false, 0));
  EXPECT_EQ(MarkerList.Markers[0].Tick, 0);
  EXPECT_EQ(MarkerList.Markers[1].Tick, 1);  // 1.25
  EXPECT_EQ(MarkerList.Markers[2].Tick, 2);  // 1.75
  EXPECT_EQ(MarkerList.Markers[3].Tick, 99);
  // Clipboard-only changes leave the markers alone.
  ASSERT_TRUE(ChangeResolution(120, 480, true, 0));
  // Scaling by 480/120 would have turned this 1 into 4.
  EXPECT_EQ(MarkerList.Markers[1].Tick, 1);
  // The list is a global, so it is emptied here for tests that run later.
  MarkerList = TMarkerList{};
}

}  // namespace
}  // namespace vx

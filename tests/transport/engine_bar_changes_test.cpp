// The engine's copy of the bar changes: the repeat sections it follows while
// playing MIDI must be the ones the audio side and the chord sheet follow.
#include <gtest/gtest.h>

#include "song/bar_changes.h"
#include "tests/support/bar_repeat.h"
#include "transport/engine_bar_changes.h"

namespace vx {
namespace {

TEST(EngineBarChanges, RepeatSectionsReachTheEngineWhole) {
  struct TCase {
    int32_t Bar, Bars, Repeats;
  } cases[] = {
      {3, 2, 1},       // a short section
      {20, 300, 1},    // longer than a byte holds
      {5, 1, 998},     // 999 plays, the Bar Settings dialog's largest
      {40, 1000, 2},   // the dialog's longest section
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Bar);
    ClearBarChanges();
    SetBarKeySigChange(2, 3);  // an entry without a repeat section comes first
    test::SetBarRepeat(c.Bar, c.Bars, c.Repeats);
    const std::vector<TEngineBarChange> list = EngineBarChanges();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].Bar, 2);
    EXPECT_EQ(list[0].RepeatNumBars, 0);
    EXPECT_EQ(list[1].Bar, c.Bar);
    EXPECT_EQ(list[1].RepeatNumBars, c.Bars);
    EXPECT_EQ(list[1].NumberRepeats, c.Repeats);
  }
  ClearBarChanges();
}

}  // namespace
}  // namespace vx

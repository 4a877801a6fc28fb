// The repeat sections of the bar changes as the audio playback asks for them.
#include <gtest/gtest.h>

#include <limits>

#include "song/bar_changes.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "tests/support/bar_repeat.h"

namespace vx {
namespace {

// The start, end and play count queries return this when no section lies at or after the tick.
constexpr int32_t kNone = std::numeric_limits<int32_t>::max();

class BarRepeats : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AllocateSharedRecords());
    ASSERT_TRUE(InitTempoMap());
    ASSERT_TRUE(InitMeterMap());
    ClearBarChanges();
    // Bar n starts at (n - 1) * bar_, so bar 5 starts at 4 * bar_. Taking the length from the maps
    // keeps the expected ticks free of a fixed resolution.
    bar_ = MeasureToTick(2) - MeasureToTick(1);
    ASSERT_GT(bar_, 0);
  }
  void TearDown() override { ClearBarChanges(); }
  static void Repeat(int32_t bar, int32_t bars, int32_t repeats) { test::SetBarRepeat(bar, bars, repeats); }
  int32_t bar_ = 0;
};

TEST_F(BarRepeats, SectionsInListOrderAndTheQueriesAroundThem) {
  Repeat(5, 2, 1);  // bars 5-6 twice
  Repeat(2, 1, 2);  // bar 2 three times: listed second, so it comes second
  Repeat(7, 0, 3);  // no bars: no section
  // Plays is the repeats plus the first pass, so 1 repeat gives 2. End is the first tick after the
  // section.
  const std::vector<TRepeatSection> s = BarRepeatSections();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].Start, 4 * bar_);
  EXPECT_EQ(s[0].End, 6 * bar_);
  EXPECT_EQ(s[0].Plays, 2);
  EXPECT_EQ(s[1].Start, bar_);
  EXPECT_EQ(s[1].Plays, 3);

  struct Case {
    const char* what;
    int32_t tick, start, end, plays;
  };
  // GetRepeatEndTick returns the last tick inside, End - 1. The start and end queries treat a
  // section as over at its End tick, while the play count still accepts that tick. At tick 0 list
  // order wins: bars 5-6 are answered although bar 2 comes sooner.
  const Case cases[] = {
      {"before every section: the first after it in list order", 0, 4 * bar_, 6 * bar_ - 1, 2},
      {"inside bar 2", bar_ + 5, bar_, 2 * bar_ - 1, 3},
      {"bar 2's end tick: plays still its, start and end the next", 2 * bar_, 4 * bar_, 6 * bar_ - 1, 3},
      {"between the sections", 3 * bar_, 4 * bar_, 6 * bar_ - 1, 2},
      {"last tick of bars 5-6", 6 * bar_ - 1, 4 * bar_, 6 * bar_ - 1, 2},
      {"after every section", 6 * bar_ + 1, kNone, kNone, kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(GetRepeatStartTick(s, c.tick), c.start);
    EXPECT_EQ(GetRepeatEndTick(s, c.tick), c.end);
    EXPECT_EQ(GetRepeatPlayCount(s, c.tick), c.plays);
  }
}

TEST_F(BarRepeats, OverlappingSectionsTheLaterInTheListDecides) {
  Repeat(1, 4, 1);
  Repeat(2, 1, 3);
  const std::vector<TRepeatSection> s = BarRepeatSections();
  // Tick bar_ lies in both bars 1-4 and bar 2. The section listed later answers, with 3 + 1 = 4
  // plays; tick 0 lies in the first alone and gets 2.
  EXPECT_EQ(GetRepeatStartTick(s, bar_), bar_);
  EXPECT_EQ(GetRepeatPlayCount(s, bar_), 4);
  EXPECT_EQ(GetRepeatStartTick(s, 0), 0);
  EXPECT_EQ(GetRepeatPlayCount(s, 0), 2);
  EXPECT_TRUE(BarRepeatSections().size() == 2u);
  ClearBarChanges();
  EXPECT_TRUE(BarRepeatSections().empty());
  EXPECT_EQ(GetRepeatStartTick({}, 0), kNone);
}

}  // namespace
}  // namespace vx

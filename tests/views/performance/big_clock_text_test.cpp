// The big clock's texts at their edges: leading zeros, four tick digits at
// high resolutions, the brief form while playing, grouped sample counts and
// the 12-character limit.
#include <gtest/gtest.h>

#include "views/performance/big_clock_text.h"

namespace vx {
namespace {

TEST(BigClockText, MeasuresBeatsAndTicks) {
  struct Case {
    int32_t measure, beat, tick;
    bool ticks, four;
    const char* text;
  } cases[] = {
      {12, 3, 240, true, false, "12:03:240"}, {12, 3, 240, false, false, "12:03"},
      {1, 1, 0, true, true, "1:01:0000"},     {1, 1, 0, true, false, "1:01:000"},
      {64535, 16, 1919, true, true, "64535:16:191"},  // cut at 12 characters
      {-2, 1, 5, true, false, "-2:01:005"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BigClockMBTText(c.measure, c.beat, c.tick, c.ticks, c.four), c.text) << c.text;
}

TEST(BigClockText, HoursMinutesSecondsAndMilliseconds) {
  EXPECT_EQ(BigClockTimeText(0, 1, 2, 345, true), "00:01:02:345");
  EXPECT_EQ(BigClockTimeText(0, 1, 2, 345, false), "00:01:02");
  EXPECT_EQ(BigClockTimeText(0, 0, 0, 7, true), "00:00:00:007");
  EXPECT_EQ(BigClockTimeText(99, 59, 59, 1200, true), "99:59:59:999") << "milliseconds stay below a second";
}

TEST(BigClockText, SampleFramesGroupedByThrees) {
  struct Case {
    int64_t samples;
    const char* text;
  } cases[] = {{0, "000,000"},          {44100, "044,100"},       {999999, "999,999"},
               {1000000, "1,000,000"}, {1234567, "1,234,567"},   {12345678901, "12,345,678,901"}};
  for (const Case& c : cases) EXPECT_EQ(BigClockSamplesText(c.samples), c.text) << c.samples;
}

}  // namespace
}  // namespace vx

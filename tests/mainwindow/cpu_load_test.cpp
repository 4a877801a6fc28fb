// The processor-load meter's rules: the caption's number format, its colour
// by the total, and the sampling (at most once a second, the first process
// load the average since start, the total limited by the process load and 100).
#include <gtest/gtest.h>

#include "mainwindow/cpu_load.h"

namespace vx {
namespace {

TEST(CpuLoad, FormatTable) {
  const std::pair<double, const char*> kCases[] = {
      {12, "12"}, {12.34, "12.3"}, {0, "0"}, {0.5, "0.5"}, {99.96, "100.0"}, {1000, "1000"}, {1234.6, "1235"},
      {100, "100"}, {7.05, "7.0"}};
  for (const auto& [v, text] : kCases) EXPECT_EQ(FormatLoadPercent(v), text) << v;
}

TEST(CpuLoad, ColourTable) {
  const std::pair<double, uint32_t> kCases[] = {
      {0, 0x21CFFA}, {74.9, 0x21CFFA}, {75, 0xFFFF00}, {89.9, 0xFFFF00}, {90, 0xFF0000}, {100, 0xFF0000}};
  for (const auto& [total, colour] : kCases) EXPECT_EQ(LoadCaptionColour(total), colour) << total;
}

TSystemTimes Sys(uint64_t busy, uint64_t total) { return {true, busy, total}; }

TEST(CpuLoad, SamplesOncePerSecondAndAveragesSinceStartFirst) {
  TProcessorLoadMeter m;
  m.Processors = 2;
  std::string caption;
  double total = 0;
  // 400 ms of processor time over 2 s since start on two processors: 10 %.
  ASSERT_TRUE(m.Update(5000, {true, 400, 2000}, Sys(100, 1000), caption, total));
  EXPECT_EQ(caption, "CPU- VX:10% Total: 10%") << "the first total is 0, raised to the process load";
  EXPECT_FALSE(m.Update(5999, {true, 900, 2999}, Sys(200, 2000), caption, total)) << "within a second";
  // Next second: 500 ms more over 1 s on two processors = 25 %; machine 60 %.
  ASSERT_TRUE(m.Update(6000, {true, 900, 3000}, Sys(700, 1833), caption, total));
  EXPECT_EQ(caption, "CPU- VX:25% Total: 72.0%");
  EXPECT_NEAR(total, 72.03, 0.01);
  // A machine total below the process load shows the process load.
  ASSERT_TRUE(m.Update(7000, {true, 1700, 4000}, Sys(710, 2833), caption, total));
  EXPECT_EQ(caption, "CPU- VX:40% Total: 40%");
}

TEST(CpuLoad, OverHundredShowsNothingAndUnreadableCountsZero) {
  TProcessorLoadMeter m;
  m.Processors = 1;
  std::string caption = "before";
  double total = 0;
  EXPECT_FALSE(m.Update(1000, {true, 3000, 2000}, Sys(0, 0), caption, total)) << "150 % is not shown";
  EXPECT_EQ(caption, "before");
  ASSERT_TRUE(m.Update(3000, {}, {}, caption, total)) << "unreadable /proc still gives a caption";
  EXPECT_EQ(caption, "CPU- VX:0% Total: 0%");
}

TEST(CpuLoad, ProcStatParsing) {
  const TSystemTimes t = ParseSystemTimes("cpu  100 5 50 800 40 3 2 0 0 0\ncpu0 1 2 3 4\n");
  ASSERT_TRUE(t.Ok);
  EXPECT_EQ(t.Total, 1000u);
  EXPECT_EQ(t.Busy, 160u) << "idle and iowait are not busy";
  EXPECT_FALSE(ParseSystemTimes("").Ok);
  EXPECT_FALSE(ParseSystemTimes("intr 1 2 3").Ok);
  EXPECT_TRUE(ReadProcessTimes().Ok) << "this machine's /proc";
}

}  // namespace
}  // namespace vx

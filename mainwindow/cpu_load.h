#pragma once
// The processor-load meter: the program's share of the processors and the
// whole machine's load, sampled at most once a second from /proc, written as
// "CPU- VX:12% Total:34.5%" and coloured by the total.
#include <cstdint>
#include <string>

namespace vx {

// A value without fraction, or 1,000 or more, has no decimals; any other one.
std::string FormatLoadPercent(double value);
// The caption's text colour for a total load (0xRRGGBB): light blue below
// 75, yellow from 75, red from 90.
uint32_t LoadCaptionColour(double total);

struct TProcessTimes {
  bool Ok = false;
  double CpuMs = 0;      // user + system time of the process
  double ElapsedMs = 0;  // since the process started
};
struct TSystemTimes {
  bool Ok = false;
  uint64_t Busy = 0;   // all processors, clock ticks
  uint64_t Total = 0;  // busy + idle
};
// From /proc/self/stat and /proc/uptime, and /proc/stat; Ok false when unreadable.
TProcessTimes ReadProcessTimes();
TSystemTimes ReadSystemTimes();
// Parses one "/proc/stat" text; exposed for tests.
TSystemTimes ParseSystemTimes(const std::string& procStat);

class TProcessorLoadMeter {
 public:
  TProcessorLoadMeter();
  // The number of processors the process load is divided by (at least 1).
  int Processors = 1;
  // Load of all processors since the previous call, in percent; 0 the first time.
  double TotalLoadPercent(const TSystemTimes& now);
  // One tick of the main timer: false when less than a second has passed
  // since the last sample or the process load is over 100 (nothing shown);
  // else the caption and the total for its colour.
  bool Update(int64_t nowMs, const TProcessTimes& p, const TSystemTimes& s, std::string& caption, double& total);

 private:
  bool sampled_ = false;
  int64_t lastSampleMs_ = 0;
  double lastCpuMs_ = 0, lastElapsedMs_ = 0;
  bool firstTotal_ = true;
  uint64_t lastBusy_ = 0, lastTotal_ = 0;
};

}  // namespace vx

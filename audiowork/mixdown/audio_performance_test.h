#pragma once
// "Test Audio Performance": times writing two 100-second mono test files in
// the temporary folder and mixing them as two audio tracks as fast as the
// block mix runs, and estimates how many 44.1 kHz mono tracks the computer
// plays. "ConvertFile" (debug mode) runs the mix's plain 2:1 sample-rate
// conversion between two files the user chooses.
#include <cstdint>
#include <string>

namespace vx {

struct TDiskSpeedResult {
  bool Ran = false;        // false: the test ended early (Text says why, or is empty)
  int32_t Estimate = 0;
  int64_t WriteMs = 0;     // T1
  int64_t PlayMs = 0;      // T2
  std::string Text;        // the box to show
};

// The estimate for the two times: Trunc(100,000 / max(T1, T2) x 2).
int32_t DiskSpeedEstimate(int64_t writeMs, int64_t playMs);
// Runs the test on the current (cleared) song: tracks 1 and 2 receive the
// test files. Restores the song rate and the driver choice.
TDiskSpeedResult RunDiskSpeedTest();
// Converts a 22,050 Hz 16-bit mono WAV to 11,025 Hz; restores the song rate
// and the render mode. False with a message on a failure.
bool ResampleTestToFile(const std::string& input, const std::string& output, std::string& message);

}  // namespace vx

#pragma once
// The measuring half of the stereo peak meter: 26 segments per side
// (segment i stands for i - 25 dBFS), a peak-hold segment that falls back
// slowly and a clip lamp that stays lit for a number of buffers.
#include <cstdint>

namespace vx {

struct TVUMeterLevels {
  static constexpr int kSegments = 26;
  int LevelDisplayIndx[2] = {-1, -1};  // [0] left, [1] right: highest lit segment, negative for none
  int PeakDisplayIndx[2] = {-1, -1};
  int PeakUpdateCount[2] = {0, 0};
  int PeakDecayThresh = 6;
  bool HasClipped[2] = {false, false};
  int ClipUpdateCount[2] = {0, 0};
  int ClipDecayThresh = 42;
  bool ProcessedABuffer = true;

  void Reset();
  // Peaks 0..32767 of one buffer.
  void CalcBufLevels(int peakLt, int peakRt);
  // Interleaved stereo buffers; the 16-bit one also sets how fast peaks fall.
  void ProcBuffer16Bit(const int16_t* p, int numBytes);
  void ProcBuffer24Bit(const uint8_t* p, int numBytes);
  // Takes over another meter's levels, peaks and counters; the clip lamps stay.
  void CopyBufferLevels(const TVUMeterLevels& other);
};

}  // namespace vx

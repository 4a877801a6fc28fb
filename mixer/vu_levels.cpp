/*
 * Turns the peaks of each audio buffer into the segment numbers a meter shows. The ProcBuffer
 * methods get the two peaks and pass them to CalcBufLevels, which lets a level rise at once and
 * fall gradually, holds the peak segment and times the clip lamp. Hold times are counted in
 * buffers, not milliseconds.
 */
#include "mixer/vu_levels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "audio/dsp/sample_conversion.h"

namespace vx {

void TVUMeterLevels::Reset() {
  *this = TVUMeterLevels();
}

void TVUMeterLevels::CalcBufLevels(int peakLt, int peakRt) {
  const int peaks[2] = {peakLt, peakRt};
  for (int s = 0; s < 2; ++s) {
    const int peak = std::clamp(peaks[s], 0, 32767);
    if (peak == 32767) {
      HasClipped[s] = true;
      ClipUpdateCount[s] = 0;
    }
    int level = static_cast<int>(std::nearbyint(20.0 * SCLog10(peak / 32768.0))) + 25;
    // Near silence needs -4, not -1: from a shown 0 the fall below gives (-4 + 0) / 4 = -1, all
    // dark, while -1 / 4 would truncate to 0 and leave segment 0 lit.
    if (level < 0) level = level > -23 ? 0 : -4;
    int& shown = LevelDisplayIndx[s];
    // Falls by about a quarter of the distance per buffer: shown 20 and level 8 give (8 + 60) / 4
    // = 17.
    if (level > shown) shown = level;
    else shown = (level + 3 * shown) / 4;
    if (shown >= PeakDisplayIndx[s]) {
      PeakDisplayIndx[s] = shown;
      PeakUpdateCount[s] = 0;
    } else if (PeakDisplayIndx[s] >= 0 && ++PeakUpdateCount[s] >= PeakDecayThresh) {
      --PeakDisplayIndx[s];
      PeakUpdateCount[s] = 0;
    }
    if (HasClipped[s] && ++ClipUpdateCount[s] >= ClipDecayThresh) {
      HasClipped[s] = false;
      ClipUpdateCount[s] = 0;
    }
  }
  ProcessedABuffer = true;
}

void TVUMeterLevels::ProcBuffer16Bit(const int16_t* p, int numBytes) {
  int32_t lt = 0, rt = 0;
  GetStereoShortPeaks(p, numBytes, lt, rt);
  CalcBufLevels(lt, rt);
  // Set after the levels, so it counts from the next buffer on.
  PeakDecayThresh = numBytes <= 16383 ? 6 : numBytes <= 32767 ? 3 : 0;
}

void TVUMeterLevels::ProcBuffer24Bit(const uint8_t* p, int numBytes) {
  int32_t lt = 0, rt = 0;
  GetStereoTwentyFourBitPeaks(p, numBytes, lt, rt);
  CalcBufLevels(lt, rt);
}

void TVUMeterLevels::CopyBufferLevels(const TVUMeterLevels& other) {
  for (int s = 0; s < 2; ++s) {
    LevelDisplayIndx[s] = other.LevelDisplayIndx[s];
    PeakDisplayIndx[s] = other.PeakDisplayIndx[s];
    PeakUpdateCount[s] = other.PeakUpdateCount[s];
    ClipUpdateCount[s] = other.ClipUpdateCount[s];
  }
  PeakDecayThresh = other.PeakDecayThresh;
  ProcessedABuffer = other.ProcessedABuffer;
}

}  // namespace vx

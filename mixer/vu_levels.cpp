#include "mixer/vu_levels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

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
    const double ratio = std::max(peak / 32768.0, 1e-16);
    int level = static_cast<int>(std::nearbyint(20.0 * std::log10(ratio))) + 25;
    if (level < 0) level = level > -23 ? 0 : -4;
    int& shown = LevelDisplayIndx[s];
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
  int lt = 0, rt = 0;
  for (int i = 0; i + 1 < numBytes / 2; i += 2) {
    lt = std::max(lt, std::min(std::abs(static_cast<int>(p[i])), 32767));
    rt = std::max(rt, std::min(std::abs(static_cast<int>(p[i + 1])), 32767));
  }
  CalcBufLevels(lt, rt);
  PeakDecayThresh = numBytes <= 16383 ? 6 : numBytes <= 32767 ? 3 : 0;
}

void TVUMeterLevels::ProcBuffer24Bit(const uint8_t* p, int numBytes) {
  int lt = 0, rt = 0;
  const int frames = numBytes / 6;
  for (int f = 0; f < frames; ++f) {
    for (int s = 0; s < 2; ++s) {
      const uint8_t* q = p + f * 6 + s * 3;
      const auto top = static_cast<int16_t>(q[1] | (q[2] << 8));  // the top 16 bits
      int& peak = s ? rt : lt;
      peak = std::max(peak, std::min(std::abs(static_cast<int>(top)), 32767));
    }
  }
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

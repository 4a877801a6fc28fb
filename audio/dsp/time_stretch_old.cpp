/*
 * Changes the length of float audio by running it through circular buffers whose read position
 * jumps by one loop whenever it has drifted far enough from the write position. TTimeStretchOld
 * high-passes a block, splits it into bands at qualities above 1, sends each band through its own
 * TTimeStretchOldOne and merges the results. Within a band, StretchOneMono emits the output due
 * for an input sample before storing that sample, and a search after each output sample decides
 * whether to jump. Positions, fades and fractions live on between blocks, so a stream must arrive
 * in order until Reset.
 */
#include "audio/dsp/time_stretch_old.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace vx {

namespace {

constexpr double kQuarterTone = 1.029302236643;  // 2^(1/24)
// The band stretchers' lowest frequencies: 480/13, 480/12, 480/11, 480/10 Hz.
constexpr double kLow1 = 36.9231, kLow2 = 40.0, kLow3 = 43.6363, kLow4 = 48.0;

// Only grows, so a short block after a long one keeps the larger storage. Running out of memory
// returns false and leaves the old contents in place.
bool GrowVector(std::vector<float>& v, size_t n) {
  if (v.size() >= n) return true;
  try {
    v.resize(n, 0.0f);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace

// ---- TTimeStretchOldOne ----

TTimeStretchOldOne::TTimeStretchOldOne(int32_t NewLoopMethod, int32_t NewSampRate, double NewDurationRatio,
                                       double NewLowerFreq, double NewXFadeOverlap, int32_t NewAutoCorrGrain)
    : LoopMethod(NewLoopMethod), XFadeOverlap(NewXFadeOverlap), AutoCorrGrain(std::max(NewAutoCorrGrain, 1)) {
  // Reset tests XFadeOverlap and divides by AutoCorrGrain, so both must be set in the initialiser
  // list before this call.
  Reset(NewSampRate, NewDurationRatio, NewLowerFreq, false);
}

// The C++ remainder keeps the sign of its left operand, hence the second step: with a buffer of
// 4408 samples, -3 becomes 4405. The size must not be zero; StretchOneMono checks Usable before
// anything gets here.
int32_t TTimeStretchOldOne::Wrap(int32_t i) const {
  i %= StretchBufSizeSamps;
  return i < 0 ? i + StretchBufSizeSamps : i;
}

// Starts the read position one largest loop from the write position, ahead of it when lengthening
// and behind it when shortening, the same direction in which DistanceFromWritePtr is measured.
// Fade positions equal to the read position mean that no crossfade is running.
void TTimeStretchOldOne::PlacePointers() {
  std::fill(PStretchBuf.begin(), PStretchBuf.end(), 0.0f);
  PStretchBufWritePtr = 0;
  PStretchBufReadPtr = StretchLonger ? LargestAllowedLoopSamps : StretchBufSizeSamps - LargestAllowedLoopSamps;
  PStretchBufXFadeReadPtr1 = PStretchBufXFadeReadPtr2 = PStretchBufReadPtr;
  XFadeMul1 = XFadeMul2 = XFadeInc1 = XFadeInc2 = 1.0f;
  DistanceFromWritePtr = LargestAllowedLoopSamps;
  OutSampsToWrite = 0.0;
  LastSampVal = 0.0f;
}

// With ResetOnly the other arguments are ignored and the sizes stay; just the buffer contents,
// positions and fades start over. Otherwise every size is worked out again, and Usable turns true
// only after all checks and the allocation have succeeded.
void TTimeStretchOldOne::Reset(int32_t NewSampRate, double NewDurationRatio, double NewLowerFreq, bool ResetOnly) {
  if (!ResetOnly) {
    SampRate = NewSampRate;
    DurationRatio = NewDurationRatio;
    LowerFreq = NewLowerFreq;
    Usable = false;
    PStretchBuf.clear();
    // The negated comparisons also reject NaN. A rate of at least 400 keeps the largest loop at 10
    // samples or more.
    if (SampRate < 400 || !(LowerFreq > 0.0) || !std::isfinite(LowerFreq) || !(DurationRatio > 0.0) ||
        !std::isfinite(DurationRatio) || !(XFadeOverlap > 0.0))
      return;
    // Example for 44100 Hz, a LowerFreq of 40 and a grain of 8: the largest loop is 1102 samples,
    // the smallest 551 (half a period of LowerFreq), MaxAutoCorrN 1645, AutoCorrModAmt 137 and the
    // buffer 4408.
    LargestAllowedLoopSamps = SampRate / 40;
    LargestAllowedLoopBytes = LargestAllowedLoopSamps * 4;
    SmallestAllowedLoopSamps = int32_t(std::nearbyint(SampRate * 0.5 / LowerFreq));
    SmallestAllowedLoopBytes = SmallestAllowedLoopSamps * 4;
    MaxAutoCorrN = int32_t(std::nearbyint(LargestAllowedLoopSamps * 1.5)) - 8;
    MaxAutoCorrNBytes = MaxAutoCorrN * 4;
    AutoCorrModAmt = std::max(LargestAllowedLoopSamps / AutoCorrGrain, 1);
    StretchBufSizeSamps = 4 * LargestAllowedLoopSamps;
    StretchBufHalfSizeSamps = 2 * LargestAllowedLoopSamps;
    StretchBufSizeBytes = StretchBufSizeSamps * 4;
    StretchBufHalfSizeBytes = StretchBufHalfSizeSamps * 4;
    // In the same example no jump is tried below a distance of 1653, from where the smallest loop
    // of 551 leads back to the starting distance of 1102. At 2204 the balanced-sum search stops
    // waiting for a zero crossing.
    SmallestLoopFromWritePtr = LargestAllowedLoopSamps + SmallestAllowedLoopSamps;
    LargestLoopFromWritePtr = 2 * LargestAllowedLoopSamps;
    StretchLonger = DurationRatio >= 1.0 ? 1 : 0;
    // The range of loop lengths must not be empty. At 44100 Hz a LowerFreq of 20 gives a smallest
    // loop of 1102, equal to the largest, and the object stays unusable.
    if (SmallestAllowedLoopSamps < 1 || SmallestAllowedLoopSamps >= LargestAllowedLoopSamps) return;
    try {
      PStretchBuf.assign(size_t(StretchBufSizeSamps), 0.0f);
    } catch (const std::bad_alloc&) {
      return;
    }
    Usable = true;
  }
  if (Usable) PlacePointers();
}

bool TTimeStretchOldOne::SetupBuffers(int32_t InputNumBytes) {
  if (InputNumBytes <= InputBufSizeBytes) return true;
  if (!GrowVector(PInputBuf, size_t(InputNumBytes) / 4 + 1)) return false;
  // Recorded only after the growth succeeded, so a failed attempt is repeated with the next block.
  InputBufSizeBytes = InputNumBytes;
  return true;
}

// Both searches read as far before and after the read position as the loop is long, so the limit
// stays 8 samples short of the write position on its nearer side. In a buffer of 4408, a distance
// of 3000 leaves 1408 on that side and a limit of 1400.
int32_t TTimeStretchOldOne::SearchLimit() const {
  if (DistanceFromWritePtr == StretchBufHalfSizeSamps) return MaxAutoCorrN;
  const int32_t between =
      DistanceFromWritePtr < StretchBufHalfSizeSamps ? DistanceFromWritePtr : StretchBufSizeSamps - DistanceFromWritePtr;
  return std::min(between - 8, MaxAutoCorrN);
}

// Has to run before the read position moves, because the present position becomes the one to fade
// away from. At most two fades overlap.
void TTimeStretchOldOne::StartCrossfade(float Inc) {
  const int32_t read = PStretchBufReadPtr;
  // Two fades are running: the oldest position is dropped, the newer fade moves to slot 1, and
  // slot 2 takes the present position for the new fade.
  if (PStretchBufXFadeReadPtr2 != read) {
    PStretchBufXFadeReadPtr1 = PStretchBufXFadeReadPtr2;
    XFadeMul1 = XFadeMul2;
    XFadeInc1 = XFadeInc2;
    PStretchBufXFadeReadPtr2 = read;
    XFadeMul2 = 0.0f;
    XFadeInc2 = Inc;
  } else if (PStretchBufXFadeReadPtr1 != read) {
    // One fade is running: it carries on in slot 1 while the new one starts in slot 2.
    PStretchBufXFadeReadPtr2 = read;
    XFadeMul2 = 0.0f;
    XFadeInc2 = Inc;
  } else {
    // No fade is running, so slot 1 keeps the position being left. Slot 2 must end up equal to the
    // new read position, which is how StretchOneMono recognises a single fade.
    PStretchBufXFadeReadPtr1 = read;
    XFadeMul1 = 0.0f;
    XFadeInc1 = Inc;
    PStretchBufXFadeReadPtr2 = -1;  // follows the new read position below
  }
}

// Moves the read pointer by one loop (back when stretching longer, forward
// when shorter), crossfading from where it was.
void TTimeStretchOldOne::Jump(int32_t LoopLen) {
  // A search that found no loop passes 0.
  if (LoopLen < 1) return;
  // The fade lasts LoopLen times XFadeOverlap output samples: a loop of 551 with an overlap of 1.0
  // rises by 1/551 per sample.
  StartCrossfade(float(1.0 / (double(LoopLen) * XFadeOverlap)));
  PStretchBufReadPtr = Wrap(PStretchBufReadPtr + (StretchLonger ? -LoopLen : LoopLen));
  if (PStretchBufXFadeReadPtr2 < 0) PStretchBufXFadeReadPtr2 = PStretchBufReadPtr;
  DistanceFromWritePtr = Wrap(StretchLonger ? PStretchBufReadPtr - PStretchBufWritePtr
                                            : PStretchBufWritePtr - PStretchBufReadPtr);
}

// Looks for a length at which the samples before and those after the read position each add up to
// almost zero, as whole periods of a waveform without DC do.
void TTimeStretchOldOne::LookForJumpBalancedSum() {
  // The read position has just advanced by one, which widens the gap when it runs ahead of the
  // write position and narrows it when it runs behind.
  DistanceFromWritePtr += StretchLonger ? 1 : -1;
  if (DistanceFromWritePtr < SmallestLoopFromWritePtr) return;
  const float x = At(PStretchBufReadPtr);
  const bool crossing = (x < 0.0f && LastSampVal >= 0.0f) || (x >= 0.0f && LastSampVal < 0.0f);
  if (!crossing && DistanceFromWritePtr < LargestLoopFromWritePtr) return;
  const int32_t limit = SearchLimit();
  const int32_t read = PStretchBufReadPtr;
  double back = 0.0, fwd = 0.0, best = 1e300;
  int32_t bestK = 0;
  // The running sums must start at k = 1 although only lengths from the smallest loop upwards are
  // candidates. If the limit lies below the smallest loop, bestK stays 0 and Jump does nothing.
  for (int32_t k = 1; k <= std::max(limit, SmallestAllowedLoopSamps); ++k) {
    back += At(read - k);
    fwd += At(read + k);
    if (k < SmallestAllowedLoopSamps) continue;
    if (k > limit) break;
    const double v = std::fabs(back) + std::fabs(fwd);
    if (v < best) {
      best = v;
      bestK = k;
    }
  }
  Jump(bestK);
}

// Compares the samples before the read position with those after it at many lags and jumps by the
// lag where they differ least. It adds absolute differences, not products, so the lowest sum is
// the best match.
void TTimeStretchOldOne::LookForJumpAutoCorr() {
  DistanceFromWritePtr += StretchLonger ? 1 : -1;
  // The search is expensive, so it runs only at multiples of AutoCorrModAmt: with a step of 137
  // and a minimum of 1653, the smallest distance tried is 1781.
  if (DistanceFromWritePtr < SmallestLoopFromWritePtr || DistanceFromWritePtr % AutoCorrModAmt != 0) return;
  const int32_t limit = SearchLimit();
  if (limit < SmallestAllowedLoopSamps) return;
  const int32_t read = PStretchBufReadPtr;
  const float* buf = PStretchBuf.data();
  const int32_t size = StretchBufSizeSamps;
  auto diffSum = [&](int32_t lag) {
    double sum = 0.0;
    int32_t a = Wrap(read - lag), b = read;
    for (int32_t i = 0; i < lag; ++i) {
      sum += std::fabs(double(buf[a]) - double(buf[b]));
      if (++a == size) a = 0;
      if (++b == size) b = 0;
    }
    return sum;
  };
  // The coarse pass moves in quarter-tone steps, such as 551, 567, 584; lag + 1 guarantees
  // progress where rounding would repeat a small lag. If no sum falls below 100000, the smallest
  // loop remains the centre for the fine pass.
  double best = 100000.0;
  int32_t bestLag = SmallestAllowedLoopSamps;
  for (int32_t lag = SmallestAllowedLoopSamps; lag <= limit;
       lag = std::max(lag + 1, int32_t(std::nearbyint(lag * kQuarterTone)))) {
    const double s = diffSum(lag);
    if (s < best) {
      best = s;
      bestLag = lag;
    }
  }
  // The fine pass tries every lag within a quarter tone of the coarse result, for example 583 to
  // 618 around 600, cut to the allowed range.
  const int32_t from = std::max(SmallestAllowedLoopSamps, int32_t(std::nearbyint(bestLag / kQuarterTone)));
  const int32_t to = std::min(limit, int32_t(std::nearbyint(bestLag * kQuarterTone)));
  // hi starts above zero so that silence does not divide by zero: with every sum 0 the contrast
  // below comes out as 1 and the jump is accepted.
  double lo = 1e300, hi = 1e-7;
  int32_t w = bestLag;
  for (int32_t lag = from; lag <= to; ++lag) {
    const double s = diffSum(lag);
    if (s < lo) {
      lo = s;
      w = lag;
    }
    hi = std::max(hi, s);
  }
  // lo still has its starting value when no sum compared as smaller, as happens with NaN samples;
  // there is nothing to jump to then.
  if (lo > 1e299) return;
  // The longer the read pointer has run without a jump, the weaker the match accepted.
  const double need = 1.0 - double(DistanceFromWritePtr - SmallestLoopFromWritePtr) / LargestAllowedLoopSamps;
  // At a distance of 1781 need is 1 - 128/1102, about 0.88, so the best sum may be at most some
  // 12% of the worst; at 2204 half is enough.
  if ((hi - lo) / hi >= need) Jump(w);
}

// OutSampsToWrite collects DurationRatio per input sample and keeps the fraction across blocks. At
// a ratio of 1.5 successive inputs yield 1, 2, 1, 2 output samples.
void TTimeStretchOldOne::StretchOneMono(float* InFloatPtr, int32_t& InputNumBytes) {
  if (!Usable || !InFloatPtr || InputNumBytes < 4 || !SetupBuffers(InputNumBytes)) return;
  const int32_t count = InputNumBytes / 4;
  // The output overwrites InFloatPtr and can overtake the input when lengthening, so the input is
  // read from a copy.
  std::memcpy(PInputBuf.data(), InFloatPtr, size_t(count) * 4);
  float* buf = PStretchBuf.data();
  int32_t out = 0;
  for (int32_t i = 0; i < count; ++i) {
    OutSampsToWrite += DurationRatio;
    while (OutSampsToWrite >= 1.0) {
      OutSampsToWrite -= 1.0;
      const int32_t read = PStretchBufReadPtr;
      const float x = buf[read];
      LastSampVal = x;
      float y = x;
      if (PStretchBufXFadeReadPtr1 != read) {
        const float g = XFadeMul1;
        if (PStretchBufXFadeReadPtr2 == read) {
          y = buf[PStretchBufXFadeReadPtr1] * (1.0f - g) + x * g;
        } else {
          // With two fades, slot 1 blends into slot 2 by g, and that mixture blends into the
          // present position by f.
          const float f = XFadeMul2;
          y = x * f + (g * buf[PStretchBufXFadeReadPtr2] + (1.0f - g) * buf[PStretchBufXFadeReadPtr1]) * (1.0f - f);
          XFadeMul2 += XFadeInc2;
          if (XFadeMul2 >= 1.0f) {
            XFadeMul2 = 1.0f;
            XFadeInc2 = 1.0f;
            PStretchBufXFadeReadPtr2 = read;
          }
        }
        XFadeMul1 += XFadeInc1;
        // The first fade is complete, so the second takes over slot 1. After a single fade this
        // makes all three positions equal, which ends the fading.
        if (XFadeMul1 >= 1.0f) {
          PStretchBufXFadeReadPtr1 = PStretchBufXFadeReadPtr2;
          XFadeInc1 = XFadeInc2;
          XFadeMul1 = XFadeMul2;
          PStretchBufXFadeReadPtr2 = read;
          XFadeMul2 = 1.0f;
          XFadeInc2 = 1.0f;
        }
      }
      InFloatPtr[out++] = y;
      // All three positions advance together to keep their offsets, and they must do so before the
      // search, which works from the next sample to be read.
      PStretchBufReadPtr = Wrap(read + 1);
      PStretchBufXFadeReadPtr1 = Wrap(PStretchBufXFadeReadPtr1 + 1);
      PStretchBufXFadeReadPtr2 = Wrap(PStretchBufXFadeReadPtr2 + 1);
      if (LoopMethod == 2)
        LookForJumpAutoCorr();
      else
        LookForJumpBalancedSum();
    }
    buf[PStretchBufWritePtr] = PInputBuf[size_t(i)];
    PStretchBufWritePtr = Wrap(PStretchBufWritePtr + 1);
    DistanceFromWritePtr = Wrap(StretchLonger ? PStretchBufReadPtr - PStretchBufWritePtr
                                              : PStretchBufWritePtr - PStretchBufReadPtr);
  }
  InputNumBytes = out * 4;
}

// ---- TTimeStretchOld ----

TTimeStretchOld::TTimeStretchOld(int32_t NewStretchQuality, int32_t NewSampRate, double NewDurationRatio)
    : StretchQuality(std::clamp(NewStretchQuality, 1, 8)) {
  Reset(NewSampRate, NewDurationRatio, false);
}

// Everything is released first, so whatever a quality level does not build stays null, and later
// code skips null pointers. Each level builds the Lo stretcher, which MeasureLatency and
// StretchMono rely on.
void TTimeStretchOld::Build() {
  for (TRBJFilt* f : {&HP40L_1, &HP40L_2, &HP40R_1, &HP40R_2}) f->SetFilter(SampRate, 40.0, 0.707, 1.0, RBJHighPass);
  BandSplitterLt.reset();
  EightBandSplitterLt.reset();
  // The lower frequency sets a band's smallest loop: at 44100 Hz, 36.9231 gives 597 samples and 48
  // gives 459.
  auto make = [&](int method, double lower) {
    return std::make_unique<TTimeStretchOldOne>(method, SampRate, DurationRatio, lower, 1.0, 8);
  };
  TimeStretchOldOneHi.reset();
  TimeStretchOldOneHiMid.reset();
  TimeStretchOldOneLoMid.reset();
  TimeStretchOldOneLo.reset();
  TimeStretchOldOneHi2.reset();
  TimeStretchOldOneHiMid2.reset();
  TimeStretchOldOneLoMid2.reset();
  TimeStretchOldOneLo2.reset();
  switch (StretchQuality) {
    case 1:
      TimeStretchOldOneLo = make(1, kLow2);
      break;
    case 2:
    case 5: {
      // Qualities 2 and 5 share the same bands; 2 searches by balanced sums and 5 by
      // autocorrelation. Qualities 3 and 7 differ in the same way.
      const int m = StretchQuality == 2 ? 1 : 2;
      BandSplitterLt = std::make_unique<TBandSplitter>(2, SampRate, 100.0, 100.0, 320.0);
      TimeStretchOldOneLo = make(m, kLow2);
      TimeStretchOldOneHi = make(m, kLow4);
      break;
    }
    case 3:
    case 7: {
      const int m = StretchQuality == 3 ? 1 : 2;
      BandSplitterLt = std::make_unique<TBandSplitter>(4, SampRate, 80.0, 160.0, 640.0);
      TimeStretchOldOneLo = make(m, kLow1);
      TimeStretchOldOneLoMid = make(m, kLow2);
      TimeStretchOldOneHiMid = make(m, kLow3);
      TimeStretchOldOneHi = make(m, kLow4);
      break;
    }
    case 6:
      BandSplitterLt = std::make_unique<TBandSplitter>(3, SampRate, 100.0, 160.0, 640.0);
      TimeStretchOldOneLo = make(2, kLow2);
      TimeStretchOldOneLoMid = make(2, kLow3);
      TimeStretchOldOneHi = make(2, kLow4);
      break;
    default: {  // 4 and 8: eight bands; quality 8 searches the lower four by autocorrelation
      const int low = StretchQuality == 8 ? 2 : 1;
      EightBandSplitterLt = std::make_unique<TEightBandSplitter>(SampRate);
      TimeStretchOldOneLo = make(low, kLow1);
      TimeStretchOldOneLo2 = make(low, kLow2);
      TimeStretchOldOneLoMid = make(low, kLow3);
      TimeStretchOldOneLoMid2 = make(low, kLow4);
      TimeStretchOldOneHiMid = make(1, kLow1);
      TimeStretchOldOneHiMid2 = make(1, kLow2);
      TimeStretchOldOneHi = make(1, kLow3);
      TimeStretchOldOneHi2 = make(1, kLow4);
      break;
    }
  }
}

// Feeds the Lo stretcher constant 1.0 and counts the output before the first
// sample that reaches 1.0; gives up after a bounded amount of input (the count
// so far then stands as the latency).
void TTimeStretchOld::MeasureLatency() {
  // Only the Lo stretcher is timed, without the filters or the splitter, and the result is in
  // output samples.
  LatencySamps = 0;
  TTimeStretchOldOne* lo = TimeStretchOldOneLo.get();
  if (!lo || !lo->Usable) return;
  const int32_t blocks = std::max(kLatencyProbeBlocks, 8 * lo->StretchBufSizeSamps / 1024 + 1);
  const size_t room = size_t(std::ceil(1024 * DurationRatio)) + 16;
  std::vector<float> block(std::max<size_t>(room, 1024));
  int32_t count = 0;
  bool found = false;
  for (int32_t b = 0; b < blocks && !found; ++b) {
    std::fill(block.begin(), block.begin() + 1024, 1.0f);
    int32_t n = 1024 * 4;
    lo->StretchOneMono(block.data(), n);
    for (int32_t i = 0; i < n / 4; ++i) {
      if (block[size_t(i)] >= 1.0f) {
        found = true;
        break;
      }
      ++count;
    }
  }
  LatencySamps = count;
  // Clears the probe's ones and puts the positions back, so that the first real block does not
  // start with them.
  lo->Reset(SampRate, DurationRatio, lo->LowerFreq, true);
}

void TTimeStretchOld::Reset(int32_t NewSampRate, double NewDurationRatio, bool ResetOnly) {
  if (!ResetOnly) {
    SampRate = NewSampRate;
    DurationRatio = NewDurationRatio;
    Build();
    MeasureLatency();
    return;
  }
  for (TRBJFilt* f : {&HP40L_1, &HP40L_2, &HP40R_1, &HP40R_2}) f->InitDelays();
  if (BandSplitterLt) BandSplitterLt->Reset(SampRate, 0, 0, 0, true);
  if (EightBandSplitterLt) EightBandSplitterLt->Reset(SampRate, true);
  for (auto* s : {&TimeStretchOldOneHi, &TimeStretchOldOneHiMid, &TimeStretchOldOneLoMid, &TimeStretchOldOneLo,
                  &TimeStretchOldOneHi2, &TimeStretchOldOneHiMid2, &TimeStretchOldOneLoMid2, &TimeStretchOldOneLo2})
    if (*s) (*s)->Reset(SampRate, DurationRatio, (*s)->LowerFreq, true);
}

void TTimeStretchOld::StretchMono(float* InFloatPtr, int32_t& InputNumBytes) {
  if (!InFloatPtr || InputNumBytes < 4 || !TimeStretchOldOneLo || !TimeStretchOldOneLo->Usable) return;
  const int32_t samples = InputNumBytes / 4;
  // Lengthening needs room for the rounded output plus 8 samples: 1000 samples at 1.5 make 1508,
  // or 6032 bytes. Below 1.0 the output cannot outgrow the input.
  const int32_t stretched = DurationRatio < 1.0 ? InputNumBytes
                                                : int32_t(std::nearbyint(samples * DurationRatio + 8)) * 4;
  if (InputNumBytes > InBufSizeBytes || stretched > OutBufSizeBytes) {
    const bool ok = BandSplitterLt ? BandSplitterLt->SetupBuffers(stretched)
                                   : (EightBandSplitterLt ? EightBandSplitterLt->SetupBuffers(stretched) : true);
    if (!ok) return;
    InBufSizeBytes = std::max(InBufSizeBytes, InputNumBytes);
    OutBufSizeBytes = std::max(OutBufSizeBytes, stretched);
  }
  // Two high-pass stages in series, set to 40 Hz, reduce DC, which would spoil the balanced sums.
  HP40L_1.FilterMonoFloatBuf(InFloatPtr, InFloatPtr, InputNumBytes);
  HP40L_2.FilterMonoFloatBuf(InFloatPtr, InFloatPtr, InputNumBytes);
  if (StretchQuality == 1) {
    TimeStretchOldOneLo->StretchOneMono(InFloatPtr, InputNumBytes);
    return;
  }
  int32_t n = InputNumBytes, out = InputNumBytes;
  // Each band starts from the same n. The output count depends on the ratio and the carried
  // fraction, not on the signal, so bands fed alike agree and the last count serves for the merge.
  auto stretch = [&](std::unique_ptr<TTimeStretchOldOne>& s, std::vector<float>& band) {
    if (!s) return;
    int32_t m = n;
    s->StretchOneMono(band.data(), m);
    out = m;
  };
  if (BandSplitterLt) {
    TBandSplitter& sp = *BandSplitterLt;
    sp.SplitBuffer(InFloatPtr, n);
    stretch(TimeStretchOldOneLo, sp.Lo_Buf);
    stretch(TimeStretchOldOneLoMid, sp.LoMid_Buf);
    stretch(TimeStretchOldOneHiMid, sp.HiMid_Buf);
    stretch(TimeStretchOldOneHi, sp.Hi_Buf);
    sp.MergeBuffer(InFloatPtr, out);
  } else {
    TEightBandSplitter& sp = *EightBandSplitterLt;
    sp.SplitBuffer(InFloatPtr, n);
    stretch(TimeStretchOldOneLo, sp.GT20_Buf);
    stretch(TimeStretchOldOneLo2, sp.GT100_Buf);
    stretch(TimeStretchOldOneLoMid, sp.GT200_Buf);
    stretch(TimeStretchOldOneLoMid2, sp.GT400_Buf);
    stretch(TimeStretchOldOneHiMid, sp.GT800_Buf);
    stretch(TimeStretchOldOneHiMid2, sp.GT1600_Buf);
    stretch(TimeStretchOldOneHi, sp.GT3200_Buf);
    stretch(TimeStretchOldOneHi2, sp.GT6400_Buf);
    sp.MergeBuffer(InFloatPtr, out);
  }
  InputNumBytes = out;
}

void TTimeStretchOld::StretchStereo(float* InFloatPtrLt, float* InFloatPtrRt, int32_t& InputNumBytes) {
  if (!InFloatPtrLt || !InFloatPtrRt || InputNumBytes < 4) return;
  const int32_t samples = InputNumBytes / 4;
  // The mix is stretched in place, so the scratch buffer needs room for the longer of input and
  // output.
  const size_t need = size_t(std::max<double>(samples, std::nearbyint(samples * DurationRatio + 8)));
  if (!GrowVector(StereoToMonoBuf, need)) return;
  for (int32_t i = 0; i < samples; ++i)
    StereoToMonoBuf[size_t(i)] = (InFloatPtrLt[i] + InFloatPtrRt[i]) * 0.5f;
  // If StretchMono declines the block, n keeps this value and both channels receive the
  // unstretched mix.
  int32_t n = samples * 4;
  StretchMono(StereoToMonoBuf.data(), n);
  std::memcpy(InFloatPtrLt, StereoToMonoBuf.data(), size_t(n));
  std::memcpy(InFloatPtrRt, StereoToMonoBuf.data(), size_t(n));
  InputNumBytes = n;
}

}  // namespace vx

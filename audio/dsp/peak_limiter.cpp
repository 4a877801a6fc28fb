#include "audio/dsp/peak_limiter.h"

#include <algorithm>
#include <cmath>

namespace vx {

TPeakLimiter::TPeakLimiter(int32_t NewSampRate, int32_t TheExpectedBufSizeInSampFrames) {
  ChangeSampRate(NewSampRate, TheExpectedBufSizeInSampFrames);
}

void TPeakLimiter::ChangeSampRate(int32_t NewSampRate, int32_t TheExpectedBufSizeInSampFrames) {
  SampRate = float(NewSampRate);
  const double rate = NewSampRate > 0 ? double(NewSampRate) : 1.0;
  PeakReleaseMul = VarAttackMul = VarReleaseMul = float(1000.0 / (14.0 * rate));
  MinReleaseSamps = float(std::nearbyint(rate * 0.014));
  MaxReleaseSamps = float(std::nearbyint(rate * 0.5));
  ReleaseSpanCount = std::max(MinReleaseSamps, 1.0f);
  VarReleaseMul = 1.0f / ReleaseSpanCount;
  ExpectedBufSizeInSampFrames = std::max(TheExpectedBufSizeInSampFrames, 1);
  LookaheadBuf.assign(size_t(ExpectedBufSizeInSampFrames), 0.0f);
  LookaheadCrossfadeSpan =
      std::clamp(int32_t(std::nearbyint(rate * 0.002)), int32_t(1), ExpectedBufSizeInSampFrames);
  LookaheadCrossfadeInc = 1.0f / float(LookaheadCrossfadeSpan);
  Reset();
}

void TPeakLimiter::Reset() { BackPeakEnv = FwdPeakEnv1 = FwdPeakEnv2 = VarEnv = PeakLimiterFloor; }

void TPeakLimiter::ProcBufSplitStereo(float* LtBuf, float* RtBuf, int32_t NumSampFrames) {
  if (!LtBuf) return;
  for (int32_t done = 0; done < NumSampFrames; done += ExpectedBufSizeInSampFrames) {
    const int32_t n = std::min(ExpectedBufSizeInSampFrames, NumSampFrames - done);
    ProcessPiece(LtBuf + done, RtBuf ? RtBuf + done : nullptr, 1, n);
  }
}

void TPeakLimiter::ProcBufInterleavedStereo(float* Buf, int32_t NumSampFrames) {
  if (!Buf) return;
  for (int32_t done = 0; done < NumSampFrames; done += ExpectedBufSizeInSampFrames) {
    const int32_t n = std::min(ExpectedBufSizeInSampFrames, NumSampFrames - done);
    ProcessPiece(Buf + 2 * done, Buf + 2 * done + 1, 2, n);
  }
}

// The five passes over one piece of at most ExpectedBufSizeInSampFrames frames.
// Every envelope value stays at or above the frame's peak (each step moves
// toward or above it), so the gain never lets a sample out above the ceiling.
void TPeakLimiter::ProcessPiece(float* left, float* right, int32_t stride, int32_t frames) {
  float* const W = LookaheadBuf.data();
  const double floor = PeakLimiterFloor;
  const double ceiling = PeakLimiterCeiling;
  const double peakRelease = PeakReleaseMul;
  const auto peak = [&](int32_t i) {
    const double l = std::fabs(double(left[i * stride]));
    return right ? std::max(l, std::fabs(double(right[i * stride]))) : l;
  };

  // 1. Backward envelope: each frame sees the peaks after it within the block.
  double e = floor;
  for (int32_t i = frames - 1; i >= 0; --i) {
    const double m = std::max(floor, peak(i));  // a NaN sample counts as the floor
    if (m >= e)
      e = m;
    else
      e += peakRelease * (m - e);
    W[i] = float(e);
  }

  // 2. Crossfade from the previous block's forward envelope; a block shorter
  // than the span fades over the frames it has.
  const int32_t span = std::min(LookaheadCrossfadeSpan, frames);
  const double inc = span == LookaheadCrossfadeSpan ? double(LookaheadCrossfadeInc) : 1.0 / span;
  double oldWeight = 1.0, newWeight = 0.0;
  const double prevEnv = FwdPeakEnv2;
  for (int32_t i = 0; i < span; ++i) {
    W[i] = float(std::max(prevEnv * oldWeight + double(W[i]) * newWeight, peak(i)));
    oldWeight -= inc;
    newWeight += inc;
  }

  // 3. Two forward smoothing stages.
  double e1 = FwdPeakEnv1, e2 = FwdPeakEnv2;
  for (int32_t i = 0; i < frames; ++i) {
    const double w = W[i];
    if (w >= e1)
      e1 = w;
    else
      e1 += peakRelease * (w - e1);
    if (e1 >= e2)
      e2 = e1;
    else
      e2 += peakRelease * (e1 - e2);
    W[i] = float(e2);
  }
  FwdPeakEnv1 = float(e1);
  FwdPeakEnv2 = float(e2);

  // 4. Variable-release follower: rises pass at once, falls are slowed by a
  // release that lengthens while limiting lasts and shortens after.
  double v = VarEnv, count = ReleaseSpanCount, release = VarReleaseMul;
  const double attack = VarAttackMul, minSpan = MinReleaseSamps, maxSpan = MaxReleaseSamps;
  for (int32_t i = 0; i < frames; ++i) {
    const double d = double(W[i]) - v;
    if (d > 0) {
      v += attack * d;
    } else if (d < 0) {
      v += release * d;
      W[i] = float(v);
    }
    if (W[i] >= ceiling) {
      if (count < maxSpan) {
        count += 1.0;
        release = 1.0 / count;
      }
    } else if (count >= minSpan && count > 1.0) {
      count -= 1.0;
      release = 1.0 / count;
    }
  }
  VarEnv = float(v);
  ReleaseSpanCount = float(count);
  VarReleaseMul = float(release);

  // 5. Gain.
  for (int32_t i = 0; i < frames; ++i) {
    const double w = W[i];
    if (w >= ceiling) {
      const double g = ceiling / w;
      left[i * stride] = float(left[i * stride] * g);
      if (right) right[i * stride] = float(right[i * stride] * g);
    }
  }
}

}  // namespace vx

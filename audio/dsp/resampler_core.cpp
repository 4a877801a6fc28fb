/*
 * Splits a sample-rate conversion into factors of two and a fractional step, builds the filter
 * stages for it and streams float blocks through them. A block is checked against the queue's
 * room, copied into the work buffers, run through the chain, appended to the queue, and then one
 * output block is taken from the queue's front. The work buffers, queue counts, read position and
 * carried samples are shared by these steps and persist between calls, so blocks must arrive in
 * stream order. BuildConverter has to supply the stages, and SetOutBufSizeSamps or
 * GetInputFramesNeeded the queue's room, before a block can be processed.
 */
#include "audio/dsp/resampler_core.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "audio/dsp/sample_conversion.h"

namespace vx {

namespace {

// Slightly above 2/3 on purpose: 8000 to 48000 at GOOD reaches a step of exactly 2/3, which must
// pass without one more halving.
constexpr double kMaxSampleIncBeforeDownStage = 0.666666667;
constexpr int32_t kMaxActiveStages = 11;
// Largest work buffer a block may ask for; larger blocks are refused.
constexpr int64_t kMaxWorkBytes = int64_t(1) << 30;
// At 2^24 frames, a queue of three blocks of 4-byte samples takes 201,326,592 bytes, so the sizes
// still fit int32_t.
constexpr int32_t kMaxBlockFrames = 1 << 24;

// The anti-underflow offset follows a shared rotating pattern; each channel
// of a stereo block starts from the same point of it, so that equal channels
// come out equal.
struct TTinyDCMark {
  // The initialisers copy the shared pattern when the object is made, so create it before the left
  // channel's pass and call Restore before the right channel's.
  double Dc = TINY_DC_DBL;
  uint32_t Mask = TINY_PATTERN_MASK;
  void Restore() const {
    TINY_DC_DBL = Dc;
    TINY_PATTERN_MASK = Mask;
  }
};

// Hands the stage its own stored settings back, since Reset wants them all; the final true limits
// it to clearing state. Empty slots are skipped, so callers can walk the whole array.
void ResetStage(std::unique_ptr<TReSampleMono2X>& s) {
  if (s) s->Reset(s->SRCQuality, s->fResampleOrder, s->fResampleDirection, s->LPFiltScale, true);
}

}  // namespace

// Example: 44100 to 48000 at BEST goes up twice to 176400, a step of 3.675 against the output
// rate. Three halvings bring it to 0.459375, so the interpolator produces 384000 and three down
// stages return it to 48000. At FAST there is no up stage: the step 0.91875 is halved once, giving
// one down stage.
TResamplePlan PlanResampleStages(int32_t InSampRate, int32_t OutSampRate, int32_t SRCQuality) {
  TResamplePlan p;
  p.OutVsInRateRatio = double(OutSampRate) / double(InSampRate);
  p.InVsOutRateRatio = double(InSampRate) / double(OutSampRate);
  p.SampleInc = p.InVsOutRateRatio;
  // Takes the ratio as a number of at least 1 whichever way the conversion goes. Halving lands on
  // exactly 1.0 for powers of two alone: 4, 2, 1 against 3, 1.5, 0.75.
  double x = p.OutVsInRateRatio > 1.0 ? p.OutVsInRateRatio : (p.OutVsInRateRatio < 1.0 ? p.InVsOutRateRatio : 1.0);
  while (x > 1.0) x *= 0.5;
  p.IntegralResample = (x == 1.0);
  p.ResampleDirection = p.OutVsInRateRatio > 1.0 ? 1 : (p.OutVsInRateRatio < 1.0 ? -1 : 0);
  int32_t up = 0, dn = 0;
  if (p.IntegralResample) {
    if (p.ResampleDirection > 0)
      for (int64_t r = int64_t(p.OutVsInRateRatio); r >= 2; r /= 2) ++up;
    else if (p.ResampleDirection < 0)
      for (int64_t r = int64_t(p.InVsOutRateRatio); r >= 2; r /= 2) ++dn;
  } else {
    double t = InSampRate;
    if (SRCQuality >= RESAMPLER_SRCQuality_BETTER) {
      t = double(InSampRate) * 4.0;
      up = 2;
    } else if (SRCQuality == RESAMPLER_SRCQuality_GOOD) {
      t = double(InSampRate) * 2.0;
      up = 1;
    }
    // Doubles on until the raised rate reaches the output rate. For 8000 to 48000 at GOOD, 16000
    // becomes 32000 and then 64000, so up ends at 3.
    if (SRCQuality >= RESAMPLER_SRCQuality_GOOD)
      while (t < double(OutSampRate)) {
        t *= 2.0;
        ++up;
      }
    p.SampleInc = t / double(OutSampRate);
    while (p.SampleInc > kMaxSampleIncBeforeDownStage) {
      p.SampleInc *= 0.5;
      ++dn;
    }
  }
  // Both counts go down together so that the ratio stays; the arrays hold
  // at most 12 stages, also for a power-of-two ratio.
  while (up > kMaxActiveStages) {
    --up;
    --dn;
  }
  while (dn > kMaxActiveStages) {
    --up;
    --dn;
  }
  p.NumUpSamplers = std::max(up, 0);
  p.NumDnSamplers = std::max(dn, 0);
  // At most one scale falls below 1. For 48000 to 44100 the up filters get 0.91875, as their
  // normal band edge, the input's Nyquist frequency, would lie above the output's; when the rate
  // rises, the down filters are lowered instead.
  p.UpFilterScale = (!p.IntegralResample && OutSampRate <= InSampRate) ? p.OutVsInRateRatio : 1.0;
  p.DnFilterScale = (!p.IntegralResample && OutSampRate > InSampRate) ? p.InVsOutRateRatio : 1.0;
  return p;
}

// A buffer that is already large enough is left alone, contents included, and it is never shrunk
// here, so repeated blocks of one size stop allocating. After a failed allocation the vector is
// empty, so its size does not promise room.
bool GrowFloatBuffer(std::vector<float>& v, int64_t Bytes) {
  if (Bytes > kMaxWorkBytes) return false;
  // Rounds up to whole floats: 5 bytes need 2.
  const size_t n = size_t((Bytes + 3) / 4);
  if (v.size() >= n) return true;
  try {
    v.assign(n, 0.0f);  // contents are not kept
  } catch (const std::bad_alloc&) {
    v.clear();
    return false;
  }
  return true;
}

void TResampleStageChain::ClearStages() {
  for (int i = 0; i < kMaxResampleStages; ++i) {
    UpSamplerLt[i].reset();
    UpSamplerRt[i].reset();
    DnSamplerLt[i].reset();
    DnSamplerRt[i].reset();
  }
  HermiteLt.reset();
  HermiteRt.reset();
  FastHalfBand12thOrderFiltLt.reset();
  FastHalfBand12thOrderFiltRt.reset();
  NumUpSamplers = NumDnSamplers = 0;
  ResampleDirection = 0;
  IntegralResample = true;
}

// Call ClearStages first: slots the plan does not use are not emptied here, and RunInterpolated
// would run a leftover prefilter simply because its pointer is set. SRCQuality must also be set
// already, as it is read from the member and not from the plan.
void TResampleStageChain::BuildStages(const TResamplePlan& Plan, bool Stereo) {
  OutVsInRateRatio = Plan.OutVsInRateRatio;
  SampleInc = Plan.SampleInc;
  ResampleDirection = Plan.ResampleDirection;
  IntegralResample = Plan.IntegralResample;
  NumUpSamplers = Plan.NumUpSamplers;
  NumDnSamplers = Plan.NumDnSamplers;
  const double upScale = Plan.UpFilterScale, dnScale = Plan.DnFilterScale;
  for (int i = 0; i < NumUpSamplers; ++i) {
    UpSamplerLt[i] = std::make_unique<TReSampleMono2X>(SRCQuality, i, 1, upScale);
    if (Stereo) UpSamplerRt[i] = std::make_unique<TReSampleMono2X>(SRCQuality, i, 1, upScale);
  }
  for (int i = 0; i < NumDnSamplers; ++i) {
    // Down stages are numbered in reverse, so three of them get orders 2, 1, 0. The last to run,
    // which ends at the output rate, is thus order 0, the one with its band edge at the signal's
    // own Nyquist frequency.
    DnSamplerLt[i] = std::make_unique<TReSampleMono2X>(SRCQuality, NumDnSamplers - 1 - i, -1, dnScale);
    if (Stereo) DnSamplerRt[i] = std::make_unique<TReSampleMono2X>(SRCQuality, NumDnSamplers - 1 - i, -1, dnScale);
  }
  HermiteLt = std::make_unique<THermite4Interp>();
  if (Stereo) HermiteRt = std::make_unique<THermite4Interp>();
  // With no up stage, nothing else filters the signal before the interpolator reads it.
  if (SRCQuality == RESAMPLER_SRCQuality_FAST && NumUpSamplers == 0 && !IntegralResample) {
    FastHalfBand12thOrderFiltLt = std::make_unique<THalfBand12thOrderFilter>(1.0);
    if (Stereo) FastHalfBand12thOrderFiltRt = std::make_unique<THalfBand12thOrderFilter>(1.0);
  }
}

void TResampleStageChain::ResetStageState() {
  for (int i = 0; i < kMaxResampleStages; ++i) {
    ResetStage(UpSamplerLt[i]);
    ResetStage(UpSamplerRt[i]);
    ResetStage(DnSamplerLt[i]);
    ResetStage(DnSamplerRt[i]);
  }
  FracDbl = 0.0;
  LastValLt = LastValRt = 0.0;
  if (HermiteLt) HermiteLt->Reset();
  if (HermiteRt) HermiteRt->Reset();
  if (FastHalfBand12thOrderFiltLt) FastHalfBand12thOrderFiltLt->Reset(1.0, true);
  if (FastHalfBand12thOrderFiltRt) FastHalfBand12thOrderFiltRt->Reset(1.0, true);
}

// Each stage updates Bytes for the next one. At ratio 4, 400 bytes become 800 and then 1600 in the
// same buffer, so EnsureWorkBuffers must have sized it for the final length.
int32_t TResampleStageChain::RunStages(int32_t Bytes, bool Stereo) {
  float* lt = SRConvBufLt.data();
  if (Stereo) {
    // Both channels through each stage in one pass.
    float* rt = SRConvBufRt.data();
    for (int i = 0; i < NumUpSamplers; ++i) UpSamplerLt[i]->ProcessStereoBuffers(*UpSamplerRt[i], lt, rt, Bytes);
    for (int i = 0; i < NumDnSamplers; ++i) DnSamplerLt[i]->ProcessStereoBuffers(*DnSamplerRt[i], lt, rt, Bytes);
    return Bytes;
  }
  for (int i = 0; i < NumUpSamplers; ++i) UpSamplerLt[i]->ProcessMonoBuffer(lt, Bytes);
  for (int i = 0; i < NumDnSamplers; ++i) DnSamplerLt[i]->ProcessMonoBuffer(lt, Bytes);
  return Bytes;
}

// Samples are processed from element 1 so that element 0 stays free for the carried sample. The
// carry is done after the up stages and prefilter, because the interpolator must see the previous
// block's last sample as they left it.
int32_t TResampleStageChain::RunInterpolated(int32_t Bytes, bool Stereo) {
  float* lt = InterpolateBufLt.data();
  if (Stereo) {
    float* rt = InterpolateBufRt.data();
    for (int i = 0; i < NumUpSamplers; ++i) UpSamplerLt[i]->ProcessStereoBuffers(*UpSamplerRt[i], lt + 1, rt + 1, Bytes);
    if (FastHalfBand12thOrderFiltLt && FastHalfBand12thOrderFiltRt)
      FilterStereoFloatBufs(*FastHalfBand12thOrderFiltLt, *FastHalfBand12thOrderFiltRt, lt + 1, rt + 1, Bytes);
    // Fill element 0 before saving the new last sample. The block occupies elements 1 to Bytes /
    // 4, so that index is its last sample; if the stages gave no bytes, it is element 0 and the
    // old value is carried on unchanged.
    lt[0] = float(LastValLt);
    LastValLt = lt[Bytes / 4];
    rt[0] = float(LastValRt);
    LastValRt = rt[Bytes / 4];
    // Both channels are read at one position.
    THermite4Interp::ResampleStereoFloatBufs(*HermiteLt, *HermiteRt, lt, rt, SRConvBufLt.data(), SRConvBufRt.data(),
                                             SampleInc, FracDbl, Bytes);
    for (int i = 0; i < NumDnSamplers; ++i)
      DnSamplerLt[i]->ProcessStereoBuffers(*DnSamplerRt[i], SRConvBufLt.data(), SRConvBufRt.data(), Bytes);
    return Bytes;
  }
  for (int i = 0; i < NumUpSamplers; ++i) UpSamplerLt[i]->ProcessMonoBuffer(lt + 1, Bytes);
  if (FastHalfBand12thOrderFiltLt) FastHalfBand12thOrderFiltLt->FilterMonoFloatBuf(lt + 1, lt + 1, Bytes);
  lt[0] = float(LastValLt);
  LastValLt = lt[Bytes / 4];
  HermiteLt->ResampleMonoFloatBuf(lt, SRConvBufLt.data(), SampleInc, FracDbl, Bytes);
  for (int i = 0; i < NumDnSamplers; ++i) DnSamplerLt[i]->ProcessMonoBuffer(SRConvBufLt.data(), Bytes);
  return Bytes;
}

bool TReSamplerCore::BuildConverter(int32_t NewInSampRate, int32_t NewOutSampRate, int32_t NewSRCQuality,
                                    bool NewIsStereo) {
  SRCQuality = std::clamp(NewSRCQuality, RESAMPLER_SRCQuality_FAST, RESAMPLER_SRCQuality_BEST);
  InSampRate = NewInSampRate;
  OutSampRate = NewOutSampRate;
  IsStereo = NewIsStereo;
  // Old stages go before the rates are checked, so a refused reset leaves a chain with no stages
  // and ratios of 1. The check also keeps PlanResampleStages from dividing by zero.
  ClearStages();
  if (InSampRate <= 0 || OutSampRate <= 0) {
    OutVsInRateRatio = InVsOutRateRatio = SampleInc = 1.0;
    return false;
  }

  const TResamplePlan plan = PlanResampleStages(InSampRate, OutSampRate, SRCQuality);
  InVsOutRateRatio = plan.InVsOutRateRatio;
  BuildStages(plan, IsStereo);
  return true;
}

void TReSamplerCore::ResetConverterState() {
  ResetStageState();
  std::fill(OverflowBufLt.begin(), OverflowBufLt.end(), 0.0f);
  std::fill(OverflowBufRt.begin(), OverflowBufRt.end(), 0.0f);
  NumSampsInOverflowBuf = NumBytesInOverflowBuf = 0;
}

// With Keep, samples already queued survive the resize; without it, the queue is replaced by
// zeros.
bool TReSamplerCore::GrowOverflow(int32_t Samps, bool Keep) {
  try {
    if (Keep) {
      OverflowBufLt.resize(size_t(Samps), 0.0f);
      if (IsStereo) OverflowBufRt.resize(size_t(Samps), 0.0f);
    } else {
      OverflowBufLt.assign(size_t(Samps), 0.0f);
      OverflowBufRt.assign(IsStereo ? size_t(Samps) : 0, 0.0f);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Set after both channels have their memory, so a failed right channel cannot leave a size that
  // it does not hold.
  OverflowBufSizeSamps = Samps;
  OverflowBufSizeMonoBytes = Samps * 4;
  return true;
}

// Drops whatever is queued. If memory runs out, the queue's size becomes 0, so Process finds no
// room for new output.
bool TReSamplerCore::SetOutBufSizeSamps(int32_t OutSizeSamps) {
  if (!SettingsUsable || OutSizeSamps < 0 || OutSizeSamps > kMaxBlockFrames) return false;
  OutBufSizeSampFrames = OutSizeSamps;
  OutBufSizeMonoBytes = OutSizeSamps * 4;
  NumSampsInOverflowBuf = NumBytesInOverflowBuf = 0;
  if (!GrowOverflow(3 * OutSizeSamps, false)) {
    OverflowBufLt.clear();
    OverflowBufRt.clear();
    OverflowBufSizeSamps = OverflowBufSizeMonoBytes = 0;
    return false;
  }
  return true;
}

// Also changes the block size that Deliver uses, keeping queued samples and growing the queue if
// three new blocks need it. For 44100 to 48000, a block of 480 with 100 queued lacks 380 frames;
// 380 * 0.91875 is 349.125, so 350 are asked for. With a full block queued the answer is still 1
// before any stretching, which matters because Process delivers nothing for an empty block unless
// it is stretching.
int32_t TReSamplerCore::GetInputFramesNeeded(int32_t OutBufNumFrames) {
  if (!SettingsUsable) return 0;
  OutBufNumFrames = std::clamp(OutBufNumFrames, 0, kMaxBlockFrames);
  if (OutBufNumFrames != OutBufSizeSampFrames) {
    OutBufSizeSampFrames = OutBufNumFrames;
    OutBufSizeMonoBytes = OutBufNumFrames * 4;
    if (3 * OutBufNumFrames > OverflowBufSizeSamps || OverflowBufLt.empty()) GrowOverflow(3 * OutBufNumFrames, true);
  }
  if (ResampleDirection == 0 && !Stretching()) return OutBufNumFrames;
  const int32_t need = std::max(OutBufNumFrames - NumSampsInOverflowBuf, 0);
  const double wanted = double(need) * InVsOutRateRatio;  // beyond any block for absurd ratios
  const int32_t frames = wanted < double(kMaxBlockFrames) ? SCTruncToInteger(wanted) + 1 : kMaxBlockFrames;
  return Stretching() ? StretcherInputFrames(frames) : frames;
}

int32_t TReSamplerCore::GetMonoInputBytesNeeded(int32_t OutBufNumBytes) {
  return GetInputFramesNeeded(OutBufNumBytes / 4) * 4;
}

int32_t TReSamplerCore::GetSplitInputBytesNeeded(int32_t OutBufNumBytes) {
  return GetInputFramesNeeded(OutBufNumBytes / 4) * 4;
}

int32_t TReSamplerCore::GetInterleavedInputBytesNeeded(int32_t OutBufInterleavedNumBytes) {
  return GetInputFramesNeeded(OutBufInterleavedNumBytes / 8) * 8;
}

// Process compares this with the queue's free room, so it must not come out too low. Three down
// stages turn 100 frames into at most 13: 12 whole ones, plus one that the carried phases may
// release. The 64-bit type leaves room for 2^24 frames shifted by 11 stages.
int64_t TReSamplerCore::OutputFramesBound(int64_t Frames) const {
  if (IntegralResample) {
    if (NumUpSamplers > 0) return Frames << NumUpSamplers;
    return (Frames >> NumDnSamplers) + 1;
  }
  // The interpolator gives at most one frame more than the ratio, and each
  // halving at most one more than half.
  return int64_t(std::floor(double(Frames) * OutVsInRateRatio)) + 3;
}

// Inverts OutputFramesBound on the cautious side. With room for 13 frames and three down stages it
// allows 96, whose bound is exactly 13. The fractional case first takes off the 3 spare frames
// that the bound adds.
int64_t TReSamplerCore::MaxInputFramesThatFit() const {
  const int64_t room = int64_t(OverflowBufSizeSamps) - NumSampsInOverflowBuf;
  if (room <= 0) return 0;
  if (IntegralResample) {
    if (NumUpSamplers > 0) return room >> NumUpSamplers;
    return (room - 1) << NumDnSamplers;
  }
  return std::max<int64_t>(0, int64_t(double(room - 3) / OutVsInRateRatio));
}

// Sizes follow from the current stage counts, step and channel layout, so reserve again after
// BuildConverter has changed them.
bool TReSamplerCore::ReserveWorkBuffers(int32_t MaxInputFrames) {
  if (MaxInputFrames < 1 || MaxInputFrames > kMaxBlockFrames) return false;
  return EnsureWorkBuffers(MaxInputFrames * 4, Stretching() ? StretchOutBytes() : 0);
}

bool TReSamplerCore::EnsureWorkBuffers(int32_t BlockBytes, int32_t StretchBytes) {
  int64_t base = BlockBytes;
  if (StretchBytes > 0) {
    // The stretcher writes its whole block whatever the input was.
    base = std::max<int64_t>(base, int64_t(StretchBytes) + 16);
    if (StretchRatio() > 1.0) base = std::max<int64_t>(base, int64_t(std::nearbyint(BlockBytes * StretchRatio())) + 16);
  }
  // The size at the top of the up stages, plus 4 bytes for the carried sample. For 4096 bytes from
  // 44100 to 48000 at BEST, a is 16388 and b is 35675 + 32 = 35707. The step is at most about 2/3,
  // so b exceeds a, and the raw input that Process copies into SRConvBufLt fits too.
  const int64_t a = (base << NumUpSamplers) + 4;
  const int64_t b = IntegralResample ? a : int64_t(std::nearbyint(double(a) / SampleInc)) + (int64_t(8) << NumUpSamplers);
  if (a > kMaxWorkBytes || b > kMaxWorkBytes) return false;
  if (!GrowFloatBuffer(SRConvBufLt, b) || (IsStereo && !GrowFloatBuffer(SRConvBufRt, b))) {
    SRConvBufSizeBytes = 0;
    return false;
  }
  SRConvBufSizeBytes = int32_t(SRConvBufLt.size() * 4);
  if (!IntegralResample) {
    if (!GrowFloatBuffer(InterpolateBufLt, a) || (IsStereo && !GrowFloatBuffer(InterpolateBufRt, a))) {
      InterpolateBufSizeBytes = 0;
      return false;
    }
    InterpolateBufSizeBytes = int32_t(InterpolateBufLt.size() * 4);
  }
  return true;
}

// Stretch is false for a flush, whose samples have already been through the stretcher.
int32_t TReSamplerCore::RunChain(int32_t Bytes, bool Stretch) {
  if (IntegralResample) {
    if (Stretch) {
      StretchBlock(SRConvBufLt.data(), IsStereo ? SRConvBufRt.data() : nullptr, Bytes);
      // Trims the stretched block to what the queue can take, since Queue copies without checking.
      Bytes = std::min<int64_t>(Bytes, MaxInputFramesThatFit() * 4);
    }
    return RunStages(Bytes, IsStereo);
  }
  // The input must move out of SRConvBufLt first, because the interpolator writes its output
  // there.
  std::memcpy(InterpolateBufLt.data() + 1, SRConvBufLt.data(), size_t(Bytes));
  if (IsStereo) std::memcpy(InterpolateBufRt.data() + 1, SRConvBufRt.data(), size_t(Bytes));
  if (Stretch) {
    StretchBlock(InterpolateBufLt.data() + 1, IsStereo ? InterpolateBufRt.data() + 1 : nullptr, Bytes);
    // A block the stretcher could not take passes unstretched, as far as the queue has room.
    Bytes = std::min<int64_t>(Bytes, MaxInputFramesThatFit() * 4);
  }
  return RunInterpolated(Bytes, IsStereo);
}

// Does no bounds check: both callers compare OutputFramesBound with the free room before running
// the chain.
void TReSamplerCore::Queue(int32_t Bytes) {
  const size_t at = size_t(NumSampsInOverflowBuf);
  std::memcpy(OverflowBufLt.data() + at, SRConvBufLt.data(), size_t(Bytes));
  if (IsStereo) std::memcpy(OverflowBufRt.data() + at, SRConvBufRt.data(), size_t(Bytes));
  NumSampsInOverflowBuf += Bytes / 4;
  NumBytesInOverflowBuf = NumSampsInOverflowBuf * 4;
}

int32_t TReSamplerCore::Deliver(float* Buf, int32_t& InputNumBytes, bool Stereo) {
  const int32_t frames = std::min(NumSampsInOverflowBuf, OutBufSizeSampFrames);
  // Decided before the count is lowered below. A short queue is still handed over in full, and the
  // result tells the caller that the block is incomplete.
  const int32_t result =
      NumSampsInOverflowBuf < OutBufSizeSampFrames ? RESAMPLER_ERR_NEED_MORE_DATA : RESAMPLER_ERR_BUFFER_IS_READY;
  int32_t n = frames * 4;
  if (Stereo)
    SplitStereoFloatToInterleavedStereoFloat(OverflowBufLt.data(), OverflowBufRt.data(), Buf, n);
  else
    std::memcpy(Buf, OverflowBufLt.data(), size_t(n));
  InputNumBytes = n;
  const int32_t rest = NumSampsInOverflowBuf - frames;
  // Source and target can overlap, hence memmove: with 1440 samples queued and a block of 480, the
  // remaining 960 shift down by 480.
  std::memmove(OverflowBufLt.data(), OverflowBufLt.data() + frames, size_t(rest) * 4);
  if (Stereo) std::memmove(OverflowBufRt.data(), OverflowBufRt.data() + frames, size_t(rest) * 4);
  NumSampsInOverflowBuf = rest;
  NumBytesInOverflowBuf = rest * 4;
  return result;
}

// Every refusal comes before the caller's samples, the queue or the filter histories are touched,
// so a refused block can be offered again. Empty input goes on only while stretching.
int32_t TReSamplerCore::Process(float* Buf, int32_t& InputNumBytes, bool Stereo) {
  if (!SettingsUsable || Stereo != IsStereo || !Buf) return RESAMPLER_ERR_PROCESS_FAILED;
  const bool stretch = Stretching();
  if ((ResampleDirection == 0 && !stretch) || (InputNumBytes < 1 && !stretch))
    return InputNumBytes < 0 ? RESAMPLER_ERR_PROCESS_FAILED : RESAMPLER_ERR_PROCESSING_NOT_NECESSARY;
  if (InputNumBytes < 0) return RESAMPLER_ERR_PROCESS_FAILED;
  // Cuts to whole frames: 4100 stereo bytes are 512 frames, or 2048 bytes per channel, and the odd
  // 4 bytes are ignored.
  const int32_t perChannel = (InputNumBytes / (Stereo ? 8 : 4)) * 4;
  const int32_t stretchBytes = stretch ? StretchOutBytes() : 0;
  // A block whose output would not fit the queue is refused before anything changes.
  const int64_t bound = OutputFramesBound((stretch ? stretchBytes : perChannel) / 4);
  if (int64_t(NumSampsInOverflowBuf) + bound > int64_t(OverflowBufSizeSamps)) return RESAMPLER_ERR_PROCESS_FAILED;
  if (!EnsureWorkBuffers(perChannel, stretchBytes)) return RESAMPLER_ERR_PROCESS_FAILED;

  // Written into the caller's own buffer, so it has to follow the last check that can refuse the
  // block.
  AddTinyDCToFloatBuf(Buf, perChannel * (Stereo ? 2 : 1));
  if (Stereo) {
    int32_t n = perChannel * 2;
    InterleavedStereoFloatToSplitStereoFloat(Buf, SRConvBufLt.data(), SRConvBufRt.data(), n);
  } else {
    std::memcpy(SRConvBufLt.data(), Buf, size_t(perChannel));
  }
  Queue(RunChain(perChannel, stretch));
  return Deliver(Buf, InputNumBytes, Stereo);
}

// Meant to be called until it returns false. Each call first tries to move more stretcher output
// into the queue, then delivers one block, so samples held back for lack of room follow in later
// calls.
bool TReSamplerCore::FinalOverflow(float* Buf, int32_t& InputNumBytes, bool Stereo) {
  if (!SettingsUsable || Stereo != IsStereo || !Buf) return false;
  if (Stretching() && !SRConvBufLt.empty()) {
    PrepareFlush();
    const int32_t flushBytes = std::max(StretchOutBytes(), 4);
    // Only when what the flush can give still fits the queue; the rest waits.
    if (int64_t(NumSampsInOverflowBuf) + OutputFramesBound(flushBytes / 4) <= int64_t(OverflowBufSizeSamps) &&
        EnsureWorkBuffers(flushBytes, 0)) {
      const int32_t got = FlushStretcher(SRConvBufLt.data(), IsStereo ? SRConvBufRt.data() : nullptr);
      if (got > 0) {
        const TTinyDCMark mark;
        AddTinyDCToFloatBuf(SRConvBufLt.data(), got);
        if (IsStereo) {
          // Rewinds the pattern so the right channel gets the same offsets as the left; otherwise
          // equal channels would drift apart.
          mark.Restore();
          AddTinyDCToFloatBuf(SRConvBufRt.data(), got);
        }
        Queue(RunChain(got, false));
      }
    }
  }
  if (NumSampsInOverflowBuf <= 0) {
    InputNumBytes = 0;
    return false;
  }
  // The result code is dropped because a short last block is normal here; InputNumBytes carries
  // its length.
  Deliver(Buf, InputNumBytes, Stereo);
  return true;
}

int32_t TReSamplerCore::ProcessMonoBuffer(float* InFloatPtr, int32_t& InputNumBytes) {
  return Process(InFloatPtr, InputNumBytes, false);
}

int32_t TReSamplerCore::ProcessInterleavedStereoBuffer(float* InFloatPtr, int32_t& InputNumBytes) {
  return Process(InFloatPtr, InputNumBytes, true);
}

bool TReSamplerCore::GetFinalOverflowMono(float* InFloatPtr, int32_t& InputNumBytes) {
  return FinalOverflow(InFloatPtr, InputNumBytes, false);
}

bool TReSamplerCore::GetFinalOverflowInterleavedStereo(float* InFloatPtr, int32_t& InputNumBytes) {
  return FinalOverflow(InFloatPtr, InputNumBytes, true);
}

}  // namespace vx

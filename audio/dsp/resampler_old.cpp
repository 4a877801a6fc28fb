#include "audio/dsp/resampler_old.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "audio/dsp/sample_conversion.h"

namespace vx {

namespace {

constexpr int64_t kMaxWorkBytes = int64_t(1) << 30;

bool GrowFloats(std::vector<float>& v, int64_t bytes) {
  if (bytes > kMaxWorkBytes) return false;
  const size_t n = size_t((bytes + 3) / 4);
  if (v.size() >= n) return true;
  try {
    v.assign(n, 0.0f);
  } catch (const std::bad_alloc&) {
    v.clear();
    return false;
  }
  return true;
}

void ResetStage(std::unique_ptr<TReSampleMono2X>& s) {
  if (s) s->Reset(s->SRCQuality, s->fResampleOrder, s->fResampleDirection, s->LPFiltScale, true);
}

}  // namespace

TResamplerOld::TResamplerOld(int32_t NewInSampRate, int32_t NewOutSampRate, int32_t NewSRCQuality,
                             double NewDurationRatio, int32_t NewStretchQuality, int32_t NewPitchShiftCents) {
  Reset(NewInSampRate, NewOutSampRate, NewSRCQuality, NewDurationRatio, NewStretchQuality, NewPitchShiftCents, false);
}

void TResamplerOld::Reset(int32_t NewInSampRate, int32_t NewOutSampRate, int32_t NewSRCQuality,
                          double NewDurationRatio, int32_t NewStretchQuality, int32_t NewPitchShiftCents,
                          bool ResetOnly) {
  if (ResetOnly) {
    for (int i = 0; i < kMaxResampleStages; ++i) {
      ResetStage(UpSamplerLt[i]);
      ResetStage(UpSamplerRt[i]);
      ResetStage(DnSamplerLt[i]);
      ResetStage(DnSamplerRt[i]);
    }
    if (HermiteLt) HermiteLt->Reset();
    if (HermiteRt) HermiteRt->Reset();
    FracDbl = LastValLt = LastValRt = 0.0;
    if (FastHalfBand12thOrderFiltLt) FastHalfBand12thOrderFiltLt->Reset(1.0, true);
    if (FastHalfBand12thOrderFiltRt) FastHalfBand12thOrderFiltRt->Reset(1.0, true);
    if (TimeStretchOld) TimeStretchOld->Reset(TimeStretchOld->SampRate, TimeStretchOld->DurationRatio, true);
    FinalLatencyByteCount = kLatencyNotComputed;
    return;
  }

  SRCQuality = std::clamp(NewSRCQuality, RESAMPLER_SRCQuality_FAST, RESAMPLER_SRCQuality_BEST);
  InSampRate = NewInSampRate;
  OutSampRate = NewOutSampRate;
  DurationRatio = NewDurationRatio;
  StretchQuality = NewStretchQuality;
  PitchShiftCents = NewPitchShiftCents;
  if (PitchShiftCents > 1300) PitchShiftCents -= 1200;
  if (PitchShiftCents < -1300) PitchShiftCents += 1200;
  DurationRatio = std::clamp(DurationRatio, 0.5, 4.0);  // NaN stays NaN and is refused below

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
  TimeStretchOld.reset();
  TimeStretchOldEnabled = false;
  LatencySamps = 0;
  LatencyMS = 0.0;
  FinalLatencyByteCount = kLatencyNotComputed;
  NumUpSamplers = NumDnSamplers = 0;
  ResampleDirection = 0;
  IntegralResample = true;
  OutVsInRateRatio = SampleInc = PitchShiftMul = 1.0;
  SettingsUsable = false;
  if (InSampRate <= 0 || OutSampRate <= 0 || !std::isfinite(DurationRatio)) return;

  // A pitch shift is a stretch by the inverse factor followed by a rate
  // change that restores the duration.
  if (PitchShiftCents != 0) {
    PitchShiftMul = 1.0 / SCPow(2.0, PitchShiftCents / 1200.0);
    const double shiftedRate = std::nearbyint(OutSampRate * PitchShiftMul);
    DurationRatio /= PitchShiftMul;
    // A shift so large that no rate or ratio is left is refused.
    if (!(shiftedRate >= 1.0 && shiftedRate <= 2.0e9) || !std::isfinite(DurationRatio) || !(DurationRatio > 0.0))
      return;
    OutSampRate = int32_t(shiftedRate);
  }
  if (DurationRatio != 1.0) {
    TimeStretchOldEnabled = true;
    TimeStretchOld = std::make_unique<TTimeStretchOld>(StretchQuality, InSampRate, DurationRatio);
    LatencySamps = int32_t(std::nearbyint(TimeStretchOld->LatencySamps * PitchShiftMul));
    LatencyMS = LatencySamps * 1000.0 / InSampRate;
  }

  const TResamplePlan plan = PlanResampleStages(InSampRate, OutSampRate, SRCQuality);
  OutVsInRateRatio = plan.OutVsInRateRatio;
  SampleInc = plan.SampleInc;
  ResampleDirection = plan.ResampleDirection;
  IntegralResample = plan.IntegralResample;
  NumUpSamplers = plan.NumUpSamplers;
  NumDnSamplers = plan.NumDnSamplers;
  const double upScale = plan.UpFilterScale, dnScale = plan.DnFilterScale;
  for (int i = 0; i < NumUpSamplers; ++i) {
    UpSamplerLt[i] = std::make_unique<TReSampleMono2X>(SRCQuality, i, 1, upScale);
    UpSamplerRt[i] = std::make_unique<TReSampleMono2X>(SRCQuality, i, 1, upScale);
  }
  for (int i = 0; i < NumDnSamplers; ++i) {
    DnSamplerLt[i] = std::make_unique<TReSampleMono2X>(SRCQuality, NumDnSamplers - 1 - i, -1, dnScale);
    DnSamplerRt[i] = std::make_unique<TReSampleMono2X>(SRCQuality, NumDnSamplers - 1 - i, -1, dnScale);
  }
  HermiteLt = std::make_unique<THermite4Interp>();
  HermiteRt = std::make_unique<THermite4Interp>();
  if (SRCQuality == RESAMPLER_SRCQuality_FAST && NumUpSamplers == 0 && !IntegralResample) {
    FastHalfBand12thOrderFiltLt = std::make_unique<THalfBand12thOrderFilter>(1.0);
    FastHalfBand12thOrderFiltRt = std::make_unique<THalfBand12thOrderFilter>(1.0);
  }
  SettingsUsable = true;
}

int32_t TResamplerOld::MinInBufSize(int32_t RequiredOutbufSize) const {
  if (!SettingsUsable) return 0;
  return (SCTruncToInteger(RequiredOutbufSize / DurationRatio / 8.0 * InSampRate / OutSampRate) + 1) * 8;
}

int32_t TResamplerOld::MinInBufSizePowerOfTwo(int32_t RequiredOutbufSize) const {
  const int32_t min = MinInBufSize(RequiredOutbufSize);
  int32_t p = 2;
  while (p < min && p < (1 << 30)) p *= 2;
  return p;
}

int32_t TResamplerOld::MaxOutBufSize(int32_t RequiredInBufSize) const {
  if (!SettingsUsable) return 0;
  return (SCTruncToInteger(RequiredInBufSize * DurationRatio / 8.0 * OutSampRate / InSampRate) - 1) * 8;
}

bool TResamplerOld::SetInOutBufSizes(int32_t InSize, int32_t OutSize) {
  if (!SettingsUsable || OutSize < 0 || InSize < MinInBufSize(OutSize)) return false;
  const int64_t queue =
      int64_t(OutSize) + (int64_t(SCTruncToInteger(OutVsInRateRatio * (InSize / 8) * DurationRatio)) + 3) * 8;
  if (queue > kMaxWorkBytes) return false;
  std::vector<float> lt, rt;
  try {
    lt.assign(size_t(queue / 4), 0.0f);
    rt.assign(size_t(queue / 4), 0.0f);
  } catch (const std::bad_alloc&) {
    return false;
  }
  fInbufSize = InSize;
  fOutbufSize = OutSize;
  fHalfOutbufSizeBytes = OutSize / 2;
  OverflowBufLt.swap(lt);
  OverflowBufRt.swap(rt);
  OverflowBufSizeBytes = int32_t(queue / 4 * 4);
  NumBytesInOverflowBuf = 0;
  return true;
}

int64_t TResamplerOld::OutputFramesBound(int64_t Frames) const {
  if (TimeStretchOldEnabled) Frames = int64_t(std::ceil(Frames * DurationRatio)) + 1;
  if (IntegralResample) return NumUpSamplers > 0 ? Frames << NumUpSamplers : (Frames >> NumDnSamplers) + 1;
  return int64_t(std::floor(Frames * OutVsInRateRatio)) + 3;
}

// Interpolator input and work sizes for a block of n bytes, per channel;
// never below the input.
bool TResamplerOld::GrowWorkBuffers(int32_t n, bool Stereo) {
  int64_t q;
  if (Stereo) {
    q = (!TimeStretchOldEnabled || DurationRatio <= 1.0)
            ? ((int64_t(n) << NumUpSamplers) + 8) / 2
            : (((int64_t(std::nearbyint(DurationRatio * n)) + 32) << NumUpSamplers) + 8) / 2;
  } else {
    q = TimeStretchOldEnabled
            ? ((std::max<int64_t>(int64_t(std::nearbyint(DurationRatio * n)), n) + 16) << NumUpSamplers) + 4
            : (int64_t(n) << NumUpSamplers) + 4;
  }
  const int64_t work = IntegralResample ? q : int64_t(std::nearbyint(q / SampleInc)) + (int64_t(8) << NumUpSamplers);
  if (!GrowFloats(SRConvBufLt, work) || (Stereo && !GrowFloats(SRConvBufRt, work))) return false;
  SRConvBufSizeBytes = int32_t(SRConvBufLt.size() * 4);
  if (!IntegralResample) {
    if (!GrowFloats(InterpolateBufLt, q + 4) || (Stereo && !GrowFloats(InterpolateBufRt, q + 4))) return false;
    InterpolateBufSizeBytes = int32_t(InterpolateBufLt.size() * 4);
  }
  return true;
}

bool TResamplerOld::ReserveStereoWorkBuffers(int32_t InSize) {
  return SettingsUsable && InSize > 0 && GrowWorkBuffers(InSize / 8 * 8, true);
}

void TResamplerOld::Process(float* Buf, int32_t& InputNumBytes, bool Stereo) {
  if (!SettingsUsable || !Buf || InputNumBytes < 1) return;
  if (ResampleDirection == 0 && !TimeStretchOldEnabled) return;
  const int32_t n = (InputNumBytes / (Stereo ? 8 : 4)) * (Stereo ? 8 : 4);
  int32_t m = Stereo ? n / 2 : n;  // bytes of one channel
  // Output that would not fit the queues: the block is left alone.
  if (int64_t(NumBytesInOverflowBuf) + OutputFramesBound(m / 4) * 4 > int64_t(OverflowBufSizeBytes)) return;

  if (!GrowWorkBuffers(n, Stereo)) return;

  AddTinyDCToFloatBuf(Buf, n);
  if (Stereo) {
    int32_t k = n;
    InterleavedStereoFloatToSplitStereoFloat(Buf, SRConvBufLt.data(), SRConvBufRt.data(), k);
  } else {
    std::memcpy(SRConvBufLt.data(), Buf, size_t(m));
  }
  const int channels = Stereo ? 2 : 1;
  std::vector<float>* conv[2] = {&SRConvBufLt, &SRConvBufRt};
  int32_t out = 0;
  if (IntegralResample) {
    if (TimeStretchOldEnabled) {
      if (Stereo)
        TimeStretchOld->StretchStereo(SRConvBufLt.data(), SRConvBufRt.data(), m);
      else
        TimeStretchOld->StretchMono(SRConvBufLt.data(), m);
    }
    if (Stereo) {
      // Both channels through each stage in one pass.
      out = m;
      for (int i = 0; i < NumUpSamplers; ++i)
        UpSamplerLt[i]->ProcessStereoBuffers(*UpSamplerRt[i], SRConvBufLt.data(), SRConvBufRt.data(), out);
      for (int i = 0; i < NumDnSamplers; ++i)
        DnSamplerLt[i]->ProcessStereoBuffers(*DnSamplerRt[i], SRConvBufLt.data(), SRConvBufRt.data(), out);
    } else {
      out = m;
      for (int i = 0; i < NumUpSamplers; ++i) UpSamplerLt[i]->ProcessMonoBuffer(SRConvBufLt.data(), out);
      for (int i = 0; i < NumDnSamplers; ++i) DnSamplerLt[i]->ProcessMonoBuffer(SRConvBufLt.data(), out);
    }
  } else {
    std::vector<float>* interp[2] = {&InterpolateBufLt, &InterpolateBufRt};
    for (int ch = 0; ch < channels; ++ch) std::memcpy(interp[ch]->data() + 1, conv[ch]->data(), size_t(m));
    if (TimeStretchOldEnabled) {
      if (Stereo)
        TimeStretchOld->StretchStereo(InterpolateBufLt.data() + 1, InterpolateBufRt.data() + 1, m);
      else
        TimeStretchOld->StretchMono(InterpolateBufLt.data() + 1, m);
    }
    THalfBand12thOrderFilter* pre[2] = {FastHalfBand12thOrderFiltLt.get(), FastHalfBand12thOrderFiltRt.get()};
    double* last[2] = {&LastValLt, &LastValRt};
    if (Stereo) {
      float* lt = InterpolateBufLt.data();
      float* rt = InterpolateBufRt.data();
      int32_t b = m;
      for (int i = 0; i < NumUpSamplers; ++i) UpSamplerLt[i]->ProcessStereoBuffers(*UpSamplerRt[i], lt + 1, rt + 1, b);
      if (pre[0] && pre[1]) FilterStereoFloatBufs(*pre[0], *pre[1], lt + 1, rt + 1, b);
      for (int ch = 0; ch < 2; ++ch) {
        float* in = interp[ch]->data();
        in[0] = float(*last[ch]);
        *last[ch] = in[b / 4];
      }
      // Both channels are read at one position.
      THermite4Interp::ResampleStereoFloatBufs(*HermiteLt, *HermiteRt, lt, rt, SRConvBufLt.data(),
                                               SRConvBufRt.data(), SampleInc, FracDbl, b);
      for (int i = 0; i < NumDnSamplers; ++i)
        DnSamplerLt[i]->ProcessStereoBuffers(*DnSamplerRt[i], SRConvBufLt.data(), SRConvBufRt.data(), b);
      out = b;
    } else {
      int32_t b = m;
      float* in = InterpolateBufLt.data();
      for (int i = 0; i < NumUpSamplers; ++i) UpSamplerLt[i]->ProcessMonoBuffer(in + 1, b);
      if (pre[0]) pre[0]->FilterMonoFloatBuf(in + 1, in + 1, b);
      in[0] = float(LastValLt);
      LastValLt = in[b / 4];
      HermiteLt->ResampleMonoFloatBuf(in, SRConvBufLt.data(), SampleInc, FracDbl, b);
      for (int i = 0; i < NumDnSamplers; ++i) DnSamplerLt[i]->ProcessMonoBuffer(SRConvBufLt.data(), b);
      out = b;
    }
  }
  const size_t at = size_t(NumBytesInOverflowBuf / 4);
  std::memcpy(OverflowBufLt.data() + at, SRConvBufLt.data(), size_t(out));
  if (Stereo) std::memcpy(OverflowBufRt.data() + at, SRConvBufRt.data(), size_t(out));
  NumBytesInOverflowBuf += out;
  Deliver(Buf, InputNumBytes, Stereo, false);
}

// Takes one block (or, unless FullOnly, what is held when less) from the
// front of the queues into the caller's buffer.
bool TResamplerOld::Deliver(float* Buf, int32_t& InputNumBytes, bool Stereo, bool FullOnly) {
  const int32_t unit = Stereo ? fHalfOutbufSizeBytes : fOutbufSize;
  const int32_t unitWhole = (unit / 4) * 4;
  if (FullOnly && NumBytesInOverflowBuf < unitWhole) {
    InputNumBytes = 0;
    return false;
  }
  const int32_t take = std::min(NumBytesInOverflowBuf, unitWhole);
  int32_t n = take;
  if (Stereo)
    SplitStereoFloatToInterleavedStereoFloat(OverflowBufLt.data(), OverflowBufRt.data(), Buf, n);
  else
    std::memcpy(Buf, OverflowBufLt.data(), size_t(take));
  InputNumBytes = n;
  const size_t rest = size_t(NumBytesInOverflowBuf - take) / 4;
  std::memmove(OverflowBufLt.data(), OverflowBufLt.data() + take / 4, rest * 4);
  if (Stereo) std::memmove(OverflowBufRt.data(), OverflowBufRt.data() + take / 4, rest * 4);
  NumBytesInOverflowBuf -= take;
  return true;
}

bool TResamplerOld::FinalOverflow(float* Buf, int32_t& InputNumBytes, bool Stereo) {
  if (!Buf) return false;
  if (FinalLatencyByteCount == kLatencyNotComputed)
    FinalLatencyByteCount = LatencySamps * (Stereo ? 8 : 4) - NumBytesInOverflowBuf;
  if (NumBytesInOverflowBuf > 0) return Deliver(Buf, InputNumBytes, Stereo, false);
  if (FinalLatencyByteCount < 1 || fInbufSize < 1 || !SettingsUsable) {
    FinalLatencyByteCount = kLatencyNotComputed;
    InputNumBytes = 0;
    return false;
  }
  // Push silence through so that what the stretcher still holds comes out.
  const int32_t n = (std::min(fInbufSize, FinalLatencyByteCount) + (Stereo ? 7 : 3)) / (Stereo ? 8 : 4) * (Stereo ? 8 : 4);
  std::memset(Buf, 0, size_t(n));
  FinalLatencyByteCount -= n;
  int32_t k = n;
  Process(Buf, k, Stereo);
  InputNumBytes = k == n && NumBytesInOverflowBuf == 0 ? 0 : k;
  return true;
}

void TResamplerOld::ProcessInterleavedStereoBuffer(float* InFloatPtr, int32_t& InputNumBytes) {
  Process(InFloatPtr, InputNumBytes, true);
}

void TResamplerOld::ProcessMonoBuffer(float* InFloatPtr, int32_t& InputNumBytes) {
  Process(InFloatPtr, InputNumBytes, false);
}

bool TResamplerOld::GetOverflowStereo(float* InFloatPtr, int32_t& InputNumBytes) {
  if (!InFloatPtr) return false;
  return Deliver(InFloatPtr, InputNumBytes, true, true);
}

bool TResamplerOld::GetOverflowMono(float* InFloatPtr, int32_t& InputNumBytes) {
  if (!InFloatPtr) return false;
  return Deliver(InFloatPtr, InputNumBytes, false, true);
}

bool TResamplerOld::GetFinalOverflowStereo(float* InFloatPtr, int32_t& InputNumBytes) {
  return FinalOverflow(InFloatPtr, InputNumBytes, true);
}

bool TResamplerOld::GetFinalOverflowMono(float* InFloatPtr, int32_t& InputNumBytes) {
  return FinalOverflow(InFloatPtr, InputNumBytes, false);
}

int32_t TResamplerOld::GetLatency(double& TheLatencyMS) const {
  TheLatencyMS = LatencyMS;
  return LatencySamps;
}

}  // namespace vx

/*
 * Converts float blocks between sample rates, stretching them first when duration or pitch asks
 * for it. Reset plans the stages and SetInOutBufSizes then allocates one output queue per channel,
 * which must happen before blocks are processed. Process splits a block into channels, stretches
 * and resamples it, appends the result to the queues and hands back one block from their front.
 * GetOverflow calls fetch further full blocks, and GetFinalOverflow calls empty the queues and
 * push silence through at the end of the stream.
 */
#include "audio/dsp/resampler_old.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "audio/dsp/sample_conversion.h"

namespace vx {

namespace {

// Upper limit for one channel's queue, 1 GiB, which keeps its byte count within int32_t.
constexpr int64_t kMaxWorkBytes = int64_t(1) << 30;

}  // namespace

TResamplerOld::TResamplerOld(int32_t NewInSampRate, int32_t NewOutSampRate, int32_t NewSRCQuality,
                             double NewDurationRatio, int32_t NewStretchQuality, int32_t NewPitchShiftCents) {
  Reset(NewInSampRate, NewOutSampRate, NewSRCQuality, NewDurationRatio, NewStretchQuality, NewPitchShiftCents, false);
}

void TResamplerOld::Reset(int32_t NewInSampRate, int32_t NewOutSampRate, int32_t NewSRCQuality,
                          double NewDurationRatio, int32_t NewStretchQuality, int32_t NewPitchShiftCents,
                          bool ResetOnly) {
  // The other arguments are ignored here. The stretcher restarts with its own rate and ratio, and
  // the next drain works out its latency again.
  if (ResetOnly) {
    ResetStageState();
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
  // Shifts beyond 1300 cents are brought one octave nearer, once: 1500 becomes 300, while 1300
  // stays.
  if (PitchShiftCents > 1300) PitchShiftCents -= 1200;
  if (PitchShiftCents < -1300) PitchShiftCents += 1200;
  DurationRatio = std::clamp(DurationRatio, 0.5, 4.0);  // NaN stays NaN and is refused below

  // All derived state is cleared before the checks below, so a refused reset leaves no old stages
  // or stretcher in use.
  ClearStages();
  TimeStretchOld.reset();
  TimeStretchOldEnabled = false;
  LatencySamps = 0;
  LatencyMS = 0.0;
  FinalLatencyByteCount = kLatencyNotComputed;
  OutVsInRateRatio = SampleInc = PitchShiftMul = 1.0;
  SettingsUsable = false;
  if (InSampRate <= 0 || OutSampRate <= 0 || !std::isfinite(DurationRatio)) return;

  // A pitch shift is a stretch by the inverse factor followed by a rate
  // change that restores the duration.
  if (PitchShiftCents != 0) {
    // For +1200 cents the factor is 0.5. At 48000 in and out, the ratio goes from 1.0 to 2.0 and
    // the output rate to 24000, so 1000 frames become 2000 and then 1000 again, an octave higher.
    PitchShiftMul = 1.0 / SCPow(2.0, PitchShiftCents / 1200.0);
    const double shiftedRate = std::nearbyint(OutSampRate * PitchShiftMul);
    DurationRatio /= PitchShiftMul;
    // A shift so large that no rate or ratio is left is refused.
    if (!(shiftedRate >= 1.0 && shiftedRate <= 2.0e9) || !std::isfinite(DurationRatio) || !(DurationRatio > 0.0))
      return;
    // From here on OutSampRate is the shifted rate, not the one requested; the size formulas rely
    // on it together with the adjusted DurationRatio.
    OutSampRate = int32_t(shiftedRate);
  }
  // Stretch and pitch can cancel out: ratio 0.5 with +1200 cents gives 1.0, and the rate change
  // alone does the work.
  if (DurationRatio != 1.0) {
    TimeStretchOldEnabled = true;
    TimeStretchOld = std::make_unique<TTimeStretchOld>(StretchQuality, InSampRate, DurationRatio);
    LatencySamps = int32_t(std::nearbyint(TimeStretchOld->LatencySamps * PitchShiftMul));
    LatencyMS = LatencySamps * 1000.0 / InSampRate;
  }

  BuildStages(PlanResampleStages(InSampRate, OutSampRate, SRCQuality), true);
  SettingsUsable = true;
}

int32_t TResamplerOld::MinInBufSize(int32_t RequiredOutbufSize) const {
  if (!SettingsUsable) return 0;
  // Sizes are in stereo frames of 8 bytes, with one frame added after truncation. For 4096 bytes
  // out, ratio 1.0 and 44100 to 48000, 470.4 frames become 471, or 3768 bytes.
  return (SCTruncToInteger(RequiredOutbufSize / DurationRatio / 8.0 * InSampRate / OutSampRate) + 1) * 8;
}

int32_t TResamplerOld::MinInBufSizePowerOfTwo(int32_t RequiredOutbufSize) const {
  const int32_t min = MinInBufSize(RequiredOutbufSize);
  // 3768 gives 4096, and unusable settings give 2. The limit stops the doubling before int32_t
  // overflows.
  int32_t p = 2;
  while (p < min && p < (1 << 30)) p *= 2;
  return p;
}

int32_t TResamplerOld::MaxOutBufSize(int32_t RequiredInBufSize) const {
  if (!SettingsUsable) return 0;
  // The opposite rounding of MinInBufSize, one frame fewer: 3768 bytes at 44100 to 48000 give
  // 512.65 frames, so 511 are promised, or 4088 bytes.
  return (SCTruncToInteger(RequiredInBufSize * DurationRatio / 8.0 * OutSampRate / InSampRate) - 1) * 8;
}

bool TResamplerOld::SetInOutBufSizes(int32_t InSize, int32_t OutSize) {
  if (!SettingsUsable || OutSize < 0 || InSize < MinInBufSize(OutSize)) return false;
  // Room for one output block plus what one input block yields, with three spare frames. The sum
  // counts interleaved bytes, yet each channel gets that much.
  const int64_t queue =
      int64_t(OutSize) + (int64_t(SCTruncToInteger(OutVsInRateRatio * (InSize / 8) * DurationRatio)) + 3) * 8;
  if (queue > kMaxWorkBytes) return false;
  // Both queues are allocated in locals and swapped in only once nothing can fail, so a failure
  // leaves the old ones working.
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
  // Success discards any output still queued.
  NumBytesInOverflowBuf = 0;
  return true;
}

// Upper estimate of the frames per channel a block yields, which lets Process refuse it before
// changing anything. With two upsamplers 100 frames give 400; with one downsampler 101 frames give
// 51.
int64_t TResamplerOld::OutputFramesBound(int64_t Frames) const {
  if (TimeStretchOldEnabled) Frames = int64_t(std::ceil(Frames * DurationRatio)) + 1;
  if (IntegralResample) return NumUpSamplers > 0 ? Frames << NumUpSamplers : (Frames >> NumDnSamplers) + 1;
  return int64_t(std::floor(Frames * OutVsInRateRatio)) + 3;
}

// Interpolator input and work sizes for a block of n bytes, per channel;
// never below the input.
bool TResamplerOld::GrowWorkBuffers(int32_t n, bool Stereo) {
  // Bytes of one channel, with room for the growth through the upsamplers. A stereo block of 4096
  // bytes, one upsampler and no stretch need (8192 + 8) / 2 = 4100. Ratios up to 1.0 are sized by
  // the input, which is then the longer side.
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
  // Without whole 2x steps the output length follows SampleInc: q of 4100 with an increment of 0.5
  // and one upsampler asks for 8200 + 16 bytes.
  const int64_t work = IntegralResample ? q : int64_t(std::nearbyint(q / SampleInc)) + (int64_t(8) << NumUpSamplers);
  if (!GrowFloatBuffer(SRConvBufLt, work) || (Stereo && !GrowFloatBuffer(SRConvBufRt, work))) return false;
  SRConvBufSizeBytes = int32_t(SRConvBufLt.size() * 4);
  if (!IntegralResample) {
    // The 4 extra bytes cover the one-float offset at which Process places the samples.
    if (!GrowFloatBuffer(InterpolateBufLt, q + 4) || (Stereo && !GrowFloatBuffer(InterpolateBufRt, q + 4))) return false;
    InterpolateBufSizeBytes = int32_t(InterpolateBufLt.size() * 4);
  }
  return true;
}

bool TResamplerOld::ReserveStereoWorkBuffers(int32_t InSize) {
  return SettingsUsable && InSize > 0 && GrowWorkBuffers(InSize / 8 * 8, true);
}

void TResamplerOld::Process(float* Buf, int32_t& InputNumBytes, bool Stereo) {
  if (!SettingsUsable || !Buf || InputNumBytes < 1) return;
  // Nothing to convert or stretch: the block stays as it is and bypasses the queues.
  if (ResampleDirection == 0 && !TimeStretchOldEnabled) return;
  // A partial frame at the end is dropped: 4099 stereo bytes count as 4096, 2048 per channel.
  const int32_t n = (InputNumBytes / (Stereo ? 8 : 4)) * (Stereo ? 8 : 4);
  int32_t m = Stereo ? n / 2 : n;  // bytes of one channel
  // Output that would not fit the queues: the block is left alone.
  if (int64_t(NumBytesInOverflowBuf) + OutputFramesBound(m / 4) * 4 > int64_t(OverflowBufSizeBytes)) return;

  // Must precede AddTinyDCToFloatBuf, the first write to Buf, or a block refused for lack of
  // memory would come back altered.
  if (!GrowWorkBuffers(n, Stereo)) return;

  AddTinyDCToFloatBuf(Buf, n);
  if (Stereo) {
    int32_t k = n;
    InterleavedStereoFloatToSplitStereoFloat(Buf, SRConvBufLt.data(), SRConvBufRt.data(), k);
  } else {
    std::memcpy(SRConvBufLt.data(), Buf, size_t(m));
  }
  // The stretch comes before the rate conversion; m becomes the stretched length.
  auto stretch = [&](float* Lt, float* Rt) {
    if (!TimeStretchOldEnabled) return;
    if (Stereo)
      TimeStretchOld->StretchStereo(Lt, Rt, m);
    else
      TimeStretchOld->StretchMono(Lt, m);
  };
  int32_t out = 0;
  if (IntegralResample) {
    stretch(SRConvBufLt.data(), SRConvBufRt.data());
    out = RunStages(m, Stereo);
  } else {
    // The samples start at index 1 here, and the stretch below must use the same offset. The
    // interpolated result ends up in the SRConv buffers, as it does on the integral path.
    std::memcpy(InterpolateBufLt.data() + 1, SRConvBufLt.data(), size_t(m));
    if (Stereo) std::memcpy(InterpolateBufRt.data() + 1, SRConvBufRt.data(), size_t(m));
    stretch(InterpolateBufLt.data() + 1, InterpolateBufRt.data() + 1);
    out = RunInterpolated(m, Stereo);
  }
  // Appends behind what is already queued; the check against OutputFramesBound has made sure of
  // the room.
  const size_t at = size_t(NumBytesInOverflowBuf / 4);
  std::memcpy(OverflowBufLt.data() + at, SRConvBufLt.data(), size_t(out));
  if (Stereo) std::memcpy(OverflowBufRt.data() + at, SRConvBufRt.data(), size_t(out));
  NumBytesInOverflowBuf += out;
  // Less than a full block may come back, even 0 bytes, while the queues are still filling.
  Deliver(Buf, InputNumBytes, Stereo, false);
}

// Takes one block (or, unless FullOnly, what is held when less) from the
// front of the queues into the caller's buffer.
bool TResamplerOld::Deliver(float* Buf, int32_t& InputNumBytes, bool Stereo, bool FullOnly) {
  // Queue lengths count one channel, so a stereo block takes half the output size from each queue.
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
  // The remainder moves to the front, so the queues start at index 0 again; the ranges may
  // overlap, hence memmove.
  std::memmove(OverflowBufLt.data(), OverflowBufLt.data() + take / 4, rest * 4);
  if (Stereo) std::memmove(OverflowBufRt.data(), OverflowBufRt.data() + take / 4, rest * 4);
  NumBytesInOverflowBuf -= take;
  return true;
}

bool TResamplerOld::FinalOverflow(float* Buf, int32_t& InputNumBytes, bool Stereo) {
  if (!Buf) return false;
  // Set once per drain and then counted down by each block of silence. In mono, 1000 samples of
  // latency with 2048 bytes queued leave 1952 bytes to push.
  if (FinalLatencyByteCount == kLatencyNotComputed)
    FinalLatencyByteCount = LatencySamps * (Stereo ? 8 : 4) - NumBytesInOverflowBuf;
  // Queued output goes first; silence is pushed only once the queues are empty.
  if (NumBytesInOverflowBuf > 0) return Deliver(Buf, InputNumBytes, Stereo, false);
  // The drain is over. Restoring the marker lets the next drain start from a fresh count.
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
  // True can come with a count of 0, so callers must loop until false, not until a count of zero.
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
  // A remainder shorter than a block stays queued for the final drain.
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

// Both values are 0 unless Reset made a stretcher; the rate stages are not counted.
int32_t TResamplerOld::GetLatency(double& TheLatencyMS) const {
  TheLatencyMS = LatencyMS;
  return LatencySamps;
}

}  // namespace vx

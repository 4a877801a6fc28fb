/*
 * Lets 16-bit audio pass through the float converter inherited from TReSamplerCore. A caller asks
 * GetShortInputBytesNeeded for the input size, feeds blocks through a Proc call and ends with the
 * matching GetFinalOverflow call until it returns false. Mono and stereo share ProcShort and
 * FinalShort, which both work in the scratch buffer ShortToFloatBuf.
 */
#include "audio/dsp/resampler_simple.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "audio/dsp/sample_conversion.h"

namespace vx {

TReSamplerSimple::TReSamplerSimple(int32_t NewInSampRate, int32_t NewOutSampRate, int32_t NewSRCQuality,
                                   int32_t NewOutbufsizeSampFrames, bool NewIsStereo) {
  Reset(NewInSampRate, NewOutSampRate, NewSRCQuality, NewOutbufsizeSampFrames, NewIsStereo, false);
}

void TReSamplerSimple::Reset(int32_t NewInSampRate, int32_t NewOutSampRate, int32_t NewSRCQuality,
                             int32_t NewOutbufsizeSampFrames, bool NewIsStereo, bool ResetOnly) {
  // Only the signal state is cleared; the other arguments are ignored.
  if (ResetOnly) {
    ResetConverterState();
    return;
  }
  OutBufSizeSampFrames = NewOutbufsizeSampFrames;
  SettingsUsable = BuildConverter(NewInSampRate, NewOutSampRate, NewSRCQuality, NewIsStereo);
  SetOutBufSizeSamps(NewOutbufsizeSampFrames);
}

void TReSamplerSimple::SimpleReset() {
  Reset(InSampRate, OutSampRate, SRCQuality, OutBufSizeSampFrames, IsStereo, true);
}

int32_t TReSamplerSimple::GetShortInputBytesNeeded(int32_t OutBufNumBytes) {
  // A 16-bit frame is 4 bytes in stereo and 2 in mono: 4096 stereo bytes are 1024 output frames,
  // and an answer of 941 input frames means 3764 bytes.
  return IsStereo ? 4 * GetInputFramesNeeded(OutBufNumBytes / 4) : 2 * GetInputFramesNeeded(OutBufNumBytes / 2);
}

bool TReSamplerSimple::GrowShortToFloat(int64_t Bytes) {
  // The limit keeps the size within int32_t.
  if (Bytes > (int64_t(1) << 30)) return false;
  if (int64_t(ShortToFloatBuf.size()) * 4 >= Bytes) return true;
  try {
    // Rounds up to whole floats, so 4101 bytes take 1026. Old contents are lost, which is harmless
    // because each call fills the buffer anew.
    ShortToFloatBuf.assign(size_t((Bytes + 3) / 4), 0.0f);
  } catch (const std::bad_alloc&) {
    ShortToFloatBuf.clear();
    ShortToFloatBufSizeBytes = 0;
    return false;
  }
  ShortToFloatBufSizeBytes = int32_t(ShortToFloatBuf.size() * 4);
  return true;
}

int32_t TReSamplerSimple::ProcShort(const int16_t* In, int16_t* Out, int32_t& InputNumBytes, bool Stereo) {
  // Mono calls need a mono converter and stereo calls a stereo one; a mismatch fails with output
  // and count untouched.
  if (!SettingsUsable || Stereo != IsStereo || !In || !Out) return RESAMPLER_ERR_PROCESS_FAILED;
  if (InputNumBytes <= 0) return RESAMPLER_ERR_PROCESSING_NOT_NECESSARY;
  if (ResampleDirection == 0) {
    // Despite the return code, Out holds the audio afterwards. The buffers may overlap, hence
    // memmove.
    if (In != Out) std::memmove(Out, In, size_t(InputNumBytes));
    return RESAMPLER_ERR_PROCESSING_NOT_NECESSARY;
  }
  const int32_t frame = Stereo ? 4 : 2;
  int64_t b = int64_t(InputNumBytes) + 16;
  // Upsampled output outgrows the input, so the size is scaled in whole frames. For 4096 stereo
  // bytes at ratio 2, 4112 bytes are 1028 frames, which become 2056 frames or 8224 bytes, then
  // 16448 as float.
  if (ResampleDirection > 0) b = int64_t(std::nearbyint(double(b / frame) * OutVsInRateRatio)) * frame;
  b *= 2;
  // The float buffer also receives the delivered block, which may be larger
  // than the input when the queue already holds output.
  b = std::max<int64_t>(b, int64_t(OutBufSizeMonoBytes) * (Stereo ? 2 : 1));
  if (!GrowShortToFloat(b)) return RESAMPLER_ERR_PROCESS_FAILED;
  // n changes unit on the way: 1002 stereo bytes are cut to 1000, become 2000 float bytes, then
  // the delivered float bytes, and finally 16-bit bytes again for InputNumBytes.
  int32_t n = (InputNumBytes / frame) * frame;
  ShortToFloat(In, ShortToFloatBuf.data(), n);
  const int32_t result = Stereo ? ProcessInterleavedStereoBuffer(ShortToFloatBuf.data(), n)
                                : ProcessMonoBuffer(ShortToFloatBuf.data(), n);
  if (result == RESAMPLER_ERR_PROCESS_FAILED) return result;  // output left alone
  FloatToShort(ShortToFloatBuf.data(), Out, n);
  InputNumBytes = n;
  return result;
}

int32_t TReSamplerSimple::ProcMonoShort_IO(const int16_t* InShortPtr, int16_t* OutShortPtr, int32_t& InputNumBytes) {
  return ProcShort(InShortPtr, OutShortPtr, InputNumBytes, false);
}

int32_t TReSamplerSimple::ProcInterleavedStereoBufShort_IO(const int16_t* InShortPtr, int16_t* OutShortPtr,
                                                           int32_t& InputNumBytes) {
  return ProcShort(InShortPtr, OutShortPtr, InputNumBytes, true);
}

bool TReSamplerSimple::FinalShort(int16_t* Out, int32_t& InputNumBytes, bool Stereo) {
  // Failing here leaves InputNumBytes unchanged, whereas a finished drain sets it to 0.
  if (!Out || !GrowShortToFloat(int64_t(OutBufSizeMonoBytes) * (Stereo ? 2 : 1))) return false;
  int32_t n = 0;
  const bool got = Stereo ? GetFinalOverflowInterleavedStereo(ShortToFloatBuf.data(), n)
                          : GetFinalOverflowMono(ShortToFloatBuf.data(), n);
  if (!got) {
    InputNumBytes = 0;
    return false;
  }
  FloatToShort(ShortToFloatBuf.data(), Out, n);
  InputNumBytes = n;
  return true;
}

bool TReSamplerSimple::GetFinalOverflowMonoShort(int16_t* OutShortPtr, int32_t& InputNumBytes) {
  return FinalShort(OutShortPtr, InputNumBytes, false);
}

bool TReSamplerSimple::GetFinalOverflowInterleavedStereoShort(int16_t* OutShortPtr, int32_t& InputNumBytes) {
  return FinalShort(OutShortPtr, InputNumBytes, true);
}

}  // namespace vx

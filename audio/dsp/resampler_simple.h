#pragma once
// The rate converter of the newer resampler without the stretcher, with
// 16-bit calls that convert to float, resample and convert back. Building a
// generated audio track uses it to bring the generator's audio to the song's
// rate, block by block, on one thread.
#include <cstdint>
#include <vector>

#include "audio/dsp/resampler_core.h"

namespace vx {

class TReSamplerSimple : public TReSamplerCore {
 public:
  TReSamplerSimple(int32_t NewInSampRate, int32_t NewOutSampRate, int32_t NewSRCQuality,
                   int32_t NewOutbufsizeSampFrames, bool NewIsStereo);
  void Reset(int32_t NewInSampRate, int32_t NewOutSampRate, int32_t NewSRCQuality, int32_t NewOutbufsizeSampFrames,
             bool NewIsStereo, bool ResetOnly);
  void SimpleReset();
  // Bytes of 16-bit input for OutBufNumBytes bytes of 16-bit output.
  int32_t GetShortInputBytesNeeded(int32_t OutBufNumBytes);
  // InputNumBytes counts 16-bit bytes in and out. In and out may be the same
  // buffer, which must then hold the larger of the input and one output block.
  int32_t ProcMonoShort_IO(const int16_t* InShortPtr, int16_t* OutShortPtr, int32_t& InputNumBytes);
  int32_t ProcInterleavedStereoBufShort_IO(const int16_t* InShortPtr, int16_t* OutShortPtr, int32_t& InputNumBytes);
  bool GetFinalOverflowMonoShort(int16_t* OutShortPtr, int32_t& InputNumBytes);
  bool GetFinalOverflowInterleavedStereoShort(int16_t* OutShortPtr, int32_t& InputNumBytes);

  std::vector<float> ShortToFloatBuf;
  int32_t ShortToFloatBufSizeBytes = 0;

 private:
  int32_t ProcShort(const int16_t* In, int16_t* Out, int32_t& InputNumBytes, bool Stereo);
  bool FinalShort(int16_t* Out, int32_t& InputNumBytes, bool Stereo);
  bool GrowShortToFloat(int64_t Bytes);
};

}  // namespace vx

#pragma once
// 4-point, third-order Hermite interpolation of a mono float stream read at
// a fractional step: the fractional part of every rate conversion. Adds a
// fixed delay of two input samples. One stream on one thread.
#include <cstdint>

namespace vx {

class THermite4Interp {
 public:
  THermite4Interp();
  void Reset();  // starts a new stream
  // InBuf holds at index 0 the last input sample of the previous block, then
  // the new block; InputNumBytes is the new block's length on entry and the
  // bytes written to OutBuf on return (OutBuf holds at least
  // InputNumBytes / SampleInc + 1 samples). FracDbl carries the read position
  // between blocks. A step of 0 or less writes nothing.
  void ResampleMonoFloatBuf(const float* InBuf, float* OutBuf, double SampleInc, double& FracDbl,
                            int32_t& InputNumBytes);

  // Lt on the left channel and Rt on the right, read at one position: what
  // two ResampleMonoFloatBuf calls from the same FracDbl give, in one pass.
  static void ResampleStereoFloatBufs(THermite4Interp& Lt, THermite4Interp& Rt, const float* LtIn, const float* RtIn,
                                      float* LtOut, float* RtOut, double SampleInc, double& FracDbl,
                                      int32_t& InputNumBytes);

  double x_m1 = 0, x_0 = 0, x_1 = 0, x_2 = 0;  // input points carried between blocks
  double c = 0, v = 0, w = 0, a = 0, b_neg = 0;  // polynomial terms of the last output
  int32_t TmpTrunc = 0;  // integer part of the read position (full range)
  double frac_pos = 0;
};

}  // namespace vx

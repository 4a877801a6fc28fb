#pragma once
// Band splitters for mono float blocks: cascaded fourth-order biquad
// crossovers split a block into bands, and merging adds the bands back into
// the block. Buffers only grow (when a longer block arrives). Lengths are in
// bytes. One stream on one thread.
#include <cstdint>
#include <vector>

#include "audio/dsp/biquad_filter.h"

namespace vx {

// Two to four bands, crossovers at Hi (1), Mid (2) and Lo (3).
class TBandSplitter {
 public:
  TBandSplitter(int32_t NewNumBands, int32_t NewSampRate, double NewXOverFreqLo, double NewXOverFreqMid,
                double NewXOverFreqHi);
  // Sets the crossovers, or with ResetOnly only clears their histories.
  void Reset(int32_t NewSampRate, double NewXOverFreqLo, double NewXOverFreqMid, double NewXOverFreqHi,
             bool ResetOnly);
  // Grows the band buffers to the block (zero-filled); false when memory runs out.
  bool SetupBuffers(int32_t InputNumBytes);
  void SplitBuffer(const float* InFloatPtr, int32_t& InputNumBytes);
  // Writes the sum of the bands into the block; the length is limited to
  // BufSizeBytes.
  void MergeBuffer(float* InFloatPtr, int32_t& InputNumBytes);

  int32_t NumBands = 2;
  TRBJFilt HP_1_1, HP_1_2, LP_1_1, LP_1_2;
  TRBJFilt HP_2_1, HP_2_2, LP_2_1, LP_2_2;
  TRBJFilt HP_3_1, HP_3_2, LP_3_1, LP_3_2;
  std::vector<float> Hi_Buf, HiMid_Buf, LoMid_Buf, Lo_Buf;
  int32_t BufSizeBytes = 0;
};

// Eight octave-spaced bands, crossovers from 6,400 Hz down to 100 Hz; each
// GTn_Buf holds the band above n Hz and below the next higher crossover.
class TEightBandSplitter {
 public:
  explicit TEightBandSplitter(int32_t NewSampRate);
  void Reset(int32_t NewSampRate, bool ResetOnly);
  bool SetupBuffers(int32_t InputNumBytes);
  void SplitBuffer(const float* InFloatPtr, int32_t& InputNumBytes);
  // Merging changes the band buffers.
  void MergeBuffer(float* InFloatPtr, int32_t& InputNumBytes);

  TRBJFilt HP6400_1, HP6400_2, LP6400_1, LP6400_2;
  TRBJFilt HP3200_1, HP3200_2, HP3200_M_1, HP3200_M_2, LP3200_1, LP3200_2;
  TRBJFilt HP1600_1, HP1600_2, HP1600_M_1, HP1600_M_2, LP1600_1, LP1600_2;
  TRBJFilt HP800_1, HP800_2, HP800_M_1, HP800_M_2, LP800_1, LP800_2;
  TRBJFilt HP400_1, HP400_2, HP400_M_1, HP400_M_2, LP400_1, LP400_2;
  TRBJFilt HP200_1, HP200_2, HP200_M_1, HP200_M_2, LP200_1, LP200_2;
  TRBJFilt HP100_1, HP100_2, HP100_M_1, HP100_M_2, LP100_1, LP100_2;
  std::vector<float> GT6400_Buf, GT3200_Buf, GT1600_Buf, GT800_Buf, GT400_Buf, GT200_Buf, GT100_Buf, GT20_Buf;
  int32_t BufSizeBytes = 0;
};

}  // namespace vx

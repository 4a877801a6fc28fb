/*
 * Declares the detector record and the calls that drive it. Create it with New, set both inputs,
 * the pitch and the output pointer, adjust the parameters, then call Process once per frame and
 * Free at the end. The record owns its rings, work arrays and processing blocks, while the signal,
 * pitch and output memory stays with the caller.
 */
#pragma once
// Voicing detector: once per class interval it classes the sung signal as
// silence (0), unvoiced (1) or voiced (2, 3).
#include <cstdint>

#include "harmony/biquad_fft.h"
#include "harmony/feature_blocks.h"
#include "harmony/ring_buffer.h"

namespace vx {

// A ring must be longer than the largest read delay. With the default PitchDelay of 320 and frames
// of 16 and 4 that is 635 samples here and 158 in the low-rate ring.
constexpr int32_t RPL_VOICING_HI_RING = 1024;
constexpr int32_t RPL_VOICING_HI_WINDOW = 512;
constexpr int32_t RPL_VOICING_LO_RING = 256;
constexpr int32_t RPL_VOICING_LO_WINDOW = 128;

struct rpl_SPACE_VoicingDetector {
  const double* InputHi;
  int32_t HiLength;
  const double* InputLo;
  int32_t LoLength;
  const double* Pitch;  // period in samples at the high rate
  int32_t* Output;

  int32_t ClassInterval;
  int32_t PitchDelay;
  int32_t OutputFrameOffset;
  double EnergyThreshold;  // dB
  int32_t ForceTransition;
  double TransitionThreshold;
  int32_t SegmentLength;
  int32_t NumFeatures, NumVectors, NumClasses;
  double BiasWeight;

  rpl_CB_Write* HiWriter;
  rpl_CB_Write* LoWriter;
  rpl_CB_Read* HiReader;
  rpl_CB_Read* LoReader;
  rpl_RealFFT* FFT;
  rpl_NormMinMax* Normaliser;
  rpl_BayesianDistance* Distance;

  double* HiRing;
  double* LoRing;
  double* HiDelays;
  double* LoDelays;
  double* HiFrame;
  double* LoFrame;
  double* Window;
  double* Spectrum;
  double* BandWeights;  // 255 entries, bins 1..254 used
  double* Segment;
  // Clamped features, then overwritten with their scaled values; BandRatio and AveragedCorrelation
  // keep the raw ones.
  double Features[2];
  double ClassDistances[3];
  int32_t HiWriteIndex, LoWriteIndex;

  int32_t TransitionFlag;
  double FrameEnergy;
  double BandRatio;
  double AveragedCorrelation;
  double LastCorrelations[2];  // [0] older, [1] newer
  // Last decision, 1 to 3, taken before the energy test; 0 is never stored by Process.
  int32_t PreviousClass;
  int32_t ProcessCount;
  // High-rate samples left until the next decision; a decision is made when it is 0.
  int32_t Countdown;
  int32_t FramesPerInterval;
  bool Started;
};

rpl_SPACE_VoicingDetector* rpl_SPACE_VoicingDetectorNew();
void rpl_SPACE_VoicingDetectorFree(rpl_SPACE_VoicingDetector* v);
int rpl_SPACE_VoicingDetectorInitDefinedParameters(rpl_SPACE_VoicingDetector* v);
int rpl_SPACE_VoicingDetectorSetInputHiRatePtr(rpl_SPACE_VoicingDetector* v, const double* input, int32_t n);
int rpl_SPACE_VoicingDetectorSetInputLoRatePtr(rpl_SPACE_VoicingDetector* v, const double* input, int32_t n);
int rpl_SPACE_VoicingDetectorSetPitchPtr(rpl_SPACE_VoicingDetector* v, const double* pitch);
int rpl_SPACE_VoicingDetectorSetOutputPtr(rpl_SPACE_VoicingDetector* v, int32_t* output);
int rpl_SPACE_VoicingDetectorSetClassInterval(rpl_SPACE_VoicingDetector* v, int32_t n);
int rpl_SPACE_VoicingDetectorSetOutputFrameOffset(rpl_SPACE_VoicingDetector* v, int32_t n);
int rpl_SPACE_VoicingDetectorSetPitchDelay(rpl_SPACE_VoicingDetector* v, int32_t n);
int rpl_SPACE_VoicingDetectorSetUVtoVparams(rpl_SPACE_VoicingDetector* v, int32_t force, double threshold);
int rpl_SPACE_VoicingDetectorSetEnergyThreshold(rpl_SPACE_VoicingDetector* v, double dB);
int rpl_SPACE_VoicingDetectorProcess(rpl_SPACE_VoicingDetector* v);

}  // namespace vx

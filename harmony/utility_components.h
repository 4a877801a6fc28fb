/*
 * Declares three components as plain structs with free functions: a table lookup over breakpoints,
 * a random generator with a filter behind it, and a mixer from many inputs to a left and a right
 * output. Each is created by its New function, set up through its setters, run by its Process call
 * and released by its Free function. They nest: the mixer holds a generator in Dither, and the
 * generator holds an rpl_Biquad in Filter. Blocks and parameters are passed as bare pointers,
 * which carry no length of their own.
 */
#pragma once
// Breakpoint lookup table, filtered random generator and stereo mixer of the
// harmony engine.
#include <cstdint>

#include "harmony/biquad_fft.h"

namespace vx {

struct rpl_LookupTable {
  const double* Input;
  int32_t Count;
  double* Output;
  int32_t NumBreakpoints;
  double* X;
  double* Y;
  double* Slope;
  int32_t EndMode;  // 0 extends the end slopes, 1 holds the end values
};

rpl_LookupTable* rpl_LookupTableSetNew();
void rpl_LookupTableFree(rpl_LookupTable* t);
int rpl_LookupTableInitDefinedParameters(rpl_LookupTable* t);
int rpl_LookupTableSetInputPortPointer(rpl_LookupTable* t, const double* values, int32_t count);
int rpl_LookupTableSetOutputPortPointer(rpl_LookupTable* t, double* values);
int rpl_LookupTableSetBreakpoints(rpl_LookupTable* t, const double* x, const double* y, int32_t n);
int rpl_LookupTableSetEndMode(rpl_LookupTable* t, int32_t mode);
int rpl_LookupTableProcess(rpl_LookupTable* t);

struct rpl_FilteredRandom {
  int32_t Count;  // values per call
  double* Output;
  double* Raw;    // the values before the filter
  uint32_t Register;
  int32_t Bits;
  uint32_t Mask;
  double Scale;
  int32_t Signed;
  int32_t DecimationFactor;
  int32_t DecimationCounter;
  rpl_Biquad* Filter;
  int32_t CallCount;
};

rpl_FilteredRandom* rpl_FilteredRandomNew(int32_t n);
void rpl_FilteredRandomFree(rpl_FilteredRandom* r);
int rpl_FilteredRandomInitDefinedParameters(rpl_FilteredRandom* r);
int rpl_FilteredRandomSetOutputPointer(rpl_FilteredRandom* r, double* output);
int rpl_FilteredRandomSetCoefficients(rpl_FilteredRandom* r, double b0, double b1, double b2, double a1, double a2);
int rpl_FilteredRandomSetBits(rpl_FilteredRandom* r, int32_t bits);
int rpl_FilteredRandomSetSigned(rpl_FilteredRandom* r, int32_t value);
int rpl_FilteredRandomSetDecimationFactor(rpl_FilteredRandom* r, int32_t d);
// The seed arrives as a double, which can hold each uint32_t value exactly, while Register is an
// integer.
int rpl_FilteredRandomSetSeed(rpl_FilteredRandom* r, double seed);
int rpl_FilteredRandomProcess(rpl_FilteredRandom* r);

// Sizes the five per-slot arrays of rpl_StereoMixer, so slots run from 0 to 16. Changing it moves
// the fields behind those arrays, so all code using the struct has to be rebuilt together.
constexpr int32_t RPL_STEREOMIXER_MAX_INPUTS = 17;

struct rpl_StereoMixer {
  const double* Inputs[RPL_STEREOMIXER_MAX_INPUTS];
  int32_t NumSamples;
  // Gain and pan are reached through pointers, unlike the two weights, which are stored by value
  // for each slot.
  const double* Gains[RPL_STEREOMIXER_MAX_INPUTS];
  const double* Pans[RPL_STEREOMIXER_MAX_INPUTS];
  int32_t NumInputs;
  double* Left;
  double* Right;
  double LeftWeight[RPL_STEREOMIXER_MAX_INPUTS];
  double RightWeight[RPL_STEREOMIXER_MAX_INPUTS];
  int32_t Clip;
  int32_t DitherBits;
  double DitherAmplitude;
  rpl_FilteredRandom* Dither;
  double DitherValue;
  int32_t Spare;
  int32_t BlockCount;
};

rpl_StereoMixer* rpl_StereoMixerNew();
void rpl_StereoMixerFree(rpl_StereoMixer* m);
int rpl_StereoMixerInitDefinedParameters(rpl_StereoMixer* m);
int rpl_StereoMixerSetAudioInputPointer(rpl_StereoMixer* m, int32_t slot, const double* block, int32_t count);
int rpl_StereoMixerSetGainInputPointer(rpl_StereoMixer* m, int32_t slot, const double* gain);
int rpl_StereoMixerSetPanInputPointer(rpl_StereoMixer* m, int32_t slot, const double* pan);
int rpl_StereoMixerSetOutputPointers(rpl_StereoMixer* m, double* left, double* right);
int rpl_StereoMixerSetClip(rpl_StereoMixer* m, int32_t clip);
int rpl_StereoMixerSetDitherBits(rpl_StereoMixer* m, int32_t bits);
int rpl_StereoMixerSetSpare(rpl_StereoMixer* m, int32_t value);
int rpl_StereoMixerProcess(rpl_StereoMixer* m);

}  // namespace vx

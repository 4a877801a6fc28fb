/*
 * Classes a signal as silence, unvoiced or one of two voiced classes from two features: the
 * strength of high bands against low ones, and how well the newest samples match those one pitch
 * period earlier. Process feeds frames at two sample rates into ring buffers; once per class
 * interval it reads a window from each, computes and scales the features, and takes the class with
 * the smallest distance. New wires the blocks to buffers in the detector record, so data passes
 * through shared arrays. The previous class and correlations carry over between decisions.
 */
#include "harmony/voicing_detector.h"

#include <cmath>
#include <numbers>

#include "harmony/component_base.h"

namespace vx {

namespace {

// Lowest and highest value of each feature. Process clamps to these bounds and the normaliser maps
// them to -1..1, so both uses must keep the same numbers.
const double kBandRatioRange[2] = {-51.13679591, 40.2376429};
const double kCorrelationRange[2] = {-0.3898271255, 0.9997914508};
const double kFeatureMin[2] = {kBandRatioRange[0], kCorrelationRange[0]};
const double kFeatureMax[2] = {kBandRatioRange[1], kCorrelationRange[1]};

// Three classes, two features: per class one constant, two means and a 2 by 2 matrix. They apply
// to features already scaled to -1..1, so they depend on the ranges above.
const double kClassConstants[3] = {-1.791759469, -3.638093188, -1.462101907};
const double kClassMeans[6] = {0.2810160617, -0.0400078027, -0.3892053411, 0.9037892169, 0.01594256036,
                               0.8204890996};
const double kClassInvCov[12] = {9.348573389, 2.353291042, 2.353291042, 10.35817132,  //
                                 33.33333333, 0.0,         0.0,         9.090909091,  //
                                 44.32654759, 13.12452647, 13.12452647, 57.13264388};

// Fractional delay weights (current sample, one sample older) by eighths; e = 8 takes the older sample.
const double kFracWeights[9][2] = {{1.0, 0.0},
                                   {0.8755094095, 0.1251930766},
                                   {0.7507830027, 0.2504214405},
                                   {0.6258658404, 0.3756398495},
                                   {0.5008030588, 0.5008030588},
                                   {0.3756398495, 0.6258658404},
                                   {0.2504214405, 0.7507830027},
                                   {0.1251930766, 0.8755094095},
                                   {0.0, 1.0}};

struct Band {
  int first, last;
  double weight;
};
// Both ends are inclusive. The runs cover bins 1 to 254 without gap or overlap, and one ends at
// 72, where Process splits low from high.
const Band kBands[] = {{1, 1, 0.39144737},      {2, 2, 0.51765575},      {3, 3, 0.55417562},
                       {4, 4, 0.57297261},      {5, 6, 0.57404672},      {7, 8, 0.55739796},
                       {9, 10, 0.52302632},     {11, 13, 0.47093179},    {14, 17, 0.40111439},
                       {18, 22, 0.31357411},    {23, 28, 0.21315789},    {29, 35, 0.12894737},
                       {36, 45, 0.065789474},   {46, 57, 0.023684211},   {58, 72, 0.0026315789},
                       {73, 91, 0.10493827},    {92, 115, 0.27777778},   {116, 145, 0.40123457},
                       {146, 183, 0.47530864},  {184, 231, 0.5},         {232, 254, 0.47530864}};

constexpr double kEnergyFloor = -140.0;

// Asymmetric window: a slow rise to 1 at sample 377, then a squared cosine that would reach 0 at
// sample 512, one past the end. The frame runs from oldest to newest, so newer samples weigh more.
void MakeWindow(double* w) {
  for (int n = 0; n < RPL_VOICING_HI_WINDOW; ++n) {
    if (n <= 377) {
      w[n] = 0.5 - 0.5 * std::cos(std::numbers::pi * n / 377.0);
    } else {
      const double c = std::cos(std::numbers::pi * (n - 377) / 270.0);
      w[n] = c * c;
    }
  }
}

// Orders the delays so that each frame comes out oldest sample first. With PitchDelay 320 the base
// is 124 and the high-rate delays run from 635 down to 124; frames of 16 and 4 give a ratio of 4,
// and the low-rate delays run from 158 down to 31.
void SetReadDelays(rpl_SPACE_VoicingDetector* v) {
  const int32_t hiBase = v->PitchDelay - 196;
  for (int32_t i = 0; i < RPL_VOICING_HI_WINDOW; ++i) v->HiDelays[i] = RPL_VOICING_HI_WINDOW + hiBase - 1 - i;
  const double ratio = static_cast<double>(v->HiLength / (v->LoLength > 0 ? v->LoLength : 1));
  const int32_t b = static_cast<int32_t>(std::floor(hiBase / (ratio > 0 ? ratio : 1.0) + 0.5));
  for (int32_t i = 0; i < RPL_VOICING_LO_WINDOW; ++i) v->LoDelays[i] = RPL_VOICING_LO_WINDOW + b - 1 - i;
}

// Looks for a drop in zero crossings within the frame. It compares the first quarter with the
// other three, the first half with the second, and the first three quarters with the last, with
// counts scaled to equal lengths. One comparison reaching TransitionThreshold is enough for a flag
// of 1.
int TransitionFlag(const rpl_SPACE_VoicingDetector* v, const double* x) {
  if (!v->ForceTransition) return 2;
  auto change = [x](int n) { return (x[n - 1] < 0.0) != (x[n] < 0.0) ? 1 : 0; };
  auto count = [&](int from, int to) {
    int c = 0;
    for (int n = from; n <= to; ++n) c += change(n);
    return c;
  };
  const double A = count(1, 127), B = count(129, 255), C = count(257, 383), D = count(385, 511);
  const double b1 = change(128), b2 = change(256), b3 = change(384);
  const double H1 = A + B + b1, H2 = C + D + b3;
  const double E123 = A + B + b1 + C + b2, E234 = B + C + D + b2 + b3;
  const double t = v->TransitionThreshold;
  // The added 1 keeps a frame without crossings from passing at the default threshold, as 1 - 2.65
  // is negative. With 40 crossings in the first quarter and 15 after it, q1 is 121 - 2.65 * 16 =
  // 78.6.
  const double q1 = (3 * A + 1) - t * (E234 + 1);
  const double q2 = (1.5 * H1 + 1) - t * (1.5 * H2 + 1);
  const double q3 = (E123 + 1) - t * (3 * D + 1);
  double q = q1 > q2 ? q1 : q2;
  if (q3 > q) q = q3;
  return q >= 0.0 ? 1 : 0;
}

}  // namespace

// Returns null when an allocation or a setting fails, after freeing what was built. The caller
// still has to set the input, pitch and output pointers, without which Process refuses to run.
rpl_SPACE_VoicingDetector* rpl_SPACE_VoicingDetectorNew() {
  const char* op = "rpl_SPACE_VoicingDetectorNew";
  rpl_SPACE_VoicingDetector* v = rpl_AllocRecord<rpl_SPACE_VoicingDetector>();
  if (!v) {
    rpl_ReportError(op, "Error allocating memory for rpl_SPACE_VoicingDetector component structure.");
    return nullptr;
  }
  rpl_SPACE_VoicingDetectorInitDefinedParameters(v);
  v->HiLength = 16;
  v->LoLength = 4;
  v->ClassInterval = 128;
  v->PitchDelay = 320;
  v->HiRing = rpl_AllocArray<double>(RPL_VOICING_HI_RING);
  v->LoRing = rpl_AllocArray<double>(RPL_VOICING_LO_RING);
  v->HiDelays = rpl_AllocArray<double>(RPL_VOICING_HI_WINDOW);
  v->LoDelays = rpl_AllocArray<double>(RPL_VOICING_LO_WINDOW);
  v->HiFrame = rpl_AllocArray<double>(RPL_VOICING_HI_WINDOW);
  v->LoFrame = rpl_AllocArray<double>(RPL_VOICING_LO_WINDOW);
  v->Window = rpl_AllocArray<double>(RPL_VOICING_HI_WINDOW);
  v->Spectrum = rpl_AllocArray<double>(RPL_VOICING_HI_WINDOW);
  v->BandWeights = rpl_AllocArray<double>(255);
  v->Segment = rpl_AllocArray<double>(32);
  v->HiWriter = rpl_CB_WriteNew();
  v->LoWriter = rpl_CB_WriteNew();
  v->HiReader = rpl_CB_ReadNew();
  v->LoReader = rpl_CB_ReadNew();
  v->FFT = rpl_RealFFTNew();
  v->Normaliser = rpl_NormMinMaxNew();
  v->Distance = rpl_BayesianDistanceNew();
  if (!v->HiRing || !v->LoRing || !v->HiDelays || !v->LoDelays || !v->HiFrame || !v->LoFrame || !v->Window ||
      !v->Spectrum || !v->BandWeights || !v->Segment || !v->HiWriter || !v->LoWriter || !v->HiReader ||
      !v->LoReader || !v->FFT || !v->Normaliser || !v->Distance) {
    rpl_ReportError(op, "Error allocating memory for rpl_SPACE_VoicingDetector component structure.");
    rpl_SPACE_VoicingDetectorFree(v);
    return nullptr;
  }
  MakeWindow(v->Window);
  for (const Band& b : kBands)
    for (int k = b.first; k <= b.last; ++k) v->BandWeights[k] = b.weight;
  // Static because the normaliser and the distance block are given the addresses of these counts,
  // which have to outlive this call.
  static const int32_t kOne = 1, kTwo = 2;
  int failed = 0;
  // The writer and reader of one rate share a ring and a write index. The delay lists are not
  // filled yet; SetReadDelays does that in place at the first Process call.
  failed |= rpl_CB_WriteSetRing(v->HiWriter, v->HiRing, RPL_VOICING_HI_RING);
  failed |= rpl_CB_WriteSetWriteIndexPointer(v->HiWriter, &v->HiWriteIndex);
  failed |= rpl_CB_WriteSetRing(v->LoWriter, v->LoRing, RPL_VOICING_LO_RING);
  failed |= rpl_CB_WriteSetWriteIndexPointer(v->LoWriter, &v->LoWriteIndex);
  failed |= rpl_CB_ReadSetRing(v->HiReader, v->HiRing, RPL_VOICING_HI_RING);
  failed |= rpl_CB_ReadSetWriteIndexPointer(v->HiReader, &v->HiWriteIndex);
  failed |= rpl_CB_ReadSetDelaysPointer(v->HiReader, v->HiDelays);
  failed |= rpl_CB_ReadSetNumDelays(v->HiReader, RPL_VOICING_HI_WINDOW);
  failed |= rpl_CB_ReadSetOutputPointer(v->HiReader, v->HiFrame);
  failed |= rpl_CB_ReadSetRing(v->LoReader, v->LoRing, RPL_VOICING_LO_RING);
  failed |= rpl_CB_ReadSetWriteIndexPointer(v->LoReader, &v->LoWriteIndex);
  failed |= rpl_CB_ReadSetDelaysPointer(v->LoReader, v->LoDelays);
  failed |= rpl_CB_ReadSetNumDelays(v->LoReader, RPL_VOICING_LO_WINDOW);
  failed |= rpl_CB_ReadSetOutputPointer(v->LoReader, v->LoFrame);
  failed |= rpl_RealFFTSetLength(v->FFT, RPL_VOICING_HI_WINDOW);
  failed |= rpl_RealFFTSetMode(v->FFT, rpl_FFT_Forward);
  failed |= rpl_RealFFTSetInputPointer(v->FFT, v->Spectrum);
  failed |= rpl_RealFFTSetOutputPointer(v->FFT, v->Spectrum);
  // Scaling happens in place, so the distance block, which reads the same array, sees the scaled
  // features.
  failed |= rpl_NormMinMaxSetInputPointer(v->Normaliser, v->Features);
  failed |= rpl_NormMinMaxSetOutputPointer(v->Normaliser, v->Features);
  failed |= rpl_NormMinMaxSetRowsPointer(v->Normaliser, &kTwo);
  failed |= rpl_NormMinMaxSetColumnsPointer(v->Normaliser, &kOne);
  failed |= rpl_NormMinMaxSetOrientation(v->Normaliser, rpl_Norm_RowWise);
  failed |= rpl_NormMinMaxSetMinMax(v->Normaliser, kFeatureMin, kFeatureMax, 2, -1.0, 1.0);
  failed |= rpl_BayesianDistanceSetDimensions(v->Distance, 2, 3);
  failed |= rpl_BayesianDistanceSetInputPointer(v->Distance, v->Features);
  failed |= rpl_BayesianDistanceSetVectorCountPointer(v->Distance, &kOne);
  failed |= rpl_BayesianDistanceSetOutputPointer(v->Distance, v->ClassDistances);
  failed |= rpl_BayesianDistanceSetClassTables(v->Distance, kClassInvCov, kClassMeans, kClassConstants);
  if (failed) {
    rpl_SPACE_VoicingDetectorFree(v);
    return nullptr;
  }
  return v;
}

// The blocks go before the buffers they point into. The signal, pitch and output pointers belong
// to the caller and are left alone.
void rpl_SPACE_VoicingDetectorFree(rpl_SPACE_VoicingDetector* v) {
  if (!v) return;
  rpl_CB_WriteFree(v->HiWriter);
  rpl_CB_WriteFree(v->LoWriter);
  rpl_CB_ReadFree(v->HiReader);
  rpl_CB_ReadFree(v->LoReader);
  rpl_RealFFTFree(v->FFT);
  rpl_NormMinMaxFree(v->Normaliser);
  rpl_BayesianDistanceFree(v->Distance);
  rpl_FreeArray(v->HiRing);
  rpl_FreeArray(v->LoRing);
  rpl_FreeArray(v->HiDelays);
  rpl_FreeArray(v->LoDelays);
  rpl_FreeArray(v->HiFrame);
  rpl_FreeArray(v->LoFrame);
  rpl_FreeArray(v->Window);
  rpl_FreeArray(v->Spectrum);
  rpl_FreeArray(v->BandWeights);
  rpl_FreeArray(v->Segment);
  delete v;
}

int rpl_SPACE_VoicingDetectorInitDefinedParameters(rpl_SPACE_VoicingDetector* v) {
  if (!v) return rpl_ReportNullDefaults("rpl_SPACE_VoicingDetectorInitDefinedParameters");
  v->ForceTransition = 1;
  v->TransitionThreshold = 2.65;
  v->OutputFrameOffset = 0;
  v->EnergyThreshold = -55.0;
  v->SegmentLength = 32;
  v->NumFeatures = 2;
  v->NumVectors = 1;
  v->NumClasses = 3;
  v->BiasWeight = 20.0;
  return 0;
}

// Keeps the pointer, so the caller's buffer must stay valid and hold the next frame at each
// Process call. Set both lengths before the first one, which checks them and derives the read
// delays.
int rpl_SPACE_VoicingDetectorSetInputHiRatePtr(rpl_SPACE_VoicingDetector* v, const double* input, int32_t n) {
  int bad = n <= 0 ? rpl_ReportError("rpl_SPACE_VoicingDetectorSetInputHiRatePtr", "Input Length must be > 0.") : 0;
  if (!v || bad) return rpl_SetOutcome(v, bad);
  v->InputHi = input;
  v->HiLength = n;
  rpl_CB_WriteSetInputPointer(v->HiWriter, input);
  return rpl_CB_WriteSetFrameLength(v->HiWriter, n);
}

int rpl_SPACE_VoicingDetectorSetInputLoRatePtr(rpl_SPACE_VoicingDetector* v, const double* input, int32_t n) {
  int bad = n <= 0 ? rpl_ReportError("rpl_SPACE_VoicingDetectorSetInputLoRatePtr", "Input Length must be > 0.") : 0;
  if (!v || bad) return rpl_SetOutcome(v, bad);
  v->InputLo = input;
  v->LoLength = n;
  rpl_CB_WriteSetInputPointer(v->LoWriter, input);
  return rpl_CB_WriteSetFrameLength(v->LoWriter, n);
}

int rpl_SPACE_VoicingDetectorSetPitchPtr(rpl_SPACE_VoicingDetector* v, const double* pitch) {
  if (v) v->Pitch = pitch;
  return 0;
}

int rpl_SPACE_VoicingDetectorSetOutputPtr(rpl_SPACE_VoicingDetector* v, int32_t* output) {
  if (v) v->Output = output;
  return 0;
}

int rpl_SPACE_VoicingDetectorSetClassInterval(rpl_SPACE_VoicingDetector* v, int32_t n) {
  int bad = n <= 0 ? rpl_ReportError("rpl_SPACE_VoicingDetectorSetClassInterval", "Class interval must be > 0.") : 0;
  if (!v || bad) return rpl_SetOutcome(v, bad);
  v->ClassInterval = n;
  return 0;
}

// Number of calls that only fill the rings before the first decision; with 0 the first call
// decides.
int rpl_SPACE_VoicingDetectorSetOutputFrameOffset(rpl_SPACE_VoicingDetector* v, int32_t n) {
  int bad =
      n < 0 ? rpl_ReportError("rpl_SPACE_VoicingDetectorSetOutputFrameOffset", "Output frame offset must be > 0.") : 0;
  if (!v || bad) return rpl_SetOutcome(v, bad);
  v->OutputFrameOffset = n;
  return 0;
}

// Takes effect only before the first Process call, because the read delays are computed there
// once.
int rpl_SPACE_VoicingDetectorSetPitchDelay(rpl_SPACE_VoicingDetector* v, int32_t n) {
  const char* op = "rpl_SPACE_VoicingDetectorSetPitchDelay";
  int bad = 0;
  if (n < 0) bad = rpl_ReportError(op, "Pitch delay must be >= 0.");
  if (!v || bad) return rpl_SetOutcome(v, bad);
  v->PitchDelay = n;
  return 0;
}

int rpl_SPACE_VoicingDetectorSetUVtoVparams(rpl_SPACE_VoicingDetector* v, int32_t force, double threshold) {
  const char* op = "rpl_SPACE_VoicingDetectorSetUVtoVparams";
  int bad = 0;
  if (force != 0 && force != 1)
    bad = rpl_ReportError(op, "Force UV/V transition frames to Voiced must be 0 or 1.");
  else if (threshold < 0.0)
    bad = rpl_ReportError(op, "UV/V transition threshold must be >= 0.");
  if (!v || bad) return rpl_SetOutcome(v, bad);
  v->ForceTransition = force;
  v->TransitionThreshold = threshold;
  return 0;
}

int rpl_SPACE_VoicingDetectorSetEnergyThreshold(rpl_SPACE_VoicingDetector* v, double dB) {
  if (v) v->EnergyThreshold = dB;
  return 0;
}

// Call once per frame with new samples in both inputs; v must not be null. The output is written
// only when a decision is made and keeps its value in between.
int rpl_SPACE_VoicingDetectorProcess(rpl_SPACE_VoicingDetector* v) {
  const char* op = "rpl_SPACE_VoicingDetectorProcess";
  if (!v->InputHi || !v->InputLo || !v->Pitch || !v->Output) {
    ++v->ProcessCount;
    return rpl_ReportError(op, "Input, pitch or output pointer not set.");
  }
  // One-time setup, done here since it needs the final lengths. A failed check leaves Started
  // false, so the next call checks again.
  if (!v->Started) {
    if (v->HiLength / v->LoLength * v->LoLength != v->HiLength) {
      ++v->ProcessCount;
      return rpl_ReportError(op, "High Rate signal length must be an integer multiple of the low rate length.");
    }
    v->FramesPerInterval = v->ClassInterval / v->HiLength;
    if (v->FramesPerInterval * v->HiLength != v->ClassInterval) {
      ++v->ProcessCount;
      return rpl_ReportError(op, "Class interval must be an integer multiple of the input frame size.");
    }
    v->Countdown = v->OutputFrameOffset * v->HiLength;
    SetReadDelays(v);
    v->Started = true;
  }
  // The rings are fed before the countdown test, so the windows have no gaps when a decision is
  // due.
  if (int e = rpl_CB_WriteProcess(v->HiWriter)) {
    ++v->ProcessCount;
    return e;
  }
  if (int e = rpl_CB_WriteProcess(v->LoWriter)) {
    ++v->ProcessCount;
    return e;
  }
  // Counts high-rate samples. With frames of 16, an offset of 2 starts it at 32, so two calls
  // return here and the third decides.
  if (v->Countdown != 0) {
    v->Countdown -= v->HiLength;
    if (v->Countdown < 0) v->Countdown = 0;
    ++v->ProcessCount;
    return 0;
  }
  int result = 0;
  // Runs once; a break takes a failure to the shared exit. Countdown then stays 0, so the next
  // call tries for a decision again.
  do {
    if ((result = rpl_CB_ReadProcess(v->HiReader)) != 0) break;
    if ((result = rpl_CB_ReadProcess(v->LoReader)) != 0) break;
    const double* x = v->HiFrame;
    const double* y = v->LoFrame;

    // Averaged correlation first: it is the only feature that can fail.
    const double d = *v->Pitch * 0.25;
    const int32_t D = static_cast<int32_t>(std::floor(d));
    // d is the period in low-rate samples. The segment starts D samples before the newest 32 and
    // needs one older sample for interpolation, so D may be at most 95, a pitch just under 384.
    if (!(d >= 0.0) || D + 32 + 1 > RPL_VOICING_LO_WINDOW) {
      result = rpl_ReportError("rpl_SPACE_VoicingDetector (VUVFeatures)", "Pitch + Subframe size is too large for 22k buffer!");
      break;
    }
    v->TransitionFlag = TransitionFlag(v, x);

    double energy = 0.0;
    for (int n = 0; n < RPL_VOICING_HI_WINDOW; ++n) {
      const double z = v->Window[n] * x[n];
      v->Spectrum[n] = z;
      energy += z * z;
    }
    // The constant is 10 * log10(256), so this is the windowed energy divided by 256, in dB.
    v->FrameEnergy = energy >= kEpsilon52 ? 10.0 * std::log10(energy) - 24.08239965311849 : kEnergyFloor;

    rpl_RealFFTProcess(v->FFT);
    // Starting above 0 keeps the division and the logarithm defined; an all-zero frame gives a
    // ratio of 0 dB.
    double low = kEpsilon52, high = kEpsilon52;
    for (int k = 1; k <= 254; ++k) {
      const double re = v->Spectrum[2 * k], im = v->Spectrum[2 * k + 1];
      const double p = (re * re + im * im) * v->BandWeights[k];
      if (k <= 72)
        low += p;
      else
        high += p;
    }
    v->BandRatio = 10.0 * std::log10(high / low);

    // Rounds the fractional delay to eighths. A pitch of 203 gives d = 50.75, D = 50 and e = 6:
    // about a quarter of y[cur] and three quarters of the sample before it. Fractions from 0.9375
    // up give e = 8.
    const int32_t e = static_cast<int32_t>(std::floor((d - D) * 8.0 + 0.5));
    const double wc = kFracWeights[e][0], wo = kFracWeights[e][1];
    const int32_t seg = 32;
    const int32_t ref = RPL_VOICING_LO_WINDOW - seg;  // 96: the newest 32 samples
    double meanS = 0.0, meanR = 0.0;
    for (int32_t k = 0; k < seg; ++k) {
      const int32_t cur = ref - D + k;
      v->Segment[k] = y[cur] * wc + (cur - 1 >= 0 ? y[cur - 1] : 0.0) * wo;
      meanS += v->Segment[k];
      meanR += y[ref + k];
    }
    meanS /= seg;
    meanR /= seg;
    // Normalised correlation with the means removed; it nears 1 when the signal repeats with the
    // given period.
    double sxy = 0.0, sxx = 0.0, syy = 0.0;
    for (int32_t k = 0; k < seg; ++k) {
      const double s = v->Segment[k] - meanS, r = y[ref + k] - meanR;
      sxy += r * s;
      sxx += s * s;
      syy += r * r;
    }
    const double corr = sxy / (std::sqrt(sxx * syy) + kEpsilon52);
    // Averages this decision with the two before it. The shift below must move the newer value
    // down before corr replaces it.
    v->AveragedCorrelation = (corr + v->LastCorrelations[0] + v->LastCorrelations[1]) / 3.0;
    v->LastCorrelations[0] = v->LastCorrelations[1];
    v->LastCorrelations[1] = corr;

    auto clamp = [](double value, const double range[2]) {
      return value < range[0] ? range[0] : (value > range[1] ? range[1] : value);
    };
    v->Features[0] = clamp(v->BandRatio, kBandRatioRange);
    v->Features[1] = clamp(v->AveragedCorrelation, kCorrelationRange);
    if ((result = rpl_NormMinMaxProcess(v->Normaliser)) != 0) break;
    if ((result = rpl_BayesianDistanceProcess(v->Distance)) != 0) break;

    double dist[3] = {v->ClassDistances[0], v->ClassDistances[1], v->ClassDistances[2]};
    // The previous class gets a head start, which steadies the decisions. The bias is ln(21),
    // about 3.04: after class 3, distances 4, 6 and 6.5 become 4, 6 and 3.46, so class 3 stays.
    // Class 1 gets half of it.
    const double bias = std::log(1.0 + v->BiasWeight);
    const int32_t p = v->PreviousClass;
    if (p == 2 || p == 3) dist[p - 1] -= bias;
    if (p == 1) dist[0] -= bias * 0.5;
    int32_t decision = 1;
    if (dist[1] < dist[0]) decision = 2;
    if (dist[2] < dist[decision - 1]) decision = 3;
    if (v->TransitionFlag != 0 && decision == 1) decision = 2;
    // Remembered before the energy test, so a frame reported as 0 still sets the bias for the next
    // decision.
    v->PreviousClass = decision;
    *v->Output = v->FrameEnergy > v->EnergyThreshold ? decision : 0;
    // The deciding call counts as one frame of the interval: 128 - 16 = 112 lets seven calls pass,
    // and the eighth decides.
    v->Countdown = v->ClassInterval - v->HiLength;
  } while (false);
  ++v->ProcessCount;
  return result;
}

}  // namespace vx

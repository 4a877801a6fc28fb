#pragma once
// Peak interpolation, min-max normalisation and Gaussian class distance of
// the harmony engine's classifiers.
#include <cstdint>

namespace vx {

struct rpl_ParabolicPeakInterp {
  const double* Input;
  int32_t InputLength;
  const int32_t* PeakIndices;
  int32_t IndexLength;
  const int32_t* PeakCountPtr;
  double* OutPositions;
  double* OutMagnitudes;
  int32_t OutputLength;
  double Oversample;
  double InvOversample;
};

rpl_ParabolicPeakInterp* rpl_ParabolicPeakInterpNew();
void rpl_ParabolicPeakInterpFree(rpl_ParabolicPeakInterp* p);
int rpl_ParabolicPeakInterpInitDefinedParameters(rpl_ParabolicPeakInterp* p);
int rpl_ParabolicPeakInterpSetInputLength(rpl_ParabolicPeakInterp* p, int32_t n);
int rpl_ParabolicPeakInterpSetIndexLength(rpl_ParabolicPeakInterp* p, int32_t n);
int rpl_ParabolicPeakInterpSetOutputLength(rpl_ParabolicPeakInterp* p, int32_t n);
int rpl_ParabolicPeakInterpSetOversample(rpl_ParabolicPeakInterp* p, double x);
int rpl_ParabolicPeakInterpSetInputPointer(rpl_ParabolicPeakInterp* p, const double* input);
int rpl_ParabolicPeakInterpSetPeakIndexPointer(rpl_ParabolicPeakInterp* p, const int32_t* indices);
int rpl_ParabolicPeakInterpSetPeakCountPointer(rpl_ParabolicPeakInterp* p, const int32_t* count);
int rpl_ParabolicPeakInterpSetOutputPointers(rpl_ParabolicPeakInterp* p, double* positions, double* magnitudes);
int rpl_ParabolicPeakInterpProcess(rpl_ParabolicPeakInterp* p);

enum : uint8_t { rpl_Norm_RowWise = 0, rpl_Norm_ColumnWise = 1 };

struct rpl_NormMinMax {
  double* Input;  // matrix stored column after column
  const int32_t* RowsPtr;
  const int32_t* ColumnsPtr;
  const double* MinVector;
  const double* MaxVector;
  int32_t VectorLength;
  int32_t Clip;
  double OutMin, OutMax;
  uint8_t Orientation;
  double* Output;
  double* Slope;
  double* Intercept;
  int32_t ProcessCount;
};

rpl_NormMinMax* rpl_NormMinMaxNew();
void rpl_NormMinMaxFree(rpl_NormMinMax* n);
int rpl_NormMinMaxSetInputPointer(rpl_NormMinMax* n, double* input);
int rpl_NormMinMaxSetOutputPointer(rpl_NormMinMax* n, double* output);
int rpl_NormMinMaxSetRowsPointer(rpl_NormMinMax* n, const int32_t* rows);
int rpl_NormMinMaxSetColumnsPointer(rpl_NormMinMax* n, const int32_t* columns);
int rpl_NormMinMaxSetOrientation(rpl_NormMinMax* n, uint8_t orientation);
int rpl_NormMinMaxSetMinMax(rpl_NormMinMax* n, const double* min, const double* max, int32_t length,
                            double outMin, double outMax);
int rpl_NormMinMaxClipEnable(rpl_NormMinMax* n);
int rpl_NormMinMaxProcess(rpl_NormMinMax* n);

struct rpl_BayesianDistance {
  const double* Features;
  const int32_t* VectorCountPtr;
  double* Output;
  int32_t NumFeatures;
  int32_t NumClasses;
  const double* InvCovariances;  // K matrices of F x F, row by row
  const double* Means;           // K vectors of F
  const double* Constants;       // K
  double* Temp;                  // 2F
  int32_t ProcessCount;
};

rpl_BayesianDistance* rpl_BayesianDistanceNew();
void rpl_BayesianDistanceFree(rpl_BayesianDistance* b);
int rpl_BayesianDistanceSetDimensions(rpl_BayesianDistance* b, int32_t features, int32_t classes);
int rpl_BayesianDistanceSetInputPointer(rpl_BayesianDistance* b, const double* features);
int rpl_BayesianDistanceSetVectorCountPointer(rpl_BayesianDistance* b, const int32_t* count);
int rpl_BayesianDistanceSetOutputPointer(rpl_BayesianDistance* b, double* output);
int rpl_BayesianDistanceSetClassTables(rpl_BayesianDistance* b, const double* invCovariances,
                                       const double* means, const double* constants);
int rpl_BayesianDistanceProcess(rpl_BayesianDistance* b);

}  // namespace vx

namespace vx {

// Lobe peak search over s[first..last], looking at every step-th sample: the
// largest sample of each positive lobe is recorded when the signal falls
// through zero (the smallest of each negative lobe when it rises through zero
// for the negative search); a last lobe still open at the end is recorded
// unless its extreme is the window's last index. Returns the number recorded
// (at most maxPeaks; the scan stops when full).
int32_t rpl_PositivePeakSearch(const double* s, int32_t first, int32_t last, int32_t step, int32_t lastIndex,
                               int32_t maxPeaks, int32_t* indices, double* values);
int32_t rpl_NegativePeakSearch(const double* s, int32_t first, int32_t last, int32_t step, int32_t lastIndex,
                               int32_t maxPeaks, int32_t* indices, double* values);

}  // namespace vx

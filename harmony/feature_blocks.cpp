/*
 * Holds numeric steps for feature analysis: refining peak positions between samples, scaling a
 * matrix to an output range, measuring the distance of feature vectors to classes, and picking
 * extrema between zero crossings. The first three are records set up through setters, and their
 * Process functions read counts and data through caller-owned pointers, returning an error when
 * one is missing. The two peak searches are plain functions without state. Matrices and result
 * tables are flat arrays, so the index order in each loop is part of the contract with the caller.
 */
#include "harmony/feature_blocks.h"

#include <cmath>

#include "harmony/component_base.h"

namespace vx {

// ---- parabolic peak interpolation ----

rpl_ParabolicPeakInterp* rpl_ParabolicPeakInterpNew() {
  rpl_ParabolicPeakInterp* p = rpl_AllocRecord<rpl_ParabolicPeakInterp>();
  if (!p) {
    rpl_ReportError("rpl_ParabolicPeakInterpNew",
                    "Error allocating memory for rpl_ParabolicPeakInterp component structure.");
    return nullptr;
  }
  // Both factors must stay reciprocal, because Process multiplies by one to round and by the other
  // to scale back. The lengths are not set here; the setters or
  // rpl_ParabolicPeakInterpInitDefinedParameters provide them.
  p->Oversample = p->InvOversample = 1.0;
  return p;
}

void rpl_ParabolicPeakInterpFree(rpl_ParabolicPeakInterp* p) { delete p; }

int rpl_ParabolicPeakInterpInitDefinedParameters(rpl_ParabolicPeakInterp* p) {
  if (!p) return rpl_ReportNullDefaults("rpl_ParabolicPeakInterpInitDefinedParameters");
  p->InputLength = p->IndexLength = p->OutputLength = 1;
  p->Oversample = p->InvOversample = 1.0;
  return 0;
}

int rpl_ParabolicPeakInterpSetInputLength(rpl_ParabolicPeakInterp* p, int32_t n) {
  int bad = n <= 0 ? rpl_ReportError("rpl_ParabolicPeakInterpSetInputLength", "Length must be > 0.") : 0;
  if (!p || bad) return rpl_SetOutcome(p, bad);
  p->InputLength = n;
  return 0;
}

int rpl_ParabolicPeakInterpSetIndexLength(rpl_ParabolicPeakInterp* p, int32_t n) {
  int bad = n <= 0 ? rpl_ReportError("rpl_ParabolicPeakInterpSetIndexLength", "Length of index vector must be > 0.")
                   : 0;
  if (!p || bad) return rpl_SetOutcome(p, bad);
  p->IndexLength = n;
  return 0;
}

int rpl_ParabolicPeakInterpSetOutputLength(rpl_ParabolicPeakInterp* p, int32_t n) {
  int bad = n <= 0 ? rpl_ReportError("rpl_ParabolicPeakInterpSetOutputLength",
                                     "Length of output peak/mag vectors must be > 0.")
                   : 0;
  if (!p || bad) return rpl_SetOutcome(p, bad);
  p->OutputLength = n;
  return 0;
}

int rpl_ParabolicPeakInterpSetOversample(rpl_ParabolicPeakInterp* p, double x) {
  // Exactly 1 is accepted and rounds refined positions to whole samples.
  int bad = x < 1.0 ? rpl_ReportError("rpl_ParabolicPeakInterpSetOversample", "Oversample parameter must be > 1.")
                    : 0;
  if (!p || bad) return rpl_SetOutcome(p, bad);
  p->Oversample = x;
  p->InvOversample = 1.0 / x;
  return 0;
}

int rpl_ParabolicPeakInterpSetInputPointer(rpl_ParabolicPeakInterp* p, const double* input) {
  if (p) p->Input = input;
  return 0;
}

int rpl_ParabolicPeakInterpSetPeakIndexPointer(rpl_ParabolicPeakInterp* p, const int32_t* indices) {
  if (p) p->PeakIndices = indices;
  return 0;
}

int rpl_ParabolicPeakInterpSetPeakCountPointer(rpl_ParabolicPeakInterp* p, const int32_t* count) {
  if (p) p->PeakCountPtr = count;
  return 0;
}

int rpl_ParabolicPeakInterpSetOutputPointers(rpl_ParabolicPeakInterp* p, double* positions, double* magnitudes) {
  if (p) {
    p->OutPositions = positions;
    p->OutMagnitudes = magnitudes;
  }
  return 0;
}

// Fits a parabola through each listed peak and its two neighbours and writes the height and
// position of its top. Output slot i belongs to index entry i.
int rpl_ParabolicPeakInterpProcess(rpl_ParabolicPeakInterp* p) {
  if (!p->Input || !p->PeakIndices || !p->PeakCountPtr || !p->OutPositions || !p->OutMagnitudes)
    return rpl_ReportError("rpl_ParabolicPeakInterpProcess", "Input or output pointer not set.");
  // Clearing first leaves zeros in the slots beyond the count and in those skipped for an index
  // out of range.
  for (int32_t i = 0; i < p->OutputLength; ++i) p->OutPositions[i] = p->OutMagnitudes[i] = 0.0;
  int32_t count = *p->PeakCountPtr;
  // The count comes from outside, so it is limited to both array lengths; a negative count runs no
  // iterations.
  if (count > p->IndexLength) count = p->IndexLength;
  if (count > p->OutputLength) count = p->OutputLength;
  const double* y = p->Input;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t a = p->PeakIndices[i];
    if (a < 0 || a >= p->InputLength) continue;
    const double c = y[a];
    // A neighbour beyond either end of the input counts as 0.
    const double l = a >= 1 ? y[a - 1] : 0.0;
    const double r = a < p->InputLength - 1 ? y[a + 1] : 0.0;
    const double denom = l - 2.0 * c + r;
    // A flat top keeps the peak at its index.
    const double delta = denom != 0.0 ? (l - r) / (2.0 * denom) : 0.0;
    // With neighbours 1 and 2 around a centre of 3, delta is 1/6 and the height about 3.04.
    p->OutMagnitudes[i] = c + 0.25 * (r - l) * delta;
    // Rounds the position to a grid of 1/Oversample: index 10 with delta 1/6 and Oversample 4
    // gives 41 steps, so 10.25.
    p->OutPositions[i] = std::trunc((a + delta) * p->Oversample + 0.5) * p->InvOversample;
  }
  return 0;
}

// ---- min-max normalisation ----

rpl_NormMinMax* rpl_NormMinMaxNew() {
  rpl_NormMinMax* n = rpl_AllocRecord<rpl_NormMinMax>();
  if (!n) {
    rpl_ReportError("rpl_NormMinMaxNew", "Error allocating memory for rpl_NormMinMax component structure.");
    return nullptr;
  }
  n->OutMin = -1.0;
  n->OutMax = 1.0;
  return n;
}

void rpl_NormMinMaxFree(rpl_NormMinMax* n) {
  if (!n) return;
  rpl_FreeArray(n->Slope);
  rpl_FreeArray(n->Intercept);
  delete n;
}

int rpl_NormMinMaxSetInputPointer(rpl_NormMinMax* n, double* input) {
  if (n) n->Input = input;
  return 0;
}

int rpl_NormMinMaxSetOutputPointer(rpl_NormMinMax* n, double* output) {
  if (n) n->Output = output;
  return 0;
}

int rpl_NormMinMaxSetRowsPointer(rpl_NormMinMax* n, const int32_t* rows) {
  if (n) n->RowsPtr = rows;
  return 0;
}

int rpl_NormMinMaxSetColumnsPointer(rpl_NormMinMax* n, const int32_t* columns) {
  if (n) n->ColumnsPtr = columns;
  return 0;
}

int rpl_NormMinMaxSetOrientation(rpl_NormMinMax* n, uint8_t orientation) {
  if (n) n->Orientation = orientation;
  return 0;
}

// Turns each min and max pair into a slope and intercept, which is all that Process uses of them.
// Later edits to the caller's vectors have no effect until this is called again.
int rpl_NormMinMaxSetMinMax(rpl_NormMinMax* n, const double* min, const double* max, int32_t length,
                            double outMin, double outMax) {
  const char* op = "rpl_NormMinMaxSetMinMax";
  int bad = 0;
  if (length <= 0)
    bad = rpl_ReportError(op, "Length of minimum and maximum vectors must be > 0.");
  else if (!min)
    bad = rpl_ReportError(op, "Minimum vector is NULL!");
  else if (!max)
    bad = rpl_ReportError(op, "Maximum vector is NULL!");
  if (!n || bad) return rpl_SetOutcome(n, bad);
  rpl_FreeArray(n->Slope);
  rpl_FreeArray(n->Intercept);
  // Zeroed until everything has succeeded, so after a failure part-way the length checks in
  // Process turn away row-wise and column-wise input.
  n->VectorLength = 0;
  n->Slope = rpl_AllocArray<double>(length);
  if (!n->Slope) return rpl_ReportError(op, "Could not allocate pre-computed slope.");
  n->Intercept = rpl_AllocArray<double>(length);
  if (!n->Intercept) return rpl_ReportError(op, "Could not allocate pre-computed y-intercept.");
  for (int32_t i = 0; i < length; ++i) {
    // Equal bounds would divide by zero in the slope.
    if (min[i] == max[i]) return rpl_ReportError(op, "Minimum and maximum values can't be the same (infinte slope).");
    // The slopes use the output range in force before this call.
    n->Slope[i] = (n->OutMax - n->OutMin) / (max[i] - min[i]);
    // The line passes through (max, OutMax): bounds 0 and 10 with outputs -1 and 1 give slope 0.2
    // and intercept -1.
    n->Intercept[i] = n->OutMax - n->Slope[i] * max[i];
  }
  n->MinVector = min;
  n->MaxVector = max;
  n->VectorLength = length;
  n->OutMin = outMin;
  n->OutMax = outMax;
  // Every new range switches clipping off, so rpl_NormMinMaxClipEnable has to be called after this
  // function.
  n->Clip = 0;
  return 0;
}

int rpl_NormMinMaxClipEnable(rpl_NormMinMax* n) {
  if (n) n->Clip = 1;
  return 0;
}

int rpl_NormMinMaxProcess(rpl_NormMinMax* n) {
  const char* op = "rpl_NormMinMaxProcess";
  if (!n->RowsPtr || !n->ColumnsPtr || !n->Input || !n->Output || !n->Slope)
    return rpl_ReportError(op, "Input, output or ranges not set.");
  const int32_t rows = *n->RowsPtr;
  const int32_t cols = *n->ColumnsPtr;
  // The strict size match is made until one call succeeds. Afterwards fewer rows or columns than
  // ranges are accepted, and more return 1 without a message.
  if (n->ProcessCount == 0) {
    if (rows <= 0 || cols <= 0) return rpl_ReportError(op, "Number of rows and columns must be > 0.");
    if (n->Orientation == rpl_Norm_RowWise && rows != n->VectorLength)
      return rpl_ReportError(op, "For row-wise operation, the number of min and max input values must be the same "
                                 "as the number of rows.");
    if (n->Orientation == rpl_Norm_ColumnWise && cols != n->VectorLength)
      return rpl_ReportError(op, "For column-wise operation, the number of min and max input values must be the "
                                 "same as the number of columns.");
  }
  // Later calls may see other counts through the cells; stay inside the ranges held.
  if (n->Orientation == rpl_Norm_RowWise && rows > n->VectorLength) return 1;
  if (n->Orientation == rpl_Norm_ColumnWise && cols > n->VectorLength) return 1;
  for (int32_t c = 0; c < cols; ++c)
    for (int32_t r = 0; r < rows; ++r) {
      // Elements are stored column by column, so row 1 of column 2 with 3 rows is element 7. The
      // range is picked by row or by column. Each element is read before the same position is
      // written, so input and output may be one buffer.
      const int32_t e = n->Orientation == rpl_Norm_RowWise ? r : c;
      double v = n->Slope[e] * n->Input[c * rows + r] + n->Intercept[e];
      if (n->Clip) v = v < n->OutMin ? n->OutMin : (v > n->OutMax ? n->OutMax : v);
      n->Output[c * rows + r] = v;
    }
  ++n->ProcessCount;
  return 0;
}

// ---- Gaussian class distance ----

rpl_BayesianDistance* rpl_BayesianDistanceNew() {
  rpl_BayesianDistance* b = rpl_AllocRecord<rpl_BayesianDistance>();
  if (!b)
    rpl_ReportError("rpl_BayesianDistanceNew", "Error allocating memory for rpl_BayesianDistance component structure.");
  return b;
}

void rpl_BayesianDistanceFree(rpl_BayesianDistance* b) {
  if (!b) return;
  rpl_FreeArray(b->Temp);
  delete b;
}

int rpl_BayesianDistanceSetDimensions(rpl_BayesianDistance* b, int32_t features, int32_t classes) {
  const char* op = "rpl_BayesianDistanceSetDimensions";
  int bad = 0;
  if (features <= 0)
    bad = rpl_ReportError(op, "Number of features per vector must be > 0.");
  else if (classes <= 0)
    bad = rpl_ReportError(op, "Number of classes must be > 0.");
  if (!b || bad) return rpl_SetOutcome(b, bad);
  rpl_FreeArray(b->Temp);
  // Cleared before the allocation, so a failure does not leave old dimensions without matching
  // storage.
  b->NumFeatures = b->NumClasses = 0;
  // Room for two vectors of one value per feature; the cast keeps the doubling from overflowing 32
  // bits.
  b->Temp = rpl_AllocArray<double>(2 * static_cast<int64_t>(features));
  if (!b->Temp) return rpl_ReportError(op, "Unable to allocate space for temporary storage.");
  b->NumFeatures = features;
  b->NumClasses = classes;
  return 0;
}

int rpl_BayesianDistanceSetInputPointer(rpl_BayesianDistance* b, const double* features) {
  if (b) b->Features = features;
  return 0;
}

int rpl_BayesianDistanceSetVectorCountPointer(rpl_BayesianDistance* b, const int32_t* count) {
  if (b) b->VectorCountPtr = count;
  return 0;
}

int rpl_BayesianDistanceSetOutputPointer(rpl_BayesianDistance* b, double* output) {
  if (b) b->Output = output;
  return 0;
}

int rpl_BayesianDistanceSetClassTables(rpl_BayesianDistance* b, const double* invCovariances, const double* means,
                                       const double* constants) {
  if (b) {
    b->InvCovariances = invCovariances;
    b->Means = means;
    b->Constants = constants;
  }
  return 0;
}

int rpl_BayesianDistanceProcess(rpl_BayesianDistance* b) {
  if (!b->Features || !b->VectorCountPtr || !b->Output || !b->InvCovariances || !b->Means || !b->Constants || !b->Temp)
    return rpl_ReportError("rpl_BayesianDistanceProcess", "Input, output or class tables not set.");
  const int32_t f = b->NumFeatures, k = b->NumClasses;
  const int32_t vectors = *b->VectorCountPtr;
  // The scratch buffer is split in two: the first f values hold the differences, the next f the
  // matrix products.
  double* diff = b->Temp;
  double* t = b->Temp + f;
  for (int32_t v = 0; v < vectors; ++v) {
    const double* x = b->Features + static_cast<int64_t>(v) * f;
    for (int32_t c = 0; c < k; ++c) {
      const double* mean = b->Means + static_cast<int64_t>(c) * f;
      // Each class has a full f by f matrix stored after the previous one, and its means lie f
      // values apart.
      const double* inv = b->InvCovariances + static_cast<int64_t>(c) * f * f;
      for (int32_t i = 0; i < f; ++i) diff[i] = x[i] - mean[i];
      double quad = 0.0;
      for (int32_t i = 0; i < f; ++i) {
        double s = 0.0;
        for (int32_t j = 0; j < f; ++j) s += inv[i * f + j] * diff[j];
        t[i] = s;
        quad += diff[i] * s;
      }
      // The results of one vector lie together: with 4 classes, class 1 of vector 2 is element 9.
      // Output needs classes times vectors entries.
      b->Output[c + k * v] = b->Constants[c] + 0.5 * quad;
    }
  }
  ++b->ProcessCount;
  return 0;
}

}  // namespace vx

namespace vx {

// Reports the highest sample of each positive stretch when the signal falls to zero or below. For
// 0.2, 0.9, 0.4, -0.3 it stores index 1 with 0.9. step must be positive, and both output arrays
// need room for maxPeaks entries.
int32_t rpl_PositivePeakSearch(const double* s, int32_t first, int32_t last, int32_t step, int32_t lastIndex,
                               int32_t maxPeaks, int32_t* indices, double* values) {
  int32_t count = 0;
  if (maxPeaks <= 0) return 0;
  // Below any positive sample, so the first one in a stretch replaces it; it also marks that
  // nothing is held after a peak is stored.
  double kept = -1.0;
  int32_t keptIndex = -1;
  for (int32_t i = first; i <= last; i += step) {
    if (s[i] > kept) {
      kept = s[i];
      keptIndex = i;
    }
    // The index test avoids reading before the array when first is smaller than step. The test on
    // kept rejects a fall at the very start of the range when the sample there is negative, as the
    // stretch itself was not scanned.
    if (i - step >= 0 && s[i - step] > 0.0 && s[i] <= 0.0 && kept >= 0.0) {
      indices[count] = keptIndex;
      values[count] = kept;
      kept = -1.0;
      if (++count >= maxPeaks) return count;
    }
  }
  // A stretch still open at the end also counts, unless its highest sample is at lastIndex, where
  // the signal may still be rising.
  if (count < maxPeaks && kept > 0.0 && keptIndex != lastIndex) {
    indices[count] = keptIndex;
    values[count] = kept;
    ++count;
  }
  return count;
}

// Mirror image of rpl_PositivePeakSearch: it keeps the lowest sample of each negative stretch and
// stores it, sign included, when the signal rises to zero or above. Changes to the crossing or end
// rules belong in both functions.
int32_t rpl_NegativePeakSearch(const double* s, int32_t first, int32_t last, int32_t step, int32_t lastIndex,
                               int32_t maxPeaks, int32_t* indices, double* values) {
  int32_t count = 0;
  if (maxPeaks <= 0) return 0;
  // Starts above any negative sample, so the first one in a stretch is always taken.
  double kept = 1.0;
  int32_t keptIndex = -1;
  for (int32_t i = first; i <= last; i += step) {
    if (s[i] < kept) {
      kept = s[i];
      keptIndex = i;
    }
    if (i - step >= 0 && s[i - step] < 0.0 && s[i] >= 0.0 && kept <= 0.0) {
      indices[count] = keptIndex;
      values[count] = kept;
      kept = 1.0;
      if (++count >= maxPeaks) return count;
    }
  }
  // An open negative stretch is stored under the same condition: its lowest sample must not be at
  // lastIndex.
  if (count < maxPeaks && kept < 0.0 && keptIndex != lastIndex) {
    indices[count] = keptIndex;
    values[count] = kept;
    ++count;
  }
  return count;
}

}  // namespace vx

/*
 * Splits a mono float block into frequency bands held in member buffers, and later sums those
 * bands back into a block. The caller splits, may change the band buffers, then merges with the
 * same length. Each crossover side is two biquads in series whose histories carry over between
 * blocks, so blocks must arrive in stream order. TBandSplitter merges by plain addition, while
 * TEightBandSplitter sends the upper bands through further high-passes on the way down.
 */
#include "audio/dsp/band_splitter.h"

#include <algorithm>
#include <new>

namespace vx {

namespace {

constexpr double kSplitterQ = 0.707;
constexpr double kEightBandQ = 0.7071;

// The size never goes down, so after a shorter block the buffer still holds older samples beyond
// that block's end.
bool Grow(std::vector<float>& buf, size_t samples) {
  if (buf.size() >= samples) return true;
  try {
    buf.resize(samples, 0.0f);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Two second-order filters in series give a fourth-order slope. At the crossover frequency a
// section with Q 0.707 passes 0.707 of the amplitude, so the pair passes about 0.5, and the low
// and high sides add up to about 1. Filtering is in place, so a filter that is Transparent() and
// writes nothing still leaves valid data.
void Pair(TRBJFilt& first, TRBJFilt& second, float* buf, int32_t bytes) {
  first.FilterMonoFloatBuf(buf, buf, bytes);
  second.FilterMonoFloatBuf(buf, buf, bytes);
}

void Add(float* dest, const float* src, int32_t samples) {
  for (int32_t i = 0; i < samples; ++i) dest[i] += src[i];
}

// Clears the whole block, then limits its length to what the bands hold.
int32_t StartMerge(float* block, int32_t& bytes, int32_t bufSizeBytes) {
  if (bytes < 0) bytes = 0;
  // With bytes 4096 and bufSizeBytes 2048, 1024 samples are cleared, bytes becomes 2048 and 512 is
  // returned. Before any split bufSizeBytes is 0, so the block becomes silent and its length 0.
  std::fill(block, block + bytes / 4, 0.0f);
  bytes = std::min(bytes, bufSizeBytes) & ~3;
  return bytes / 4;
}

}  // namespace

TBandSplitter::TBandSplitter(int32_t NewNumBands, int32_t NewSampRate, double NewXOverFreqLo,
                             double NewXOverFreqMid, double NewXOverFreqHi)
    : NumBands(std::clamp(NewNumBands, 2, 4)) {
  Reset(NewSampRate, NewXOverFreqLo, NewXOverFreqMid, NewXOverFreqHi, false);
}

void TBandSplitter::Reset(int32_t NewSampRate, double NewXOverFreqLo, double NewXOverFreqMid,
                          double NewXOverFreqHi, bool ResetOnly) {
  struct Crossover {
    TRBJFilt *hp1, *hp2, *lp1, *lp2;
    double freq;
  } xovers[3] = {{&HP_1_1, &HP_1_2, &LP_1_1, &LP_1_2, NewXOverFreqHi},
                 {&HP_2_1, &HP_2_2, &LP_2_1, &LP_2_2, NewXOverFreqMid},
                 {&HP_3_1, &HP_3_2, &LP_3_1, &LP_3_2, NewXOverFreqLo}};
  // The table runs from the highest crossover down, opposite to the parameter order. Two bands use
  // only the Hi frequency, three use Hi and Mid, and Lo matters only with four.
  for (int n = 0; n < NumBands - 1; ++n) {
    const Crossover& x = xovers[n];
    for (TRBJFilt* f : {x.hp1, x.hp2, x.lp1, x.lp2}) {
      // New settings do not clear the histories, since SetFilter leaves them alone. Starting an
      // unrelated stream needs a call with ResetOnly, which ignores the rate and the frequencies.
      if (ResetOnly)
        f->InitDelays();
      else
        f->SetFilter(NewSampRate, x.freq, kSplitterQ, 1.0, (f == x.hp1 || f == x.hp2) ? RBJHighPass : RBJLowPass);
    }
  }
}

bool TBandSplitter::SetupBuffers(int32_t InputNumBytes) {
  if (InputNumBytes <= BufSizeBytes) return true;
  const size_t samples = size_t(InputNumBytes / 4);
  const bool ok = Grow(Hi_Buf, samples) && Grow(Lo_Buf, samples) && (NumBands < 3 || Grow(LoMid_Buf, samples)) &&
                  (NumBands < 4 || Grow(HiMid_Buf, samples));
  // Raised only when every needed buffer has grown, so after a partial failure the next call tries
  // again.
  if (ok) BufSizeBytes = InputNumBytes & ~3;
  return ok;
}

void TBandSplitter::SplitBuffer(const float* InFloatPtr, int32_t& InputNumBytes) {
  if (InputNumBytes <= 0 || !SetupBuffers(InputNumBytes)) return;
  const int32_t n = InputNumBytes / 4, bytes = n * 4;
  std::copy(InFloatPtr, InFloatPtr + n, Hi_Buf.data());
  std::copy(InFloatPtr, InFloatPtr + n, Lo_Buf.data());
  Pair(HP_1_1, HP_1_2, Hi_Buf.data(), bytes);
  Pair(LP_1_1, LP_1_2, Lo_Buf.data(), bytes);
  // With crossovers at 8000, 2000 and 300 Hz, four bands give Hi above 8000, HiMid from 2000 to
  // 8000, LoMid from 300 to 2000 and Lo below 300. With three, LoMid is the 2000 to 8000 band.
  // Each copy of Lo_Buf must be taken before the next low-pass narrows it in place.
  if (NumBands == 3) {
    std::copy(Lo_Buf.data(), Lo_Buf.data() + n, LoMid_Buf.data());
    Pair(HP_2_1, HP_2_2, LoMid_Buf.data(), bytes);
    Pair(LP_2_1, LP_2_2, Lo_Buf.data(), bytes);
  } else if (NumBands == 4) {
    std::copy(Lo_Buf.data(), Lo_Buf.data() + n, HiMid_Buf.data());
    Pair(HP_2_1, HP_2_2, HiMid_Buf.data(), bytes);
    Pair(LP_2_1, LP_2_2, Lo_Buf.data(), bytes);
    std::copy(Lo_Buf.data(), Lo_Buf.data() + n, LoMid_Buf.data());
    Pair(HP_3_1, HP_3_2, LoMid_Buf.data(), bytes);
    Pair(LP_3_1, LP_3_2, Lo_Buf.data(), bytes);
  }
}

void TBandSplitter::MergeBuffer(float* InFloatPtr, int32_t& InputNumBytes) {
  const int32_t n = StartMerge(InFloatPtr, InputNumBytes, BufSizeBytes);
  if (n == 0) return;
  Add(InFloatPtr, Hi_Buf.data(), n);
  Add(InFloatPtr, Lo_Buf.data(), n);
  if (NumBands >= 3) Add(InFloatPtr, LoMid_Buf.data(), n);
  if (NumBands >= 4) Add(InFloatPtr, HiMid_Buf.data(), n);
}

TEightBandSplitter::TEightBandSplitter(int32_t NewSampRate) { Reset(NewSampRate, false); }

void TEightBandSplitter::Reset(int32_t NewSampRate, bool ResetOnly) {
  // The HPn_M pairs serve the merge and the others the split; they are separate because a filter
  // holds the history of one signal. The gain on a second split high-pass is a plain multiplier:
  // 1.296 turns 0.5 into 0.648.
  struct Setting {
    TRBJFilt* f;
    double freq, gain;
    int32_t mode;
  } const settings[] = {
      {&HP6400_1, 6400, 1.0, RBJHighPass},   {&HP6400_2, 6400, 1.0, RBJHighPass},
      {&LP6400_1, 6400, 1.0, RBJLowPass},    {&LP6400_2, 6400, 1.0, RBJLowPass},
      {&HP3200_1, 3200, 1.0, RBJHighPass},   {&HP3200_2, 3200, 1.296, RBJHighPass},
      {&HP3200_M_1, 3200, 1.0, RBJHighPass}, {&HP3200_M_2, 3200, 1.0, RBJHighPass},
      {&LP3200_1, 3200, 1.0, RBJLowPass},    {&LP3200_2, 3200, 1.0, RBJLowPass},
      {&HP1600_1, 1600, 1.0, RBJHighPass},   {&HP1600_2, 1600, 1.539, RBJHighPass},
      {&HP1600_M_1, 1600, 1.0, RBJHighPass}, {&HP1600_M_2, 1600, 1.0, RBJHighPass},
      {&LP1600_1, 1600, 1.0, RBJLowPass},    {&LP1600_2, 1600, 1.0, RBJLowPass},
      {&HP800_1, 800, 1.0, RBJHighPass},     {&HP800_2, 800, 1.585, RBJHighPass},
      {&HP800_M_1, 800, 1.0, RBJHighPass},   {&HP800_M_2, 800, 1.0, RBJHighPass},
      {&LP800_1, 800, 1.0, RBJLowPass},      {&LP800_2, 800, 1.0, RBJLowPass},
      {&HP400_1, 400, 1.0, RBJHighPass},     {&HP400_2, 400, 1.585, RBJHighPass},
      {&HP400_M_1, 400, 1.0, RBJHighPass},   {&HP400_M_2, 400, 1.0, RBJHighPass},
      {&LP400_1, 400, 1.0, RBJLowPass},      {&LP400_2, 400, 1.0, RBJLowPass},
      {&HP200_1, 200, 1.0, RBJHighPass},     {&HP200_2, 200, 1.585, RBJHighPass},
      {&HP200_M_1, 200, 1.0, RBJHighPass},   {&HP200_M_2, 200, 1.0, RBJHighPass},
      {&LP200_1, 200, 1.0, RBJLowPass},      {&LP200_2, 200, 1.0, RBJLowPass},
      {&HP100_1, 100, 1.0, RBJHighPass},     {&HP100_2, 100, 1.54, RBJHighPass},
      {&HP100_M_1, 100, 1.0, RBJHighPass},   {&HP100_M_2, 100, 1.0, RBJHighPass},
      {&LP100_1, 100, 1.0, RBJLowPass},      {&LP100_2, 100, 1.0, RBJLowPass},
  };
  for (const Setting& s : settings) {
    if (ResetOnly)
      s.f->InitDelays();
    else
      s.f->SetFilter(NewSampRate, s.freq, kEightBandQ, s.gain, s.mode);
  }
}

bool TEightBandSplitter::SetupBuffers(int32_t InputNumBytes) {
  if (InputNumBytes <= BufSizeBytes) return true;
  const size_t samples = size_t(InputNumBytes / 4);
  for (auto* b : {&GT6400_Buf, &GT3200_Buf, &GT1600_Buf, &GT800_Buf, &GT400_Buf, &GT200_Buf, &GT100_Buf, &GT20_Buf})
    if (!Grow(*b, samples)) return false;
  BufSizeBytes = InputNumBytes & ~3;
  return true;
}

void TEightBandSplitter::SplitBuffer(const float* InFloatPtr, int32_t& InputNumBytes) {
  if (InputNumBytes <= 0 || !SetupBuffers(InputNumBytes)) return;
  const int32_t n = InputNumBytes / 4, bytes = n * 4;
  // Low-pass chain: each band buffer starts as everything below its upper crossover.
  std::copy(InFloatPtr, InFloatPtr + n, GT3200_Buf.data());
  Pair(LP6400_1, LP6400_2, GT3200_Buf.data(), bytes);
  const struct {
    std::vector<float>* from;
    std::vector<float>* to;
    TRBJFilt *lp1, *lp2;
  } chain[] = {{&GT3200_Buf, &GT1600_Buf, &LP3200_1, &LP3200_2}, {&GT1600_Buf, &GT800_Buf, &LP1600_1, &LP1600_2},
               {&GT800_Buf, &GT400_Buf, &LP800_1, &LP800_2},     {&GT400_Buf, &GT200_Buf, &LP400_1, &LP400_2},
               {&GT200_Buf, &GT100_Buf, &LP200_1, &LP200_2},     {&GT100_Buf, &GT20_Buf, &LP100_1, &LP100_2}};
  // A 1000 Hz tone passes the low-passes at 6400, 3200 and 1600 into GT800_Buf, but the one at 800
  // weakens it in GT400_Buf. The chain must finish before the high-passes run, as they would
  // remove the low end that later bands are copied from.
  for (const auto& c : chain) {
    std::copy(c.from->data(), c.from->data() + n, c.to->data());
    Pair(*c.lp1, *c.lp2, c.to->data(), bytes);
  }
  // Then each keeps only what lies above its own crossover.
  std::copy(InFloatPtr, InFloatPtr + n, GT6400_Buf.data());
  Pair(HP6400_1, HP6400_2, GT6400_Buf.data(), bytes);
  Pair(HP3200_1, HP3200_2, GT3200_Buf.data(), bytes);
  Pair(HP1600_1, HP1600_2, GT1600_Buf.data(), bytes);
  Pair(HP800_1, HP800_2, GT800_Buf.data(), bytes);
  Pair(HP400_1, HP400_2, GT400_Buf.data(), bytes);
  Pair(HP200_1, HP200_2, GT200_Buf.data(), bytes);
  // GT20_Buf gets no high-pass, so it keeps everything below 100 Hz.
  Pair(HP100_1, HP100_2, GT100_Buf.data(), bytes);
}

void TEightBandSplitter::MergeBuffer(float* InFloatPtr, int32_t& InputNumBytes) {
  const int32_t n = StartMerge(InFloatPtr, InputNumBytes, BufSizeBytes);
  if (n == 0) return;
  const int32_t bytes = n * 4;
  // From the top, each band (with everything above it) passes the merge
  // high-passes of the next lower crossover and joins that band.
  const struct {
    std::vector<float>* from;
    std::vector<float>* to;
    TRBJFilt *hp1, *hp2;
  } steps[] = {{&GT6400_Buf, &GT3200_Buf, &HP3200_M_1, &HP3200_M_2}, {&GT3200_Buf, &GT1600_Buf, &HP1600_M_1, &HP1600_M_2},
               {&GT1600_Buf, &GT800_Buf, &HP800_M_1, &HP800_M_2},    {&GT800_Buf, &GT400_Buf, &HP400_M_1, &HP400_M_2},
               {&GT400_Buf, &GT200_Buf, &HP200_M_1, &HP200_M_2},     {&GT200_Buf, &GT100_Buf, &HP100_M_1, &HP100_M_2}};
  // Sums pile up downward: GT6400_Buf joins GT3200_Buf, that sum joins GT1600_Buf, and so on to
  // GT100_Buf. This puts the upper bands through high-passes they skipped in the split. Since the
  // buffers then hold sums, a second merge without a new split would count bands twice.
  for (const auto& s : steps) {
    Pair(*s.hp1, *s.hp2, s.from->data(), bytes);
    Add(s.to->data(), s.from->data(), n);
  }
  Add(GT20_Buf.data(), GT100_Buf.data(), n);
  Add(InFloatPtr, GT20_Buf.data(), n);
}

}  // namespace vx

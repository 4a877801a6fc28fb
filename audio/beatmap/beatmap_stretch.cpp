#include "audio/beatmap/beatmap_stretch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/dsp/sample_conversion.h"

namespace vx {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kGainFloor = 0.0000316;
int32_t Trunc(double x) { return SCTruncToInteger(x); }
int32_t Round(double x) { return int32_t(std::nearbyint(x)); }
}  // namespace

TBeatMapStretch::TBeatMapStretch() {
  MeasureGainMulAry.fill(1.0);
  for (size_t i = 0; i < JumpMeasureAry.size(); ++i) JumpMeasureAry[i] = int32_t(i);
  SetSrcParms(120, 120, 0, 480, 0);
  CalcSmoothCoffs();
  XFade_Inc[0] = MaxXFadeInc;
  StretcherXFadeBuf.assign(441 * 2, 0);
}

TBeatMapStretch::~TBeatMapStretch() = default;

void TBeatMapStretch::RecalcGrid() {
  SrcTickDurMS = 60000.0 / (PPQN * SrcTempo);
  SrcTickDurSecs = 60.0 / (PPQN * SrcTempo);
  SrcTickDurSamps = SampRate * SrcTickDurSecs;
  InvSrcTickDurSamps = 1.0 / SrcTickDurSamps;
  DefSrcMeasureDurMS = SrcTicksPerMeasure * SrcTickDurMS;
  DefSrcMeasureDurSecs = SrcTicksPerMeasure * SrcTickDurSecs;
  DefSrcMeasureDurSamps = SampRate * DefSrcMeasureDurSecs;
  InvDefSrcMeasureDurSamps = DefSrcMeasureDurSamps > 0 ? 1.0 / DefSrcMeasureDurSamps : 0;
  SrcAudioNumMeasures = Round(SrcAudioNumSamps * InvDefSrcMeasureDurSamps);
  SrcTickOffsetSamps = SrcTickOffset * SrcTickDurSamps;
  OneMsOfSamples = Round(SampRate * 0.001);
  FiveMsOfSamples = Round(SampRate * 0.005);
  FortyMsOfSamples = Round(SampRate * 0.04);
  EightyMsOfSamples = Round(SampRate * 0.08);
  MaxXFadeNumSamps = std::max(1, Round(SampRate * 0.01));
  MaxXFadeInc = 1.0 / MaxXFadeNumSamps;
}

void TBeatMapStretch::ClearXFades() {
  XFade_OutIdx.fill(0);
  XFade_PreviousIdx.fill(0);
  XFade_Mul.fill(0);
  XFade_Inc.fill(MaxXFadeInc);
  NumXFades = 0;
}

void TBeatMapStretch::SetSrcParms(double NewSrcTempo, int32_t NewPPQN, int32_t NewSrcTickOffset,
                                  int32_t NewSrcTicksPerMeasure, uint32_t) {
  PPQN = NewPPQN > 0 ? NewPPQN : 120;
  SrcTickOffset = NewSrcTickOffset;
  SrcTicksPerMeasure = NewSrcTicksPerMeasure > 0 ? NewSrcTicksPerMeasure : 480;
  const int16_t tpm = int16_t(std::clamp(SrcTicksPerMeasure, 1, 32767));
  for (size_t i = 0; i <= 2000; ++i) DestTicksPerMeasureAry[i] = tpm;
  if (!(NewSrcTempo > 0)) NewSrcTempo = 120.0;
  SrcTempo = DestTempo = NewSrcTempo;
  RecalcGrid();
  TempoRatio = InvTempoRatio = EL_TempoRatio = EL_InvTempoRatio = 1.0;
  ClearXFades();
  DrumSynth.TempoRatio = TempoRatio;
  NoteOnAryIdx = 0;
  RestAryIdx = 0;
  StretchIdx = 0;
  SampsPastMeasureOneAtSrcTempo = SampsPastMeasureOneAtDestTempo = 0;
}

void TBeatMapStretch::SetDestTempo(double NewDestTempo) {
  if (!(NewDestTempo > 0)) return;
  DestTempo = NewDestTempo;
  SetTempoRatio(DestTempo / SrcTempo);
  SampsSrcTempoAtLastTempoChange = SampsPastMeasureOneAtSrcTempo;
  SampsDestTempoAtLastTempoChange = SampsPastMeasureOneAtDestTempo;
}

void TBeatMapStretch::SetInitialDestTempo(double NewInitialTempo) {
  if (NewInitialTempo >= 30 && NewInitialTempo <= 20000) InitialTempoRatio = NewInitialTempo / SrcTempo;
}

void TBeatMapStretch::SetTempoRatio(double NewTempoRatio) {
  EL_TempoRatio = NewTempoRatio;
  EL_InvTempoRatio = 1.0 / NewTempoRatio;
  if (EL_Stretcher) {
    EL_Stretcher->SetStretchAndPitch(EL_InvTempoRatio, 0);
    TempoRatio = InvTempoRatio = 1.0;
  } else if (UseElastiqueStretch) {
    EnsureStretcher();
    TempoRatio = InvTempoRatio = 1.0;
  } else {
    TempoRatio = EL_TempoRatio;
    InvTempoRatio = EL_InvTempoRatio;
  }
  DrumSynth.TempoRatio = TempoRatio;
  // Without a tempo array the destination length follows the ratio.
  if (!TempoAryPtr || TempoAryCount < 1) GetLenOfMeasureAryInSampsAtDestTempo();
}

void TBeatMapStretch::EnsureStretcher() {
  if (EL_Stretcher && EL_Stretcher->IsStereo != DestIsStereo) EL_Stretcher.reset();
  if (!EL_Stretcher) {
    UseElastiqueStretch = true;
    EL_Stretcher = std::make_unique<TElastiqueStretchPitch>(0, SampRate, EL_InvTempoRatio, 0, DestIsStereo, 512);
    if (StretcherXFadeBuf.empty()) StretcherXFadeBuf.assign(441 * 2, 0);
    TempoRatio = InvTempoRatio = 1.0;
  }
}

void TBeatMapStretch::SetMasterGainDB(int32_t theDB) {
  MasterGainMul = theDB <= -96 ? 0.0 : std::pow(10.0, theDB / 20.0);
  const double v = *PMIDIVolume / 90.0;
  MIDIVolumeMul = v * v * MasterGainMul;
}

void TBeatMapStretch::SetJumpMeasureAryNumMeasures(int32_t N) {
  JumpMeasureAryNumMeasures = std::clamp(N, 0, 2000);
  CalcLenOfMeasureAryInSampsAtSrcTempo();
  CalcLenOfMeasureAryInSampsAtDestTempo();
  LastTargetMeasureIdxChased = 1;
  LastSampsPastMeasureOneAtSrcTempoChased = 0;
  LastCalcMeasureChased = 1;
  LastCalcMeasureSampChased = 0;
}

void TBeatMapStretch::SetTempoAry(const TTempoAry* ary, int32_t count) {
  if (!ary || count < 1) {
    TempoAryPtr = nullptr;
    TempoAryCount = 0;
  } else {
    TempoAryPtr = ary;
    TempoAryCount = std::min(count, kTempoAryLen);
  }
  TempoAryIdx_ChaseForwardOnly = 0;
}

void TBeatMapStretch::CalcSmoothCoffs() {
  SmoothGainMul = ShotSmoothGainMul = 1.0;
  SmoothB1Attack = std::exp(-8 * kPi / SampRate);
  SmoothA0Attack = 1 - SmoothB1Attack;
  SmoothB1Decay = std::exp(-4 * kPi / SampRate);
  SmoothA0Decay = 1 - SmoothB1Decay;
}

// ---- position model ----

double TBeatMapStretch::SrcToDestWalk(double src) const {
  if (!TempoAryPtr || TempoAryCount < 1) return src * EL_InvTempoRatio;
  double r = InitialTempoRatio, d = 0, s = 0;
  for (int32_t i = 0; i < TempoAryCount && s < LenOfMeasureAryInSampsAtSrcTempo; ++i) {
    const TTempoMapElem& e = (*TempoAryPtr)[size_t(i)];
    const double boundary = s + (e.SampleFrame - d) * r;
    if (src <= boundary) break;
    s = boundary;
    d = e.SampleFrame;
    if (e.Tempo >= 30 && e.Tempo <= 20000) r = e.Tempo / SrcTempo;
  }
  return d + (src - s) / r;
}

void TBeatMapStretch::SetSampsPastMeasureOneSrcAndDest(double src) {
  SampsPastMeasureOneAtSrcTempo = src;
  if (!(src > 0)) {
    SampsPastMeasureOneAtSrcTempo = SampsPastMeasureOneAtDestTempo = 0;
    if (TempoAryCount > 0) TempoAryIdx_ChaseForwardOnly = 0;
    return;
  }
  if (src >= LenOfMeasureAryInSampsAtSrcTempo && LenOfMeasureAryInSampsAtSrcTempo > 0) {
    SampsPastMeasureOneAtDestTempo = LenOfMeasureAryInSampsAtDestTempo;
    return;
  }
  SampsPastMeasureOneAtDestTempo = SrcToDestWalk(src);
}

void TBeatMapStretch::CalcLenOfMeasureAryInSampsAtSrcTempo() {
  if (PlayUsingJumpMeasureAry) {
    double sum = 0;
    for (int32_t m = 1; m <= JumpMeasureAryNumMeasures; ++m) sum += DestTicksPerMeasureAry[size_t(m)] * SrcTickDurSamps;
    LenOfMeasureAryInSampsAtSrcTempo = sum;
  } else {
    LenOfMeasureAryInSampsAtSrcTempo = SrcAudioNumSamps;
  }
}

void TBeatMapStretch::CalcLenOfMeasureAryInSampsAtDestTempo() {
  if (!TempoAryPtr || TempoAryCount < 1) {
    TempoAryPtr = nullptr;
    TempoAryCount = 0;
    GetLenOfMeasureAryInSampsAtDestTempo();
    return;
  }
  LenOfMeasureAryInSampsAtDestTempo = SrcToDestWalk(LenOfMeasureAryInSampsAtSrcTempo);
}

int32_t TBeatMapStretch::GetLenOfMeasureAryInSampsAtDestTempo() {
  if (!TempoAryPtr || TempoAryCount < 1) {
    TempoAryPtr = nullptr;
    TempoAryCount = 0;
    if (PlayUsingJumpMeasureAry) {
      double sum = 0;
      for (int32_t m = 1; m <= JumpMeasureAryNumMeasures; ++m)
        sum += DestTicksPerMeasureAry[size_t(m)] * SrcTickDurSamps * EL_InvTempoRatio;
      LenOfMeasureAryInSampsAtDestTempo = std::max(0.0, sum);
    } else {
      LenOfMeasureAryInSampsAtDestTempo = std::max(0, Round(SrcAudioNumSamps * EL_InvTempoRatio));
    }
  }
  return Round(LenOfMeasureAryInSampsAtDestTempo);
}

double TBeatMapStretch::ChaseSampsPastMeasureOneAtSrcTempo(int32_t TargetMeasureIdx, bool ChaseFromBeginning) {
  const int32_t target = std::clamp(TargetMeasureIdx, 1, 2000);
  int32_t m = LastTargetMeasureIdxChased;
  double pos = LastSampsPastMeasureOneAtSrcTempoChased;
  if (!ChaseFromBeginning && target == m) return pos;
  if (ChaseFromBeginning || target < m) m = 1, pos = 0;
  while (m < target) {
    const double next = pos + DestTicksPerMeasureAry[size_t(m)] * SrcTickDurSamps;
    if (!PlayUsingJumpMeasureAry && next >= SrcAudioNumSamps) break;
    pos = next;
    ++m;
  }
  LastTargetMeasureIdxChased = m;
  LastSampsPastMeasureOneAtSrcTempoChased = pos;
  return pos;
}

void TBeatMapStretch::CalcMeasureFromSampLoc(double TargetSamp, int32_t& Measure, double& SampOffsetFromMeasureStart) {
  int32_t m = LastCalcMeasureChased;
  double start = LastCalcMeasureSampChased;
  if (start > TargetSamp) m = 1, start = 0;
  for (;;) {
    const double len = DestTicksPerMeasureAry[size_t(m)] * SrcTickDurSamps;
    if (m >= 2000 || TargetSamp - start < len || len <= 0) break;
    start += len;
    ++m;
  }
  LastCalcMeasureChased = m;
  LastCalcMeasureSampChased = start;
  Measure = m;
  SampOffsetFromMeasureStart = TargetSamp - start;
}

void TBeatMapStretch::SetNextMeasureJumpPos(int32_t TheCurSrcMeasure, double TheCurSrcMeasureStartSamp) {
  const int32_t m = std::clamp(TheCurSrcMeasure, 0, 2001);
  NextMeasureJumpPosLo = TheCurSrcMeasureStartSamp + DestTicksPerMeasureAry[size_t(m)] * SrcTickDurSamps;
  NextMeasureJumpPosHi = NextMeasureJumpPosLo + 30;
  if (PlayUsingJumpMeasureAry && CurMeasureAryPlayIdx == JumpMeasureAryNumMeasures)
    NextVolumeAdjustPos = NextMeasureJumpPosLo - SrcTickDurSamps * 120;
  else
    NextVolumeAdjustPos = NextMeasureJumpPosLo - FortyMsOfSamples;
}

void TBeatMapStretch::UpdateMeasureGain(int32_t MeasureNum) {
  LastVolumeAdjustIdx = MeasureNum;
  if (MeasureNum < 1) {
    MeasureGainMul = 1.0;
  } else if (!PlayUsingJumpMeasureAry && MeasureNum > 2000) {
    MeasureGainMul = 1.0;
    return;
  } else {
    int32_t m = MeasureNum;
    if (PlayUsingJumpMeasureAry && m > JumpMeasureAryNumMeasures) m = std::max(1, JumpMeasureAryNumMeasures);
    MeasureGainMul = MeasureGainMulAry[size_t(std::clamp(m, 1, 2002) - 1)];
  }
  if (MeasureGainMul > 4.0) MeasureGainMul = 4.0;
  if (MeasureGainMul < kGainFloor) MeasureGainMul = 0;
  const double v = *PMIDIVolume / 90.0;
  MIDIVolumeMul = v * v * MasterGainMul;
  if (MeasureNum == 1) SmoothGainMul = ShotSmoothGainMul = MIDIVolumeMul * MeasureGainMul;
}

// ---- jumps ----

void TBeatMapStretch::JumpToTick(int32_t NewTick, double OffsetFineAdjustSamps, bool DoXFade) {
  if (NewTick < 1) DoXFade = false;
  const double target = NewTick * SrcTickDurSamps + OffsetFineAdjustSamps;
  int32_t measure = 1;
  double into = 0;
  if (PlayUsingJumpMeasureAry) {
    CalcMeasureFromSampLoc(target - SrcTickOffsetSamps, measure, into);
    JumpToMeasureArrayMeasure(measure, into, DoXFade, true);
  } else {
    const double t = target - SrcTickOffsetSamps;
    CalcMeasureFromSampLoc(t, measure, into);
    CurSrcMeasure = measure;
    MeasureZeroMute = false;
    SetNextMeasureJumpPos(measure, t - into);
    SetOutIdx(t, DoXFade, true);
    UpdateMeasureGain(measure);
  }
}

void TBeatMapStretch::JumpToMS(double NewMS, bool DoXFade) {
  if (!(NewMS > 0)) DoXFade = false;
  JumpToSrcSamp(NewMS * SampRate * 0.001, DoXFade, true);
}

void TBeatMapStretch::JumpToSrcSamp(double NewSamp, bool DoXFade, bool ResetStretcher) {
  if (!(NewSamp > 0)) DoXFade = false;
  int32_t measure = 1;
  double into = 0;
  if (PlayUsingJumpMeasureAry) {
    CalcMeasureFromSampLoc(NewSamp - SrcTickOffsetSamps, measure, into);
    JumpToMeasureArrayMeasure(measure, into, DoXFade, ResetStretcher);
  } else {
    CalcMeasureFromSampLoc(NewSamp, measure, into);
    CurSrcMeasure = measure;
    MeasureZeroMute = false;
    SetNextMeasureJumpPos(measure, NewSamp - into);
    SetOutIdx(NewSamp, DoXFade, ResetStretcher);
    UpdateMeasureGain(measure);
  }
}

void TBeatMapStretch::JumpToSrcMeasure(int32_t NewMeasure, double OffsetFineAdjustSamps, bool DoXFade,
                                       bool ResetStretcher) {
  CurSrcMeasure = NewMeasure;
  double pos;
  if (PlayUsingJumpMeasureAry) {
    if (NewMeasure < 1 || NewMeasure > SrcAudioNumMeasures) {
      MeasureZeroMute = true;
      pos = SrcAudioNumSamps;
    } else {
      MeasureZeroMute = false;
      pos = std::max(0.0, (NewMeasure - 1) * DefSrcMeasureDurSamps + OffsetFineAdjustSamps + SrcTickOffsetSamps);
    }
  } else {
    pos = ChaseSampsPastMeasureOneAtSrcTempo(NewMeasure, false) + OffsetFineAdjustSamps;
  }
  SetOutIdx(pos, DoXFade, ResetStretcher);
}

void TBeatMapStretch::JumpToMeasureArrayMeasure(int32_t NewMeasureAryPlayIdx, double OffsetFineAdjustSamps,
                                                bool DoXFade, bool ResetStretcher) {
  const int32_t idx = std::clamp(NewMeasureAryPlayIdx, 1, 2000);
  CurMeasureAryPlayIdx = idx;
  NextMeasureAryPlayIdx = idx + 1;
  const double newPos = ChaseSampsPastMeasureOneAtSrcTempo(idx, false) + OffsetFineAdjustSamps + SrcTickOffsetSamps;
  if (Round(newPos) < Round(SampsPastMeasureOneAtSrcTempo)) NoteOnAryIdx = RestAryIdx = 0;
  UpdateMeasureGain(idx);
  SetSampsPastMeasureOneSrcAndDest(newPos);
  if (idx <= JumpMeasureAryNumMeasures && JumpMeasureAry[size_t(idx)] != 0) {
    const int32_t srcM = JumpMeasureAry[size_t(idx)];
    double start = (srcM - 1) * DefSrcMeasureDurSamps;
    if (idx != JumpMeasureAryNumMeasures) start += SrcTickOffsetSamps;
    SetNextMeasureJumpPos(idx, start);
    JumpToSrcMeasure(srcM, OffsetFineAdjustSamps, DoXFade, ResetStretcher);
  } else {
    SetNextMeasureJumpPos(idx, SrcAudioNumSamps);
    JumpToSrcMeasure(0, OffsetFineAdjustSamps, DoXFade, ResetStretcher);
  }
}

void TBeatMapStretch::SetOutIdx(double NewOutIdx, bool DoXFade, bool ResetStretcher) {
  if (ResetStretcher) {
    if (DoXFade && EL_Stretcher && !SrcAudio.empty()) {
      if (StretcherXFadeBuf.empty()) StretcherXFadeBuf.assign(441 * 2, 0);
      std::vector<int16_t> tmp(441 * 2, 0);
      GetStretchSamplesElastique(tmp.data(), 441 * DestSampFrameSizeBytes, false);
      StretcherXFadeBuf = tmp;
      StretcherXFadeIdx = 0;
      StretcherXFadeMul = 1.0;
      DoXFade = false;
    }
    if (EL_Stretcher) EL_Stretcher->Reset();
    if (EL_Pitcher) EL_Pitcher->Reset();
  }
  StretchIdx = NewOutIdx;
  if (DoXFade) {
    AddXFade(Trunc(StretchIdx), MaxXFadeNumSamps, true);
  } else {
    XFade_Mul[0] = 0;
    XFade_Inc[0] = MaxXFadeInc;
    XFade_OutIdx[0] = Trunc(StretchIdx);
    NumXFades = 0;
  }
  if (!PlayUsingJumpMeasureAry) {
    if (StretchIdx < SampsPastMeasureOneAtSrcTempo) NoteOnAryIdx = RestAryIdx = 0;
    SetSampsPastMeasureOneSrcAndDest(StretchIdx);
  }
}

void TBeatMapStretch::AddXFade(int32_t NewOutIdx, int32_t XFadeNumSamps, bool LimitMaxXFadeTime) {
  int32_t n = std::abs(XFadeNumSamps);
  if (NumXFades > 0 && n <= MaxXFadeNumSamps && XFade_Inc[0] > 0) n = std::max(n, Round(XFade_Mul[0] / XFade_Inc[0]));
  for (int k = 4; k >= 1; --k) {
    XFade_OutIdx[size_t(k)] = XFade_OutIdx[size_t(k - 1)];
    XFade_PreviousIdx[size_t(k)] = XFade_PreviousIdx[size_t(k - 1)];
    XFade_Mul[size_t(k)] = XFade_Mul[size_t(k - 1)];
    XFade_Inc[size_t(k)] = XFade_Inc[size_t(k - 1)];
  }
  XFade_PreviousIdx[0] = XFade_OutIdx[0];
  XFade_OutIdx[0] = NewOutIdx;
  XFade_Mul[0] = 1.0;
  XFade_Inc[0] = (LimitMaxXFadeTime && n >= MaxXFadeNumSamps) || n < 1 ? MaxXFadeInc : 1.0 / n;
  NumXFades = std::min(NumXFades + 1, 5);
}

// ---- queries ----

int32_t TBeatMapStretch::GetInputLatency() const { return EL_Stretcher ? EL_Stretcher->GetInputLatencySamps() : 0; }

double TBeatMapStretch::GetSampsPastMeasureOneSrcTempoAdjustedByStretcherLatency() const {
  if (!EL_Stretcher) return SampsPastMeasureOneAtSrcTempo;
  return std::max(0.0, SampsPastMeasureOneAtSrcTempo - GetInputLatency());
}

double TBeatMapStretch::GetSampsPastMeasureOneDestTempoAdjustedByStretcherLatency() const {
  return GetSampsPastMeasureOneSrcTempoAdjustedByStretcherLatency() * EL_InvTempoRatio;
}

int32_t TBeatMapStretch::GetCurrentAbsTick() const {
  return Round(GetSampsPastMeasureOneSrcTempoAdjustedByStretcherLatency() * InvSrcTickDurSamps);
}

int32_t TBeatMapStretch::GetSampsToEndOfMeasureAryAtSrcTempo() const {
  const double len = PlayUsingJumpMeasureAry ? LenOfMeasureAryInSampsAtSrcTempo : double(SrcAudioNumSamps);
  return std::max(0, Round(len - GetSampsPastMeasureOneSrcTempoAdjustedByStretcherLatency()));
}

int32_t TBeatMapStretch::GetSampsToEndOfMeasureAryAtDestTempo() const {
  if (TempoAryPtr && TempoAryCount > 0)
    return std::max(0, Round(LenOfMeasureAryInSampsAtDestTempo - SampsPastMeasureOneAtDestTempo));
  return std::max(0, Round(GetSampsToEndOfMeasureAryAtSrcTempo() * EL_InvTempoRatio));
}

int64_t TBeatMapStretch::GetBYTESToEndOfMeasureAryAtDestTempo() const {
  return int64_t(GetSampsToEndOfMeasureAryAtDestTempo()) * DestSampFrameSizeBytes;
}

// ---- render ----

double TBeatMapStretch::SampleAt(int32_t idx, int ch) const {
  if (idx < 0 || idx >= SrcAudioNumSamps) return 0;
  return SrcAudio[size_t(idx) * size_t(nSrcChannels) + size_t(ch)];
}

int32_t TBeatMapStretch::GetStretchSamplesElastique(int16_t* OutBuf, int32_t RequestedBytes,
                                                    bool IgnoreMasterVolumeSetting) {
  if (SrcAudio.empty() || SrcAudioNumSamps < 1) return -1;
  if (RequestedBytes <= 0) return 0;
  EnsureStretcher();
  const int32_t snap = Round(2.5 * DefSrcMeasureDurSamps);
  // Volume and pan.
  if (IgnoreMasterVolumeSetting) {
    MIDIVolumeMul = 1.0;
    LastMIDIVolume = 90;
  } else if (*PMIDIVolume != LastMIDIVolume) {
    LastMIDIVolume = *PMIDIVolume;
    const double v = LastMIDIVolume / 90.0;
    MIDIVolumeMul = v * v * MasterGainMul;
  }
  if (*PMIDIPan != LastMIDIPan) {
    LastMIDIPan = *PMIDIPan;
    const double p = std::clamp(LastMIDIPan, -64, 64) / 64.0;
    if (p == 0) LeftPanMul = RightPanMul = 1.0;
    else if (p < 0) LeftPanMul = 1.0, RightPanMul = 1 + p;
    else LeftPanMul = 1 - p, RightPanMul = 1.0;
  }
  int32_t F = RequestedBytes / DestSampFrameSizeBytes;
  bool endsAtTempoChange = false;
  if (TempoAryPtr && TempoAryCount < 1) TempoAryPtr = nullptr;
  if (TempoAryPtr && TempoAryIdx_ChaseForwardOnly < TempoAryCount) {
    const TTempoMapElem& e = (*TempoAryPtr)[size_t(TempoAryIdx_ChaseForwardOnly)];
    if (e.SampleFrame <= SampsPastMeasureOneAtDestTempo + F) {
      F = std::max(2, Round(e.SampleFrame - SampsPastMeasureOneAtDestTempo));
      endsAtTempoChange = true;
    }
  }
  if (Round(SampsPastMeasureOneAtSrcTempo) < LastRestAryChaseSamp) ChaseRestAry(Round(SampsPastMeasureOneAtSrcTempo));
  const bool stereoOut = DestIsStereo;
  int32_t done = 0;
  while (done < F) {
    const int32_t want = std::min(F - done, 512);
    const int32_t inFrames = std::max(1, EL_Stretcher->GetInputFramesNeeded(want));
    if (int32_t(WorkLt_.size()) < inFrames + 4) {
      WorkLt_.resize(size_t(inFrames + 4));
      WorkRt_.resize(size_t(inFrames + 4));
    }
    std::fill(WorkLt_.begin(), WorkLt_.begin() + inFrames, 0.0f);
    std::fill(WorkRt_.begin(), WorkRt_.begin() + inFrames, 0.0f);
    ChaseNoteOnAry(inFrames);
    // The destination position counts output frames while rendering; a
    // measure jump inside the block must not move it.
    const double destAtBlock = SampsPastMeasureOneAtDestTempo;
    for (int32_t i = 0; i < inFrames; ++i) {
      // 1. mute and rest
      bool muted;
      if (!*POKToPlay) muted = !IgnoreMasterVolumeSetting;
      else muted = MeasureZeroMute;
      bool rest = false;
      if (!muted && RestAryIdx < NumRests) {
        const int32_t pos = Round(SampsPastMeasureOneAtSrcTempo);
        if (pos > RestAry[size_t(RestAryIdx)].StartSamp) {
          if (pos > RestAry[size_t(RestAryIdx)].EndSamp) {
            ChaseRestAry(pos);
            rest = RestAryIdx < NumRests && pos > RestAry[size_t(RestAryIdx)].StartSamp &&
                   pos <= RestAry[size_t(RestAryIdx)].EndSamp;
          } else {
            rest = true;
          }
        }
      }
      // 2. sample with crossfades
      double l = 0, r = 0;
      const bool srcStereo = SrcIsStereo;
      if (NumXFades == 0) {
        l = SampleAt(XFade_OutIdx[0], 0);
        if (srcStereo) r = SampleAt(XFade_OutIdx[0], 1);
      } else {
        const int k = NumXFades - 1;
        double w = XFade_Mul[size_t(k)];
        l = SampleAt(XFade_PreviousIdx[size_t(k)], 0) * w + SampleAt(XFade_OutIdx[size_t(k)], 0) * (1 - w);
        if (srcStereo)
          r = SampleAt(XFade_PreviousIdx[size_t(k)], 1) * w + SampleAt(XFade_OutIdx[size_t(k)], 1) * (1 - w);
        for (int j = k - 1; j >= 0; --j) {
          w = XFade_Mul[size_t(j)];
          l = l * w + SampleAt(XFade_OutIdx[size_t(j)], 0) * (1 - w);
          if (srcStereo) r = r * w + SampleAt(XFade_OutIdx[size_t(j)], 1) * (1 - w);
        }
      }
      // 3. gains
      const double target = MIDIVolumeMul * MeasureGainMul;
      const bool below = SampsPastMeasureOneAtSrcTempo < snap;
      auto follow = [&](double& g, bool mute) {
        if (!mute) {
          if (below) {
            g = target;
          } else if (target < g) {
            g = SmoothB1Decay * g + SmoothA0Decay * target;
            if (g <= kGainFloor) g = 0;
            else if (g <= 1.01158 * target) g = target;
          } else if (target > g) {
            g = SmoothB1Attack * g + SmoothA0Attack * target;
            if (g >= 0.98855 * target) g = target;
          }
        } else if (below) {
          g = 0;
        } else if (g > 0) {
          g = SmoothB1Decay * g;
          if (g <= kGainFloor) g = 0;
        }
      };
      follow(ShotSmoothGainMul, muted);
      follow(SmoothGainMul, muted || rest);
      // 4. into the input blocks
      const double gl = l * SmoothGainMul / 32768.0;
      if (!srcStereo) {
        if (stereoOut) {
          WorkLt_[size_t(i)] = float(gl * LeftPanMul);
          WorkRt_[size_t(i)] = float(gl * RightPanMul);
        } else {
          WorkLt_[size_t(i)] = float(gl);
        }
      } else {
        const double gr = r * SmoothGainMul / 32768.0;
        if (stereoOut) {
          WorkLt_[size_t(i)] = float(gl * LeftPanMul);
          WorkRt_[size_t(i)] = float(gr * RightPanMul);
        } else {
          WorkLt_[size_t(i)] = float((gl + gr) * 0.5);
        }
      }
      // 5. advance
      ++XFade_OutIdx[0];
      if (NumXFades > 0) {
        for (int k = 0; k < NumXFades; ++k) {
          if (XFade_Mul[size_t(k)] < 2 * XFade_Inc[size_t(k)]) {
            if (k == 0) {
              XFade_Mul[0] = 0;
              XFade_Inc[0] = MaxXFadeInc;
            }
            NumXFades = k;
            break;
          }
          XFade_Mul[size_t(k)] -= XFade_Inc[size_t(k)];
          ++XFade_PreviousIdx[size_t(k)];
          if (k > 0) ++XFade_OutIdx[size_t(k)];
          if (XFade_PreviousIdx[size_t(k)] >= SrcAudioNumSamps && k > 0) {
            NumXFades = k;
            break;
          }
        }
      }
      StretchIdx += TempoRatio;
      SampsPastMeasureOneAtSrcTempo += TempoRatio;
      // 6. measure boundaries
      if (!PlayUsingJumpMeasureAry) {
        if (StretchIdx >= NextVolumeAdjustPos) {
          UpdateMeasureGain(CurSrcMeasure + 1);
          NextVolumeAdjustPos = double(SrcAudioNumSamps) * 100;
        }
        if (StretchIdx >= NextMeasureJumpPosLo && StretchIdx < NextMeasureJumpPosHi) {
          int32_t m;
          double into;
          CalcMeasureFromSampLoc(StretchIdx, m, into);
          CurSrcMeasure = m;
          SetNextMeasureJumpPos(m, StretchIdx - into);
        }
      } else {
        if (StretchIdx >= NextVolumeAdjustPos) {
          UpdateMeasureGain(NextMeasureAryPlayIdx);
          NextVolumeAdjustPos = double(SrcAudioNumSamps) * 100;
        }
        if (StretchIdx >= NextMeasureJumpPosLo && StretchIdx < NextMeasureJumpPosHi) {
          const double save = SampsPastMeasureOneAtSrcTempo;
          JumpToMeasureArrayMeasure(CurMeasureAryPlayIdx + 1, StretchIdx - NextMeasureJumpPosLo, true, false);
          (void)save;
        }
      }
    }
    if (*POKToPlay)
      DrumSynth.GetSynthSamplesSplitFloat(WorkLt_.data(), stereoOut ? WorkRt_.data() : nullptr, inFrames * 4, false,
                                          ShotSmoothGainMul, LeftPanMul, RightPanMul);
    int32_t bytes = inFrames * 4;
    if (stereoOut)
      EL_Stretcher->ProcSplitStereoToInterleavedStereoShort_IO(WorkLt_.data(), WorkRt_.data(), OutBuf + done * 2,
                                                               bytes);
    else
      EL_Stretcher->ProcMonoToMonoShort_IO(WorkLt_.data(), OutBuf + done, bytes);
    const int32_t got = bytes / DestSampFrameSizeBytes;
    done += got;
    SampsPastMeasureOneAtDestTempo = destAtBlock + got;
    if (got < 1) break;
  }
  int32_t result = done * DestSampFrameSizeBytes;
  if (SampsPastMeasureOneAtDestTempo >= LenOfMeasureAryInSampsAtDestTempo + 1) {
    const double over = SampsPastMeasureOneAtDestTempo - LenOfMeasureAryInSampsAtDestTempo;
    const int32_t frames = Round(done - over);
    result = frames < 0 ? -1 : frames * DestSampFrameSizeBytes;
  }
  // Blend the frames rendered before a stretcher reset into this block.
  for (int32_t f = 0; f < done && StretcherXFadeIdx < 441; ++f) {
    const double m = StretcherXFadeMul;
    for (int c = 0; c < nDestChannels; ++c) {
      const size_t o = size_t(f) * size_t(nDestChannels) + size_t(c);
      const size_t b = size_t(StretcherXFadeIdx) * size_t(nDestChannels) + size_t(c);
      OutBuf[o] = int16_t(std::clamp(std::nearbyint(StretcherXFadeBuf[b] * m + OutBuf[o] * (1 - m)), -32768.0, 32767.0));
    }
    ++StretcherXFadeIdx;
    StretcherXFadeMul -= StretcherXFadeInc;
    if (StretcherXFadeMul < 0) StretcherXFadeMul = 0, StretcherXFadeIdx = 441;
  }
  if (endsAtTempoChange && TempoAryPtr) {
    const double remembered = GetSampsPastMeasureOneSrcTempoAdjustedByStretcherLatency();
    const double destSave = SampsPastMeasureOneAtDestTempo;
    const int32_t idx = TempoAryIdx_ChaseForwardOnly;
    // Render 441 frames past the change with the old tempo for the blend.
    TempoAryIdx_ChaseForwardOnly = TempoAryCount;  // no cut inside this helper block
    std::vector<int16_t> tmp(441 * 2, 0);
    const int32_t xi = StretcherXFadeIdx;
    StretcherXFadeIdx = 441;
    GetStretchSamplesElastique(tmp.data(), 441 * DestSampFrameSizeBytes, IgnoreMasterVolumeSetting);
    StretcherXFadeIdx = xi;
    StretcherXFadeBuf = tmp;
    StretcherXFadeIdx = 0;
    StretcherXFadeMul = 1.0;
    if (EL_Stretcher) EL_Stretcher->Reset();
    if (EL_Pitcher) EL_Pitcher->Reset();
    TempoAryIdx_ChaseForwardOnly = idx;
    const TTempoMapElem e = (*TempoAryPtr)[size_t(idx)];
    JumpToSrcSamp(remembered, false, false);
    SampsPastMeasureOneAtDestTempo = destSave;
    SetDestTempo(e.Tempo);
    TempoAryIdx_ChaseForwardOnly = idx + 1;
  }
  return result;
}

// ---- drum shots and schedules ----

bool TBeatMapStretch::AssignNoteDef(int32_t MIDINoteNum, int32_t NewSrcNoteOnTick, int32_t NewSrcNoteDurTicks,
                                    int32_t NewVol) {
  const double start = std::max(0.0, NewSrcNoteOnTick * SrcTickDurSamps + SrcTickOffsetSamps);
  const int32_t end = Round(NewSrcNoteDurTicks * SrcTickDurSamps + start);
  return DrumSynth.AssignNoteDef(MIDINoteNum, Round(start), end, NewSrcNoteOnTick, NewSrcNoteDurTicks, NewVol);
}

void TBeatMapStretch::MIDINoteOn(int32_t NoteNum, int32_t Velocity, int32_t Tick) {
  const int32_t ahead = Round(Tick * SrcTickDurSamps - SampsPastMeasureOneAtSrcTempo + SrcTickOffsetSamps);
  DrumSynth.MIDINoteOn(NoteNum, Velocity, ahead);
}

void TBeatMapStretch::ScheduleBeatMapStretchMIDINoteOn(int32_t NoteNum, int32_t Velocity, int32_t Tick,
                                                       int32_t Duration) {
  if (NumNoteOns >= kScheduleLen) return;
  TNoteOnRec rec{uint8_t(std::clamp(NoteNum, 0, 255)), uint8_t(std::clamp(Velocity, 0, 255)), Tick, Duration};
  int32_t at = NumNoteOns;
  while (at > 0 && NoteOnAry[size_t(at - 1)].Tick > Tick) {
    NoteOnAry[size_t(at)] = NoteOnAry[size_t(at - 1)];
    --at;
  }
  NoteOnAry[size_t(at)] = rec;
  ++NumNoteOns;
}

void TBeatMapStretch::ClearScheduleNoteOns() { NumNoteOns = NoteOnAryIdx = LastNoteOnChaseTick = 0; }

void TBeatMapStretch::ChaseNoteOnAry(int32_t SampsInTheFuture) {
  const int32_t now = Round(SampsPastMeasureOneAtSrcTempo * InvSrcTickDurSamps);
  const int32_t windowEnd =
      now + Round((2.0 * SampsInTheFuture - SrcTickOffsetSamps) * InvSrcTickDurSamps);
  if (now < LastNoteOnChaseTick) NoteOnAryIdx = 0;
  while (NoteOnAryIdx < NumNoteOns && NoteOnAry[size_t(NoteOnAryIdx)].Tick < windowEnd) {
    const TNoteOnRec& n = NoteOnAry[size_t(NoteOnAryIdx)];
    if (n.Tick >= now) MIDINoteOn(n.NoteNum, n.Velocity, n.Tick);
    ++NoteOnAryIdx;
  }
  LastNoteOnChaseTick = now;
}

void TBeatMapStretch::ScheduleARest(int32_t Tick, int32_t Duration) {
  if (NumRests >= kScheduleLen) return;
  int32_t start = Round(Tick * SrcTickDurSamps);
  if (start > EightyMsOfSamples) start -= EightyMsOfSamples;
  const int32_t end = Round((double(Tick) + Duration) * SrcTickDurSamps);
  int32_t at = NumRests;
  while (at > 0 && RestAry[size_t(at - 1)].StartSamp > start) {
    RestAry[size_t(at)] = RestAry[size_t(at - 1)];
    --at;
  }
  RestAry[size_t(at)] = TRestRec{start, end};
  ++NumRests;
}

void TBeatMapStretch::ClearScheduleRests() { NumRests = RestAryIdx = LastRestAryChaseSamp = 0; }

void TBeatMapStretch::ChaseRestAry(int32_t CurSamp) {
  if (CurSamp < LastRestAryChaseSamp) RestAryIdx = 0;
  while (RestAryIdx < NumRests && RestAry[size_t(RestAryIdx)].EndSamp < CurSamp) ++RestAryIdx;
  LastRestAryChaseSamp = CurSamp;
}

}  // namespace vx

#pragma once
// The beat-map stretcher: plays one piece of 16-bit source audio, held in
// memory, at another tempo measure by measure and delivers 16-bit output
// blocks. Positions are counted in source frames from the start of measure 1
// on the object's own beat grid (source tempo, ticks per beat, ticks per
// measure, tick offset). Jump mode plays destination measures through
// JumpMeasureAry (0 = a silent measure) with short crossfades between them;
// a tempo array (destination frames where each later tempo begins) makes the
// destination follow a song's tempo map. Per-measure gains, the track's
// volume and pan, a smoothed master gain, scheduled rests and drum shots are
// applied before the time stretch, which the stretch wrapper does.
//
// The same object renders a wave-instruction list (wave_instructions.h) into
// a composite that then becomes its source, and loads beat-map sources with
// their ".bt1" sidecars (beatmap_sources.cpp).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/beatmap/drum_synth.h"
#include "audio/beatmap/wave_instructions.h"
#include "audio/dsp/time_stretch_wrappers.h"

namespace vx {

struct TTempoMapElem {
  double Tempo = 0;         // BPM the destination plays on from here
  int32_t SampleFrame = 0;  // destination frame where it begins
};
constexpr int kTempoAryLen = 2001;
using TTempoAry = std::array<TTempoMapElem, kTempoAryLen>;

struct TNoteOnRec {
  uint8_t NoteNum = 0;
  uint8_t Velocity = 0;
  int32_t Tick = 0;
  int32_t Duration = 0;
};
struct TRestRec {
  int32_t StartSamp = 0;
  int32_t EndSamp = 0;
};
constexpr int kScheduleLen = 2001;

// The stored part of a ".bt1" sidecar (288 bytes, little-endian).
struct TBeatTempoRec {
  int32_t Version = 0;
  int32_t NumAudioBeats = 0;
  int32_t NumBars = 0;
  uint32_t BTR_Flags = 0;
  uint32_t WAVSampRate = 0;
  uint32_t WAVDataSizeSampFrames = 0;
  uint16_t WAVDataOffset = 0;
  uint8_t WAVBitsPerSamp = 0;
  uint8_t WAVNumChans = 0;
  uint8_t AnalyzedStretchType = 0;
  double BaseSrcTempo = 0;
};
constexpr int kSidecarBytes = 288;
// Encodes / decodes the 288 stored bytes.
std::vector<uint8_t> EncodeBeatTempoRec(const TBeatTempoRec& r);
TBeatTempoRec DecodeBeatTempoRec(const uint8_t* bytes);
// The sidecar file of a WAV: same path, extension ".bt1" (or ".bt0").
std::string SidecarName(const std::string& wavName, const char* ext);

// Where the messages of a load go ("The file X is shorter than expected.").
// Empty: nothing is shown. The program's start-up points it at the flash
// messages.
extern void (*BeatMapFlashMessage)(const std::string& text, int32_t ms);
// Decodes a compressed sibling of a ".wav" name (".wma", ".mp3") into 16-bit
// samples: whole (startFrame 0, frames 0) or a frame range. Empty: no
// compressed siblings are decoded.
struct TBeatMapDecoded {
  std::vector<int16_t> Samples;
  int32_t Channels = 0;
  int32_t SampleRate = 0;
};
extern bool (*BeatMapDecodeCompressed)(const std::string& wavName, int32_t startFrame, int32_t frames,
                                       TBeatMapDecoded& out);

class TBeatMapStretch {
 public:
  TBeatMapStretch();
  ~TBeatMapStretch();
  TBeatMapStretch(const TBeatMapStretch&) = delete;
  TBeatMapStretch& operator=(const TBeatMapStretch&) = delete;

  // ---- grid and tempo ----
  void SetSrcParms(double NewSrcTempo, int32_t NewPPQN, int32_t NewSrcTickOffset, int32_t NewSrcTicksPerMeasure,
                   uint32_t NewStretchType);
  void SetDestTempo(double NewDestTempo);
  void SetInitialDestTempo(double NewInitialTempo);
  void SetTempoRatio(double NewTempoRatio);
  void SetMasterGainDB(int32_t theDB);
  void SetJumpMeasureAryNumMeasures(int32_t N);
  // Points at a tempo array of count elements (nullptr or count < 1: none).
  void SetTempoAry(const TTempoAry* ary, int32_t count);
  void CalcSmoothCoffs();

  // ---- positioning ----
  void JumpToTick(int32_t NewTick, double OffsetFineAdjustSamps, bool DoXFade);
  void JumpToMS(double NewMS, bool DoXFade);
  void JumpToSrcSamp(double NewSamp, bool DoXFade, bool ResetStretcher);
  void JumpToSrcMeasure(int32_t NewMeasure, double OffsetFineAdjustSamps, bool DoXFade, bool ResetStretcher);
  void JumpToMeasureArrayMeasure(int32_t NewMeasureAryPlayIdx, double OffsetFineAdjustSamps, bool DoXFade,
                                 bool ResetStretcher);
  void SetOutIdx(double NewOutIdx, bool DoXFade, bool ResetStretcher);
  void AddXFade(int32_t NewOutIdx, int32_t XFadeNumSamps, bool LimitMaxXFadeTime);

  // ---- queries ----
  double GetSampsPastMeasureOneSrcTempoAdjustedByStretcherLatency() const;
  double GetSampsPastMeasureOneDestTempoAdjustedByStretcherLatency() const;
  int32_t GetCurrentAbsTick() const;
  int32_t GetSampsToEndOfMeasureAryAtSrcTempo() const;
  int32_t GetSampsToEndOfMeasureAryAtDestTempo() const;
  int64_t GetBYTESToEndOfMeasureAryAtDestTempo() const;
  int32_t GetLenOfMeasureAryInSampsAtDestTempo();
  void CalcLenOfMeasureAryInSampsAtSrcTempo();
  void CalcLenOfMeasureAryInSampsAtDestTempo();
  double ChaseSampsPastMeasureOneAtSrcTempo(int32_t TargetMeasureIdx, bool ChaseFromBeginning);
  void CalcMeasureFromSampLoc(double TargetSamp, int32_t& Measure, double& SampOffsetFromMeasureStart);

  // ---- rendering ----
  // 16-bit output frames into OutBuf; the bytes produced, 0 for a request of
  // 0 bytes or less, -1 without source audio or wholly past the end.
  int32_t GetStretchSamplesElastique(int16_t* OutBuf, int32_t RequestedBytes, bool IgnoreMasterVolumeSetting);
  int32_t GetStretchSamples(int16_t* OutBuf, int32_t RequestedBytes, bool IgnoreMasterVolumeSetting) {
    return GetStretchSamplesElastique(OutBuf, RequestedBytes, IgnoreMasterVolumeSetting);
  }

  // ---- drum shots and schedules ----
  bool AssignNoteDef(int32_t MIDINoteNum, int32_t NewSrcNoteOnTick, int32_t NewSrcNoteDurTicks, int32_t NewVol);
  void MIDINoteOn(int32_t NoteNum, int32_t Velocity, int32_t Tick);
  void ScheduleBeatMapStretchMIDINoteOn(int32_t NoteNum, int32_t Velocity, int32_t Tick, int32_t Duration);
  void ClearScheduleNoteOns();
  void ChaseNoteOnAry(int32_t SampsInTheFuture);
  void ScheduleARest(int32_t Tick, int32_t Duration);
  void ClearScheduleRests();
  void ChaseRestAry(int32_t CurSamp);

  // ---- sources and sidecars ----
  bool ReadAndParseInWAVFile(const std::string& TheFileName, int32_t TheFileOffset, double NewSrcTempo,
                             int32_t NewPPQN, int32_t NewSrcTickOffset, int32_t NewSrcTicksPerMeasure,
                             uint32_t NewStretchType, bool NewDestIsStereo);
  bool ReadAndParseInWAVFileRaw(const std::string& TheFileName, int32_t TheFileOffset, double NewSrcTempo,
                                int32_t NewPPQN, int32_t NewSrcTickOffset, int32_t NewSrcTicksPerMeasure,
                                uint32_t NewStretchType, bool NewDestIsStereo);
  bool IsWaveParseNecessary(uint32_t NewStretchType);
  void CalcBeatAryAndSaveBT0();
  bool PartialLoadingOpen(const std::string& TheFileName, double NewSrcTempo, double NewDestTempo, int32_t NewPPQN,
                          int32_t NewSrcTickOffset, int32_t NewSrcTicksPerMeasure, uint32_t NewStretchType,
                          bool NewDestIsStereo);
  int32_t PartialLoadingFloat(float* OutFloatBuf, int32_t StartTick, int32_t RequestedSampFrames);
  void PartialLoadingClose() { FreeTheWaveData(); }
  void FreeTheWaveData();
  bool SaveRawWAVFile(const std::string& TheFileName, bool AlsoSaveTheBT0);
  void ScanForMaxAudioLevel(double& MaxAudioLevel, double& NormalizeGainMul, bool OnlyScanAudioData);
  // Takes source audio already in memory (interleaved 16-bit) and describes
  // it on the grid; used by the composite and by tests.
  void TakeSourceAudio(std::vector<int16_t> samples, int32_t channels, int32_t sampRate, bool destIsStereo);

  // ---- wave instructions ----
  uint32_t WAVInstructionsToWAVFile(const TWAVInstructions& WavInstruct, int32_t RenderUpToThisTick1200,
                                    bool FirstCall);
  // The slowest tempo of the song, for instructions that give no tempo.
  double SlowestSongTempo = 120.0;
  int32_t SongBeatsPerBar = 4;

  // ---- state (public: the owner configures it directly) ----
  std::string InWAVFileName;
  bool InWAVFileSuccessfullyParsed = false;
  int32_t InWAVFileSize = 0;
  int32_t InWAVFileDataOffset = 0;
  int32_t InWAVFileDataSize = 0;
  int32_t InWAVFileOffset = 0;
  int32_t WaveFormatOffset = 20;
  int32_t ThePWaveFormatSize = 18;
  TBeatTempoRec ShortBTR;
  int32_t nSrcChannels = 1;
  bool SrcIsStereo = false;
  int32_t SrcSampFrameSizeBytes = 2;
  int32_t nDestChannels = 2;
  bool DestIsStereo = true;
  int32_t DestSampFrameSizeBytes = 4;
  int32_t SampRate = 44100;
  int32_t SampSizeBytes = 2;
  double SrcTempo = 120, DestTempo = 120;
  double TempoRatio = 1.0, InvTempoRatio = 1.0;
  int32_t PPQN = 120;
  int32_t SrcTicksPerMeasure = 480;
  double SrcTickDurMS = 0, SrcTickDurSecs = 0, SrcTickDurSamps = 0, InvSrcTickDurSamps = 0;
  double DefSrcMeasureDurMS = 0, DefSrcMeasureDurSecs = 0, DefSrcMeasureDurSamps = 0, InvDefSrcMeasureDurSamps = 0;
  int32_t OneMsOfSamples = 44, FiveMsOfSamples = 221, FortyMsOfSamples = 1764, EightyMsOfSamples = 3528;
  int32_t MaxXFadeNumSamps = 441;
  double MaxXFadeInc = 1.0 / 441;
  int32_t SrcTickOffset = 0;
  double SrcTickOffsetSamps = 0;
  int32_t SrcAudioNumSamps = 0;
  int32_t SrcAudioNumMeasures = 0;
  std::vector<int16_t> SrcAudio;  // interleaved L R when stereo
  std::array<int32_t, 5> XFade_OutIdx{}, XFade_PreviousIdx{};
  std::array<double, 5> XFade_Mul{}, XFade_Inc{};
  int32_t NumXFades = 0;
  double StretchIdx = 0;
  double SampsPastMeasureOneAtSrcTempo = 0, SampsPastMeasureOneAtDestTempo = 0;
  double SampsSrcTempoAtLastTempoChange = 0, SampsDestTempoAtLastTempoChange = 0;
  double LenOfMeasureAryInSampsAtSrcTempo = 0, LenOfMeasureAryInSampsAtDestTempo = 0;
  bool PlayUsingJumpMeasureAry = false;
  int32_t CurMeasureAryPlayIdx = 0, NextMeasureAryPlayIdx = 1, LastVolumeAdjustIdx = 0;
  int32_t CurSrcMeasure = 1;
  bool MeasureZeroMute = false;
  double NextMeasureJumpPosLo = 0, NextMeasureJumpPosHi = 0, NextVolumeAdjustPos = 0;
  bool OKToPlay = true;
  const bool* POKToPlay = &OKToPlay;
  uint8_t MIDIVolume = 90, LastMIDIVolume = 90;
  const uint8_t* PMIDIVolume = &MIDIVolume;
  double MIDIVolumeMul = 1.0, MasterGainMul = 1.0;
  int32_t MIDIPan = 0, LastMIDIPan = 0;
  const int32_t* PMIDIPan = &MIDIPan;
  double LeftPanMul = 1.0, RightPanMul = 1.0;
  double MeasureGainMul = 1.0;
  std::array<double, 2002> MeasureGainMulAry{};  // element 0 is measure 1
  double SmoothGainMul = 1.0, ShotSmoothGainMul = 1.0;
  double SmoothA0Attack = 0, SmoothB1Attack = 0, SmoothA0Decay = 0, SmoothB1Decay = 0;
  TDrumSynth DrumSynth;
  int32_t JumpMeasureAryNumMeasures = 0;
  std::array<int32_t, 2001> JumpMeasureAry{};
  std::array<int16_t, 2002> DestTicksPerMeasureAry{};
  int32_t LastTargetMeasureIdxChased = 1;
  double LastSampsPastMeasureOneAtSrcTempoChased = 0;
  int32_t LastCalcMeasureChased = 1;
  double LastCalcMeasureSampChased = 0;
  std::array<TNoteOnRec, kScheduleLen> NoteOnAry{};
  int32_t NumNoteOns = 0, NoteOnAryIdx = 0, LastNoteOnChaseTick = 0;
  std::array<TRestRec, kScheduleLen> RestAry{};
  int32_t NumRests = 0, RestAryIdx = 0, LastRestAryChaseSamp = 0;
  bool PartialLoadingIsOpen = false, PartialLoadingUsesFullWave = false, AllowBT0Generation = false;
  double InitialTempoRatio = 1.0;
  int32_t TempoAryIdx_ChaseForwardOnly = 0;
  const TTempoAry* TempoAryPtr = nullptr;
  int32_t TempoAryCount = 0;
  TWaveInstructionState WI;
  bool UseElastiqueStretch = false;
  std::unique_ptr<TElastiqueStretchPitch> EL_Stretcher;
  std::vector<float> EL_StretcherBufLt, EL_StretcherBufRt;
  double EL_TempoRatio = 1.0, EL_InvTempoRatio = 1.0;
  bool UseElastiquePitch = false;
  std::unique_ptr<TElastiqueStretchPitch> EL_Pitcher;
  int32_t EL_PitcherCents = 0;
  std::vector<int16_t> StretcherXFadeBuf;  // 441 frames
  int32_t StretcherXFadeIdx = 441;
  double StretcherXFadeMul = 0;
  double StretcherXFadeInc = 1.0 / 441;

 private:
  void RecalcGrid();
  void SetSampsPastMeasureOneSrcAndDest(double src);
  double SrcToDestWalk(double src) const;
  void SetNextMeasureJumpPos(int32_t TheCurSrcMeasure, double TheCurSrcMeasureStartSamp);
  void UpdateMeasureGain(int32_t MeasureNum);
  int32_t GetInputLatency() const;
  void EnsureStretcher();
  void ClearXFades();
  double SampleAt(int32_t idx, int ch) const;
  // Wave-instruction render (wave_instructions.cpp).
  uint32_t PrepareWaveInstructionVarsForRender(const TWAVInstructions& WavInstruct);
  void InitWaveInstructionVars();
  uint32_t RenderWaveInstructions(int32_t RenderUpToThisTick1200);
  int32_t StretchPitchFloatBuf(float* SrcBuf, float* DstBuf, double NewTempoRatio, int32_t PitchShiftCents,
                               int32_t NumInSampsToProcess, int32_t NumOutSampsNeeded);
  void StretchPitchFloatBufWith(TBeatMapStretch& riff, float* src, float* dst, double ratio, int32_t cents,
                                int32_t in, int32_t out);
  void MixFloatBufIntoBigShortBuf(const float* SrcBuf, int16_t* DstBuf, int32_t NumSampFrames,
                                  int32_t StartFadeNumTicks, int32_t EndFadeNumTicks, bool MixNotOverwrite,
                                  bool FadeNumSampsRatherThanNumTicks);
  bool LoadWhole(const std::string& name, int32_t offset, double tempo, int32_t ppqn, int32_t tickOffset,
                 int32_t ticksPerMeasure, uint32_t stretchType, bool destIsStereo, bool useSidecar);
  void FinishLoad(double tempo, int32_t ppqn, int32_t tickOffset, int32_t ticksPerMeasure, uint32_t stretchType,
                  bool destIsStereo);
  std::vector<float> WorkLt_, WorkRt_;
};

// Normalises a 16-bit WAV in place to peak at -0.5 dB (never lowers it).
void NormalizeAWavFile(const std::string& TheFileName);

}  // namespace vx

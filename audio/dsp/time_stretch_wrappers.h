#pragma once
// Time-stretch and pitch-shift wrappers over the stretch engine
// (platform/timestretch). Each owns one engine instance that delivers a fixed
// output block (at most 1,024 frames) per call and adapts it to the
// processing conventions: float buffers, byte lengths passed by reference,
// results written back in place or to a separate output.
//
// TElastiqueTimeStretch serves the resamplers' playback stretching;
// TElastiqueStretchPitch adds pass-through when ratio and pitch are neutral,
// separate-output, interleaved and 16-bit calls and a latency estimate.
// A wrapper whose engine could not be made passes audio through. One audio
// path at a time; no locks.
#include <cstdint>
#include <vector>

#include "audio/dsp/sample_conversion.h"
#include "platform/timestretch/time_stretch_capi.h"

namespace vx {

// Maps the processing mode the program passes to one the engine knows:
// below 0 or above 5 gives 0; 1 gives 0; 3 gives 2.
int32_t MapElastiqueMode(int32_t mode);

// Folds cents into -1,300..1,300 by whole octaves.
int32_t FoldPitchShiftCents(int32_t cents);

struct TElastiqueStereoBufAry {
  float* Lt = nullptr;
  float* Rt = nullptr;
};

class TElastiqueTimeStretch {
 public:
  TElastiqueTimeStretch(int32_t NewStretchMode, int32_t NewSampRate, double NewDurationRatio,
                        int32_t NewPitchShiftCents, bool NewIsStereo, int32_t NewOutbufsizeSampFrames);
  ~TElastiqueTimeStretch();
  TElastiqueTimeStretch(const TElastiqueTimeStretch&) = delete;
  TElastiqueTimeStretch& operator=(const TElastiqueTimeStretch&) = delete;

  // Clamps to 0..1,024 frames and allocates missing output buffers.
  bool CalcAndAllocOutBuffer(int32_t NewOutbufsizeSampFrames);
  int32_t GetInputFramesNeeded(int32_t OutBufNumFrames);
  void SetStretchAndPitch(double NewDurationRatio, int32_t NewPitchShiftCents);
  // Clears the engine's history and applies the ratio and cents.
  void Reset(double NewDurationRatio, int32_t NewPitchShiftCents, bool ResetOnly);
  // In place: the buffer must hold the output block. InputNumBytes: input
  // bytes (of one channel) in, output bytes out; unchanged on a failure.
  void StretchMono(float* InFloatPtr, int32_t& InputNumBytes);
  void StretchSplitStereo(float* InFloatPtrLt, float* InFloatPtrRt, int32_t& InputNumBytes);
  // End of stream: bytes per channel written, 0 when nothing is left.
  int32_t GetFinalOverflowMono(float* InFloatPtr);
  int32_t GetFinalOverflowSplitStereo(float* InFloatPtrLt, float* InFloatPtrRt);

  TElastiqueHandle ElastiqueInstance = nullptr;
  TElastiqueStereoBufAry ElastiqueOutBufAry;
  bool Initted = false;
  int32_t StretchMode = 0;
  int32_t SampRate = 0;
  double DurationRatio = 1.0;
  double PitchShiftMul = 1.0;
  int32_t PitchShiftCents = 0;
  bool IsStereo = false;
  int32_t ParentOutBufSizeSamps = 0;
  int32_t ElastiqueOutBufsizeSamps = 0;

 private:
  bool Process(float* Lt, float* Rt, int32_t& InputNumBytes);
  std::vector<float> OutStoreLt, OutStoreRt;
};

// A whole stream of known length stretched offline (the converter's stretch
// tool): the stream is studied first, then processed again, and the output,
// exactly the stretched length, is taken as the engine makes it. The ratio and
// cents take the same clamps as the playback stretcher's.
class TElastiqueOfflineStretch {
 public:
  TElastiqueOfflineStretch(int32_t NewStretchMode, int32_t NewSampRate, double NewDurationRatio,
                           int32_t NewPitchShiftCents, bool NewIsStereo, int64_t NewTotalFrames);
  ~TElastiqueOfflineStretch();
  TElastiqueOfflineStretch(const TElastiqueOfflineStretch&) = delete;
  TElastiqueOfflineStretch& operator=(const TElastiqueOfflineStretch&) = delete;

  bool Usable() const { return ElastiqueInstance != nullptr; }
  // Split channels (Rt unused when mono); Final on the last block of each pass.
  bool Study(const float* Lt, const float* Rt, int32_t Frames, bool Final);
  bool Process(const float* Lt, const float* Rt, int32_t Frames, bool Final);
  // Up to MaxFrames frames of output: the frames taken, -1 on a failure.
  // Before the last block 0 means none is ready yet; after it the call waits
  // for the engine, and 0 means the output is complete.
  int32_t Retrieve(float* Lt, float* Rt, int32_t MaxFrames);

  TElastiqueHandle ElastiqueInstance = nullptr;
  int32_t StretchMode = 0;
  double DurationRatio = 1.0;
  double PitchShiftMul = 1.0;
  int32_t PitchShiftCents = 0;
  bool IsStereo = false;
};

class TElastiqueStretchPitch {
 public:
  TElastiqueStretchPitch(int32_t NewStretchMode, int32_t NewSampRate, double NewDurationRatio,
                         int32_t NewPitchShiftCents, bool NewIsStereo, int32_t NewOutbufsizeSampFrames);
  ~TElastiqueStretchPitch();
  TElastiqueStretchPitch(const TElastiqueStretchPitch&) = delete;
  TElastiqueStretchPitch& operator=(const TElastiqueStretchPitch&) = delete;

  bool CalcAndAllocOutBuffer(int32_t NewOutbufsizeSampFrames);
  int32_t GetInputFramesNeeded(int32_t OutBufNumFrames);
  void SetStretchAndPitch(double NewDurationRatio, int32_t NewPitchShiftCents);
  void Reset();
  // Input frames handed over whose output has not come out yet.
  int32_t GetInputLatencySamps() const;

  // In place (the buffer must hold the output block).
  void ProcMono(float* InFloatPtr, int32_t& InputNumBytes);
  void ProcSplitStereo(float* InFloatPtrLt, float* InFloatPtrRt, int32_t& InputNumBytes);
  void ProcInterleavedStereo(float* InFloatPtr, int32_t& InputNumBytes);
  // Separate output.
  void ProcMono_IO(float* InFloatPtr, float* OutFloatPtr, int32_t& InputNumBytes);
  void ProcSplitStereo_IO(float* InFloatPtrLt, float* InFloatPtrRt, float* OutFloatPtrLt, float* OutFloatPtrRt,
                          int32_t& InputNumBytes);
  void ProcInterleavedStereo_IO(float* InFloatPtr, float* OutFloatPtr, int32_t& InputNumBytes);
  // 16-bit output; InputNumBytes becomes bytes of 16-bit output.
  void ProcMonoToMonoShort_IO(float* InFloatPtr, int16_t* OutShortPtr, int32_t& InputNumBytes);
  void ProcSplitStereoToInterleavedStereoShort_IO(float* InFloatPtrLt, float* InFloatPtrRt, int16_t* OutShortPtr,
                                                  int32_t& InputNumBytes);
  void ProcInterleavedStereoToInterleavedStereoShort_IO(float* InFloatPtr, int16_t* OutShortPtr,
                                                        int32_t& InputNumBytes);
  int32_t GetFinalOverflowMono(float* InFloatPtr);
  int32_t GetFinalOverflowSplitStereo(float* InFloatPtrLt, float* InFloatPtrRt);

  TElastiqueHandle ElastiqueInstance = nullptr;
  TElastiqueStereoBufAry ElastiqueOutBufAry;
  int32_t SplitBufSizeBytes = 0;
  float* SplitBufLt = nullptr;
  float* SplitBufRt = nullptr;
  int32_t StretchMode = 0;
  int32_t SampRate = 0;
  double DurationRatio = 1.0;
  double InvDurationRatio = 1.0;
  double PitchShiftMul = 1.0;
  int32_t PitchShiftCents = 0;
  bool IsStereo = false;
  double TotalSampsRcvd = 0;
  double TotalSampsProcessed = 0;
  int32_t ElastiqueOutBufsizeSamps = 0;

 private:
  bool PassThrough() const { return DurationRatio == 1.0 && PitchShiftMul == 1.0; }
  bool GrowSplitBufs(int32_t bytes);
  // Runs one engine call from Lt/Rt into Out (the own buffers when null).
  bool Process(float* Lt, float* Rt, float* OutLt, float* OutRt, int32_t frames);
  std::vector<float> OutStoreLt, OutStoreRt, SplitStoreLt, SplitStoreRt;
  // The anti-underflow offset's point for this stream, back at its start on
  // Reset: the output follows from the input since then, whatever other
  // streams ran before.
  TTinyDCPoint DCPoint;
};

}  // namespace vx

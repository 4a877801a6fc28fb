/*
 * Puts three classes around the elastique engine: two work block by block, and
 * TElastiqueOfflineStretch hands material over through study, process and retrieve calls. The
 * block classes start from the output: GetInputFramesNeeded sets the output block size and tells
 * how many frames to feed, and a processing call then yields a block of exactly that size. Pitch
 * and ratio go through shared folding and clamping before the engine gets them. Without an engine,
 * the in-place methods leave the audio alone and the _IO methods copy or convert it unstretched.
 */
#include "audio/dsp/time_stretch_wrappers.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>

#include "audio/dsp/sample_conversion.h"

namespace vx {

namespace {

constexpr int32_t kMaxFrames = kElastiqueMaxOutFrames;

// The engine runs with the processing code's rounding and masked exceptions,
// whatever the calling thread has set.
struct TFpuGuard {
  // Both ends load the same control word. The destructor does not bring back the caller's earlier
  // setting, so the thread goes on with this one.
  TFpuGuard() { Load(); }
  ~TFpuGuard() { Load(); }
  static void Load() {
    // Flags go first because on x87 a pending exception can trap once a control word that unmasks
    // it is loaded.
    std::feclearexcept(FE_ALL_EXCEPT);
    SetFPUControlWord(SCRound8087CW);
  }
};

// Stores a ratio and cents after the wrappers' clamps; returns the ratio.
double ClampRatio(double ratio, double previous, double pitchMul) {
  // Three steps in this order: a NaN or infinite ratio gives way to the previous one, the ratio is
  // held to 0.125 to 8, and then ratio times pitch is held to 0.1 to 10. Example: a ratio of 8
  // with a pitch multiplier of 2 makes 16, so the ratio drops to 5. A ratio of 0.125 with a
  // multiplier of 0.5 rises to 0.2.
  if (!std::isfinite(ratio)) ratio = previous;
  ratio = std::clamp(ratio, 0.125, 8.0);
  if (ratio * pitchMul > 10.0)
    ratio = 10.0 / pitchMul;
  else if (ratio * pitchMul < 0.1)
    ratio = 0.1 / pitchMul;
  return ratio;
}

double PitchMulOf(int32_t cents) { return cents == 0 ? 1.0 : SCPow(2.0, double(cents) / 1200.0); }

// Allocates the full kMaxFrames the first time and never again, so a later change of block size
// keeps the same storage and pointers. In mono the right pointer is null. Failure returns false
// without touching ary.
bool AllocOutBuffers(TElastiqueStereoBufAry& ary, std::vector<float>& lt, std::vector<float>& rt, bool stereo) {
  try {
    if (lt.empty()) lt.assign(kMaxFrames, 0.0f);
    if (stereo && rt.empty()) rt.assign(kMaxFrames, 0.0f);
  } catch (...) {
    return false;
  }
  ary.Lt = lt.data();
  ary.Rt = stereo ? rt.data() : nullptr;
  return true;
}

// Turns any engine error into a null handle, which is the one sign of failure the callers test.
TElastiqueHandle CreateEngine(int32_t frames, bool stereo, int32_t rate, int32_t mode) {
  TElastiqueHandle h = nullptr;
  TFpuGuard fpu;
  if (elastiqueProCreateInstance(&h, frames, stereo ? 2 : 1, float(rate), mode) != ELASTIQUE_ERR_NO_ERR) return nullptr;
  return h;
}

// Accepts a null handle, so ratio and pitch can be stored even when no engine could be created.
void ApplyRatio(TElastiqueHandle h, double ratio, double pitchMul) {
  if (!h) return;
  const float pitch = float(pitchMul);
  TFpuGuard fpu;
  elastiqueProSetStretchPitchQFactor(h, float(ratio), &pitch, 1);
}

}  // namespace

// All three constructors send their mode through here. Codes outside the range become the pro
// default, and the two obsolete codes are replaced by modes still in use.
int32_t MapElastiqueMode(int32_t mode) {
  if (mode < 0 || mode > proc_mode_kSoloSpeechMode) return proc_mode_kProDefaultMode;
  if (mode == proc_mode_kProTransientMode_Obsolete) return proc_mode_kProDefaultMode;
  if (mode == proc_mode_kEfficientTonalMode_Obsolete) return proc_mode_kEfficientTransientMode;
  return mode;
}

// Moves the shift by whole octaves until it lies within 1300 cents either way, which keeps the
// note and changes only the octave. The division rounds up, so the fewest octaves are taken: 1301
// becomes 101, 2500 becomes 1300, 2501 becomes 101 and -1400 becomes -200.
int32_t FoldPitchShiftCents(int32_t cents) {
  int64_t c = cents;
  if (c > 1300) c -= 1200 * ((c - 1300 + 1199) / 1200);
  if (c < -1300) c += 1200 * ((-1300 - c + 1199) / 1200);
  return int32_t(c);
}

// ---- TElastiqueTimeStretch ----

TElastiqueTimeStretch::TElastiqueTimeStretch(int32_t NewStretchMode, int32_t NewSampRate, double NewDurationRatio,
                                             int32_t NewPitchShiftCents, bool NewIsStereo,
                                             int32_t NewOutbufsizeSampFrames) {
  // The order matters: the output size must be known before the engine is created, and the engine
  // must exist before ratio and pitch can reach it. Initted is set last, so a failure on the way
  // leaves an object whose processing calls refuse to work.
  StretchMode = MapElastiqueMode(NewStretchMode);
  SampRate = NewSampRate;
  DurationRatio = NewDurationRatio;
  PitchShiftCents = NewPitchShiftCents;
  IsStereo = NewIsStereo;
  if (!CalcAndAllocOutBuffer(NewOutbufsizeSampFrames)) return;
  // The block size may be 0 at this point, but the engine is created for at least one frame.
  ElastiqueInstance = CreateEngine(std::max(ElastiqueOutBufsizeSamps, 1), IsStereo, SampRate, StretchMode);
  if (!ElastiqueInstance) return;
  SetStretchAndPitch(NewDurationRatio, NewPitchShiftCents);
  Initted = true;
}

TElastiqueTimeStretch::~TElastiqueTimeStretch() {
  Initted = false;
  if (ElastiqueInstance) {
    TFpuGuard fpu;
    elastiqueProDestroyInstance(&ElastiqueInstance);
  }
}

// Clamps the block size to what the output buffers hold. A failed allocation clears Initted, which
// switches off processing and flushing.
bool TElastiqueTimeStretch::CalcAndAllocOutBuffer(int32_t NewOutbufsizeSampFrames) {
  ParentOutBufSizeSamps = std::clamp(NewOutbufsizeSampFrames, 0, kMaxFrames);
  ElastiqueOutBufsizeSamps = ParentOutBufSizeSamps;
  if (!AllocOutBuffers(ElastiqueOutBufAry, OutStoreLt, OutStoreRt, IsStereo)) {
    Initted = false;
    return false;
  }
  return true;
}

// Does more than ask: a new OutBufNumFrames becomes the block size that Process delivers from then
// on. Call it with the wanted output size, then feed the number of frames it returns. Without an
// engine, or when memory runs out, it answers with the requested count.
int32_t TElastiqueTimeStretch::GetInputFramesNeeded(int32_t OutBufNumFrames) {
  if (!ElastiqueInstance) return OutBufNumFrames;
  if (OutBufNumFrames != ParentOutBufSizeSamps && !CalcAndAllocOutBuffer(OutBufNumFrames)) return OutBufNumFrames;
  TFpuGuard fpu;
  return elastiqueProGetFramesNeededOpt(ElastiqueInstance, ElastiqueOutBufsizeSamps);
}

// Pitch comes first because the limits on the ratio depend on the pitch multiplier.
void TElastiqueTimeStretch::SetStretchAndPitch(double NewDurationRatio, int32_t NewPitchShiftCents) {
  PitchShiftCents = FoldPitchShiftCents(NewPitchShiftCents);
  PitchShiftMul = PitchMulOf(PitchShiftCents);
  // The constructor stores the ratio unchecked, so the member itself may not be finite yet; 1.0
  // then stands in as the previous value.
  DurationRatio = ClampRatio(NewDurationRatio, std::isfinite(DurationRatio) ? DurationRatio : 1.0, PitchShiftMul);
  ApplyRatio(ElastiqueInstance, DurationRatio, PitchShiftMul);
}

void TElastiqueTimeStretch::Reset(double NewDurationRatio, int32_t NewPitchShiftCents, bool ResetOnly) {
  if (!ElastiqueInstance) return;
  {
    // The inner block ends this guard before SetStretchAndPitch, which sets up its own for the
    // engine call.
    TFpuGuard fpu;
    elastiqueProReset(ElastiqueInstance);
  }
  SetStretchAndPitch(NewDurationRatio, NewPitchShiftCents);
}

// The engine writes to the object's own buffers, and the result is copied over the input
// afterwards. The caller's buffers must therefore hold a whole output block, however short the
// input was: with a block size of 1024, InputNumBytes becomes 4096. On failure the copy is skipped
// and the byte count stays as it was. An input of 0 bytes is allowed.
bool TElastiqueTimeStretch::Process(float* Lt, float* Rt, int32_t& InputNumBytes) {
  if (!Initted || !Lt || InputNumBytes < 0 || ElastiqueOutBufsizeSamps < 1) return false;
  const float* in[2] = {Lt, Rt};
  float* out[2] = {ElastiqueOutBufAry.Lt, ElastiqueOutBufAry.Rt};
  int32_t result;
  {
    TFpuGuard fpu;
    result = elastiqueProProcessData(ElastiqueInstance, in, InputNumBytes / 4, out);
  }
  if (result != ELASTIQUE_ERR_NO_ERR) return false;
  InputNumBytes = ElastiqueOutBufsizeSamps * 4;
  std::memcpy(Lt, out[0], size_t(InputNumBytes));
  if (Rt) std::memcpy(Rt, out[1], size_t(InputNumBytes));
  return true;
}

// Discards the result of Process, so a caller sees a failure only as an unchanged buffer and
// count. A stereo object ignores the call.
void TElastiqueTimeStretch::StretchMono(float* InFloatPtr, int32_t& InputNumBytes) {
  if (IsStereo) return;
  Process(InFloatPtr, nullptr, InputNumBytes);
}

void TElastiqueTimeStretch::StretchSplitStereo(float* InFloatPtrLt, float* InFloatPtrRt, int32_t& InputNumBytes) {
  if (!IsStereo || !InFloatPtrRt) return;
  Process(InFloatPtrLt, InFloatPtrRt, InputNumBytes);
}

// Returns bytes, not frames: 300 flushed frames give 1200. Nothing left, an engine error and a
// count beyond the block size all come back as 0, and the caller's buffer is then untouched. The
// buffer must have room for one output block.
int32_t TElastiqueTimeStretch::GetFinalOverflowMono(float* InFloatPtr) {
  if (!Initted || IsStereo || !InFloatPtr) return 0;
  float* out[2] = {ElastiqueOutBufAry.Lt, nullptr};
  const int32_t n = elastiqueProFlushBuffer(ElastiqueInstance, out);
  if (n <= 0 || n > ElastiqueOutBufsizeSamps) return 0;
  std::memcpy(InFloatPtr, out[0], size_t(n) * 4);
  return n * 4;
}

// Works like the mono version; the returned byte count is that of one channel.
int32_t TElastiqueTimeStretch::GetFinalOverflowSplitStereo(float* InFloatPtrLt, float* InFloatPtrRt) {
  if (!Initted || !IsStereo || !InFloatPtrLt || !InFloatPtrRt) return 0;
  float* out[2] = {ElastiqueOutBufAry.Lt, ElastiqueOutBufAry.Rt};
  const int32_t n = elastiqueProFlushBuffer(ElastiqueInstance, out);
  if (n <= 0 || n > ElastiqueOutBufsizeSamps) return 0;
  std::memcpy(InFloatPtrLt, out[0], size_t(n) * 4);
  std::memcpy(InFloatPtrRt, out[1], size_t(n) * 4);
  return n * 4;
}

// ---- TElastiqueOfflineStretch ----

TElastiqueOfflineStretch::TElastiqueOfflineStretch(int32_t NewStretchMode, int32_t NewSampRate,
                                                   double NewDurationRatio, int32_t NewPitchShiftCents,
                                                   bool NewIsStereo, int64_t NewTotalFrames) {
  // Ratio and pitch are fixed when the engine is created, as this class has no way to change them
  // later. Pitch is worked out first because the ratio's limits depend on it, and a ratio that is
  // not finite becomes 1.0.
  StretchMode = MapElastiqueMode(NewStretchMode);
  IsStereo = NewIsStereo;
  PitchShiftCents = FoldPitchShiftCents(NewPitchShiftCents);
  PitchShiftMul = PitchMulOf(PitchShiftCents);
  DurationRatio = ClampRatio(NewDurationRatio, 1.0, PitchShiftMul);
  TFpuGuard fpu;
  if (elastiqueProCreateOfflineInstance(&ElastiqueInstance, IsStereo ? 2 : 1, float(NewSampRate), StretchMode,
                                        DurationRatio, PitchShiftMul,
                                        NewTotalFrames) != ELASTIQUE_ERR_NO_ERR)
    ElastiqueInstance = nullptr;
}

TElastiqueOfflineStretch::~TElastiqueOfflineStretch() {
  if (ElastiqueInstance) {
    TFpuGuard fpu;
    elastiqueProDestroyInstance(&ElastiqueInstance);
  }
}

// Returns true only when the engine reports no error. Frames counts samples per channel, not bytes
// as in the block classes.
bool TElastiqueOfflineStretch::Study(const float* Lt, const float* Rt, int32_t Frames, bool Final) {
  const float* in[2] = {Lt, Rt};
  TFpuGuard fpu;
  return elastiqueProStudyOffline(ElastiqueInstance, in, Frames, Final) == ELASTIQUE_ERR_NO_ERR;
}

bool TElastiqueOfflineStretch::Process(const float* Lt, const float* Rt, int32_t Frames, bool Final) {
  const float* in[2] = {Lt, Rt};
  TFpuGuard fpu;
  return elastiqueProProcessOffline(ElastiqueInstance, in, Frames, Final) == ELASTIQUE_ERR_NO_ERR;
}

// An engine error returns -1, to be told apart from 0, which means that the call succeeded without
// delivering frames.
int32_t TElastiqueOfflineStretch::Retrieve(float* Lt, float* Rt, int32_t MaxFrames) {
  float* out[2] = {Lt, Rt};
  int32_t frames = 0;
  TFpuGuard fpu;
  if (elastiqueProRetrieveOffline(ElastiqueInstance, out, MaxFrames, &frames) != ELASTIQUE_ERR_NO_ERR) return -1;
  return frames;
}

// ---- TElastiqueStretchPitch ----

TElastiqueStretchPitch::TElastiqueStretchPitch(int32_t NewStretchMode, int32_t NewSampRate, double NewDurationRatio,
                                               int32_t NewPitchShiftCents, bool NewIsStereo,
                                               int32_t NewOutbufsizeSampFrames) {
  StretchMode = MapElastiqueMode(NewStretchMode);
  SampRate = NewSampRate;
  // Later ratio changes fall back on this member when given a value that is not finite, so it must
  // be finite from the start. Keeping it at 0.125 or more also makes the division below well
  // defined, and both are set before the early return.
  DurationRatio = std::isfinite(NewDurationRatio) ? std::max(NewDurationRatio, 0.125) : 1.0;
  InvDurationRatio = 1.0 / DurationRatio;
  PitchShiftCents = NewPitchShiftCents;
  IsStereo = NewIsStereo;
  if (!CalcAndAllocOutBuffer(NewOutbufsizeSampFrames)) return;
  ElastiqueInstance = CreateEngine(std::max(ElastiqueOutBufsizeSamps, 1), IsStereo, SampRate, StretchMode);
  // Runs even if no engine was created; the folded pitch and the clamped ratio are then merely
  // stored.
  SetStretchAndPitch(DurationRatio, NewPitchShiftCents);
}

TElastiqueStretchPitch::~TElastiqueStretchPitch() {
  if (ElastiqueInstance) {
    TFpuGuard fpu;
    elastiqueProDestroyInstance(&ElastiqueInstance);
  }
}

// The new block size is stored even when the allocation fails.
bool TElastiqueStretchPitch::CalcAndAllocOutBuffer(int32_t NewOutbufsizeSampFrames) {
  ElastiqueOutBufsizeSamps = std::clamp(NewOutbufsizeSampFrames, 0, kMaxFrames);
  return AllocOutBuffers(ElastiqueOutBufAry, OutStoreLt, OutStoreRt, IsStereo);
}

// Passing through means equal lengths in and out, so the request is returned and the block size is
// left as it was. Otherwise a new count becomes the block size of the following processing calls,
// which makes this the call to issue before each change of output size.
int32_t TElastiqueStretchPitch::GetInputFramesNeeded(int32_t OutBufNumFrames) {
  if (PassThrough()) return OutBufNumFrames;
  if (OutBufNumFrames != ElastiqueOutBufsizeSamps && !CalcAndAllocOutBuffer(OutBufNumFrames)) return OutBufNumFrames;
  if (!ElastiqueInstance) return OutBufNumFrames;
  TFpuGuard fpu;
  return elastiqueProGetFramesNeededOpt(ElastiqueInstance, ElastiqueOutBufsizeSamps);
}

// The inverse must follow every change of the ratio, because Process and the flush methods use it
// to convert output frames to input time.
void TElastiqueStretchPitch::SetStretchAndPitch(double NewDurationRatio, int32_t NewPitchShiftCents) {
  PitchShiftCents = FoldPitchShiftCents(NewPitchShiftCents);
  PitchShiftMul = PitchMulOf(PitchShiftCents);
  DurationRatio = ClampRatio(NewDurationRatio, DurationRatio, PitchShiftMul);
  InvDurationRatio = 1.0 / DurationRatio;
  ApplyRatio(ElastiqueInstance, DurationRatio, PitchShiftMul);
}

// Besides the engine, the two latency counters and the DC state start over, since they describe
// the stream that has ended. The current ratio and pitch are then applied again.
void TElastiqueStretchPitch::Reset() {
  if (!ElastiqueInstance) return;
  {
    TFpuGuard fpu;
    elastiqueProReset(ElastiqueInstance);
  }
  TotalSampsRcvd = 0;
  TotalSampsProcessed = 0;
  DCPoint = TTinyDCPoint{};
  SetStretchAndPitch(DurationRatio, PitchShiftCents);
}

// Counts input samples taken in but not yet accounted for by output. At a ratio of 2, feeding 2000
// frames for a block of 1024 accounts for 512 of them and leaves 1488. A negative balance is
// reported as 0.
int32_t TElastiqueStretchPitch::GetInputLatencySamps() const {
  return int32_t(std::nearbyint(std::max(0.0, TotalSampsRcvd - TotalSampsProcessed)));
}

// bytes is the size of one channel. Growing discards the old contents, which does no harm because
// callers fill the buffers right afterwards. The stores have some slack: 4096 bytes, or 1024
// samples, get 1029 floats.
bool TElastiqueStretchPitch::GrowSplitBufs(int32_t bytes) {
  if (bytes <= SplitBufSizeBytes && SplitBufLt) return true;
  try {
    SplitStoreLt.assign(size_t(bytes + 16) / 4 + 1, 0.0f);
    SplitStoreRt.assign(size_t(bytes + 16) / 4 + 1, 0.0f);
  } catch (...) {
    // Null pointers and a size of 0 make the next call try the allocation again.
    SplitBufLt = SplitBufRt = nullptr;
    SplitBufSizeBytes = 0;
    return false;
  }
  SplitBufLt = SplitStoreLt.data();
  SplitBufRt = SplitStoreRt.data();
  SplitBufSizeBytes = bytes;
  return true;
}

// Shared by all the Proc methods, which check the arguments beforehand. A null OutLt selects the
// object's own buffers for both channels; otherwise the engine writes straight into the caller's,
// which must hold a whole output block.
bool TElastiqueStretchPitch::Process(float* Lt, float* Rt, float* OutLt, float* OutRt, int32_t frames) {
  // Works on the input buffers themselves, so the caller's input may change even in the _IO
  // methods.
  AddTinyDCToFloatBuf(Lt, frames * 4, DCPoint);
  if (Rt) AddTinyDCToFloatBuf(Rt, frames * 4, DCPoint);
  const float* in[2] = {Lt, Rt};
  float* out[2] = {OutLt ? OutLt : ElastiqueOutBufAry.Lt, OutLt ? OutRt : ElastiqueOutBufAry.Rt};
  int32_t result;
  {
    TFpuGuard fpu;
    result = elastiqueProProcessData(ElastiqueInstance, in, frames, out);
  }
  TotalSampsRcvd += frames;
  // Output is counted in input time so that it can be set against TotalSampsRcvd: 1024 frames at a
  // ratio of 2 count as 512.
  TotalSampsProcessed += ElastiqueOutBufsizeSamps * InvDurationRatio;
  return result == ELASTIQUE_ERR_NO_ERR;
}

// On any refusal or engine error InputNumBytes keeps its value. On success it is the size of one
// output block, whatever the input length was.
void TElastiqueStretchPitch::ProcMono(float* InFloatPtr, int32_t& InputNumBytes) {
  if (PassThrough() || !ElastiqueInstance || !InFloatPtr || InputNumBytes < 0 || IsStereo) return;
  if (!Process(InFloatPtr, nullptr, nullptr, nullptr, InputNumBytes / 4)) return;
  InputNumBytes = ElastiqueOutBufsizeSamps * 4;
  std::memcpy(InFloatPtr, ElastiqueOutBufAry.Lt, size_t(InputNumBytes));
}

void TElastiqueStretchPitch::ProcSplitStereo(float* InFloatPtrLt, float* InFloatPtrRt, int32_t& InputNumBytes) {
  if (PassThrough() || !ElastiqueInstance || !InFloatPtrLt || !InFloatPtrRt || InputNumBytes < 0 || !IsStereo) return;
  if (!Process(InFloatPtrLt, InFloatPtrRt, nullptr, nullptr, InputNumBytes / 4)) return;
  InputNumBytes = ElastiqueOutBufsizeSamps * 4;
  std::memcpy(InFloatPtrLt, ElastiqueOutBufAry.Lt, size_t(InputNumBytes));
  std::memcpy(InFloatPtrRt, ElastiqueOutBufAry.Rt, size_t(InputNumBytes));
}

// The engine takes separate channels, so the data is split, processed and interleaved again. Of
// 8192 input bytes, 4096 go to each channel, which makes 1024 frames.
void TElastiqueStretchPitch::ProcInterleavedStereo(float* InFloatPtr, int32_t& InputNumBytes) {
  if (PassThrough() || !ElastiqueInstance || !InFloatPtr || InputNumBytes < 0 || !IsStereo) return;
  int32_t half = InputNumBytes;  // becomes the bytes of one channel
  if (!GrowSplitBufs(InputNumBytes / 2)) return;
  InterleavedStereoFloatToSplitStereoFloat(InFloatPtr, SplitBufLt, SplitBufRt, half);
  if (!Process(SplitBufLt, SplitBufRt, nullptr, nullptr, half / 4)) return;  // count stays interleaved
  // Goes into the conversion as the bytes of one channel; InputNumBytes then takes whatever value
  // the conversion leaves in n.
  int32_t n = ElastiqueOutBufsizeSamps * 4;
  SplitStereoFloatToInterleavedStereoFloat(ElastiqueOutBufAry.Lt, ElastiqueOutBufAry.Rt, InFloatPtr, n);
  InputNumBytes = n;
}

void TElastiqueStretchPitch::ProcMono_IO(float* InFloatPtr, float* OutFloatPtr, int32_t& InputNumBytes) {
  if (!InFloatPtr || !OutFloatPtr || InputNumBytes < 0 || IsStereo) return;
  if (PassThrough() || !ElastiqueInstance) {
    // The output must be filled even when nothing is stretched. memmove allows the two buffers to
    // overlap, and the byte count stays the same.
    if (OutFloatPtr != InFloatPtr) std::memmove(OutFloatPtr, InFloatPtr, size_t(InputNumBytes));
    return;
  }
  // The engine writes directly to OutFloatPtr, so no copy follows.
  if (!Process(InFloatPtr, nullptr, OutFloatPtr, nullptr, InputNumBytes / 4)) return;
  InputNumBytes = ElastiqueOutBufsizeSamps * 4;
}

void TElastiqueStretchPitch::ProcSplitStereo_IO(float* InFloatPtrLt, float* InFloatPtrRt, float* OutFloatPtrLt,
                                                float* OutFloatPtrRt, int32_t& InputNumBytes) {
  if (!InFloatPtrLt || !InFloatPtrRt || !OutFloatPtrLt || !OutFloatPtrRt || InputNumBytes < 0 || !IsStereo) return;
  if (PassThrough() || !ElastiqueInstance) {
    // Each channel is checked by itself, so one may be processed in place while the other has a
    // separate output.
    if (OutFloatPtrLt != InFloatPtrLt) std::memmove(OutFloatPtrLt, InFloatPtrLt, size_t(InputNumBytes));
    if (OutFloatPtrRt != InFloatPtrRt) std::memmove(OutFloatPtrRt, InFloatPtrRt, size_t(InputNumBytes));
    return;
  }
  if (!Process(InFloatPtrLt, InFloatPtrRt, OutFloatPtrLt, OutFloatPtrRt, InputNumBytes / 4)) return;
  InputNumBytes = ElastiqueOutBufsizeSamps * 4;
}

void TElastiqueStretchPitch::ProcInterleavedStereo_IO(float* InFloatPtr, float* OutFloatPtr, int32_t& InputNumBytes) {
  if (!InFloatPtr || !OutFloatPtr || InputNumBytes < 0 || !IsStereo) return;
  if (PassThrough() || !ElastiqueInstance) {
    if (OutFloatPtr != InFloatPtr) std::memmove(OutFloatPtr, InFloatPtr, size_t(InputNumBytes));
    return;
  }
  int32_t half = InputNumBytes;  // becomes the bytes of one channel
  if (!GrowSplitBufs(InputNumBytes / 2)) return;
  InterleavedStereoFloatToSplitStereoFloat(InFloatPtr, SplitBufLt, SplitBufRt, half);
  // The engine output stays in the object's own buffers because it still has to be interleaved
  // into OutFloatPtr.
  if (!Process(SplitBufLt, SplitBufRt, nullptr, nullptr, half / 4)) return;
  int32_t n = ElastiqueOutBufsizeSamps * 4;
  SplitStereoFloatToInterleavedStereoFloat(ElastiqueOutBufAry.Lt, ElastiqueOutBufAry.Rt, OutFloatPtr, n);
  InputNumBytes = n;
}

void TElastiqueStretchPitch::ProcMonoToMonoShort_IO(float* InFloatPtr, int16_t* OutShortPtr, int32_t& InputNumBytes) {
  if (!InFloatPtr || !OutShortPtr || InputNumBytes < 0 || IsStereo) return;
  if (PassThrough() || !ElastiqueInstance) {
    FloatToShort(InFloatPtr, OutShortPtr, InputNumBytes);
    return;
  }
  if (!Process(InFloatPtr, nullptr, nullptr, nullptr, InputNumBytes / 4)) return;
  // The count is set to the size of the float data before FloatToShort receives it: 1024 frames
  // make 4096 bytes.
  InputNumBytes = ElastiqueOutBufsizeSamps * 4;
  FloatToShort(ElastiqueOutBufAry.Lt, OutShortPtr, InputNumBytes);
}

void TElastiqueStretchPitch::ProcSplitStereoToInterleavedStereoShort_IO(float* InFloatPtrLt, float* InFloatPtrRt,
                                                                        int16_t* OutShortPtr,
                                                                        int32_t& InputNumBytes) {
  if (!InFloatPtrLt || !InFloatPtrRt || !OutShortPtr || InputNumBytes < 0 || !IsStereo) return;
  if (PassThrough() || !ElastiqueInstance) {
    // Even without stretching, the channels still have to be interleaved and converted, so a plain
    // copy would not do here.
    SplitStereoFloatToInterleavedStereoShort(InFloatPtrLt, InFloatPtrRt, OutShortPtr, InputNumBytes);
    return;
  }
  if (!Process(InFloatPtrLt, InFloatPtrRt, nullptr, nullptr, InputNumBytes / 4)) return;
  InputNumBytes = ElastiqueOutBufsizeSamps * 4;
  SplitStereoFloatToInterleavedStereoShort(ElastiqueOutBufAry.Lt, ElastiqueOutBufAry.Rt, OutShortPtr, InputNumBytes);
}

void TElastiqueStretchPitch::ProcInterleavedStereoToInterleavedStereoShort_IO(float* InFloatPtr, int16_t* OutShortPtr,
                                                                              int32_t& InputNumBytes) {
  if (!InFloatPtr || !OutShortPtr || InputNumBytes < 0 || !IsStereo) return;
  if (PassThrough() || !ElastiqueInstance) {
    // Input and output are both interleaved, so the samples keep their order and can be converted
    // without splitting them.
    FloatToShort(InFloatPtr, OutShortPtr, InputNumBytes);
    return;
  }
  int32_t half = InputNumBytes;  // becomes the bytes of one channel
  if (!GrowSplitBufs(InputNumBytes / 2)) return;
  InterleavedStereoFloatToSplitStereoFloat(InFloatPtr, SplitBufLt, SplitBufRt, half);
  if (!Process(SplitBufLt, SplitBufRt, nullptr, nullptr, half / 4)) return;
  InputNumBytes = ElastiqueOutBufsizeSamps * 4;
  SplitStereoFloatToInterleavedStereoShort(ElastiqueOutBufAry.Lt, ElastiqueOutBufAry.Rt, OutShortPtr, InputNumBytes);
}

// Works without an Initted flag, so the engine handle is what decides. The returned value is in
// bytes, and 0 covers an empty flush, an error and a count beyond the block size.
int32_t TElastiqueStretchPitch::GetFinalOverflowMono(float* InFloatPtr) {
  if (!ElastiqueInstance || IsStereo || !InFloatPtr) return 0;
  float* out[2] = {ElastiqueOutBufAry.Lt, nullptr};
  const int32_t n = elastiqueProFlushBuffer(ElastiqueInstance, out);
  if (n <= 0 || n > ElastiqueOutBufsizeSamps) return 0;
  std::memcpy(InFloatPtr, out[0], size_t(n) * 4);
  // Flushed frames count as processed input too, which lowers the value GetInputLatencySamps
  // reports.
  TotalSampsProcessed += n * InvDurationRatio;
  return n * 4;
}

// Both channels receive the same number of frames, and the byte count returned is for one channel.
// The frames enter the latency account once, not once per channel.
int32_t TElastiqueStretchPitch::GetFinalOverflowSplitStereo(float* InFloatPtrLt, float* InFloatPtrRt) {
  if (!ElastiqueInstance || !IsStereo || !InFloatPtrLt || !InFloatPtrRt) return 0;
  float* out[2] = {ElastiqueOutBufAry.Lt, ElastiqueOutBufAry.Rt};
  const int32_t n = elastiqueProFlushBuffer(ElastiqueInstance, out);
  if (n <= 0 || n > ElastiqueOutBufsizeSamps) return 0;
  std::memcpy(InFloatPtrLt, out[0], size_t(n) * 4);
  std::memcpy(InFloatPtrRt, out[1], size_t(n) * 4);
  TotalSampsProcessed += n * InvDurationRatio;
  return n * 4;
}

}  // namespace vx

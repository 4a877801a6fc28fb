#pragma once
// The time-stretch and pitch-shift engine the stretch wrappers call, over
// Rubber Band in real-time mode (ratio and pitch change without losing the
// history). Each instance delivers a fixed block of output frames per
// processing call, tells how many input frames that block needs, can be
// flushed at the end of a stream and reset at a locate. The engine's start
// delay is hidden: the stretched audio starts where its input starts.
//
// Buffers are split channels (one float pointer per channel). All calls take
// a null handle as an error and never throw.
#include <cstdint>

namespace vx {

using TElastiqueHandle = void*;

// Processing modes the program passes.
constexpr int32_t proc_mode_kProDefaultMode = 0;
constexpr int32_t proc_mode_kProTransientMode_Obsolete = 1;
constexpr int32_t proc_mode_kEfficientTransientMode = 2;
constexpr int32_t proc_mode_kEfficientTonalMode_Obsolete = 3;
constexpr int32_t proc_mode_kSoloSpeechMode = 5;

constexpr int32_t ELASTIQUE_ERR_NO_ERR = 0;
// Bad argument, no engine, or (processing) not enough input for the block.
constexpr int32_t ELASTIQUE_ERR_FAILED = -1;

constexpr int32_t kElastiqueMaxOutFrames = 1024;

// The engine options one mode number selects (Rubber Band option bits). Modes
// outside the table use mode 0's.
struct ElastiqueModeRec {
  int32_t Mode;
  int32_t EngineOptions;
  const char* Description;
};
const ElastiqueModeRec& ElastiqueModeFor(int32_t mode);

// Creates an instance that delivers outFrames (1..1,024) frames per call.
int32_t elastiqueProCreateInstance(TElastiqueHandle* handle, int32_t outFrames, int32_t channels,
                                   float sampleRate, int32_t mode);
// stretch: output duration / input duration; *pitch: frequency factor.
int32_t elastiqueProSetStretchPitchQFactor(TElastiqueHandle handle, float stretch, const float* pitch,
                                           int32_t flags);
// Input frames the next processing call needs to return outFrames frames
// (clamped to 1..1,024); from then on the processing calls deliver blocks of
// that size.
int32_t elastiqueProGetFramesNeededOpt(TElastiqueHandle handle, int32_t outFrames);
// Takes inFrames frames from in[] and writes exactly the instance's output
// frame count to out[]. On a failure nothing is written; input already taken
// stays in the engine and comes out with later blocks.
int32_t elastiqueProProcessData(TElastiqueHandle handle, const float* const* in, int32_t inFrames,
                                float* const* out);
// At the end of a stream: writes up to one output block of what the input
// still gives and returns the frame count; 0 when all of it is out.
int32_t elastiqueProFlushBuffer(TElastiqueHandle handle, float* const* out);
int32_t elastiqueProReset(TElastiqueHandle handle);
int32_t elastiqueProDestroyInstance(TElastiqueHandle* handle);

// Offline stretching of a whole stream of known length: the engine studies
// all of it first, then processes it again, on a thread per channel where the
// machine has more than one core. Its output starts where the input starts
// and has the stretched length exactly. Ratio and pitch are fixed at creation;
// the calls above refuse an offline instance and these a real-time one.
int32_t elastiqueProCreateOfflineInstance(TElastiqueHandle* handle, int32_t channels, float sampleRate,
                                          int32_t mode, double stretch, double pitch, int64_t totalFrames);
// The study pass and then the processing pass each take the whole stream in
// order, in blocks of any size; `final` marks the last block of each pass.
int32_t elastiqueProStudyOffline(TElastiqueHandle handle, const float* const* in, int32_t inFrames, bool final);
int32_t elastiqueProProcessOffline(TElastiqueHandle handle, const float* const* in, int32_t inFrames, bool final);
// Takes up to maxFrames frames of output into out[] and sets *frames. Before
// the last block, 0 frames means none is ready yet. After it, the call waits
// for the engine's threads, and 0 frames means all of the output is out.
int32_t elastiqueProRetrieveOffline(TElastiqueHandle handle, float* const* out, int32_t maxFrames, int32_t* frames);

}  // namespace vx

#include "platform/timestretch/time_stretch_capi.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace vx {

namespace {

using RubberBand::RubberBandStretcher;

constexpr int kRealTime = RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionThreadingNever;

const ElastiqueModeRec kModes[] = {
    {0, kRealTime | RubberBandStretcher::OptionEngineFiner, "finer engine"},
    {2, kRealTime | RubberBandStretcher::OptionEngineFaster | RubberBandStretcher::OptionTransientsCrisp,
     "faster engine, crisp transients"},
    {4, kRealTime | RubberBandStretcher::OptionEngineFaster | RubberBandStretcher::OptionTransientsSmooth |
            RubberBandStretcher::OptionPhaseIndependent,
     "faster engine, smooth (tonal)"},
    {5, kRealTime | RubberBandStretcher::OptionEngineFiner | RubberBandStretcher::OptionWindowShort |
            RubberBandStretcher::OptionFormantPreserved,
     "finer engine, short window, formants kept (speech)"},
};

// Input is handed to the engine in pieces of at most this many frames.
constexpr size_t kMaxProcessFrames = 4096;

struct Instance {
  std::unique_ptr<RubberBandStretcher> rb;
  int channels = 1;
  // Offline instances: the stream's length, and the frames studied and processed so far.
  bool offline = false;
  int64_t totalFrames = 0;
  int64_t studied = 0;
  int64_t processed = 0;
  bool studyDone = false;
  bool processDone = false;
  size_t outFrames = 0;
  double timeRatio = 1.0;
  // Output queue per channel: frames [head, size) are held.
  std::vector<float> queue[2];
  size_t head = 0;
  bool primed = false;
  size_t toDiscard = 0;
  // Output the input so far should give (input frames x the ratio in force
  // when they came), and the output delivered; their difference less the
  // queue is what the engine holds back.
  double expectedOut = 0.0;
  double deliveredOut = 0.0;
  // Upper bound of what the engine holds back, in output frames; raised when
  // a block ever comes up short.
  double heldBackBound = 0.0;
  bool flushing = false;
  double flushZerosLeft = 0.0;
  std::vector<float> scratch[2];
  std::vector<float> zeros;

  size_t Held() const { return queue[0].size() - head; }
};

Instance* Get(TElastiqueHandle h) { return static_cast<Instance*>(h); }
// The block calls take real-time instances only, the offline calls offline ones.
Instance* GetRealTime(TElastiqueHandle h) {
  Instance* in = Get(h);
  return in && !in->offline ? in : nullptr;
}
Instance* GetOffline(TElastiqueHandle h) {
  Instance* in = Get(h);
  return in && in->offline ? in : nullptr;
}

// Offline runs take the mode's engine and its options, with the engine's own
// padding, delay compensation and threads.
constexpr int kOfflineCleared = RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionThreadingNever;

void Compact(Instance& in) {
  if (in.head == 0) return;
  for (int c = 0; c < in.channels; ++c) in.queue[c].erase(in.queue[c].begin(), in.queue[c].begin() + long(in.head));
  in.head = 0;
}

// Moves everything the engine has ready into the queue, dropping the start delay.
void Drain(Instance& in) {
  for (;;) {
    const int avail = in.rb->available();
    if (avail <= 0) return;
    const size_t n = std::min(size_t(avail), in.scratch[0].size());
    float* ptrs[2] = {in.scratch[0].data(), in.scratch[1].data()};
    const size_t got = in.rb->retrieve(ptrs, n);
    if (got == 0) return;
    size_t from = 0;
    if (in.toDiscard > 0) {
      from = std::min(in.toDiscard, got);
      in.toDiscard -= from;
    }
    if (from < got) {
      Compact(in);
      for (int c = 0; c < in.channels; ++c)
        in.queue[c].insert(in.queue[c].end(), in.scratch[c].begin() + long(from), in.scratch[c].begin() + long(got));
    }
  }
}

void Feed(Instance& in, const float* const* src, size_t frames) {
  size_t done = 0;
  while (done < frames) {
    // Pieces of the size the engine asks for keep its timing as when it drives the reads.
    const size_t req = std::max<size_t>(in.rb->getSamplesRequired(), 1);
    const size_t n = std::min({req, kMaxProcessFrames, frames - done});
    const float* ptrs[2] = {src[0] + done, in.channels > 1 ? src[1] + done : nullptr};
    in.rb->process(ptrs, n, false);
    Drain(in);
    done += n;
  }
}

void FeedSilence(Instance& in, size_t frames) {
  const float* z[2] = {in.zeros.data(), in.zeros.data()};
  while (frames > 0) {
    const size_t n = std::min(frames, in.zeros.size());
    in.rb->process(z, n, false);
    Drain(in);
    frames -= n;
  }
}

// Pads the start of a stream with the silence the engine wants, so that its
// output, less the start delay, lines up with the input.
void Prime(Instance& in) {
  if (in.primed) return;
  in.primed = true;
  const size_t pad = in.rb->getPreferredStartPad();
  in.toDiscard = in.rb->getStartDelay();
  FeedSilence(in, pad);
  // The engine holds back its start delay and one more processing step's
  // input; its output comes in bursts (up to about 1,000 frames apart when
  // the pitch is shifted), so one more block of room.
  in.heldBackBound = std::max(in.heldBackBound, double(in.toDiscard) +
                                                    double(in.rb->getSamplesRequired() + 1024) * in.timeRatio +
                                                    double(kElastiqueMaxOutFrames));
}

void Restart(Instance& in) {
  in.rb->reset();
  for (auto& q : in.queue) q.clear();
  in.head = 0;
  in.primed = false;
  in.toDiscard = 0;
  in.expectedOut = 0.0;
  in.deliveredOut = 0.0;
  in.flushing = false;
  in.flushZerosLeft = 0.0;
  in.heldBackBound = 0.0;
}

void TakeBlock(Instance& in, float* const* out, size_t frames) {
  for (int c = 0; c < in.channels; ++c)
    std::copy(in.queue[c].begin() + long(in.head), in.queue[c].begin() + long(in.head + frames), out[c]);
  in.head += frames;
  in.deliveredOut += double(frames);
  if (in.head == in.queue[0].size()) {
    for (int c = 0; c < in.channels; ++c) in.queue[c].clear();
    in.head = 0;
  }
}

}  // namespace

const ElastiqueModeRec& ElastiqueModeFor(int32_t mode) {
  for (const auto& m : kModes)
    if (m.Mode == mode) return m;
  return kModes[0];
}

int32_t elastiqueProCreateInstance(TElastiqueHandle* handle, int32_t outFrames, int32_t channels,
                                   float sampleRate, int32_t mode) {
  if (!handle) return ELASTIQUE_ERR_FAILED;
  *handle = nullptr;
  if (outFrames < 1 || outFrames > kElastiqueMaxOutFrames || channels < 1 || channels > 2 ||
      !std::isfinite(sampleRate) || sampleRate < 1000.0f || sampleRate > 1.0e6f)
    return ELASTIQUE_ERR_FAILED;
  try {
    auto in = std::make_unique<Instance>();
    in->channels = channels;
    in->outFrames = size_t(outFrames);
    in->rb = std::make_unique<RubberBandStretcher>(size_t(sampleRate), size_t(channels),
                                                   ElastiqueModeFor(mode).EngineOptions, 1.0, 1.0);
    in->rb->setMaxProcessSize(kMaxProcessFrames);
    for (int c = 0; c < 2; ++c) {
      in->scratch[c].assign(8192, 0.0f);
      in->queue[c].reserve(16384);
    }
    in->zeros.assign(kMaxProcessFrames, 0.0f);
    *handle = in.release();
    return ELASTIQUE_ERR_NO_ERR;
  } catch (...) {
    return ELASTIQUE_ERR_FAILED;
  }
}

int32_t elastiqueProSetStretchPitchQFactor(TElastiqueHandle handle, float stretch, const float* pitch,
                                           int32_t flags) {
  Instance* in = GetRealTime(handle);
  if (!in || !pitch || !std::isfinite(stretch) || !std::isfinite(*pitch) || stretch <= 0.0f || *pitch <= 0.0f)
    return ELASTIQUE_ERR_FAILED;
  try {
    in->rb->setTimeRatio(double(stretch));
    in->rb->setPitchScale(double(*pitch));
    in->timeRatio = double(stretch);
    return ELASTIQUE_ERR_NO_ERR;
  } catch (...) {
    return ELASTIQUE_ERR_FAILED;
  }
}

int32_t elastiqueProGetFramesNeededOpt(TElastiqueHandle handle, int32_t outFrames) {
  Instance* in = GetRealTime(handle);
  if (!in) return outFrames;
  try {
    // The block size asked for here is what the next processing call delivers.
    in->outFrames = size_t(std::clamp<int32_t>(outFrames, 1, kElastiqueMaxOutFrames));
    Prime(*in);
    const double need = double(in->outFrames) - double(in->Held());
    if (need <= 0.0) return 0;
    // What the engine holds now, less what it may hold back after the feed.
    const double inEngine = in->expectedOut - in->deliveredOut - double(in->Held());
    const double frames = std::ceil((need + in->heldBackBound - inEngine) / in->timeRatio);
    return int32_t(std::clamp(frames, 0.0, 1.0e7));
  } catch (...) {
    return outFrames;
  }
}

int32_t elastiqueProProcessData(TElastiqueHandle handle, const float* const* in_, int32_t inFrames,
                                float* const* out) {
  Instance* in = GetRealTime(handle);
  if (!in || !out || !out[0] || (in->channels > 1 && !out[1]) || inFrames < 0 ||
      (inFrames > 0 && (!in_ || !in_[0] || (in->channels > 1 && !in_[1]))))
    return ELASTIQUE_ERR_FAILED;
  try {
    Prime(*in);
    if (inFrames > 0) {
      Feed(*in, in_, size_t(inFrames));
      in->expectedOut += double(inFrames) * in->timeRatio;
    }
    const size_t held = in->Held();
    if (held < in->outFrames) {
      in->heldBackBound += double(in->outFrames - held);
      return ELASTIQUE_ERR_FAILED;
    }
    TakeBlock(*in, out, in->outFrames);
    return ELASTIQUE_ERR_NO_ERR;
  } catch (...) {
    return ELASTIQUE_ERR_FAILED;
  }
}

int32_t elastiqueProFlushBuffer(TElastiqueHandle handle, float* const* out) {
  Instance* in = GetRealTime(handle);
  if (!in || !out || !out[0] || (in->channels > 1 && !out[1])) return 0;
  try {
    Prime(*in);
    if (!in->flushing) {
      in->flushing = true;
      // Silence enough to push out everything held back, with room to spare.
      in->flushZerosLeft = (in->heldBackBound * 2.0 + double(kMaxProcessFrames)) / in->timeRatio;
    }
    const double left = std::floor(in->expectedOut + 0.5) - in->deliveredOut;
    if (left < 1.0) return 0;
    const size_t want = std::min(in->outFrames, size_t(left));
    while (in->Held() < want && in->flushZerosLeft > 0.0) {
      const size_t n = std::min(size_t(std::ceil(in->flushZerosLeft)), size_t(1024));
      FeedSilence(*in, n);
      in->flushZerosLeft -= double(n);
    }
    const size_t n = std::min(want, in->Held());
    if (n == 0) return 0;
    TakeBlock(*in, out, n);
    return int32_t(n);
  } catch (...) {
    return 0;
  }
}

int32_t elastiqueProReset(TElastiqueHandle handle) {
  Instance* in = GetRealTime(handle);
  if (!in) return ELASTIQUE_ERR_FAILED;
  try {
    Restart(*in);
    return ELASTIQUE_ERR_NO_ERR;
  } catch (...) {
    return ELASTIQUE_ERR_FAILED;
  }
}

int32_t elastiqueProCreateOfflineInstance(TElastiqueHandle* handle, int32_t channels, float sampleRate,
                                          int32_t mode, double stretch, double pitch, int64_t totalFrames) {
  if (!handle) return ELASTIQUE_ERR_FAILED;
  *handle = nullptr;
  if (channels < 1 || channels > 2 || !std::isfinite(sampleRate) || sampleRate < 1000.0f || sampleRate > 1.0e6f ||
      !std::isfinite(stretch) || !std::isfinite(pitch) || stretch <= 0.0 || pitch <= 0.0 || totalFrames < 0)
    return ELASTIQUE_ERR_FAILED;
  try {
    auto in = std::make_unique<Instance>();
    in->offline = true;
    in->channels = channels;
    in->totalFrames = totalFrames;
    in->timeRatio = stretch;
    const int options = ElastiqueModeFor(mode).EngineOptions & ~kOfflineCleared;
    in->rb = std::make_unique<RubberBandStretcher>(size_t(sampleRate), size_t(channels), options, stretch, pitch);
    in->rb->setExpectedInputDuration(size_t(totalFrames));
    in->rb->setMaxProcessSize(kMaxProcessFrames);
    *handle = in.release();
    return ELASTIQUE_ERR_NO_ERR;
  } catch (...) {
    return ELASTIQUE_ERR_FAILED;
  }
}

namespace {
bool OfflineBlockUsable(const Instance& in, const float* const* src, int32_t frames, int64_t done) {
  if (frames < 0 || done + frames > in.totalFrames) return false;
  return frames == 0 || (src && src[0] && (in.channels < 2 || src[1]));
}
}  // namespace

int32_t elastiqueProStudyOffline(TElastiqueHandle handle, const float* const* src, int32_t inFrames, bool final) {
  Instance* in = GetOffline(handle);
  if (!in || in->studyDone || !OfflineBlockUsable(*in, src, inFrames, in->studied)) return ELASTIQUE_ERR_FAILED;
  // The profile is only right for the stream announced.
  if (final && in->studied + inFrames != in->totalFrames) return ELASTIQUE_ERR_FAILED;
  try {
    in->rb->study(src, size_t(inFrames), final);
    in->studied += inFrames;
    in->studyDone = final;
    return ELASTIQUE_ERR_NO_ERR;
  } catch (...) {
    return ELASTIQUE_ERR_FAILED;
  }
}

int32_t elastiqueProProcessOffline(TElastiqueHandle handle, const float* const* src, int32_t inFrames, bool final) {
  Instance* in = GetOffline(handle);
  if (!in || !in->studyDone || in->processDone || !OfflineBlockUsable(*in, src, inFrames, in->processed))
    return ELASTIQUE_ERR_FAILED;
  if (final && in->processed + inFrames != in->totalFrames) return ELASTIQUE_ERR_FAILED;
  try {
    size_t done = 0;
    const size_t frames = size_t(inFrames);
    // Pieces of at most the size announced; the last one carries the end mark.
    do {
      const size_t n = std::min(frames - done, kMaxProcessFrames);
      const float* ptrs[2] = {src ? src[0] + done : nullptr, src && in->channels > 1 ? src[1] + done : nullptr};
      in->rb->process(ptrs, n, final && done + n == frames);
      done += n;
    } while (done < frames);
    in->processed += inFrames;
    in->processDone = final;
    return ELASTIQUE_ERR_NO_ERR;
  } catch (...) {
    return ELASTIQUE_ERR_FAILED;
  }
}

int32_t elastiqueProRetrieveOffline(TElastiqueHandle handle, float* const* out, int32_t maxFrames, int32_t* frames) {
  Instance* in = GetOffline(handle);
  if (frames) *frames = 0;
  if (!in || !frames || !out || !out[0] || (in->channels > 1 && !out[1]) || maxFrames < 1)
    return ELASTIQUE_ERR_FAILED;
  try {
    // After the last block the engine's threads finish what they hold; the
    // wait gives up when no output comes for a long time.
    using Clock = std::chrono::steady_clock;
    const auto giveUp = Clock::now() + std::chrono::seconds(60);
    for (;;) {
      const int avail = in->rb->available();
      if (avail < 0) return ELASTIQUE_ERR_NO_ERR;
      if (avail > 0) {
        *frames = int32_t(in->rb->retrieve(out, std::min(size_t(avail), size_t(maxFrames))));
        return ELASTIQUE_ERR_NO_ERR;
      }
      if (!in->processDone) return ELASTIQUE_ERR_NO_ERR;
      if (Clock::now() > giveUp) return ELASTIQUE_ERR_FAILED;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  } catch (...) {
    return ELASTIQUE_ERR_FAILED;
  }
}

int32_t elastiqueProDestroyInstance(TElastiqueHandle* handle) {
  if (!handle || !*handle) return ELASTIQUE_ERR_FAILED;
  delete Get(*handle);
  *handle = nullptr;
  return ELASTIQUE_ERR_NO_ERR;
}

}  // namespace vx

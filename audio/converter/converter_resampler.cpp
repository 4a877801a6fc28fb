/*
 * Provides the converter's resampling behind one interface, with three engines chosen by two
 * factory functions. Create takes the table resampler for a plain rate change and the newer
 * resampler otherwise; CreateOffline joins a whole-source stretcher to the newer resampler. A
 * caller asks for InputFramesNeeded, passes that many frames to Process, and at the end calls
 * FinalOverflow until it gives 0. The offline engine must first be shown the whole source through
 * Study. Constructors report no failure, so the factories test Usable before handing an object
 * out.
 */
#include "audio/converter/converter_resampler.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/dsp/polyphase_resampler.h"
#include "audio/dsp/resampler_new.h"

namespace vx::conv {

namespace {

// The tools' resampler is the newer resampler, block by block.
class TNewResampler : public TConvResampler {
 public:
  TNewResampler(int32_t inRate, int32_t outRate, bool stereo, int32_t blockFrames, int32_t pitchCents,
                int32_t stretchMode, double durationRatio, int32_t quality)
      : r_(inRate, outRate, quality, durationRatio, stretchMode, pitchCents, blockFrames, stereo),
        stereo_(stereo),
        block_(blockFrames) {}

  int32_t BlockFrames() const override { return block_; }

  // A block that needs no input could not move the stream forward, so such settings count as
  // unusable.
  bool Usable() { return r_.SettingsUsable && r_.GetInputFramesNeeded(block_) > 0; }

  int32_t InputFramesNeeded(int32_t outFrames) override { return r_.GetInputFramesNeeded(outFrames); }

  int32_t Process(float* buf, int32_t frames) override {
    // The engine counts in bytes: 1024 stereo frames of 4-byte floats are 8192 bytes. The call
    // replaces the count with the size of its output, which is turned back into frames below.
    int32_t bytes = frames * 4 * (stereo_ ? 2 : 1);
    const int32_t rc = stereo_ ? r_.ProcessInterleavedStereoBuffer(buf, bytes) : r_.ProcessMonoBuffer(buf, bytes);
    if (rc == RESAMPLER_ERR_PROCESS_FAILED) return -1;
    // Nothing to do: the block passes unchanged.
    if (rc == RESAMPLER_ERR_PROCESSING_NOT_NECESSARY) return frames;
    return bytes / (4 * (stereo_ ? 2 : 1));
  }

  int32_t FinalOverflow(float* buf) override {
    // Filled in by the engine; 0 frames are reported once it says that nothing more is held.
    int32_t bytes = 0;
    const bool more = stereo_ ? r_.GetFinalOverflowInterleavedStereo(buf, bytes) : r_.GetFinalOverflowMono(buf, bytes);
    return more ? bytes / (4 * (stereo_ ? 2 : 1)) : 0;
  }

 private:
  TReSamplerNew r_;
  bool stereo_;
  int32_t block_;
};

// A rate change alone: the windowed-sinc table resampler, which gives every
// frame it can from the input at once and the rest from the drain.
class TPolyphaseConvResampler : public TConvResampler {
 public:
  TPolyphaseConvResampler(int32_t inRate, int32_t outRate, bool stereo, int32_t blockFrames)
      : r_(inRate, outRate, stereo ? 2 : 1), block_(blockFrames) {}

  bool Usable() const { return r_.Usable() && block_ > 0; }
  int32_t BlockFrames() const override { return block_; }
  int32_t InputFramesNeeded(int32_t outFrames) override { return r_.InputFramesNeeded(outFrames); }
  int32_t Process(float* buf, int32_t frames) override {
    if (frames < 0 || (frames > 0 && !buf)) return -1;
    // Input and output share buf. The output may be longer than the input when the rate goes up,
    // so the limit passed is the room the interface promises, the larger of the input and one
    // block.
    return r_.Process(buf, frames, buf, std::max(frames, block_));
  }
  int32_t FinalOverflow(float* buf) override { return r_.Drain(buf, block_); }

 private:
  TPolyphaseResampler r_;
  int32_t block_;
};

// The whole source stretched offline, then its rate changed by the resampler
// above. The stretcher's output, taken as it comes, passes through the rate
// conversion in the blocks that conversion asks for, into a queue handed out a
// block per call; while a block waits, no input is asked for.
class TOfflineStretchResampler : public TConvResampler {
 public:
  // Pitch and duration go to the stretcher, which works at the input rate. The second engine gets
  // pitch 0 and ratio 1.0, so that it changes the rate and does not apply them twice.
  TOfflineStretchResampler(int32_t inRate, int32_t outRate, bool stereo, int32_t blockFrames, int32_t pitchCents,
                           int32_t stretchMode, double durationRatio, int32_t quality, int64_t totalFrames)
      : stretch_(stretchMode, inRate, durationRatio, pitchCents, stereo, totalFrames),
        rate_(inRate, outRate, stereo, blockFrames, 0, stretchMode, 1.0, quality),
        channels_(stereo ? 2 : 1),
        block_(blockFrames),
        total_(totalFrames) {}

  bool Usable() { return stretch_.Usable() && rate_.Usable() && block_ > 0; }
  int32_t BlockFrames() const override { return block_; }
  bool NeedsStudy() const override { return true; }

  bool Study(const float* buf, int32_t frames, bool final) override {
    if (frames < 0 || (frames > 0 && !buf)) return false;
    // Uses the same channel buffers as Process but leaves fed_ alone, so studying the source does
    // not count as feeding it.
    Split(buf, frames);
    return stretch_.Study(lt_.data(), Right(rt_), frames, final);
  }

  // The requested size is ignored in favour of the block size. With blocks of 1024 and a source of
  // 2500 frames the requests are 1024, 1024 and 452. A result of 0 means that a full block is
  // waiting or that the source is used up.
  int32_t InputFramesNeeded(int32_t) override {
    if (ReadyFrames() >= block_) return 0;
    return int32_t(std::min<int64_t>(block_, total_ - fed_));
  }

  int32_t Process(float* buf, int32_t frames) override {
    // More frames than the announced total are refused, because the stretcher was set up for
    // exactly that length.
    if (frames < 0 || fed_ + frames > total_ || (frames > 0 && !buf)) return -1;
    if (frames > 0) {
      Split(buf, frames);
      fed_ += frames;
      // The stretcher must learn of the end together with the last frames, so the flag is worked
      // out before the call.
      finalSent_ = fed_ == total_;
      if (!stretch_.Process(lt_.data(), Right(rt_), frames, finalSent_)) return -1;
    }
    // Once the last frames are in, the remaining output is left to FinalOverflow, which also
    // empties the rate conversion.
    if (!finalSent_ && !Pull(false)) return -1;
    return Hand(buf);
  }

  int32_t FinalOverflow(float* buf) override {
    // Nothing in, nothing out (the engine would still make a block).
    if (total_ == 0) return 0;
    // A call before the whole source has been fed fails with -1.
    if (!finalSent_) {
      if (fed_ != total_ || !stretch_.Process(nullptr, nullptr, 0, true)) return -1;
      finalSent_ = true;
    }
    // Frames already queued go out first, so a short block here is not the end; 0 is. The flag
    // keeps the final pull from running twice.
    if (ReadyFrames() == 0 && !drained_) {
      if (!Pull(true)) return -1;
      drained_ = true;
    }
    return Hand(buf);
  }

 private:
  static constexpr int32_t kPiece = 4096;

  // The right channel's buffer of a pair, none for mono.
  float* Right(std::vector<float>& rt) const { return channels_ == 2 ? rt.data() : nullptr; }
  // readyAt_ counts samples, not frames, hence the division by the channel count.
  int32_t ReadyFrames() const { return int32_t((ready_.size() - readyAt_) / size_t(channels_)); }

  void Split(const float* buf, int32_t frames) {
    // At least one element, so that the pointers passed on are valid even for a call without
    // frames. The buffers grow and are not shrunk.
    const size_t n = size_t(std::max(frames, 1));
    if (lt_.size() < n) lt_.resize(n);
    if (channels_ == 2 && rt_.size() < n) rt_.resize(n);
    if (channels_ == 1) {
      std::copy_n(buf, frames, lt_.data());
      return;
    }
    for (int32_t f = 0; f < frames; ++f) {
      lt_[size_t(f)] = buf[2 * f];
      rt_[size_t(f)] = buf[2 * f + 1];
    }
  }

  // Takes what the stretcher has made (at the end: all of it, waiting for
  // it) and changes its rate; at the end also the conversion's own tail.
  bool Pull(bool end) {
    if (pieceLt_.empty()) {
      pieceLt_.resize(kPiece);
      pieceRt_.resize(kPiece);
    }
    for (;;) {
      const int32_t n = stretch_.Retrieve(pieceLt_.data(), Right(pieceRt_), kPiece);
      if (n < 0) return false;
      if (n == 0) break;
      for (int32_t f = 0; f < n; ++f) {
        stretched_.push_back(pieceLt_[size_t(f)]);
        if (channels_ == 2) stretched_.push_back(pieceRt_[size_t(f)]);
      }
    }
    return Convert(end);
  }

  bool Convert(bool end) {
    const size_t ch = size_t(channels_);
    size_t at = 0;
    for (;;) {
      const int32_t have = int32_t((stretched_.size() - at) / ch);
      // Asked anew for each block, as the answer may change with the position in the stream.
      const int32_t need = rate_.InputFramesNeeded(block_);
      if (need < 1) return false;
      const int32_t take = std::min(need, have);
      // An incomplete block waits for more input. If each block needs 941 frames and 2000 are
      // there, two blocks are converted and 118 frames stay; at the end those are converted too.
      if (take == 0 || (take < need && !end)) break;
      // The conversion works in place, so work_ must hold the output as well as the input, even
      // when few frames go in.
      const size_t room = size_t(std::max(take, 4 * block_)) * ch;
      if (work_.size() < room) work_.resize(room);
      std::copy_n(stretched_.begin() + long(at), size_t(take) * ch, work_.begin());
      at += size_t(take) * ch;
      const int32_t got = rate_.Process(work_.data(), take);
      if (got < 0) return false;
      Queue(work_.data(), got);
    }
    // Removed once after the loop, so the remaining samples are moved once per call and not once
    // per block.
    stretched_.erase(stretched_.begin(), stretched_.begin() + long(at));
    if (!end) return true;
    const size_t room = size_t(4 * block_) * ch;
    if (work_.size() < room) work_.resize(room);
    for (;;) {
      const int32_t got = rate_.FinalOverflow(work_.data());
      if (got < 0) return false;
      if (got == 0) return true;
      Queue(work_.data(), got);
    }
  }

  void Queue(const float* data, int32_t frames) {
    // Used samples are cut off when they make up half the queue or more. No more samples are then
    // moved than were used, which keeps the cost of long runs low.
    if (readyAt_ > 0 && readyAt_ * 2 >= ready_.size()) {
      ready_.erase(ready_.begin(), ready_.begin() + long(readyAt_));
      readyAt_ = 0;
    }
    ready_.insert(ready_.end(), data, data + size_t(frames) * size_t(channels_));
  }

  // buf must have room for one block. Returns fewer frames when less is queued, and 0 when the
  // queue is empty.
  int32_t Hand(float* buf) {
    const int32_t n = std::min(ReadyFrames(), block_);
    const size_t samples = size_t(n) * size_t(channels_);
    std::copy_n(ready_.begin() + long(readyAt_), samples, buf);
    readyAt_ += samples;
    return n;
  }

  TElastiqueOfflineStretch stretch_;
  TNewResampler rate_;
  int channels_;
  int32_t block_;
  int64_t total_;
  // Frames given to Process so far; the end of the source is recognised when this reaches total_.
  int64_t fed_ = 0;
  bool finalSent_ = false;
  bool drained_ = false;
  std::vector<float> lt_, rt_, pieceLt_, pieceRt_;
  std::vector<float> stretched_;  // stretched, interleaved, waiting for the rate conversion
  std::vector<float> work_;
  std::vector<float> ready_;  // at the output rate, interleaved, from readyAt_
  size_t readyAt_ = 0;
};

}  // namespace

std::unique_ptr<TConvResampler> TConvResampler::CreateOffline(int32_t inRate, int32_t outRate, bool stereo,
                                                              int32_t blockFrames, int32_t pitchCents,
                                                              int32_t stretchMode, double durationRatio,
                                                              int32_t quality, int64_t totalFrames) {
  // Refused before any engine is built, as both would be set up with these numbers.
  if (inRate <= 0 || outRate <= 0 || !std::isfinite(durationRatio) || totalFrames < 0) return nullptr;
  auto r = std::make_unique<TOfflineStretchResampler>(inRate, outRate, stereo, blockFrames, pitchCents, stretchMode,
                                                      durationRatio, quality, totalFrames);
  if (!r->Usable()) return nullptr;
  return r;
}

std::unique_ptr<TConvResampler> TConvResampler::Create(int32_t inRate, int32_t outRate, bool stereo,
                                                       int32_t blockFrames, int32_t pitchCents, int32_t stretchMode,
                                                       double durationRatio, int32_t quality) {
  if (inRate <= 0 || outRate <= 0 || !std::isfinite(durationRatio)) return nullptr;
  // The ratio must be exactly 1.0. From 44100 to 48000 the table resampler is tried at pitch 0,
  // but a pitch of 100 goes to the newer one.
  if (inRate != outRate && durationRatio == 1.0 && pitchCents == 0 && TPolyphaseResampler::Supports(inRate, outRate)) {
    auto r = std::make_unique<TPolyphaseConvResampler>(inRate, outRate, stereo, blockFrames);
    // When it is not usable, control falls through to the newer resampler instead of failing.
    if (r->Usable()) return r;
  }
  auto r = std::make_unique<TNewResampler>(inRate, outRate, stereo, blockFrames, pitchCents, stretchMode,
                                           durationRatio, quality);
  if (!r->Usable()) return nullptr;
  return r;
}

}  // namespace vx::conv

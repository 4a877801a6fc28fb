/*
 * Plays a video file against a clock, with a worker thread that decodes and hands over frames.
 * Play, Pause, SetPosition and SetRate change the clock or request a seek under m_ and wake the
 * worker through cv_; Run compares frame times with that clock and calls Publish. The position is
 * computed when asked for and not counted by the worker. Open closes the previous file first, and
 * Close joins the worker before it frees the decoder.
 */
#include "views/performance/ui/video_player.h"

#include <algorithm>

#include "platform/media/media_errors.h"

namespace vx {

TVideoPlayer::TVideoPlayer() = default;

TVideoPlayer::~TVideoPlayer() { Close(); }

void TVideoPlayer::StopWorker() {
  {
    std::lock_guard<std::mutex> lk(m_);
    // Set under the lock so that the worker cannot miss the wake-up between testing quit_ and
    // starting to wait.
    quit_ = true;
  }
  cv_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void TVideoPlayer::Close() {
  // The worker uses decoder_ without holding m_, so it must have ended before the decoder is
  // deleted.
  StopWorker();
  delete decoder_;
  decoder_ = nullptr;
  loaded_ = false;
  file_.clear();
  info_ = {};
  {
    std::lock_guard<std::mutex> lk(m_);
    quit_ = false;
    playing_ = false;
    base_ = 0;
    seekTo_ = -1;
    frame_ = QImage();
    framePts_ = -1;
  }
  Changed(true);
}

std::string TVideoPlayer::Open(const std::string& path) {
  Close();
  auto* dec = new media::TVideoDecoder;
  const int32_t r = dec->Open(path);
  if (r != media::kMediaOk) {
    std::string why = dec->LastError();
    delete dec;
    return why.empty() ? media::MediaErrorText(r) : why;
  }
  decoder_ = dec;
  info_ = dec->Info();
  file_ = path;
  loaded_ = true;
  {
    std::lock_guard<std::mutex> lk(m_);
    // Requested before the thread starts, so the first picture appears even while paused. Without
    // a picture width no worker runs, but the clock still works.
    seekTo_ = 0;
  }
  if (info_.Width > 0) worker_ = std::thread([this] { Run(); });
  Changed(true);
  return {};
}

// The caller must hold m_. The position is the base plus the elapsed time at the current rate:
// base 10 and 4 seconds at rate 0.5 give 12. The upper limit applies when the duration is known.
double TVideoPlayer::PositionLocked() const {
  double p = base_;
  if (playing_) p += std::chrono::duration<double>(Clock::now() - baseTime_).count() * rate_;
  if (info_.DurationSec > 0) p = std::min(p, info_.DurationSec);
  return std::max(0.0, p);
}

double TVideoPlayer::Position() const {
  std::lock_guard<std::mutex> lk(m_);
  return PositionLocked();
}

bool TVideoPlayer::Playing() const {
  std::lock_guard<std::mutex> lk(m_);
  return playing_;
}

double TVideoPlayer::Rate() const {
  std::lock_guard<std::mutex> lk(m_);
  return rate_;
}

void TVideoPlayer::Play() {
  if (!loaded_) return;
  {
    std::lock_guard<std::mutex> lk(m_);
    if (playing_) return;
    base_ = PositionLocked();
    baseTime_ = Clock::now();
    playing_ = true;
    cv_.notify_all();
  }
  Changed(true);
}

void TVideoPlayer::Pause() {
  {
    std::lock_guard<std::mutex> lk(m_);
    if (!playing_) return;
    base_ = PositionLocked();
    playing_ = false;
    cv_.notify_all();
  }
  Changed(false);
}

void TVideoPlayer::SetMute(bool on) {
  if (mute_.exchange(on) != on) Changed(false);
}

void TVideoPlayer::SetPosition(double seconds) {
  if (!loaded_) return;
  {
    std::lock_guard<std::mutex> lk(m_);
    seconds = std::max(0.0, seconds);
    if (info_.DurationSec > 0) seconds = std::min(seconds, info_.DurationSec);
    base_ = seconds;
    baseTime_ = Clock::now();
    seekTo_ = seconds;
    cv_.notify_all();
  }
  Changed(true);
}

void TVideoPlayer::SetRate(double rate) {
  // Written this way round so that NaN is refused along with zero and negative rates.
  if (!(rate > 0)) return;
  {
    std::lock_guard<std::mutex> lk(m_);
    // The time played so far is fixed at the old rate; otherwise the new rate would apply to it
    // too and the position would jump.
    base_ = PositionLocked();
    baseTime_ = Clock::now();
    rate_ = rate;
    cv_.notify_all();
  }
  Changed(false);
}

QImage TVideoPlayer::CurrentFrame() const {
  std::lock_guard<std::mutex> lk(m_);
  return frame_;
}

double TVideoPlayer::CurrentFramePts() const {
  std::lock_guard<std::mutex> lk(m_);
  return framePts_;
}

void TVideoPlayer::Publish(const media::TVideoFrame& f) {
  QImage img(f.Width, f.Height, QImage::Format_RGB32);
  for (int y = 0; y < f.Height; ++y)
    std::copy_n(f.Pixels.data() + static_cast<size_t>(y) * f.Width * 4, static_cast<size_t>(f.Width) * 4,
                img.scanLine(y));
  {
    std::lock_guard<std::mutex> lk(m_);
    frame_ = std::move(img);
    framePts_ = f.Pts;
  }
  // Called on the worker thread with m_ released, so the handler can call CurrentFrame without a
  // deadlock.
  if (FrameReady) FrameReady();
}

// The worker: a seek decodes the frame at the new position at once; while
// playing, each next frame is handed over when the clock reaches its time;
// a clock far ahead of the decoder seeks instead of decoding every frame.
void TVideoPlayer::Run() {
  media::TVideoFrame next;
  bool haveNext = false, atEnd = false;
  std::unique_lock<std::mutex> lk(m_);
  while (!quit_) {
    if (seekTo_ >= 0) {
      const double t = seekTo_;
      seekTo_ = -1;
      lk.unlock();
      bool ok = decoder_->Seek(t) && decoder_->ReadFrame(next);
      lk.lock();
      haveNext = false;
      atEnd = !ok;
      // If another seek came in while this one was decoding, its frame is already out of date and
      // is not shown.
      if (ok && seekTo_ < 0) {
        lk.unlock();
        Publish(next);
        lk.lock();
      }
      continue;
    }
    if (!playing_ || atEnd) {
      // A wake-up for any reason is fine, as the loop tests all the conditions again.
      cv_.wait(lk);
      continue;
    }
    if (!haveNext) {
      lk.unlock();
      const bool ok = decoder_->ReadFrame(next);
      lk.lock();
      if (!ok) {
        atEnd = true;
        continue;
      }
      haveNext = true;
      continue;
    }
    const double pos = PositionLocked();
    if (pos - next.Pts > 1.0) {
      seekTo_ = pos;
      continue;
    }
    if (next.Pts <= pos + 0.002) {
      haveNext = false;
      lk.unlock();
      Publish(next);
      lk.lock();
      continue;
    }
    // Converts media time to real time: a frame 0.04 seconds ahead at rate 2 is due in 0.02.
    // Longer waits are cut to 0.05 seconds and the clock is read again.
    const double waitSec = std::min(0.05, (next.Pts - pos) / std::max(rate_, 0.01));
    cv_.wait_for(lk, std::chrono::duration<double>(waitSec));
  }
}

}  // namespace vx

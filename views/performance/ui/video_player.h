#pragma once
// Plays the pictures of one video file: a worker thread decodes frames
// (through platform/media) and hands each one over when the player's clock
// reaches it. The clock runs at the rate asked; a seek, playing or paused,
// shows the frame at the new position. The player makes no sound itself: its
// window plays the file's sound (TVideoSound) after each change of state.
#include <QImage>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/media/media_video.h"

namespace vx {

class TVideoPlayer {
 public:
  TVideoPlayer();
  ~TVideoPlayer();
  TVideoPlayer(const TVideoPlayer&) = delete;
  TVideoPlayer& operator=(const TVideoPlayer&) = delete;

  // Opens the file (closing the one before), paused at 0 with its first frame
  // on the way. Empty when it opened, else FFmpeg's reason.
  std::string Open(const std::string& path);
  void Close();
  bool Loaded() const { return loaded_; }
  const std::string& FileName() const { return file_; }
  const media::TVideoInfo& Info() const { return info_; }

  void Play();
  void Pause();
  bool Playing() const;
  // Seconds; kept within 0..duration when the duration is known.
  void SetPosition(double seconds);
  double Position() const;
  double Duration() const { return info_.DurationSec; }
  void SetRate(double rate);
  double Rate() const;
  void SetMute(bool on);
  bool Mute() const { return mute_; }

  // The frame last handed over and its time (-1: none yet).
  QImage CurrentFrame() const;
  double CurrentFramePts() const;
  // Called on the worker thread after each new frame (the window queues a repaint).
  std::function<void()> FrameReady;
  // Called on the calling (main) thread after open, close, play, pause, a
  // seek, a rate or a mute change; `moved` when the position jumped.
  std::function<void(bool moved)> StateChanged;

 private:
  using Clock = std::chrono::steady_clock;
  double PositionLocked() const;
  void Run();
  void Publish(const media::TVideoFrame& f);
  void StopWorker();
  void Changed(bool moved) {
    if (StateChanged) StateChanged(moved);
  }

  media::TVideoDecoder* decoder_ = nullptr;
  media::TVideoInfo info_;
  std::string file_;
  bool loaded_ = false;
  std::atomic<bool> mute_{false};

  mutable std::mutex m_;
  std::condition_variable cv_;
  std::thread worker_;
  bool quit_ = false;
  bool playing_ = false;
  double base_ = 0;  // position at baseTime_
  Clock::time_point baseTime_;
  double rate_ = 1.0;
  double seekTo_ = -1;
  QImage frame_;
  double framePts_ = -1;
};

}  // namespace vx

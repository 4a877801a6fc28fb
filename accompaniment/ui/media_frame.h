#pragma once
// The audition player strip of the choosers: Play, Stop (a pause), a position
// bar, Loop, ">" (toggles between two files: the item with a band and solo)
// and a button that downloads the file when it is a web address or shows it
// in the file manager when it is local.
//
// The files are decoded with FFmpeg (a web address is downloaded first) and
// played through the program's own audio output, port 1's wave-file
// playback. Only one audition runs at a time in the whole program: the
// player and its state belong to this unit, not to a frame.
#include <QFrame>
#include <QSlider>
#include <cstdint>
#include <functional>
#include <string>

class QTimer;
class QToolButton;

namespace vx {

// A track bar that reports the mouse going down and up on it.
class TCustTrackBar : public QSlider {
  Q_OBJECT
 public:
  explicit TCustTrackBar(QWidget* parent = nullptr);
 signals:
  void MouseDown();
  void MouseUp();

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
};

// The player the frames share: a decoded file played on output port 1.
class TAuditionPlayer {
 public:
  enum TState { Stopped = 1, Paused = 2, Playing = 3 };
  // The name opened: a path or a web address; "" when none.
  const std::string& Url() const { return url_; }
  // Opens the file (a web address is downloaded); false with a reason in
  // Error() when it cannot be read or decoded. The file does not play yet.
  bool Open(const std::string& name);
  void Play();
  void Pause();  // keeps the position
  void Stop();   // back to the start
  // Milliseconds into the file; 0 when stopped.
  int64_t PositionMs();
  void SetPositionMs(int64_t ms);
  int64_t DurationMs() const { return durationMs_; }
  // Stopped when the file played to its end (the output is then released).
  TState State();
  const std::string& Error() const { return error_; }
  int32_t ErrorCount() const { return error_.empty() ? 0 : 1; }
  void ClearErrors() { error_.clear(); }
  // Releases the output when this player holds it.
  void Release();
  // Stops, forgets the file and removes the decoded copies (the window that
  // showed the player has gone).
  void Close();

 private:
  bool StartAt(int64_t ms);
  std::string url_, wav_, error_;
  int64_t durationMs_ = 0, positionMs_ = 0, runStartMs_ = 0;
  int32_t rate_ = 0, blockAlign_ = 0;
  TState state_ = Stopped;
};

class TMediaFrame : public QFrame {
  Q_OBJECT
 public:
  explicit TMediaFrame(QWidget* parent = nullptr);
  ~TMediaFrame() override;

  QToolButton *PlayButton1, *StopButton1, *LoopButton, *SpeedButton1, *SpeedButton2;
  TCustTrackBar* TimeTrackBar;
  QTimer* Timer1;

  // Loads one file (fileName2 empty) or a pair and plays it when autoPlay is
  // set. Positions in milliseconds, 0 or less: not set; per file the offset
  // where playback starts, where a loop goes back to and where playback ends.
  // Names may be paths or web addresses.
  void AuditionThisAudioFile(const std::string& fileName, const std::string& fileName2, bool autoPlay,
                             int32_t msOffset, int32_t msPlaceStart, int32_t msPlaceEnd, int32_t msOffset2,
                             int32_t msPlaceStart2, int32_t msPlaceEnd2);
  // The host's handlers for Play and for the download button (the host
  // auditions its selected item); unset, the frame's own run.
  std::function<void()> OnPlayClick;
  std::function<void()> OnDownloadClick;

  void PlayButton1Click();
  void StopButton1Click();
  void LoopButtonClick();
  void SpeedButton1Click();
  void SpeedButton2Click();
  void Timer1Timer();
  void TimeTrackBarMouseDown();
  void TimeTrackBarMouseUp();

  int NumberOfFiles() const { return numberOfFiles_; }
  int CurrentFileNum() const { return currentFileNum_; }
  const std::string& FileName(int n) const { return fileNames_[n == 2 ? 1 : 0]; }

  // The unit's state, one for all frames.
  static TAuditionPlayer& Player();
  static bool Playing();
  static bool Looping();
  static bool DownloadBusy();
  static constexpr int32_t kLeadMs = 1000;

 private:
  bool OpenThisFile(const std::string& name);
  void FinishInit();
  void OpenNextFile();
  void TryToStopYielding();
  void SeekToStart(int32_t ms);
  void SetPlayDown(bool down);
  void MoveBar();
  std::string fileNames_[2];
  int32_t startOffset_[2] = {0, 0}, placeStart_[2] = {0, 0}, placeEnd_[2] = {0, 0};
  int numberOfFiles_ = 1, currentFileNum_ = 1;
  bool initialized_ = false;
};

}  // namespace vx

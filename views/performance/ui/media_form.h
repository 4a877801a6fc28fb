#pragma once
// The video window: one video file beside the song. Its pictures come from
// TVideoPlayer; the main window keeps it in step with the song through the
// transport (start, drift check, pause) and answers its buttons through Hooks.
#include <functional>
#include <string>

#include "core/ui/vx_form.h"
#include "views/performance/ui/video_player.h"
#include "views/performance/ui/video_sound.h"

class QLabel;
class QPushButton;
class QSlider;

namespace vx {

// The video window's state shared with the main window's sync routines.
struct TVideoSyncGlobals {
  bool SyncOn = true;        // "Sync video and main program"
  bool Running = false;      // the video plays in the window
  bool Started = false;      // started for the current song playback
  int32_t StartMs = 0;       // song time of the video's start tick, taken at the start
  uint32_t LastSyncTime = 0; // system ms of the last drift check that found or made it in step
  std::string LastMediaFile; // the file open when the window last closed
  bool DebugMessages = false; // the window reports its opening steps (Ctrl+Alt+Z held while opening)
};
extern TVideoSyncGlobals VideoSync;

// The picture area: the player's current frame stretched to fit.
class TVideoPicture : public QWidget {
 public:
  TVideoPicture(QWidget* parent, TVideoPlayer* player);
  // Where a picture of that size is drawn in the area: as large as fits with
  // its proportions kept, centred.
  static QRect PictureRect(const QSize& picture, const QSize& area);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;

 private:
  TVideoPlayer* player_;
};

class TMediaForm2 : public TVXForm {
  Q_OBJECT
 public:
  explicit TMediaForm2(QWidget* owner = nullptr);
  ~TMediaForm2() override;
  static TMediaForm2* Instance;

  // What the window's buttons ask of the main window; every entry may be empty.
  struct THooks {
    std::function<void()> Play;                 // Play with sync on (or below half speed)
    std::function<void()> Stop;                 // Stop with sync on
    std::function<void()> Resync;               // "Re-sync now"
    std::function<void(double seconds)> GoBack; // "<2"
    std::function<void(int32_t percent)> PlayAtSpeed;
    std::function<void()> Settings;
    std::function<void()> OpenWithAudio;        // "Open...": the file loader takes it
    std::function<void(const std::string&)> LoadFile;  // "Extract Audio...": the file loader
    std::function<void(int32_t barPos)> TimeBarReleased;  // sync on: 0..100
    std::function<double()> SpeedFactor;        // the transport's speed (1.0 full)
    std::function<bool()> DebugMode;            // the program runs in debug mode
  };
  static THooks Hooks;

  // Opens a video with a caption (empty: the file's name). An empty result
  // when it opened, else FFmpeg's reason. The same file again only raises.
  std::string OpenMediaWindow(const std::string& file, const std::string& caption);
  void CloseVideo();
  bool VideoLoaded() const { return player_.Loaded(); }
  TVideoPlayer& Player() { return player_; }
  const TVideoSound& Sound() const { return sound_; }
  bool IsVideo() const { return isVideo_; }
  void SetDiffLabel(int32_t ms);
  void ShowSpeed(double factor);
  void ToggleFullScreen();
  // Shows the frame at `seconds` without playing.
  void ShowFrameAt(double seconds);
  void GoBackAlone(double seconds);

  QPushButton* Button(const char* name) const;
  QSlider* TimeTrackBar = nullptr;
  QLabel* Label1 = nullptr;
  TVideoPicture* PanelWithCanvas1 = nullptr;

 protected:
  void closeEvent(QCloseEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void BuildControls();
  void LayOut();
  void TimerTick();
  void PlayClicked();
  void StopClicked();
  void PercentClicked();
  void ImportClicked();

  TVideoPlayer player_;
  TVideoSound sound_;
  QWidget* buttonRow_ = nullptr;
  QPushButton* percentButton_ = nullptr;
  bool isVideo_ = false;
  bool timeBarUpdating_ = false;
  bool timeBarDragging_ = false;
  bool placed_ = false;
};

constexpr int kVideoHelpContext = 50022;

}  // namespace vx

#pragma once
// The karaoke window: the CD+G graphics of the ".CDG" file beside a karaoke
// audio file, decoded in step with the song and drawn over a slowly drifting
// background picture that shows through the CD+G background colours.
#include "settings/main_options.h"
#include <QImage>
#include <functional>
#include <string>

#include "core/ui/vx_form.h"
#include "views/performance/cdg_decoder.h"

namespace vx {

// Its options bytes are named in settings/main_options.h.
namespace KarOpt = MainOpt;

class TKarForm : public TVXForm {
 public:
  explicit TKarForm(QWidget* owner = nullptr);
  ~TKarForm() override;
  static TKarForm* Instance;

  // Opens the ".CDG" beside the audio file; false (nothing changes) when none.
  bool OpenKarFile(const std::string& audioFile);
  void CloseKarFile();
  // Decodes up to the song position and draws when the decoder is in step.
  void DrawKarPB(double ms);
  // The background picture (none or unreadable: the background mode is off
  // for this file), and the three background switches; each starts over.
  void SetTransparencyBackgroundFile(const std::string& file);
  void SetTransparencyEnabled(bool on);
  void SetTransparencyScrollEnabled(bool on);
  void SetTransparencyBorderEnabled(bool on);
  void CdgResetToStart();

  // The picture last drawn, at the window's size.
  const QImage& Frame() const { return frame_; }
  bool BackgroundShown() const { return transparency_ && !background_.isNull(); }
  TCdgPlayer Player;

  // The main window unchecks its menu item when the window closes.
  static std::function<void(QWidget*)> Closing;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void closeEvent(QCloseEvent*) override;

 private:
  void ScaleBackground();
  void Compose();
  void DriftStep(double ms);
  std::string backgroundFile_;
  QImage backgroundUnscaled_, background_, frame_;
  bool transparency_ = false, scroll_ = false, border_ = false;
  double lastScreenMs_ = 0, lastScrollMs_ = 0;
  int scrollX_ = 0, scrollY_ = 0;
  bool movingRight_ = true, movingDown_ = false;
};

// The flag of the window's existence is its Instance; the main window's
// "Show Karaoke Window" creates it on first use.
constexpr int kKarRepaintRateMs = 100;
constexpr int kKarMaxScreenUpdatesPerSec = 15;
constexpr int kKarDriftPeriodMs = 50;

}  // namespace vx

#pragma once
// The big clock: the song position in large green digits on black, as
// measures:beats:ticks, hours:minutes:seconds:milliseconds or sample frames
// (a click on the window goes to the next), and its options dialog.
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <string>

#include "core/ui/vx_form.h"
#include "song/song_notice.h"

namespace vx {

namespace BigClockOpt {
constexpr uint32_t BigClockMode = 5893;     // 1 M:B:T, 2 H:M:S:ms, 3 samples
constexpr uint32_t BigClockNoTicks = 5895;  // no ticks or milliseconds while playing
}  // namespace BigClockOpt

class TBigClockWindow : public QWidget {
 public:
  explicit TBigClockWindow(QWidget* owner = nullptr);
  ~TBigClockWindow() override;
  static TBigClockWindow* Instance;

  QPushButton* Button1;
  // The text of the current position in the chosen format.
  static std::string PositionText();
  // Draws the current position (only while the open flag of the options is set).
  void UpdateTime();
  const std::string& ShownText() const { return shown_; }
  // The main window records the placement of a closing clock.
  static std::function<void(QWidget*)> Closing;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void closeEvent(QCloseEvent*) override;

 private:
  // The clock's ticks, heard while the window is open (it is deleted on close).
  TSongNoticeSubscription Notices;
  std::string shown_;
  int lastWidth_ = 0, lastHeight_ = 0;
};

class TBigClockDlg : public TVXForm {
 public:
  explicit TBigClockDlg(QWidget* owner = nullptr);
  QCheckBox* CheckBox1;
  QPlainTextEdit* Memo1;
  QPushButton *OK, *Cancel, *Help;
  void done(int result) override;
};

void RunBigClockOptionsDialog(QWidget* owner);
// The clock of every position display and of the stop.
void UpdateBigClockTime();

}  // namespace vx

#pragma once
// Progress and wait windows for long operations. The operation drives them
// from its own loop: it steps the bar, lets window messages run when it asks
// to, and polls the abort flag that the Cancel button sets. None of these
// windows runs a thread or a timer.
//
//   TGaugeDialog        a plain gauge with Cancel (Canceled)
//   TProgressForm       one bar with Cancel (WantToAbort)
//   TProgress2LevelForm two bars, one shared instance (Progress2LevelForm)
//   TMSGCANCEL          a modeless message with Cancel (and OK) that posts
//                       its outcome as WM_USER+20 to the window it names
//   TMESSAGE            a modeless message shown while the program works
#include <QDialog>
#include <QImage>
#include <QWidget>
#include <cstdint>
#include <string>

#include "core/ui/vx_form.h"
#include "platform/messages.h"

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

namespace vx {

// Progress and wait windows mark themselves; ShownProgressWindow is the one on
// screen (nil when none shows). A modal dialog run while one shows (RunModal)
// stands above it as the active window and can be answered though the main
// window is disabled meanwhile.
void MarkAsProgressWindow(QWidget* window);
QWidget* ShownProgressWindow();

// A widget whose painting is left to its owner (the faded backgrounds).
class TPaintBox : public QWidget {
  Q_OBJECT
 public:
  explicit TPaintBox(QWidget* parent = nullptr);
  // The faded background last made for this box and what it was made for:
  // the same size, colours and split paint it again as it is.
  struct TFadeCache {
    QImage Image;
    QRgb First = 0, Second = 0;
    int Percent = -1;
    int64_t ColorCount = -1;
  };
  TFadeCache Fade;
 signals:
  void Paint(QPainter& painter);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Paints the vertical fade (Qt colours) into the painter over the box's
// area; a plain fill with the second colour on screens of fewer than 65,536
// colours or when both colours are equal. The picture is made once per box
// size (and colours), not on every paint.
void PaintFadedBackground(TPaintBox* box, QPainter& painter, const QColor& first, const QColor& second,
                          int percent);
// The same for a given colour count (the screen's, or a test's).
QImage FadedBackgroundImage(int width, int height, const QColor& first, const QColor& second, int percent,
                            int64_t colorCount);
int64_t ScreenColorCount();

class TGaugeDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TGaugeDialog(QWidget* owner = nullptr);
  QProgressBar* Gauge1;
  QPushButton* Button1;
  bool Canceled = false;
  void SetProgress(int value);
  void reject() override;
};

// Position of TProgressForm's bar.
extern int32_t ProgressStepCount;

class TProgressForm : public TVXForm {
  Q_OBJECT
 public:
  explicit TProgressForm(QWidget* owner = nullptr);
  QLabel* ProgressFileLabel;
  QPushButton* AbortButton;
  TPaintBox* BkGndPaintBox;
  QProgressBar* ProgressBar1;
  bool WantToAbort = false;
  // Set by the caller before OpenProgress: an 800-wide form, a form placed higher.
  bool BiggerSize = false;
  bool HigherLoc = false;

  void OpenProgress(const std::string& text);
  // Shortens a text wider than the label to its beginning and "...".
  void SetCaption(const std::string& text);
  void UpdateProgress(bool processMessages);
  void CloseProgress();
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool grown_ = false;
};

class TProgress2LevelForm : public TVXForm {
  Q_OBJECT
 public:
  explicit TProgress2LevelForm(QWidget* owner = nullptr);
  QLabel* ProgressFileLabel2;
  QPushButton* AbortButton;
  QProgressBar* ProgressBar2;
  TPaintBox* BkGndPaintBox;
  QProgressBar* ProgressBar1;
  QLabel* ProgressFileLabel1;
  QFrame* Bevel1;
  QFrame* Bevel2;
  bool WantToAbort = false;
  bool Progress1IsOpen = false;
  bool Progress2IsOpen = false;
  int32_t ProgressAmt1 = 0;
  int32_t ProgressAmt2 = 0;

  void OpenProgress1(const std::string& text, int32_t maximum, bool showCancel);
  void OpenProgress2(const std::string& text, int32_t maximum, bool showCancel);
  // An amount above 0 sets the level's amount, else it grows by one.
  void UpdateProgress1(bool processMessages, int32_t amount);
  void UpdateProgress2(bool processMessages, int32_t amount);
  void CloseProgress1();
  void CloseProgress2();
  void SetCaption1(const std::string& text);
  void SetCaption2(const std::string& text);
  void reject() override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void OpenLevel(int level, const std::string& text, int32_t maximum, bool showCancel);
  void UpdateLevel(int level, bool processMessages, int32_t amount);
  void CloseLevel(int level);
  void ShowLevel(int level, bool on);
};

extern TProgress2LevelForm* Progress2LevelForm;
void EnsureProgress2LevelForm();
// Frees the shared form (program end and tests).
void FreeProgress2LevelForm();

// The outcome message of TMSGCANCEL: wParam 1 OK, 2 Cancel or closed, plus
// 256 when the form was destroyed without a click; lParam the form.
constexpr uint32_t WM_MSGCANCEL_DONE = WM_USER + 20;

class TMSGCANCEL : public TVXForm {
  Q_OBJECT
 public:
  // winToSendMsg is the message target of the window that hears the outcome.
  TMSGCANCEL(QWidget* owner, HWND winToSendMsg);
  ~TMSGCANCEL() override;
  QLabel* Text;
  QPushButton* Cancel;
  QPushButton* OK;
  bool HasOKButton = false;
  bool IsShutDown = false;
  HWND WinToSendMsg = NullWindow;

  void ShutDown(bool destroyed);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void Answer(int result);
};

class TMESSAGE : public TVXForm {
  Q_OBJECT
 public:
  explicit TMESSAGE(QWidget* owner = nullptr);
  ~TMESSAGE() override;
  QLabel* Text;

 protected:
  void closeEvent(QCloseEvent* event) override;
};

}  // namespace vx

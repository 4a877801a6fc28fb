#pragma once
// The Tempo Map window: one line per tempo change; insert, delete, change,
// fill a range with a ramp, clear. Made once when the main window shows and
// kept for the whole run: closing it minimizes it.
#include <QWidget>

#include "platform/messages.h"

class QListWidget;
class QPushButton;

namespace vx {

class TTempoWindow : public QWidget {
  Q_OBJECT
 public:
  explicit TTempoWindow(QWidget* parent = nullptr);
  ~TTempoWindow() override;

  QListWidget* LB1;
  QPushButton* PB1;  // &Ins
  QPushButton* PB2;  // &Del
  QPushButton* PB3;  // &Change
  QPushButton* PB4;  // &Fill
  QPushButton* PB5;  // Clear

  void FillTempoListBox();
  void ChaseCurrentTempoTime(bool chaseTime);
  void DeleteCurrentTempo();
  void TempoAddEditScreen(bool newEvent);
  void FillEditScreen();
  void ClearTempoMap();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void MyCommand(int button);
  LRESULT HandleMessage(uint32_t msg, WPARAM wParam, LPARAM lParam);
  HWND handle_ = NullWindow;
};

// Minimizes the window's frame (its MDI sub-window when it has one).
void MinimizeChildWindow(QWidget* w);

}  // namespace vx

#pragma once
// The staff view: a child window that shows the engraved current track as
// one line of music (treble and bass staves) drawn by StaffWinObj2 into a
// back buffer, and follows the song position while the song plays: the
// current-time marker moves along the line and the line flips to the bar
// that holds the position when the position leaves it.
#include <QImage>
#include <QWidget>

#include "notation/engine/ui/staff_drawing.h"
#include "platform/messages.h"

namespace vx {

class TStaffView : public QWidget, public StaffWinObj2 {
  Q_OBJECT
 public:
  explicit TStaffView(int32_t track, QWidget* parent = nullptr);
  ~TStaffView() override;

  // The main window's position update.
  void UpdateLocation() override;
  // Reads the track again and repaints the line.
  void RedrawScreen();

  HWND Handle = NullWindow;
  static TStaffView* FromHandle(HWND wnd);
  static void (*Closed)(HWND window);

  // The back buffer as last painted (the tests look at it).
  const QImage& BackBuffer() const { return buffer_; }
  // Paints the back buffer now (the paint event does it when needed).
  void RenderBackBuffer();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  QImage buffer_;
  bool dirty_ = true;
  bool sized_ = false;
};

}  // namespace vx

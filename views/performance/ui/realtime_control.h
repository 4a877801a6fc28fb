#pragma once
// The real-time control: a vertical bar that sends pitch bend or the
// modulation wheel live on the current track's channel and port while it is
// dragged; a pitch bend springs back to the centre when released.
#include <QWidget>
#include <functional>

#include "views/performance/realtime_message.h"

class QComboBox;
class QPushButton;
class QScrollBar;

namespace vx {

class TRealtimeControl : public QWidget {
 public:
  explicit TRealtimeControl(QWidget* owner);
  ~TRealtimeControl() override;
  static TRealtimeControl* Instance;

  QScrollBar* BendScrollBar;
  QComboBox* ComboBox;
  QPushButton* OK;
  QPushButton* Help;
  TRealtimeState State;
  int TheDefault = 8192;

  void ComboBoxChange();
  void SendMIDIMessage();
  // The bar's value: its maximum minus its position, the top the highest.
  int Value() const;

  // Set by the main window: the current track's port and channel (1..16),
  // and the sending of a message to the port and to the mixer's move recorder.
  static std::function<void(int& port, int& channel)> CurrentTrackOutput;
  static std::function<void(int port, uint8_t status, uint8_t data1, uint8_t data2)> Send;

 protected:
  void closeEvent(QCloseEvent*) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  // The end of any scroll (a drag, a click on the bar or its arrows, a key):
  // a pitch bend springs back to the centre.
  void EndScroll();
};

// Opens the window, or brings it up when it is open.
void ShowRealtimeControl(QWidget* owner);

}  // namespace vx

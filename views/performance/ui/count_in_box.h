#pragma once
// The box shown while the engine waits before playback really starts:
// counting in (with the beat numbers in large type) or waiting for MIDI clock
// or MTC sync. It stays on top, disables the main window while shown, and its
// Cancel stops the transport.
#include <QDialog>
#include <functional>
#include <string>

class QLabel;
class QPushButton;

namespace vx {

class TMESSAGECANCEL : public QDialog {
 public:
  TMESSAGECANCEL(QWidget* mainWindow, const QString& text, bool countIn);
  ~TMESSAGECANCEL() override;
  QLabel* Text;
  QLabel* NumbersLabel;
  QPushButton* Cancel;
  void SetCountInNumber(const QString& text);

 protected:
  void showEvent(QShowEvent*) override;
  void closeEvent(QCloseEvent*) override;

 private:
  void LayOutNumbers();
  QWidget* main_;
  bool closing_ = false;
};

// The box now shown, or nullptr.
TMESSAGECANCEL* CountInBox();
bool CountInBoxShown();
// A status record of the engine: show 1 with its text, anything else hides.
void ShowCountInBox(QWidget* mainWindow, bool show, const std::string& text);
// The position tick while counting in: the beat number in the box.
void ShowCountInBeat();
// Cancel and the close box: stop the transport and leave the sync wait.
extern std::function<void()> CountInCancelled;

}  // namespace vx

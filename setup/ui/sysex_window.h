#pragma once
// TSysexWindow, the sysex librarian: 24 banks of system-exclusive data kept
// with the song, received from a synth (after an optional dump request),
// transmitted, loaded and saved as ".SYX", named, marked for sending on
// load, given a port, deleted and edited as hex text. It lives for the whole
// run (closing only minimises it) and is the program's receiver of sysex
// input: the main window hands it every filled input buffer (WM_USER+4).
#include <QWidget>
#include <vector>

#include "platform/messages.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace vx {

class TMSGCANCEL;

class TSysexWindow : public QWidget {
  Q_OBJECT
 public:
  explicit TSysexWindow(QWidget* parent = nullptr);
  ~TSysexWindow() override;

  static TSysexWindow* Instance;

  QLabel* Stat1 = nullptr;
  QListWidget* LB1 = nullptr;
  QPushButton* PB[12] = {};  // PB[1]..PB[11]

  HWND Handle() const { return handle_; }
  int SelectedSlot() const;
  void SelectSlot(int slot);
  void RefillList();

  // The commands of the buttons, on the selected slot.
  void ReceiveSysex(bool request, HWND eventWindow);
  void Request(HWND eventWindow);
  void TransmitSlot(int slot, bool withProgress);
  void SendAll();
  void LoadSlot();
  void SaveSlot();
  void NameSlot();
  void ToggleAuto();
  void PortOfSlot();
  void DeleteSlot();
  void EditSlot();

  // The progress window of a running transfer (tests press its buttons).
  TMSGCANCEL* Progress() const { return progress_; }
  bool Receiving() const { return receiving_; }

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  LRESULT HandleMessage(uint32_t msg, WPARAM wParam, LPARAM lParam);
  void InputBuffer(WPARAM wParam, LPARAM lParam);
  void EndReceive(bool ok);
  void ArmInputBuffers(uint8_t port, int count);
  HWND handle_ = NullWindow;
  TMSGCANCEL* progress_ = nullptr;
  bool receiving_ = false;
  bool ReceivingToEvent = false;
  HWND TheEventWin = NullWindow;
  std::vector<uint8_t> received_;
  // Per input port, the buffers handed to the engine and not yet back. Each
  // one that comes back is replaced, so the count stays what was armed.
  int armed_[33] = {};
};

// The file a sysex event dialog receives into ("TMPEVT.SYX" in the temp folder).
std::string EventSysexFileName();

}  // namespace vx

#pragma once
// The Tools palette: a narrow floating window over the main window with
// eight buttons for New, Open, Save, Save As, Cut, Copy, Paste and Undo, each
// running the main menu's item and enabled with it.
#include <QWidget>
#include <array>

#include "platform/messages.h"

class QToolButton;

namespace vx {

class TMainForm;

class TToolsForm : public QWidget {
 public:
  explicit TToolsForm(TMainForm* form);
  ~TToolsForm() override;

  std::array<QToolButton*, 8> SpeedButtons{};  // SpeedButton1 .. SpeedButton8
  bool Initialized = false;

  // The window-placement slot of the palette.
  static constexpr int kPlacement = 10;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  TMainForm* form_;
  HWND handle_ = NullWindow;
};

}  // namespace vx

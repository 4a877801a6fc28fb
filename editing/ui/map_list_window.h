#pragma once
// What the Tempo Map and Meter Map windows share: a list with one line per
// change, a column of command buttons, the keys that insert, delete and change
// a line, a click that moves the play position to a line, a message target
// that refills the list, and a close that only minimizes. Made once when the
// main window shows and kept for the whole run.
#include <QWidget>

#include <initializer_list>
#include <string>

#include "platform/messages.h"

class QListWidget;
class QPushButton;

namespace vx {

class TMapListWindow : public QWidget {
  Q_OBJECT
 public:
  ~TMapListWindow() override;

  QListWidget* LB1;
  // What the list shows, a line per item.
  std::string DescribeShownState() const;

  // The commands of the buttons and keys, numbered as the buttons from 1.
  enum : int { kInsert = 1, kDelete = 2, kChange = 3 };

 protected:
  struct TButton {
    int caption;  // message number
    int hint;     // hint number
  };
  // altToMain: a button pressed with Alt gives the focus to the main window
  // instead of running its command.
  TMapListWindow(QWidget* parent, const char* name, const char* title, std::initializer_list<TButton> buttons,
                 bool altToMain);
  // Registers the window as the target of `slot` (WM_USER + 1 refills),
  // starts minimized and fills the list at the position in force.
  void Start(HWND& slot);
  QPushButton* Button(int command) const;

  virtual void Refill() = 0;
  // Moves the play position to the selected line (stopped only).
  virtual void ChaseLineTime() = 0;
  virtual void Command(int command) = 0;
  // A list key beyond insert, delete and change; true when taken.
  virtual bool ExtraKey(int key);
  // The window's messages; WM_USER + 1 refills the list.
  virtual LRESULT Message(uint32_t msg, WPARAM wParam, LPARAM lParam);

  // The main window follows the position; its event windows redraw.
  static void TellMainPosition();
  static void TellMainEdited();
  static bool ClockRunning();

  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QPushButton* buttons_[5] = {};
  HWND handle_ = NullWindow;
  HWND* slot_ = nullptr;
};

// Minimizes the window's frame (its MDI sub-window when it has one).
void MinimizeChildWindow(QWidget* w);

// Opens an undo level of the generic kind with its caption; false when the
// history refuses.
bool OpenGenericUndoLevel(int32_t track, const std::string& caption);

}  // namespace vx

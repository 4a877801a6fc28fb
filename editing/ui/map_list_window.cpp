/*
 * Provides the common behaviour of a list window whose lines are edited through buttons and keys.
 * Both inputs lead to the same virtual Command, and the derived class supplies the list contents,
 * the position change and the edits. A derived window constructs the base, then calls Start once
 * to register its handle, publish it in the caller's slot and fill the list. Other code reaches
 * the window through that handle, while the window notifies the main window by posted messages.
 */
#include "editing/ui/map_list_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPushButton>

#include <algorithm>

#include "core/dialog_globals.h"
#include "core/language_text.h"
#include "core/message_catalogue.h"
#include "core/ui/vx_form.h"
#include "core/ui/dialog_buttons.h"
#include "core/window_handles.h"
#include "editing/undo_history.h"
#include "song/shared_globals.h"

namespace vx {

// The cast gives null for a missing parent as well as for one of another kind, and the widget
// itself is then minimized.
void MinimizeChildWindow(QWidget* w) {
  if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget())) sub->showMinimized();
  else w->showMinimized();
}

// AddUndoLevel takes no text, so the caption has to be in the global before the call.
bool OpenGenericUndoLevel(int32_t track, const std::string& caption) {
  UndoVars.GenericUndoText = caption;
  return AddUndoLevel(kUndoGeneric, false, track);
}

TMapListWindow::TMapListWindow(QWidget* parent, const char* name, const char* title,
                               std::initializer_list<TButton> buttons, bool altToMain)
    : QWidget(parent) {
  setObjectName(QString::fromUtf8(name));
  setWindowTitle(QString::fromUtf8(title));
  resize(520, 260);
  // The Japanese interface gives the form (and so its list) the Japanese
  // face at 9 points; otherwise the list is in a fixed-pitch font.
  const bool japanese = ActiveLanguageCode == 10;
  if (japanese) {
    QFont f(JapaneseFontPresent ? JapaneseFontFamily() : QStringLiteral("System"));
    f.setPointSize(9);
    setFont(f);
  }
  LB1 = new QListWidget(this);
  LB1->setObjectName(QStringLiteral("LB1"));
  LB1->setGeometry(20, 20, 340, 200);
  if (!japanese) LB1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  LB1->installEventFilter(this);
  // Ten average characters, but at least 70 pixels: an average of 6 gives 70, one of 8 gives 80.
  const int w = std::max(fontMetrics().averageCharWidth() * 10, 70);
  int i = 0;
  for (const TButton& spec : buttons) {
    // buttons_ has five places; further entries are ignored.
    if (i == 5) break;
    auto* b = new QPushButton(QString::fromStdString(PS(spec.caption)), this);
    b->setObjectName(QStringLiteral("PB%1").arg(i + 1));
    b->setGeometry(400, 30 + 40 * i, w, 30);
    b->setToolTip(QString::fromStdString(PSHint(spec.hint)));
    // A copy per button, captured by value; i itself goes on changing after the connection is
    // made.
    const int command = i + 1;
    connect(b, &QPushButton::clicked, this, [this, command, altToMain] {
      if (altToMain && (QApplication::keyboardModifiers() & Qt::AltModifier)) {
        if (QWidget* main = window()) main->setFocus();
        return;
      }
      Command(command);
      LB1->setFocus();
    });
    buttons_[i++] = b;
  }
  connect(LB1, &QListWidget::itemClicked, this, [this] {
    ChaseLineTime();
    TellMainPosition();
  });
  connect(LB1, &QListWidget::itemDoubleClicked, this, [this] { Command(kChange); });
}

// The slot is cleared only while it still holds this window's handle, so a handle stored there
// since by another window survives.
TMapListWindow::~TMapListWindow() {
  UnregisterMessageTarget(handle_);
  if (slot_ && *slot_ == handle_) *slot_ = NullWindow;
}

// Kept out of the constructor because Refill and ChaseLineTime are pure virtual in this class. The
// slot must outlive the window, since the destructor writes through the stored pointer.
void TMapListWindow::Start(HWND& slot) {
  handle_ = RegisterMessageTarget([this](uint32_t m, WPARAM wp, LPARAM lp) { return Message(m, wp, lp); });
  slot_ = &slot;
  slot = handle_;
  setWindowState(Qt::WindowMinimized);
  Refill();
  ChaseLineTime();
}

// Null for a number outside 1..5 and also for a button the derived window did not ask for.
QPushButton* TMapListWindow::Button(int command) const {
  return command >= 1 && command <= 5 ? buttons_[command - 1] : nullptr;
}

LRESULT TMapListWindow::Message(uint32_t msg, WPARAM, LPARAM) {
  if (msg == WM_USER + 1) Refill();
  return 0;
}

bool TMapListWindow::ExtraKey(int) { return false; }

void TMapListWindow::TellMainPosition() {
  if (MainWindowHandle != NullWindow) PostMessage(MainWindowHandle, WM_USER + 4, 0, 0);
}

void TMapListWindow::TellMainEdited() {
  if (MainWindowHandle != NullWindow) PostMessage(MainWindowHandle, WM_USER + 10, 1, 0);
}

bool TMapListWindow::ClockRunning() { return Song.Switches && Song.Switches->ClockRunning.load(); }

bool TMapListWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == LB1 && event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    if (k->modifiers() & Qt::AltModifier) return false;
    switch (k->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_C: Command(kChange); return true;
      case Qt::Key_Delete:
      case Qt::Key_D: Command(kDelete); return true;
      case Qt::Key_Insert:
      case Qt::Key_I: Command(kInsert); return true;
      default:
        if (ExtraKey(k->key())) return true;
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TMapListWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1) ShowNoHelp(this);
  else QWidget::keyPressEvent(event);
}

void TMapListWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A minimized window's height is no guide for the list, so its geometry waits for the next
  // normal resize. A height of 260 gives a list of 235.
  if (!isMinimized()) LB1->setGeometry(20, 20, 340, std::max(0, height() - 25));
}

void TMapListWindow::closeEvent(QCloseEvent* event) {
  // Refusing the close keeps the object and its registered handle alive, so refill messages still
  // arrive while it is minimized.
  event->ignore();
  MinimizeChildWindow(this);
}

std::string TMapListWindow::DescribeShownState() const {
  std::string out;
  for (int i = 0; i < LB1->count(); ++i) out += LB1->item(i)->text().toStdString() + "\n";
  return out;
}

}  // namespace vx

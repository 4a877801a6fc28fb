/*
 * Connects the toolkit-neutral UI services to Qt. FillQtCoreServices stores the pump, cursor and
 * key functions in the caller's table, and callers then reach them through its slots. The cursor
 * function remembers in OverrideActive whether it has an override in place, and key queries
 * combine Qt's own state with the set kept by an application-wide event filter. The screen,
 * pointer and text functions at the end keep no state.
 */
#include "core/ui/qt_core_services.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <set>

#include "core/input_state.h"
#include "core/message_pump.h"
#include "core/ui_services.h"
#include "platform/messages.h"

namespace vx {

namespace {

// Posted messages go first, then Qt's events. A Paint pump leaves user input and socket events
// queued for a later full pump, so a repaint in the middle of a job cannot start another command.
void QtPump(TPumpKind kind) {
  DispatchPostedMessages();
  if (kind == TPumpKind::Paint)
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
  else
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// An id without a case becomes the arrow, which QtSetCursor takes as the order to drop the
// override.
Qt::CursorShape ShapeOf(uint32_t id) {
  switch (id) {
    case IDC_IBEAM: return Qt::IBeamCursor;
    case IDC_WAIT: return Qt::WaitCursor;
    case IDC_CROSS: return Qt::CrossCursor;
    case IDC_UPARROW: return Qt::UpArrowCursor;
    case IDC_SIZENWSE: return Qt::SizeFDiagCursor;
    case IDC_SIZENESW: return Qt::SizeBDiagCursor;
    case IDC_SIZEWE: return Qt::SizeHorCursor;
    case IDC_SIZENS: return Qt::SizeVerCursor;
    case IDC_SIZEALL: return Qt::SizeAllCursor;
    case IDC_NO: return Qt::ForbiddenCursor;
    case IDC_HAND: return Qt::PointingHandCursor;
    case IDC_APPSTARTING: return Qt::BusyCursor;
    case IDC_HELP: return Qt::WhatsThisCursor;
    default: return Qt::ArrowCursor;
  }
}

// The arrow is the windows' own cursor; any other is shown over the whole program.
bool OverrideActive = false;

// Qt stacks override cursors, so at most one entry is pushed here and later shapes replace it.
// Wait, cross, arrow runs as set, change, restore: one arrow undoes the whole series.
void QtSetCursor(uint32_t id) {
  Qt::CursorShape shape = ShapeOf(id);
  if (shape == Qt::ArrowCursor) {
    if (OverrideActive) QGuiApplication::restoreOverrideCursor();
    OverrideActive = false;
  } else if (OverrideActive) {
    QGuiApplication::changeOverrideCursor(QCursor(shape));
  } else {
    QGuiApplication::setOverrideCursor(QCursor(shape));
    OverrideActive = true;
  }
}

// Gives 0 for keys that are not tracked. Key_C becomes 'A' + 2, which is 'C'.
int VirtualKeyOf(int qtKey) {
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 'A' + (qtKey - Qt::Key_A);
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return '0' + (qtKey - Qt::Key_0);
  switch (qtKey) {
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    default: return 0;
  }
}

// Qt tells only modifiers and buttons on demand; other keys are tracked from
// the key events the application receives.
class TKeyTracker : public QObject {
 public:
  // Holds virtual-key codes, not Qt keys. An application filter can see one press several times as
  // it travels up the parent widgets; in a set the repeats do no harm.
  std::set<int> down;
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
      auto* k = static_cast<QKeyEvent*>(e);
      // A held key may arrive as repeated release and press pairs, which would make it look
      // briefly up.
      if (!k->isAutoRepeat()) {
        int vk = VirtualKeyOf(k->key());
        if (vk != 0) {
          if (e->type() == QEvent::KeyPress)
            down.insert(vk);
          else
            down.erase(vk);
        }
      }
    } else if (e->type() == QEvent::ApplicationDeactivate) {
      // Releases that happen while another program is active never arrive here, so held keys would
      // otherwise stay down.
      down.clear();
    }
    return QObject::eventFilter(watched, e);
  }
};

TKeyTracker* Tracker = nullptr;

bool QtKeyIsDown(int vk) {
  // Modifiers are asked of the window system at once, while mouse buttons and tracked keys change
  // only as events are processed; a loop waiting on those must pump.
  Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
  switch (vk) {
    case VK_SHIFT: return mods & Qt::ShiftModifier;
    case VK_CONTROL: return mods & Qt::ControlModifier;
    case VK_MENU: return mods & Qt::AltModifier;
    case VK_LBUTTON: return QGuiApplication::mouseButtons() & Qt::LeftButton;
    case VK_RBUTTON: return QGuiApplication::mouseButtons() & Qt::RightButton;
    case VK_MBUTTON: return QGuiApplication::mouseButtons() & Qt::MiddleButton;
    default: return Tracker && Tracker->down.count(vk) > 0;
  }
}

}  // namespace

void FillQtCoreServices(TUiServices& services) {
  services.ProcessMessages = QtPump;
  services.SetCursor = QtSetCursor;
  services.KeyIsDown = QtKeyIsDown;
  // Without an application the slots are still filled, and a later call can add the tracker.
  // Repeated calls keep the one tracker, which the application owns as its parent.
  if (!Tracker && QCoreApplication::instance()) {
    Tracker = new TKeyTracker;
    Tracker->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(Tracker);
  }
}

int32_t TaskbarHeight(double) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return 0;
  QRect full = screen->geometry();
  QRect avail = screen->availableGeometry();
  // A panel along the full width shows as lost height, not lost width.
  if (avail.width() != full.width()) return 0;
  return std::max(0, full.height() - avail.height());
}

int32_t ClientToScreenX(const QWidget* control, int32_t coordinate) {
  return control ? control->mapToGlobal(QPoint(coordinate, coordinate)).x() : coordinate;
}

int32_t ClientToScreenY(const QWidget* control, int32_t coordinate) {
  return control ? control->mapToGlobal(QPoint(coordinate, coordinate)).y() : coordinate;
}

void MoveToPointerOnScreen(QWidget* window) {
  if (!window) return;
  const QPoint at = QCursor::pos();
  QScreen* screen = QGuiApplication::screenAt(at);
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QSize size = window->size();
  int x = at.x() - size.width() / 2, y = at.y() - size.height() / 2;
  if (screen) {
    const QRect room = screen->availableGeometry();
    // The frame is not known before the window is shown: a title bar's height is kept free above.
    const int title = 30;
    // QRect's right() is the last pixel inside, hence the + 1: in a room of 0..1919 a window 400
    // wide gets x 1520 at most. The outer max wins for a window wider than the room, keeping its
    // left edge visible.
    x = std::max(room.left(), std::min(x, room.right() + 1 - size.width()));
    y = std::max(room.top() + title, std::min(y, room.bottom() + 1 - size.height()));
  }
  window->move(x, y);
}

uint32_t TextExtentW(const QFont& font, const std::string& text) {
  QFontMetrics fm(font);
  int w = fm.horizontalAdvance(QString::fromStdString(text));
  int h = fm.height();
  // Clamping keeps a very wide text from spilling into the height's half. Height 16 and width 100
  // give 16 * 65536 + 100 = 1048676.
  return uint32_t(std::clamp(h, 0, 0xFFFF)) << 16 | uint32_t(std::clamp(w, 0, 0xFFFF));
}

uint32_t TextExtentA(const QFont& font, const std::string& text) { return TextExtentW(font, text); }

}  // namespace vx

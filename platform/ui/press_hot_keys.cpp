#include "platform/ui/press_hot_keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <utility>
#include <vector>

// Qt's own route for a key press to the shortcut map (exported by QtGui; its
// test library sends typed keys the same way).
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text, bool autorep, ushort count);

namespace vx {

namespace {

void Send(QWidget* target, QEvent::Type type, int key, Qt::KeyboardModifiers mods, const QString& text = {}) {
  QKeyEvent e(type, key, mods, text);
  QApplication::sendEvent(target, &e);
}

}  // namespace

void PressHotKeys(Qt::KeyboardModifiers shift, int key) {
  QPointer<QWidget> target = QApplication::focusWidget();
  if (!target || !target->isVisible()) target = QApplication::activeWindow();
  if (!target || !target->isVisible()) return;
  static const std::pair<Qt::KeyboardModifier, int> kOrder[] = {
      {Qt::ControlModifier, Qt::Key_Control}, {Qt::ShiftModifier, Qt::Key_Shift}, {Qt::AltModifier, Qt::Key_Alt}};
  Qt::KeyboardModifiers held;
  std::vector<std::pair<Qt::KeyboardModifier, int>> down;
  for (const auto& [mod, modKey] : kOrder) {
    if (!(shift & mod)) continue;
    // A modifier key's own event carries the state before it, as the keyboard's do.
    if (target) Send(target, QEvent::KeyPress, modKey, held);
    held |= mod;
    down.emplace_back(mod, modKey);
  }
  // A letter key carries its letter, as typed.
  const QString text = key >= Qt::Key_A && key <= Qt::Key_Z ? QString(QChar('a' + (key - Qt::Key_A))) : QString();
  if (target && !qt_sendShortcutOverrideEvent(target, 0, key, held, text, false, 1) && target)
    Send(target, QEvent::KeyPress, key, held, text);
  if (target) Send(target, QEvent::KeyRelease, key, held, text);
  for (auto it = down.rbegin(); it != down.rend(); ++it) {
    if (target) Send(target, QEvent::KeyRelease, it->second, held);
    held &= ~Qt::KeyboardModifiers(it->first);
  }
}

}  // namespace vx

#pragma once
// A window that took the transport's one-key commands (P, S, R, space...)
// for its typing gives them back when the keyboard focus leaves it for
// another window, unless the song comments window is where the typing goes
// on. Focus, not window activation, tells: the windows may be sub-windows of
// the main window's work area. left, when given, runs on every leaving.
#include <QApplication>
#include <functional>
#include <QTimer>
#include <QWidget>

#include "views/midi/midi_view_hooks.h"

namespace vx {

inline void GiveHotKeysBackOnLeaving(QWidget* self, THotKeyWindow window, std::function<void()> left = {}) {
  const auto inside = [self](const QWidget* w) { return w && (w == self || self->isAncestorOf(w)); };
  QObject::connect(qApp, &QApplication::focusChanged, self, [self, window, inside, left](QWidget* old, QWidget* now) {
    if (!inside(old) || inside(now)) return;
    // Moving between sub-windows the focus may pass through none: the
    // window that takes over is known once the move has settled.
    QTimer::singleShot(0, self, [window, inside, left] {
      const QWidget* taker = QApplication::focusWidget();
      if (left && !inside(taker)) left();
      if (!taker || inside(taker)) return;
      for (const QWidget* w = taker; w; w = w->parentWidget())
        if (w->inherits("vx::TCommentWindow")) return;
      EnableOrDisableSingleStrokeHotKeys(true, window);
    });
  });
}

}  // namespace vx

/*
 * Hands a requested position to the installed mover, or else to QCursor unless the platform is
 * excluded by name, and returns whether it was handed on.
 */
#include "core/ui/controls/pointer_move.h"

#include <QCursor>
#include <QGuiApplication>

namespace vx {

namespace {
// Built on first use and shared by both functions below.
std::function<void(QPoint)>& Mover() {
  static std::function<void(QPoint)> m;
  return m;
}
}  // namespace

void SetPointerMover(std::function<void(QPoint)> mover) { Mover() = std::move(mover); }

bool MovePointerTo(QPoint global) {
  if (Mover()) {
    Mover()(global);
    return true;
  }
  const QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal") ||
      platform.startsWith(QLatin1String("wayland")))
    return false;
  QCursor::setPos(global);
  return true;
}

}  // namespace vx

/*
 * Paints a raised frame with its caption centred over it; setting the caption schedules the
 * repaint that shows it.
 */
#include "core/ui/panel.h"

#include <QPainter>

namespace vx {

TPanel::TPanel(QWidget* parent) : QFrame(parent) { setFrameStyle(QFrame::Panel | QFrame::Raised); }

void TPanel::SetCaption(const QString& caption) {
  caption_ = caption;
  update();
}

void TPanel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter p(this);
  p.drawText(contentsRect(), Qt::AlignCenter, caption_);
}

}  // namespace vx

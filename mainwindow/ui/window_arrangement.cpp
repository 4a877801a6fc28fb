/*
 * Places windows from the current geometry of the widgets themselves: child windows against the
 * viewport of the client area, stand-alone ones against a given rectangle. Fitting, tiling and
 * cascading a child all take SmallestSizeOf as the lower bound, so a window may stick out of the
 * visible part but is not squeezed below its minimum. Tile leaves two dynamic properties on each
 * child it places, and RestoreUntiledGeometry later compares them with the current geometry to
 * decide whether to move it back. The menu list likewise marks its own actions with a property, so
 * the next call can find and replace them.
 */
#include "mainwindow/ui/window_arrangement.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "mainwindow/ui/main_form.h"

namespace vx {

namespace {

constexpr const char* kTiledGeometry = "vxTiledGeometry";
constexpr const char* kUntiledGeometry = "vxUntiledGeometry";

// The children that Tile and Cascade arrange: shown and not minimised.
QList<QMdiSubWindow*> ArrangedChildren(QMdiArea* area) {
  QList<QMdiSubWindow*> out;
  for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::CreationOrder))
    if (sub->isVisible() && !sub->isMinimized()) out.push_back(sub);
  return out;
}

// The window's own minimum counts with the frame and title bar around it.
QSize SmallestSizeOf(const QMdiSubWindow* sub) {
  // A fixed minimum and the one derived from the layout can differ, so the larger counts in each
  // direction.
  QSize s = sub->minimumSize().expandedTo(sub->minimumSizeHint());
  if (const QWidget* w = sub->widget()) {
    const QSize frame = sub->size() - w->size();
    // A 410x330 child around a 400x300 widget has a 10x30 frame, so a widget minimum of 200x100
    // asks for 210x130. An inner widget larger than its child window gives a negative difference,
    // which is left out.
    if (frame.isValid()) s = s.expandedTo(w->minimumSize().expandedTo(w->minimumSizeHint()) + frame);
  }
  return s;
}

}  // namespace

void FitSubWindow(QMdiArea* area, QMdiSubWindow* sub) {
  if (!area || !sub || sub->isMinimized() || sub->isMaximized()) return;
  const QSize visible = area->viewport()->size();
  if (visible.isEmpty()) return;
  // The minimum is applied last and so wins over the visible size. With 800 pixels visible, a
  // child 1000 wide with a minimum of 900 becomes 900 wide; the limit for x is then -100, and the
  // outer max puts it at 0, so the overflow is on the right.
  const QSize size = sub->size().boundedTo(visible).expandedTo(SmallestSizeOf(sub));
  const int x = std::max(0, std::min(sub->x(), visible.width() - size.width()));
  const int y = std::max(0, std::min(sub->y(), visible.height() - size.height()));
  if (QRect(x, y, size.width(), size.height()) != sub->geometry()) sub->setGeometry(x, y, size.width(), size.height());
}

void BringRestoredSubWindowInReach(QMdiArea* area, QMdiSubWindow* sub) {
  if (!area || !sub || !sub->isVisible() || sub->isMinimized() || sub->isMaximized()) return;
  const QSize visible = area->viewport()->size();
  if (visible.isEmpty()) return;
  const int title = std::max(sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub), 16);
  const QRect r = sub->geometry();
  // QRect::right() is the last pixel inside, hence the - 1 and + 1. With 800 visible, a child at x
  // 740 and 300 wide shows 799 - 740 + 1 = 60 pixels, just enough for a title height of 20. A
  // child wholly outside gives zero or less.
  const int shownAcross = std::min(r.right(), visible.width() - 1) - std::max(r.left(), 0) + 1;
  const bool reachable = r.top() >= 0 && r.top() + title <= visible.height() && shownAcross >= title * 3;
  if (!reachable) FitSubWindow(area, sub);
}

void FitTopLevelWindow(QWidget* window, const QRect& bounds) {
  if (!window || bounds.isEmpty() || window->isMaximized() || window->isMinimized()) return;
  // resize() takes the size without the frame while move() places the frame, so the frame's share
  // is taken off the room first and the frame rectangle is read again after resizing.
  const QSize frame = window->frameGeometry().size() - window->geometry().size();
  const QSize room = bounds.size() - frame;
  const QSize size = window->size().boundedTo(room).expandedTo(window->minimumSize());
  if (size != window->size()) window->resize(size);
  const QRect f = window->frameGeometry();
  // x() + width() is used because right() would be one pixel short. The outer max lets the left
  // and top edges win when the window is larger than the bounds.
  const int x = std::max(bounds.left(), std::min(f.x(), bounds.x() + bounds.width() - f.width()));
  const int y = std::max(bounds.top(), std::min(f.y(), bounds.y() + bounds.height() - f.height()));
  if (x != f.x() || y != f.y()) window->move(x, y);
}

void TileChildren(QMdiArea* area) {
  if (!area) return;
  const QList<QMdiSubWindow*> subs = ArrangedChildren(area);
  const QSize visible = area->viewport()->size();
  const int n = static_cast<int>(subs.size());
  if (n == 0 || visible.isEmpty()) return;
  QSize smallest(0, 0);
  for (QMdiSubWindow* sub : subs) {
    // A maximised child is taken back to normal first, so that place() below notes its normal
    // geometry and not the maximised one.
    if (sub->isMaximized()) sub->showNormal();
    smallest = smallest.expandedTo(SmallestSizeOf(sub));
  }
  int cols = 0;
  int bestScore = 0;
  for (int c = 1; c <= n; ++c) {
    // The row count is rounded up: 7 windows in 3 columns need 3 rows.
    const int r = (n + c - 1) / c;
    if (visible.width() / c < smallest.width() || visible.height() / r < smallest.height()) continue;
    // For 5 windows, 2 columns by 3 rows and 3 by 2 both score 4 + 1 = 5, against 16 for a single
    // column. The comparison is strict, so the first of equals, with fewer columns, stays.
    const int score = std::abs(c - r) * 4 + c * r - n;  // square first, few empty cells next
    if (cols == 0 || score < bestScore) {
      cols = c;
      bestScore = score;
    }
  }
  // Tiling twice in a row must not replace the remembered geometry with a tiled one, so it is
  // noted only when the child is not where the last Tile put it. A child never tiled has no such
  // property, which reads as a null rectangle and differs.
  const auto place = [](QMdiSubWindow* sub, const QRect& r) {
    // The size the window had before it was tiled is kept to come back to.
    if (sub->geometry() != sub->property(kTiledGeometry).toRect()) sub->setProperty(kUntiledGeometry, sub->geometry());
    sub->setGeometry(r);
    // The geometry is read back instead of storing r, because the window may not take exactly the
    // size asked for and later comparisons need the real one.
    sub->setProperty(kTiledGeometry, sub->geometry());
  };
  if (cols > 0) {
    const int rows = (n + cols - 1) / cols;
    for (int i = 0; i < n; ++i) {
      const int c = i % cols, r = i / cols;
      // Multiplying before dividing makes neighbours share an edge and leaves no gap: 100 pixels
      // in 3 columns give edges 0, 33, 66 and 100.
      const int x0 = visible.width() * c / cols, x1 = visible.width() * (c + 1) / cols;
      const int y0 = visible.height() * r / rows, y1 = visible.height() * (r + 1) / rows;
      place(subs[i], QRect(x0, y0, x1 - x0, y1 - y0));
    }
    return;
  }
  // No grid holds every minimum size: rows of windows side by side, each at
  // least its minimum size and none over another; the rows share the height
  // and the client area scrolls to those below (its scroll bar narrowing the
  // width the rows may take).
  const auto layRows = [&](int width, bool apply) {
    // With apply false nothing is moved and only the total height comes back, so the caller can
    // measure before it settles the width.
    std::vector<std::vector<int>> rows(1);
    int used = 0;
    for (int i = 0; i < n; ++i) {
      const int w = SmallestSizeOf(subs[i]).width();
      // A window wider than the whole width still gets a row to itself; the test for an empty row
      // keeps blank rows from arising.
      if (!rows.back().empty() && used + w > width) {
        rows.emplace_back();
        used = 0;
      }
      rows.back().push_back(i);
      used += w;
    }
    const int share = visible.height() / static_cast<int>(rows.size());
    int y = 0;
    for (const std::vector<int>& row : rows) {
      int height = share, minWidths = 0;
      for (int i : row) {
        height = std::max(height, SmallestSizeOf(subs[i]).height());
        minWidths += SmallestSizeOf(subs[i]).width();
      }
      const int extra = std::max(0, width - minWidths);
      int x = 0;
      for (size_t k = 0; k < row.size() && apply; ++k) {
        const int min = SmallestSizeOf(subs[row[k]]).width();
        // Spare width is shared in proportion to the minimum widths, and the last window takes
        // what is left, rounding included. With 1000 pixels and minimums of 200 and 300, the spare
        // 500 gives the first 200 + 200 = 400 and the last 600.
        const int w = k + 1 == row.size() ? std::max(min, width - x) : min + extra * min / std::max(minWidths, 1);
        place(subs[row[k]], QRect(x, y, w, height));
        x += w;
      }
      y += height;
    }
    return y;
  };
  int width = visible.width();
  if (layRows(width, false) > visible.height()) width -= area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area);
  layRows(width, true);
  // QMdiArea keeps its scroll bars off by default, so without this the rows below the visible part
  // could not be scrolled to.
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void RestoreUntiledGeometry(QMdiSubWindow* sub) {
  if (!sub || sub->isMinimized() || sub->isMaximized()) return;
  const QRect untiled = sub->property(kUntiledGeometry).toRect();
  // A child moved or resized since Tile stays where it is. The tiled mark goes in either case, so
  // a second call does not move the window again.
  if (untiled.isValid() && sub->geometry() == sub->property(kTiledGeometry).toRect()) sub->setGeometry(untiled);
  sub->setProperty(kTiledGeometry, QVariant());
}

void CascadeChildren(QMdiArea* area) {
  if (!area) return;
  const QList<QMdiSubWindow*> subs = ArrangedChildren(area);
  const QSize visible = area->viewport()->size();
  const int n = static_cast<int>(subs.size());
  if (n == 0 || visible.isEmpty()) return;
  const int step = std::max(16, area->style()->pixelMetric(QStyle::PM_TitleBarHeight) + 4);
  // The size leaves room for all the steps but does not fall below two thirds. With 900 pixels and
  // a step of 24, 4 windows get 828, while 20 windows would leave 444 and so get 600.
  const QSize wanted(std::max(visible.width() * 2 / 3, visible.width() - step * (n - 1)),
                     std::max(visible.height() * 2 / 3, visible.height() - step * (n - 1)));
  int offset = 0;
  for (QMdiSubWindow* sub : subs) {
    if (sub->isMaximized()) sub->showNormal();
    const QSize min = SmallestSizeOf(sub);
    // The cascade starts again only when the minimum size no longer fits; before that, windows
    // shrink at the far edge. At offset 312 of 900, a wanted width of 600 becomes 588.
    if (offset > 0 && (offset + min.width() > visible.width() || offset + min.height() > visible.height())) offset = 0;
    const QSize size = wanted.boundedTo(QSize(visible.width() - offset, visible.height() - offset)).expandedTo(min);
    sub->setGeometry(offset, offset, size.width(), size.height());
    FitSubWindow(area, sub);
    // Raising in list order leaves each title bar uncovered by the next window, and the last one,
    // made active below, on top.
    sub->raise();
    offset += step;
  }
  area->setActiveSubWindow(subs.back());
}

void ListOpenWindows(TMainForm* form, QMenu* menu) {
  for (QAction* a : menu->actions())
    if (a->property("vxOpenWindowItem").toBool()) {
      menu->removeAction(a);
      // Deletion is put off to the event loop, since the action may still be in use while the menu
      // is handled.
      a->deleteLater();
    }
  struct TListed {
    QWidget* Window;
    QString Title;
    bool Active;
  };
  std::vector<TListed> listed;
  QMdiArea* area = form->ClientArea;
  // The current child remains set while another window has the focus, which is why the ticks are
  // corrected below.
  QMdiSubWindow* current = area ? area->currentSubWindow() : nullptr;
  if (area)
    for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::CreationOrder)) {
      // isHidden() is true only for a child hidden itself, so children still count while the main
      // window is not showing.
      if (sub->isHidden() || !sub->widget()) continue;
      QString title = sub->windowTitle();
      if (title.isEmpty()) title = sub->widget()->windowTitle();
      listed.push_back({sub, title, sub == current});
    }
  bool standAloneActive = false;
  for (QWidget* w : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!w->isWindow() || !w->isVisible() || w->isModal() || qobject_cast<QMenu*>(w)) continue;
    if (!w->property("vxHandle").isValid() || w->windowTitle().isEmpty()) continue;
    const bool active = w == QApplication::activeWindow();
    standAloneActive = standAloneActive || active;
    listed.push_back({w, w->windowTitle(), active});
  }
  if (listed.empty()) return;
  // A window of its own that has the focus is the active one, not the client area's current child.
  if (standAloneActive)
    for (TListed& l : listed)
      if (qobject_cast<QMdiSubWindow*>(l.Window)) l.Active = false;
  QAction* separator = menu->addSeparator();
  separator->setProperty("vxOpenWindowItem", true);
  int number = 0;
  for (const TListed& l : listed) {
    ++number;
    // The first nine items get a digit as access key, and ampersands in titles are doubled to show
    // as text: "R&B" in third place becomes "&3 R&&B".
    const QString prefix = number <= 9 ? QStringLiteral("&%1 ").arg(number) : QString();
    QString title = l.Title;
    title.replace('&', QStringLiteral("&&"));
    QAction* item = menu->addAction(prefix + title);
    item->setObjectName(QStringLiteral("OpenWindow%1").arg(number));
    item->setProperty("vxOpenWindowItem", true);
    item->setCheckable(true);
    item->setChecked(l.Active);
    // The window may be closed while its item still exists; the guarded pointer then turns null
    // and choosing the item does nothing.
    QPointer<QWidget> target(l.Window);
    QObject::connect(item, &QAction::triggered, form, [area, target] {
      if (!target) return;
      if (auto* sub = qobject_cast<QMdiSubWindow*>(target.data())) {
        // Restoring has to come before FitSubWindow, which leaves minimised children alone.
        if (sub->isMinimized()) sub->showNormal();
        area->setActiveSubWindow(sub);
        FitSubWindow(area, sub);
        if (QWidget* w = sub->widget()) w->setFocus();
      } else {
        target->showNormal();
        target->raise();
        target->activateWindow();
      }
    });
  }
}

}  // namespace vx

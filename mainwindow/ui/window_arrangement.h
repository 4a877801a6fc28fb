#pragma once
// Child windows of the main window's client area kept inside its visible
// part, and the Window menu's list of open windows.
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QRect;
class QWidget;

namespace vx {

class TMainForm;

// Keeps a child inside the client area's visible part: no larger than it
// (down to the window's own minimum size) and moved in from its edges.
void FitSubWindow(QMdiArea* area, QMdiSubWindow* sub);

// A child restored from a stored setup keeps the place the user gave it,
// even partly below or right of the visible part, while its title bar can
// still be reached there (its top inside the visible part and at least a
// title bar's height of it showing across); otherwise it is fitted as above.
// A setup saved on a larger main window or screen then opens usable.
void BringRestoredSubWindowInReach(QMdiArea* area, QMdiSubWindow* sub);

// Keeps a window of its own (a lead sheet) inside bounds, the main
// window's frame: no larger than they are and moved in from their edges.
void FitTopLevelWindow(QWidget* window, const QRect& bounds);

// Tile: a grid over the visible area, the squarest whose cells hold every
// window's minimum size. Cascade: each window a title bar below and right of
// the one before, starting again at the top left when one would not fit.
// Both arrange the shown children that are not minimised.
void TileChildren(QMdiArea* area);
void CascadeChildren(QMdiArea* area);
// A child still at the place Tile gave it goes back to its place before.
void RestoreUntiledGeometry(QMdiSubWindow* sub);

// Lists the open windows at the end of the menu (the list of its last
// opening replaced): the client area's children in the order they were
// made, minimised ones too, then the editing windows that stand on their
// own; the active one ticked. Choosing one brings it up.
void ListOpenWindows(TMainForm* form, QMenu* menu);

}  // namespace vx

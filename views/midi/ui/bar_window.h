#pragma once
// TBarWindow, the "Bars" window: the song as a grid of bars (columns) by
// tracks 1..48 (rows). A MIDI track's cell is filled when the track holds an
// event in that bar; an audio track's row shows where its regions lie. A
// click moves the song position to a bar and makes the row's track current; a
// drag selects a block of bars and tracks (From/Thru and the selected
// tracks). The window follows the song position. One instance lives for the
// whole run; closing it only minimises it.
#include <QAbstractScrollArea>
#include <QFont>
#include <QTimer>
#include <string>

#include "platform/messages.h"

namespace vx {

class TBarWindow : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit TBarWindow(QWidget* parent = nullptr);
  ~TBarWindow() override;
  static TBarWindow* Instance;

  HWND Handle() const { return handle_; }

  // Geometry (pixels) from the drawing font.
  int RowHeight = 0, ColumnWidth = 0, TopMargin = 0, LeftMargin = 0;
  int CellWidth = 0, CellHeight = 0, CellLeft = 2, CellTop = 2;
  int LeadBars = 25, BarHeaderH = 0, BarCharWidth = 0;
  int HClient = 0, WClient = 0, CurY = 0, VRange = 0, HRange = 1, VPos = 0, HPos = 0;
  int DragOriginRow = 1;
  int32_t DragOriginMeasureSize = 0;
  int32_t DragOrigin = -1;  // first tick of the clicked bar; -1 when no drag is in progress
  bool Initialized = false;

  // WM_USER+1: occupancy recomputed, everything redrawn.
  void UpdateScreen();
  // WM_USER+3: follow the song position.
  void NewMeasureLocation();
  // WM_USER+8: the current track changed elsewhere.
  void RedrawSelected();
  void CalcSizes();
  void CalcHRange();
  void HorizontalScroll(int x);
  void VerticalScroll(int y);
  // The caption while a click or drag is in progress (row and bar), or the idle caption.
  void SetDragCaption(int row, int bar);
  void SetIdleCaption();
  // Client position of a track's row and a column (for tests and the mouse).
  QPoint CellCenter(int track, int bar) const;
  int RowAt(int y) const;
  int ColumnAt(int x) const;
  // What the grid shows: the From and Thru bars, then a line per visible
  // MIDI track with 1 for each drawn bar filled.
  std::string DescribeShownState() const;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;
  void changeEvent(QEvent* e) override;

 private:
  void ComputeMetrics();
  void RecalcVisibleTracks();
  void InitMeasureIndicator();
  void DrawHeader(class QPainter& p);
  void DrawRow(class QPainter& p, int track);
  void DrawTrackLabel(class QPainter& p, int track);
  void AfterDragChange();
  void AutoScrollStep();
  bool Minimised() const;

  QFont font_;
  HWND handle_ = NullWindow;
  bool syncingBars_ = false;
  // Auto-scroll while a drag leaves the grid: direction and the bar or row reached.
  QTimer autoScroll_;
  int scrollDx_ = 0, scrollDy_ = 0, scrollBar_ = 0, scrollRow_ = 0;
};

// The idle caption: "Bars (Ctrl-2)".
std::string BarWindowIdleCaption();

}  // namespace vx

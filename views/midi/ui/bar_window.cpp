/*
 * Shows the song as a scrollable grid with a row per track and a column per bar, in which a drag
 * picks a bar range and tracks. HPos and VPos hold the scroll position, and BarWin shares the
 * resulting first bar, visible rows and occupancy with the bar helpers. Scroll bars, keys and the
 * drag timer go through HorizontalScroll and VerticalScroll, which refresh that state and request
 * a repaint. Playback and other code reach the window by messages to its registered handle.
 * ComputeMetrics must run before CalcSizes, which divides by the column width.
 */
#include "views/midi/ui/bar_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "audiowork/editing/ui/region_overview_draw.h"
#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "core/song_texts.h"
#include "core/language_setting.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/vx_form.h"
#include "core/window_handles.h"
#include "editing/clipboard_options.h"
#include "editing/ui/marker_range_dialogs.h"
#include "settings/main_options.h"
#include "settings/track_services.h"
#include "song/marker_edit.h"
#include "song/meter_map.h"
#include "song/play_position.h"
#include "song/shared_globals.h"
#include "song/song_chords.h"
#include "song/tempo_map.h"
#include "transport/position_displays.h"
#include "views/midi/bar_window_core.h"

namespace vx {

// Names the window constructed last, or null once that one is destroyed.
TBarWindow* TBarWindow::Instance = nullptr;

namespace {

const QColor kWindow(255, 255, 255);
const QColor kWindowText(0, 0, 0);
const QColor kGray(128, 128, 128);
const QColor kActiveCaption(0, 0, 128);
constexpr uint8_t kJapaneseLanguage = 10;

// The range test protects the TrackType lookup, so a row number from outside the grid simply
// counts as not audio.
bool IsAudio(int track) {
  return Song.TrackVars && track >= 1 && track <= kSongTrackCount &&
         (Song.TrackVars->TrackType[track] == 2 || Song.TrackVars->TrackType[track] == 3);
}

// The current track is highlighted along with the selected ones, even if it is not selected
// itself.
bool InBand(int track) {
  return Song.TrackVars && (Song.TrackVars->Selected[track] || Song.TrackVars->CurrentTrack == track);
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Takes the later of the two ends, so a song whose audio outlasts its other events can still be
// scrolled to its end.
int32_t SongEndBarTick() {
  if (!Song.TimeVars) return 0;
  return std::max(Song.TimeVars->EndTick, Song.TimeVars->AudioEndTick);
}

}  // namespace

std::string BarWindowIdleCaption() { return PS(55) + " (Ctrl-2)"; }

TBarWindow::TBarWindow(QWidget* parent) : QAbstractScrollArea(parent) {
  Instance = this;
  setObjectName("BarView");
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setMouseTracking(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  BarWin.FirstVisibleBar = 1;
  BarWin.FirstVisibleTrack = BarWin.LastVisibleTrack = 1;
  CurY = VPos = HPos = 0;
  ComputeMetrics();
  // -1 means that no drag is under way; the mouse handlers and the scroll timer test for it.
  DragOrigin = -1;
  // Set only once the metrics exist: resizing, painting and UpdateScreen do nothing of their own
  // before this.
  Initialized = true;
  SetIdleCaption();
  // Leaving the window (another sub-window takes the keyboard) brings the idle caption back.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    // Focus moving between this widget and its children counts as staying inside, so the caption
    // is kept then.
    const auto inside = [this](const QWidget* w) { return w && (w == this || isAncestorOf(w)); };
    if (inside(old) && !inside(now)) SetIdleCaption();
  });
  autoScroll_.setInterval(60);
  connect(&autoScroll_, &QTimer::timeout, this, [this] { AutoScrollStep(); });
  // Line and page steps past the end of the bar range still scroll the view.
  connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) {
    QScrollBar* bar = horizontalScrollBar();
    int step = 0;
    if (action == QAbstractSlider::SliderSingleStepAdd) step = 1;
    if (action == QAbstractSlider::SliderPageStepAdd) step = std::max(1, static_cast<int>(BarWin.DrawnBars));
    // Qt emits actionTriggered after moving the slider position but before changing the value, so
    // a position set here decides the result. At HPos 40 with maximum 40, a line step raises the
    // maximum to 41 and moves there. The flag is cleared before the position is set, because that
    // move has to reach scrollContentsBy.
    if (step && HPos + step > bar->maximum()) {
      syncingBars_ = true;
      bar->setMaximum(std::min(kMaxBarNumber, HPos + step));
      syncingBars_ = false;
      bar->setSliderPosition(std::min(kMaxBarNumber, HPos + step));
    }
  });
  // The handler captures this, so the registration must not outlive the window; the destructor
  // removes it.
  handle_ = RegisterMessageTarget([this](uint32_t msg, WPARAM, LPARAM) -> LRESULT {
    switch (msg) {
      case WM_USER + 1: UpdateScreen(); break;
      case WM_USER + 3: NewMeasureLocation(); break;
      case WM_USER + 4: viewport()->update(); break;
      case WM_USER + 8: RedrawSelected(); break;
      default: break;
    }
    return 0;
  });
  setProperty("vxHandle", static_cast<uint>(handle_));
  resize(640, 300);
  // Qt may hold back the resize event of a hidden widget until it is shown, so the sizes are
  // worked out directly. InitMeasureIndicator below needs the LeadBars computed here.
  CalcSizes();
  CalcFromThruBars();
  ChaseBarMeterToTick(CurrentPlayTick());
  InitMeasureIndicator();
  // Filled again because InitMeasureIndicator may have moved the first visible bar since
  // CalcSizes.
  FillBarOccupancy();
}

TBarWindow::~TBarWindow() {
  UnregisterMessageTarget(handle_);
  // A newer window may have taken over Instance, and its entry must survive.
  if (Instance == this) Instance = nullptr;
}

void TBarWindow::ComputeMetrics() {
  // The Japanese interface draws in its own face, regular, 9 points.
  if (LanguageCode == kJapaneseLanguage) {
    font_ = JapaneseInterfaceFont(9);
  } else {
    font_ = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font_.setPixelSize(13);
  }
  setFont(font_);
  const QFontMetrics fm(font_);
  const int charWidth = std::max(1, fm.averageCharWidth());
  // The height is forced odd and the character width even, then the cell is made at least as wide
  // as it is high. A font 16 high and 8 wide gives cells of 17 by 17, rows of 21, columns of 19
  // and a top margin of 29.
  CellHeight = fm.height() | 1;
  RowHeight = CellHeight + 4;
  CellTop = 2;
  CellWidth = charWidth & ~1;
  CellWidth = std::max(CellWidth, CellHeight);
  ColumnWidth = CellWidth + 2;
  CellLeft = 2;
  // Room for the labels: the name starts at two character widths plus 6 and takes 20 characters,
  // which leaves 7 pixels before the grid.
  LeftMargin = 22 * charWidth + 13;
  BarCharWidth = charWidth;
  TopMargin = CellHeight + 12;
  BarHeaderH = TopMargin - 4;
}

// Inside an MDI area the minimised state belongs to the enclosing sub-window, not to this widget.
bool TBarWindow::Minimised() const {
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) return sub->isMinimized();
  return isMinimized();
}

// CurY is zero or negative, so its absolute value is the scroll offset. The first row is rounded
// generously upwards: at offset 210 with rows of 21 and a top margin of 29, row 11 is the first
// below the margin, yet the result is 7. Extra rows cost little, while a missing one would lose
// its occupancy marks.
void TBarWindow::RecalcVisibleTracks() {
  BarWin.FirstVisibleTrack = std::max(1, (std::abs(CurY) - TopMargin) / std::max(1, RowHeight) - 1);
  BarWin.LastVisibleTrack = std::min(kSongTrackCount, (std::abs(CurY) + HClient - TopMargin) / std::max(1, RowHeight) + 1);
}

void TBarWindow::CalcSizes() {
  HClient = viewport()->height();
  // The scroll distance that brings the last row into view with 5 pixels to spare: 48 rows of 21
  // plus 29, less a height of 300, plus 5, gives 742. A taller window shrinks it, and VPos is
  // pulled back with it.
  VRange = std::max(0, kSongTrackCount * RowHeight + TopMargin - HClient + 5);
  VPos = std::min(VPos, VRange);
  CurY = -VPos;
  syncingBars_ = true;
  verticalScrollBar()->setRange(0, VRange);
  verticalScrollBar()->setSingleStep(RowHeight);
  verticalScrollBar()->setPageStep(std::max(1, HClient - BarHeaderH));
  verticalScrollBar()->setValue(VPos);
  syncingBars_ = false;
  WClient = viewport()->width();
  // The added 1 counts the column cut off at the right edge: (640 - 189) / 19 + 1 is 24.7, so 24
  // bars.
  BarWin.VisibleBars = static_cast<int32_t>((WClient - LeftMargin) / static_cast<double>(ColumnWidth) + 1);
  BarWin.VisibleBars = std::max(1, BarWin.VisibleBars);
  // DrawnBars is also limited by the width of the occupancy table and is the count to use when
  // indexing it; VisibleBars can be larger.
  BarWin.DrawnBars = std::min(kBarColumns, BarWin.VisibleBars);
  LeadBars = static_cast<int>(std::lround(BarWin.VisibleBars * 0.5));
  CalcHRange();
  HPos = std::max(BarWin.FirstVisibleBar - 1, 0);
  syncingBars_ = true;
  horizontalScrollBar()->setValue(std::min(HPos, kMaxBarNumber));
  syncingBars_ = false;
  RecalcVisibleTracks();
  // The cursors are reset before occupancy is filled, an order kept wherever this window does
  // both.
  ResetBarCursors(0);
  FillBarOccupancy();
}

void TBarWindow::CalcHRange() {
  const int32_t endBar = BarOfTick(SongEndBarTick());
  // The range stops half a view before the song's last bar: with 100 bars and 24 drawn it ends at
  // 88.
  HRange = std::max(1, std::min(kMaxBarNumber, endBar) - static_cast<int>(BarWin.DrawnBars * 0.5));
  syncingBars_ = true;
  // HPos may lie past the song's end, and a smaller maximum would make Qt pull the view back.
  horizontalScrollBar()->setRange(0, std::max(HRange, HPos));
  horizontalScrollBar()->setSingleStep(1);
  horizontalScrollBar()->setPageStep(std::max(1, static_cast<int>(BarWin.DrawnBars)));
  syncingBars_ = false;
}

void TBarWindow::UpdateScreen() {
  if (!Initialized) return;
  CalcFromThruBars();
  ResetBarCursors(0);
  FillBarOccupancy();
  CalcHRange();
  viewport()->update();
}

// Gives the visible state as text, with a digit per drawn bar for each visible track. Audio tracks
// are left out, since their rows show region overviews instead of occupancy.
std::string TBarWindow::DescribeShownState() const {
  std::string out = "from bar " + std::to_string(BarWin.FromBarNumber) + " thru bar " + std::to_string(BarWin.ThruBarNumber) +
                    ", first bar " + std::to_string(BarWin.FirstVisibleBar) + "\n";
  const int columns = std::clamp(BarWin.DrawnBars, 0, kBarColumns);
  for (int t = std::max(1, BarWin.FirstVisibleTrack); t <= std::min(kSongTrackCount, BarWin.LastVisibleTrack); ++t) {
    if (IsAudio(t)) continue;
    out += "track " + std::to_string(t) + ": ";
    for (int c = 0; c < columns; ++c) out += BarWin.BarOccupancy[t - 1][c] ? '1' : '0';
    out += "\n";
  }
  return out;
}

// Puts the playing bar in column LeadBars, about the middle: bar 50 with LeadBars 12 makes bar 39
// the first. Near the start of the song the view stays at bar 1.
void TBarWindow::InitMeasureIndicator() {
  BarWin.BarsCurrentMeasure = static_cast<uint16_t>(std::clamp(BarOfTick(CurrentPlayTick()), 1, 65535));
  if (Minimised() || BarWin.BarsCurrentMeasure < LeadBars) BarWin.FirstVisibleBar = 1;
  else BarWin.FirstVisibleBar = static_cast<uint16_t>(BarWin.BarsCurrentMeasure - LeadBars + 1);
  ResetBarCursors(0);
}

void TBarWindow::NewMeasureLocation() {
  const int32_t p = CurrentPlayTick();
  // An unseen window only keeps its position up to date, so that it is right when shown again, and
  // skips the drawing work.
  if (Minimised() || !isVisible()) {
    const int32_t bar = BarOfTick(p);
    if (bar != BarWin.BarsCurrentMeasure) {
      BarWin.BarsCurrentMeasure = static_cast<uint16_t>(std::clamp(bar, 1, 65535));
      BarWin.FirstVisibleBar = BarWin.BarsCurrentMeasure;
      HPos = std::max(BarWin.FirstVisibleBar - 1, 0);
    }
    return;
  }
  // o and r are the ticks where the view begins and ends, and t is the end of the bar now marked.
  const int32_t o = BarFirstTick(BarWin.FirstVisibleBar);
  const int32_t r = BarFirstTick(BarWin.FirstVisibleBar + BarWin.VisibleBars);
  const int32_t t = BarFirstTick(BarWin.BarsCurrentMeasure + 1);
  const int32_t length = BarLengthTicks();
  RecalcVisibleTracks();
  // Still inside the marked bar: with t at 5760 and a length of 1920, ticks 3840 to 5759 change
  // nothing.
  if (p >= t - length && p < t) return;
  // A position outside the view recentres it; one inside moves the mark alone until the last
  // column.
  if (p < o || p > r) {
    InitMeasureIndicator();
  } else {
    BarWin.BarsCurrentMeasure = static_cast<uint16_t>(std::clamp(BarOfTick(p), 1, 65535));
    const int x = BarWin.BarsCurrentMeasure - BarWin.FirstVisibleBar + 1;
    // Turns the page: once the playing bar reaches the last visible column, it becomes the first.
    if (x > BarWin.VisibleBars - 1) BarWin.FirstVisibleBar = BarWin.BarsCurrentMeasure;
  }
  // Must precede CalcHRange, which widens the scroll range to include HPos; otherwise setValue
  // below could be cut short.
  HPos = std::max(BarWin.FirstVisibleBar - 1, 0);
  ResetBarCursors(0);
  FillBarOccupancy();
  CalcHRange();
  syncingBars_ = true;
  horizontalScrollBar()->setValue(std::min(HPos, kMaxBarNumber));
  syncingBars_ = false;
  viewport()->update();
}

void TBarWindow::RedrawSelected() {
  if (Minimised() || !isVisible()) return;
  viewport()->update();
}

// Position 0 shows bar 1, so the first bar is always x + 1.
void TBarWindow::HorizontalScroll(int x) {
  x = std::clamp(x, 0, kMaxBarNumber);
  HPos = x;
  BarWin.FirstVisibleBar = static_cast<uint16_t>(x + 1);
  syncingBars_ = true;
  // Qt limits setValue to the maximum, so without this the scroll bar would disagree with HPos
  // beyond the song's end.
  if (horizontalScrollBar()->maximum() < x) horizontalScrollBar()->setMaximum(x);
  horizontalScrollBar()->setValue(x);
  syncingBars_ = false;
  ResetBarCursors(0);
  FillBarOccupancy();
  viewport()->update();
}

void TBarWindow::VerticalScroll(int y) {
  y = std::clamp(y, 0, VRange);
  // Needs the old VPos, so it comes before the assignment. It keeps CurY equal to -VPos: moving
  // from 0 to 21 takes CurY from 0 to -21.
  CurY += VPos - y;
  VPos = y;
  syncingBars_ = true;
  verticalScrollBar()->setValue(y);
  syncingBars_ = false;
  RecalcVisibleTracks();
  ResetBarCursors(0);
  FillBarOccupancy();
  viewport()->update();
}

void TBarWindow::scrollContentsBy(int, int) {
  // syncingBars_ marks changes this window makes to its own scroll bars. Without it, setting a
  // range or value would come back here and scroll while the state is half updated.
  if (syncingBars_) return;
  const int h = horizontalScrollBar()->value(), v = verticalScrollBar()->value();
  // The values are compared with HPos and VPos instead of using Qt's deltas, so a call that
  // changes neither does no work.
  if (h != HPos) HorizontalScroll(h);
  if (v != VPos) VerticalScroll(v);
}

void TBarWindow::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  if (Initialized) CalcSizes();
}

void TBarWindow::changeEvent(QEvent* e) {
  QAbstractScrollArea::changeEvent(e);
  if (e->type() == QEvent::ActivationChange && !isActiveWindow()) SetIdleCaption();
}

// The inverse of the row position used in drawing. The result is not limited to the track range,
// so callers clamp or test it.
int TBarWindow::RowAt(int y) const { return (std::abs(CurY) + y - TopMargin) / std::max(1, RowHeight) + 1; }

int TBarWindow::ColumnAt(int x) const {
  const int d = x - LeftMargin;
  // Negative distances are rounded down, because plain division would put points just left of the
  // grid in column 1. With columns of 19, a distance of -1 gives column 0 and -20 gives -1.
  return (d >= 0 ? d / ColumnWidth : -((-d + ColumnWidth - 1) / ColumnWidth)) + 1;
}

// Yields viewport coordinates, which may lie outside the visible area if the cell is scrolled
// away.
QPoint TBarWindow::CellCenter(int track, int bar) const {
  const int col = bar - BarWin.FirstVisibleBar + 1;
  return QPoint(LeftMargin + (col - 1) * ColumnWidth + ColumnWidth / 2,
                (track - 1) * RowHeight + CurY + TopMargin + RowHeight / 2);
}

void TBarWindow::SetIdleCaption() { setWindowTitle(Q(BarWindowIdleCaption())); }

void TBarWindow::SetDragCaption(int row, int bar) {
  // A row outside the tracks has no name to show; the test also protects the TrackNames lookup.
  if (row < 1 || row > kSongTrackCount) {
    SetIdleCaption();
    return;
  }
  const std::string name = TrackNames[row];
  std::string s = PS(55) + " (" + PS(74) + " " + std::to_string(row);
  s += name.empty() ? ")" : " - " + name + ")";
  s += " (" + PS(1678) + " " + std::to_string(bar + BarNumberOffset) + ")";
  setWindowTitle(Q(s));
}

// ---- Painting -----------------------------------------------------------------

void TBarWindow::paintEvent(QPaintEvent* e) {
  if (!Initialized) return;
  QPainter p(viewport());
  p.setFont(font_);
  p.fillRect(viewport()->rect(), kWindow);
  // HPos is the authority here: the shared first bar is derived from it again before the range and
  // occupancy are computed.
  BarWin.FirstVisibleBar = static_cast<uint16_t>(HPos + 1);
  CalcFromThruBars();
  ResetBarCursors(0);
  FillBarOccupancy();
  const QRect area = e->rect();
  // Limits the work to the rows that need repainting, with a margin for partly covered ones.
  const int first = std::max(1, (std::abs(CurY) + area.top() - TopMargin) / RowHeight - 1);
  const int last = std::min(kSongTrackCount, (std::abs(CurY) + area.bottom() - TopMargin) / RowHeight + 1);
  p.save();
  // Rows are clipped below the header and the grid also right of the labels, so partly scrolled
  // rows and audio overviews cannot paint over either.
  p.setClipRect(QRect(0, BarHeaderH, WClient, HClient - BarHeaderH));
  for (int t = first; t <= last; ++t) DrawTrackLabel(p, t);
  p.setClipRect(QRect(LeftMargin - 2, BarHeaderH, WClient, HClient - BarHeaderH));
  for (int t = first; t <= last; ++t) DrawRow(p, t);
  p.restore();
  DrawHeader(p);
}

void TBarWindow::DrawHeader(QPainter& p) {
  p.fillRect(QRect(1, 1, WClient, BarHeaderH - 1), kWindow);
  p.setPen(QPen(kWindowText, 1));
  p.drawRect(QRect(0, 0, WClient - 1, BarHeaderH));
  const QFontMetrics fm(font_);
  const int baseline = 3 + fm.ascent();
  // Bar numbers and part letters, unless the marker dialog switched them off.
  if (!MainOptions.GetBool(MainOpt::HideMeasureNumbersInBars)) {
    for (int i = 1; i <= BarWin.DrawnBars; ++i) {
      const int b = BarWin.FirstVisibleBar + i - 1;
      // PartMarkers counts from 0, so bar b has entry b - 1; bars outside the table count as
      // unmarked.
      const uint8_t part = b >= 1 && b < 10000 ? PartMarkers[b - 1] : 0;
      const uint8_t prevPart = b >= 2 && b - 1 < 10000 ? PartMarkers[b - 2] : 0;
      // Numbers appear at bars 1, 9, 17 and so on, and at each part marker. A regular number is
      // dropped when the bar before it has a part label, whose text would run into it; the first
      // column has no such neighbour on screen.
      const bool label = part != 0 || ((b - 1) % 8 == 0 && (i == 1 || prevPart == 0));
      const int x = (i - 1) * ColumnWidth + LeftMargin;
      if (label) {
        QString text = QString::number(b + BarNumberOffset).left(5);
        if (part == 1 || part == 2) {
          text += part == 1 ? "a" : "b";
          const QRect r(x, 3, fm.horizontalAdvance(text), fm.height());
          p.fillRect(r, part == 1 ? QColor(0, 0, 255) : QColor(0, 128, 0));
          p.setPen(Qt::white);
        } else {
          // An earlier part label may have left the pen white.
          p.setPen(kWindowText);
        }
        p.drawText(x, baseline, text);
      }
      if (b == BarWin.BarsCurrentMeasure) {
        p.setPen(QPen(kWindowText, 2));
        p.drawLine(x, BarHeaderH - 3, x + CellWidth, BarHeaderH - 3);
      }
    }
  }
  if (MarkerList.Count > 0 && ShowMarkersInBars()) {
    p.setPen(QColor(0, 0, 255));
    for (int i = 1; i <= BarWin.DrawnBars; ++i) {
      const int b = BarWin.FirstVisibleBar + i - 1;
      // Asks for the first marker in the bar, so further ones in the same bar get no name here.
      const int32_t marker = FindNthMarkerInBar(static_cast<uint16_t>(b), 1);
      if (marker < 1) continue;
      // The marker position is used as a percentage of the bar: 50 in a column of 19 pixels shifts
      // the name by 10.
      const int x = (i - 1) * ColumnWidth + LeftMargin +
                    static_cast<int>(std::lround(MarkerPositionInBar(marker) / 100.0 * ColumnWidth));
      p.drawText(x, baseline, Q(MarkerName(marker)));
    }
  }
}

void TBarWindow::DrawTrackLabel(QPainter& p, int t) {
  const QFontMetrics fm(font_);
  const int y = (t - 1) * RowHeight + TopMargin + CurY + 1;
  const QString number = QString::number(t).left(4);
  QColor fg = kWindowText, bg = kWindow;
  // The current track is tested first, so it keeps its own colour even when it is also selected.
  if (Song.TrackVars && Song.TrackVars->CurrentTrack == t) {
    fg = kWindow;
    bg = kActiveCaption;
  } else if (Song.TrackVars && Song.TrackVars->Selected[t]) {
    fg = kWindow;
    bg = kWindowText;
  }
  p.fillRect(QRect(3, y, fm.horizontalAdvance(number), fm.height()), bg);
  p.setPen(fg);
  p.drawText(3, y + fm.ascent(), number);
  QString name = Q(TrackNames[t]);
  // Either way the name comes out 20 characters long: a longer one keeps 17 and gains three dots,
  // a shorter one is filled up with dashes.
  name = name.size() > 20 ? name.left(17) + "..." : name.leftJustified(20, '-');
  p.setPen(kWindowText);
  p.drawText(2 * BarCharWidth + 6, y + fm.ascent(), name);
}

void TBarWindow::DrawRow(QPainter& p, int t) {
  const int rowY = (t - 1) * RowHeight + CurY + TopMargin;
  const int originX = LeftMargin - 2;
  const bool audio = IsAudio(t);
  int bandLeft = -1, bandRight = -1;
  if (audio) {
    // Audio rows need the ticks of each bar, so the bar meter is placed at the first visible bar
    // before the loop advances it column by column.
    ChaseBarMeterToMeasure(BarWin.FirstVisibleBar);
    p.fillRect(QRect(originX + CellLeft - 1, rowY + 1, BarWin.DrawnBars * ColumnWidth, RowHeight - 2), Qt::white);
  }
  for (int j = 1; j <= BarWin.DrawnBars; ++j) {
    const int b = BarWin.FirstVisibleBar + j - 1;
    const int left = originX + (j - 1) * ColumnWidth + CellLeft;
    const QRect frame(left, rowY + CellTop, CellWidth, CellHeight);
    if (audio) {
      AdvanceBarMeter(b);
      // Counts on from the bar where the current meter data begins: with that at bar 5, tick 7680
      // and 1920 ticks a bar, bar 7 starts at 11520 and ends at 13439.
      const int32_t s = (b - BarWin.BarMeterMeasure) * BarLengthTicks() + BarWin.BarMeterTime;
      const int32_t last = s + BarLengthTicks() - 1;
      const QRect r(left - 1, rowY + 1, CellWidth + 1, RowHeight - 2);
      const bool stereo = Song.TrackVars->TrackType[t] == 3;
      if (Song.TrackEventHeads[t]) {
        QRect upper = r;
        // A stereo track draws its own slot in the upper half and its partner slot,
        // kSongTrackCount higher, in the lower.
        if (stereo) upper.setHeight(r.height() / 2);
        DrawAudioRegionOverview(t, p, s, last, upper, Song.TrackEventHeads[t], Song.TrackEventHeads[t], Song.TrackEventTails[t], 256,
                                false, 0);
      }
      if (stereo && Song.TrackEventHeads[t + kSongTrackCount]) {
        QRect lower = r;
        lower.setTop(r.top() + r.height() / 2);
        const int p2 = t + kSongTrackCount;
        DrawAudioRegionOverview(p2, p, s, last, lower, Song.TrackEventHeads[p2], Song.TrackEventHeads[p2], Song.TrackEventTails[p2],
                                256, false, 0);
      }
    } else {
      p.setPen(QPen(kWindowText, 1));
      // An outlined rectangle comes out one pixel larger than its size, hence the trimmed right
      // and bottom edges.
      p.drawRect(frame.adjusted(0, 0, -1, -1));
      if (t >= BarWin.FirstVisibleTrack && t <= BarWin.LastVisibleTrack && BarWin.BarOccupancy[t - 1][j - 1])
        p.fillRect(QRect(left + 1, rowY + CellTop + 1, CellWidth - 2, CellHeight - 2), kGray);
    }
    if (b >= 1 && b < 10000 && PartMarkers[b - 1] != 0) {
      p.setPen(QPen(PartMarkers[b - 1] == 1 ? QColor(0, 0, 255) : QColor(0, 128, 0), 1));
      p.drawRect(frame.adjusted(-2, -2, 1, 1));
    }
    if (b >= BarWin.FromBarNumber && b <= BarWin.ThruBarNumber && InBand(t)) {
      // The loop only gathers the outer edges of the band; a single fill afterwards spans the gaps
      // between cells.
      if (bandLeft < 0) bandLeft = left + 1 - CellLeft;
      bandRight = left + CellWidth - 1 + CellLeft;
    }
  }
  if (bandLeft >= 0) {
    p.save();
    // XOR with white inverts what is already painted, so the band has to come after the row's
    // contents. Filling an area twice would cancel the effect, another reason for one rectangle.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.fillRect(QRect(QPoint(bandLeft, rowY), QPoint(bandRight - 1, rowY + RowHeight - 1)), Qt::white);
    p.restore();
  }
}

// ---- Mouse --------------------------------------------------------------------

void TBarWindow::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(e);
  setFocus();
  const QPoint pos = e->position().toPoint();  // viewport coordinates
  autoScroll_.stop();
  const bool alt = e->modifiers() & Qt::AltModifier;
  if (BarWindowHooks.ClearRegionPitchRange) BarWindowHooks.ClearRegionPitchRange();
  const int row = RowAt(pos.y());
  int bar = BarWin.FirstVisibleBar + std::max(ColumnAt(pos.x()), 1) - 1;
  // A bar beyond the permitted range falls back to the first visible one.
  if (bar > kMaxBarNumber || bar < BarWin.FirstVisibleBar) bar = BarWin.FirstVisibleBar;
  if (!alt) SetDragCaption(row, bar);
  {
    // EngineActive is held off while the bar's start and length are read, and its former value is
    // put back afterwards.
    const bool was = Song.Switches->EngineActive.exchange(false);
    DragOrigin = BarFirstTick(bar);
    DragOriginMeasureSize = BarLengthTicks();
    Song.Switches->EngineActive.store(was);
  }
  // With the clock stopped, a click also moves the play position, and tempo and meter are chased
  // to the same tick so that they match it. While playing, the position is left alone.
  if (!Song.Switches->ClockRunning.load()) {
    Song.TimeVars->CurrentTick.store(DragOrigin);
    ChaseTempoToTick(DragOrigin);
    ChaseMeterToTick(DragOrigin);
    BarWin.BarsCurrentMeasure = static_cast<uint16_t>(bar);
    UpdatePositionDisplays(DragOrigin, true);
  }
  // With Alt held, the click sets the position but leaves the track selection as it was.
  if (!alt) {
    DragOriginRow = std::clamp(row, 1, kSongTrackCount);
    // Must be saved before CurrentTrack is overwritten, as the previous track cannot be recovered
    // afterwards.
    BarWin.PreviousCurrentTrack = Song.TrackVars->CurrentTrack;
    Song.TrackVars->CurrentTrack = DragOriginRow;
    ApplyCurrentTrackChange(e->modifiers() & Qt::ShiftModifier, e->modifiers() & Qt::ControlModifier);
    if (MainWindowHandle != NullWindow) SendMessage(MainWindowHandle, WM_USER + 10, 2, 0);
  }
  viewport()->update();
}

void TBarWindow::mouseMoveEvent(QMouseEvent* e) {
  // buttons() has to equal the left button exactly, so a second button held down suspends the
  // drag.
  if ((e->modifiers() & Qt::AltModifier) || e->buttons() != Qt::LeftButton || DragOrigin == -1 ||
      Song.Switches->ClockRunning.load())
    return;
  const QPoint pos = e->position().toPoint();  // viewport coordinates
  const int row = RowAt(pos.y());
  const int col = ColumnAt(pos.x());
  // Column 0 is let through here, unlike in the press handler, so moving left of the grid reaches
  // the bar before the first visible one.
  const int bar = BarWin.FirstVisibleBar + std::max(col, 0) - 1;
  SetDragCaption(row, bar);
  SetFromThruFromDrag(bar, DragOrigin, DragOriginMeasureSize, BarWin.FirstVisibleBar);
  SelectDraggedTracks(DragOriginRow, row);
  AfterDragChange();
  // Outside the grid the view scrolls on by itself until the mouse comes back.
  scrollDx_ = pos.x() < LeftMargin ? -1 : pos.x() > WClient ? 1 : 0;
  scrollDy_ = scrollDx_ != 0 ? 0 : pos.y() < TopMargin ? -1 : pos.y() > HClient ? 1 : 0;
  // Starting points for the timer, which carries on from the last bar and row the mouse reached.
  scrollBar_ = std::max(1, bar);
  scrollRow_ = std::clamp(row, 1, kSongTrackCount);
  if (scrollDx_ || scrollDy_) {
    if (!autoScroll_.isActive()) autoScroll_.start();
  } else {
    autoScroll_.stop();
  }
}

// A mouse held still outside the grid sends no move events, so each timer tick extends the range
// by one bar or the selection by one row and scrolls after it. It stops itself if the drag has
// ended or playback has started.
void TBarWindow::AutoScrollStep() {
  if (DragOrigin == -1 || Song.Switches->ClockRunning.load()) {
    autoScroll_.stop();
    return;
  }
  if (scrollDx_) {
    scrollBar_ = std::clamp(scrollBar_ + scrollDx_, 1, kMaxBarNumber);
    SetFromThruFromDrag(scrollBar_, DragOrigin, DragOriginMeasureSize, BarWin.FirstVisibleBar);
    HorizontalScroll(HPos + scrollDx_);
  } else if (scrollDy_) {
    scrollRow_ = std::clamp(scrollRow_ + scrollDy_, 1, kSongTrackCount);
    SelectDraggedTracks(DragOriginRow, scrollRow_);
    VerticalScroll(VPos + scrollDy_ * RowHeight);
  }
  AfterDragChange();
}

void TBarWindow::AfterDragChange() {
  RefreshFromThruDisplays();
  if (BarWindowHooks.RangeChanged) BarWindowHooks.RangeChanged();
  viewport()->update();
}

void TBarWindow::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QAbstractScrollArea::mouseReleaseEvent(e);
  autoScroll_.stop();
  // Read before DragOrigin is cleared. A plain click counts too, since the press already sets the
  // origin.
  const bool dragged = DragOrigin != -1;
  DragOrigin = -1;
  SetIdleCaption();
  if (dragged) PushRecentFromThru();
}

// ---- Keys ---------------------------------------------------------------------

void TBarWindow::keyPressEvent(QKeyEvent* e) {
  const bool shift = e->modifiers() & Qt::ShiftModifier, ctrl = e->modifiers() & Qt::ControlModifier;
  int delta = 0;
  switch (e->key()) {
    // A page is the height below the header. VerticalScroll clamps the target, so no limits are
    // tested here.
    case Qt::Key_PageUp: VerticalScroll(VPos + BarHeaderH - HClient); break;
    case Qt::Key_PageDown: VerticalScroll(VPos + HClient - BarHeaderH); break;
    case Qt::Key_End: VerticalScroll(VRange); break;
    case Qt::Key_Home: VerticalScroll(0); break;
    case Qt::Key_F1: ShowNoHelp(this); return;
    case Qt::Key_Up: delta = -1; break;
    case Qt::Key_Down: delta = 1; break;
    case Qt::Key_Slash:
    case Qt::Key_Question:
      DeselectAllTracks();
      if (BarWindowHooks.TracksDeselected) BarWindowHooks.TracksDeselected();
      viewport()->update();
      break;
    default: return QAbstractScrollArea::keyPressEvent(e);
  }
  if (delta != 0) {
    BarWin.PreviousCurrentTrack = Song.TrackVars->CurrentTrack;
    if (StepCurrentTrack(delta, shift, ctrl)) {
      // Keep the new current row wholly inside the rows area.
      const int top = (Song.TrackVars->CurrentTrack - 1) * RowHeight + CurY + TopMargin + 1;
      // Moves by a single row, which suits a step of one track. With a height of 300 and cells of
      // 17, a cell top at 303 would end at 320, so the view scrolls 21 and the top lands at 282.
      if (top + CellHeight > HClient) VerticalScroll(VPos + RowHeight);
      else if (top < TopMargin) VerticalScroll(VPos - RowHeight);
      viewport()->update();
    }
  }
  e->accept();
}

// Accepting the event keeps it from being passed on to the parent widget.
void TBarWindow::keyReleaseEvent(QKeyEvent* e) { e->accept(); }

void TBarWindow::closeEvent(QCloseEvent* e) {
  // Closing is refused and turned into minimising, so the object, its message handle and its
  // scroll state live on.
  e->ignore();
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->showMinimized();
  else showMinimized();
}

}  // namespace vx

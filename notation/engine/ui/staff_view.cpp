/*
 * Shows one track's staves in a widget by way of an off-screen image. Redraw messages and resizing
 * only mark the image as outdated; the next paint renders it again and copies it to the screen.
 * During playback UpdateLocation renders the image at once on a page flip and otherwise draws just
 * the time marker into it. Layout is set up again whenever the size changes, before any staves are
 * drawn.
 */
#include "notation/engine/ui/staff_view.h"

#include <QCloseEvent>
#include <QPainter>

#include <map>

#include "song/play_position.h"
#include "song/shared_globals.h"

namespace vx {

void (*TStaffView::Closed)(HWND window) = nullptr;

namespace {
// Holds views without owning them: the constructor enters each one and the destructor takes it
// out.
std::map<HWND, TStaffView*> g_open;
}  // namespace

TStaffView* TStaffView::FromHandle(HWND wnd) {
  auto it = g_open.find(wnd);
  return it == g_open.end() ? nullptr : it->second;
}

TStaffView::TStaffView(int32_t track, QWidget* parent) : QWidget(parent) {
  TrackNumber = track;
  setAttribute(Qt::WA_OpaquePaintEvent);
  setWindowTitle(QStringLiteral("Staff View - Track %1").arg(track));
  Handle = RegisterMessageTarget([this](uint32_t msg, WPARAM, LPARAM) -> LRESULT {
    // WM_USER+1 redraw; WM_USER+10 the song's data changed.
    if (msg == WM_USER + 1 || msg == WM_USER + 10) RedrawScreen();
    return 0;
  });
  setProperty("vxHandle", static_cast<uint>(Handle));
  g_open[Handle] = this;
  UpdateStaffTrackPointers();
  resize(760, 360);
}

TStaffView::~TStaffView() {
  // The registered handler captures this, so it must not outlive the view.
  g_open.erase(Handle);
  UnregisterMessageTarget(Handle);
}

void TStaffView::closeEvent(QCloseEvent* e) {
  if (Closed) Closed(Handle);
  QWidget::closeEvent(e);
}

void TStaffView::RenderBackBuffer() {
  // The 64-pixel minimum must match the one in paintEvent, or a smaller window would render at
  // every paint.
  const QSize s = size().expandedTo(QSize(64, 64));
  if (buffer_.size() != s) {
    buffer_ = QImage(s, QImage::Format_RGB32);
    sized_ = false;
  }
  buffer_.fill(Qt::white);
  QPainter p(&buffer_);
  if (!sized_) {
    InitStaffVarsForScreen(&p, s.width());
    AdjustToMeasureBoundary(FirstQNoteTime);
    sized_ = true;
  }
  UpdateStaffTrackPointers();
  Now = CurrentPlayTick();
  DrawStaves(&p);
  dirty_ = false;
}

void TStaffView::paintEvent(QPaintEvent*) {
  if (dirty_ || buffer_.size() != size().expandedTo(QSize(64, 64))) RenderBackBuffer();
  QPainter p(this);
  p.drawImage(0, 0, buffer_);
}

void TStaffView::resizeEvent(QResizeEvent* e) {
  sized_ = false;
  dirty_ = true;
  QWidget::resizeEvent(e);
}

void TStaffView::RedrawScreen() {
  dirty_ = true;
  update();
}

void TStaffView::UpdateLocation() {
  // The layout must exist before the position can be followed.
  if (!sized_) RenderBackBuffer();
  const bool playing = Song.Switches && Song.Switches->ClockRunning.load();
  if (FollowPosition(CurrentPlayTick(), playing)) {
    RenderBackBuffer();
  } else {
    // Between page flips only the marker moves.
    QPainter p(&buffer_);
    DrawCurrentTimeIndicator(&p);
  }
  update();
}

}  // namespace vx

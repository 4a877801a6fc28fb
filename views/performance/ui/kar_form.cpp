/*
 * Shows CD+G karaoke graphics in step with a song. DrawKarPB receives the song position, lets
 * Player decode up to it, moves the background and has Compose build frame_, which paintEvent
 * merely copies to the screen. Opening a file or changing a background setting goes through
 * CdgResetToStart, which rewinds Player, reloads the picture and drops the frame. Frame and
 * background depend on the window size, so a resize rebuilds both. The window's place is kept in
 * MainOptions.
 */
#include "views/performance/ui/kar_form.h"

#include <QCloseEvent>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/message_catalogue.h"
#include "core/ui/message_boxes.h"
#include "platform/paths.h"
#include "settings/main_options.h"

namespace vx {

TKarForm* TKarForm::Instance = nullptr;
std::function<void(QWidget*)> TKarForm::Closing;

namespace {

QRgb Rgb(const TCdgColour& c) { return qRgb(c.Red, c.Green, c.Blue); }

}  // namespace

TKarForm::TKarForm(QWidget* owner) : TVXForm(owner) {
  Instance = this;
  setObjectName("KarForm");
  setModal(false);
  setWindowFlag(Qt::Window, true);
  setWindowTitle(MessageIdHeld(3952) ? QString::fromStdString(PS(3952)) : tr("Karaoke Window"));
  // Qt does not erase the window before painting, so paintEvent has to cover the whole area
  // itself.
  setAttribute(Qt::WA_OpaquePaintEvent, true);
  resize(kCdgVisibleWidth * 2, kCdgVisibleHeight * 2);
  backgroundFile_ = ResourceFolderPath() + "data/kardefault.png";
  // The switches must be set before the reset below, which reads them while loading and scaling
  // the picture.
  transparency_ = scroll_ = border_ = true;
  CdgResetToStart();
  const int32_t w = MainOptions.GetInt32(KarOpt::KarFormWidth), h = MainOptions.GetInt32(KarOpt::KarFormHeight);
  // A stored width or height of 0 or less keeps the default size and ignores the stored position
  // too.
  if (w > 0 && h > 0) setGeometry(MainOptions.GetInt32(KarOpt::KarFormLeft), MainOptions.GetInt32(KarOpt::KarFormTop), w, h);
}

TKarForm::~TKarForm() {
  // A window created later has taken over Instance; its pointer must survive the end of this one.
  if (Instance == this) Instance = nullptr;
}

bool TKarForm::OpenKarFile(const std::string& audioFile) {
  const std::string cdg = CdgFileBeside(audioFile);
  if (cdg.empty() || !Player.Open(cdg)) return false;
  CdgResetToStart();
  return true;
}

void TKarForm::CloseKarFile() {
  Player.Close();
  // With a null frame, paintEvent fills the window with its plain face.
  frame_ = QImage();
  update();
}

void TKarForm::SetTransparencyBackgroundFile(const std::string& file) {
  backgroundFile_ = file;
  CdgResetToStart();
}
void TKarForm::SetTransparencyEnabled(bool on) {
  transparency_ = on;
  CdgResetToStart();
}
void TKarForm::SetTransparencyScrollEnabled(bool on) {
  scroll_ = on;
  CdgResetToStart();
}
void TKarForm::SetTransparencyBorderEnabled(bool on) {
  border_ = on;
  CdgResetToStart();
}

// Shared by opening and by the background setters, so changing a switch in mid-song rewinds the
// decoder too. The null frame makes the next in-step DrawKarPB compose at once, whatever the
// position.
void TKarForm::CdgResetToStart() {
  Player.Rewind();
  lastScreenMs_ = 0;
  // A missing or unreadable picture turns the background off for this file.
  backgroundUnscaled_ = transparency_ ? QImage(QString::fromStdString(backgroundFile_)) : QImage();
  // Compose reads the scan lines as QRgb, which needs 32 bits per pixel.
  if (!backgroundUnscaled_.isNull()) backgroundUnscaled_ = backgroundUnscaled_.convertToFormat(QImage::Format_RGB32);
  ScaleBackground();
  scrollX_ = scrollY_ = 0;
  movingRight_ = true;
  // Starting upwards at offset 0, the first step just turns the direction, so vertical drift
  // begins one step after horizontal drift.
  movingDown_ = false;
  lastScrollMs_ = 0;
  frame_ = QImage();
  update();
}

void TKarForm::ScaleBackground() {
  background_ = QImage();
  if (backgroundUnscaled_.isNull() || width() <= 0 || height() <= 0) return;
  // Drifting needs a picture larger than the window; a smaller one is stretched.
  if (!scroll_ || backgroundUnscaled_.width() < width() || backgroundUnscaled_.height() < height())
    background_ = backgroundUnscaled_.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  else
    background_ = backgroundUnscaled_;
}

void TKarForm::DriftStep(double ms) {
  // At most one step is taken per call; a long gap between calls is not made up by a larger jump.
  if (ms - lastScrollMs_ <= kKarDriftPeriodMs || background_.isNull()) return;
  // Reaching an edge costs one step to turn round. With a room of 2 the offset runs 0, 1, 2, 2, 1,
  // 0, 0, 1.
  const auto step = [](int& offset, bool& forward, int room) {
    if (forward) {
      if (offset >= room) forward = false;
      else ++offset;
    } else {
      if (offset <= 0) forward = true;
      else --offset;
    }
    offset = std::clamp(offset, 0, std::max(room, 0));
  };
  // The room is the hidden part of the picture: 800 pixels in a window 600 wide leave offsets 0 to
  // 200. A stretched picture has room 0 and stands still.
  step(scrollX_, movingRight_, background_.width() - width());
  step(scrollY_, movingDown_, background_.height() - height());
  lastScrollMs_ = ms;
}

void TKarForm::Compose() {
  const TCdgDecoder& d = Player.Decoder;
  QImage visible(kCdgVisibleWidth, kCdgVisibleHeight, QImage::Format_RGB32);
  const bool background = BackgroundShown();
  // The mask keeps the index within the 16 colours of the table.
  TCdgColour outline = d.Colours[static_cast<size_t>(d.MemoryPreset & 15)];
  outline.Green ^= 1;  // looks the same, but is not taken for background
  for (int y = 0; y < kCdgVisibleHeight; ++y) {
    auto* line = reinterpret_cast<QRgb*>(visible.scanLine(y));
    for (int x = 0; x < kCdgVisibleWidth; ++x) {
      // The CD+G picture has a border one tile wide, 6 by 12 pixels, so the visible part starts at
      // (6, 12) before the scroll offsets are added.
      const int sx = x + 6 + d.HOffset, sy = y + 12 + d.VOffset;
      if (background && border_ && d.OutlinedAt(sx, sy)) line[x] = Rgb(outline);
      else line[x] = Rgb(d.Colours[d.Pixel(sx, sy) & 15]);
    }
  }
  // Fast scaling copies pixels unchanged. Smooth scaling would blend colours, and the exact
  // comparison with the keys below would miss the edges.
  frame_ = visible.scaled(size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
  if (!background) return;
  // Keys are compared by colour value, not by table index, so another table entry of the same
  // colour also lets the picture through. Equal keys do no harm.
  QRgb keys[3];
  int n = 0;
  keys[n++] = Rgb(d.Colours[static_cast<size_t>(d.MemoryPreset & 15)]);
  keys[n++] = Rgb(d.Colours[static_cast<size_t>(d.BorderPreset & 15)]);
  if (d.Transparent >= 0) keys[n++] = Rgb(d.Colours[static_cast<size_t>(d.Transparent & 15)]);
  for (int y = 0; y < frame_.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(frame_.scanLine(y));
    const int by = std::clamp(y + scrollY_, 0, background_.height() - 1);
    const auto* bg = reinterpret_cast<const QRgb*>(background_.constScanLine(by));
    for (int x = 0; x < frame_.width(); ++x)
      if (std::find(keys, keys + n, line[x]) != keys + n) line[x] = bg[std::clamp(x + scrollX_, 0, background_.width() - 1)];
  }
}

void TKarForm::DrawKarPB(double ms) {
  if (!Player.IsOpen()) return;
  // Remembered so that the end or a read error is reported once, on the call that reaches it.
  const bool wasAtEnd = Player.AtEnd;
  const bool inStep = Player.Advance(ms);
  if (Player.AtEnd && !wasAtEnd) {
    if (Player.ReadError != 0) {
      // The graphics decoded so far stay; the file is named with the system's reason.
      ErrorStringMessageBox(Player.FileName() + ": " + std::strerror(Player.ReadError));
    } else {
      std::fputs("Reached end of file\n", stderr);
    }
  }
  const bool drift = BackgroundShown() && scroll_;
  // Drift comes before Compose so that a new frame uses the new offsets.
  if (drift) DriftStep(ms);
  // Drifting redraws after more than 50 ms, otherwise after more than 1000 / 15, about 67 ms.
  const double period = drift ? kKarDriftPeriodMs : 1000.0 / kKarMaxScreenUpdatesPerSec;
  if (!inStep) {
    if (!Player.Decoder.ColourTableLoaded && !frame_.isNull()) {
      frame_ = QImage();
      update();
    }
    return;
  }
  // A position that went backwards also forces a frame, since the time difference would be
  // negative and not exceed the period.
  if (ms == 0 || frame_.isNull() || ms < lastScreenMs_ || ms - lastScreenMs_ > period) {
    Compose();
    lastScreenMs_ = ms;
    update();
  }
}

void TKarForm::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (frame_.isNull() || frame_.size() != size()) {
    // Without colours yet: the window's own face.
    if (frame_.isNull() || !Player.Decoder.ColourTableLoaded) {
      p.fillRect(rect(), palette().button());
      return;
    }
  }
  p.drawImage(QPoint(0, 0), frame_);
}

void TKarForm::resizeEvent(QResizeEvent* e) {
  TVXForm::resizeEvent(e);
  // The background must fit the new size before Compose reads it, and the offsets restart because
  // the room for drifting has changed.
  ScaleBackground();
  scrollX_ = scrollY_ = 0;
  if (Player.Decoder.ColourTableLoaded) Compose();
  const QRect g = geometry();
  MainOptions.SetInt32(KarOpt::KarFormLeft, g.left());
  MainOptions.SetInt32(KarOpt::KarFormTop, g.top());
  MainOptions.SetInt32(KarOpt::KarFormWidth, g.width());
  MainOptions.SetInt32(KarOpt::KarFormHeight, g.height());
}

void TKarForm::closeEvent(QCloseEvent* e) {
  // A move without a resize is stored here; resizeEvent stores the rest.
  const QRect g = geometry();
  MainOptions.SetInt32(KarOpt::KarFormLeft, g.left());
  MainOptions.SetInt32(KarOpt::KarFormTop, g.top());
  MainOptions.SetInt32(KarOpt::KarFormWidth, g.width());
  MainOptions.SetInt32(KarOpt::KarFormHeight, g.height());
  if (Closing) Closing(this);
  e->accept();
  hide();
}

}  // namespace vx

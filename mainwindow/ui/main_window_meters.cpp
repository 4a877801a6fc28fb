#include "mainwindow/ui/main_window_meters.h"

#include <QRegularExpression>

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QStatusBar>
#include <QToolBar>
#include <QEvent>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "audio/base/audio_module.h"
#include "audioengine/level_queue.h"
#include "mainwindow/ui/led_meters.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/services_install.h"
#include "mainwindow/ui/tool_bars.h"
#include "song/shared_globals.h"

namespace vx {

namespace {

int64_t MeterNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

TLoadCaption::TLoadCaption(QWidget* parent) : QLabel(parent) {
  setObjectName("CPUPanel");
  setMinimumWidth(150);
  connect(&Timer, &QTimer::timeout, this, [this] { UpdateProcessorMeter(); });
  // The first sample soon after the start, then one a second (the meter's
  // own pace; a little over, so no call comes before it is due).
  Timer.start(100);
}

void TLoadCaption::UpdateProcessorMeter() {
  if (Timer.interval() != 1010) Timer.start(1010);
  std::string caption;
  double total = 0;
  if (!Meter.Update(MeterNowMs(), ReadProcessTimes(), ReadSystemTimes(), caption, total)) return;
  ShownTotal = total;
  const uint32_t c = LoadCaptionColour(total);
  const QString text = QString::fromStdString(caption);
  const QString colour = QStringLiteral("#%1").arg(c, 6, 16, QLatin1Char('0'));
  const bool recoloured = colour != shownColour_;
  shownColour_ = colour;
  setText(text);
  if (recoloured) setStyleSheet(QStringLiteral("QLabel { color: %1; background: black; padding: 0 4px; }").arg(colour));
  if (Copy) {
    // The tool bar's panel is small: the two loads in whole percents on two
    // short lines ("CPU 100.0%" would wrap to a third), the whole caption in
    // the hint.
    static const QRegularExpression kLoads(QStringLiteral(R"(VX:\s*([\d.]+)%.*Total:\s*([\d.]+)%)"));
    const QRegularExpressionMatch m = kLoads.match(text);
    const auto whole = [](const QString& n) { return QString::number(std::lround(n.toDouble())) + '%'; };
    Copy->setText(m.hasMatch() ? QStringLiteral("VX %1\nCPU %2").arg(whole(m.captured(1)), whole(m.captured(2))) : text);
    Copy->setToolTip(text);
    if (recoloured || Copy->styleSheet().isEmpty())
      Copy->setStyleSheet(QStringLiteral("QLabel { color: %1; background: black; }").arg(colour));
  }
}

void UpdateMeterPorts() {
  if (!Song.TrackVars) return;
  const int32_t t = Song.TrackVars->CurrentTrack;
  const int32_t port = t >= 1 && t <= 96 ? Song.TrackVars->Port[t] : 1;
  LevelQueueVars.OutputMeterPort.store(MeterPortFor(port, AudioMod.AudioOutputPortCount.load()), std::memory_order_relaxed);
  LevelQueueVars.InputMeterPort.store(MeterPortFor(port, AudioMod.AudioInputPortCount.load()), std::memory_order_relaxed);
}

void InstallMainWindowMeters(TMainForm& form) {
  // Made hidden on the form; PlaceMainWindowMeters moves them onto the tool bars.
  form.HorzVUMeterFrame1 = new THorzVUMeterFrame("HorzVUMeterFrame1", &form);
  form.HorzVUMeterFrame2 = new THorzVUMeterFrame("HorzVUMeterFrame2", &form);
  form.HorzVUMeterFrame1->setToolTip(QObject::tr("Audio output level"));
  form.HorzVUMeterFrame2->setToolTip(QObject::tr("Audio input level"));
  form.HorzVUMeterFrame1->hide();
  form.HorzVUMeterFrame2->hide();
  new TLevelMeters(&form, form.HorzVUMeterFrame1, form.HorzVUMeterFrame2);
  // The meters follow the current track's port from the next block on (the
  // meters' timer keeps them following).
  UpdateMeterPorts();
  auto* load = new TLoadCaption(&form);
  form.statusBar()->addPermanentWidget(load);
}

namespace {

// Keeps the meters beside the levels panel's "Input" and "Output" labels at
// the place and width the transport bar's width class gives them.
class TMeterPlacer : public QObject {
 public:
  TMeterPlacer(TMainForm& form, QWidget* panel) : QObject(panel), form_(form), panel_(panel) {
    panel->installEventFilter(this);
    Place();
  }
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == panel_ && (e->type() == QEvent::Resize || e->type() == QEvent::Show)) Place();
    return QObject::eventFilter(watched, e);
  }
  void Place() {
    if (!form_.ToolBars) return;
    const TTransportBarLayout& t = form_.ToolBars->TransportLayout;
    const int width = std::max(60, t.VUFrameWidth);
    // Input on the upper row (Label17), output on the lower (Label18); rows
    // of 18 pixels from 6 and 30.
    const struct {
      THorzVUMeterFrame* Frame;
      int RowTop;
    } rows[] = {{form_.HorzVUMeterFrame2, 6}, {form_.HorzVUMeterFrame1, 30}};
    for (const auto& r : rows) {
      if (!r.Frame) continue;
      const int h = r.Frame->height();
      r.Frame->setGeometry(t.VUFrameLeft, r.RowTop + (18 - h) / 2, width, h);
      r.Frame->show();
    }
  }

 private:
  TMainForm& form_;
  QWidget* panel_;
};

}  // namespace

void PlaceMainWindowMeters(TMainForm& form) {
  if (QWidget* panel = form.LevelsPanel()) {
    form.HorzVUMeterFrame1->setParent(panel);
    form.HorzVUMeterFrame2->setParent(panel);
    new TMeterPlacer(form, panel);
  }
  auto* caption = form.findChild<TLoadCaption*>("CPUPanel");
  if (QWidget* cpu = form.LoadMeterPanel(); cpu && caption) {
    // The panel is small: the caption wraps in a small font.
    auto* copy = new QLabel(cpu);
    copy->setObjectName("CPUPanel2Caption");
    copy->setWordWrap(true);
    copy->setAlignment(Qt::AlignCenter);
    QFont f = copy->font();
    f.setPixelSize(7);
    copy->setFont(f);
    auto* fill = new QHBoxLayout(cpu);
    fill->setContentsMargins(1, 1, 1, 1);
    fill->addWidget(copy);
    caption->Copy = copy;
  }
}

}  // namespace vx

#include "mainwindow/ui/main_window_meters.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QStatusBar>
#include <QToolBar>
#include <chrono>

#include "audio/engine/audio_module.h"
#include "audio/engine/devices/level_queue.h"
#include "core/shared_globals.h"
#include "mainwindow/ui/led_meters.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/services_install.h"

namespace vx {

namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

TLevelsPanel::TLevelsPanel(QWidget* parent) : QFrame(parent) { setObjectName("LevelsPanel"); }

void TLevelsPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QLinearGradient g(0, 0, 0, height());
  g.setColorAt(0, QColor(0xE8, 0xE6, 0xE6));  // 0xE6E6E8 in blue-green-red order
  g.setColorAt(1, QColor(0xCA, 0xCA, 0xCA));
  p.fillRect(rect(), g);
  p.setPen(Qt::black);
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

TLoadCaption::TLoadCaption(QWidget* parent) : QLabel(parent) {
  setObjectName("CPUPanel");
  setMinimumWidth(150);
  connect(&Timer, &QTimer::timeout, this, [this] { UpdateProcessorMeter(); });
  Timer.start(100);
}

void TLoadCaption::UpdateProcessorMeter() {
  std::string caption;
  double total = 0;
  if (!Meter.Update(NowMs(), ReadProcessTimes(), ReadSystemTimes(), caption, total)) return;
  ShownTotal = total;
  const uint32_t c = LoadCaptionColour(total);
  setText(QString::fromStdString(caption));
  setStyleSheet(QStringLiteral("QLabel { color: #%1; background: black; padding: 0 4px; }")
                    .arg(c, 6, 16, QLatin1Char('0')));
}

void UpdateMeterPorts() {
  if (!TrackVars) return;
  const int32_t t = TrackVars->CurrentTrack;
  const int32_t port = t >= 1 && t <= 96 ? TrackVars->Port[t] : 1;
  OutputMeterPort.store(MeterPortFor(port, AudioOutputPortCount.load()), std::memory_order_relaxed);
  InputMeterPort.store(MeterPortFor(port, AudioInputPortCount.load()), std::memory_order_relaxed);
}

void InstallMainWindowMeters(TMainForm& form) {
  auto* panel = new TLevelsPanel(&form);
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(3, 3, 3, 3);
  row->setSpacing(3);
  form.HorzVUMeterFrame1 = new THorzVUMeterFrame("HorzVUMeterFrame1", panel);
  form.HorzVUMeterFrame2 = new THorzVUMeterFrame("HorzVUMeterFrame2", panel);
  form.HorzVUMeterFrame1->setToolTip(QObject::tr("Audio output level"));
  form.HorzVUMeterFrame2->setToolTip(QObject::tr("Audio input level"));
  form.HorzVUMeterFrame1->setFixedWidth(100);
  form.HorzVUMeterFrame2->setFixedWidth(100);
  row->addWidget(form.HorzVUMeterFrame1);
  row->addWidget(form.HorzVUMeterFrame2);
  if (form.TransportBar) {
    form.TransportBar->addSeparator();
    form.TransportBar->addWidget(panel);
  }
  new TLevelMeters(&form, form.HorzVUMeterFrame1, form.HorzVUMeterFrame2);
  // The meters follow the current track's port from the next block on.
  auto* ports = new QTimer(&form);
  QObject::connect(ports, &QTimer::timeout, &form, [] { UpdateMeterPorts(); });
  ports->start(30);
  auto* load = new TLoadCaption(&form);
  form.statusBar()->addPermanentWidget(load);
}

}  // namespace vx

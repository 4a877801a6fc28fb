#pragma once
// The main window's level meters on their panel, and the processor-load
// caption. InstallMainWindowMeters (services_install.h) places them.
#include <QFrame>
#include <QLabel>
#include <QTimer>

#include "mainwindow/cpu_load.h"

namespace vx {

// The panel behind the two level meters: a grey vertical gradient in a black frame.
class TLevelsPanel : public QFrame {
 public:
  explicit TLevelsPanel(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* e) override;
};

// The processor-load caption: sampled by the timer at most once a second.
class TLoadCaption : public QLabel {
 public:
  explicit TLoadCaption(QWidget* parent);
  // One tick: samples when a second has passed and shows the caption.
  void UpdateProcessorMeter();
  TProcessorLoadMeter Meter;
  QTimer Timer;
  // The last total shown (its colour follows it).
  double ShownTotal = 0;
};

// The meter ports follow the current track's port, limited to the ports open.
void UpdateMeterPorts();

}  // namespace vx

#pragma once
// The main window's level meters and the processor-load caption.
// InstallMainWindowMeters (services_install.h) makes them; once the tool bars
// exist PlaceMainWindowMeters puts them on their panels.
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include "mainwindow/cpu_load.h"

namespace vx {

class TMainForm;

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
  // The tool bar's copy of the caption (in the utilities group), when placed.
  QPointer<QLabel> Copy;

 private:
  QString shownColour_;  // style sheets are set only when the colour changes
};

// Moves the meters onto the tool bars' levels panel beside their "Input" and
// "Output" labels and the caption's copy onto the load-meter panel; run once
// the tool bars exist.
void PlaceMainWindowMeters(TMainForm& form);

// The meter ports follow the current track's port, limited to the ports open.
void UpdateMeterPorts();

}  // namespace vx

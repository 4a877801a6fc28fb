#pragma once
// The Tempo Calculator: which tempo makes a number of bars last a number of
// seconds (and how many bars a tempo gives). It changes nothing in the song.
#include <QDialog>

class QDoubleSpinBox;

namespace vx {

// Set while one field's handler writes another, so that handlers do not re-enter.
extern bool TempoCalcUpdating;

// Both use the song's first meter and the resolution.
double CalcTempoFromLength(double seconds, double bars);
double CalcBarsFromTempo(double seconds, double bpm);

class TTempoCalcDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TTempoCalcDialog(QWidget* owner = nullptr);
  QDoubleSpinBox* LengthSpinEdit;
  QDoubleSpinBox* BarsSpinEdit;
  QDoubleSpinBox* TempoSpinEdit;
  double OldLength = 0;

  void LengthSpinEditPropertiesEditValueChanged();
  void BarsSpinEditPropertiesChange();
  void TempoSpinEditPropertiesChange();
};

void RunTempoCalculator();

}  // namespace vx

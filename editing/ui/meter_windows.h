#pragma once
// The Meter Map window (one line per meter change; insert, delete, change) and
// the "Meter Event" dialog it and the main window's meter controls use.
#include <QWidget>
#include <cstdint>

#include <vector>

#include "core/ui/vx_form.h"
#include "editing/meter_edits.h"
#include "editing/ui/map_list_window.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

namespace vx {

struct TMeterWindows {
  // The dialog's results: internal measure, numerator, denominator and its index.
  uint16_t MeterDialogMeasure = 1;
  uint8_t MeterDialogNumerator = 4;
  uint8_t MeterDialogDenominator = 4;
  uint8_t MeterDialogDenominatorIndex = 2;
};
extern TMeterWindows MeterWins;

class TMETEREVENT : public TVXForm {
  Q_OBJECT
 public:
  // insertMode also asks for the measure.
  TMETEREVENT(QWidget* owner, bool insertMode);
  QLabel* Atmeasure;
  QLineEdit* EditID101;
  QLineEdit* EditID103;
  QComboBox* ComboBoxID105;
  QGroupBox* MeterGroup = nullptr;
  void accept() override;

 private:
  bool insertMode_;
};

// Edits the meter in force at the play position; no undo level.
void RunMeterEventDialog();

class TMeterWindow : public TMapListWindow {
  Q_OBJECT
 public:
  explicit TMeterWindow(QWidget* parent = nullptr);

  QPushButton* PB1;  // &Ins
  QPushButton* PB2;  // &Del
  QPushButton* PB3;  // &Change

  void FillMeterListBox();
  void ChaseCurrentMeterTime();
  void MeterAddEditScreen(bool insertMode);
  void DeleteCurrentMeter();

 protected:
  void Refill() override { FillMeterListBox(); }
  void ChaseLineTime() override { ChaseCurrentMeterTime(); }
  void Command(int command) override;

 private:
  void Notify();
  // The selected line (the cursor moved to its bar), nil when none.
  const TMeterLine* SelectedLine();
  std::vector<TMeterLine> lines_;
};

}  // namespace vx

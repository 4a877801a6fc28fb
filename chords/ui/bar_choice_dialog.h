#pragma once
// The bar chooser: a small modeless dialog that asks for one bar number,
// typed or picked by a click on a bar of the chord sheet. Its caller waits
// in an event loop until the dialog has gone and then reads ChosenBar.
#include <cstdint>

#include "core/ui/vx_form.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace vx {

class TBARCHOICEDLG : public TVXForm {
  Q_OBJECT
 public:
  explicit TBARCHOICEDLG(QWidget* owner = nullptr);
  int32_t TheMin = 0;
  int32_t TheMax = 0;
  QLabel* LabelID100;
  QLabel* Bar;
  QLineEdit* EditID201;
  QPushButton* OK;
  QPushButton* Cancel;

  // Cancel: not waiting any more, and closed.
  void reject() override;

 protected:
  // The close test: with OK the number must lie in TheMin..TheMax, else the
  // dialog stays open.
  void closeEvent(QCloseEvent* e) override;
};

struct TBarChoiceState {
  // In: the number the edit starts with; out: the number accepted.
  int32_t ChosenBar = 0;
  // 0 not waiting, 1 waiting for a chorus begin, 2 for another bar.
  uint8_t BarChoiceMode = 0;
  bool BarChoiceOK = false;
  bool BarChoiceClosed = true;
  TBARCHOICEDLG* BarChoiceDialog = nullptr;
};
extern TBarChoiceState BarChoice;

// Runs the chooser and returns when it has gone; the result is in ChosenBar
// (unchanged when cancelled).
void RunChordSheetBarChoice(bool chorusBegin, int32_t minimum, int32_t maximum);
// Whether a click in the chord sheet fills the chooser now, and the filling:
// the number goes into the edit and the dialog tries to close with OK.
bool BarChoiceWaiting();
void FillBarChoice(int32_t shownBar);

}  // namespace vx

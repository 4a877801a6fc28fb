#pragma once
// The MIDI Driver Setup dialog: which MIDI input and output devices are
// opened, the output devices' port order, the engine's timer period and the
// synth latency delays. OK opens the chosen devices before the dialog closes.
#include "core/ui/vx_form.h"
#include "settings/driver_setup.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace vx {

class TDRIVERS : public TVXForm {
  Q_OBJECT
 public:
  explicit TDRIVERS(QWidget* owner = nullptr);

  QLabel* InputDriversLabel;
  QListWidget* ListBoxID101;
  QLabel* OutputDriversLabel;
  QListWidget* ListBoxID102;
  QPushButton* MoveToTop;
  QLineEdit* EditID103;
  QLineEdit* OutputDelayEdit;
  QLineEdit* AudioDelayEdit;
  QPushButton* LatencyAdjustBtn;
  QComboBox* DxiCombo;
  QLineEdit* Edit1;
  QCheckBox* ReRouteCheckbox;
  bool Initialized = false;

  // Moves the selected output devices to the top; answers how many.
  int MoveSelectedToTop();
  void accept() override;
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FillOutputList(const std::vector<std::string>& items, int selectedCount);
  void DxiComboChange(int index);
  void ShowDelays();
  void ShowTrim();
  TPortSetupSnapshot before_;
  bool portsTouched_ = false;  // a refused OK changed the open ports
};

// Shows the dialog modally, then the latency questions, writes the settings
// file and (not at start-up) reopens the ports it lists; true after OK.
bool ShowMidiDriverSetup(bool atStartup);

}  // namespace vx

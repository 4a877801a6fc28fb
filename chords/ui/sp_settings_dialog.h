#pragma once
// "Bar Settings for Selfparts Development": the Selfpart flags and riff
// markers of one bar, and each flag for a typed list of bars. Every change is
// stored in the song's bar changes at once.
#include <cstdint>

#include "core/ui/vx_form.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vx {

constexpr int kSelfpartFlagCount = 11;

class TSPSettingsDialog : public TVXForm {
  Q_OBJECT
 public:
  explicit TSPSettingsDialog(QWidget* owner = nullptr);

  QLabel* Label1;
  QComboBox* ComboBox1;  // bar
  QLabel* Label2;
  QComboBox* ComboBox2;  // chorus
  QCheckBox* Flags[kSelfpartFlagCount];
  QLineEdit* Ranges[kSelfpartFlagCount];
  QPushButton* RangeUpdates[kSelfpartFlagCount];
  QGroupBox* GroupBox1;
  QLineEdit* Positions[4];
  QComboBox* Types[4];
  QPushButton* Deletes[4];
  QPushButton* MarkerUpdates[4];

  void DisplaySettings();
  void GetSettings();
  // Applies every range row the user has typed in since it was shown.
  void ApplyRanges();
  void accept() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool displaying_ = false;
  bool warned_ = false;
};

struct TSpSettingsDialogVars {
  // The bar shown (as the user numbers bars) and the chorus chosen (0 none);
  // both live on between showings.
  int32_t SPCurrentBar = 1;
  int32_t SPChosenChorus = 0;
};
extern TSpSettingsDialogVars SpSettingsDialogVars;

// Shows the dialog for the bar (counted from 1); true when closed with OK.
bool RunSPSettingsDialog(QWidget* owner, int32_t bar);

}  // namespace vx

#pragma once
// "Settings for Bar": one bar's key change and the repeat section that starts
// at it, with "Reset Bar", "Reset All Bars" and the bar's Selfpart settings.
// Changes are stored in the song's bar changes at once; Cancel puts the bar's
// record (and the list as it was before the first "Reset All Bars") back.
#include <cstdint>
#include <memory>

#include "core/ui/vx_form.h"
#include "song/bar_changes.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vx {

class TBarSettingsDialog : public TVXForm {
  Q_OBJECT
 public:
  explicit TBarSettingsDialog(int32_t bar, QWidget* owner = nullptr);

  int32_t TheBar;
  TBarChangeRec OriginalData{};
  std::unique_ptr<TBCSortableList> SavedBarChanges;
  int32_t RepeatNumBars = 0;
  int32_t NumRepeats = 1;

  QLabel* Key;
  QComboBox* ComboBoxID105;
  QLabel* Label1;
  QLineEdit* Edit1;
  QLabel* Label2;
  QLabel* Label3;
  QLineEdit* Edit2;
  QPushButton* Button4;  // Reset Bar
  QPushButton* Button5;  // Reset All Bars
  QPushButton* Button6;  // Selfparts

  void Redraw();
  void accept() override;
  void reject() override;
};

// The open dialog, or nullptr.
extern TBarSettingsDialog* BarSettingsDialog;

// Shows the dialog for the bar (counted from 1) and waits for it; an open
// one is brought to the front instead. Afterwards the last key change bar is
// recomputed and the windows refreshed.
void RunBarSettingsDialog(int32_t bar);

}  // namespace vx

#pragma once
// The "Delete Chords" dialog: a From and a Thru bar whose chords go, and the
// menu command that runs it under one undo level.
#include "core/ui/vx_form.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace vx {

class TDELETECHORDS : public TVXForm {
  Q_OBJECT
 public:
  explicit TDELETECHORDS(QWidget* owner = nullptr);
  static constexpr int kHelpContext = 49262;
  QLabel* DeleteFromBar;
  QLabel* DeleteThruBar;
  QLineEdit* MemoID101;
  QLineEdit* MemoID102;
  void accept() override;
};

// Shows the dialog for the bars of From and Thru; on OK opens the undo level
// and deletes the chords. True when chords were deleted.
bool RunDeleteChordsDialog(QWidget* owner = nullptr);

}  // namespace vx

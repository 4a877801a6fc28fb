#pragma once
// The "Align Music to Click Track" dialog: the click track and whether the
// tempo changes go in per bar or per beat, then the alignment itself.
#include <cstdint>

#include "core/ui/vx_form.h"

class QComboBox;
class QLineEdit;

namespace vx {

struct TAlignDialogVars {
  // The click track the dialog proposes (kept between uses) and the track the
  // alignment treats (0 = all tracks).
  int32_t AlignClickTrackChoice = 0;
  int32_t AlignTrackToAlign = 0;
};
extern TAlignDialogVars AlignDialogVars;

class TALIGNTOCLICKTRACK : public TVXForm {
  Q_OBJECT
 public:
  explicit TALIGNTOCLICKTRACK(QWidget* owner);
  QLineEdit* MemoID102;
  QComboBox* ComboBox1;
  void accept() override;
};

// Proposes a click track, asks, aligns and refreshes the windows.
void RunAlignToClickTrackDialog();

}  // namespace vx

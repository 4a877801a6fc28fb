#pragma once
// The Swap Tracks dialog and its command.
#include <cstdint>

#include "core/ui/vx_form.h"

class QLineEdit;

namespace vx {

// The two track numbers the dialog shows (1 and 2 at start).
extern int32_t SwapTrackA, SwapTrackB;

class TSwapTracksForm : public TVXForm {
  Q_OBJECT
 public:
  explicit TSwapTracksForm(QWidget* owner);
  QLineEdit* Edit1;
  QLineEdit* Edit2;
  void accept() override;
};

// Track > Swap Tracks: nothing while the transport runs; OK swaps the two
// tracks and their audio partners. True when tracks were swapped.
bool RunSwapTracksDialog();

}  // namespace vx

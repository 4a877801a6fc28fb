#pragma once
// "Beat Resolution": how finely one beat of a track is notated, for the
// treble and the bass staff. The dialog shows the stored controller values
// (38 and 39, the two five-division variants, show as 33 and 34) and takes
// 1..34 back.
#include <cstdint>

#include "core/ui/vx_form.h"

class QLineEdit;

namespace vx {

struct TBeatResolution {
  // The working values shared by the staff window's beat edit and the dialog.
  uint8_t BeatResTreble = 4;
  uint8_t BeatResBass = 4;
  uint8_t BeatResSong = 4;
};
extern TBeatResolution BeatRes;

class TBEATRESOLUTION : public TVXForm {
  Q_OBJECT
 public:
  explicit TBEATRESOLUTION(QWidget* owner);
  int32_t TrebleVal = 0;
  int32_t BassVal = 0;
  QLineEdit* MemoID217 = nullptr;
  QLineEdit* MemoID222 = nullptr;

  void done(int result) override;
};

// Shows the dialog modally; true after OK (BeatResTreble and BeatResBass hold the values).
bool RunBeatResolutionDialog(QWidget* owner);

}  // namespace vx

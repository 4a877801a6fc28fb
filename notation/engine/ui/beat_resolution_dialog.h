#pragma once
// "Beat Resolution": how finely one beat of a track is notated, for the
// treble and the bass staff. The dialog shows the stored controller values
// (38 and 39, the two five-division variants, show as 33 and 34) and takes
// 1..34 back.
#include <cstdint>

#include "core/ui/vx_form.h"

class QPlainTextEdit;

namespace vx {

// The working values shared by the staff window's beat edit and the dialog.
extern uint8_t BeatResTreble;
extern uint8_t BeatResBass;
extern uint8_t BeatResSong;
// The divisions per beat the notation options set for the song (1..16).
extern uint8_t SongNotationResolution;

class TBEATRESOLUTION : public TVXForm {
  Q_OBJECT
 public:
  explicit TBEATRESOLUTION(QWidget* owner);
  int32_t TrebleVal = 0;
  int32_t BassVal = 0;
  QPlainTextEdit* MemoID217 = nullptr;
  QPlainTextEdit* MemoID222 = nullptr;

  void done(int result) override;
};

// Shows the dialog modally; true after OK (BeatResTreble and BeatResBass hold the values).
bool RunBeatResolutionDialog(QWidget* owner);

}  // namespace vx

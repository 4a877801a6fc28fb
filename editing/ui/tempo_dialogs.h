#pragma once
// The "Tempo Event" dialog (one tempo, with its time when it is a new change)
// and the "Fill Tempo Changes" dialog (a start and end tempo over a range),
// with the options they keep while the program runs.
#include <cstdint>

#include "song/ui/range_forms.h"

class QCheckBox;
class QLineEdit;

namespace vx {

struct TTempoDialogState {
  bool TempoStretchAudio = true;          // initially true
  bool TempoAdjustProportionally = true;  // initially true
  bool TempoClearOthers = false;           // initially false
  int32_t FillStartTempo = 100, FillEndTempo = 120;  // BPM 1..500
};
extern TTempoDialogState TempoDlgs;

extern int32_t FillFrom, FillThru;            // ticks

class TTEMPOEVENT : public TMyForm2 {
  Q_OBJECT
 public:
  // newEvent also asks for the time (into DialogFrom); offerClear shows
  // "Clear out all existing tempos".
  TTEMPOEVENT(QWidget* owner, bool showSMPTE, bool newEvent, bool anyAudio, bool offerClear = false);

  bool NewEvent;
  double Tempo = 0;
  QLineEdit* MemoID107;
  QCheckBox* CheckBox1;  // Stretch Audio
  QCheckBox* CheckBox2;  // Adjust all tempos proportionally
  QCheckBox* CheckBox3;  // Clear out all existing tempos

  void accept() override;
};

class TFILLTEMPO : public TMyForm {
  Q_OBJECT
 public:
  explicit TFILLTEMPO(QWidget* owner);
  QLineEdit* MemoID101;
  QLineEdit* MemoID102;
  void accept() override;
};

// The tempo dialog without a time: the entered tempo on OK, else the current one.
double RunTempoEventDialog();
// The dialog for a new or changed tempo change of the Tempo Map window: on OK
// the tempo, DialogFrom (new events) and the two box states.
bool RunTempoChangeDialog(bool newEvent, double& tempo, bool& stretchAudio, bool& adjustAll);
// The fill dialog from DialogFrom..DialogThru; on OK the kept fill values.
bool RunFillTempoDialog(int32_t& from, int32_t& thru, int32_t& startTempo, int32_t& endTempo);

}  // namespace vx

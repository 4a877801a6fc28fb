#pragma once
// The "SMPTE " dialog: times shown as measure:beat:tick or SMPTE, the SMPTE
// format, and the SMPTE offset (the song time of tick 0).
#include "core/ui/vx_form.h"

class QLineEdit;
class QRadioButton;

namespace vx {

class TSMPTE : public TVXForm {
  Q_OBJECT
 public:
  explicit TSMPTE(QWidget* owner);
  QRadioButton* Normal;
  QRadioButton* SMPTE;
  QRadioButton* Frame;         // 24
  QRadioButton* Frame1;        // 25
  QRadioButton* FrameDrop;     // 30 drop
  QRadioButton* FrameNondrop;  // 30 non-drop
  QLineEdit* MemoID205;        // hours
  QLineEdit* MemoID207;        // minutes
  QLineEdit* MemoID209;        // seconds
  QLineEdit* MemoID211;        // frames
  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;
};

// Modal; after OK the offset follows the drop-frame rule, the frame rate and
// offset in frames are set, the position displays show the new times and the
// song counts as changed.
bool ShowSMPTEDialog();

}  // namespace vx

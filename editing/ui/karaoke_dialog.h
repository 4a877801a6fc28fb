#pragma once
// "Convert Tracks to Karaoke File (.KAR)": the six source tracks of the
// karaoke positions, the remap itself and, from the menu, Save As .KAR.
#include <array>

#include "core/ui/vx_form.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vx {

class TRemapKarDlg : public TVXForm {
  Q_OBJECT
 public:
  // saveAsKar runs Save As for a .KAR file; nil hides the button.
  TRemapKarDlg(QWidget* owner, bool fromMenu, bool (*saveAsKar)());
  QPlainTextEdit* MemoID101;
  std::array<QLineEdit*, 6> TrackEdits{};
  QPushButton* ReMapNOW;
  QPushButton* SaveAsKAR;
  QPushButton* Close;
  QPushButton* Cancel;
  QPushButton* Help;
  // Reads the six edits into KarTrackMap (empty = 0, else 0..48); false
  // after the number entry's message.
  bool ValidateEditControls();
  void accept() override;

 private:
  void ReMapNowClick();
  bool (*saveAsKar_)();
};

// From the menu (fromMenu) "Cancel Save" is hidden; from Save As the Save As
// button is. True when the dialog ends with OK.
bool RunRemapKarDialog(bool fromMenu, bool (*saveAsKar)() = nullptr);

}  // namespace vx

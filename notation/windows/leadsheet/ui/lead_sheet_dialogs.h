#pragma once
// The lead sheet's dialogs: the memo (TLeadSheetMemoDlg), the Lead Sheet
// Options (TLeadSheetOptionsForm) and its Margins (TLSMARGINS). The settings are
// program-wide: staves per page and the margins in the options record, the
// notation size in the notation section of the settings file.
#include <cstdint>

#include "core/ui/vx_form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vx {

class TLeadSheetMemoDlg : public TVXForm {
  Q_OBJECT
 public:
  explicit TLeadSheetMemoDlg(QWidget* owner);
  QPushButton* Button1;
  QLabel* Label1;
  QPlainTextEdit* Memo1;
  QLabel* Label2;
  QPushButton* OK;
  QPushButton* Cancel;
  void Button1Click();

 protected:
  void done(int r) override;
};

// Runs the memo dialog. OK makes the text the memo (a changed memo marks the
// song modified); Cancel and the close box keep the memo as it was.
void RunLeadSheetMemoDialog(QWidget* owner);

// Lead-sheet notation size as the dialog shows it (percent of 33), and back.
double LeadSheetFontPercent(uint8_t size);
uint8_t LeadSheetFontSizeOfPercent(double percent);

class TLeadSheetOptionsForm : public TVXForm {
  Q_OBJECT
 public:
  explicit TLeadSheetOptionsForm(QWidget* owner);
  QComboBox* SizeCombo;
  QLineEdit* EditID116;  // staves per page
  QLineEdit* FontSizeEdit;
  QLineEdit* EditID108;  // bars per line
  QCheckBox* ShowTitleCheckBox;
  QPushButton* Margins;
  QPushButton* OK;
  QPushButton* Cancel;
  bool ValidateDialog();
  void SizeComboChange(int index);

 protected:
  void done(int r) override;
};

struct TLeadSheetPreset {
  int Message;
  uint8_t FontSize;  // 0: unchanged
  uint8_t Staves;
};
extern const TLeadSheetPreset LeadSheetPresets[9];

class TLSMARGINS : public TVXForm {
  Q_OBJECT
 public:
  explicit TLSMARGINS(QWidget* owner);
  QLineEdit* EditID101;  // left
  QLineEdit* EditID102;  // right
  QLineEdit* EditID105;  // minimum staff distance
  QLineEdit* EditID103;  // extra bottom
  QLineEdit* EditID104;  // extra top

 protected:
  void done(int r) override;
};

// True when the Lead Sheet Options closed with OK.
bool RunLeadSheetOptions(QWidget* owner);

}  // namespace vx

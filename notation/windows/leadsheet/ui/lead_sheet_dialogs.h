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

class TLeadSheetWindow;

// The Lead Sheet Options: the tracks the window shows with each track's
// clefs and tablature, the page settings of the window, and the notation
// settings it shares with the Print Options. Values are stored as they are
// read, so Cancel keeps what a failed OK or a track switch already stored.
class TLeadSheetOptionsForm : public TVXForm {
  Q_OBJECT
 public:
  explicit TLeadSheetOptionsForm(QWidget* owner);
  // Track-specific settings of TheTrackNum.
  QComboBox* TrackNumCombo;
  QCheckBox* SelectedCheckBox;
  QCheckBox* IncludeTrebleClefStat;  // tag 101
  QCheckBox* IncludeBassClefStat;    // tag 102
  QComboBox* TabComboBox;
  QCheckBox* ClefSignStat;           // tag 103
  QCheckBox* KeySignatureStat;       // tag 104
  QCheckBox* FirstBarIsLeadIn;       // tag 109
  QCheckBox* ChordSymbols;           // tag 119
  QCheckBox* ChordsAboveEachTrackCheckbox;
  QComboBox* ComboBoxID150;          // resolution
  QLineEdit* EditID117;              // bar number offset
  QLineEdit* EditID118;              // clef split note
  QComboBox* BarNumCombo;
  QComboBox* SizeCombo;
  QLineEdit* EditID116;  // staves per page
  QLineEdit* FontSizeEdit;
  QLineEdit* EditID108;  // bars per line
  QCheckBox* ShowTitleCheckBox;
  QPushButton* Margins;
  QPushButton* OK;
  QPushButton* Cancel;
  int32_t TheTrackNum = 1;
  bool BigTrackArray[49] = {};  // 1..48: the tracks selected for the window
  bool ValidateDialog();
  void SizeComboChange(int index);
  void TrackNumComboChange(int index);
  void SelectedCheckBoxClick();
  int32_t CountSelectedTracks() const;
  void FillTrackNumCombo();

 protected:
  void done(int r) override;

 private:
  TLeadSheetWindow* sheet_ = nullptr;
  // Stores the clefs, tablature and selection shown for TheTrackNum.
  void StoreTrackControls();
  void ShowTrackControls();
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

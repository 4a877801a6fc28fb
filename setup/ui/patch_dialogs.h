#pragma once
// The patch dialogs: "Select Patch" (TTextPatch: the names of the track's
// patch list and their bank variations), the recent patches (TRecentPatDialog),
// the plain number entry (TNUMERICPATCH) and "Patch Names" (TPATCHNAMES: the
// default list and the numbering base). The choosers change the track's
// program and banks in TrackVars as the user clicks and send them at once,
// so the user hears each choice; Cancel restores and resends the old patch.
#include <cstdint>
#include <string>
#include <vector>

#include "core/ui/vx_form.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace vx {

class TTextPatch : public TVXForm {
  Q_OBJECT
 public:
  TTextPatch(QWidget* owner, int track, bool showNone);

  int TrackNumber;
  uint8_t OldPatch, OldBank, OldBankLSB;
  bool ShowNone;
  bool PatchesDisabled = false;
  int TheCurrentPatchList = 0;
  int TheRecentPatchList = 0;
  std::vector<uint8_t> ListBoxArray;                     // program per patch item
  std::vector<uint8_t> ListBoxArray2, ListBoxArray2LSB;  // banks per variation item

  QComboBox* ComboBoxID105;
  QListWidget* ListBoxID101;
  QListWidget* ListBoxID109;
  QLineEdit* MemoID102;
  QPushButton* SendButton;
  QCheckBox* Disabled;
  QCheckBox* AlwaysShowBank0NamesBox;
  QCheckBox* ShowNumbersCheckBox;
  QPushButton* RecentButton;
  QPushButton* OKButton;
  QPushButton* CancelButton;
  QPushButton* HelpButton;

  // The track's program (255 none) and banks, as the dialog keeps them.
  uint8_t Patch() const;
  void SetPatch(uint8_t p);
  uint8_t& Bank();
  uint8_t& BankLSB();

  void FillPatchList();
  void FillVariations();
  void accept() override;
  void reject() override;

 private:
  int Base() const;
  void SendThePatch();
  void ShowNumber();
  bool ReadNumber(int& program);
  void SelectPatchItem();
  bool filling_ = false;
};

class TRecentPatDialog : public TVXForm {
  Q_OBJECT
 public:
  TRecentPatDialog(QWidget* owner, uint8_t& list, uint8_t& patch, uint8_t& bank, uint8_t& bankLSB);
  QListWidget* ListBox1;
  QPushButton* OKButton;
  QPushButton* CancelButton;
  QPushButton* HelpButton;
  void accept() override;
  void reject() override;

 private:
  void Take(int row);
  uint8_t &list_, &patch_, &bank_, &bankLSB_;
  uint8_t oldList_, oldPatch_, oldBank_, oldBankLSB_;
};

class TNUMERICPATCH : public TVXForm {
  Q_OBJECT
 public:
  TNUMERICPATCH(QWidget* owner, const std::string& caption, int32_t helpContext);
  QLineEdit* MemoID217;
  QCheckBox* DisabledCheckBox;
  QPushButton* OKButton;
  QPushButton* CancelButton;
  QPushButton* HelpButton;
  int32_t Minimum = 0, Maximum = 127, Value = 0;
  void accept() override;
};

class TPATCHNAMES : public TVXForm {
  Q_OBJECT
 public:
  explicit TPATCHNAMES(QWidget* owner);
  QListWidget* ListBoxID101;
  QRadioButton* RadioButton1;  // 0-127
  QRadioButton* RadioButton2;  // 1-128
  QPushButton* OKButton;
  QPushButton* CancelButton;
  QPushButton* HelpButton;
  void accept() override;
};

// "Select Patch" for the track: patch (255 none) and banks in and out.
bool ShowPatchChooser(uint8_t& patch, uint8_t& bank, uint8_t& bankLSB, int track, int32_t helpContext, bool showNone,
                      QWidget* owner);
// The number dialog for a program 0..127 shown from the patch numbering
// base; a disabled patch comes back as 255.
bool AskNumericPatch(uint8_t& patch, int32_t minimum, int32_t maximum, QWidget* owner, const std::string& caption,
                     int32_t helpContext);
// The same for a plain number; a minimum of -1 shows 0 and a disabled value
// comes back as 255.
bool AskNumericValue(uint8_t& value, int32_t minimum, int32_t maximum, QWidget* owner, const std::string& caption,
                     int32_t helpContext);
// "Patch Names"; writes the settings file on OK.
void ShowPatchNamesDialog();

}  // namespace vx

#pragma once
// "Acidize this .WAV file": the loop information of one WAV file (tempo,
// meter, root note, one-shot) written into its acid chunk, and the file
// optionally moved into the loops folder.
#include <QDialog>
#include <string>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vx {

struct TAcidizeState {
  // The dialog's results, kept between the dialog and its runner.
  std::string AcidizeFileName{};
  double AcidizeTempo = 120;
  uint8_t AcidizeNumerator = 4;
  uint8_t AcidizeDenominator = 4;
  int32_t AcidizeRootIndex = -8;  // -8 none, -7..7 Cb .. C# major
  bool AcidizeOneShot = false;
  bool AcidizeMoveToLoops = false;
};
extern TAcidizeState Acidize;

// The Vivoparts folder (ending in a slash); its "loops/" folder takes loops.
extern std::string VivopartsFolder;
bool IsInLoopsFolder(const std::string& fileName);

class TAcidizeWavDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TAcidizeWavDlg(QWidget* owner = nullptr);
  QLabel* Label2 = nullptr;
  QPushButton* Button1 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QLineEdit* EditID103 = nullptr;
  QComboBox* ComboBoxID105 = nullptr;
  QComboBox* ComboBox1 = nullptr;
  QCheckBox* CheckBox2 = nullptr;  // one shot
  QPushButton* Button2 = nullptr;  // drums
  QCheckBox* CheckBox1 = nullptr;  // the pop-up option
  QCheckBox* CheckBox3 = nullptr;  // move to the loops folder
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QPushButton* HelpButton = nullptr;

  void done(int r) override;

 private:
  // The file name; opening also hides the choose button for a file in the loops folder.
  void ShowFileName(bool opening);
};

// Runs the dialog on AcidizeFileName (empty: the user chooses); results are
// reported as flash messages and the name is emptied. False when the user
// cancelled (nothing is written then).
bool RunAcidizeWavDialog();

}  // namespace vx

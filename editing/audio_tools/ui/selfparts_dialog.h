#pragma once
// "Save as Selfpart (selection or whole track)": the user names a new
// Selfpart folder inside the Selfparts folder, or picks an existing one,
// and tells whether the part is drums and ends in its last four bars.
#include <QDialog>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace vx {

struct TSelfpartsDialogVars {
  // The folder the dialog settled on (with '/'), empty until then.
  std::string SelfpartFolder{};
  // "Create new Selfparts" was chosen when the dialog last closed with OK.
  bool SelfpartCreateNewChosen = true;
};
extern TSelfpartsDialogVars SelfpartsDialogVars;

class TSelfpartsDlg : public QDialog {
  Q_OBJECT
 public:
  // selfpartsFolder: the Selfparts folder (with '/'); trackName: the
  // current track's name (ticks the drums box when it says "drums").
  TSelfpartsDlg(QWidget* parent, const std::string& selfpartsFolder, const std::string& trackName);

  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QRadioButton* RadioButton1 = nullptr;
  QRadioButton* RadioButton2 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QPushButton* Button1 = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  QCheckBox* CheckBox2 = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QPushButton* HelpButton = nullptr;

  void Button1Click();
  void done(int r) override;

 private:
  std::string SelfpartsFolder_;
};

// Shows the dialog modally; true with OK (SelfpartFolder then set).
bool RunSelfpartsDialog(QWidget* parent, const std::string& selfpartsFolder, const std::string& trackName,
                        bool& drums, bool& ending);

}  // namespace vx

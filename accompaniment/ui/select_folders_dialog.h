#pragma once
// "Select Folders": the accompaniment program's folder, its Vivoparts and its
// Vivobeats libraries (and this program's folder as the accompaniment
// program knows it, a row kept out of sight). Each "Select..." button opens
// the folder chooser; leaving an edit checks it; closing asks before keeping
// a folder that looks wrong.
#include <string>

#include "core/ui/vx_form.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vx {

class TSelectFoldersDialog : public TVXForm {
  Q_OBJECT
 public:
  explicit TSelectFoldersDialog(QWidget* owner = nullptr);

  QPushButton* Button1 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QLabel* Label1 = nullptr;
  QLineEdit* Edit2 = nullptr;
  QLabel* Label2 = nullptr;
  QPushButton* Button2 = nullptr;
  QLineEdit* Edit3 = nullptr;
  QLabel* Label3 = nullptr;
  QPushButton* Button3 = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* HelpButton = nullptr;
  QLabel* Label4 = nullptr;
  QLineEdit* Edit4 = nullptr;
  QPushButton* Button4 = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  std::string OldHNFolder;

  // The folder chooser; tests may answer it. Empty answer: nothing chosen.
  static std::string (*ChooseFolder)(QWidget* owner, const std::string& start);

  void Edit1Exit();
  void Edit2Exit();
  void Edit3Exit();
  // The close check; false keeps the dialog open.
  bool CloseQuery();

 protected:
  void done(int result) override;
  void closeEvent(QCloseEvent* event) override;
};

// Shows the dialog modally over the main window.
void ShowSelectFoldersDialog();

}  // namespace vx

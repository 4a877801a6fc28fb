#pragma once
// The file-dialog helper's dialog: a folder's files under the request's
// filter, the favourite and recent folders, a name field that narrows the
// list to the names holding what is typed, a search through the folder and
// its subfolders, and a preview of a chosen font file.
#include <QDialog>
#include <string>
#include <vector>

#include "core/file_helper/file_helper_request.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace vx {

class TFileHelperDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TFileHelperDialog(const TFileHelperRequest& request, QWidget* parent = nullptr);

  // After OK: the chosen file (a full path) and the filter entry (from 1).
  const std::string& ChosenFile() const { return chosen_; }
  int FilterIndex() const { return filterIndex_; }
  const std::string& Folder() const { return folder_; }

  void ChangeFolder(const std::string& folder);
  // Searches the folder and its subfolders for the name typed.
  void SearchClick();
  void OkClick();

  QLineEdit* FileNameEdit = nullptr;
  QListWidget* FileList = nullptr;
  QComboBox* FilterCombo = nullptr;
  QComboBox* FavoritesCombo = nullptr;
  QLabel* FolderLabel = nullptr;
  QLabel* StatusLabel = nullptr;
  QLabel* FontPreview = nullptr;
  QPushButton* SearchButton = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;

 private:
  void FillList();
  void ItemChosen(QListWidgetItem* item);
  void ItemSelected(QListWidgetItem* item);
  void ShowFontPreview(const std::string& file);
  std::vector<std::string> Masks() const;

  TFileHelperRequest request_;
  std::string folder_;
  std::string chosen_;
  int filterIndex_ = 0;
  std::vector<TFolderEntry> entries_;
  bool showingFinds_ = false;
};

}  // namespace vx

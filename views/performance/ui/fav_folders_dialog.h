#pragma once
// "Favorite Folders": the most recent folders of the file dialogs, newest
// first, to open a song from, save the song into, or add a folder to.
#include <QListWidget>
#include <QPushButton>
#include <string>

#include "core/ui/vx_form.h"

namespace vx {

// What the dialog was closed for: 0 none, 1 open a song, 2 save the song as,
// 3 browse for a folder to add.
extern uint8_t FavoriteFolderAction;

class TFavFoldersDlg : public TVXForm {
 public:
  explicit TFavFoldersDlg(QWidget* owner = nullptr);
  QListWidget* ListBox1;
  QPushButton *OK, *Cancel, *Button1, *Button2, *BitBtn1, *Button3;
  std::string ChosenFolder;
  void done(int result) override;
  // The open or save button moved out of sight.
  void HideButton(QPushButton* b);

 private:
  void OKClick();
};

// Shows the dialog; folder is the chosen one on OK, else empty. With load the
// list is read first (the program folder added when missing) and saved after.
int RunFavoriteFoldersDialog(bool load, bool hideOpenSong, bool hideSaveAs, std::string& folder);

}  // namespace vx

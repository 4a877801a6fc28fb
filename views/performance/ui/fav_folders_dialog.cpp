/*
 * Shows a modal list of recent folders and reports which one was picked and for what purpose.
 * RunFavoriteFoldersDialog prepares the shared FavoriteFolders list, runs the dialog over it and
 * hands back the folder. The purpose travels separately, in the global FavoriteFolderAction, which
 * outlives the dialog. Rows of the list box stand in the order of FavoriteFolders.Recent, so a row
 * number doubles as an index into it.
 */
#include "views/performance/ui/fav_folders_dialog.h"

#include <QStyle>

#include "core/favorite_folders.h"
#include "core/message_catalogue.h"
#include "core/text_helpers.h"
#include "core/ui/modal_run.h"
#include "platform/paths.h"

namespace vx {

uint8_t FavoriteFolderAction = 0;

namespace {

QPushButton* Button(QWidget* parent, const char* name, int tag, const QString& text, int hint, QRect r) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  b->setProperty("tag", tag);
  // A hint number of 0 means the button gets no hint, as for OK and Cancel.
  if (hint) CatalogueHint(b, hint, false);
  b->setGeometry(r);
  return b;
}

bool SameFolderIgnoringCase(const std::string& a, const std::string& b) {
  return UpperCaseAscii(a) == UpperCaseAscii(b);
}

}  // namespace

TFavFoldersDlg::TFavFoldersDlg(QWidget* owner) : TVXForm(owner) {
  setObjectName("FavFoldersDlg");
  setWindowTitle(DesignedText(1937, "Favorite Folders"));
  setFixedSize(520, 330);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  ListBox1->setGeometry(12, 12, 496, 250);
  Button1 = Button(this, "Button1", 117, DesignedText(5412, "Open Song..."), 5415, QRect(12, 272, 110, 26));
  Button2 = Button(this, "Button2", 118, DesignedText(5413, "Save Song As..."), 5416, QRect(130, 272, 110, 26));
  BitBtn1 = Button(this, "BitBtn1", 119, QString(), 5418, QRect(248, 272, 32, 26));
  BitBtn1->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
  Button3 = Button(this, "Button3", 27, DesignedText(5414, "-> VX"), 5417, QRect(288, 272, 60, 26));
  OK = Button(this, "OK", 1, DesignedText(270, "OK"), 0, QRect(356, 296, 74, 26));
  OK->setDefault(true);
  Cancel = Button(this, "Cancel", 2, DesignedText(271, "Cancel"), 0, QRect(436, 296, 74, 26));
  for (const std::string& f : FavoriteFolders.Recent) ListBox1->addItem(QString::fromStdString(f));
  if (ListBox1->count() > 0) ListBox1->setCurrentRow(0);
  // Cleared for each new dialog, so closing with Cancel leaves 0 and not the action of an earlier
  // run.
  FavoriteFolderAction = 0;
  const auto act = [this](uint8_t action) {
    FavoriteFolderAction = action;
    done(Accepted);
  };
  connect(Button1, &QPushButton::clicked, this, [act] { act(1); });
  connect(Button2, &QPushButton::clicked, this, [act] { act(2); });
  connect(BitBtn1, &QPushButton::clicked, this, [act] { act(3); });
  // Selects the program folder's row and keeps the dialog open; without a matching row the
  // selection stays.
  connect(Button3, &QPushButton::clicked, this, [this] {
    const std::string program = ProgramFolderPath();
    for (int i = 0; i < ListBox1->count(); ++i)
      if (SameFolderIgnoringCase(ListBox1->item(i)->text().toStdString(), program)) {
        ListBox1->setCurrentRow(i);
        return;
      }
  });
  connect(OK, &QPushButton::clicked, this, [this] {
    OKClick();
    done(Accepted);
  });
  connect(Cancel, &QPushButton::clicked, this, [this] { done(Rejected); });
  // A double click acts as OK when one action is out of sight, else opens.
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this, act] {
    if (Button1->y() >= 5000 || Button2->y() >= 5000) {
      OKClick();
      done(Accepted);
    } else {
      act(1);
    }
  });
}

// The y position doubles as the hidden flag: OKClick and the double-click handler test for 5000,
// so QWidget::hide would not be noticed by them.
void TFavFoldersDlg::HideButton(QPushButton* b) { b->move(b->x(), 5000); }

// Plain OK implies an action only when exactly one of the two buttons is in sight. With both shown
// the action stays 0.
void TFavFoldersDlg::OKClick() {
  const bool openShown = Button1->y() < 5000, saveShown = Button2->y() < 5000;
  if (openShown && !saveShown) FavoriteFolderAction = 1;
  if (saveShown && !openShown) FavoriteFolderAction = 2;
}

// Each way of closing passes here, so the folder is taken in one place. With no current row, or on
// Cancel, ChosenFolder stays empty.
void TFavFoldersDlg::done(int result) {
  const int row = ListBox1->currentRow();
  if (result == Accepted && row >= 0 && row < static_cast<int>(FavoriteFolders.Recent.size()))
    ChosenFolder = FavoriteFolders.Recent[static_cast<size_t>(row)];
  TVXForm::done(result);
}

int RunFavoriteFoldersDialog(bool load, bool hideOpenSong, bool hideSaveAs, std::string& folder) {
  folder.clear();
  if (load) {
    LoadFavoriteFolders();
    const std::string program = ProgramFolderPath();
    bool present = false;
    for (const std::string& f : FavoriteFolders.Recent) present = present || SameFolderIgnoringCase(f, program);
    if (!present) AddRecentFolder(program);
  }
  int result = 0;
  {
    TFavFoldersDlg dlg(MainFormWidget());
    if (hideOpenSong) dlg.HideButton(dlg.Button1);
    if (hideSaveAs) dlg.HideButton(dlg.Button2);
    result = RunModal(&dlg);
    if (result == QDialog::Accepted) folder = dlg.ChosenFolder;
  }
  // Saved after Cancel too, so a program folder added above is kept.
  if (load) SaveFavoriteFolders();
  return result;
}

}  // namespace vx

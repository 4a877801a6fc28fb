/*
 * Fills a modal list with the add-ons from ListAddOnChoices and passes the picked one to
 * LaunchAddOn. The constructor builds the controls and the list, accept copies the selected row
 * into ChosenPath and ChosenLine, and RunSelectDllDialog reads those two after the dialog closes.
 * List rows and choices_ are filled in the same loop, so a row number is also the index into
 * choices_; sorting the list alone would pick the wrong add-on.
 */
#include "mixer/ui/select_dll_dialog.h"

#include <QListWidget>
#include <QPushButton>

#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/modal_run.h"

namespace vx {

TSELECTDLL::TSELECTDLL(QWidget* owner) : TVXForm(owner) {
  setObjectName(QStringLiteral("SELECTDLL"));
  setProperty("helpContext", 49296);
  const bool translated = LanguageDLL != nullptr;
  setWindowTitle(translated ? QString::fromStdString(PS(1218)) : QStringLiteral("Select DLL or EXE"));
  setFixedSize(262, 250);
  ListBoxID101 = new QListWidget(this);
  ListBoxID101->setObjectName(QStringLiteral("ListBoxID101"));
  SetTag(ListBoxID101, 101);
  ListBoxID101->setGeometry(8, 8, 246, 196);
  ListBoxID101->setToolTip(QString::fromStdString(PSHint(4858)));
  const TOkCancelHelpButtons b =
      PlaceOkCancelHelpButtons(this, {"OK", "Cancel", "Help"}, QStringLiteral("&Help"), 8, 216, 75, 85);
  OK = b.OK;
  Cancel = b.Cancel;
  Help = b.Help;
  if (translated) TranslateOKCancelHelp(this);
  connect(ListBoxID101, &QListWidget::itemDoubleClicked, this, [this] { accept(); });

  // Only file names are compared, not folders. Without a slash find_last_of gives npos, and npos +
  // 1 wraps to 0, which keeps the whole string.
  const std::string current = Addons.CurrentAddOnPath.substr(Addons.CurrentAddOnPath.find_last_of('/') + 1);
  choices_ = ListAddOnChoices();
  for (const TAddOnChoice& c : choices_) {
    ListBoxID101->addItem(QString::fromStdString(c.Line));
    if (!current.empty() && c.Path.substr(c.Path.find_last_of('/') + 1) == current)
      ListBoxID101->setCurrentRow(ListBoxID101->count() - 1);
  }
}

void TSELECTDLL::accept() {
  const int row = ListBoxID101->currentRow();
  if (row >= 0 && row < static_cast<int>(choices_.size()) && ListBoxID101->item(row)->isSelected()) {
    ChosenPath = choices_[row].Path;
    ChosenLine = choices_[row].Line;
  }
  TVXForm::accept();
}

bool RunSelectDllDialog(QWidget* owner, std::string& chosenLine) {
  TSELECTDLL d(owner);
  // Cancel returns before chosenLine or the pending add-on is touched.
  if (RunModal(&d) != QDialog::Accepted) return false;
  Addons.PendingAddOnPath.clear();
  chosenLine = d.ChosenLine;
  if (!d.ChosenPath.empty()) LaunchAddOn(d.ChosenPath, true, false, true);
  return true;
}

}  // namespace vx

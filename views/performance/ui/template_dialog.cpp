/*
 * Lists the song templates and returns the name of the one the user picks. The constructor fills
 * the list through ListTemplateFiles and remembers whether it found anything; showEvent uses that
 * to report an empty folder and close. A click on a row or OK ends in done, which copies the name
 * that ChooseTemplate then returns.
 */
#include "views/performance/ui/template_dialog.h"

#include <QListWidget>
#include <QTimer>
#include <dirent.h>

#include <memory>

#include "core/file_paths.h"
#include "core/folders.h"
#include "core/message_catalogue.h"
#include "core/shared_records.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "platform/paths.h"
#include "song/shared_globals.h"
#include "views/performance/folder_listing.h"

namespace vx {

namespace {
constexpr int kTemplateHelpContext = 49378;
}

std::string TemplateFolder() { return WithSlash(ProgramFolderPath()) + "Templates/"; }

std::vector<std::string> ListTemplateFiles() {
  std::vector<std::string> names;
  for (const std::string& name : ListMatchingFiles(TemplateFolder(), ".SEQ")) {
    // Exactly ".SEQ" after the last dot: "X.SEQ2" is no template.
    const size_t dot = name.rfind('.');
    // Upper-casing the ending lets "song.seq" pass as well as "SONG.SEQ"; a name without a dot is
    // skipped.
    if (dot != std::string::npos && AsciiUpperCase(name.substr(dot)) == ".SEQ") names.push_back(name);
  }
  return names;
}

TTemplateDlg::TTemplateDlg(QWidget* owner) : TVXForm(owner) {
  setObjectName("TemplateDlg");
  setWindowTitle(QString::fromStdString(PS(3236).empty() ? "Choose Template" : PS(3236)));
  setProperty("helpContext", kTemplateHelpContext);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  ListBox1->setGeometry(12, 12, 245, 200);
  ListBox1->setToolTip(QString::fromStdString(PS(4979)));
  const int bottom = AddOkCancelHelpRow(this, 222, 12);
  resize(270, bottom);
  // A single click chooses the row.
  connect(ListBox1, &QListWidget::itemClicked, this, [this](QListWidgetItem*) { accept(); });
  hasTemplates_ = AddTemplatesToList();
}

bool TTemplateDlg::AddTemplatesToList() {
  for (const std::string& name : ListTemplateFiles()) ListBox1->addItem(QString::fromStdString(name));
  // Preselecting the first row lets OK work without a click in the list.
  if (ListBox1->count() > 0) ListBox1->setCurrentRow(0);
  return ListBox1->count() > 0;
}

void TTemplateDlg::showEvent(QShowEvent* event) {
  TVXForm::showEvent(event);
  if (hasTemplates_ || warned_) return;
  // A later show event must not queue the message again. The zero timer delays it until the event
  // loop runs, when the dialog is already shown and reject can end the modal run.
  warned_ = true;
  // Nothing to choose: say so and close.
  QTimer::singleShot(0, this, [this] {
    OKMessageBox(PS(3237) + " " + WithSlash(ProgramFolderPath()) + "Templates");
    reject();
  });
}

void TTemplateDlg::done(int result) {
  if (result == QDialog::Accepted) {
    QListWidgetItem* item = ListBox1->currentItem();
    if (!item) return;  // nothing selected: stays open
    // Filled in on acceptance alone, so after Cancel the name stays empty.
    TemplateSelected = item->text().toStdString();
  }
  TVXForm::done(result);
}

std::string ChooseTemplate(QWidget* owner) {
  if (Song.Switches && Song.Switches->ClockRunning) return {};
  TTemplateDlg dlg(owner);
  if (RunModal(&dlg) != QDialog::Accepted) return {};
  return dlg.TemplateSelected;
}

}  // namespace vx

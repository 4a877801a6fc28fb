/*
 * Lets the user pick the interface language and writes the choice when the dialog is accepted. The
 * constructor fills the list from LanguageRows and selects the row of the current LanguageCode.
 * Both buttons end in done, which turns the selected row back into a language code.
 * RunLanguageDialog runs it modally.
 */
#include "views/performance/ui/language_dialog.h"

#include <cerrno>
#include <cstring>

#include "core/language_setting.h"
#include "core/message_catalogue.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "platform/paths.h"

namespace vx {

TLanguageDialog::TLanguageDialog(QWidget* owner) : TVXForm(owner) {
  setObjectName("LanguageDialog");
  setWindowTitle(DesignedText(192, "Language"));
  setProperty("helpContext", 49153);
  setFixedSize(300, 110);
  ComboBoxID101 = new QComboBox(this);
  ComboBoxID101->setObjectName("ComboBoxID101");
  ComboBoxID101->setProperty("tag", 101);
  ComboBoxID101->setGeometry(12, 14, 276, 24);
  ComboBoxID101->setToolTip(QString::fromStdString(PS(4538)));
  OK = new QPushButton(QStringLiteral("OK"), this);
  OK->setObjectName("OK");
  OK->setProperty("tag", 1);
  OK->setDefault(true);
  OK->setGeometry(40, 70, 76, 26);
  Cancel = new QPushButton(QStringLiteral("Cancel"), this);
  Cancel->setObjectName("Cancel");
  Cancel->setProperty("tag", 2);
  Cancel->setGeometry(124, 70, 76, 26);
  Help = new QPushButton(QStringLiteral("Help"), this);
  Help->setObjectName("Help");
  Help->setProperty("tag", 3);
  Help->setGeometry(208, 70, 76, 26);
  TranslateOKCancelHelp(this);
  connect(OK, &QPushButton::clicked, this, [this] { done(Accepted); });
  connect(Cancel, &QPushButton::clicked, this, [this] { done(Rejected); });
  connect(Help, &QPushButton::clicked, this, [] { OKMessageBox("No help is installed with this program."); });
  LanguageArray = LanguageRows(ProgramFolderPath());
  // Rows are added in the order of LanguageArray, so a list index is also an index into that
  // array; done relies on this.
  for (const TLanguageRow& row : LanguageArray) ComboBoxID101->addItem(QString::fromStdString(row.Text));
  ComboBoxID101->setCurrentIndex(LanguageRowOf(LanguageArray, LanguageCode));
}

// Unless cancelled, the chosen language is written for the next start.
void TLanguageDialog::done(int result) {
  const int row = ComboBoxID101->currentIndex();
  // The index is -1 when nothing is selected, for example with an empty list; then nothing is
  // written and the dialog still closes.
  if (result != Rejected && row >= 0 && row < static_cast<int>(LanguageArray.size())) {
    OKMessageBox(PS(981));
    if (!WriteLanguageSetting(LanguageArray[static_cast<size_t>(row)].Code))
      ErrorMessageBox(SettingsFolderPath() + "Language.Ini: " + std::strerror(errno));
  }
  // The base class ends the modal run, even after a failed write.
  TVXForm::done(result);
}

void RunLanguageDialog() {
  TLanguageDialog dlg(MainFormWidget());
  RunModal(&dlg);
}

}  // namespace vx

/*
 * Asks where chord detection gets its material and hands the answer to an installed callback.
 * ChordscopeLastChoice carries it: the constructor presets a button from it, done writes it back,
 * and RunChordscopeDialog reads it once the dialog has closed.
 */
#include "chords/ui/chordscope_dialog.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QRadioButton>

#include "core/message_catalogue.h"
#include "song/event_list.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/modal_run.h"

namespace vx {

uint8_t ChordscopeLastChoice = 0;
void (*StartChordscope)(bool openAudioFile) = nullptr;

TCSPDlg::TCSPDlg(QWidget* owner) : TVXForm(owner) {
  setObjectName(QStringLiteral("CSPDlg"));
  setProperty("helpContext", 49392);
  setWindowTitle(LanguageCaption(2775, "Run Chordscope"));
  RadioButton1 = new QRadioButton(LanguageCaption(2773, "&Open Audio File..."), this);
  RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
  RadioButton1->setGeometry(16, 12, 220, 20);
  RadioButton2 = new QRadioButton(LanguageCaption(2774, "&Use existing song"), this);
  RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
  RadioButton2->setGeometry(16, 38, 220, 20);
  if (CatalogueHasId(4202) || LanguageDLL) RadioButton1->setToolTip(QString::fromStdString(PSHint(4202)));
  if (CatalogueHasId(4203) || LanguageDLL) RadioButton2->setToolTip(QString::fromStdString(PSHint(4203)));
  const int height = AddOkCancelHelpRow(this, 70, 8);
  setFixedSize(270, height);
  // A remembered 1 counts only while the song has events; with TotalEventCount at 0 the file
  // button is checked instead.
  const bool useSong = ChordscopeLastChoice == 1 && TotalEventCount > 0;
  (useSong ? RadioButton2 : RadioButton1)->setChecked(true);
}

// QDialog comes through here for Cancel as well as OK, so a cancelled dialog also updates the
// remembered choice.
void TCSPDlg::done(int result) {
  if (RadioButton2->isChecked()) ChordscopeLastChoice = 1;
  else if (RadioButton1->isChecked()) ChordscopeLastChoice = 0;
  TVXForm::done(result);
}

void RunChordscopeDialog() {
  int result = 0;
  {
    TCSPDlg dialog(MainFormWidget());
    result = RunModal(&dialog);
  }
  // The dialog is already destroyed here, so pending events such as repaints are handled before
  // detection starts.
  QCoreApplication::processEvents();
  if (result == QDialog::Accepted && StartChordscope) StartChordscope(ChordscopeLastChoice == 0);
}

}  // namespace vx

/*
 * Asks for one bar number in a modeless dialog while the caller waits in a nested event loop. The
 * dialog, its caller and the chord sheet share the BarChoice state. Both the OK button and
 * FillBarChoice set BarChoiceOK and then close the dialog, and closeEvent checks the number before
 * accepting. Destruction of the dialog, not the close itself, ends the wait.
 */
#include "chords/ui/bar_choice_dialog.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/qt_core_services.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TBarChoiceState BarChoice;
TBARCHOICEDLG::TBARCHOICEDLG(QWidget* owner) : TVXForm(owner) {
  setObjectName(QStringLiteral("BarChoiceDlg"));
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  setWindowTitle(QString::fromStdString(PS(5198)));
  LabelID100 = new QLabel(QString::fromStdString(PS(5197)), this);
  SetTag(LabelID100, 100);
  Bar = new QLabel(DesignedText(27076, "&Bar #"), this);
  SetTag(Bar, 205);
  EditID201 = new QLineEdit(QString::number(BarChoice.ChosenBar), this);
  EditID201->setObjectName(QStringLiteral("EditID201"));
  SetTag(EditID201, 201);
  Bar->setBuddy(EditID201);
  OK = new QPushButton(tr("OK"), this);
  OK->setObjectName(QStringLiteral("OK"));
  SetTag(OK, 1);
  OK->setDefault(true);
  Cancel = new QPushButton(tr("Cancel"), this);
  Cancel->setObjectName(QStringLiteral("Cancel"));
  SetTag(Cancel, 2);
  TranslateOKCancelHelp(this);
  auto* grid = new QGridLayout(this);
  grid->addWidget(LabelID100, 0, 0, 1, 3);
  grid->addWidget(Bar, 1, 0);
  grid->addWidget(EditID201, 1, 1, 1, 2);
  grid->addWidget(OK, 2, 1);
  grid->addWidget(Cancel, 2, 2);
  connect(OK, &QPushButton::clicked, this, [this] {
    BarChoice.BarChoiceOK = true;
    close();
  });
  connect(Cancel, &QPushButton::clicked, this, &TBARCHOICEDLG::reject);
  // Runs while the dialog is being destroyed, so it touches only the global state and no member.
  connect(this, &QObject::destroyed, [] {
    BarChoice.BarChoiceClosed = true;
    BarChoice.BarChoiceDialog = nullptr;
  });
}

// The flag is cleared before close() so that closeEvent skips the number check and leaves
// ChosenBar alone.
void TBARCHOICEDLG::reject() {
  BarChoice.BarChoiceMode = 0;
  BarChoice.BarChoiceOK = false;
  close();
}

void TBARCHOICEDLG::closeEvent(QCloseEvent* e) {
  if (BarChoice.BarChoiceOK) {
    int32_t error = 0;
    const int32_t bar = GetEditInt(EditID201, TheMin, TheMax, error, BarChoice.ChosenBar);
    if (error != 0) {
      // Cleared again because the dialog stays open: a later close by the window frame must not
      // count as OK.
      BarChoice.BarChoiceOK = false;
      e->ignore();
      return;
    }
    BarChoice.ChosenBar = bar;
    BarChoice.BarChoiceMode = 0;
  }
  e->accept();
}

void RunChordSheetBarChoice(bool chorusBegin, int32_t minimum, int32_t maximum) {
  BarChoice.BarChoiceClosed = false;
  BarChoice.BarChoiceOK = false;
  BarChoice.BarChoiceMode = chorusBegin ? 1 : 2;
  QPointer<TBARCHOICEDLG> dialog = new TBARCHOICEDLG(MainFormWidget());
  BarChoice.BarChoiceDialog = dialog;
  dialog->TheMin = minimum;
  dialog->TheMax = maximum;
  dialog->adjustSize();
  MoveToPointerOnScreen(dialog);
  QEventLoop loop;
  QObject::connect(dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
  dialog->show();
  // If the dialog has already gone, quit() came before exec() and had no effect, so entering the
  // loop would wait forever.
  if (!BarChoice.BarChoiceClosed) loop.exec();
  BarChoice.BarChoiceDialog = nullptr;
  // A close by the window frame leaves the mode set, so it is cleared here for every way out.
  BarChoice.BarChoiceMode = 0;
}

bool BarChoiceWaiting() { return BarChoice.BarChoiceMode != 0 && BarChoice.BarChoiceDialog != nullptr; }

void FillBarChoice(int32_t shownBar) {
  if (!BarChoice.BarChoiceDialog) return;
  BarChoice.BarChoiceDialog->EditID201->setText(QString::number(shownBar));
  // The clicked number passes the same range check as a typed one; out of range, the dialog stays
  // open.
  BarChoice.BarChoiceOK = true;
  BarChoice.BarChoiceDialog->close();
}

}  // namespace vx

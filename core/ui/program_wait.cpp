/*
 * Shows a modeless window while an outside program runs and remembers whether the user cancelled.
 * Its functions are handed out through the UI services. Opening clears the flag and shows the
 * window, the waiting code polls the flag, and closing hides the window and schedules its
 * deletion.
 */
#include "core/ui/program_wait.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/ui/progress_forms.h"
#include "core/ui_services.h"

namespace vx {

namespace {

// Becomes null once the form is deleted, so the next opening builds a new one.
QPointer<QDialog> WaitForm;
bool Cancelled = false;

void OpenProgramWait(const std::string& program) {
  Cancelled = false;
  if (!WaitForm) {
    auto* form = new QDialog(nullptr);
    form->setObjectName("ProgramWaitForm");
    // Lets RunModal put a message box above this window.
    MarkAsProgressWindow(form);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setModal(false);
    auto* text = new QLabel(form);
    text->setObjectName("WaitText");
    text->setWordWrap(true);
    auto* cancel = new QPushButton(QObject::tr("Cancel"), form);
    cancel->setObjectName("CancelButton");
    auto* col = new QVBoxLayout(form);
    col->addWidget(text);
    col->addWidget(cancel, 0, Qt::AlignHCenter);
    // Cancel, Escape and the close box all end the wait.
    QObject::connect(cancel, &QPushButton::clicked, form, &QDialog::reject);
    // The flag lives outside the form, so the answer can still be polled after the window is gone.
    QObject::connect(form, &QDialog::rejected, form, [] { Cancelled = true; });
    form->resize(460, 130);
    WaitForm = form;
  }
  WaitForm->setWindowTitle(QObject::tr("Waiting for a program"));
  if (auto* text = WaitForm->findChild<QLabel*>("WaitText"))
    text->setText(QObject::tr("Waiting for %1 to finish.\nPress Cancel to end it; the song stays as it is.")
                      .arg(QString::fromStdString(program)));
  WaitForm->show();
  WaitForm->raise();
}

bool ProgramWaitCancelled() { return Cancelled; }

void CloseProgramWait() {
  if (WaitForm) {
    WaitForm->hide();
    WaitForm->deleteLater();
  }
}

}  // namespace

void FillProgramWaitServices(TUiServices& services) {
  services.OpenProgramWait = OpenProgramWait;
  services.ProgramWaitCancelled = ProgramWaitCancelled;
  services.CloseProgramWait = CloseProgramWait;
}

}  // namespace vx

/*
 * Supplies the wait window through three hooks: one opens or refreshes it, one tells the waiting
 * code whether to give up, and one takes it away. The user's cancel is kept in a flag outside the
 * dialog, because the dialog deletes itself when closed.
 */
#include "mainwindow/ui/copy_wait_window.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>

#include "mainwindow/main_window_state.h"
#include "mainwindow/single_instance.h"
#include "mainwindow/ui/close_signals.h"

namespace vx {

namespace {

// Turns null by itself when the dialog is deleted, so a later open builds a new one.
QPointer<QDialog> Form;
bool Cancelled = false;

void OpenWindow(int otherPid, const std::string& fileToOpen) {
  // Cleared on each open, or an earlier cancel would end the new wait at once.
  Cancelled = false;
  if (!Form) {
    auto* form = new QDialog(nullptr);
    form->setObjectName(QStringLiteral("CopyWaitForm"));
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setModal(false);
    auto* text = new QLabel(form);
    text->setObjectName(QStringLiteral("WaitText"));
    text->setWordWrap(true);
    auto* cancel = new QPushButton(QObject::tr("Cancel"), form);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    auto* col = new QVBoxLayout(form);
    col->addWidget(text);
    col->addWidget(cancel, 0, Qt::AlignHCenter);
    // Cancel, Escape and the close box all end the wait.
    QObject::connect(cancel, &QPushButton::clicked, form, &QDialog::reject);
    QObject::connect(form, &QDialog::rejected, form, [] { Cancelled = true; });
    form->resize(480, 150);
    Form = form;
  }
  const QString program = QString::fromUtf8(kMainWindowTitle);
  Form->setWindowTitle(program);
  QString text = QObject::tr("Waiting for the running copy of %1 (process %2) to close. It may be asking whether "
                             "to save its song: answer it there.")
                     .arg(program)
                     .arg(otherPid);
  if (!fileToOpen.empty())
    text += QStringLiteral("\n\n") + QObject::tr("Then %1 opens here.").arg(QString::fromStdString(fileToOpen));
  text += QStringLiteral("\n\n") + QObject::tr("Cancel ends this copy and leaves the running one as it is.");
  Form->findChild<QLabel*>(QStringLiteral("WaitText"))->setText(text);
  Form->show();
  Form->raise();
}

// Also true for a close signal still unread in the pipe, so the wait ends even before the event
// loop has taken it up.
bool StopAsked() { return Cancelled || CloseSignalPending(); }

void CloseWindow() {
  if (!Form) return;
  // Hiding does not emit rejected, so closing from here is not counted as a cancel. The pointer is
  // cleared at once because deleteLater leaves the dialog alive until the event loop runs.
  Form->hide();
  Form->deleteLater();
  Form = nullptr;
}

}  // namespace

QDialog* ShownCopyWaitWindow() { return Form && Form->isVisible() ? Form.data() : nullptr; }

void InstallCopyWaitWindow() {
  CopyWaitWindow.Open = OpenWindow;
  CopyWaitWindow.StopAsked = StopAsked;
  CopyWaitWindow.Close = CloseWindow;
}

}  // namespace vx

#include "mainwindow/ui/services_install.h"

#include <QApplication>
#include <QPointer>

#include "core/message_catalogue.h"
#include "core/ui/progress_forms.h"
#include "mainwindow/close_steps.h"
#include "mainwindow/engine_notify.h"
#include "mainwindow/ui/app_exception.h"
#include "mainwindow/ui/child_window_registry.h"
#include "mainwindow/ui/main_form.h"
#include "settings/main_options.h"
#include "songfiles/ui/comment_window.h"

namespace vx {

namespace {

// One modeless message window over the main window (the patch-name compile,
// the drum-kit compile): shown while the work runs, then freed. The main
// window stays disabled meanwhile.
QPointer<TMESSAGE> g_modelessNotice;

}  // namespace

void ShowModelessNotice(const std::string& text) {
  // Over the main window only: before it shows (start-up) a notice would take
  // the activation the main window gets when it appears.
  TMainForm* form = MainForm();
  if (!form || !form->isVisible()) return;
  if (!g_modelessNotice) {
    g_modelessNotice = new TMESSAGE(form);
    g_modelessNotice->setObjectName(QStringLiteral("ModelessMessage"));
  }
  form->setEnabled(false);
  g_modelessNotice->Text->setText(QString::fromStdString(text));
  const QRect area = form->frameGeometry();
  g_modelessNotice->move(area.center() - g_modelessNotice->rect().center());
  g_modelessNotice->show();
  g_modelessNotice->raise();
  g_modelessNotice->repaint();  // shown before the work it announces
}

void HideModelessNotice() {
  if (!g_modelessNotice) return;
  // Freeing the window enables the main window again.
  delete g_modelessNotice.data();
  TMainForm* form = MainForm();
  QWidget* active = QApplication::activeWindow();
  if (form && form->isVisible() && !active) form->activateWindow();
}

void InstallMainWindowServices() {
  InstallAppException();
  RegisterStandingWindow(TStandingWindow::Comments, [](TMainForm*) -> QWidget* { return new TCommentWindow(); });
}

}  // namespace vx

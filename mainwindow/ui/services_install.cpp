#include "mainwindow/ui/services_install.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>

#include "core/message_catalogue.h"
#include "mainwindow/close_steps.h"
#include "mainwindow/engine_notify.h"
#include "mainwindow/ui/app_exception.h"
#include "mainwindow/ui/child_window_registry.h"
#include "mainwindow/ui/main_form.h"
#include "settings/main_options.h"
#include "songfiles/ui/comment_window.h"

namespace vx {

namespace {

// One modeless notice over the main window ("Please wait" texts of the engine,
// the patch-name compile, dump requests): shown until taken down, never asked.
QPointer<QLabel> g_modelessNotice;

}  // namespace

void ShowModelessNotice(const std::string& text) {
  // Over the main window only: before it shows (start-up) a notice would take
  // the activation the main window gets when it appears.
  TMainForm* form = MainForm();
  if (!form || !form->isVisible()) return;
  if (!g_modelessNotice) {
    g_modelessNotice =
        new QLabel(form, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    // A notice takes no focus: the window the user works in stays the active one.
    g_modelessNotice->setAttribute(Qt::WA_ShowWithoutActivating);
    g_modelessNotice->setObjectName(QStringLiteral("ModelessMessage"));
    g_modelessNotice->setAlignment(Qt::AlignCenter);
    g_modelessNotice->setMargin(16);
    g_modelessNotice->setFrameStyle(QFrame::Box | QFrame::Raised);
  }
  g_modelessNotice->setText(QString::fromStdString(text));
  g_modelessNotice->adjustSize();
  if (QWidget* owner = g_modelessNotice->parentWidget())
    g_modelessNotice->move(owner->mapToGlobal(owner->rect().center()) - g_modelessNotice->rect().center());
  g_modelessNotice->show();
  g_modelessNotice->raise();
  g_modelessNotice->repaint();  // shown before the work it announces
}

void HideModelessNotice() {
  if (!g_modelessNotice || !g_modelessNotice->isVisible()) return;
  g_modelessNotice->hide();
  // The main window is active again when the notice left nothing active.
  QWidget* active = QApplication::activeWindow();
  if (QWidget* owner = g_modelessNotice->parentWidget(); owner && (!active || active == g_modelessNotice))
    owner->activateWindow();
}

void InstallMainWindowServices() {
  InstallAppException();
  RegisterStandingWindow(TStandingWindow::Comments, [](TMainForm*) -> QWidget* { return new TCommentWindow(); });
}

}  // namespace vx

#include "mainwindow/ui/services_install.h"

#include "mainwindow/close_steps.h"
#include "mainwindow/ui/app_exception.h"
#include "mainwindow/ui/child_window_registry.h"
#include "settings/main_options.h"
#include "songfiles/ui/comment_window.h"

namespace vx {

void InstallMainWindowServices() {
  InstallAppException();
  RegisterStandingWindow(TStandingWindow::Comments, [](TMainForm*) -> QWidget* { return new TCommentWindow(); });
  InstallCommentWindow();
  CloseSteps.StoreCommentsVisible = [] { MainOptions.SetBool(kOptCommentsWindowShown, CommentWindowVisible()); };
}

}  // namespace vx

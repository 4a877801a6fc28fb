// The main window's side of the staff view: its Window menu item, its
// factory in the edit-window registry (on the current track), the move to
// the playback position and the closing notice.
#include <QAction>
#include <QMenu>

#include "core/shared_globals.h"
#include "mainwindow/child_windows.h"
#include "mainwindow/main_window_state.h"
#include "mainwindow/ui/child_window_registry.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/program_install.h"
#include "mainwindow/ui/window_launchers.h"
#include "notation/engine/ui/staff_view.h"
#include "mainwindow/window_layout.h"

namespace vx {

void TMainForm::BuildStaffViewMenus() {
  MenuStaffView = WindowMenu->addAction(tr("&Staff View"));
  MenuStaffView->setObjectName("MenuStaffView");
  connect(MenuStaffView, &QAction::triggered, this, [this] { OpenEditWindow(TEditWindowKind::Staff); });
}

void InstallStaffViewWindow() {
  RegisterEditWindow(TEditWindowKind::Staff, [](TMainForm*) -> QWidget* {
    int32_t track = TrackVars && TrackVars->CurrentTrack >= 1 ? TrackVars->CurrentTrack : 1;
    if (NextWindowPlacement.Width != 0 && NextWindowPlacement.Track >= 1 && NextWindowPlacement.Track <= kSongTrackCount)
      track = NextWindowPlacement.Track;
    return new TStaffView(track);
  });
  EditWindowLauncher(TEditWindowKind::Staff).Open = [] {
    return MainForm() ? MainForm()->OpenEditWindow(TEditWindowKind::Staff) : nullptr;
  };
  EditWindowLauncher(TEditWindowKind::Staff).KindValue = [](QWidget* w) -> int32_t {
    auto* view = qobject_cast<TStaffView*>(w);
    return view ? view->TrackNumber : 0;
  };
  ChildWindowOps.UpdateLocation[static_cast<int>(TEditWindowKind::Staff)] = [](HWND wnd) {
    if (TStaffView* w = TStaffView::FromHandle(wnd)) w->UpdateLocation();
  };
  TStaffView::Closed = [](HWND wnd) {
    PostMessage(MainWindowHandle, ClosingNoticeMessage(TEditWindowKind::Staff), 0, static_cast<LPARAM>(wnd));
  };
}

}  // namespace vx

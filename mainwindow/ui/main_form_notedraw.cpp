// The main window's side of the notation window: Window > Notation (Alt+F2)
// and its tool bar button, its factory in the edit-window registry (on the
// current track or the window setup's track), the move to the playback
// position, the closing notice, and the hooks the window calls.
#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QToolBar>

#include "core/shared_globals.h"
#include "engine/vxseq32.h"
#include "mainwindow/child_windows.h"
#include "mainwindow/main_window_state.h"
#include "mainwindow/ui/child_window_registry.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/program_install.h"
#include "mainwindow/ui/window_launchers.h"
#include "mainwindow/window_layout.h"
#include "notation/windows/ui/staff_window.h"
#include "notation/engine/notation_settings.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "settings/transport.h"

namespace vx {

void TMainForm::BuildStaffViewMenus() {}

namespace {

// A new notation window spans the client area's width from its left edge.
void OpenNotationWindow(TMainForm* form) {
  QWidget* w = form->OpenEditWindow(TEditWindowKind::Staff);
  auto* sub = w ? qobject_cast<QMdiSubWindow*>(w->parentWidget()) : nullptr;
  if (!sub || !form->ClientArea) return;
  sub->move(0, 0);
  sub->resize(form->ClientArea->viewport()->width(), sub->height());
}

}  // namespace

void TMainForm::ConnectNotationWindow(QAction* item) {
  MenuStaffView = item;
  item->setEnabled(true);
  connect(item, &QAction::triggered, this, [this] { OpenNotationWindow(this); });
}

void AddNotationToolButton(TMainForm* form) {
  QAction* button = form->TransportBar->addAction(QObject::tr("Notation"));
  button->setObjectName("NotationToolButton");
  button->setToolTip(QObject::tr("Notation (Alt+F2)"));
  QObject::connect(button, &QAction::triggered, form, [form] { OpenNotationWindow(form); });
  form->TransportBar->addSeparator();
}

void InstallStaffViewWindow() {
  RegisterEditWindow(TEditWindowKind::Staff, [](TMainForm*) -> QWidget* {
    int32_t track = TrackVars && TrackVars->CurrentTrack >= 1 ? TrackVars->CurrentTrack : 1;
    // A window setup's placement names the track; 0 or less opens track 1.
    if (NextWindowPlacement.Width != 0 || NextWindowPlacement.State != 0)
      track = std::clamp<int32_t>(NextWindowPlacement.Track, 1, kSongTrackCount);
    return TStaffWindow::Create(track);
  });
  EditWindowLauncher(TEditWindowKind::Staff).Open = [] {
    return MainForm() ? MainForm()->OpenEditWindow(TEditWindowKind::Staff) : nullptr;
  };
  EditWindowLauncher(TEditWindowKind::Staff).KindValue = [](QWidget* w) -> int32_t {
    auto* window = qobject_cast<TStaffWindow*>(w);
    return window ? window->TrackNumber : 0;
  };
  ChildWindowOps.UpdateLocation[static_cast<int>(TEditWindowKind::Staff)] = [](HWND wnd) {
    if (TStaffWindow* w = TStaffWindow::FromHandle(wnd)) w->UpdateLocation();
  };
  TStaffWindow::Closed = [](HWND wnd) {
    PostMessage(MainWindowHandle, ClosingNoticeMessage(TEditWindowKind::Staff), 0, static_cast<LPARAM>(wnd));
  };
  // The transport's notices reach every notation window (WM_USER + a).
  TransportWindowHooks.SendStaffMsg = [](int32_t a, int32_t b, int32_t c) {
    if (MainForm()) MainForm()->EditWindows.SendToKind(TEditWindowKind::Staff, static_cast<uint8_t>(a), b, c);
  };
  TransportWindowHooks.NotationRedrawsForPlayback = [] {
    return (EngraverSpacing && !EngraverDuringPlayback) || (EditableNotationMode && OptionsBarsPerLine != 0);
  };
  TransportWindowHooks.NotationKeepsLayoutAtStop = [] {
    return !ScrollAheadEnabled && !(EngraverSpacing && !EngraverDuringPlayback);
  };
  // Auditioning goes out through the engine on the track's port.
  StaffWindowHooks.SendNote = [](int32_t track, uint8_t status, uint8_t note, uint8_t velocity) {
    EvRec e{};
    e.EventType = status;
    e.ByteB = note;
    e.ByteC = velocity;
    ForegroundSendMidiEvent(&e, false, track, MainOptions.GetByte(MainOpt::AudioDriver));
  };
}

}  // namespace vx

#include "mainwindow/ui/main_form_print.h"

#include <QAction>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <algorithm>

#include "core/flash_messages.h"
#include "song/event_list.h"
#include "core/folders.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "core/ui/message_boxes.h"
#include "core/window_handles.h"
#include "editing/refresh_after_edit.h"
#include "mainwindow/child_windows.h"
#include "mainwindow/main_window_state.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/main_form_notices.h"
#include "mainwindow/ui/window_launchers.h"
#include "mainwindow/window_layout.h"
#include "mainwindow/ui/window_arrangement.h"
#include "notation/windows/leadsheet/ui/lead_sheet_window.h"
#include "notation/windows/ui/notation_print.h"
#include "notation/windows/ui/print_preview.h"
#include "notation/windows/ui/staff_window.h"
#include "platform/ipc.h"
#include "platform/messages.h"
#include "settings/track_services.h"
#include "setup/ui/preferences_dialog.h"
#include "transport/transport.h"

namespace vx {

namespace {

bool HoldsNotes(int32_t t) {
  if (!Song.TrackVars || t < 1 || t > kSongTrackCount || Song.TrackVars->TrackType[t] > 1) return false;
  for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
    if ((e->EventType & 0xF0) == 0x90) return true;
  return false;
}

// The active notation window, else the first open one, else a new one. A
// new one shows the current track when it is a MIDI track; when it is not
// (the audio edit window is in front), the first MIDI track with notes.
TStaffWindow* FindOrLaunchStaffWindow(TMainForm* form) {
  if (form->ClientArea) {
    if (QMdiSubWindow* sub = form->ClientArea->activeSubWindow())
      if (auto* w = qobject_cast<TStaffWindow*>(sub->widget())) return w;
  }
  for (HWND h : form->EditWindows.List(TEditWindowKind::Staff).Windows)
    if (TStaffWindow* w = TStaffWindow::FromHandle(h)) return w;
  if (!Song.TrackVars) return nullptr;
  const int32_t current = Song.TrackVars->CurrentTrack;
  int32_t track = current;
  if (current < 1 || current > kSongTrackCount || Song.TrackVars->TrackType[current] > 1) {
    track = 0;
    for (int32_t t = 1; t <= kSongTrackCount && track == 0; ++t)
      if (HoldsNotes(t)) track = t;
    if (track == 0) {
      OKMessageBox(PS(1566) + ": no MIDI track holds notes to print.");
      return nullptr;
    }
  }
  Song.TrackVars->CurrentTrack = track;
  auto* w = qobject_cast<TStaffWindow*>(form->OpenEditWindow(TEditWindowKind::Staff));
  Song.TrackVars->CurrentTrack = current;
  return w;
}

int32_t CurrentTrackNumber() {
  return Song.TrackVars && Song.TrackVars->CurrentTrack >= 1 && Song.TrackVars->CurrentTrack <= kSongTrackCount ? Song.TrackVars->CurrentTrack : 1;
}

// A new lead sheet window on the track; refused (message 273) when ten
// exist, hidden ones included.
TLeadSheetWindow* OpenLeadSheetWindow(TMainForm* form, int32_t track, bool show = true, bool singleTrack = false) {
  TEditWindowList& list = form->EditWindows.List(TEditWindowKind::LeadSheet);
  if (list.Windows.size() >= static_cast<size_t>(kMaxEditWindowsOfKind)) {
    ShowFlashMessage(7000, PS(273));
    return nullptr;
  }
  auto* w = new TLeadSheetWindow(track, form, singleTrack);
  if (!form->EditWindows.Add(TEditWindowKind::LeadSheet, w->Handle)) {
    delete w;
    ShowFlashMessage(7000, PS(273));
    return nullptr;
  }
  if (show) {
    w->PossiblyRestoreSavedPosition();
    w->show();
    w->raise();
  }
  return w;
}

}  // namespace

void BuildPrintMenus(TMainForm* form) {
  auto* print = form->findChild<QAction*>(QStringLiteral("MenuPrint"));
  if (!print) return;
  print->setEnabled(true);
  // The same command stands in the File menu, before Exit.
  if (form->FileMenu && form->MenuExit) form->FileMenu->insertAction(form->MenuExit, print);
  QObject::connect(print, &QAction::triggered, form, [form] {
    if (TStaffWindow* w = FindOrLaunchStaffWindow(form)) PostMessage(w->Handle, WM_USER + 104, 0, 0);
  });
  // A test command of debug mode (Debug.txt in the program folder): the
  // main window's lead-sheet export of track 1 as "Test_Name".
  if (form->OptionsMenu) {
    auto* exportTest = new QAction(QStringLiteral("Lead Sheet Test Export"), form->OptionsMenu);
    exportTest->setObjectName("MenuLeadSheetTestExport");
    exportTest->setVisible(DebugMode);
    form->OptionsMenu->insertAction(form->Debug1 ? form->Debug1 : nullptr, exportTest);
    QObject::connect(form->OptionsMenu, &QMenu::aboutToShow, exportTest, [exportTest] { exportTest->setVisible(DebugMode); });
    QObject::connect(exportTest, &QAction::triggered, form, [] {
      if (ExportLeadSheetTestPages())
        ShowFlashMessage(7000, "Lead sheet pages and bar rectangles written to " + ProgramFolder + "Test_Name.TXT");
      else
        ErrorMessageBox("The lead sheet test export was not written.");
    });
  }
  if (auto* lead = form->findChild<QAction*>(QStringLiteral("MenuLeadSheetWindow"))) {
    lead->setEnabled(true);
    QObject::connect(lead, &QAction::triggered, form, [form] {
      if (form->EditWindows.List(TEditWindowKind::LeadSheet).Windows.size() < static_cast<size_t>(kMaxEditWindowsOfKind) &&
          form->ReuseEditWindow(TEditWindowKind::LeadSheet))
        return;
      OpenLeadSheetWindow(form, CurrentTrackNumber());
    });
  }
}

int32_t ExportLeadSheetPagesAndBarRects(const std::string& name, uint8_t flag, uint8_t track, int32_t width,
                                        int32_t height) {
  TMainForm* form = MainForm();
  if (!form) return 0;
  // The window that exists already is reused and stays open; one opened here is closed after.
  TEditWindowList& list = form->EditWindows.List(TEditWindowKind::LeadSheet);
  TLeadSheetWindow* sheet = nullptr;
  for (HWND h : list.Windows)
    if ((sheet = TLeadSheetWindow::FromHandle(h))) break;
  const bool opened = sheet == nullptr;
  const int32_t savedTrack = CurrentTrackNumber();
  if (Song.TrackVars) Song.TrackVars->CurrentTrack = track;
  if (!sheet) sheet = OpenLeadSheetWindow(form, track, false, true);
  int32_t result = 0;
  if (sheet) {
    result = sheet->ExportPagesAndBarRects(name, flag, track, width, height) ? 1 : 0;
    if (opened) PostMessage(sheet->Handle, WM_CLOSE, 0, 0);
    else sheet->RedrawScreen();
  }
  if (Song.TrackVars) Song.TrackVars->CurrentTrack = savedTrack;
  return result;
}

void RenderTrackForMusicXmlInLeadSheet(int Track, bool& ShowsTabClef) {
  ShowsTabClef = false;
  TMainForm* form = MainForm();
  if (!form) return;
  // The exported track becomes the current track with no track selected, and
  // the windows show it so.
  ChangeCurrentTrack(Track);
  DeselectAllTracks();
  RefreshAfterEdit();
  TLeadSheetWindow* sheet = nullptr;
  for (HWND h : form->EditWindows.List(TEditWindowKind::LeadSheet).Windows)
    if ((sheet = TLeadSheetWindow::FromHandle(h))) break;
  const bool opened = sheet == nullptr;
  if (!sheet) sheet = OpenLeadSheetWindow(form, Track, false, true);
  if (!sheet) return;
  sheet->RenderTrackForMusicXml(Track, ShowsTabClef);
  if (opened) PostMessage(sheet->Handle, WM_CLOSE, 0, 0);
}

int32_t ExportLeadSheetTestPages() {
  EnsureFoldersInitialised();
  return ExportLeadSheetPagesAndBarRects(ProgramFolder + "Test_Name", 0, 1, 1024, 768);
}

HWND OpenLeadSheetOfCurrentTrack() {
  TMainForm* form = MainForm();
  TLeadSheetWindow* w = form ? OpenLeadSheetWindow(form, CurrentTrackNumber(), true, true) : nullptr;
  return w ? w->Handle : NullWindow;
}

// The Preferences' notation buttons: the notation window's options (its
// own dialog, when built), the print command, the lead sheet's options.
void ShowNotationOptionsOf(int which) {
  TMainForm* form = MainForm();
  if (!form) return;
  // The options need a window of their kind: one opened here for them is
  // closed again once they are done.
  if (which == 2) {
    TLeadSheetWindow* sheet = nullptr;
    for (HWND h : form->EditWindows.List(TEditWindowKind::LeadSheet).Windows)
      if ((sheet = TLeadSheetWindow::FromHandle(h))) break;
    const bool opened = sheet == nullptr;
    if (!sheet) sheet = OpenLeadSheetWindow(form, CurrentTrackNumber());
    if (sheet) {
      sheet->show();
      sheet->OptButtonClick(sheet->OptButton);
      if (opened) SendMessage(sheet->Handle, WM_CLOSE, 0, 0);
    }
    return;
  }
  const bool staffOpen = !form->EditWindows.List(TEditWindowKind::Staff).Windows.empty();
  TStaffWindow* w = which == 1 || StaffWindowHooks.Options ? FindOrLaunchStaffWindow(form) : nullptr;
  if (!w) return;
  if (which == 1)
    SendMessage(w->Handle, WM_USER + 104, 0, 0);
  else
    StaffWindowHooks.Options(w);
  if (staffOpen) return;
  for (HWND h : form->EditWindows.List(TEditWindowKind::Staff).Windows) {
    if (TStaffWindow* opened = TStaffWindow::FromHandle(h)) {
      if (auto* sub = qobject_cast<QMdiSubWindow*>(opened->parentWidget()))
        sub->close();
      else
        opened->close();
    }
    break;
  }
}

void InstallNotationPrinting() {
  // The page converter stands beside the program.
  PrintPrev.PageConverterPath = (QCoreApplication::applicationDirPath() + QStringLiteral("/vxw_pages")).toStdString();
  // A saved window set-up reopens lead sheets on their tracks.
  EditWindowLauncher(TEditWindowKind::LeadSheet).Open = []() -> QWidget* {
    TMainForm* form = MainForm();
    if (!form) return nullptr;
    int32_t track = CurrentTrackNumber();
    if (WindowLayoutVars.NextWindowPlacement.Width != 0 || WindowLayoutVars.NextWindowPlacement.State != 0)
      track = std::clamp<int32_t>(WindowLayoutVars.NextWindowPlacement.Track, 1, kSongTrackCount);
    return OpenLeadSheetWindow(form, track);
  };
  EditWindowLauncher(TEditWindowKind::LeadSheet).KindValue = [](QWidget* w) -> int32_t {
    auto* sheet = qobject_cast<TLeadSheetWindow*>(w);
    return sheet ? sheet->TrackNumber : 0;
  };
  LeadSheetHooks.OpenNotationWindow = [](int32_t track) {
    TMainForm* form = MainForm();
    if (!form) return;
    if (Song.TrackVars) Song.TrackVars->CurrentTrack = track;
    form->OpenEditWindow(TEditWindowKind::Staff);
  };
  LeadSheetHooks.Print = [](int32_t track, const std::vector<int32_t>& tracks) {
    TMainForm* form = MainForm();
    PrintTrack(track, form, true, true, tracks);
  };
  ChildWindowOps.UpdateLocation[static_cast<int>(TEditWindowKind::LeadSheet)] = [](HWND wnd) {
    if (TLeadSheetWindow* w = TLeadSheetWindow::FromHandle(wnd)) w->UpdateLocation();
  };
  TLeadSheetWindow::Destroyed = [](HWND wnd) {
    if (MainWindowHandle != NullWindow)
      PostMessage(MainWindowHandle, ClosingNoticeMessage(TEditWindowKind::LeadSheet), 0, static_cast<LPARAM>(wnd));
  };
}

// The transport's notices reach every lead sheet window (WM_USER + a).

}  // namespace vx

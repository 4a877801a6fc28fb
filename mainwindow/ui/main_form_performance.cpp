/*
 * Wires the main window to the big piano, the big clock, the language dialog, the favourite-folder
 * commands and the tip of the day. One pass fills static hooks that the windows call back through,
 * another connects menu actions to the functions here, and both also call the installers and menu
 * builders of the conductor, karaoke and video windows. The clock's placement travels through its
 * slot in WinPos: read before the window shows, written after it shows and again as it closes.
 * Folder commands pass their choice on through the current folder and the last-folder options.
 */
#include "mainwindow/ui/main_form_performance.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QScreen>

#include "core/favorite_folders.h"
#include "core/file_paths.h"
#include "core/file_system.h"
#include "core/flash_messages.h"
#include "core/folders.h"
#include "core/message_catalogue.h"
#include "core/file_dialog_options.h"
#include "core/ui/modal_run.h"
#include "mainwindow/child_windows.h"
#include "mainwindow/command_line.h"
#include "mainwindow/startup_services.h"
#include "mainwindow/main_window_state.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/main_form_piano.h"
#include "mainwindow/ui/main_form_notices.h"
#include "mainwindow/ui/main_form_chord_video.h"
#include "mainwindow/ui/window_arrangement.h"
#include "mainwindow/window_layout.h"
#include "platform/messages.h"
#include "settings/ini_settings.h"
#include "settings/ini_variables.h"
#include "settings/window_positions.h"
#include "transport/transport.h"
#include "views/performance/ui/big_clock_window.h"
#include "views/performance/ui/big_piano_window.h"
#include "views/performance/ui/fav_folders_dialog.h"
#include "views/performance/ui/language_dialog.h"
#include "views/performance/ui/tip_dialog.h"

namespace vx {

namespace {

// The big piano closes when open, else opens above the main window.
void ToggleBigPiano() {
  TMainForm* f = MainForm();
  if (TBigPianoWindow* w = TBigPianoWindow::Instance) {
    w->close();
    return;
  }
  auto* w = new TBigPianoWindow(f);
  MainWin.BigPianoWindowHandle = w->Handle();
  // The stored handle is reset when the object is destroyed, not when it is closed. The lambda
  // captures nothing, so it never touches the window that is going away.
  QObject::connect(w, &QObject::destroyed, [] { MainWin.BigPianoWindowHandle = NullWindow; });
  w->show();
  // Whatever size and place the options remember, the window stays on the screen.
  if (QScreen* s = w->screen()) FitTopLevelWindow(w, s->availableGeometry());
}

// Looks the action up by object name, so the string must match the form's exactly; a name that is
// not found is skipped silently. Each call adds another connection: enabling the big piano item
// twice would open and close the window on one click.
void Enable(TMainForm& form, const char* name, void (*run)()) {
  QAction* a = form.findChild<QAction*>(QString::fromLatin1(name));
  if (!a) return;
  a->setEnabled(true);
  QObject::connect(a, &QAction::triggered, &form, [run] { run(); });
}

// The folder browser of action 3; empty when cancelled.
std::string BrowseForFolder(QWidget* owner) {
  QFileDialog dlg(owner, QObject::tr("Choose a folder"), QString::fromStdString(CurrentFolderPath()));
  dlg.setObjectName("FavoriteFolderBrowser");
  dlg.setFileMode(QFileDialog::Directory);
  dlg.setOption(QFileDialog::ShowDirsOnly, true);
  dlg.setOption(QFileDialog::DontUseNativeDialog, true);
  // The empty check also guards the front() call below.
  if (RunModal(&dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
  return dlg.selectedFiles().front().toStdString();
}

// File > Open from, Save to Favorite Folders: the chosen folder becomes the
// current one and that of the file dialogs, then File > Open or Save As runs.
void FavoriteFolderCommand(bool save) {
  TMainForm* f = MainForm();
  if (!f) return;
  // The song is about to be replaced or written: playback stops first.
  if (Song.Switches && Song.Switches->ClockRunning) StopPlayback(true);
  std::string folder;
  // Playback has been stopped by this point, and nothing here restarts it when the dialog is
  // cancelled.
  if (RunFavoriteFoldersDialog(true, save, !save, folder) != QDialog::Accepted) return;
  uint8_t action = FavoriteFolderAction;
  if (action == 3) {
    folder = BrowseForFolder(f);
    if (folder.empty()) return;
    // The new folder is added between loading and saving the list, so that what is saved includes
    // it.
    LoadFavoriteFolders();
    AddRecentFolder(folder);
    SaveFavoriteFolders();
    // A browsed folder continues as an ordinary choice: with save true, action 3 becomes 2 and
    // ends in Save As; with save false it becomes 1 and ends in Open.
    action = save ? 2 : 1;
  }
  if (folder.empty() || (action != 1 && action != 2)) return;
  // The current folder and the matching last-folder option are both set before the menu handler
  // runs, since the handler is what follows up on them.
  SetCurrentFolder(folder);
  if (action == 1) {
    SetLastOpenFolderOption(folder);
    f->MenuOpenClick(false);
  } else {
    SetLastSaveFolderOption(folder);
    f->MenuSaveAsClick();
  }
}

}  // namespace

void ShowBigClockWindow() {
  TMainForm* f = MainForm();
  if (TBigClockWindow* w = TBigClockWindow::Instance) {
    w->show();
    w->raise();
    return;
  }
  auto* w = new TBigClockWindow(f);
  const WindowPlacementRec& rec = WinPos.WindowPlacements[WinSlot::BigClock];
  // A width of 0 counts as no stored placement, and the window then keeps its own size and
  // position.
  if (f && rec.Width > 0) f->SetWindowPlacementRec(w, rec, true);
  w->show();
  // The song's window setup holds the clock's place from its showing on.
  if (f) f->GetWindowPlacementRec(w, WinPos.WindowPlacements[WinSlot::BigClock], true);
  // Shows a time at once instead of waiting for the next call through the UpdateBigClockTime hook.
  w->UpdateTime();
}

// The hooks keep no pointer to the form; they look up the form or a window handle when called, and
// do nothing if there is none. The note stored in PianoClickNote is compared in ShowKeyboardNote,
// which sets it back to -1 once the note's release is shown.
void InstallPerformanceWindows() {
  InstallConductorWindow();
  InstallKaraokeWindow();
  InstallVideoWindow();
  InstallChordVideo();
  ChildWindowOps.BigPianoRefresh = &RefreshBigPianoWindow;
  ChildWindowOps.BigClockUpdateTime = &UpdateBigClockTime;
  TBigClockWindow::Closing = [](QWidget* w) {
    if (TMainForm* f = MainForm()) f->GetWindowPlacementRec(w, WinPos.WindowPlacements[WinSlot::BigClock], true);
  };
  // The guitar view's note steps and chord-group steps on the shown track.
  TBigPianoWindow::GuitarStep = [](bool forward, bool group, int track) {
    if (MainWin.GuitarWindowHandle == NullWindow) return;
    // A forward group step on track 5 sends WM_USER + 803 with 5 as its parameter; a backward note
    // step sends WM_USER + 802 with zeros, so the track matters only for groups.
    if (group) SendMessage(MainWin.GuitarWindowHandle, WM_USER + (forward ? 803 : 804), static_cast<WPARAM>(track), 0);
    else SendMessage(MainWin.GuitarWindowHandle, WM_USER + (forward ? 801 : 802), 0, 0);
  };
  // The main keyboard shows the big piano's mouse note on a track that is not MIDI.
  TBigPianoWindow::MouseNotePlayed = [](int note) { PianoClickNote = note; };
  TBigPianoWindow::DebugMode = [] { return vx::DebugMode; };
  TBigPianoWindow::InsertStaffNote = [](int note, int channel) {
    // Posted rather than sent, so the piano does not wait for the main window to handle the note.
    // PressKeyboardNote posts the same message for the main keyboard, with 0 in place of the
    // channel.
    if (MainWindowHandle != NullWindow) PostMessage(MainWindowHandle, WM_USER + 102, static_cast<WPARAM>(note), channel);
  };
}

void BuildPerformanceMenus(TMainForm& form) {
  Enable(form, "ShowBigPianoWindow1", &ToggleBigPiano);
  Enable(form, "MenuShowBigClock", &ShowBigClockWindow);
  BuildConductorMenu(form);
  BuildKaraokeMenu(form);
  BuildVideoMenu(form);
  BuildChordVideoMenu(form);
  // Already included here, so a separate call for the same form would add the language and folder
  // items twice.
  BuildLanguageAndFolderMenus(form);
  if (form.HelpMenu) {
    QAction* tip = new QAction(QObject::tr("&Tip of the Day..."), &form);
    tip->setObjectName("MenuTipoftheDay");
    form.HelpMenu->insertAction(form.MenuAbout, tip);
    QObject::connect(tip, &QAction::triggered, &form, [] {
      // Checked on each click, so a tips file that appears or vanishes while the program runs is
      // noticed.
      if (!FileExistsFF(SettingsFolder + TipsFileName)) {
        ShowFlashMessage(7000, PS(1));  // "File Not Found"
        return;
      }
      if (ShowTipOfTheDay()) WriteIniSettings();
    });
  }
}

void BuildLanguageAndFolderMenus(TMainForm& form) {
  if (form.OptionsMenu) {
    QAction* language = form.OptionsMenu->addAction(QObject::tr("&Language..."));
    language->setObjectName("MenuLanguage");
    QObject::connect(language, &QAction::triggered, &form, [] { RunLanguageDialog(); });
  }
  if (form.FileMenu && form.MenuOpen && form.MenuSaveAs) {
    // The list is copied before anything is inserted. With Open, Save, Save As, Exit, the new
    // items go before Save and before Exit, directly below their counterparts. When an action is
    // last or not in the menu, after() gives null and insertAction appends at the end.
    const QList<QAction*> items = form.FileMenu->actions();
    const auto after = [&items](QAction* a) {
      const qsizetype i = items.indexOf(a);
      return i >= 0 && i + 1 < items.size() ? items[i + 1] : nullptr;
    };
    QAction* open = new QAction(QObject::tr("Open from Favorite Folder..."), &form);
    open->setObjectName("OpenfromFavoriteFolder1");
    form.FileMenu->insertAction(after(form.MenuOpen), open);
    QObject::connect(open, &QAction::triggered, &form, [] { FavoriteFolderCommand(false); });
    QAction* save = new QAction(QObject::tr("Save to Favorite Folders..."), &form);
    save->setObjectName("SavetoFavoriteFolders1");
    form.FileMenu->insertAction(after(form.MenuSaveAs), save);
    QObject::connect(save, &QAction::triggered, &form, [] { FavoriteFolderCommand(true); });
  }
}

void RunStartupTips() {
  PrepareTipsAtStartup();
  // The tips file is prepared even when no tip will be shown. The command line is parsed only if
  // the option is exactly 1.
  if (Ini.ShowTipsAtStartup != 1 || ParseCommandLine(MainFormServices.CommandLine, "").SuppressTips) return;
  if (ShowTipOfTheDay()) WriteIniSettings();
}


}  // namespace vx

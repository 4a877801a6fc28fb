// The main window's side of the instruments and sysex work: the sysex
// librarian as a standing window, the sending of sysex events during
// playback, the entry dialogs the librarian reaches, and the Options items
// "Patch Names..." and "Convert Patch List...".
#include <QAction>
#include <QMenu>

#include "core/message_catalogue.h"
#include "editing/ui/entry_dialogs.h"
#include "mainwindow/main_window_state.h"
#include "mainwindow/ui/child_window_registry.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/program_install.h"
#include "settings/sysex_librarian.h"
#include "setup/ui/entry_dialog_hooks.h"
#include "setup/ui/instrument_dialogs.h"
#include "setup/ui/patch_dialogs.h"
#include "setup/ui/sysex_window.h"
#include "transport/transport.h"

namespace vx {

void TMainForm::BuildInstrumentMenus() {
  QAction* names = OptionsMenu->addAction(tr("Patch &Names..."));
  names->setObjectName("MenuPatchNames");
  connect(names, &QAction::triggered, this, [] { ShowPatchNamesDialog(); });
  QAction* convert = OptionsMenu->addAction(tr("Convert Patch List from &Harmonova or Cakewalk"));
  convert->setObjectName("MenuConvertPatchList");
  connect(convert, &QAction::triggered, this, [] {
    int count = 0;
    std::string fileName;
    ConvertPatchList(count, fileName);
  });
  // The librarian's launcher carries Ctrl+6.
  QAction* sysex = WindowLaunchers[static_cast<int>(TStandingWindow::Sysex)];
  if (sysex && sysex->shortcut().isEmpty()) sysex->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_6));
}

void InstallInstrumentsAndSysex() {
  RegisterStandingWindow(TStandingWindow::Sysex, [](TMainForm*) -> QWidget* {
    auto* w = new TSysexWindow();
    MainWin.SysexWindowHandle = w->Handle();
    QObject::connect(w, &QObject::destroyed, [] { MainWin.SysexWindowHandle = NullWindow; });
    return w;
  });
  EntryDialogHooks.AskString = &RunStringEditDialog;
  EntryDialogHooks.AskPort = &RunMidiPortDialog;
  EntryDialogHooks.AskByte = &InputByteValue;
  EntryDialogHooks.PatchNamesChanged = [] {
    if (TrackSheetHandle != NullWindow) SendMessage(TrackSheetHandle, WM_USER + 1, 0, 0);
    if (TracksWindowHandle != NullWindow) SendMessage(TracksWindowHandle, WM_USER + 1, 0, 0);
    if (MainWindowHandle != NullWindow) SendMessage(MainWindowHandle, WM_USER + 10, 2, 0);
  };
}

}  // namespace vx

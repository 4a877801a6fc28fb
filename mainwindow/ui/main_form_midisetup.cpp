// The Options menu items of the MIDI set-up dialogs.
#include <QMenu>

#include "mainwindow/main_window_state.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/main_form_plugwin.h"
#include "setup/ui/driver_setup_dialog.h"
#include "setup/ui/master_tune_dialog.h"
#include "setup/ui/metronome_dialogs.h"
#include "setup/ui/midi_options_dialogs.h"
#include "setup/ui/smpte_dialog.h"
#include "transport/transport.h"

namespace vx {

namespace {

QAction* OptionsItem(QMenu* menu, const char* name, const QString& caption) {
  QAction* a = menu->addAction(caption);
  a->setObjectName(QString::fromLatin1(name));
  return a;
}

}  // namespace

void TMainForm::BuildMidiSetupMenus() {
  OptionsMenu->addSeparator();
  QAction* devices = OptionsItem(OptionsMenu, "MenuMIDIDevices", tr("MIDI &Devices..."));
  connect(devices, &QAction::triggered, this, [this] {
    // The devices change only while nothing plays.
    if (IsPlaying()) StopButtonClick();
    if (IsPlaying()) return;
    ShowMidiDriverSetup(false);
    // The mixer's and an add-on's MIDI input start again on the chosen ports.
    RestartMidiInputAfterDriverSetup();
  });
  QAction* out = OptionsItem(OptionsMenu, "MenuMIDIOut", tr("MIDI &Out..."));
  connect(out, &QAction::triggered, this, [this] {
    if (IsPlaying()) StopButtonClick();
    ShowMidiOutDialog();
  });
  QAction* thru = OptionsItem(OptionsMenu, "MenuMIDIThru", tr("MIDI T&hru..."));
  connect(thru, &QAction::triggered, this, [this] {
    if (IsPlaying()) StopButtonClick();
    ShowMidiThruDialog([this] { PanicButtonClick(); });
  });
  QAction* smpte = OptionsItem(OptionsMenu, "MenuSMPTE", tr("&SMPTE..."));
  connect(smpte, &QAction::triggered, this, [] {
    if (!ShowSMPTEDialog()) return;
    // The tracks window shows the new times.
    if (TracksWindowHandle != NullWindow) SendMessage(TracksWindowHandle, WM_USER + 10, 2, 0);
  });
  // The Master Tune dialog.
  QAction* tuning = OptionsItem(OptionsMenu, "MenuMasterTuning", tr("&Master Tuning..."));
  connect(tuning, &QAction::triggered, this, [] { ShowMasterTuning(); });
  QAction* metronome = OptionsItem(OptionsMenu, "MenuMetronome", tr("Metro&nome..."));
  connect(metronome, &QAction::triggered, this, [] { ShowMetronomeDialog(); });
}

}  // namespace vx

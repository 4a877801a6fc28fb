// The main window's items for the position and punch dialogs (Go to Time,
// Go to Marker, Punch In) and the chord, bar and click-track commands.
#include <QMenu>
#include <QMenuBar>

#include "core/dialog_globals.h"
#include "song/event_list.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "chords/ui/delete_chords_dialog.h"
#include "editing/ui/align_dialog.h"
#include "editing/ui/bar_dialogs.h"
#include "editing/ui/entry_dialogs.h"
#include "editing/ui/karaoke_dialog.h"
#include "songfiles/save_song.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/punch_state.h"
#include "transport/position_displays.h"
#include "song/marker_edit.h"

namespace vx {

namespace {

// The Track menu, made before the Window menu when no other command made it.
QMenu* TrackMenuOf(TMainForm* form) {
  // Looked up by object name, so whichever builder comes first makes the menu and later ones add
  // to that same menu.
  if (auto* m = form->findChild<QMenu*>(QStringLiteral("TrackMenu"))) return m;
  auto* m = new QMenu(QObject::tr("T&rack"), form);
  m->setObjectName(QStringLiteral("TrackMenu"));
  // The new menu goes in front of the Window menu's action, so WindowMenu has to exist by now.
  form->menuBar()->insertMenu(form->WindowMenu->menuAction(), m);
  return m;
}

// Appends the item at the end of the menu. The object name is what findChild lookups use, so it
// must stay as it is when the caption changes.
QAction* AddClickBarItem(QMenu* menu, const char* name, const QString& caption) {
  QAction* a = menu->addAction(caption);
  a->setObjectName(QString::fromLatin1(name));
  return a;
}

// A result of zero or less from the dialog leaves the position alone. Otherwise the marker's tick
// becomes the current position, the tracks are chased to it, and the displays are updated last so
// that they show the new place.
void GoToMarker() {
  const int32_t n = RunChooseMarkerDialog();
  if (n <= 0) return;
  const int32_t tick = MarkerTick(n);
  Song.TimeVars->CurrentTick.store(tick);
  ChaseAllTracks(tick);
  UpdatePositionDisplays(0, false);
}

}  // namespace

// BuildEditCommands makes ChordsMenu, so it has to run before this.
void TMainForm::BuildClickBarsMenus() {
  TransportMenu->addSeparator();
  MenuGotoTime = AddClickBarItem(TransportMenu, "MenuGotoTime", tr("&Go to Time..."));
  MenuGotoTime->setShortcut(QKeySequence(Qt::Key_F6));
  // CurrentTick is read when the item is clicked, not when the menu is built, so the dialog starts
  // from the position of that moment.
  connect(MenuGotoTime, &QAction::triggered, this, [] { RunTimeEntryDialog(Song.TimeVars->CurrentTick, false); });
  MenuGoToMarker = AddClickBarItem(TransportMenu, "MenuGoToMarker", tr("Go to &Marker..."));
  connect(MenuGoToMarker, &QAction::triggered, this, [] { GoToMarker(); });

  MenuDeleteChords = AddClickBarItem(ChordsMenu, "MenuDeleteChords", tr("&Delete..."));
  connect(MenuDeleteChords, &QAction::triggered, this, [this] { RunDeleteChordsDialog(this); });

  MenuRemaptoKAR = AddClickBarItem(FileMenu, "MenuRemaptoKAR", tr("&Remap to .KAR format..."));
  // The item was appended below Exit; inserting an action the menu already holds moves it, which
  // leaves Exit last.
  FileMenu->insertAction(MenuExit, MenuRemaptoKAR);
  connect(MenuRemaptoKAR, &QAction::triggered, this,
          [] { RunRemapKarDialog(true, [] { return SaveSongAs(false, false, false); }); });

  QMenu* track = TrackMenuOf(this);
  InsertorDeleteBarsfromsong1 = AddClickBarItem(track, "InsertorDeleteBarsfromsong1", tr("&Insert Blank Bars into song..."));
  connect(InsertorDeleteBarsfromsong1, &QAction::triggered, this, [] { RunInsertOrDeleteBars(true); });
  DeleteBarsfromsong1 = AddClickBarItem(track, "DeleteBarsfromsong1", tr("&Delete Bars from song..."));
  connect(DeleteBarsfromsong1, &QAction::triggered, this, [] { RunInsertOrDeleteBars(false); });
  MenuAlignToClickTrack = AddClickBarItem(TrackMenuOf(this), "MenuAlignToClickTrack", tr("&Align Music to Click Track..."));
  connect(MenuAlignToClickTrack, &QAction::triggered, this, [] { RunAlignToClickTrackDialog(); });

  MenuPunchIn = AddClickBarItem(OptionsMenu, "MenuPunchIn", tr("&Punch In..."));
  MenuPunchIn->setCheckable(true);
  // Qt flips a checkable item's tick before this handler runs, so the refresh is needed even when
  // the dialog changes nothing.
  connect(MenuPunchIn, &QAction::triggered, this, [this] {
    // Only a notice: the dialog still opens while the song plays.
    if (Song.Switches->SongPlaying.load()) ShowFlashMessage(7000, PS(2564));
    RunPunchInDialog();
    // The punch button, this item's tick and the control surface's light follow the switch.
    RefreshPunchState(*this);
  });
}

}  // namespace vx

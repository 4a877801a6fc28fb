// The Edit and Track menu items of the range transforms: quantize, transpose,
// velocities, channels, length, fill, overlap, and the Track menu's
// rechannel-all, hand split and guitar conversion. Each runs its command and
// then brings every window up to date.
#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "core/shared_globals.h"
#include "editing/ui/transform_commands.h"
#include "mainwindow/song_refresh.h"
#include "mainwindow/ui/main_form.h"

namespace vx {

namespace {

QAction* CommandItem(QMainWindow* form, QMenu* menu, const char* name, const char* caption, void (*run)()) {
  QAction* a = menu->addAction(QString::fromUtf8(caption));
  a->setObjectName(QString::fromLatin1(name));
  QObject::connect(a, &QAction::triggered, form, [run] {
    run();
    RefreshAfterEdit();
  });
  return a;
}

// The Track menu: shared with the other track commands, made by whichever
// part adds its items first.
QMenu* TrackMenu(QMainWindow* form, QMenu* before) {
  if (auto* m = form->menuBar()->findChild<QMenu*>(QStringLiteral("TrackMenuItem"))) return m;
  auto* m = new QMenu(QObject::tr("&Track"), form->menuBar());
  m->setObjectName(QStringLiteral("TrackMenuItem"));
  form->menuBar()->insertMenu(before->menuAction(), m);
  return m;
}

}  // namespace

void TMainForm::BuildTransformCommands() {
  EditMenu->addSeparator();
  CommandItem(this, EditMenu, "MenuQuantize", "&Quantize...", RunQuantizeCommand);
  CommandItem(this, EditMenu, "MenuPitchTranspose", "Pitc&h Transpose MIDI Music...", RunTransposeCommand);
  CommandItem(this, EditMenu, "MenuFill", "&Fill...", RunFillCommand);
  CommandItem(this, EditMenu, "MenuLength", "&Length of MIDI Music...", RunLengthCommand);
  CommandItem(this, EditMenu, "MenuRechannel", "Rech&annel...", RunRechannelCommand);
  CommandItem(this, EditMenu, "MenuEliminateNoteOverlap", "Eliminate Note O&verlap...", RunEliminateOverlapCommand);
  CommandItem(this, EditMenu, "MenuExtract", "E&xtract Channels to Tracks...", RunExtractChannelsCommand);
  CommandItem(this, EditMenu, "MenuChangeVelocities", "Chan&ge Velocities...", RunChangeVelocitiesCommand);
  CommandItem(this, EditMenu, "MenuRandomize", "&Randomize", RunRandomizeCommand);

  QMenu* track = TrackMenu(this, TransportMenu);
  CommandItem(this, track, "MenuRechannelAllTracks", "Recha&nnel All Tracks", RunRechannelAllTracksCommand);
  CommandItem(this, track, "MenuVelocityDynamics", "Velocity D&ynamics...", RunVelocityDynamicsCommand);
}

}  // namespace vx

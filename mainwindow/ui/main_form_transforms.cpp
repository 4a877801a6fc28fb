// The Edit and Track menu items of the range transforms: quantize, transpose,
// velocities, channels, length, fill, overlap, and the Track menu's
// rechannel-all, hand split and guitar conversion. Each runs its command and
// then brings every window up to date.
#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "core/ui/message_boxes.h"
#include "editing/song_tools.h"
#include "editing/ui/transform_commands.h"
#include "notation/engine/notation_settings.h"
#include "editing/refresh_after_edit.h"
#include "mainwindow/ui/main_form.h"

namespace vx {

namespace {

// Run is a plain function pointer, so only free functions and lambdas without captures fit. It
// returns nothing, so RefreshAfterEdit follows whether the command changed the song or was
// cancelled. The form is the connection's context, which ends the connection when the form is
// destroyed.
QAction* CommandItem(QMainWindow* form, QMenu* menu, const char* name, const char* caption, void (*run)()) {
  QAction* a = menu->addAction(QString::fromUtf8(caption));
  a->setObjectName(QString::fromLatin1(name));
  QObject::connect(a, &QAction::triggered, form, [run] {
    run();
    RefreshAfterEdit();
  });
  return a;
}

// The resolution items: tag = ticks per quarter note.
struct TResItem {
  const char* Name;
  const char* Caption;
  int32_t PPQ;
};
// The ampersand marks the access key and can stand inside the number: "1&92" shows 192 and answers
// to 9. PPQ, not the caption, is what the code compares and applies.
constexpr TResItem kResItems[] = {
    {"MenuRes48", " 48", 48},     {"MenuRes72", " 72", 72},     {"MenuRes96", " 96", 96},
    {"MenuRes120", "&120", 120},  {"MenuRes144", "144", 144},   {"MenuRes168", "168", 168},
    {"MenuRes192", "1&92", 192},  {"MenuRes216", "216", 216},   {"MenuRes240", "&240", 240},
    {"MenuRes384", "384", 384},   {"MenuRes480", "&480", 480},  {"MenuRes768", "&768", 768},
    {"MenuRes960", "96&0", 960},  {"MenuRes1920", "1&920", 1920}, {"MenuRes3840", "&3840", 3840},
};

// The Track menu: shared with the other track commands, made by whichever
// part adds its items first.
QMenu* FindOrMakeTrackMenu(QMainWindow* form, QMenu* before) {
  // The object name is what callers share: a menu already made under it is returned where it
  // stands, and the before argument then has no effect.
  if (auto* m = form->findChild<QMenu*>(QStringLiteral("TrackMenu"))) return m;
  auto* m = new QMenu(QObject::tr("T&rack"), form);
  m->setObjectName(QStringLiteral("TrackMenu"));
  // Inserting a menu does not give the menu bar ownership; the form owns it as its parent.
  form->menuBar()->insertMenu(before->menuAction(), m);
  return m;
}

}  // namespace

// Uses the Edit, Transport and Options menus without checking them, so they must exist by now.
// Meant to run once, since another call would add every item again.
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

  QMenu* track = FindOrMakeTrackMenu(this, TransportMenu);
  CommandItem(this, track, "MenuRechannelAllTracks", "Recha&nnel All Tracks", RunRechannelAllTracksCommand);
  CommandItem(this, track, "MenuVelocityDynamics", "Velocity D&ynamics...", RunVelocityDynamicsCommand);
  CommandItem(this, track, "MenuHandSplit", "&Split Piano Track into LH/RH...", [] {
    // The flag is set only when the split reports success, and before CommandItem's refresh runs.
    if (RunSplitPianoHandsCommand()) HandSplitting = 1;
  });
  CommandItem(this, track, "MenuConvertGuitarTracks", "Convert &Guitar Tracks...", RunConvertGuitarTracksCommand);
  CommandItem(this, track, "MIDIGuitarCleanupBtn", "MIDI Guitar Cleanup...", RunMidiGuitarCleanup);
  CommandItem(this, track, "LengthenNotesofSamePitches1", "Lengthen Notes of Same Pitches...", [] {
    // The current track is read after the question is answered, not when the menu is built.
    if (YesNoMessageBox(PS(5978))) LengthenNotesOfSamePitches(Song.TrackVars->CurrentTrack);
  });

  // Options > Resolution: the caption shows the song's resolution when the menu opens.
  QMenu* resolution = new QMenu(QString::fromStdString(PS(938)), OptionsMenu);
  resolution->menuAction()->setObjectName(QStringLiteral("MenuResolution"));
  // Puts the submenu first; with no actions yet, value(0) gives null and the menu is appended
  // instead.
  OptionsMenu->insertMenu(OptionsMenu->actions().value(0), resolution);
  // The group is exclusive by default, so ticking one resolution clears the previous one.
  auto* group = new QActionGroup(resolution);
  for (const TResItem& r : kResItems) {
    QAction* a = resolution->addAction(QString::fromUtf8(r.Caption));
    a->setObjectName(QString::fromLatin1(r.Name));
    a->setCheckable(true);
    a->setProperty("tag", r.PPQ);
    group->addAction(a);
    connect(a, &QAction::triggered, this, [this, ppq = r.PPQ] {
      // Qt has already moved the tick to the clicked item when this runs. If the change is
      // refused, CheckResMenu moves it back to the resolution the song still has.
      if (!ChangeSongResolution(ppq)) CheckResMenu();
      RefreshAfterEdit();
    });
  }
  // Rebuilt at each opening because the song's resolution can change in between; at 480 the
  // caption ends in " [480]".
  connect(OptionsMenu, &QMenu::aboutToShow, this, [this, resolution] {
    resolution->menuAction()->setText(QString::fromStdString(PS(938) + " [" + std::to_string(Song.TempoVars->PPQ) + "]"));
    CheckResMenu();
  });
  CheckResMenu();
}

// Ticks the item equal to the song's PPQ. A value outside the table, such as 100, or a song
// without TempoVars leaves them all unticked. setChecked does not emit triggered, so this cannot
// start a resolution change.
void TMainForm::CheckResMenu() {
  for (const TResItem& r : kResItems)
    if (auto* a = findChild<QAction*>(QString::fromLatin1(r.Name))) a->setChecked(Song.TempoVars && r.PPQ == Song.TempoVars->PPQ);
}

}  // namespace vx

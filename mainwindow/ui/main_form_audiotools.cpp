// The main window's audio track tools: merging two mono tracks into a stereo
// track, splitting a stereo track into two mono tracks, and the time stretch
// and pitch shift of the selected audio tracks.
#include <QMenu>

#include "audiowork/editing/ui/stereo_dialogs.h"
#include "editing/ui/time_stretch_dialog.h"
#include "mainwindow/ui/main_form.h"
#include "song/shared_globals.h"

namespace vx {

namespace {

QAction* AddItem(QMenu* menu, const char* name, const QString& caption) {
  QAction* a = menu->addAction(caption);
  a->setObjectName(QString::fromLatin1(name));
  return a;
}

}  // namespace

void TMainForm::BuildAudioToolsMenus() {
  // Both stop playback first.
  auto stopped = [this](void (*command)()) {
    return [this, command] {
      if (Song.Switches && Song.Switches->ClockRunning) StopButtonClick();
      command();
    };
  };
  QMenu* track = TrackMenu;
  connect(AddItem(track, "MenuCombineTwoMonoAudioTrackstoStereo", tr("Merge 2 Mono Audio Tracks to Stereo...")),
          &QAction::triggered, this, stopped(&ShowMergeToStereoDialog));
  connect(AddItem(track, "MenuSplitStereoTrackToMono", tr("Split a Stereo Track Into 2 Mono Tracks...")),
          &QAction::triggered, this, stopped(&ShowSplitStereoDialog));
  connect(AddItem(track, "MenuTimeStretch", tr("&Time Stretch and Pitch Shift Selected Audio Tracks...")),
          &QAction::triggered, this, [] { RunTimeStretchDialog(0); });
}

}  // namespace vx

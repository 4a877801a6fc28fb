// The audio input side of the main window: the output and input LED meters
// on the transport bar, the "VU Meters" window, and input monitoring from
// the start-up on.
#include <QAction>
#include <QMenu>
#include <QToolBar>

#include "audioengine/audio_thread.h"
#include "audioengine/wave_in_record.h"
#include "mainwindow/window_layout.h"
#include "mainwindow/ui/led_meters.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/main_form_notices.h"
#include "mainwindow/ui/services_install.h"
#include "settings/window_positions.h"
#include "song/shared_globals.h"
#include "transport/transport.h"

namespace vx {

void TMainForm::BuildAudioRecordingCommands() {
  InstallMainWindowMeters(*this);
  WatchMainThreadCompletions();
  // The Window menu's "Show VU Meters" item opens the floating meters.
  MenuVUMeters = findChild<QAction*>("MenuShowVUMeters");
  if (!MenuVUMeters) {
    MenuVUMeters = WindowMenu->addAction(tr("&Show VU Meters"));
    MenuVUMeters->setObjectName("MenuShowVUMeters");
  }
  MenuVUMeters->setEnabled(true);
  connect(MenuVUMeters, &QAction::triggered, this, [this] { MenuShowVUMetersClick(); });
}

void TMainForm::MenuShowVUMetersClick() {
  if (!Leds.LevelMeters) return;
  if (Leds.VUWindowOpen && Leds.LevelMeters->VUWindow) {
    Leds.LevelMeters->VUWindow->close();
    return;
  }
  Leds.LevelMeters->ShowVUWindow();
  // The meters take the place they were last stored in.
  WindowPlacementRec rec = WinPos.WindowPlacements[WinSlot::VuMeters];
  if (rec.Width == 0 || !Leds.LevelMeters->VUWindow) return;
  rec.State = rec.Active = 0;
  SetWindowPlacementRec(Leds.LevelMeters->VUWindow, rec, false);
}

void TMainForm::StartInputMonitoring() {
  // The input meter shows the input while the transport is stopped; only
  // with the audio engine installed (its thread, or the main thread, takes
  // the input's blocks).
  if (!AudioThread && !MainThreadCompletions()) return;
  const bool recording = Song.Switches && Song.Switches->Recording.load();
  if (!recording && !WaveInDevicesOpen() && WaveInMonitorWanted() && WaveInDeviceExists())
    if (StartWaveIn(1)) StartAudioInput(true);
}

void LevelMetersNoticed(const TSongNotice& n) {
  if (n.Kind == kNoticeLevelMetersReset && Leds.LevelMeters) Leds.LevelMeters->ResetAll();
}

}  // namespace vx

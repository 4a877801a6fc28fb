// The audio input side of the main window: the output and input LED meters
// on the transport bar, the "VU Meters" window, and input monitoring from
// the start-up on.
#include <QMenu>
#include <QToolBar>

#include "audio/engine/devices/audio_thread.h"
#include "audio/engine/devices/wave_in_record.h"
#include "core/shared_globals.h"
#include "mainwindow/ui/led_meters.h"
#include "mainwindow/ui/main_form.h"
#include "settings/transport.h"

namespace vx {

void TMainForm::BuildAudioRecordingCommands() {
  HorzVUMeterFrame1 = new THorzVUMeterFrame("HorzVUMeterFrame1", this);
  HorzVUMeterFrame2 = new THorzVUMeterFrame("HorzVUMeterFrame2", this);
  HorzVUMeterFrame1->setToolTip(tr("Audio output level"));
  HorzVUMeterFrame2->setToolTip(tr("Audio input level"));
  HorzVUMeterFrame1->setFixedWidth(100);
  HorzVUMeterFrame2->setFixedWidth(100);
  if (TransportBar) {
    TransportBar->addSeparator();
    TransportBar->addWidget(HorzVUMeterFrame1);
    TransportBar->addWidget(HorzVUMeterFrame2);
  }
  new TLevelMeters(this, HorzVUMeterFrame1, HorzVUMeterFrame2);
  MenuVUMeters = WindowMenu->addAction(tr("&VU Meters"));
  MenuVUMeters->setObjectName("MenuVUMeters");
  connect(MenuVUMeters, &QAction::triggered, this, [] {
    if (LevelMeters) LevelMeters->ShowVUWindow();
  });
  TransportWindowHooks.ResetLevelMeters = [] {
    if (LevelMeters) LevelMeters->ResetAll();
  };
  TransportAudioHooks.FloatingMeterOpen = [] { return VUWindowOpen; };
}

void TMainForm::StartInputMonitoring() {
  // The input meter shows the input while the transport is stopped; only
  // with the audio engine installed (its thread takes the input's blocks).
  if (!AudioThread) return;
  const bool recording = Switches && Switches->Recording.load();
  if (!recording && !WaveInDevicesOpen() && WaveInMonitorWanted() && WaveInDeviceExists())
    if (StartWaveIn(1)) StartAudioInput(true);
}

}  // namespace vx

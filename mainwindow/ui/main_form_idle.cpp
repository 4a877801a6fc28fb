// The main window's timers while the program sits stopped: the 10 ms main
// timer, the meters' timer and the tool bar's position follower run at their
// working pace while there is work (playing, recording, audio flowing, the
// engine's notices, a plug-in window, a file request) and for a second after,
// then rest at a slow pace. Whatever brings work back wakes them at once:
// the transport's start (its hooks), an engine notice (WM_USER+1, posted by
// the engine while the clock is stopped), a position change (the displays'
// hook). The devices' completions for the main thread wake it through their
// queue's descriptor.
#include <QEvent>
#include <QSocketNotifier>
#include <QTimer>

#include "audioengine/asio_buffers.h"
#include "audioengine/asio_driver.h"
#include "audioengine/audio_thread.h"
#include "audioengine/wave_devices.h"
#include "audioengine/wave_in_record.h"
#include "mainwindow/engine_notify.h"
#include "mainwindow/ui/led_meters.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/tool_bars.h"
#include "platform/mmtime.h"
#include "plugins/ui/dx_plugin_host_form.h"
#include "song/shared_globals.h"

namespace vx {

namespace {

constexpr int kMainTimerWorkingMs = 10;
constexpr int kMainTimerRestingMs = 250;
constexpr int kFollowWorkingMs = 100;
constexpr int kFollowRestingMs = 500;
// How long the timers keep their working pace after the last work.
constexpr uint32_t kLingerMs = 1000;

}  // namespace

bool MainTimerHasWork() {
  if (Song.Switches && (Song.Switches->ClockRunning.load() || Song.Switches->Recording.load() || Song.Switches->StepRecording.load()))
    return true;
  if (CircBuf && CircBuf->PendingCount() > 0) return true;
  if (WaveDev.AudioOutputActive.load() || WaveDev.AudioRecording.load() || (Song.TrackVars && AudioPlayingFlag(*Song.TrackVars))) return true;
  // The JACK driver's requests, levels and preload are served from the timer.
  if (AsioDrv.AsioDriver) return true;
  if (TDXPluginHostForm* w = TDXPluginHostForm::Instance; w && w->isVisible()) return true;
  if (const TMainForm* f = MainForm(); f && (f->NextFileOK || f->PrevFileOK)) return true;
  return false;
}

bool TMainForm::MainTimersResting() const { return Timer1 && Timer1->interval() != kMainTimerWorkingMs; }

void TMainForm::WakeMainTimers() {
  lastWorkMs_ = timeGetTime();
  if (Timer1 && Timer1->interval() != kMainTimerWorkingMs) Timer1->start(kMainTimerWorkingMs);
  if (ToolBars && ToolBars->FollowTimer && ToolBars->FollowTimer->interval() != kFollowWorkingMs)
    ToolBars->FollowTimer->start(kFollowWorkingMs);
  if (Leds.LevelMeters) Leds.LevelMeters->Wake();
}

void TMainForm::RestMainTimersWhenIdle() {
  const uint32_t now = timeGetTime();
  if (MainTimerHasWork()) {
    if (MainTimersResting()) WakeMainTimers();
    lastWorkMs_ = now;
    return;
  }
  if (MainTimersResting() || now - lastWorkMs_ < kLingerMs) return;
  Timer1->start(kMainTimerRestingMs);
  if (ToolBars && ToolBars->FollowTimer) ToolBars->FollowTimer->start(kFollowRestingMs);
}

void TMainForm::WatchMainThreadCompletions() {
  // Without an audio thread the devices' completions wake the main loop
  // themselves rather than waiting for the main timer.
  auto* watch = new QSocketNotifier(MainCompletionsWakeFd(), QSocketNotifier::Read, this);
  connect(watch, &QSocketNotifier::activated, this, [] {
    RunMainThreadCompletions();
    if (Leds.LevelMeters) Leds.LevelMeters->Drain();
  });
}

void TMainForm::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && Leds.LevelMeters) Leds.LevelMeters->Wake();
}

}  // namespace vx

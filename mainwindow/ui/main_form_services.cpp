#include "mainwindow/ui/main_form_services.h"

#include <QApplication>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "audioengine/asio_buffers.h"
#include "audioengine/asio_driver.h"
#include "audioengine/audio_ports.h"
#include "audioengine/audio_thread.h"
#include "audio/base/audio_module.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/ui/message_boxes.h"
#include "mainwindow/close_steps.h"
#include "mainwindow/joystick_log.h"
#include "mainwindow/main_window_state.h"
#include "mainwindow/ui/led_meters.h"
#include "mainwindow/ui/main_form.h"
#include "platform/devices/joystick.h"
#include "plugins/ui/dx_plugin_host_form.h"
#include "platform/mmtime.h"
#include "settings/main_options.h"
#include "setup/ui/audio_device_dialogs.h"

namespace vx {

bool AppMinimized = false;
bool PluginHostHiddenWithApp = false;

namespace {

TJoystickLog g_joyLog;
bool g_joyCaptured = false;
QPointer<QTimer> g_joyTimer;
std::vector<QPointer<QWidget>> g_hiddenWithApp;

// Follows the main window's minimise and restore.
class TMinimizeWatch : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::WindowStateChange) {
      auto* w = static_cast<QWidget*>(watched);
      if (w->isMinimized()) AppMinimize();
      else if (AppMinimized) AppRestore();
    }
    return QObject::eventFilter(watched, e);
  }
};

std::vector<QWidget*> FloatingWindows() {
  std::vector<QWidget*> r;
  if (Leds.LevelMeters && Leds.LevelMeters->VUWindow && Leds.VUWindowOpen) r.push_back(Leds.LevelMeters->VUWindow);
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->property("FloatingWindow").toBool()) r.push_back(w);
  return r;
}


}  // namespace

void ReleaseJoystick() {
  if (g_joyCaptured) joyReleaseCapture(JOYSTICKID1);
  g_joyCaptured = false;
  if (g_joyTimer) g_joyTimer->stop();
}

void PossiblySetFloatingWinVisible(bool visible) {
  if (MainWin.MainFormCreated) return;
  TDXPluginHostForm* host = TDXPluginHostForm::Instance;
  if (!visible) {
    if (host && host->isVisible()) {
      host->ShowHidePluginHost(-1);
      PluginHostHiddenWithApp = true;
    }
    g_hiddenWithApp.clear();
    for (QWidget* w : FloatingWindows())
      if (w->isVisible()) {
        w->hide();
        g_hiddenWithApp.emplace_back(w);
      }
    return;
  }
  if (PluginHostHiddenWithApp) {
    if (host) host->ShowHidePluginHost(-2);
    PluginHostHiddenWithApp = false;
  }
  // Only the windows hidden with the application come back.
  for (const QPointer<QWidget>& w : g_hiddenWithApp)
    if (w && !w->isVisible()) w->show();
  g_hiddenWithApp.clear();
}

void AppMinimize() {
  if (MainWin.MainFormCreated || AppMinimized) return;
  AppMinimized = true;
  PossiblySetFloatingWinVisible(false);
}

void AppRestore() {
  if (MainWin.MainFormCreated) return;
  PossiblySetFloatingWinVisible(true);
  if (TMainForm* f = MainForm())
    if (QMdiSubWindow* sub = f->ClientArea ? f->ClientArea->activeSubWindow() : nullptr)
      if (sub->widget()) sub->widget()->setFocus();
  AppMinimized = false;
}

void BuildServicesCommands(TMainForm* form) {
  form->installEventFilter(new TMinimizeWatch(form));
  g_joyTimer = new QTimer(form);
  QObject::connect(g_joyTimer, &QTimer::timeout, form, [] { JoyPoll(); });
}

void ApplyAudioThreadChoice() {
  // Only with the audio engine installed (it starts with its thread).
  if (!AudioThread && !MainThreadCompletions()) return;
  const int choice = std::min<int>(MainOptions.GetByte(MainOpt::AudioThread), 3);
  if ((choice == 0) != MainThreadCompletions()) SetAudioThreadMode(choice);
  else if (AudioThread) AudioThread->SetPriority(choice);
}

namespace {

// The wave devices take over: no driver stays loaded, and an empty device
// list gets the system's default devices.
void UseWaveDevices() {
  UnloadAsioDriver();
  MainOptions.SetByte(MainOpt::AudioDriver, 0);
  if (AudioMod.AudioOutputPortCount.load() <= 0) SetDefaultAudioOutputPort();
  if (AudioMod.AudioInputPortCount.load() <= 0) SetDefaultAudioInputPort();
}

}  // namespace

void ChooseAudioDriverAtStartup(TMainForm* form) {
  // JACK is listed whenever the program has it, so the offer waits for a
  // server that answers: a machine without one is never asked.
  if (MainOptions.GetByte(MainOpt::AudioDriver) == 0 && !MainOptions.GetBool(MainOpt::AsioDriverOffered) &&
      AsioDriversInstalled() && AsioDriverAnswers()) {
    MainOptions.SetBool(MainOpt::AsioDriverOffered, true);
    if (YesNoMessageBox(PS(2566))) MainOptions.SetByte(MainOpt::AudioDriver, 1);
  }
  if (MainOptions.GetByte(MainOpt::AudioDriver) != 1) return;
  if (!AsioDriversInstalled()) {
    ShowFlashMessage(10000, PS(2567));
    UseWaveDevices();
    return;
  }
  // A driver named in the settings stays chosen even when it cannot open now
  // (its server is not running yet): Play and "ASIO Always On" say so.
  if (AsioDrv.SelectedAsioDriverIndex != -1) return;
  ShowAsioDriverDialog(form);
  if (AsioDrv.SelectedAsioDriverIndex != -1 && MainOptions.GetByte(MainOpt::AudioDriver) == 1) return;
  UseWaveDevices();
  OKMessageBox(PS(3408));
}

void StartServicesAfterStartup(TMainForm* form) {
  // Nothing says when the controller is taken: the first one present, from
  // the end of start-up until the program closes.
  if (g_joyCaptured || joyGetNumDevs() == 0) return;
  if (joySetCapture(form->Handle(), JOYSTICKID1, 20, true) != JOYERR_NOERROR) return;
  g_joyCaptured = true;
  g_joyLog = TJoystickLog{};
  if (g_joyTimer) g_joyTimer->start(20);
}

bool ServicesMessage(uint32_t msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  const auto x = static_cast<uint32_t>(lParam & 0xFFFF);
  const auto y = static_cast<uint32_t>((lParam >> 16) & 0xFFFF);
  result = 0;
  switch (msg) {
    case MM_JOY1BUTTONDOWN:
      g_joyLog.ButtonDown(static_cast<uint32_t>(wParam & 0xFF), x, y, timeGetTime(), DebugMode);
      return true;
    case MM_JOY1MOVE:
      g_joyLog.Move(static_cast<uint32_t>(wParam), x, y, timeGetTime(), DebugMode);
      return true;
    case MM_JOY1ZMOVE: {
      JOYINFOEX info{};
      info.dwSize = sizeof info;
      info.dwFlags = JOY_RETURNALL;
      if (joyGetPosEx(JOYSTICKID1, &info) == JOYERR_NOERROR) g_joyLog.ZMove(info, timeGetTime(), DebugMode);
      return true;
    }
    case MM_JOY2MOVE:
    case MM_JOY2ZMOVE:
      return true;
    case WM_PM_ASIO:
      // The driver asked for a reload or told of new latencies (the driver's
      // own buffer switches are always processed directly in its thread).
      HandleAsioRequests();
      return true;
    default:
      return false;
  }
}

}  // namespace vx

#include <QApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "audioengine/audio_engine_install.h"
#include "audioengine/format_codes.h"
#include "core/ui/alerter_form.h"
#include "core/ui/modal_run.h"
#include "harmony/ui/harmony_worker.h"
#include "mainwindow/command_line.h"
#include "mainwindow/single_instance.h"
#include "mainwindow/ui/close_signals.h"
#include "mainwindow/ui/hook_tables_install.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/splash_screen.h"
#include "mainwindow/ui/program_install.h"
#include "platform/mmtime.h"
#include "platform/ui/vx_application.h"
#include "settings/program_start.h"

int main(int argc, char** argv) {
  vx::ProgramStartVars.ProgramStartTime = vx::timeGetTime();
  vx::CatchCloseSignals();
  vx::TVXApplication app(argc, argv);
  std::vector<std::string> params(argv + 1, argv + argc);
  vx::InstallMainFormServices(params);
  vx::InstallProgramHooks();
  vx::InstallAudioEngine();
  vx::SetAlertActionHandler(16, [] { vx::OpenSoundSettings(); });

  // Started by a host program as its harmony worker: no main window, one run, then the end.
  if (!params.empty() && params[0] == vx::kHarmonyWorkerSwitch) {
    // No window reads the close pipe here: SIGTERM and SIGINT end the worker.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    const int code = vx::RunHarmonyWorker();
    vx::ShutdownAudioEngine();
    return code;
  }

  std::error_code ec;
  // A running copy is brought to the front (or, with a file to open, asked to
  // close); a request to end this copy meanwhile ends it.
  vx::WatchCloseSignalsBeforeWindow();
  if (vx::FindOtherInstance(!params.empty(),
                            vx::ParseCommandLine(params, std::filesystem::current_path(ec).string()).FileName) ||
      vx::CloseSignalReceived()) {
    vx::ShutdownAudioEngine();
    return 0;
  }
  // The start-up picture, where there is a screen to show it on.
  const QString platform = QGuiApplication::platformName();
  if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal")) vx::ShowSplashScreen();

  vx::TMainForm form;
  // Installed before creation, whose questions a request to close also ends.
  vx::InstallCloseSignals(&form);
  if (!form.FormCreate()) {
    form.FormShow();  // ends the program
    vx::ShutdownAudioEngine();
    return 1;
  }
  if (vx::CloseSignalReceived()) {
    vx::ShutdownAudioEngine();
    return 0;  // the form's end writes the settings
  }
  form.show();
  // Showing finishes the start-up, whose questions run event loops: a close
  // done there told loops to end before the main loop began.
  const int code = vx::CloseSignalDone() ? 0 : app.exec();
  vx::ShutdownAudioEngine();
  return code;
}

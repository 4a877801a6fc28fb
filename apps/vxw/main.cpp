#include <QApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <string>
#include <unistd.h>
#include <vector>

#include "audioengine/audio_engine_install.h"
#include "audioengine/format_codes.h"
#include "core/ui/alerter_form.h"
#include "core/ui/modal_run.h"
#include "harmony/ui/harmony_worker.h"
#include "mainwindow/single_instance.h"
#include "mainwindow/ui/hook_tables_install.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/splash_screen.h"
#include "mainwindow/ui/program_install.h"
#include "platform/mmtime.h"
#include "platform/ui/vx_application.h"
#include "settings/program_start.h"

namespace {

int g_closePipe[2] = {-1, -1};
bool g_closeRequested = false;
bool g_closeDone = false;  // the window was closed and the loops told to end

// SIGTERM and SIGINT ask the main window to close, as its close box does, so
// that playback stops and the settings are written before the program ends.
void OnCloseSignal(int) {
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(g_closePipe[1], &byte, 1);
}

// The signals are caught from the first moment: one that comes before the
// window exists waits in the pipe until the window can act on it.
void CatchCloseSignals() {
  if (::pipe(g_closePipe) != 0) return;
  struct sigaction sa {};
  sa.sa_handler = &OnCloseSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

void InstallCloseSignals(QWidget* window) {
  if (g_closePipe[0] < 0) return;
  auto* notifier = new QSocketNotifier(g_closePipe[0], QSocketNotifier::Read, window);
  QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
    char byte;
    [[maybe_unused]] ssize_t n = ::read(g_closePipe[0], &byte, 1);
    // No box may hold the close up: open ones are closed and new ones refused.
    // The close runs once their loops have returned; the program then ends
    // even when a window refused to close.
    g_closeRequested = true;
    vx::RefuseModalDialogs();
    // exit(), not quit(): a quit request is dropped when a window refuses to close.
    QTimer::singleShot(0, window, [window] {
      window->close();
      QCoreApplication::exit(0);
      g_closeDone = true;
    });
  });
}

}  // namespace

int main(int argc, char** argv) {
  vx::ProgramStartVars.ProgramStartTime = vx::timeGetTime();
  CatchCloseSignals();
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

  // A running copy is brought to the front (or, with a file to open, asked to close).
  if (vx::FindOtherInstance(!params.empty())) return 0;
  // The start-up picture, where there is a screen to show it on.
  const QString platform = QGuiApplication::platformName();
  if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal")) vx::ShowSplashScreen();

  vx::TMainForm form;
  // Installed before creation, whose questions a request to close also ends.
  InstallCloseSignals(&form);
  if (!form.FormCreate()) {
    form.FormShow();  // ends the program
    vx::ShutdownAudioEngine();
    return 1;
  }
  if (g_closeRequested) {
    vx::ShutdownAudioEngine();
    return 0;  // the form's end writes the settings
  }
  form.show();
  // Showing finishes the start-up, whose questions run event loops: a close
  // done there told loops to end before the main loop began.
  const int code = g_closeDone ? 0 : app.exec();
  vx::ShutdownAudioEngine();
  return code;
}

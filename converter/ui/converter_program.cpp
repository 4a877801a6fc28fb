#include "converter/ui/converter_program.h"

#include <QApplication>
#include <cstdlib>
#include <string>

#include "audio/converter/converter_messages.h"
#include "audio/converter/ui/converter_forms.h"
#include "core/ui/ui_services_install.h"
#include "platform/ui/qt_message_pump.h"

namespace vx {

namespace {

bool HasEnv(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// Without a display the window system's platform would not start at all;
// the converter then runs offscreen, where its messages go to standard
// error and the reply instead of boxes no one could answer.
void RunOffscreenWithoutDisplay() {
  if (HasEnv("DISPLAY") || HasEnv("WAYLAND_DISPLAY")) return;
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const std::string p = platform ? platform : "";
  if (p.empty() || p.rfind("xcb", 0) == 0 || p.rfind("wayland", 0) == 0) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

}  // namespace

int RunConverterProgram(int argc, char** argv) {
  RunOffscreenWithoutDisplay();
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QGuiApplication::setApplicationDisplayName(QString::fromStdString(conv::PS(3086)));
  InstallQtMessagePump();
  InstallUiServices();
  QObject::connect(&app, &QGuiApplication::applicationStateChanged, [](Qt::ApplicationState state) {
    if (state == Qt::ApplicationInactive) conv::AppDeactivate();
  });
  conv::CreateConverterForms(true);
  app.exec();
  return 0;
}

}  // namespace vx

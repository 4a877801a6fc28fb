#include "converter/ui/converter_program.h"

#include <QApplication>

#include "audio/converter/converter_messages.h"
#include "audio/converter/ui/converter_forms.h"
#include "core/ui/ui_services_install.h"
#include "platform/ui/qt_message_pump.h"

namespace vx {

int RunConverterProgram(int argc, char** argv) {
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

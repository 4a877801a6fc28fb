#include <QApplication>
#include <string>
#include <vector>

#include "core/ui/alerter_form.h"
#include "mainwindow/single_instance.h"
#include "mainwindow/startup_services.h"
#include "mainwindow/ui/main_form.h"
#include "platform/mmtime.h"
#include "platform/ui/qt_message_pump.h"
#include "settings/program_start.h"
#include "settings/ui/program_services.h"

int main(int argc, char** argv) {
  vx::ProgramStartTime = vx::timeGetTime();
  QApplication app(argc, argv);
  vx::InstallQtMessagePump();
  vx::InstallProgramServices();
  vx::InstallAlerter();

  std::vector<std::string> params(argv + 1, argv + argc);
  vx::MainFormServices.CommandLine = params;
  vx::MainFormServices.Terminate = [](int code) { QCoreApplication::exit(code); };

  // A running copy is brought to the front (or, with a file to open, asked to close).
  if (vx::FindOtherInstance(!params.empty())) return 0;

  vx::TMainForm form;
  if (!form.FormCreate()) {
    form.FormShow();  // ends the program
    return 1;
  }
  form.show();
  return app.exec();
}

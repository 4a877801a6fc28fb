// vxfiledlg: the program's own open and save dialog. Started by the program
// from beside it, it publishes its window under its title and waits; each run
// message shows its dialog on the exchange record in the settings folder,
// writes the answer there and tells the program's main window. It ends on
// WM_CLOSE, or when the program that started it has gone.
//
// VXW_FILEDLG_INPUT, when it names a file, stands for the user at the
// keyboard: dialog n types line n of the file into the name field and presses
// OK (an empty or missing line presses Cancel).
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <unistd.h>

#include "core/file_helper/ui/file_helper_app.h"
#include "core/file_helper/ui/file_helper_dialog.h"
#include "core/file_helper_exchange.h"
#include "core/ui/modal_run.h"
#include "platform/file_io.h"
#include "platform/ui/qt_message_pump.h"

using namespace vx;

namespace {

void TypeAnswer(QDialog* d, const QString& text) {
  QTimer::singleShot(0, d, [d, text] {
    auto* dialog = qobject_cast<TFileHelperDialog*>(d);
    if (!dialog) return d->reject();
    if (text.isEmpty()) return dialog->CancelButton->click();
    dialog->FileNameEdit->setText(text);
    dialog->OKButton->click();
    // A name that fits nothing leaves the dialog open: the user gives up.
    if (dialog->isVisible() && dialog->result() != QDialog::Accepted) dialog->CancelButton->click();
  });
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  InstallQtMessagePump();
  if (const char* input = std::getenv("VXW_FILEDLG_INPUT"); input && *input) {
    const std::string script = input;
    static size_t dialogs = 0;
    SetModalHook([script](QDialog* d) {
      std::vector<std::string> lines;
      ReadFileLines(script, lines);
      const size_t n = dialogs++;
      const std::string line = n < lines.size() ? lines[n] : std::string();
      TypeAnswer(d, QString::fromStdString(line));
    });
  }
  TFileHelperApp helper(HelperExchangeFile());
  helper.OnClose = [] { QTimer::singleShot(0, qApp, &QCoreApplication::quit); };
  if (!helper.Start()) {
    std::fprintf(stderr, "vxfiledlg: the window registry cannot be used\n");
    return 1;
  }
  // The program that started it: the helper does not outlive it.
  const pid_t parent = getppid();
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [parent] {
    if (getppid() != parent) QCoreApplication::quit();
  });
  watch.start(1000);
  const int rc = QApplication::exec();
  helper.Stop();
  return rc;
}

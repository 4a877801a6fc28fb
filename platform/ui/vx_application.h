#pragma once
// The program's application object: an exception that escapes an event
// handler is caught where Qt dispatches the event and handed to the handler
// the program installed (its crash report), so the event loop goes on.
#include <QApplication>
#include <exception>

namespace vx {

using TApplicationExceptionHandler = void (*)(std::exception_ptr error);
// Installed at start-up, before the main window exists.
void SetApplicationExceptionHandler(TApplicationExceptionHandler handler);
TApplicationExceptionHandler ApplicationExceptionHandler();

class TVXApplication : public QApplication {
 public:
  TVXApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace vx

/*
 * Runs Qt's event delivery inside a catch-all and passes what was thrown, with its type kept, to
 * one process-wide handler, or writes a line to the error output when none is set.
 */
#include "platform/ui/vx_application.h"

#include <cstdio>
#include <exception>

namespace vx {

namespace {
TApplicationExceptionHandler g_handler = nullptr;
}

void SetApplicationExceptionHandler(TApplicationExceptionHandler handler) { g_handler = handler; }
TApplicationExceptionHandler ApplicationExceptionHandler() { return g_handler; }

TVXApplication::TVXApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TVXApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    std::exception_ptr error = std::current_exception();
    if (g_handler) {
      // The handler's own faults must not escape into Qt either.
      try {
        g_handler(error);
      } catch (...) {
        std::fputs("vxw: the exception handler failed\n", stderr);
      }
    } else {
      std::fputs("vxw: an exception escaped an event handler\n", stderr);
    }
    // Tells the sender that the event was not handled, though the receiver may have done part of
    // its work before it threw.
    return false;
  }
}

}  // namespace vx

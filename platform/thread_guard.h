#pragma once
// Exceptions that end a body run on one of the program's own threads: the
// thread catches them and hands them to the main thread, where the handler
// the program installed (its crash report) shows them. The thread itself
// goes on or ends as its owner decides.
#include <exception>
#include <string>

#include "platform/throw_stack.h"

namespace vx {

struct TThreadException {
  std::exception_ptr Error;
  std::string ThreadName;
  TThrowStack Stack;  // where it was thrown
};

using TThreadExceptionHandler = void (*)(const TThreadException& e);
// Set on the main thread at start-up; nullptr stops the reports (they are dropped).
void SetThreadExceptionHandler(TThreadExceptionHandler handler);

// Called inside a catch block of a thread: notes the exception with the
// stack of its throw and asks the main thread to show it.
void ReportThreadException(std::exception_ptr error, const char* threadName);

// Runs body; whatever it throws is reported and swallowed. False when it threw.
template <class F>
bool RunGuarded(const char* threadName, F&& body) {
  try {
    body();
    return true;
  } catch (...) {
    ReportThreadException(std::current_exception(), threadName);
    return false;
  }
}

}  // namespace vx

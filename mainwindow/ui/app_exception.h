#pragma once
// The application's exception handler: exceptions that escape an event
// handler, those of the program's own threads and std::terminate reach it.
#include <exception>
#include <string>

#include "platform/throw_stack.h"

namespace vx {

// Notes a failed plug-in, appends the message to the error log, stops
// playback and shows the crash report (the standard box under a debugger).
// A second exception while it runs is ignored.
void AppException(std::exception_ptr error);
// The same for an exception of one of the program's threads.
void AppThreadException(std::exception_ptr error, const std::string& threadName, const TThrowStack& stack);
// Installs the handlers; run at start-up before the main window exists.
void InstallAppException();
// The process runs under a debugger.
bool DebuggerAttached();

}  // namespace vx

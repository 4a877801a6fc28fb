/*
 * Brings escaped exceptions to one handling routine, whether they come from the event loop, from a
 * program thread or through std::terminate. Handle logs the message, stops playback and then calls
 * the report dialog its caller passed in. OnTerminate writes its own crash report first and always
 * ends the process.
 */
#include "mainwindow/ui/app_exception.h"

#include <QApplication>
#include <QThread>
#include <csignal>
#include <cstdlib>
#include <fstream>

#include "core/ui/message_boxes.h"
#include "mainwindow/crash_report.h"
#include "mainwindow/ui/exception_dialog.h"
#include "mainwindow/ui/main_form_plugins.h"
#include "platform/devices/frame_names.h"
#include "platform/thread_guard.h"
#include "platform/ui/vx_application.h"
#include "plugins/transform_graph.h"
#include "transport/position_displays.h"
#include "transport/transport.h"
#include "songfiles/small_files.h"

namespace vx {

namespace {

// OnTerminate reads it too, so a terminate during handling opens no second report.
bool g_running = false;  // re-entry flag

std::string Message(std::exception_ptr error) {
  TCrashFacts f;
  DescribeException(error, f);
  return f.IsException ? f.ExceptionMessage : f.ExceptionClass;
}

template <class Show>
void Handle(std::exception_ptr error, Show&& show) {
  // An exception raised while the report is open is dropped here, before it is logged.
  if (g_running) return;
  g_running = true;
  ReportPluginFault();
  const bool debugger = DebuggerAttached();
  const std::string message = Message(error);
  if (debugger) ErrorStringMessageBox(message);
  AppendErrorLog(message);
  if (IsPlaying()) StopPlayback(true);
  if (!debugger) show();
  ShowProgressInTitle(nullptr);
  g_running = false;
}

void OnThreadException(const TThreadException& e) {
  AppThreadException(e.Error, e.ThreadName, e.Stack);
}

[[noreturn]] void OnTerminate() {
  std::exception_ptr error = std::current_exception();
  std::string text = "The program ended: std::terminate";
  if (error) text += " with " + Message(error);
  text += "\r\n";
  for (const std::string& l : DescribeFrames(CurrentStack().Frames)) text += l + "\r\n";
  // Written before any dialog opens, so the report is on disk even if showing it fails.
  AppendCrashReport(CrashLogPath(), text);
  // On the main thread the user sees the report before the program ends.
  if (error && qApp && QThread::currentThread() == qApp->thread() && !g_running) AppException(error);
  // With the default action back, abort ends the process without entering a SIGABRT handler set
  // earlier.
  std::signal(SIGABRT, SIG_DFL);
  std::abort();
}

}  // namespace

bool DebuggerAttached() {
  std::ifstream f("/proc/self/status");
  // The number starts after the ten characters of "TracerPid:"; atoi skips the tab, and 0 means no
  // tracer. If the file cannot be opened the loop does not run and the answer is false.
  for (std::string line; std::getline(f, line);)
    if (line.rfind("TracerPid:", 0) == 0) return std::atoi(line.c_str() + 10) != 0;
  return false;
}

void AppException(std::exception_ptr error) {
  if (!error) return;
  Handle(error, [&] { TExceptionDialog::ExceptionHandler(error); });
  // A plug-in fault reported by the handler is cleared, so the audio tracks
  // mix again; it stays reported, and a later fault is not named again.
  ClearPluginFault();
}

void AppThreadException(std::exception_ptr error, const std::string& threadName, const TThrowStack& stack) {
  if (!error) return;
  // Gives, for a thread named Mixer with id 4711, the text "Mixer" (thread 4711), quotes included.
  const std::string info = "\"" + threadName + "\" (thread " + std::to_string(stack.ThreadId) + ")";
  Handle(error, [&] { TExceptionDialog::ExceptionThreadHandler(error, info, stack); });
}

void InstallAppException() {
  SetApplicationExceptionHandler(&AppException);
  SetThreadExceptionHandler(&OnThreadException);
  std::set_terminate(&OnTerminate);
  InstallFatalSignalReport(CrashLogPath());
}

}  // namespace vx

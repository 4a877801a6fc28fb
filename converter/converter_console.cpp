#include "converter/converter_console.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/converter/conversion_engine.h"
#include "audio/converter/converter_host.h"
#include "audio/converter/converter_messages.h"
#include "audio/converter/converter_services.h"
#include "audio/converter/converter_support.h"
#include "audio/converter/request_file.h"
#include "platform/ipc.h"
#include "platform/messages.h"
#include "platform/module_loader.h"

namespace vx {

namespace {

bool HasEnv(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// The run's close request from another program, and the tool's abort.
bool g_closeRequested = false;
bool g_wantToAbort = false;

void InstallConsoleServices() {
  conv::TConverterServices s;
  // Nothing would ever answer a box: its text goes to standard error and
  // into the reply instead.
  s.ShowBox = [](conv::TBoxKind, const std::string& caption, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    conv::ReqFile.ReplyNotes.push_back(text);
  };
  s.OpenProgress = [](const std::string&) {};
  // A progress step lets the program's messages run (a close request).
  s.StepProgress = [] { DispatchPostedMessages(); };
  s.ProgressWantsAbort = [] { return g_wantToAbort; };
  s.CloseProgress = [] {};
  s.ShowConvErrDlg = [] { conv::ShowConverterBox(conv::TBoxKind::Error, conv::PS(28), conv::PS(4459)); };
  conv::SetConverterServices(s);
}

}  // namespace

bool ConverterRunsWithoutDisplay(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) return false;
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const std::string p = platform ? platform : "";
  if (p.rfind("offscreen", 0) == 0) return true;
  if (HasEnv("DISPLAY") || HasEnv("WAYLAND_DISPLAY")) return false;
  return p.empty() || p.rfind("xcb", 0) == 0 || p.rfind("wayland", 0) == 0;
}

int RunConverterWithoutForms() {
  using namespace conv;
  SetMessageThreadToCurrent();
  InstallConsoleServices();
  NotYetDisplayedErrorStringBox = true;
  ConvHost.ConverterDone = 0;
  ConvHost.RunningProgram = ConvHost.InputTxtReadWasSuccessful = ConvHost.ToolIsExecuting = ConvHost.ToolWasExecuted = false;
  g_closeRequested = g_wantToAbort = false;
  // Entered in the window registry like the form's run, so the program can
  // find and close a running copy: a tool at work stops as if cancelled and
  // replies.
  const HWND handle = RegisterMessageTarget([](uint32_t msg, WPARAM, LPARAM) -> LRESULT {
    if (msg == WM_CLOSE) {
      g_closeRequested = true;
      NotYetDisplayedErrorStringBox = false;
      if (ConvHost.ToolIsExecuting && !ConvHost.ToolWasExecuted) g_wantToAbort = true;
    }
    return 0;
  });
  PublishTopLevelWindow(handle, "File Converter");
  const auto withdraw = [handle] {
    WithdrawTopLevelWindow(handle);
    UnregisterMessageTarget(handle);
  };
  ConvHost.InputTxtReadWasSuccessful = PrepareConverterRun(true);
  if (ConvHost.InputTxtReadWasSuccessful && ReqFile.InputData && (ReqFile.InputData->Tool == 3 || ReqFile.InputData->Tool == 6)) {
    withdraw();
    FreeConverterLanguageModule();
    ReqFile.ReplyNotes.clear();
    return kConverterNeedsForms;
  }
  SetTopLevelWindowTitle(handle, PS(3086));
  ConvHost.RunningProgram = true;
  DispatchPostedMessages();
  if (!g_closeRequested) {
    if (!ConvHost.InputTxtReadWasSuccessful) {
      // The caller learns of an unreadable request from a failed reply that
      // carries the messages.
      WriteOUTPUTTXTFile();
    } else {
      ConvHost.ToolIsExecuting = true;
      ExecuteTool();
      ConvHost.ToolWasExecuted = true;
    }
  }
  ConvHost.ConverterDone = 1;
  ConvHost.RunningProgram = false;
  withdraw();
  return 0;
}

int RunConverterWithForms(int argc, char** argv) {
  const TProgramModule m = OpenProgramModule("librulmhnxforms.so", "vx_converter_forms_main");
  if (!m.Entry) {
    std::fprintf(stderr, "The converter's windows cannot be shown. %s\n", m.Error.c_str());
    return 1;
  }
  return reinterpret_cast<int (*)(int, char**)>(m.Entry)(argc, argv);
}

}  // namespace vx

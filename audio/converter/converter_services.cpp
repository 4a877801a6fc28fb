/*
 * Forwards the converter's boxes and progress calls to the installed function table, testing each
 * pointer so that the logic also runs without windows.
 */
#include "audio/converter/converter_services.h"

#include "core/error_box_hook.h"

namespace vx::conv {

namespace {
TConverterServices g_services;
}

void SetConverterServices(const TConverterServices& services) { g_services = services; }
const TConverterServices& ConverterServices() { return g_services; }

void ShowConverterBox(TBoxKind kind, const std::string& caption, const std::string& text) {
  // The fallback takes the text before the caption and has no place for the kind.
  if (g_services.ShowBox)
    g_services.ShowBox(kind, caption, text);
  else
    ShowErrorBox(text, caption);
}

void OpenConverterProgress(const std::string& text) {
  if (g_services.OpenProgress) g_services.OpenProgress(text);
}

void StepConverterProgress() {
  if (g_services.StepProgress) g_services.StepProgress();
}

// Without the function the answer is false, so the run goes on.
bool ConverterProgressWantsAbort() { return g_services.ProgressWantsAbort && g_services.ProgressWantsAbort(); }

void CloseConverterProgress() {
  if (g_services.CloseProgress) g_services.CloseProgress();
}

}  // namespace vx::conv

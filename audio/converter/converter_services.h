#pragma once
// The windows the converter's logic needs: its boxes, its progress form and
// the error dialog of a missing encoder. The converter's window layer
// installs them (InstallConverterServices) when the converter program starts
// and when the program runs the converter in its own process. Without them
// a box's text goes to the core error-box hook and progress is silent.
#include <string>

namespace vx::conv {

enum class TBoxKind { Error, Warning, Information };

struct TConverterServices {
  void (*ShowBox)(TBoxKind kind, const std::string& caption, const std::string& text) = nullptr;
  // The progress form of the run: open with a caption, advance one step
  // (letting window messages run), the user's abort, close.
  void (*OpenProgress)(const std::string& text) = nullptr;
  void (*StepProgress)() = nullptr;
  bool (*ProgressWantsAbort)() = nullptr;
  void (*CloseProgress)() = nullptr;
  // The conversion error dialog (missing WMA encoder).
  void (*ShowConvErrDlg)() = nullptr;
};

void SetConverterServices(const TConverterServices& services);
const TConverterServices& ConverterServices();

// The calls the converter makes; each falls back as described above.
void ShowConverterBox(TBoxKind kind, const std::string& caption, const std::string& text);
void OpenConverterProgress(const std::string& text);
void StepConverterProgress();
bool ConverterProgressWantsAbort();
void CloseConverterProgress();

}  // namespace vx::conv

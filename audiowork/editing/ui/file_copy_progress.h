#pragma once
// The progress window of long audio edits (paste, cut, inserted or deleted
// time): one bar and a Cancel button over the disabled main window.
namespace vx {

class TProgressForm;

// Fills FileCopyProgressHooks; run once by the program's start-up.
void InstallFileCopyProgressWindow();
// The window while an edit shows it, else nil.
TProgressForm* FileCopyProgressForm();

}  // namespace vx

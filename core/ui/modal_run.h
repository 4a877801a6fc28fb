#pragma once
// Every modal dialog of the program's helpers (message boxes, the font dialog,
// range dialogs) runs through RunModal, which gives tests one place to answer
// a dialog and guarantees that no unattended run waits forever.
#include <functional>

class QDialog;

namespace vx {

// Called with each dialog just before its modal loop starts. The dialog is
// laid out and about to be shown; a test answers it from here, for example by
// clicking a button through QTimer::singleShot(0, ...).
using TModalHook = std::function<void(QDialog* dialog)>;

// Installs the hook (an empty one removes it); returns the previous hook.
TModalHook SetModalHook(TModalHook hook);

// A dialog still open after this many milliseconds is closed as by its close
// button (0, the default, waits for the user). A dialog opened from it stops
// its wait: it waits the full time again once that dialog has returned.
void SetModalTimeout(int ms);
// How many dialogs the timeout has closed.
int ModalTimeoutCount();

// Runs the dialog modally and returns QDialog::exec's result.
int RunModal(QDialog* dialog);

// The program is ending on request (a termination signal): every open modal
// window is closed as by its close button, and from now on RunModal returns
// QDialog::Rejected at once instead of waiting for the user.
void RefuseModalDialogs();
bool ModalDialogsRefused();

}  // namespace vx

#pragma once
// The small window a copy of the program shows while it waits for a running
// copy to close (which may be asking its user whether to save): what it waits
// for, what it opens then, and Cancel, which ends this copy and leaves the
// running one as it is. Not modal: the running copy's questions stay
// answerable. A request to end the program (SIGTERM, SIGINT) ends the wait too.
class QDialog;

namespace vx {

// Fills CopyWaitWindow (mainwindow/single_instance.h).
void InstallCopyWaitWindow();
// The window while it shows, else null.
QDialog* ShownCopyWaitWindow();

}  // namespace vx

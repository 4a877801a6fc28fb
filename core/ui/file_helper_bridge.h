#pragma once
// The program's side of the file-dialog helper program "vxfiledlg": starting
// it from beside the program, handing it a dialog through the exchange record
// and waiting for its answer (WM_USER+108 clears FileHelperWaiting), and
// closing it when the program ends.
#include <string>
#include <vector>

#include "platform/messages.h"

class QWidget;

namespace vx {

struct THelperDialogRun {
  WPARAM Mode = 0;  // kFileHelperOpen, kFileHelperSave or kFileHelperMode3
  std::string ProposedName;
  std::string DefaultExt;
  std::string Filter;
  std::string Title;
  std::vector<std::string> Extensions;  // of filter entries 1-11
};

// Runs the dialog in the helper, starting the helper when its window is
// missing. True when a file was chosen; it is then in fileName. A helper
// that cannot be started turns the helper off for the session after message
// 1934. For saving, the chosen filter entry goes to SaveFilterIndex.
bool RunDialogThroughHelper(QWidget* owner, const THelperDialogRun& run, std::string& fileName);

// Whether the program's open and save dialogs go to the helper: it is
// available, usable and the user's option is on.
bool HelperDialogsInUse();

// Sends WM_CLOSE to the helper's window when it is open.
void CloseFileHelper();

// The id of the program's private clipboard format "Korvane Data1", handed to
// the helper when it starts; the main window registers it when it is created.
extern uint32_t PrivateClipboardFormat;
uint32_t RegisterPrivateClipboardFormat();

}  // namespace vx

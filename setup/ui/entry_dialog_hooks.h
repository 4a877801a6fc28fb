#pragma once
// The program's small entry dialogs (a line of text, a MIDI port, a byte
// value) live with the editing windows above this folder; the librarian and
// the dump requests reach them through these slots, and the patch dialogs
// tell the windows above of a changed patch list. The program's start-up
// fills them.
#include <cstdint>
#include <string>

class QWidget;

namespace vx {

struct TEntryDialogHooks {
  bool (*AskString)(std::string& text, const std::string& caption, int maxLength, int32_t helpContext) = nullptr;
  bool (*AskPort)(int8_t& port, bool isInput, bool isAudio, bool synthPortsOnly, int32_t helpContext,
                  QWidget* owner) = nullptr;
  bool (*AskByte)(uint8_t& value, int32_t minimum, int32_t maximum, int digits, int32_t helpContext,
                  const std::string& caption, QWidget* owner) = nullptr;
  // The default patch list or numbering changed: the track sheet, the tracks
  // window and the main window redraw their patch texts.
  void (*PatchNamesChanged)() = nullptr;
};
extern TEntryDialogHooks EntryDialogHooks;

}  // namespace vx

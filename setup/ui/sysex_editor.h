#pragma once
// The librarian's bank editor ("Edit SysEx": the bank's bytes as hex text)
// and the "Instruments" chooser of dump-request macros.
#include <string>
#include <vector>

#include "core/ui/vx_form.h"
#include "settings/dump_requests.h"

class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace vx {

constexpr int32_t kMaxEditableBank = 10000;

class TSYSEXEDITOR : public TVXForm {
  Q_OBJECT
 public:
  TSYSEXEDITOR(QWidget* owner, int slot);
  QPlainTextEdit* MemoID101;
  QPushButton* OKButton;
  QPushButton* CancelButton;
  QPushButton* HelpButton;
  int Slot;
  std::string EditorText;
  void accept() override;
};

// Edits the bank of the slot; true when OK replaced its bytes.
bool RunSysexBankEditor(int slot, QWidget* owner);

class TINSTRUMENTS : public TVXForm {
  Q_OBJECT
 public:
  TINSTRUMENTS(QWidget* owner, const std::vector<TRequestMacro>& macros, int selected);
  QListWidget* ListBoxID101;
  QPushButton* OKButton;
  QPushButton* CancelButton;
  QPushButton* HelpButton;
};

// Chooses a macro; chosen is 1-based in and out. False on Cancel.
bool RunInstrumentsDialog(const std::vector<TRequestMacro>& macros, int& chosen, QWidget* owner);

}  // namespace vx

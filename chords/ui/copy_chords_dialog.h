#pragma once
// The "Copy Chords" dialog: copies or moves the chords of a bar range to
// another bar a number of times, and the menu command that runs it.
#include "song/ui/range_forms.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vx {

class TCOPYCHORDS : public TMyForm {
  Q_OBJECT
 public:
  explicit TCOPYCHORDS(QWidget* owner = nullptr);

  static constexpr int kHelpContext = 49261;

  QLabel* CopyFromBar;
  QLabel* CopyThruBar;
  QLabel* PasteFromBar;
  QLabel* Repetitions;
  QLineEdit* MemoID101;  // copy from bar
  QLineEdit* MemoID102;  // copy thru bar
  QLineEdit* MemoID103;  // paste from bar
  QLineEdit* MemoID105;  // repetitions
  QCheckBox* MoveInsteadofCopy;
  QPushButton* OKButton;
  QPushButton* CancelButton;
  QPushButton* HelpButton;

  // Reads and stores the entries; false (the dialog stays open) on a bad one.
  bool ReadEntries();

 private:
  void OKClick();
};

// The menu command: the dialog, then an undo level and the copy. False when
// cancelled or refused.
bool RunCopyChordsDialog(QWidget* owner = nullptr);

}  // namespace vx

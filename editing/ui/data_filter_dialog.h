#pragma once
// The Data Filter dialog (TDATAFILTER): the kinds of events and the value
// ranges a range command's "Use Data Filter" lets through. It edits one
// FilterRec (DlgRec) and writes it back only when every field is valid.
#include <cstdint>

#include "core/ui/vx_form.h"
#include "editing/data_filter.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vx {

class TDATAFILTER : public TVXForm {
  Q_OBJECT
 public:
  // Shows the record's values; isMainFilter shows the "Use Secondary Filter" box.
  TDATAFILTER(QWidget* owner, const FilterRec& rec, bool isMainFilter);

  FilterRec DlgRec;
  QCheckBox* NoteCheckBox;
  QCheckBox* CtrlCheckBox;
  QCheckBox* KeyAftCheckBox;
  QCheckBox* ProgCheckBox;
  QCheckBox* BendCheckBox;
  QCheckBox* ChnAftCheckBox;
  QCheckBox* LyricsCheckBox;
  QCheckBox* AudioCheckBox;
  QCheckBox* SysexCheckBox;
  QCheckBox* UseSecondaryFilterCheckBox;
  QPlainTextEdit* Memo1;
  QPushButton* OKButton;
  QPushButton* CancelButton;
  QPushButton* HelpButton;

  // Reads every field into DlgRec (and the secondary switch for the main
  // filter); on the first bad field shows its message, focuses it and returns
  // false with DlgRec unchanged.
  bool ReadFields();

  void accept() override;

 private:
  QLineEdit* Field(int tag, int x, int y);
  bool isMain_;
};

// The field readers of the filter dialogs. A note field takes a note name or
// a number 0..127 and stores the note's name as its text; a number field must
// lie within lo..hi. A bad field shows its message, takes the focus and
// leaves the value as it was.
bool ReadFilterNote(QWidget* form, int tag, uint8_t& value, TFilterText& text);
bool ReadFilterNumber(QWidget* form, int tag, int32_t lo, int32_t hi, int32_t& value);

// Edits the main filter (or the notation filter), then the second filter when
// it is enabled; cancelling the second goes back to the first. True on OK.
bool RunDataFilterDialog(int32_t helpContext, bool useNotationFilter);

}  // namespace vx

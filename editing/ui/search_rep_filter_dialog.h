#pragma once
// The values dialog of Search and Replace (TSearchRepFilter): the ranges of
// the one kind of event a filter record has enabled. Notes: note range (names
// or numbers), velocity and duration; key aftertouch: key range and value;
// control change: one controller and the value range; program: program range;
// channel aftertouch: value range; pitch wheel: -8192..8191.
#include <cstdint>
#include <string>

#include "core/ui/vx_form.h"
#include "editing/data_filter.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace vx {

class TSearchRepFilter : public TVXForm {
  Q_OBJECT
 public:
  TSearchRepFilter(QWidget* owner, const FilterRec& rec, const std::string& caption);

  FilterRec DlgRec;
  // Range from/to, value from/to, duration from/to.
  QLineEdit* MemoID201;
  QLineEdit* MemoID202;
  QLineEdit* MemoID203;
  QLineEdit* MemoID204;
  QLineEdit* MemoID205;
  QLineEdit* MemoID206;
  QLabel* Note;  // the kind's name
  QLabel* Range;
  QLabel* Value;
  QLabel* Duration;
  QPushButton* OKButton;
  QPushButton* CancelButton;
  QPushButton* HelpButton;

  // The fields of DlgRec the memos edit (nil where the kind has none).
  uint8_t* FirstMin = nullptr;
  uint8_t* FirstMax = nullptr;
  uint8_t* ValueMin = nullptr;
  uint8_t* ValueMax = nullptr;
  int32_t* WheelMin = nullptr;
  int32_t* WheelMax = nullptr;
  TFilterText* NoteTextMin = nullptr;
  TFilterText* NoteTextMax = nullptr;
  std::string KindName;

  // Reads the shown fields into DlgRec; on the first bad field shows its
  // message, focuses it and returns false with DlgRec unchanged.
  bool ReadFields();
  void accept() override;
};

// Edits one filter record; true (and the record written) on OK.
bool RunSearchRepFilterDialog(FilterRec& filter, const std::string& caption);

}  // namespace vx

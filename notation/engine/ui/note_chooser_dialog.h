#pragma once
// "Choose Note To Edit": when several notes lie under the mouse, the user
// picks the one to edit or delete from their event-list lines; Delete in the
// list removes a note at once.
#include <cstdint>

#include "core/ui/vx_form.h"

class QListWidget;
class QPushButton;

namespace vx {

class StaffWinObj2;

// Entries of the choice: 1-based NoteArray indexes; these two values mark
// an unused entry and one deleted in the dialog.
constexpr uint8_t kChoiceEmpty = 255;
constexpr uint8_t kChoiceDeleted = 254;
constexpr int kChoiceEntries = 20;

class TEVENTTOEDIT : public TVXForm {
  Q_OBJECT
 public:
  TEVENTTOEDIT(QWidget* owner, StaffWinObj2* staff);

  QListWidget* ListBoxID101 = nullptr;
  QPushButton* Delete = nullptr;
  QPushButton* OK = nullptr;
  QPushButton* Cancel = nullptr;
  QPushButton* Help = nullptr;

  uint8_t* EditArray = nullptr;  // entries 1..kChoiceEntries
  int32_t TrackNumber = 0;
  uint8_t EditAction = 1;        // 2 = delete
  uint8_t* TheNoteToEdit = nullptr;

  // Fills the list from EditArray (the first row selected) and sets the captions.
  void Prepare();
  void FillList(int selectRow);
  void DeleteClick();
  void done(int result) override;

 private:
  StaffWinObj2* staff_;
};

}  // namespace vx

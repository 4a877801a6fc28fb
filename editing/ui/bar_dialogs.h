#pragma once
// "Insert Bars" and "Delete Bars": the bar and count of the bar insertion and
// deletion, with the settings kept while the program runs.
#include <cstdint>

#include "core/ui/vx_form.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;

namespace vx {

extern int32_t InsertAtBar, InsertBarCount, DeleteFromBar, DeleteBarCount;

struct TBarDialogsVars {
  bool AdjustNotesOnInsert = true, AdjustNotesOnDelete = true, PreserveControllersOnDelete = true;
};
extern TBarDialogsVars BarDialogsVars;

class TInsertOrDeleteBarsDlg : public TVXForm {
  Q_OBJECT
 public:
  TInsertOrDeleteBarsDlg(QWidget* owner, bool insert);
  bool Insert;
  QGroupBox* GroupBox1;
  QGroupBox* GroupBox2;
  QLineEdit *Edit1, *Edit2, *Edit3, *Edit4;
  QCheckBox *CheckBox1, *CheckBox2, *CheckBox3;
  void accept() override;
};

// Asks for the bars to insert or delete (the transport stops first); the bar
// insertion and deletion themselves come with the audio range edits. True on OK.
bool RunInsertOrDeleteBars(bool insert);

}  // namespace vx

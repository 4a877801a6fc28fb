#pragma once
// The accompaniment program's chooser window: its catalogue in a list (name
// and typical tempo), a filter, the selected item's memo, OK and Cancel.
#include <QDialog>
#include <string>
#include <vector>

#include "accompaniment/generator/picker_modes.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace vx::gen {

class TChooserDialog : public QDialog {
  Q_OBJECT
 public:
  TChooserDialog(const std::string& title, const std::vector<TChoiceItem>& items, QWidget* parent = nullptr);
  // The chosen item's index in the catalogue; -1 for none.
  int Chosen() const;

  QLineEdit* Filter = nullptr;
  QTreeWidget* List = nullptr;
  QPlainTextEdit* Memo = nullptr;
  QPushButton* OK = nullptr;
  QPushButton* Cancel = nullptr;

 private:
  void Refill();
  const std::vector<TChoiceItem>& items_;
};

// Shows the chooser modally; the chosen index, -1 for Cancel.
int RunChooserDialog(const std::string& title, const std::vector<TChoiceItem>& items);

}  // namespace vx::gen

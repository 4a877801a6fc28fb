#pragma once
// "Choose from the List": the chooser globals' items in a list that a filter
// of words narrows, with the selected item's memo below.
#include "core/ui/vx_form.h"
#include "accompaniment/list_chooser.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace vx {

class Txsl2Dialog : public TVXForm {
  Q_OBJECT
 public:
  explicit Txsl2Dialog(QWidget* owner = nullptr);

  QPushButton* OK = nullptr;
  QPushButton* Cancel = nullptr;
  QListWidget* ListBox1 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QLabel* Label1 = nullptr;
  QPlainTextEdit* MemoID201 = nullptr;
  QLabel* Memo = nullptr;
  QPushButton* Button1 = nullptr;
  QLabel* Label2 = nullptr;

  void ReFillList();
  void ListBox1Click();
  void OKClick();
  void ShowMemo();

 private:
  TChooserRows rows_;
};

// Shows the chooser; true when closed with OK. False at once when there are
// no memos.
bool RunListChooser(QWidget* owner = nullptr);

}  // namespace vx

#pragma once
// Dialogs assembled in code: a caller makes an empty form of a given client
// size, places buttons, labels, edits, combo boxes, check boxes and integer
// pickers at pixel positions, binds each data control to one of its own
// variables, and shows the form. Closing with anything but Cancel from a
// modal show writes the controls back into the variables; Cancel (or the
// close box) leaves them untouched. TPopUpDialog gives one-call prompts on
// top (yes/no, an integer with its range, a string, a choice from a list);
// TIntPicker is a small painted integer field with up and down halves;
// TxProgressBar a painted bar whose caption changes colour where the
// progress ends. Main thread only.
#include <QDialog>
#include <QLineEdit>
#include <QTreeWidget>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace vx {

// Modal results of the builder and the prompts.
constexpr int kMrOK = 1, kMrCancel = 2, kMrYes = 6, kMrNo = 7;

void SetKitLanguage(QWidget* form);

class TxEdit : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;
  int32_t* storeInt = nullptr;
  float* storeFlt = nullptr;
  std::string* storeStr = nullptr;
};

// An integer field with up and down halves: the left button steps by 1, any
// other by 5; a press on the number opens an integer prompt below it.
class TIntPicker : public QWidget {
 public:
  TIntPicker(QWidget* parent, int w, int h, int32_t valMin, int32_t valMax, std::function<void(TIntPicker*)> notify,
             void* pvalue, int psize);
  void setCaption(const std::string& caption);
  // Clamps, stores a changed value in the bound variable and notifies.
  void updateValue(int32_t newValue, bool callback);
  void restoreValue();  // reloads from the bound variable
  int32_t value = 0, valMin = 0, valMax = 0;
  int mouseOver = 0;  // 0 outside, 1 value field, 2 upper arrow, 3 lower arrow
  QRect rAll, rValue, rUp, rDown;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent*) override;

 private:
  int PartAt(const QPoint& p) const;
  void* pvalue_;
  int psize_;
  std::string caption_;
  std::function<void(TIntPicker*)> notify_;
};

// A report list: rows of comma-separated fields under named columns, read
// only, selected whole. A click on a column header sorts the rows by that
// column's numbers (text that is not a number counts as 0); a second click
// on the same column reverses the order.
class TxListView : public QTreeWidget {
 public:
  explicit TxListView(QWidget* parent);
  // Adds one column of the given width per comma-separated name.
  void AddColumns(const std::string& columns, int colWidth);
  // "caption,sub1,sub2": the first field in column 0, the rest after it.
  QTreeWidgetItem* AddRow(const std::string& dataStr);
  void ColumnClick(int column);
  // -1, 0 or 1 by the column's numbers.
  int Compare(const QTreeWidgetItem* a, const QTreeWidgetItem* b, int column) const;
  // The selected row's index, -1 for none; SelectRow clamps into the rows.
  int SelectedRow() const;
  void SelectRow(int index);
  bool flipped = false;     // descending
  int sortingColumn = -1;   // none yet
};

class TxProgressBar : public QWidget {
 public:
  TxProgressBar(QWidget* parent, int x, int y, int w, int h);
  void SetPercent(float percent);  // 0..1, above 1 shows full
  float percent = 0;
  int doneRight = 0;
  std::string drawcaption;

 protected:
  void paintEvent(QPaintEvent*) override;
};

class Txplatform {
 public:
  Txplatform(QWidget* owner, const std::string& caption, int x, int y, int w, int h);
  // The kit on a form made elsewhere (not owned): its controls are added to
  // that form and bound the same way.
  explicit Txplatform(QDialog* form) : Form(form), ownsForm_(false) {}
  virtual ~Txplatform();
  Txplatform(const Txplatform&) = delete;
  Txplatform& operator=(const Txplatform&) = delete;

  // Modal: the form's result (kMrOK, kMrCancel, kMrYes, kMrNo); else 0.
  int showForm(bool modal);
  void closeForm(int result);

  QPushButton* AddButton(const std::string& caption, int x, int y, int w, int h, std::function<void()> onClick);
  QPushButton* AddButton(const std::string& caption, int x, int y, int w, int h, int modalResult);
  QLabel* AddLabel(const std::string& caption, int x, int y, int w, int h);
  TxEdit* AddEdit(int x, int y, int w, int h, int32_t* store);
  TxEdit* AddEdit(int x, int y, int w, int h, float* store);
  TxEdit* AddEdit(int x, int y, int w, int h, std::string* store);
  QComboBox* AddComboBox(int x, int y, int w, int h, int32_t* store, const std::vector<std::string>& items);
  QCheckBox* AddCheckBox(const std::string& caption, int x, int y, int w, int h, bool* store);
  // A list view whose selected row is bound to store (the row index, -1
  // for none); columns are added by the caller.
  TxListView* AddListView(int x, int y, int w, int h, int32_t* store);
  // A read-only sortable list with one column of colWidth per
  // comma-separated name (none for an empty list).
  TxListView* AddListViewNumbers(int x, int y, int w, int h, const std::string& columns = "", int colWidth = 0);
  TIntPicker* AddIntPicker(int x, int y, int w, int h, int32_t valMin, int32_t valMax,
                           std::function<void(TIntPicker*)> notify, int32_t* store);
  TIntPicker* AddIntPicker(int x, int y, int w, int h, int32_t valMin, int32_t valMax,
                           std::function<void(TIntPicker*)> notify, int16_t* store);
  TIntPicker* AddIntPicker(int x, int y, int w, int h, int32_t valMin, int32_t valMax,
                           std::function<void(TIntPicker*)> notify, uint8_t* store);

  // Places the form in the middle of the screen's work area.
  void centerOnScreen();
  void SetLanguage() { SetKitLanguage(Form); }

  // Controls into their variables, and back.
  void GetControlData();
  void SetControlData();

  QDialog* Form = nullptr;
  int result = 0;
  bool keepControls = false;  // the next show keeps what the controls hold

 private:
  bool ownsForm_ = true;

 protected:
  std::vector<QPushButton*> lButton_;
  std::vector<TxEdit*> lEdit_;
  std::vector<std::pair<QComboBox*, int32_t*>> lCombo_;
  std::vector<std::pair<QCheckBox*, bool*>> lCheck_;
  std::vector<TIntPicker*> lIntPicker_;
  std::vector<std::pair<TxListView*, int32_t*>> lListView_;
};

class TPopUpDialog : public Txplatform {
 public:
  // Yes/No: kMrYes or kMrNo (Escape and the close box count as No).
  static int runYesNo(const std::string& title, const std::string& message);
  // An integer in min..max: OK keeps asking until the text is an integer in
  // range (saying what is wrong); Cancel puts the old value back.
  static int runPopInteger(const std::string& title, const std::string& message, int32_t min, int32_t max,
                           int32_t& value, int x = -1, int y = -1);
  static int runPopString(const std::string& title, const std::string& message, std::string& value);
  static int runComboList(const std::string& title, const std::string& message,
                          const std::vector<std::string>& items, int32_t& value);

  TPopUpDialog(const std::string& title, uint32_t btnFlags);
  // Places the message label and grows the form for controls of the given
  // height below it; the top of the free space.
  int addMessage(const std::string& message, int controlsHeight);
  void hugBorder();
  int margin = 10, controlWidth = 80, controlHeight = 22;
  uint32_t btnFlags = 0;  // 1 OK, 2 Cancel, 4 Yes, 8 No
};

// Texts of the prompts.
std::string PopUpRangeMessage(int32_t min, int32_t max, const std::string& value);

// Gives the form and its edits, labels, buttons, check boxes, radio buttons,
// group boxes and combo boxes the face at the pixel height (the face carries
// its own script here: there is no character set to choose).
void FormChangeAllControlFonts(QWidget* form, int pixelHeight, const QString& face);
// The kit's fonts for the user-interface language: Japanese, Chinese
// (Simplified and Traditional) and Russian get their faces, plain; other
// languages keep the form's font.
void SetKitLanguage(QWidget* form);

}  // namespace vx

/*
 * Builds dialogs from plain calls and moves data between their controls and the caller's
 * variables. The Add methods create a control as a child of the form and record it, in typed
 * lists, with the address it is bound to; showForm loads the controls from those addresses, and a
 * modal close other than Cancel reads them back. Keys, buttons and the close box meet in one
 * shared result field, which showForm clears first. The prompts are built on this in a fixed
 * order: set the width, add the message, add the control, spread the buttons, then show. Bound
 * variables must outlive the form's use.
 */
#include "core/ui/code_built_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <climits>
#include <cmath>

#include "core/language_text.h"
#include "core/message_catalogue.h"
#include "core/pas_tools.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "core/ui/pas_tools_ui.h"

namespace vx {

namespace {

// The form: Enter picks OK (or Yes), Escape Cancel (or No); the close box
// counts as Cancel.
class TxForm : public QDialog {
 public:
  TxForm(QWidget* owner, Txplatform* builder, uint32_t flags) : QDialog(owner), builder_(builder), flags_(flags) {}
  // Same bits as the prompt buttons: 1 OK, 2 Cancel, 4 Yes, 8 No. Zero stands for a plain form,
  // where Enter means OK and Escape means Cancel.
  uint32_t flags_;

 protected:
  // Both keys go through closeForm, so the result is recorded just as for a button. With flags 4
  // and 8 set, Enter gives kMrYes and Escape kMrNo.
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
      builder_->closeForm((flags_ & 1) || flags_ == 0 ? kMrOK : kMrYes);
      return;
    }
    if (e->key() == Qt::Key_Escape) {
      builder_->closeForm((flags_ & 2) || flags_ == 0 ? kMrCancel : kMrNo);
      return;
    }
    QDialog::keyPressEvent(e);
  }
  // Reached by the close box. Since showForm resets result to 0, a nonzero value here was chosen
  // by closeForm and must not be overwritten with Cancel.
  void reject() override {
    if (builder_->result == 0) builder_->result = kMrCancel;
    QDialog::reject();
  }

 private:
  Txplatform* builder_;
};

// Accepts the text only if the whole of it is a number that fits 32 bits; v is untouched on
// failure. "12a" stops after 2 of 3 characters and fails, while empty or hugely long input makes
// std::stoll throw and ends in the catch.
bool ParseInt(const std::string& s, int32_t& v) {
  try {
    size_t used = 0;
    const long long n = std::stoll(s, &used, 10);
    if (used != s.size() || n < INT32_MIN || n > INT32_MAX) return false;
    v = int32_t(n);
    return true;
  } catch (...) {
    return false;
  }
}

// Same contract as ParseInt: trailing characters, empty text or a number too large for a float
// return false and leave v alone.
bool ParseFloat(const std::string& s, float& v) {
  try {
    size_t used = 0;
    const float n = std::stof(s, &used);
    if (used != s.size()) return false;
    v = n;
    return true;
  } catch (...) {
    return false;
  }
}

// Half of the leftover space goes on either side: a 320 x 100 form in a 1920 x 1040 area at the
// origin lands at 800, 470. The area's own offset is added because it need not start at 0, 0.
QRect CenteredIn(int w, int h) {
  const QRect area = GetWorkArea();
  return QRect(area.x() + (area.width() - w) / 2, area.y() + (area.height() - h) / 2, w, h);
}

}  // namespace

// The catalogue supplies the words around the numbers. The value comes as text, so the user sees
// what was typed rather than a reformatted number.
std::string PopUpRangeMessage(int32_t min, int32_t max, const std::string& value) {
  return PS(37941) + " " + std::to_string(min) + " " + PS(2399) + " " + std::to_string(max) + PS(37942) + " " + value + ".";
}

// ---- TIntPicker ----

TIntPicker::TIntPicker(QWidget* parent, int w, int h, int32_t vMin, int32_t vMax,
                       std::function<void(TIntPicker*)> notify, void* pvalue, int psize)
    : QWidget(parent), valMin(vMin), valMax(vMax), pvalue_(pvalue), psize_(psize), notify_(std::move(notify)) {
  // The height is rounded down to an even number so the two arrow halves are equal, and the width
  // is at least three times that. With w 50 and h 23 the picker becomes 66 x 22: a number field 44
  // wide and two arrows of 22 x 11.
  const int H = 2 * (h / 2);
  const int W = std::max(6 * (h / 2), w);
  resize(W, H);
  rAll = QRect(0, 0, W, H);
  rValue = QRect(0, 0, W - H, H);
  rUp = QRect(W - H, 0, H, H / 2);
  rDown = QRect(W - H, H / 2, H, H - H / 2);
  // Without tracking, Qt sends move events only while a button is held, and the hover shading
  // would not follow the mouse.
  setMouseTracking(true);
  // Takes the starting value from the bound variable; with a null pointer value stays 0.
  restoreValue();
}

// The caption is drawn directly in front of the number, so it has to bring its own trailing space.
// It also serves as the message of the prompt opened from the number field.
void TIntPicker::setCaption(const std::string& caption) {
  caption_ = caption;
  update();
}

// Reads as many bytes as psize_ says: 4, 2, or otherwise one unsigned byte. The value is not
// clamped here; one outside the range stays until the next updateValue.
void TIntPicker::restoreValue() {
  if (!pvalue_) return;
  if (psize_ == 4) value = *static_cast<int32_t*>(pvalue_);
  else if (psize_ == 2) value = *static_cast<int16_t*>(pvalue_);
  else value = *static_cast<uint8_t*>(pvalue_);
  update();
}

// Writes through to the bound variable at once, without waiting for the form to close. The range
// needs valMin <= valMax, as std::clamp requires.
void TIntPicker::updateValue(int32_t newValue, bool callback) {
  newValue = std::clamp(newValue, valMin, valMax);
  // Compared after clamping, so a step against the limit does nothing: at 10 of 0..10, adding 5
  // gives 15, is clamped to 10 and returns without a notification.
  if (newValue == value) return;
  value = newValue;
  if (pvalue_) {
    if (psize_ == 4) *static_cast<int32_t*>(pvalue_) = value;
    else if (psize_ == 2) *static_cast<int16_t*>(pvalue_) = int16_t(value);
    else *static_cast<uint8_t*>(pvalue_) = uint8_t(value);
  }
  // Called after the store, so the callback finds the new number both in value and in the bound
  // variable.
  if (callback && notify_) notify_(this);
  update();
}

// Returns the same codes that mouseOver holds. The three rectangles do not overlap, so the order
// of the tests does not matter.
int TIntPicker::PartAt(const QPoint& p) const {
  if (rValue.contains(p)) return 1;
  if (rUp.contains(p)) return 2;
  if (rDown.contains(p)) return 3;
  return 0;
}

// Repaints only when the mouse crosses into another part, not on each move.
void TIntPicker::mouseMoveEvent(QMouseEvent* e) {
  const int part = PartAt(e->position().toPoint());
  if (part != mouseOver) {
    mouseOver = part;
    update();
  }
}

void TIntPicker::leaveEvent(QEvent*) {
  mouseOver = 0;
  update();
}

void TIntPicker::mousePressEvent(QMouseEvent* e) {
  const int part = PartAt(e->position().toPoint());
  const int step = e->button() == Qt::LeftButton ? 1 : 5;
  if (part == 2) {
    updateValue(value + step, true);
  } else if (part == 3) {
    updateValue(value - step, true);
  } else if (part == 1) {
    // The prompt edits a copy, so the picker changes only on OK and through updateValue, which
    // stores and notifies. On a screen left of or above the main one the global position can be
    // negative, and runPopInteger then centres the prompt instead.
    int32_t v = value;
    const QPoint below = mapToGlobal(QPoint(0, height()));
    if (TPopUpDialog::runPopInteger("", caption_, valMin, valMax, v, below.x(), below.y()) == kMrOK)
      updateValue(v, true);
  }
}

void TIntPicker::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor bg = Qt::white, shade = QColor(210, 225, 245);
  p.fillRect(rValue, mouseOver == 1 ? shade : bg);
  p.fillRect(rUp, mouseOver == 2 ? shade : bg);
  p.fillRect(rDown, mouseOver == 3 ? shade : bg);
  p.setPen(Qt::black);
  // A one-pixel outline extends one pixel past the rectangle's width and height, so it is shrunk
  // to stay inside the widget.
  p.drawRect(rAll.adjusted(0, 0, -1, -1));
  p.drawLine(rUp.bottomLeft(), rUp.bottomRight());
  p.drawLine(rUp.topLeft(), rDown.bottomLeft());
  // An eighth of the height, but at least 2 pixels: a height of 22 gives a margin of 3 and a
  // 16-pixel font. The lower limit on the font size keeps it positive, which setPixelSize needs.
  const int margin = std::max(2, int(std::lround(height() * 0.125)));
  QFont f = font();
  f.setPixelSize(std::max(2, height() - 2 * margin));
  p.setFont(f);
  const QString text = QString::fromStdString(caption_ + std::to_string(value));
  p.drawText(rValue.adjusted(margin, 0, -margin, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
  const QPointF up[3] = {QPointF(rUp.center().x() - 3, rUp.bottom() - 2), QPointF(rUp.center().x() + 3, rUp.bottom() - 2),
                         QPointF(rUp.center().x(), rUp.top() + 2)};
  const QPointF dn[3] = {QPointF(rDown.center().x() - 3, rDown.top() + 2),
                         QPointF(rDown.center().x() + 3, rDown.top() + 2),
                         QPointF(rDown.center().x(), rDown.bottom() - 2)};
  p.setBrush(Qt::black);
  p.drawPolygon(up, 3);
  p.drawPolygon(dn, 3);
}

// ---- TxProgressBar ----

TxProgressBar::TxProgressBar(QWidget* parent, int x, int y, int w, int h) : QWidget(parent) { setGeometry(x, y, w, h); }

void TxProgressBar::SetPercent(float p) {
  // The argument order matters for NaN: std::max keeps its first argument when the comparison
  // fails, so NaN becomes 0.
  percent = std::min(1.0f, std::max(0.0f, p));
  // The bar is repainted only when its edge moves by a whole pixel. At a width of 200, going from
  // 0.5 to 0.504 stays at pixel 100. The edge is computed from the width at this call, so a later
  // resize shows after the next SetPercent.
  const int right = int(std::floor(width() * percent));
  if (right != doneRight) {
    doneRight = right;
    update();
  }
}

void TxProgressBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor done(0, 255, 0), notDone(0x44, 0x44, 0x44);
  const QRect rDone(0, 0, doneRight, height()), rNot(doneRight, 0, width() - doneRight, height());
  p.fillRect(rNot, notDone);
  if (percent > 0) {
    p.fillRect(rDone, done);
    // ShadeColor works on a packed colour with red in the lowest byte, hence the packing here and
    // the unpacking in the next line.
    const TColor shade = ShadeColor(TColor(done.red()) | TColor(done.green()) << 8 | TColor(done.blue()) << 16, 0.8f);
    p.setPen(QColor(int(shade & 0xFF), int(shade >> 8 & 0xFF), int(shade >> 16 & 0xFF)));
    for (int k = 1; k <= 3; ++k) p.drawLine(0, height() - k, doneRight - 1, height() - k);
  }
  p.setPen(Qt::black);
  p.setBrush(Qt::NoBrush);
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  // The caption is drawn twice at the same place, clipped once to each side of the edge, so a
  // letter cut by the edge shows both colours. The second clip is not undone, so anything drawn
  // later would be confined to the unfinished part.
  if (!drawcaption.empty()) {
    const QString t = QString::fromStdString(drawcaption);
    p.save();
    p.setClipRect(rDone);
    p.setPen(notDone);
    p.drawText(rect().adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, t);
    p.restore();
    p.setClipRect(rNot);
    p.setPen(done);
    p.drawText(rect().adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, t);
  }
}

// ---- Txplatform ----

Txplatform::Txplatform(QWidget* owner, const std::string& caption, int x, int y, int w, int h) {
  // Flags 0 give the plain OK and Cancel keys. Form really points at a TxForm here, which the
  // TPopUpDialog constructor relies on when it casts back.
  auto* form = new TxForm(owner, this, 0);
  Form = form;
  Form->setWindowTitle(QString::fromStdString(caption));
  QFont f("Arial");
  f.setPointSize(9);
  Form->setFont(f);
  Form->setFixedSize(w, h);
  Form->move(x, y);
}

// Deleting the form also deletes its child controls; a form made elsewhere is left alone. When
// there is an owner widget, destroy the builder before it, because Qt deletes a parent's children
// too.
Txplatform::~Txplatform() {
  if (ownsForm_) delete Form;
}

// A modal call returns after the form has closed and its data has been read. A non-modal call
// returns 0 at once, and closeForm collects the data later.
int Txplatform::showForm(bool modal) {
  // Cleared on each show, since reject and the check after RunModal both take 0 to mean that
  // nothing was chosen.
  result = 0;
  if (!keepControls) SetControlData();
  if (!modal) {
    Form->show();
    return 0;
  }
  RunModal(Form);
  if (result == 0) result = kMrCancel;
  if (result != kMrCancel) GetControlData();
  return result;
}

// The result is set before the form ends, so reject cannot replace it. A modal form leaves the
// reading of its controls to showForm; a non-modal one reads them here, whatever r is.
void Txplatform::closeForm(int r) {
  result = r;
  if (Form->isModal()) Form->done(r);
  else {
    GetControlData();
    Form->hide();
  }
}

QPushButton* Txplatform::AddButton(const std::string& caption, int x, int y, int w, int h,
                                   std::function<void()> onClick) {
  auto* b = new QPushButton(QString::fromStdString(caption), Form);
  b->setGeometry(x, y, w, h);
  // An auto-default button would take Enter while focused. With this off, Enter reaches the form's
  // own key handling.
  b->setAutoDefault(false);
  // onClick must not be empty, as calling an empty std::function throws. Using Form as the context
  // drops the connection when the form goes.
  QObject::connect(b, &QPushButton::clicked, Form, [onClick] { onClick(); });
  lButton_.push_back(b);
  return b;
}

QPushButton* Txplatform::AddButton(const std::string& caption, int x, int y, int w, int h, int modalResult) {
  // The lambda holds this, so on a form made elsewhere the builder must live as long as the button
  // can be clicked.
  QPushButton* b = AddButton(caption, x, y, w, h, [this, modalResult] { closeForm(modalResult); });
  b->setProperty("modalResult", modalResult);
  if (modalResult == kMrOK) b->setDefault(true);
  return b;
}

QLabel* Txplatform::AddLabel(const std::string& caption, int x, int y, int w, int h) {
  auto* l = new QLabel(QString::fromStdString(caption), Form);
  // Both sizes must be given; if either is 0 the label takes the natural size of its text.
  if (w != 0 && h != 0) l->setGeometry(x, y, w, h);
  else {
    l->move(x, y);
    l->adjustSize();
  }
  return l;
}

namespace {
TxEdit* NewEdit(QDialog* form, int x, int y, int w, int h) {
  auto* e = new TxEdit(form);
  e->setGeometry(x, y, w, h);
  return e;
}
}  // namespace

// The pointer type picks the overload and with it the parsing done at close. A null pointer leaves
// the edit unbound, but it must be typed, since a bare nullptr fits all three overloads.
TxEdit* Txplatform::AddEdit(int x, int y, int w, int h, int32_t* store) {
  TxEdit* e = NewEdit(Form, x, y, w, h);
  e->storeInt = store;
  lEdit_.push_back(e);
  return e;
}

TxEdit* Txplatform::AddEdit(int x, int y, int w, int h, float* store) {
  TxEdit* e = NewEdit(Form, x, y, w, h);
  e->storeFlt = store;
  lEdit_.push_back(e);
  return e;
}

TxEdit* Txplatform::AddEdit(int x, int y, int w, int h, std::string* store) {
  TxEdit* e = NewEdit(Form, x, y, w, h);
  e->storeStr = store;
  lEdit_.push_back(e);
  return e;
}

QComboBox* Txplatform::AddComboBox(int x, int y, int w, int h, int32_t* store, const std::vector<std::string>& items) {
  auto* c = new QComboBox(Form);
  c->setGeometry(x, y, w, h);
  for (const auto& i : items) c->addItem(QString::fromStdString(i));
  lCombo_.push_back({c, store});
  return c;
}

TxListView* Txplatform::AddListView(int x, int y, int w, int h, int32_t* store) {
  auto* v = new TxListView(Form);
  v->setGeometry(x, y, w, h);
  lListView_.push_back({v, store});
  return v;
}

TxListView* Txplatform::AddListViewNumbers(int x, int y, int w, int h, const std::string& columns, int colWidth) {
  auto* v = new TxListView(Form);
  v->setGeometry(x, y, w, h);
  v->AddColumns(columns, colWidth);
  lListView_.push_back({v, nullptr});
  return v;
}

QCheckBox* Txplatform::AddCheckBox(const std::string& caption, int x, int y, int w, int h, bool* store) {
  auto* c = new QCheckBox(QString::fromStdString(caption), Form);
  c->move(x, y);
  if (w && h) c->resize(w, h);
  else c->adjustSize();
  lCheck_.push_back({c, store});
  return c;
}

// The three overloads differ in the byte count they hand on. It has to match the type of store,
// because the picker sees only a void pointer.
TIntPicker* Txplatform::AddIntPicker(int x, int y, int w, int h, int32_t valMin, int32_t valMax,
                                     std::function<void(TIntPicker*)> notify, int32_t* store) {
  auto* p = new TIntPicker(Form, w, h, valMin, valMax, std::move(notify), store, 4);
  p->move(x, y);
  lIntPicker_.push_back(p);
  return p;
}

TIntPicker* Txplatform::AddIntPicker(int x, int y, int w, int h, int32_t valMin, int32_t valMax,
                                     std::function<void(TIntPicker*)> notify, int16_t* store) {
  auto* p = new TIntPicker(Form, w, h, valMin, valMax, std::move(notify), store, 2);
  p->move(x, y);
  lIntPicker_.push_back(p);
  return p;
}

// Keep the range within 0..255: the cast to a byte would store 300 as 44.
TIntPicker* Txplatform::AddIntPicker(int x, int y, int w, int h, int32_t valMin, int32_t valMax,
                                     std::function<void(TIntPicker*)> notify, uint8_t* store) {
  auto* p = new TIntPicker(Form, w, h, valMin, valMax, std::move(notify), store, 1);
  p->move(x, y);
  lIntPicker_.push_back(p);
  return p;
}

// ---- TxListView ----

TxListView::TxListView(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // A QTreeWidget starts with one column; removing it lets AddColumns count from 0.
  setColumnCount(0);
  header()->setSectionsClickable(true);
  header()->setStretchLastSection(false);
  connect(header(), &QHeaderView::sectionClicked, this, [this](int column) { ColumnClick(column); });
}

void TxListView::AddColumns(const std::string& columns, int colWidth) {
  // Splitting an empty string still yields one empty name, which would add a blank column.
  if (columns.empty()) return;
  QStringList names = QString::fromStdString(columns).split(',');
  const int first = columnCount();
  setColumnCount(first + int(names.size()));
  QTreeWidgetItem* head = headerItem();
  for (int i = 0; i < names.size(); ++i) {
    head->setText(first + i, names[i]);
    head->setTextAlignment(first + i, Qt::AlignLeft | Qt::AlignVCenter);
    setColumnWidth(first + i, colWidth);
  }
}

// Commas cannot be escaped, so a field must not contain one. Extra fields widen the list, and the
// row goes at the end even if the list has been sorted.
QTreeWidgetItem* TxListView::AddRow(const std::string& dataStr) {
  const QStringList fields = QString::fromStdString(dataStr).split(',');
  if (columnCount() < fields.size()) setColumnCount(int(fields.size()));
  auto* item = new QTreeWidgetItem(this, fields);
  return item;
}

namespace {
// Text such as "12 dB" fails as a whole and counts as 0, as does a number beyond 32 bits.
int32_t ColumnNumber(const QTreeWidgetItem* item, int column) {
  bool ok = false;
  const int32_t v = item->text(column).trimmed().toInt(&ok);
  return ok ? v : 0;
}
}  // namespace

// Compares instead of subtracting, because the difference of two 32-bit numbers can overflow.
int TxListView::Compare(const QTreeWidgetItem* a, const QTreeWidgetItem* b, int column) const {
  const int32_t x = ColumnNumber(a, column), y = ColumnNumber(b, column);
  return x < y ? -1 : (x > y ? 1 : 0);
}

void TxListView::ColumnClick(int column) {
  if (column < 0 || column >= columnCount()) return;
  // The direction carries over to another column: after two clicks on column 0 the order is
  // descending, and a first click on column 1 also sorts descending.
  if (column == sortingColumn) flipped = !flipped;
  sortingColumn = column;
  // Remembered before the rows are taken out, as that changes the current item. The items are
  // moved, not deleted, so the pointer stays valid for reselecting.
  QTreeWidgetItem* selected = currentItem();
  QList<QTreeWidgetItem*> rows;
  while (topLevelItemCount() > 0) rows.append(takeTopLevelItem(0));
  // Descending swaps the comparison rather than reversing the list, so rows with equal numbers
  // keep their relative order both ways.
  std::stable_sort(rows.begin(), rows.end(), [this, column](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
    const int c = Compare(a, b, column);
    return flipped ? c > 0 : c < 0;
  });
  addTopLevelItems(rows);
  if (selected) setCurrentItem(selected);
}

int TxListView::SelectedRow() const {
  const QList<QTreeWidgetItem*> sel = selectedItems();
  return sel.isEmpty() ? -1 : indexOfTopLevelItem(sel.front());
}

void TxListView::SelectRow(int index) {
  if (topLevelItemCount() == 0) return;
  // Of three rows, index 9 selects row 2 and -1 selects row 0.
  index = std::min(topLevelItemCount() - 1, std::max(index, 0));
  setCurrentItem(topLevelItem(index));
}

// Edits are trimmed first, then read by whichever pointer is set. Integer text that cannot be read
// stores INT32_MAX as a marker, while an unreadable float keeps its old value and tells the user.
void Txplatform::GetControlData() {
  for (auto& [c, store] : lCheck_)
    if (store) *store = c->isChecked();
  for (TxEdit* e : lEdit_) {
    const std::string t = e->text().trimmed().toStdString();
    if (e->storeInt) {
      int32_t v = 0;
      *e->storeInt = ParseInt(t, v) ? v : INT32_MAX;
    } else if (e->storeFlt) {
      float v = 0;
      if (ParseFloat(t, v)) *e->storeFlt = v;
      else OKStringMessageBox("\"" + t + "\" is not a number; the value stays " + std::to_string(*e->storeFlt) + ".");
    } else if (e->storeStr) {
      *e->storeStr = t;
    }
  }
  for (auto& [c, store] : lCombo_)
    if (store) *store = c->currentIndex();
  for (auto& [v, store] : lListView_)
    if (store) *store = v->SelectedRow();
  // Pickers have already stored their changes, so this acts only on a loaded value outside the
  // range: 300 with a maximum of 127 is stored as 127, without a notification.
  for (TIntPicker* p : lIntPicker_) p->updateValue(p->value, false);
}

void FormChangeAllControlFonts(QWidget* form, int pixelHeight, const QString& face) {
  if (!form) return;
  QFont f = form->font();
  f.setFamily(face);
  f.setPixelSize(pixelHeight);
  f.setStyleHint(QFont::AnyStyle);
  form->setFont(f);
  // Controls without a font of their own take the form's (and follow its
  // later scaling); one with its own font gets the face and height as well.
  for (QWidget* w : form->findChildren<QWidget*>()) {
    if (!w->testAttribute(Qt::WA_SetFont)) continue;
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
        qobject_cast<QGroupBox*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
        qobject_cast<QTextEdit*>(w)) {
      // Starts from the control's own font, so traits such as bold survive and only face and
      // height change.
      QFont own = w->font();
      own.setFamily(face);
      own.setPixelSize(pixelHeight);
      w->setFont(own);
    }
  }
}

void SetKitLanguage(QWidget* form) {
  if (!form) return;
  // A language module may name its own face; these are the faces of this system.
  auto face = [](int id, const char* fallback) {
    // The catalogue's face is used only if the id is held and its text is not empty; otherwise the
    // fallback applies.
    return MessageIdHeld(uint16_t(id)) && !PS(id).empty() ? QString::fromStdString(PS(id)) : QString::fromLatin1(fallback);
  };
  QString name;
  int height = 13;
  switch (ActiveLanguageCode) {
    case 10: name = face(23104, "Noto Sans CJK JP"); break;
    case 18: name = QStringLiteral("MS Sans Serif"); height = 11; break;
    case 12: name = face(23103, "Noto Sans CJK SC"); break;
    case 3: name = face(23102, "Noto Sans CJK TC"); break;
    default: return;
  }
  // The styles must be cleared first, because FormChangeAllControlFonts builds on the form's
  // current font.
  QFont plain = form->font();
  plain.setBold(false);
  plain.setItalic(false);
  plain.setUnderline(false);
  plain.setStrikeOut(false);
  form->setFont(plain);
  FormChangeAllControlFonts(form, height, name);
}

void Txplatform::centerOnScreen() { Form->move(CenteredIn(Form->width(), Form->height()).topLeft()); }

// Combo indexes are clamped: with three items, 7 shows the last and -1 the first, while an empty
// combo gets -1, no selection. Floats appear with six significant digits, so 0.1f reads 0.1.
void Txplatform::SetControlData() {
  for (auto& [c, store] : lCheck_)
    if (store) c->setChecked(*store);
  for (TxEdit* e : lEdit_) {
    if (e->storeInt) e->setText(QString::number(*e->storeInt));
    else if (e->storeFlt) e->setText(QString::number(double(*e->storeFlt)));
    else if (e->storeStr) e->setText(QString::fromStdString(*e->storeStr));
  }
  for (auto& [c, store] : lCombo_)
    if (store) c->setCurrentIndex(std::min(c->count() - 1, std::max(*store, 0)));
  for (auto& [v, store] : lListView_)
    if (store) v->SelectRow(*store);
  for (TIntPicker* p : lIntPicker_) p->restoreValue();
}

// ---- TPopUpDialog ----

TPopUpDialog::TPopUpDialog(const std::string& title, uint32_t flags)
    : Txplatform(nullptr, title, 0, 0, 100, 100), btnFlags(flags) {
  static_cast<TxForm*>(Form)->flags_ = flags;
  Form->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  // The table fixes the order of the buttons, whatever the order of the flags. They are created at
  // 0, 0 and placed later by hugBorder.
  struct B {
    uint32_t flag;
    int caption;
    int result;
  } buttons[] = {{4, 32653, kMrYes}, {8, 4014, kMrNo}, {1, 693, kMrOK}, {2, 690, kMrCancel}};
  for (const auto& b : buttons)
    if (flags & b.flag) AddButton(PS(b.caption), 0, 0, controlWidth, controlHeight, b.result);
  int n = int(lButton_.size());
  // Two buttons give 3 * 10 + 2 * 80 = 190 by 22 + 2 * 10 = 42.
  Form->setFixedSize((n + 1) * margin + n * controlWidth, controlHeight + 2 * margin);
}

// The form's width must be final before this call, as the text wraps to it. From a height of 42, a
// two-line message and a control of 22 return top 64 and grow the form to 42 + 54 + 32 = 128.
int TPopUpDialog::addMessage(const std::string& message, int controlsHeight) {
  int top = margin;
  const int width = Form->width();
  if (!message.empty()) {
    QLabel* l = AddLabel(message, margin, margin, width - 2 * margin, controlHeight);
    l->setWordWrap(true);
    const int lines = LabelLineCount(*l);
    l->resize(width - 2 * margin, lines * controlHeight);
    top += lines * controlHeight + margin;
  }
  Form->setFixedSize(width, Form->height() + (top - margin) + (controlsHeight ? controlsHeight + margin : 0));
  return top;
}

// Call after addMessage, since the buttons hang from the bottom edge. At a width of 240 two
// buttons become (240 - 30) / 2 = 105 wide, at x 10 and 125.
void TPopUpDialog::hugBorder() {
  const int n = int(lButton_.size());
  if (n == 0) return;
  const int w = (Form->width() - (n + 1) * margin) / n;
  for (int i = 0; i < n; ++i)
    lButton_[size_t(i)]->setGeometry(margin + i * (w + margin), Form->height() - margin - controlHeight, w,
                                     controlHeight);
}

int TPopUpDialog::runYesNo(const std::string& title, const std::string& message) {
  TPopUpDialog d(title, 4 | 8);
  d.Form->setFixedWidth(std::max(d.Form->width(), 320));
  d.addMessage(message, 0);
  d.hugBorder();
  d.centerOnScreen();
  const int result = d.showForm(true);
  // The close box yields kMrCancel, which is folded into No here.
  return result == kMrYes ? kMrYes : kMrNo;
}

int TPopUpDialog::runPopInteger(const std::string& title, const std::string& message, int32_t min, int32_t max,
                                int32_t& value, int x, int y) {
  const int32_t old = value;
  TPopUpDialog d(title, 1 | 2);
  d.Form->setFixedWidth(std::max(d.Form->width(), 240));
  const int top =
      d.addMessage(message + " (" + std::to_string(min) + " " + PS(2399) + " " + std::to_string(max) + ")", d.controlHeight);
  TxEdit* e = d.AddEdit(d.margin, top, d.Form->width() - 2 * d.margin, d.controlHeight, &value);
  e->setObjectName("PopIntegerEdit");
  d.hugBorder();
  if (x < 0 || y < 0) d.centerOnScreen();
  else d.Form->move(x, y);
  e->setFocus();
  for (;;) {
    const std::string before = e->text().toStdString();
    const int r = d.showForm(true);
    if (r != kMrOK) {
      value = old;
      return kMrCancel;
    }
    // The text is parsed again because the INT32_MAX marker in value looks the same as that number
    // typed in. With 5 in 1..10, typing "abc" stores the marker, shows the message, restores 5 and
    // asks again.
    const std::string typed = e->text().trimmed().toStdString();
    int32_t v = 0;
    if (!ParseInt(typed, v)) OKStringMessageBox(PS(37940));
    else if (v < min || v > max) OKStringMessageBox(PopUpRangeMessage(min, max, typed));
    else return kMrOK;
    // Shown again with what was typed.
    value = old;
    // Otherwise the next showForm would reload the old value over the user's text.
    d.keepControls = true;
    (void)before;
  }
}

int TPopUpDialog::runPopString(const std::string& title, const std::string& message, std::string& value) {
  TPopUpDialog d(title, 1 | 2);
  d.Form->setFixedWidth(std::max(d.Form->width(), 320));
  const int top = d.addMessage(message, d.controlHeight);
  d.AddEdit(d.margin, top, d.Form->width() - 2 * d.margin, d.controlHeight, &value);
  d.hugBorder();
  d.centerOnScreen();
  // Cancel needs no restoring, as showForm then skips the write-back. On OK the string arrives
  // trimmed.
  return d.showForm(true);
}

int TPopUpDialog::runComboList(const std::string& title, const std::string& message,
                               const std::vector<std::string>& items, int32_t& value) {
  const int32_t old = value;
  TPopUpDialog d(title, 1 | 2);
  d.Form->setFixedWidth(std::max(d.Form->width(), 240));
  const int top = d.addMessage(message, d.controlHeight);
  d.AddComboBox(d.margin, top, d.Form->width() - 2 * d.margin, d.controlHeight, &value, items);
  d.hugBorder();
  d.centerOnScreen();
  const int r = d.showForm(true);
  // On OK an index that was out of range is replaced by the one shown, such as 7 by 2 with three
  // items, and an empty list gives -1; Cancel returns the original.
  if (r != kMrOK) value = old;
  return r;
}

}  // namespace vx

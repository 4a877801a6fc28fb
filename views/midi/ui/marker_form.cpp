/*
 * Shows the song's markers in a two-column grid and lets the user insert, delete, retype and nudge
 * them, or move the song position by selecting a row. Changes go to the marker list first; then
 * RedrawGrid rebuilds the cells from it and Notify informs the main window. Selections made by
 * code pass through the same signal as the user's, so filling_ suppresses that signal's handler
 * and UpdatingLocation keeps it from moving the song. The transport's one-key commands are
 * switched off while a cell editor is open and back on when editing ends.
 */
#include "views/midi/ui/marker_form.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/flash_messages.h"
#include "core/dialog_globals.h"
#include "core/language_setting.h"
#include "core/language_text.h"
#include "core/message_catalogue.h"
#include "core/ui/message_boxes.h"
#include "core/ui/vx_form.h"
#include "core/window_handles.h"
#include "song/marker_edit.h"
#include "song/shared_globals.h"
#include "views/midi/marker_form_core.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/vx_form.h"
#include "views/midi/midi_view_hooks.h"
#include "views/midi/ui/hot_keys_on_leave.h"

namespace vx {

constexpr uint8_t kJapaneseLanguage = 10;

namespace {

// The form constructed last; the destructor clears it only if it still points to the form being
// destroyed.
TMarkerForm* g_instance = nullptr;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The in-place editor: opening it switches the hot keys off; its text is
// committed through the form, not stored in the grid's model.
class TMarkerCellDelegate : public QStyledItemDelegate {
 public:
  TMarkerCellDelegate(TMarkerForm* form) : QStyledItemDelegate(form->DG1), form_(form) {}
  // The form is told before the editor exists, so the hot keys are already off when the first
  // character is typed.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    form_->EditorOpened();
    return QStyledItemDelegate::createEditor(parent, option, index);
  }
  // The editor starts from MarkerEditText rather than the cell's own text, which RedrawGrid takes
  // from MarkerCellText.
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    if (auto* e = qobject_cast<QLineEdit*>(editor))
      e->setText(Q(MarkerEditText(index.row(), index.column())));
  }
  // The model is left untouched: the cell shows the new text only after the marker list accepts it
  // and the grid is redrawn.
  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    if (auto* e = qobject_cast<QLineEdit*>(editor))
      form_->CommitCell(index.row(), index.column(), e->text().toStdString());
  }

 private:
  TMarkerForm* form_;
};

// Without a Switches block the clock counts as stopped.
bool ClockRunning() { return Song.Switches && Song.Switches->ClockRunning.load(); }

}  // namespace

TMarkerForm* TMarkerForm::Instance() { return g_instance; }

TMarkerForm::TMarkerForm(QWidget* parent) : QWidget(parent) {
  GiveHotKeysBackOnLeaving(this, THotKeyWindow::Markers);
  setObjectName("MarkerForm");
  setWindowTitle(Q(PS(1788)));
  const bool japanese = ActiveLanguageCode == 10 || LanguageCode == kJapaneseLanguage;
  QFont ui = font();
  ui.setPixelSize(11);
  setFont(ui);

  DG1 = new QTableWidget(this);
  DG1->setObjectName("DG1");
  DG1->setColumnCount(2);
  DG1->horizontalHeader()->hide();
  DG1->verticalHeader()->hide();
  DG1->setShowGrid(true);
  DG1->setSelectionMode(QAbstractItemView::SingleSelection);
  DG1->setTabKeyNavigation(true);
  DG1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  DG1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  fixed.setPixelSize(13);
  if (japanese) {
    // The Japanese interface font, regular, 9 points, for the form and its grid.
    const QFont jp = JapaneseInterfaceFont(9);
    setFont(jp);
    fixed = jp;
  }
  DG1->setFont(fixed);
  DG1->setItemDelegate(new TMarkerCellDelegate(this));
  // The filter sees key presses before the grid does, so a keypad plus or minus can be taken
  // before it opens an editor.
  DG1->installEventFilter(this);

  const QFontMetrics grid(fixed);
  const int charW = grid.averageCharWidth();
  // Widths follow the font: an average character of 7 pixels gives 11 * 7 * 1.4 = 107.8, so 108
  // here, and 304 for the second column. A font height of 15 gives rows of 25 - 1 = 24 pixels.
  DG1->setColumnWidth(0, static_cast<int>(std::lround(11 * charW * 1.4)));
  DG1->setColumnWidth(1, static_cast<int>(std::lround(31 * charW * 1.4)));
  DG1->verticalHeader()->setDefaultSectionSize(static_cast<int>(std::lround(1.65 * grid.height())) - 1);
  DG1->move(2, grid.height() + 8);

  InsertButton = new QPushButton(Q(PS(702)), this);
  InsertButton->setObjectName("InsertButton");
  DeleteButton = new QPushButton(Q(PS(703)), this);
  DeleteButton->setObjectName("DeleteButton");
  OptButton = new QPushButton(Q(PS(1171)), this);
  OptButton->setObjectName("OptButton");
  EditButton = new QPushButton(Q(PS(822)), this);
  EditButton->setObjectName("EditButton");
  InsertButton->setToolTip(Q(PSHint(4596)));
  DeleteButton->setToolTip(Q(PSHint(4597)));
  OptButton->setToolTip(Q(PSHint(4598)));
  EditButton->setToolTip(Q(PSHint(4599)));
  connect(InsertButton, &QPushButton::clicked, this, [this] { InsertButtonClick(); });
  connect(DeleteButton, &QPushButton::clicked, this, [this] { DeleteButtonClick(false); });
  connect(OptButton, &QPushButton::clicked, this, [this] { OptButtonClick(); });
  connect(EditButton, &QPushButton::clicked, this, [this] { EditButtonClick(); });
  // Moving between the columns of one row is ignored; only a change of row made outside a refill
  // counts as choosing a marker.
  connect(DG1, &QTableWidget::currentCellChanged, this, [this](int row, int, int oldRow, int) {
    if (!filling_ && row != oldRow) SelectCell(row);
  });

  // Lets other code ask for a redraw by message. The handler captures this form, so the destructor
  // must unregister it.
  handle_ = RegisterMessageTarget([this](uint32_t msg, WPARAM, LPARAM) -> LRESULT {
    if (msg == WM_USER + 1) RedrawGrid();
    return 0;
  });
  setProperty("vxHandle", static_cast<uint>(handle_));
  g_instance = this;
  // Needs the grid and all four buttons to exist, since it ends in resizeEvent, which places them.
  RedrawGrid();
  const int gridW = DG1->columnWidth(0) + DG1->columnWidth(1) + 20;
  resize(gridW + 2 + 15 + InsertButton->sizeHint().width() + 15, 223);
}

TMarkerForm::~TMarkerForm() {
  if (g_instance == this) g_instance = nullptr;
  UnregisterMessageTarget(handle_);
}

// Closing may happen with a cell editor open, so the hot keys are given back here as well.
void TMarkerForm::closeEvent(QCloseEvent* e) {
  EnableOrDisableSingleStrokeHotKeys(true, THotKeyWindow::Markers);
  if (MidiViewHooks.MarkerWindowClosed) MidiViewHooks.MarkerWindowClosed();
  QWidget::closeEvent(e);
}

void TMarkerForm::PlaceButtons() {
  const int x = DG1->x() + DG1->width() + 15;
  int y = DG1->y();
  for (QPushButton* b : {InsertButton, DeleteButton, OptButton}) {
    b->move(x, y);
    y += b->sizeHint().height() + 5;
  }
  EditButton->move(x, y);
}

// Fits the grid to the window in steps of a row plus 2 pixels. With 24-pixel rows, a window height
// of 223 and the grid at y 23, 190 pixels remain; 190 / 26 is 7 steps, so the grid is 182 high.
// The result is held between 52 and 1300 for that row height, so a very low window cuts the grid
// off rather than shrinking it further. The event may be null, as RedrawGrid passes it, so it must
// not be read here.
void TMarkerForm::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  const int rowH = DG1->verticalHeader()->defaultSectionSize();
  const int h = std::max(0, height() - DG1->y() - 10);
  const int R = rowH + 2;
  int gridH = (h / R) * R;
  gridH = std::max(gridH, 2 * rowH + 4);
  gridH = std::min(gridH, 50 * rowH + 100);
  const int w = DG1->columnWidth(0) + DG1->columnWidth(1) + 10 + DG1->verticalScrollBar()->sizeHint().width();
  DG1->resize(w, gridH);
  PlaceButtons();
}

// Rebuilds every cell and keeps the selection where it can. It leaves filling_ false on return, so
// a caller that then selects a cell silently must set the flag again.
void TMarkerForm::RedrawGrid() {
  filling_ = true;
  const int keepRow = DG1->currentRow();
  const int keepCol = std::max(0, DG1->currentColumn());
  const int n = MarkerGridRowCount();
  DG1->setRowCount(n);
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < 2; ++c) {
      auto* item = new QTableWidgetItem(Q(MarkerCellText(r, c)));
      Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
      // With no markers the rows can be selected but not edited, and the edit triggers below are
      // switched off too.
      if (MarkerList.Count > 0) f |= Qt::ItemIsEditable;
      item->setFlags(f);
      DG1->setItem(r, c, item);
    }
  DG1->setEditTriggers(MarkerList.Count > 0 ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                                  QAbstractItemView::AnyKeyPressed
                                            : QAbstractItemView::NoEditTriggers);
  // The old row is clamped to the new count: row 7 of a list now 5 long becomes row 4, and no
  // earlier selection becomes row 0.
  DG1->setCurrentCell(std::min(std::max(keepRow, 0), n - 1), keepCol);
  filling_ = false;
  resizeEvent(nullptr);
}

// Gives one line per row with the cells joined by a bar; a cell without an item counts as empty
// text.
std::string TMarkerForm::DescribeShownState() const {
  std::string out;
  for (int r = 0; r < DG1->rowCount(); ++r) {
    for (int c = 0; c < DG1->columnCount(); ++c) {
      const QTableWidgetItem* item = DG1->item(r, c);
      out += (c ? "|" : "") + (item ? item->text().toStdString() : std::string());
    }
    out += "\n";
  }
  return out;
}

// Sets the Editing flag that CommitCell requires before it changes a marker.
void TMarkerForm::EditorOpened() {
  Editing = true;
  LastEditRow = DG1->currentRow();
  LastEditCol = DG1->currentColumn();
  if (isActiveWindow()) EnableOrDisableSingleStrokeHotKeys(false, THotKeyWindow::Markers);
}

// Does nothing until a main window is registered. Callers change the marker list first, because
// SendMessage returns only after the receiver has handled the message.
void TMarkerForm::Notify() {
  if (MainWindowHandle == NullWindow) return;
  SendMessage(MainWindowHandle, WM_USER + 101, 0, 0);
  SendMessage(MainWindowHandle, WM_USER + 10, 1, static_cast<LPARAM>(handle_));
}

// The cell and text are remembered in any case, but the marker changes only while Editing is set.
// SelectCell clears that flag, so text arriving after a move to another row is not applied. A
// refused edit ends here, with no redraw or notice.
void TMarkerForm::CommitCell(int row, int col, const std::string& text) {
  LastEditRow = row;
  LastEditCol = col;
  LastEditString = text;
  if (!Editing) return;
  Editing = false;
  EnableOrDisableSingleStrokeHotKeys(true, THotKeyWindow::Markers);
  if (!CommitMarkerEdit(row, col, text)) return;
  // Re-sorted: the same row index is selected again (it may show another marker).
  QMetaObject::invokeMethod(this, [this, row, col] {
    RedrawGrid();
    filling_ = true;
    DG1->setCurrentCell(std::min(row, DG1->rowCount() - 1), col);
    filling_ = false;
  }, Qt::QueuedConnection);
  Notify();
}

// Ends editing whatever the row, then moves the song to the marker unless the clock runs or the
// selection itself came from the song position. Marker numbers count from 1, so row 0 is marker 1.
void TMarkerForm::SelectCell(int row) {
  Editing = false;
  if (isActiveWindow()) EnableOrDisableSingleStrokeHotKeys(true, THotKeyWindow::Markers);
  if (MarkerList.Count <= 0 || row < 0 || row >= MarkerList.Count || ClockRunning() || UpdatingLocation) return;
  if (Song.TimeVars) Song.TimeVars->CurrentTick = MarkerTick(row + 1);
  // Posted, not sent, so the main window reacts after the grid has finished changing its
  // selection.
  if (MainWindowHandle != NullWindow) PostMessage(MainWindowHandle, WM_USER + 4, 0, static_cast<LPARAM>(handle_));
}

// filling_ is not set here, so a change of row runs SelectCell and moves the song to that marker
// too.
void TMarkerForm::SelectThisMarker(int32_t tick, const std::string& name) {
  const int row = FindMarkerRow(tick, name);
  if (row >= 0) DG1->setCurrentCell(row, 1);
}

// Selects the row that belongs to the song position. Without UpdatingLocation, SelectCell would
// write that marker's tick back: a song at tick 1000 whose row is a marker at 960 would be pulled
// back to 960.
void TMarkerForm::UpdateLocation() {
  UpdatingLocation = true;
  if (MarkerList.Count > 0 && Song.TimeVars) {
    const int row = MarkerRowAtLocation(Song.TimeVars->CurrentTick);
    if (row >= 0 && row != DG1->currentRow()) DG1->setCurrentCell(row, std::max(0, DG1->currentColumn()));
  }
  UpdatingLocation = false;
}

// Works only with the clock stopped. The dialog gets a record holding the current tick and may
// change it; a refusal or an empty name inserts nothing. The grid gets the focus back in each
// case.
void TMarkerForm::InsertButtonClick() {
  if (!ClockRunning()) {
    TMarkerRec m{};
    m.Tick = Song.TimeVars ? Song.TimeVars->CurrentTick.load() : 0;
    if (MidiViewHooks.RunInsertMarkerDialog && MidiViewHooks.RunInsertMarkerDialog(m) && m.Name[0] != '\0') {
      // The length is bounded because a name that fills the whole field may have no terminating
      // zero.
      const std::string name(m.Name, strnlen(m.Name, kMaxMarkerNameLength));
      InsertMarker(name, m.Tick);
      RedrawGrid();
      // Comes after the redraw, since the new marker needs its row in the grid before it can be
      // selected.
      SelectThisMarker(m.Tick, name);
      Notify();
      Song.SongModified = true;
    }
  }
  DG1->setFocus();
}

void TMarkerForm::DeleteButtonClick(bool fromToolbar) {
  const int row = DG1->currentRow();
  if (ClockRunning() || row < 0 || row >= MarkerList.Count) return;
  // From the toolbar the selected row may be far from the song position, so the marker is deleted
  // only if it lies close to the current tick; otherwise a message appears and the list stays as
  // it was.
  if (fromToolbar && Song.TimeVars && Song.TempoVars &&
      !MarkerCloseToTick(row, Song.TimeVars->CurrentTick, Song.TempoVars->PPQ)) {
    ShowFlashMessage(10000, PS(5763));
    return;
  }
  DeleteMarker(row + 1);
  Song.SongModified = true;
  RedrawGrid();
  // The row to select is worked out after the deletion. With filling_ set, selecting it does not
  // move the song.
  filling_ = true;
  DG1->setCurrentCell(RowAfterDelete(row), std::max(0, DG1->currentColumn()));
  filling_ = false;
  Notify();
}

void TMarkerForm::OptButtonClick() {
  if (MidiViewHooks.RunMarkerOptionsDialog) MidiViewHooks.RunMarkerOptionsDialog();
}

void TMarkerForm::EditButtonClick() { OKMessageBox(PS(4037)); }

// Keypad plus and minus in the first column shift the marker's time by one step up or down; the
// same signs on the main keys go on to the grid.
bool TMarkerForm::eventFilter(QObject* watched, QEvent* e) {
  if (watched == DG1 && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    const bool keypad = k->modifiers() & Qt::KeypadModifier;
    if (keypad && (k->key() == Qt::Key_Plus || k->key() == Qt::Key_Minus) && DG1->currentColumn() == 0) {
      const int row = DG1->currentRow();
      if (NudgeMarkerTime(row, k->key() == Qt::Key_Plus ? 1 : -1)) {
        RedrawGrid();
        filling_ = true;
        DG1->setCurrentCell(row, 0);
        filling_ = false;
        Notify();
      }
      // The key is consumed even when the nudge is refused, because the grid would otherwise open
      // an editor on it.
      return true;
    }
    // Enter still reaches the grid; only the hot keys are switched off ahead of it.
    if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter))
      EnableOrDisableSingleStrokeHotKeys(false, THotKeyWindow::Markers);
  }
  return QWidget::eventFilter(watched, e);
}

bool TMarkerForm::event(QEvent* e) {
  // F1 from the grid or a button (neither takes it) asks for help.
  if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F1) {
    ShowNoHelp(this);
    return true;
  }
  // Coming back to the window turns the hot keys on, whatever state another window left them in.
  if (e->type() == QEvent::WindowActivate) EnableOrDisableSingleStrokeHotKeys(true, THotKeyWindow::Markers);
  return QWidget::event(e);
}

}  // namespace vx

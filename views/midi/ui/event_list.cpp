/*
 * Shows the events of one or more tracks as a page of table cells that can be edited, inserted,
 * deleted and sent to the MIDI output. TEventListCore supplies the data side: Rows holds the page,
 * Choice the selected row counted from 1, and Now the time. Keys, wheel and scroll bar first move
 * that page, then ShowPage copies it to the table, and MovePositionToSelection takes the song
 * position along. Cell edits pass from the delegate to CommitCell, and a changed time is finished
 * later through a message the window posts to itself. While the clock runs, scrolling and song
 * position moves are held back, and a transmitted note sounds until ShutOff ends it.
 */
#include "views/midi/ui/event_list.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QThread>
#include <QToolButton>
#include <QWheelEvent>
#include <cmath>
#include <map>

#include "song/event_list.h"
#include "song/event_text_lines.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "core/song_texts.h"
#include "core/ui/message_boxes.h"
#include "core/window_handles.h"
#include "editing/ui/event_choice_dialog.h"
#include "editing/ui/event_dialogs.h"
#include "editing/undo_history.h"
#include "engine/vxseq32.h"
#include "settings/sysex_data.h"
#include "settings/sysex_librarian.h"
#include "settings/main_options.h"
#include "transport/transport.h"
#include "core/ui/dialog_buttons.h"
#include "core/language_setting.h"
#include "core/ui/vx_form.h"
#include "views/midi/midi_view_hooks.h"
#include "views/midi/ui/hot_keys_on_leave.h"

namespace vx {

// Called by closeEvent with the handle of the closing list; while it is null, closing tells
// nobody.
void (*TEventList::Closed)(HWND window) = nullptr;

namespace {

constexpr int32_t kEventListHelp = 49236;
constexpr uint8_t kJapaneseLanguage = 10;
// Finds the open list for a window handle. The constructor adds the entry and the destructor
// removes it; the map does not own the windows.
std::map<HWND, TEventList*> g_open;

QString Q(const std::string& s) { return QString::fromStdString(s); }
bool ClockRunning() { return Song.Switches && Song.Switches->ClockRunning.load(); }

// The low four bits, the channel, are masked off, so 0x90 and 0x93 are both blue. A row without an
// event, and each kind not listed, is black.
QColor EventColour(const EvRec* e) {
  if (!e) return Qt::black;
  switch (e->EventType & 0xF0) {
    case 0x90: return QColor(0, 0, 255);
    case 0xA0: return QColor(0, 128, 0);
    case 0xB0: return QColor(128, 0, 128);
    case 0xC0: return QColor(128, 0, 0);
    case 0xD0: return QColor(0, 128, 128);
    case 0xE0: return QColor(255, 0, 0);
    default: return Qt::black;
  }
}

// Rows without an event have no editable cell. Columns 0, 1 and 4 are display only, and so are the
// two extra columns 8 and 9 shown with ShowMS.
bool EditableCell(const TEventRow& r, int col) {
  return r.Event && (col == 2 || col == 3 || col == 5 || col == 6 || col == 7);
}

// Stands between the table's cell editors and the list. It reports an opening editor, fills it
// from Rows instead of the cell's own text, and hands the typed text to CommitCell without writing
// to the model. The cell changes when ShowPage next draws the page.
class TEventCellDelegate : public QStyledItemDelegate {
 public:
  // setItemDelegate does not take ownership, so the table is made the parent and deletes the
  // delegate with itself.
  explicit TEventCellDelegate(TEventList* list) : QStyledItemDelegate(list->DG1), list_(list) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // Sets Editing, without which CommitCell would ignore the text of this editor.
    list_->EditorOpened(index.column());
    return QStyledItemDelegate::createEditor(parent, option, index);
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    if (auto* e = qobject_cast<QLineEdit*>(editor)) {
      const int r = index.row();
      // A sysex event is edited as all of its bytes, not the cell's shortened text.
      const EvPntr ev = r < kEventPageRows ? list_->Rows[r].Event : nullptr;
      if (ev && ev->EventType == kSysexEventType && index.column() == 5) {
        TSysexTextCheck check;
        const std::string hex = SysexToHexText(SysexEventBytes(ev), false);
        // QLineEdit stops at 32767 characters by default, which would cut a long dump; 1 << 20
        // allows 1048576.
        e->setMaxLength(1 << 20);
        // A check result of 0 means the text was accepted and the spaced form is shown; otherwise
        // the plain hex text is used.
        e->setText(Q(ValidateSysexHexText(hex, &check) == 0 ? check.Spaced : hex));
        return;
      }
      e->setText(r < kEventPageRows ? Q(list_->Rows[r].Cells[index.column()]).trimmed() : QString());
    }
  }
  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    if (auto* e = qobject_cast<QLineEdit*>(editor))
      list_->CommitCell(index.row(), index.column(), e->text().toStdString());
  }

 private:
  TEventList* list_;
};

}  // namespace

// Gives null for a handle that belongs to no open list, so callers have to test the result.
TEventList* TEventList::FromHandle(HWND wnd) {
  auto it = g_open.find(wnd);
  return it == g_open.end() ? nullptr : it->second;
}

// Track -1 shows ShowTrack(0), 1 and up shows that track, and other values show the selected
// tracks. The order at the end matters: PlaceControls sets the number of columns that ShowPage
// fills, and the handle is registered before the list can receive messages.
TEventList::TEventList(int track, QWidget* parent) : QWidget(parent) {
  setObjectName("EventList");
  if (track == -1) ShowTrack(0);
  else if (track >= 1) ShowTrack(track);
  else ShowSelectedTracks();
  Now = Song.TimeVars ? Song.TimeVars->CurrentTick.load() : 0;

  // Leaving the window silences a transmitted note, closes the cell editor
  // and gives the transport its one-key commands back.
  GiveHotKeysBackOnLeaving(this, THotKeyWindow::EventList, [this] { LeaveWindow(); });
  QFont ui = font();
  ui.setFamily("System");
  ui.setBold(true);
  ui.setPixelSize(13);
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  fixed.setPixelSize(12);
  const bool japanese = LanguageCode == kJapaneseLanguage;
  if (japanese) {
    ui = JapaneseInterfaceFont(9);
    fixed = ui;
  }
  setFont(ui);
  const QFontMetrics fm(fixed);
  // A font height of 14 gives 20.58, rounded to a row height of 21. The resize code counts rows
  // with this value.
  rowHeight_ = static_cast<int>(std::lround(1.47 * fm.height()));
  sysCharH_ = QFontMetrics(ui).height();

  Stat1 = new QLabel(Q(PS(707)), this);
  Stat1->setObjectName("Stat1");
  Stat1->setFont(fixed);
  Stat1->setGeometry(2, 2, 44 * fm.averageCharWidth(), sysCharH_);

  DG1 = new QTableWidget(this);
  DG1->setObjectName("DG1");
  DG1->setFont(fixed);
  DG1->horizontalHeader()->hide();
  DG1->verticalHeader()->hide();
  // The table holds a single page and has nothing to scroll itself; SB1 moves through the whole
  // list.
  DG1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  DG1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  DG1->setSelectionMode(QAbstractItemView::SingleSelection);
  DG1->verticalHeader()->setDefaultSectionSize(rowHeight_ - 1);
  DG1->setItemDelegate(new TEventCellDelegate(this));
  // Keys arrive at the table but wheel events at its viewport, so both need the filter.
  DG1->installEventFilter(this);
  DG1->viewport()->installEventFilter(this);
  DG1->move(2, sysCharH_ + 8);

  SB1 = new QScrollBar(Qt::Vertical, this);
  SB1->setObjectName("SB1");
  // The range is fixed and does not follow the number of events; ScrollPosition gives the place
  // within it.
  SB1->setRange(0, kEventScrollRange);

  Label1 = new QLabel(Q(PS(74)), this);
  TrackNameCombo = new QComboBox(this);
  TrackNameCombo->setObjectName("TrackNameCombo");
  TrackNameCombo->setToolTip(QString::fromStdString(PS(2307)));
  TrackNameCombo->setMaxVisibleItems(32);
  TrackNameCombo->setStyleSheet(japanese ? "QComboBox { color: lime; background: silver; }"
                                         : "QComboBox { color: lime; background: black; }");
  if (japanese) TrackNameCombo->setFont(fixed);
  SpeedButton1 = new QToolButton(this);
  SpeedButton1->setText("+");
  SpeedButton2 = new QToolButton(this);
  SpeedButton2->setText("-");
  CheckBox1 = new QCheckBox(Q(PS(6136)), this);
  CheckBox1->setObjectName("CheckBox1");
  CheckBox1->setToolTip(Q(PSHint(6137)));
  CheckBox1->setChecked(ShowMS);

  QPushButton** buttons[] = {&PB1, &PB2, &PB3, &PB4, &PB5};
  for (int i = 0; i < 5; ++i) {
    *buttons[i] = new QPushButton(Q(PS(702 + i)), this);
    (*buttons[i])->setObjectName(QString("PB%1").arg(i + 1));
    (*buttons[i])->setToolTip(Q(PSHint(4430 + i)));
    connect(*buttons[i], &QPushButton::clicked, this, [this, i] { MyCommand(i + 1); });
  }

  connect(DG1, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
    // Filling the table also changes the current cell. The two flags keep that from being taken as
    // a choice by the user.
    if (!filling_ && !UpdatingScreen) SelectRow(row);
    if (!filling_ && !Editing) PossiblyDisableHotKeysForCol5();
  });
  connect(SB1, &QScrollBar::actionTriggered, this, [this](int action) {
    if (ClockRunning()) {
      // The move is undone once the bar has taken it.
      QMetaObject::invokeMethod(this, [this] { SB1->setValue(ScrollPosition()); }, Qt::QueuedConnection);
      return;
    }
    switch (action) {
      case QAbstractSlider::SliderSingleStepAdd: ScrollDown(); break;
      case QAbstractSlider::SliderSingleStepSub: ScrollUp(); break;
      case QAbstractSlider::SliderPageStepAdd: PageDown(); break;
      case QAbstractSlider::SliderPageStepSub: PageUpWaiting(); break;
      // Dragging the thumb also arrives here, and is left until the slider is released.
      default: return;
    }
    ShowPage();
    MovePositionToSelection();
  });
  connect(SB1, &QScrollBar::sliderReleased, this, [this] {
    if (ClockRunning()) {
      // ShowPage sets the bar to ScrollPosition, which puts a thumb dragged during playback back
      // in its place.
      ShowPage();
      return;
    }
    ThumbTo(SB1->sliderPosition());
    Choice = 1;
    ShowPage();
    if (MainWindowHandle != NullWindow) SendMessage(MainWindowHandle, WM_USER + 10, 1, static_cast<LPARAM>(handle_));
    MovePositionToSelection();
  });
  connect(TrackNameCombo, QOverload<int>::of(&QComboBox::activated), this, [this](int i) { ApplyTrackChoice(i); });
  connect(SpeedButton1, &QToolButton::clicked, this, [this] {
    ApplyTrackChoice(std::min(TrackNameCombo->currentIndex() + 1, kSongTrackCount));
  });
  connect(SpeedButton2, &QToolButton::clicked, this, [this] {
    ApplyTrackChoice(std::max(TrackNameCombo->currentIndex() - 1, 0));
  });
  connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) {
    ShowMS = on;
    ShowEventMs = on;
    // The cell texts are made again for the new setting, then PlaceControls switches between 8 and
    // 10 columns, and ShowPage fills them.
    Reformat();
    PlaceControls();
    ShowPage();
  });

  handle_ = RegisterMessageTarget([this](uint32_t msg, WPARAM wParam, LPARAM) -> LRESULT {
    switch (msg) {
      case WM_USER + 1: RedrawListBox(); break;
      case WM_USER + 2: Reformat(); ShowPage(); break;
      case WM_USER + 3:
        // wParam is the row plus 1, as CommitCell and HandleKey post it.
        MoveRetimedEvent(static_cast<int>(wParam) - 1);
        ShowPage();
        NotifyChanged(true);
        break;
      default: break;
    }
    return 0;
  });
  setProperty("vxHandle", static_cast<uint>(handle_));
  g_open[handle_] = this;
  SetCaption();
  SetupTrackNameCombo();
  PlaceControls();
  FillAtTime(Now);
  ShowPage();
  resize(formWidth_, 260 + rowHeight_ * 2);
  setProperty("vxPlaceAt", QPoint(10, 0));
}

// The message handler captured this object, so its registration must end before the object is
// gone.
TEventList::~TEventList() {
  g_open.erase(handle_);
  UnregisterMessageTarget(handle_);
}

// The note and the hot keys are dealt with first, while the window still exists, and the hook
// hears of the closing before Qt handles it.
void TEventList::closeEvent(QCloseEvent* e) {
  ShutOff();
  EnableOrDisableSingleStrokeHotKeys(true, THotKeyWindow::EventList);
  if (Closed) Closed(handle_);
  QWidget::closeEvent(e);
}

void TEventList::SetCaption() {
  setWindowTitle(NumSelected == 1 ? Q(PS(701) + " " + std::to_string(LastSelected)) : Q(PS(700)));
}

// An entry's index is its track number, with the general entry at 0; ApplyTrackChoice and the +
// and - buttons rely on that. The list listens to activated, which Qt emits for the user's
// choices, so refilling the box here does not switch tracks.
void TEventList::SetupTrackNameCombo() {
  TrackNameCombo->clear();
  TrackNameCombo->addItem(Q(PS(5423)));
  for (int t = 1; t <= kSongTrackCount; ++t) {
    const std::string name = t < static_cast<int>(std::size(TrackNames)) ? TrackNames[t] : std::string();
    TrackNameCombo->addItem(Q(name.empty() ? std::to_string(t) + " - " + PS(2296) : std::to_string(t) + " " + name));
  }
  TrackNameCombo->setCurrentIndex(NumSelected == 1 ? LastSelected : 0);
}

// A sounding note is ended before the track changes. The message to the own handle runs
// RedrawListBox, which rebuilds the rows, the track box and the page.
void TEventList::ApplyTrackChoice(int index) {
  ShutOff();
  TrackNameCombo->setCurrentIndex(index);
  ShowTrack(index);
  SetCaption();
  SendMessage(handle_, WM_USER + 1, 0, 0);
  DG1->setFocus();
}

// Places everything from the font's character width, so it runs again when the number of columns
// changes. The controls to the right of the grid follow its new width.
void TEventList::PlaceControls() {
  const QFontMetrics fm(DG1->font());
  const double cw = fm.averageCharWidth();
  static const double kUnits[] = {1.1, 2, 11, 2, 10, 12, 3, 5, 9, 9};
  const int cols = ShowMS ? 10 : 8;
  DG1->setColumnCount(cols);
  int w = 0;
  for (int c = 0; c < cols; ++c) {
    // With characters 7 pixels wide, the column of 11 units is 77, times 1.4 is 107.8, rounded to
    // 108 pixels.
    const int px = static_cast<int>(std::lround(std::lround(kUnits[c] * cw) * 1.4));
    DG1->setColumnWidth(c, px);
    w += px;
  }
  DG1->resize(w + 10, DG1->height());
  SB1->setGeometry(DG1->x() + DG1->width() + 1, DG1->y() - 1, 20, DG1->height());
  const int pbx = SB1->x() + SB1->width() + 5 + (LanguageCode == kJapaneseLanguage ? 4 : 0);
  const int sysCharW = QFontMetrics(font()).averageCharWidth();
  Label1->move(pbx, 0);
  TrackNameCombo->setGeometry(pbx + Label1->sizeHint().width() + 10, 0, 440, TrackNameCombo->sizeHint().height());
  SpeedButton1->move(TrackNameCombo->x() + TrackNameCombo->width() - SpeedButton1->sizeHint().width(),
                     TrackNameCombo->height() + 2);
  SpeedButton2->move(SpeedButton1->x() - 4 - SpeedButton2->sizeHint().width(), SpeedButton1->y());
  int y = DG1->y() + 15;
  for (QPushButton* b : {PB1, PB2, PB3, PB4, PB5}) {
    b->setGeometry(pbx, y, 10 * sysCharW, 30);
    y += 35;
  }
  CheckBox1->move(TrackNameCombo->x() + 230, PB1->y());
  setMinimumWidth(TrackNameCombo->x() + TrackNameCombo->width() + 30);
  formWidth_ = std::max(10 * sysCharW + pbx + 2 * static_cast<int>(std::lround(cw)), minimumWidth());
}

// Fits the grid to whole rows and refills the page when their number changes. With a row height of
// 21 and 300 pixels free, 14 rows fit: the grid becomes 297 high, and 297 / 21 gives 14 again. The
// clamp keeps between 2 and 50 rows.
void TEventList::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  const int d = rowHeight_;
  const int avail = std::max(0, height() - DG1->y() - 10);
  int gridH = std::clamp(d * (avail / d) + 3, 2 * d + 2, 50 * d + 2);
  DG1->resize(DG1->width(), gridH);
  SB1->resize(SB1->width(), gridH);
  const int rows = std::min(kEventPageRows, gridH / d);
  if (rows > 0 && rows != MaxEvents) {
    SetPageRows(rows);
    // Refills from the event that was at the top, so resizing does not scroll the list; an empty
    // list starts at 1.
    FillAtOrdinal(std::max(1, FirstOrdinal()));
    // A smaller page can leave the selection below its last used row, so it moves up to that row
    // and the song position follows.
    if (Choice > MaxUsed && !ClockRunning()) {
      Choice = MaxUsed;
      MovePositionToSelection();
    }
    ShowPage();
  }
  // The chord sheet lays itself out against the event lists beside it.
  if (const HWND chords = ChordSheetWindow(); chords != NullWindow && IsWindow(chords))
    SendMessage(chords, WM_USER + 1, 0, 0);
}

// Rebuilds each cell from Rows. The filling_ flag is up for the whole pass, so the current cell
// can be set without SelectRow answering. Callers must have brought Rows up to date first.
void TEventList::ShowPage() {
  filling_ = true;
  DG1->setRowCount(MaxEvents);
  const int cols = DG1->columnCount();
  const QFontMetrics cellText(DG1->font());
  for (int r = 0; r < MaxEvents; ++r) {
    const TEventRow& row = Rows[r];
    for (int c = 0; c < cols; ++c) {
      QString text = Q(row.Cells[c]).trimmed();
      // The selection mark is drawn as the right-pointing triangle of the grid font.
      if (c == 0 && text == QString(QChar(0x10))) text = QString(QChar(0x25BA));
      auto* item = new QTableWidgetItem(text);
      item->setForeground(EventColour(row.Event));
      // Right-aligned when the text fits the cell, else from the left edge.
      const bool fits = cellText.horizontalAdvance(text) + 4 <= DG1->columnWidth(c);
      item->setTextAlignment((fits ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
      Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
      if (EditableCell(row, c)) f |= Qt::ItemIsEditable;
      item->setFlags(f);
      // The table owns its items and deletes the one it replaces, so no pointer to an item may be
      // kept across this call.
      DG1->setItem(r, c, item);
    }
  }
  DG1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                       QAbstractItemView::AnyKeyPressed);
  // Choice 3 becomes table row 2. The clamp covers a choice outside the page, and a missing
  // current column (-1) becomes 0.
  DG1->setCurrentCell(std::clamp(Choice - 1, 0, MaxEvents - 1), std::max(0, DG1->currentColumn()));
  SB1->setValue(ScrollPosition());
  filling_ = false;
}

// Reads the table itself and not Rows, so it tells what is on screen. Column 0 with the selection
// mark is left out; the other columns are joined by "|" and each row ends with a line break, as in
// "a|b|c".
std::string TEventList::DescribeShownState() const {
  std::string out;
  for (int r = 0; r < DG1->rowCount(); ++r) {
    for (int c = 1; c < DG1->columnCount(); ++c) {
      const QTableWidgetItem* item = DG1->item(r, c);
      out += (c > 1 ? "|" : "") + (item ? item->text().toStdString() : std::string());
    }
    out += "\n";
  }
  return out;
}

void TEventList::RedrawListBox() {
  ShutOff();
  Rebuild();
  SetupTrackNameCombo();
  ShowPage();
}

void TEventList::UpdateLocationFromPlayback() {
  UpdatingScreen = true;
  ShutOff();
  // The page is drawn again only when UpdateLocation reports a change, which spares the table
  // during playback.
  if (Song.TimeVars && TEventListCore::UpdateLocation(Song.TimeVars->CurrentTick)) ShowPage();
  UpdatingScreen = false;
}

void TEventList::SelectRow(int row) {
  // Row counts from 0 and Choice from 1. Moving sideways within the selected row stops here, so it
  // does not silence a transmitted note.
  if (row + 1 == Choice) return;
  ShutOff();
  Choice = row + 1;
  if (!ClockRunning() && SelectedEvent()) {
    Now = SelectedEvent()->TimeStamp;
    MovePositionToSelection();
  }
}

// Does nothing while the clock runs, so the playback position is not overwritten. A row without an
// event keeps the last Now. The main window is told by a posted message and follows later.
void TEventList::MovePositionToSelection() {
  if (ClockRunning() || !Song.TimeVars) return;
  if (EvPntr e = SelectedEvent()) Now = e->TimeStamp;
  Song.TimeVars->CurrentTick = Now;
  if (MainWindowHandle != NullWindow) PostMessage(MainWindowHandle, WM_USER + 4, 0, static_cast<LPARAM>(handle_));
}

// Tells the main window that the song changed; moved also carries the song position to the
// selection. Without a main window it returns before that move too.
void TEventList::NotifyChanged(bool moved) {
  if (MainWindowHandle == NullWindow) return;
  SendMessage(MainWindowHandle, WM_USER + 101, 0, 0);
  SendMessage(MainWindowHandle, WM_USER + 10, 1, static_cast<LPARAM>(handle_));
  if (moved) MovePositionToSelection();
}

// Editing is set even in an inactive window, since CommitCell depends on it; the hot keys are
// switched off only when the window is active.
void TEventList::EditorOpened(int col) {
  Editing = true;
  if (isActiveWindow()) {
    const EvPntr e = SelectedEvent();
    const bool noteName = col == 5 && e && (e->EventType & 0xF0) == 0x90;
    EnableOrDisableSingleStrokeHotKeys(false, THotKeyWindow::EventList, col, noteName ? 1 : 0);
  }
}

void TEventList::PossiblyDisableHotKeysForCol5() {
  if (!isActiveWindow()) return;
  // Switched on first, so that leaving a note's column 5 restores the hot keys. They go off again
  // only for that cell, where a typed letter is to open the editor.
  EnableOrDisableSingleStrokeHotKeys(true, THotKeyWindow::EventList);
  const EvPntr e = SelectedEvent();
  if (DG1->currentColumn() == 5 && e && (e->EventType & 0xF0) == 0x90)
    EnableOrDisableSingleStrokeHotKeys(false, THotKeyWindow::EventList, 5, 1);
}

void TEventList::CommitCell(int row, int col, const std::string& text) {
  // Clearing Editing on the first commit makes a second one for the same editor do nothing.
  if (!Editing) return;
  Editing = false;
  EnableOrDisableSingleStrokeHotKeys(true, THotKeyWindow::EventList);
  PossiblyDisableHotKeysForCol5();
  const TEventEdit r = TEventListCore::CommitCell(row, col, text);
  if (!LastError.empty()) ErrorMessageBox(LastError);
  if (r == TEventEdit::TimeChanged) {
    // A new time means the event has to move to another place, which waits until the editor is
    // finished. Row 4 travels as 5 and the handler takes the 1 off again.
    PostMessage(handle_, WM_USER + 3, static_cast<WPARAM>(row + 1), 0);
  } else if (r == TEventEdit::Changed) {
    // ShowPage replaces the table's items, so it is queued until Qt has left the editor whose
    // commit is still running.
    QMetaObject::invokeMethod(this, [this] { ShowPage(); }, Qt::QueuedConnection);
    NotifyChanged(false);
  }
}

// Sends the note again with ByteC 0, which for a MIDI note-on means note off. It works from the
// copy in SentEvent, so the event itself may have been changed or deleted meanwhile. With no note
// sounding it returns at once, so it can be called before each action.
void TEventList::ShutOff() {
  if (!NoteOn) return;
  EvRec off = SentEvent;
  off.ByteC = 0;
  ForegroundSendMidiEvent(&off, false, TransmittedTrkNumber, MainOptions.GetByte(MainOpt::AudioDriver));
  NoteOn = false;
}

// With notes in rows 1 and 2, the first call sounds row 1 and stays there. The second silences it,
// steps down and sounds row 2. An event that leaves nothing sounding is sent and the selection
// moves on at once.
void TEventList::TransmitCurrentEvent() {
  if (NoteOn) {
    ShutOff();
    MoveDown();
    ShowPage();
  }
  EvPntr e = SelectedEvent();
  if (!e) return;
  const int track = SelectedTrack();
  SendNoteOffs(false);
  QThread::msleep(10);
  SentEvent = *e;
  TransmittedTrkNumber = track;
  if (e->EventType >= 0x80 && e->EventType <= 0xEF) {
    ForegroundSendMidiEvent(&SentEvent, false, track, MainOptions.GetByte(MainOpt::AudioDriver));
  } else if (e->EventType == kSysexEventType) {
    SendSysexEventData(e, track);
  }
  // A note-on with ByteC 0 is already a note off, so there is nothing for ShutOff to end later.
  if ((e->EventType & 0xF0) == 0x90 && e->ByteC > 0) {
    NoteOn = true;
  } else {
    MoveDown();
    ShowPage();
  }
}

void TEventList::MyCommand(int button) {
  if (Editing) return;
  // Button 4 must find the note still on: TransmitCurrentEvent steps to the next row because of
  // it.
  if (button != 4) ShutOff();
  switch (button) {
    case 1: InsertEvent(); break;
    case 2: DeleteSelectedEvent(); break;
    case 3: EditEvent(); break;
    case 4:
      if (!ClockRunning()) TransmitCurrentEvent();
      break;
    case 5: break;
    default: break;
  }
  DG1->setFocus();
}

// Starts a new event from the selected one, or from middle values on the first selected track when
// no event is selected. The song is not touched until the edit dialog returns 1; then the undo
// level is opened before the event is merged.
void TEventList::InsertEvent() {
  if (ClockRunning()) return;
  EvRec ev{};
  int track = 0;
  if (EvPntr sel = SelectedEvent()) {
    track = SelectedTrack();
    ev.ByteB = sel->ByteB;
    ev.ByteC = sel->ByteC;
    ev.Dur = sel->EventType >= 0x80 && sel->EventType <= 0xEF ? sel->Dur : 10;
    // Keeps just the channel of a channel message: a selected 0x93 gives 3, and choosing 0xB0
    // below makes the new status 0xB3. Other kinds give channel 0.
    ev.EventType = static_cast<uint8_t>(sel->EventType >= 0x80 && sel->EventType <= 0xEF ? (sel->EventType & 15) : 0);
    ev.ScoreBits = sel->ScoreBits;
  } else {
    for (int t = 1; t <= kSongTrackCount && !track; ++t)
      if (Selected[t]) track = t;
    if (!track) return;
    ev.ByteB = 64;
    ev.ByteC = 64;
    ev.Dur = 10;
    ev.EventType = 0;  // channel 1
  }
  const uint8_t channel = ev.EventType & 15;
  // Tracks of type 2 or 3 take controllers only, so the status stays 0xB0 and the question for the
  // kind is skipped.
  const bool audio = Song.TrackVars->TrackType[track] == 2 || Song.TrackVars->TrackType[track] == 3;
  uint8_t status = 0xB0;
  if (!audio) {
    status = RunEventChoiceDialog(PS(399), 0x90, kEventListHelp, true);
    if (status == 0) return;
  }
  if (status >= 0x80 && status <= 0xEF) {
    ev.EventType = static_cast<uint8_t>((status & 0xF0) | channel);
  } else {
    ev.EventType = status;
    if (status == kTextEventType) ev.Dur = 0;
    if (status == kSysexEventType) ev.Dur = ev.ByteB = ev.ByteC = 0;
  }
  ev.TimeStamp = Now;
  ev.next = nullptr;
  uint8_t noteKind = 1;
  if (RunEventEditDialog(&ev, this, kEventListHelp, &noteKind, track, false, false) != 1) return;
  if (!OpenUndo(track)) return;
  if (!MergeEvent(ev, track, noteKind)) return;
  Song.SongModified = true;
  ShowPage();
  NotifyChanged(true);
  SaveEventListRecovery();
}

// The dialog works on a copy, so cancelling leaves the song alone. Result 255 deletes the event
// and 1 accepts the copy. With the same time the event is overwritten in place; with a new time it
// is unlinked and the copy merged at its new place.
void TEventList::EditEvent() {
  if (ClockRunning()) return;
  EvPntr e = SelectedEvent();
  if (!e) return;
  const int track = SelectedTrack();
  if ((Song.TrackVars->TrackType[track] == 2 || Song.TrackVars->TrackType[track] == 3) && (e->EventType & 0xF0) != 0xB0) {
    ErrorMessageBox(PS(1956));
    return;
  }
  // A note may be followed by a pseudo controller that tells its kind: ByteC 33 is kind 2, 34 is
  // kind 3, and everything else is kind 1.
  uint8_t oldKind = 1;
  if ((e->EventType & 0xF0) == 0x90 && IsFollowedByPseudoController(e, Song.TrackEventTails[track]))
    oldKind = e->next->ByteC == 33 ? 2 : (e->next->ByteC == 34 ? 3 : 1);
  uint8_t noteKind = oldKind;
  EvRec copy = *e;
  const uint8_t result = RunEventEditDialog(&copy, this, kEventListHelp, &noteKind, track, false, false);
  if (result == 255) {
    DeleteSelectedEvent();
    return;
  }
  if (result != 1) return;
  if (!OpenUndo(track)) return;
  Song.SongModified = true;
  if (copy.TimeStamp == e->TimeStamp) {
    // The event stays in the track's chain, so the copy has to carry the link to the rest of the
    // list.
    copy.next = e->next;
    *e = copy;
    // Kinds 2 and 3 need the pseudo controller behind the note; going back to kind 1 removes the
    // one that was there.
    if (noteKind == 2 || noteKind == 3) SetPseudoControllerAfter(e, track, noteKind, false);
    else if (oldKind != 1) DeletePseudoControllerAfter(e, track);
    Rebuild();
    ShowPage();
    NotifyChanged(false);
  } else {
    copy.next = nullptr;
    // The pseudo controller is found through the event it follows, so it goes before that event is
    // unlinked. MergeEvent receives noteKind for the new place.
    DeletePseudoControllerAfter(e, track);
    if ((e->EventType & 0xF0) == 0x90) {
      // The note leaves its old place silenced.
      EvRec off = *e;
      off.next = nullptr;
      off.ByteC = 0;
      ForegroundSendMidiEvent(&off, false, track, MainOptions.GetByte(MainOpt::AudioDriver));
    }
    UnlinkEvent(track, e);
    MergeEvent(copy, track, noteKind);
    UpdateSongEnd();
    ShowPage();
    NotifyChanged(true);
  }
  SaveEventListRecovery();
}

void TEventList::DeleteSelectedEvent() {
  const int row = Choice - 1;
  if (!DeleteEventAt(row, true, true)) {
    // DeleteEventAt can also fail without a text, and then nothing is shown.
    if (!LastError.empty()) ErrorMessageBox(LastError);
    return;
  }
  Rebuild();
  ShowPage();
  NotifyChanged(true);
}

// Returns true when the key is used up here and false when the table shall have it. Keys with Alt
// are passed on untouched.
bool TEventList::HandleKey(QKeyEvent* k) {
  if (k->modifiers() & Qt::AltModifier) return false;
  // T leaves a transmitted note sounding, as MyCommand does for button 4; other keys end it.
  if (k->key() != Qt::Key_T) ShutOff();
  const bool keypad = k->modifiers() & Qt::KeypadModifier;
  if (keypad && (k->key() == Qt::Key_Plus || k->key() == Qt::Key_Minus)) {
    const int row = DG1->currentRow(), col = DG1->currentColumn();
    // The keypad's + and - change the current cell by one step. A changed time goes through the
    // same posted message as in CommitCell; other changes are drawn directly, as no editor is
    // being closed.
    const TEventEdit r = Nudge(row, col, k->key() == Qt::Key_Plus ? 1 : -1);
    if (!LastError.empty()) ErrorMessageBox(LastError);
    if (r == TEventEdit::TimeChanged) PostMessage(handle_, WM_USER + 3, static_cast<WPARAM>(row + 1), 0);
    else if (r == TEventEdit::Changed) {
      ShowPage();
      NotifyChanged(false);
    }
    return true;
  }
  // While the clock runs the paging keys are still used up, so the table does not move its own
  // cell instead.
  const bool stopped = !ClockRunning();
  switch (k->key()) {
    case Qt::Key_PageDown:
      if (stopped) PageDown(), ShowPage(), MovePositionToSelection();
      return true;
    case Qt::Key_PageUp:
      if (stopped) PageUpWaiting(), ShowPage(), MovePositionToSelection();
      return true;
    case Qt::Key_End:
      if (stopped) EndOfList(), ShowPage();
      return true;
    case Qt::Key_Home:
      if (stopped) {
        Home();
        ShowPage();
        // The position is set to 0 directly, since the first event may lie later: with one at tick
        // 480 the song still goes to its start.
        if (Song.TimeVars) Song.TimeVars->CurrentTick = 0;
        if (MainWindowHandle != NullWindow) PostMessage(MainWindowHandle, WM_USER + 4, 0, static_cast<LPARAM>(handle_));
      }
      return true;
    case Qt::Key_Up:
      // In the top row there is no cell above, so the list scrolls. In other rows the table moves
      // the current cell, which reaches SelectRow through currentCellChanged.
      if (DG1->currentRow() == 0) {
        if (stopped && ScrollUp()) ShowPage(), MovePositionToSelection();
        return true;
      }
      return false;
    case Qt::Key_Down:
      if (DG1->currentRow() == MaxEvents - 1) {
        if (stopped && ScrollDown()) ShowPage(), MovePositionToSelection();
        return true;
      }
      return false;
    case Qt::Key_F1:
      ShowNoHelp(this);
      return true;
    case Qt::Key_Insert:
      if (!Editing) InsertEvent();
      return true;
    case Qt::Key_Delete:
      if (!Editing) DeleteSelectedEvent();
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      const int col = DG1->currentColumn();
      if (col == 2 || col == 3 || col >= 5) EnableOrDisableSingleStrokeHotKeys(false, THotKeyWindow::EventList);
      return false;
    }
    default: return false;
  }
}

bool TEventList::eventFilter(QObject* watched, QEvent* e) {
  // The filter sees a key before the table does; what HandleKey refuses continues to the table.
  if (watched == DG1 && e->type() == QEvent::KeyPress && HandleKey(static_cast<QKeyEvent*>(e))) return true;
  // The wheel over the grid pages the list as it does over the window.
  if (watched == DG1->viewport() && e->type() == QEvent::Wheel) {
    wheelEvent(static_cast<QWheelEvent*>(e));
    return true;
  }
  return QWidget::eventFilter(watched, e);
}

void TEventList::wheelEvent(QWheelEvent* e) {
  if (!ClockRunning()) {
    // One wheel event turns a whole page, however large its delta. The event is accepted during
    // playback too, so it does not go on to a parent.
    if (e->angleDelta().y() < 0) PageDown();
    else PageUpWaiting();
    ShowPage();
    MovePositionToSelection();
  }
  e->accept();
}

bool TEventList::event(QEvent* e) {
  // F1 from a button or the track list (none takes it) asks for help.
  if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F1 &&
      !(static_cast<QKeyEvent*>(e)->modifiers() & Qt::AltModifier)) {
    ShowNoHelp(this);
    return true;
  }
  if (e->type() == QEvent::WindowActivate) {
    // Coming back restores the hot keys first and then takes them away again if a note's column 5
    // is current.
    EnableOrDisableSingleStrokeHotKeys(true, THotKeyWindow::EventList);
    PossiblyDisableHotKeysForCol5();
  }
  if (e->type() == QEvent::WindowDeactivate) LeaveWindow();
  if (e->type() == QEvent::Show) DG1->setFocus();
  return QWidget::event(e);
}

// Runs when the window is deactivated and from the hot key hook set in the constructor. A second
// call is harmless, as ShutOff then finds no note and no editor is left open.
void TEventList::LeaveWindow() {
  ShutOff();
  // An open cell editor closes keeping what was typed, as leaving the cell does.
  if (QWidget* editor = DG1->indexWidget(DG1->currentIndex())) {
    // Both slots are protected in Qt's view class, so they are called by name. commitData comes
    // first because it brings the typed text to CommitCell while the editor still exists.
    QMetaObject::invokeMethod(DG1, "commitData", Q_ARG(QWidget*, editor));
    QMetaObject::invokeMethod(DG1, "closeEditor", Q_ARG(QWidget*, editor),
                              Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
  }
}

// Qt stacks override cursors, so the set and the restore must stay paired, or the wait cursor
// would remain.
void TEventList::PageUpWaiting() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  PageUp();
  QApplication::restoreOverrideCursor();
}

}  // namespace vx

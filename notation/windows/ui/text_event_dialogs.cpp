/*
 * Lists and edits a track's tagged text events, working directly on the song's linked event list.
 * RunTextListDialog checks the track and opens the list, whose Insert and Edit buttons run the
 * editor. The editor checks its time fields and asks for an undo level before it touches an event.
 * The list holds bare event pointers that are good only until the next change, so it is rebuilt
 * after each accepted one, before the other windows are told.
 */
#include "notation/windows/ui/text_event_dialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "core/window_handles.h"
#include "editing/undo_history.h"
#include "settings/main_options.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/smpte_time.h"
#include "song/text_pool.h"

namespace vx {

namespace {

QString Caption(int id) { return QString::fromStdString(PS(id)); }
bool Playing() { return Song.Switches && Song.Switches->ClockRunning.load(); }
constexpr int kTextListLimit = 8193;
constexpr int kTextLimit = 128;

// An undo level for a text edit; with undo for event-level editing switched
// off the edit is made without one.
bool TextUndoLevel(int32_t track) {
  // A failed AddUndoLevel does not by itself refuse the edit: it goes ahead when the
  // EventLevelUndo hook is set and reports false. Without the hook the failure stands, and the
  // caller must leave the song untouched.
  return AddUndoLevel(kUndoEventLevelEdit, false, track) || (UndoHooks.EventLevelUndo && !UndoHooks.EventLevelUndo());
}

// The bars window, the track overview and the track sheet show the track's
// events too; the main window tells the editing windows and the position displays.
void NotifyTextChange() {
  for (HWND wnd : {BarsWindowHandle, TracksWindowHandle})
    if (wnd != NullWindow) SendMessage(wnd, WM_USER + 1, 0, 0);
  if (MainWindowHandle != NullWindow) {
    SendMessage(MainWindowHandle, WM_USER + 10, 1, 0);
    PostMessage(MainWindowHandle, WM_USER + 4, 0, 0);
  }
  if (TrackSheetHandle != NullWindow) SendMessage(TrackSheetHandle, WM_USER + 1, 0, 0);
}

}  // namespace

// The member ShowSMPTE copies the global of the same name, so the time fields keep one format
// while the dialog is open. The qualifier is needed: the bare name would mean the member itself.
TTextEventEditDlg::TTextEventEditDlg(int32_t track, EvPntr event, int32_t insertY, QWidget* owner)
    : QDialog(owner), TrackNum(track), TheEvent(event), InsertY(insertY), ShowSMPTE(vx::ShowSMPTE) {
  setObjectName("TextEventEditDlg");
  setWindowTitle(Caption(4072));
  auto* form = new QFormLayout(this);
  EventTypeCombo = new QComboBox(this);
  EventTypeCombo->setObjectName("EventTypeCombo");
  // The order is part of the data: row 0 stands for tag kind 1 and row 1 for kind 2, and accept()
  // adds the 1 back.
  EventTypeCombo->addItems({Caption(2105), Caption(2106)});
  PositionEdit = new QSpinBox(this);
  PositionEdit->setObjectName("PositionEdit");
  PositionEdit->setRange(-127, 127);
  TextControl = new QLineEdit(this);
  TextControl->setObjectName("TextControl");
  MemoID205 = new QLineEdit(this);
  MemoID207 = new QLineEdit(this);
  MemoID209 = new QLineEdit(this);
  MemoID205->setObjectName("MemoID205");
  MemoID207->setObjectName("MemoID207");
  MemoID209->setObjectName("MemoID209");
  MemoID206 = new QLineEdit(this);
  MemoID206->setObjectName("MemoID206");
  MemoID206->setVisible(ShowSMPTE);
  auto* time = new QHBoxLayout;
  for (QLineEdit* e : {MemoID205, MemoID207, MemoID209, MemoID206}) {
    e->setMaximumWidth(60);
    time->addWidget(e);
  }
  // The spin steps the time by one tick either way.
  auto* spin = new QVBoxLayout;
  spin->setSpacing(0);
  TimeUpButton = new QToolButton(this);
  TimeDownButton = new QToolButton(this);
  TimeUpButton->setObjectName("TimeUpButton");
  TimeDownButton->setObjectName("TimeDownButton");
  TimeUpButton->setArrowType(Qt::UpArrow);
  TimeDownButton->setArrowType(Qt::DownArrow);
  for (QToolButton* b : {TimeUpButton, TimeDownButton}) {
    b->setFixedSize(16, 10);
    b->setAutoRepeat(true);
    b->setToolTip(QString::fromStdString(PSHint(4994)));
    spin->addWidget(b);
  }
  time->addLayout(spin);
  connect(TimeUpButton, &QToolButton::clicked, this, [this] { StepTime(1); });
  connect(TimeDownButton, &QToolButton::clicked, this, [this] { StepTime(-1); });
  // A translated interface takes the labels from the catalogue.
  const auto label = [](int id, const char* english) {
    return LanguageDLL ? Caption(id) : QString::fromUtf8(english);
  };
  form->addRow(label(1495, "Text Event T&ype:"), EventTypeCombo);
  form->addRow(label(1496, "&Vertical Position:"), PositionEdit);
  form->addRow(label(1497, "Te&xt:"), TextControl);
  form->addRow(label(1498, "&Time:"), time);
  // The time row's label takes its mnemonic to the first time field.
  if (auto* timeLabel = qobject_cast<QLabel*>(form->labelForField(time))) timeLabel->setBuddy(MemoID205);
  // Hints on each label and its field: the first line of the message.
  const auto hint = [form](QWidget* field, int id) {
    const QString text = Caption(id).section(QLatin1Char('\n'), 0, 0);
    field->setToolTip(text);
    if (QWidget* label = form->labelForField(field)) label->setToolTip(text);
  };
  hint(EventTypeCombo, 4990);
  hint(PositionEdit, 4991);
  hint(TextControl, 4992);
  for (QLineEdit* e : {MemoID205, MemoID207, MemoID209, MemoID206}) e->setToolTip(Caption(4993));
  if (QWidget* label = form->labelForField(time)) label->setToolTip(Caption(4993));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName("Buttons");
  if (LanguageDLL) {
    buttons->button(QDialogButtonBox::Ok)->setText(Caption(270));
    buttons->button(QDialogButtonBox::Cancel)->setText(Caption(271));
  }
  QPushButton* help = buttons->addButton(Caption(272), QDialogButtonBox::HelpRole);
  help->setObjectName("Help");
  connect(buttons, &QDialogButtonBox::accepted, this, &TTextEventEditDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(help, &QPushButton::clicked, this, [this] { ShowNoHelp(this); });
  form->addRow(buttons);

  // Existing texts show their tag; a new one is regular text at the offered height.
  int32_t tick = Song.TimeVars ? Song.TimeVars->CurrentTick.load() : 0;
  if (TheEvent) {
    tick = TheEvent->TimeStamp;
    // The clamp keeps an unexpected kind on a row that exists: 0 shows as row 0 and 3 as row 1.
    // EditClick turns kinds above 2 away beforehand, since OK would store them as kind 2.
    EventTypeCombo->setCurrentIndex(std::clamp(GetTextTagKind(TheEvent->Dur) - 1, 0, 1));
    PositionEdit->setValue(GetTextTagValue(TheEvent->Dur));
    const char* t = GetDisplayPoolText(TheEvent->Dur);
    TextControl->setText(QString::fromUtf8(t ? t : ""));
  } else {
    EventTypeCombo->setCurrentIndex(0);
    PositionEdit->setValue(std::clamp(InsertY, -127, 127));
  }
  ShowTime(tick);
}

// Must write the format that ReadTime reads back. Measures are shown with the BarNumberOffset
// option added: at an offset of 4, measure 1 reads 5.
void TTextEventEditDlg::ShowTime(int32_t tick) {
  if (ShowSMPTE) {
    uint8_t h = 0, m = 0, sec = 0, f = 0;
    TickToSMPTE(tick, h, m, sec, f);
    MemoID205->setText(QString::number(h));
    MemoID207->setText(QString::number(m));
    MemoID209->setText(QString::number(sec));
    MemoID206->setText(QString::number(f));
    return;
  }
  uint16_t m = 1;
  uint8_t b = 1;
  int32_t tk = 0;
  TickToMBT(tick, m, b, tk);
  const int32_t offset = MainOptions.GetSmallInt(MainOpt::BarNumberOffset);
  MemoID205->setText(QString::number(m + offset));
  MemoID207->setText(QString::number(b));
  MemoID209->setText(QString::number(tk));
}

// Starts from what the fields hold now, including a time typed by hand. Stepping the tick instead
// of a field carries over beats and measures: at 120 ticks a quarter in 4/4, one step up from
// 1:4:119 gives 2:1:0.
void TTextEventEditDlg::StepTime(int direction) {
  LastError.clear();
  int32_t tick = 0;
  if (!ReadTime(tick)) {
    ErrorMessageBox(LastError);
    return;
  }
  ShowTime(std::clamp(tick + direction, 0, 16777215));
  MemoID209->setFocus(Qt::OtherFocusReason);
}

// The fields are checked from left to right. The first bad one sets LastError, takes the focus and
// ends the read with false, leaving tick unchanged; showing the message is up to the caller.
bool TTextEventEditDlg::ReadTime(int32_t& tick) {
  if (ShowSMPTE) {
    const int32_t fps = SMPTERec && SMPTERec->FrameRate > 0 ? SMPTERec->FrameRate : 30;
    const struct {
      QLineEdit* field;
      const char* name;
      int32_t most;
    } parts[] = {{MemoID205, "Hours", 23}, {MemoID207, "Minutes", 59}, {MemoID209, "Seconds", 59}, {MemoID206, "Frames", fps - 1}};
    int32_t v[4] = {};
    for (int i = 0; i < 4; ++i) {
      bool ok = false;
      v[i] = parts[i].field->text().trimmed().toInt(&ok);
      if (!ok || v[i] < 0 || v[i] > parts[i].most) {
        LastError = std::string(parts[i].name) + " must lie between 0 and " + std::to_string(parts[i].most);
        parts[i].field->setFocus();
        return false;
      }
    }
    tick = std::clamp(SMPTEToTick(static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]), static_cast<uint8_t>(v[2]),
                                  static_cast<uint8_t>(v[3])),
                      0, 16777215);
    return true;
  }
  const int32_t offset = MainOptions.GetSmallInt(MainOpt::BarNumberOffset);
  bool ok = false;
  const int32_t measure = MemoID205->text().trimmed().toInt(&ok);
  // The bounds apply to the number as displayed. Taking the offset off again leaves 1 to 65535,
  // which fits the uint16_t below; at an offset of 4 the user may type 5 to 65539.
  if (!ok || measure < offset + 1 || measure > offset + 65535) {
    LastError = "Measure must lie between " + std::to_string(offset + 1) + " and " + std::to_string(offset + 65535);
    MemoID205->setFocus();
    return false;
  }
  const uint16_t m = static_cast<uint16_t>(measure - offset);
  // The limits for beat and tick depend on the meter at this measure, so the shared MeterCursor
  // must be moved before it is read. Without a cursor 4/4 is assumed.
  ChaseMeterByMeasure(m);
  const int32_t num = MeterCursor ? MeterCursor->Numerator : 4;
  const int32_t den = MeterCursor && MeterCursor->Denominator ? MeterCursor->Denominator : 4;
  const int32_t beat = MemoID207->text().trimmed().toInt(&ok);
  if (!ok || beat < 1 || beat > num) {
    LastError = "Beat must lie between 1 and " + std::to_string(num);
    MemoID207->setFocus();
    return false;
  }
  const int32_t ppq = Song.TempoVars && Song.TempoVars->PPQ > 0 ? Song.TempoVars->PPQ : 120;
  // Length of one beat in ticks: with 120 per quarter in 6/8 it is 4 * 120 / 8 = 60, so ticks run
  // from 0 to 59.
  const int32_t beatLen = 4 * ppq / den;
  const int32_t ticks = MemoID209->text().trimmed().toInt(&ok);
  if (!ok || ticks < 0 || ticks > beatLen - 1) {
    LastError = "Tick must lie between 0 and " + std::to_string(beatLen - 1);
    MemoID209->setFocus();
    return false;
  }
  MBTToTick(tick, m, static_cast<uint8_t>(beat), ticks);
  tick = std::clamp(tick, 0, 16777215);
  return true;
}

// Whatever can refuse the edit comes before the first change to the song, and a refusal returns
// with the dialog still open. After that an existing event is removed and a new one built, because
// a changed time may need another place in the list.
void TTextEventEditDlg::accept() {
  LastError.clear();
  const int kind = EventTypeCombo->currentIndex() + 1;
  const int32_t position = PositionEdit->value();
  std::string text = TextControl->text().toStdString();
  if (static_cast<int>(text.size()) > kTextLimit) text.resize(kTextLimit);
  int32_t tick = 0;
  if (!ReadTime(tick)) {
    ErrorMessageBox(LastError);
    return;
  }
  // An edit the undo system refuses is not made: it could not be taken back.
  if (!TextUndoLevel(TrackNum)) return;
  const int t = TrackNum;
  if (TheEvent) {
    // Dur holds the reference to the pool text, so the text is released while the event can still
    // be read. After the unlinking the old pointer must not be used again.
    FreePoolText(TheEvent->Dur);
    UnlinkEvent(t, TheEvent);
    TheEvent = nullptr;
  }
  EvRec e{};
  e.TimeStamp = tick;
  e.EventType = kTextEventType;
  e.Dur = AddTaggedPoolText(static_cast<uint8_t>(kind), static_cast<uint8_t>(t), position, text);
  // Next to the first event at or after the tick, in time order.
  EvPntr before = nullptr;
  // The comparison is strict, so a new text at 480 goes behind events already at 480. The walk
  // stops at the track's tail and does not rely on a null next pointer there.
  for (EvPntr p = Song.TrackEventHeads[t]; p; p = p == Song.TrackEventTails[t] ? nullptr : p->next)
    if (p->TimeStamp > tick) {
      before = p;
      break;
    }
  // The flag tells the side of the given event: true puts the copy before it, false after it. The
  // local record is gone when this method returns, so TheEvent takes the returned pointer.
  TheEvent = before ? InsertEventCopy(&e, t, before, true) : InsertEventCopy(&e, t, Song.TrackEventTails[t], false);
  UpdateHighestMidiTrack();
  RecountMidiTracks();
  Song.SongModified = true;
  QDialog::accept();
}

TTextListDlg::TTextListDlg(int32_t track, bool launchInsert, int32_t insertY, QWidget* owner)
    : QDialog(owner), TrackNum(track), LaunchInsert(launchInsert), InsertY(insertY) {
  setObjectName("TextListDlg");
  setWindowTitle(Caption(2102) + QStringLiteral(" %1").arg(track));
  auto* layout = new QHBoxLayout(this);
  TheListBox = new QListWidget(this);
  TheListBox->setObjectName("TheListBox");
  TheListBox->setMinimumWidth(320);
  layout->addWidget(TheListBox, 1);
  auto* side = new QVBoxLayout;
  Insert = new QPushButton(Caption(2128), this);
  Delete = new QPushButton(Caption(821), this);
  Edit = new QPushButton(Caption(822), this);
  Insert->setObjectName("Insert");
  Delete->setObjectName("Delete");
  Edit->setObjectName("Edit");
  auto* ok = new QPushButton(Caption(270), this);
  ok->setObjectName("OK");
  auto* help = new QPushButton(Caption(272), this);
  help->setObjectName("Help");
  for (QPushButton* b : {Insert, Delete, Edit, ok, help}) side->addWidget(b);
  side->addStretch(1);
  layout->addLayout(side);
  connect(Insert, &QPushButton::clicked, this, [this] { InsertClick(); });
  connect(Delete, &QPushButton::clicked, this, [this] { DeleteClick(); });
  connect(Edit, &QPushButton::clicked, this, [this] { EditClick(); });
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(help, &QPushButton::clicked, this, [this] { ShowNoHelp(this); });
  const std::pair<QWidget*, int> hints[] = {{TheListBox, 4995}, {Insert, 4996}, {Delete, 4997}, {Edit, 4998}};
  for (const auto& [w, id] : hints) w->setToolTip(QString::fromStdString(PSHint(id)));
  FillTheListBox();
}

// The flag keeps a second show event from opening the editor again. The zero timer lets this
// handler return before InsertClick starts a modal editor on top of the list.
void TTextListDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (LaunchInsert && !LaunchedInsert) {
    LaunchedInsert = true;
    QTimer::singleShot(0, this, [this] { InsertClick(); });
  }
}

// Keeps rows and TheArray in step: row i shows the event in TheArray[i]. Both are emptied first,
// as old pointers may refer to events since replaced or removed.
void TTextListDlg::FillTheListBox() {
  TheListBox->clear();
  TheArray.clear();
  const int t = TrackNum;
  for (EvPntr e = Song.TrackEventHeads[t]; e && static_cast<int>(TheArray.size()) < kTextListLimit;
       e = e == Song.TrackEventTails[t] ? nullptr : e->next)
    if (e->EventType == kTextEventType && IsTaggedText(e->Dur)) {
      const char* text = GetPoolText(e->Dur);
      TheListBox->addItem(QString::fromUtf8(text ? text : ""));
      TheArray.push_back(e);
    }
  // This extra row has no entry in TheArray. After three texts it is row 3, which EditClick and
  // DeleteClick ignore as not below the array's size. It also gives an empty track a row to
  // select.
  TheListBox->addItem(Caption(2101));
  TheListBox->setCurrentRow(0);
}

void TTextListDlg::InsertClick() {
  if (Playing()) return;
  if (RunTextEventDialog(TrackNum, nullptr, InsertY, this)) {
    FillTheListBox();
    NotifyTextChange();
    // Opened for one insertion: the list closes after it (a cancelled
    // editor leaves the list open).
    if (LaunchedInsert) QTimer::singleShot(0, this, &QDialog::accept);
  }
}

void TTextListDlg::EditClick() {
  const int row = TheListBox->currentRow();
  if (Playing() || row < 0 || row >= static_cast<int>(TheArray.size())) return;
  EvPntr e = TheArray[row];
  if (GetTextTagKind(e->Dur) > 2) {
    OKMessageBox(PS(2103) + " " + PS(2104));
    return;
  }
  // The height is not used for an existing event, whose tag gives the position. OK puts a new
  // event in the old one's place, so the stored pointer has to be replaced by a refill.
  if (RunTextEventDialog(TrackNum, e, 0, this)) {
    FillTheListBox();
    NotifyTextChange();
  }
}

void TTextListDlg::DeleteClick() {
  const int row = TheListBox->currentRow();
  if (Playing() || row < 0 || row >= static_cast<int>(TheArray.size())) return;
  // An edit the undo system refuses is not made.
  if (!TextUndoLevel(TrackNum)) return;
  EvPntr e = TheArray[row];
  FreePoolText(e->Dur);
  UnlinkEvent(TrackNum, e);
  RecountMidiTracks();
  Song.SongModified = true;
  FillTheListBox();
  // The last row is no text, so count() - 2 is the last text. Deleting row 2 of three texts leaves
  // a count of 3 and selects row 1; deleting the only text gives -1, raised to 0.
  TheListBox->setCurrentRow(std::max(std::min(TheListBox->count() - 2, row), 0));
  NotifyTextChange();
}

bool RunTextEventDialog(int32_t track, EvPntr event, int32_t insertY, QWidget* owner) {
  TTextEventEditDlg d(track, event, insertY, owner);
  return RunModal(&d) == QDialog::Accepted;
}

// TrackType is indexed only after TrackVars and the track number have been checked. The result
// tells how the list was closed, not whether anything changed: insertions, edits and deletions
// take effect at once, even if the list is then dismissed.
bool RunTextListDialog(int32_t track, bool launchInsert, int32_t insertY, QWidget* owner) {
  if (!Song.TrackVars || track < 1 || track > kSongTrackCount || Song.TrackVars->TrackType[track] == 2 || Song.TrackVars->TrackType[track] == 3) {
    ErrorMessageBox(PS(1978));
    return false;
  }
  TTextListDlg d(track, launchInsert, insertY, owner);
  return RunModal(&d) == QDialog::Accepted;
}

}  // namespace vx

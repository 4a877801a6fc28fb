/*
 * Runs the modal forms that edit one song event in place. RunEventEditDialog picks a form by the
 * event's type; the form's constructor fills the fields from the event, and its accept checks them
 * before it writes anything back, so refused input keeps the form open and the event unchanged.
 * Controls are mostly found by tag number, so a tag must mean the same field in the layout, the
 * hints and the reading code. DialogFrom carries the event's time into the shared time row, and
 * EventDlgs keeps the last used field of each form for its next opening.
 */
#include "editing/ui/event_dialogs.h"

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "core/dialog_globals.h"
#include "core/memory.h"
#include "core/message_catalogue.h"
#include "core/note_names.h"
#include "core/score_bits.h"
#include "core/song_file_io.h"
#include "core/text_helpers.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/file_dialogs.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "core/ui_services.h"
#include "core/untyped_file.h"
#include "platform/file_io.h"
#include "platform/messages.h"
#include "settings/ini_variables.h"
#include "settings/patch_names.h"
#include "settings/sysex_data.h"
#include "settings/track_services.h"
#include "setup/ui/sysex_window.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/smpte_time.h"
#include "song/text_pool.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TEventDialogs EventDlgs;
namespace {

// Equals 2^24 - 1. Each accept in these forms caps the new TimeStamp at this value instead of
// refusing a later time.
constexpr int32_t kMaxTick = 16777215;
constexpr int kRow = 28;

bool LanguageModuleActive() { return LanguageDLL != nullptr; }

void Hint(QWidget* w, int id) {
  // A null widget is let through, so callers can pass the result of a tag lookup without testing
  // it. If no text can be found for the id, the widget simply gets no tool tip.
  if (!w) return;
  if (!CatalogueHasId(static_cast<uint16_t>(id)) && !LanguageDLL) return;
  w->setToolTip(QString::fromStdString(PSHint(id)));
}

// Re-captions a tagged control from the catalogue when a language module is active.
void Translate(QWidget* form, int tag, int id) {
  if (LanguageModuleActive()) SetCaptionByTag(form, tag, PS(id));
}

QString Designed(int id, const char* english) {
  if (LanguageModuleActive()) return QString::fromStdString(PS(id));
  return QString::fromUtf8(english);
}

QLabel* MakeLabel(QWidget* parent, const QString& text, int tag, int x, int y, int w = 76) {
  auto* l = new QLabel(text, parent);
  SetTag(l, tag);
  l->setGeometry(x, y + 4, w, 14);
  return l;
}

QLineEdit* MakeMemo(QWidget* parent, const char* name, int tag, int x, int y, int w, int maxChars) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  SetTag(e, tag);
  e->setGeometry(x, y, w, 21);
  e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // A maxChars of 0 or less keeps QLineEdit's own limit.
  if (maxChars > 0) e->setMaxLength(maxChars);
  return e;
}

TSpinPair MakeSpin(QWidget* parent, const char* name, int x, int y) {
  TSpinPair s;
  // Both arrows sit in one box, so a form can hide the pair through Box alone. Auto-repeat makes a
  // held arrow send clicked again and again, which steps the value continuously.
  s.Box = new QWidget(parent);
  s.Box->setObjectName(QString::fromLatin1(name));
  s.Box->setGeometry(x, y, 16, 21);
  s.Up = new QToolButton(s.Box);
  s.Up->setArrowType(Qt::UpArrow);
  s.Up->setGeometry(0, 0, 16, 10);
  s.Up->setAutoRepeat(true);
  s.Down = new QToolButton(s.Box);
  s.Down->setArrowType(Qt::DownArrow);
  s.Down->setGeometry(0, 11, 16, 10);
  s.Down->setAutoRepeat(true);
  return s;
}

// OK, Cancel, Help and Delete in a row; Delete sets the caller's flag and cancels.
QPushButton* MakeButtons(QDialog* d, int y, bool* deletePressed) {
  int x = 8;
  QPushButton* del = nullptr;
  const struct {
    const char* caption;
    const char* name;
    int tag;
  } buttons[] = {{"OK", "OK", 1}, {"Cancel", "Cancel", 2}, {"&Help", "Help", 3}, {"&Delete", "DeleteBtn", 109}};
  for (const auto& b : buttons) {
    auto* p = new QPushButton(QString::fromUtf8(b.caption), d);
    p->setObjectName(QString::fromLatin1(b.name));
    SetTag(p, b.tag);
    p->setGeometry(x, y, 70, 25);
    x += 76;
    switch (b.tag) {
      case 1:
        p->setDefault(true);
        QObject::connect(p, &QPushButton::clicked, d, &QDialog::accept);
        break;
      case 2:
        QObject::connect(p, &QPushButton::clicked, d, &QDialog::reject);
        break;
      case 3:
        QObject::connect(p, &QPushButton::clicked, d, [] { OKMessageBox("No help is installed with this program."); });
        break;
      default:
        // Delete ends in reject just as Cancel does, so only the flag tells them apart afterwards;
        // RunEventEditDialog turns it into the result 255. Calling reject through d also runs the
        // form's own override.
        del = p;
        QObject::connect(p, &QPushButton::clicked, d, [d, deletePressed] {
          if (deletePressed) *deletePressed = true;
          d->reject();
        });
    }
  }
  if (LanguageModuleActive()) TranslateOKCancelHelp(d);
  return del;
}

// The tag of a field (edit or combo box) that has the focus; 0 for anything else.
int FieldTag(const QWidget* w) {
  // Buttons and other widgets give 0, which the callers take as nothing to record. Moving the
  // focus to OK therefore does not overwrite the remembered field.
  if (!w || !(qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w))) return 0;
  return GetTag(w);
}

// Watches the form's fields: entering one selects its text, leaving it records its tag.
void WatchFields(QWidget* form, QObject* filter) {
  // The search goes through all levels of children, so fields inside the base form's panels are
  // watched too. Fields created after this call are not.
  for (QWidget* w : form->findChildren<QWidget*>())
    if (FieldTag(w) != 0) w->installEventFilter(filter);
}

bool FieldEvent(QObject* watched, QEvent* event, int& lastTag) {
  auto* w = qobject_cast<QWidget*>(watched);
  if (event->type() == QEvent::FocusOut) {
    // The selection waits for a zero timer, so it happens after the mouse press that may have
    // brought the focus; done at once, that click would clear it again. With the field as the
    // timer's context, the call is dropped if the field is destroyed first.
    if (const int tag = FieldTag(w)) lastTag = tag;
  } else if (event->type() == QEvent::FocusIn) {
    if (auto* e = qobject_cast<QLineEdit*>(watched)) QTimer::singleShot(0, e, [e] { e->selectAll(); });
  }
  return false;
}

void RecordFocus(QWidget* form, int& lastTag) {
  // Pressing Enter in a field can close the form while that field still has the focus. No FocusOut
  // has recorded it by then, so accept and reject call this first.
  if (const int tag = FieldTag(form->focusWidget())) lastTag = tag;
}

void FocusTag(QWidget* form, int tag) {
  if (tag == 0) return;
  QWidget* w = FindComponentByTag(form, tag);
  // isHidden is tested rather than isVisible because the constructors call this before the form is
  // shown, when no child is visible yet. A control that was hidden on purpose is still skipped.
  if (w && !w->isHidden()) w->setFocus(Qt::OtherFocusReason);
}

std::string Caption(int kindMessage) {
  // Adds the ticks per beat to the title, since tick entries depend on it. With a PPQ of 480 the
  // bracket starts with "(480 ".
  return PS(kindMessage) + "     (" + std::to_string(Song.TempoVars->PPQ) + " " + PS(729) + ")";
}

// The time row: the base's From row without its caption, under our own "&Time:" label.
void PlaceTimeRow(TMyForm2* form, int y) {
  // Tag 204 is the base row's own caption. The replacement gets tag 100, under which the forms
  // translate it and give it a hint, and its shortcut leads to tag 205, the bar or hour field.
  if (QWidget* c = FindComponentByTag(form, 204)) c->hide();
  form->FromPanel()->move(50, y);
  auto* label = MakeLabel(form, Designed(133, "&Time:"), 100, 12, y);
  label->setObjectName(QStringLiteral("TimeLabel"));
  label->setBuddy(FindComponentByTag(form, 205));
}

QWidget* PrepareTime(QWidget* owner, EvPntr event) {
  // Called within the base class initializer, so DialogFrom already holds the event's time when
  // the base constructor starts. The owner is only passed through. The event must not be null.
  DialogFrom = event->TimeStamp;
  return owner;
}

// The note name without the padding blanks NoteNameWithOctave adds.
QString NoteText(uint8_t note) { return QString::fromStdString(NoteNameWithOctave(note)).trimmed(); }

}  // namespace

// --------------------------------------------------------------------- TEVENT

TEVENT::TEVENT(QWidget* owner, EvPntr event, int32_t helpContext, bool* deletePressed, uint8_t* noteType, int track)
    : TEventEditForm(PrepareTime(owner, event), vx::ShowSMPTE),
      PEventRec(event),
      PDeleteButtonPressed(deletePressed),
      TheNoteType(noteType),
      Track(track),
      MidiStatus(static_cast<uint8_t>(event->EventType & 0xF0)) {
  // The form is first laid out in full for a note. The steps after the switch then rename, hide
  // and move controls for kinds with fewer values.
  setObjectName(QStringLiteral("EVENT"));
  setProperty("helpContext", helpContext);
  const int32_t ppq = Song.TempoVars->PPQ;

  auto* chLabel = MakeLabel(this, QStringLiteral("&Channel:"), -1, 12, 8);
  auto* chMemo = MakeMemo(this, "MemoID101", 101, 90, 8, 30, 2);
  chLabel->setBuddy(chMemo);
  ChannelSpin = MakeSpin(this, "ChannelSpin", 122, 8);
  PlaceTimeRow(this, 8 + kRow);
  auto* p1 = MakeLabel(this, QStringLiteral("&Note:"), 102, 12, 8 + 2 * kRow);
  auto* m1 = MakeMemo(this, "MemoID103", 103, 90, 8 + 2 * kRow, 60, 5);
  p1->setBuddy(m1);
  Byte1Spin = MakeSpin(this, "Byte1Spin", 152, 8 + 2 * kRow);
  auto* p2 = MakeLabel(this, QStringLiteral("&Velocity:"), 104, 12, 8 + 3 * kRow);
  auto* m2 = MakeMemo(this, "MemoID105", 105, 90, 8 + 3 * kRow, 40, 3);
  p2->setBuddy(m2);
  Byte2Spin = MakeSpin(this, "Byte2Spin", 132, 8 + 3 * kRow);
  MakeLabel(this, QStringLiteral("&Duration:"), 106, 12, 8 + 4 * kRow)->setBuddy(FindComponentByTag(this, 107));
  DurationPanel()->move(50, 8 + 4 * kRow);
  if (auto* e = qobject_cast<QLineEdit*>(FindComponentByTag(this, 205))) e->setMaxLength(5);
  if (auto* e = qobject_cast<QLineEdit*>(FindComponentByTag(this, 207))) e->setMaxLength(2);
  if (auto* e = qobject_cast<QLineEdit*>(FindComponentByTag(this, 209))) e->setMaxLength(4);

  const int noteTop = 8 + 5 * kRow + 4;
  Label4 = MakeLabel(this, QStringLiteral("Forced Accidental"), 0, 12, noteTop, 110);
  Label4->setObjectName(QStringLiteral("Label4"));
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->setGeometry(130, noteTop, 120, 22);
  Label4->setBuddy(ComboBox1);
  GroupBox1 = new QGroupBox(this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(8, noteTop + 30, 300, 62);
  auto radio = [this](const char* name, const char* text, int tag, int x, int y) {
    auto* r = new QRadioButton(QString::fromUtf8(text), GroupBox1);
    r->setObjectName(QString::fromLatin1(name));
    SetTag(r, tag);
    r->setGeometry(x, y, 130, 20);
    return r;
  };
  RadioButton1 = radio("RadioButton1", "Normal", 110, 10, 10);
  RadioButton3 = radio("RadioButton3", "Grace Note", 111, 150, 10);
  RadioButton2 = radio("RadioButton2", "Invisible", 112, 10, 34);
  RadioButton4 = radio("RadioButton4", "Guitar Bend", 113, 150, 34);
  // Hidden, but still in use: a note whose type is 2 checks this button through its tag 111, and
  // accept reads it back as 2. Such a note keeps its type unless another button is picked.
  RadioButton3->setEnabled(false);
  RadioButton3->hide();
  const int buttonsNote = noteTop + 30 + 62 + 10;
  DeleteButton = MakeButtons(this, buttonsNote, PDeleteButtonPressed);

  connect(ChannelSpin.Up, &QToolButton::clicked, this, [this] { StepChannel(1); });
  connect(ChannelSpin.Down, &QToolButton::clicked, this, [this] { StepChannel(-1); });
  connect(Byte1Spin.Up, &QToolButton::clicked, this, [this] { StepByte1(1); });
  connect(Byte1Spin.Down, &QToolButton::clicked, this, [this] { StepByte1(-1); });
  connect(Byte2Spin.Up, &QToolButton::clicked, this, [this] { StepByte2(1); });
  connect(Byte2Spin.Down, &QToolButton::clicked, this, [this] { StepByte2(-1); });
  // The generic dialog reads the bar-number offset afresh before each time step.
  disconnect(TimeUpButton, nullptr, this, nullptr);
  // The base's own handlers are removed first; otherwise each click would step the time twice.
  disconnect(TimeDownButton, nullptr, this, nullptr);
  connect(TimeUpButton, &QToolButton::clicked, this, [this] {
    TheOffset = BarNumberOffset;
    IncOrDecTime(1);
  });
  connect(TimeDownButton, &QToolButton::clicked, this, [this] {
    TheOffset = BarNumberOffset;
    IncOrDecTime(-1);
  });

  // Form creation.
  Channel = static_cast<uint8_t>((event->EventType & 0x0F) + 1);
  SetIntByTag(Channel, this, 101);
  Translate(this, -1, 433);
  Translate(this, 100, 133);
  Translate(this, 106, 134);
  Translate(this, 109, 135);
  Translate(this, 113, 1706);
  if (LanguageModuleActive()) {
    RadioButton1->setText(QString::fromStdString(PS(1691)));
    RadioButton2->setText(QString::fromStdString(PS(1692)));
    Label4->setText(QString::fromStdString(PS(5201)));
  }
  Hint(chLabel, 4420);
  Hint(chMemo, 4420);
  for (int tag : {100, 205, 207, 209}) Hint(FindComponentByTag(this, tag), 4421);
  Hint(p1, 4422);
  Hint(m1, 4422);
  Hint(p2, 4423);
  Hint(FindComponentByTag(this, 106), 4424);
  Hint(Label4, 4425);
  Hint(ComboBox1, 4425);
  for (QWidget* w : {static_cast<QWidget*>(GroupBox1), static_cast<QWidget*>(RadioButton1),
                     static_cast<QWidget*>(RadioButton2), static_cast<QWidget*>(RadioButton4)})
    Hint(w, 4426);
  Hint(RadioButton3, 5082);
  Hint(DeleteButton, 5083);

  int kind = 0;
  // Each case sets the title, the prompts and the number of data bytes, and fills the fields with
  // the tags 103 and 105. accept has a matching switch that must undo the same conversions.
  switch (MidiStatus) {
    case 0x90:
      kind = 714;
      NumberofBytes = 2;
      Byte1Prompt = PS(715);
      Byte2Prompt = PS(716);
      Strng = NoteText(event->ByteB).toStdString();
      m1->setText(QString::fromStdString(Strng));
      SetIntByTag(event->ByteC, this, 105);
      // Splits the length into whole beats and remaining ticks. A Dur of 1000 at 480 ticks per
      // beat shows 2 beats and 40 ticks.
      DurBeats = static_cast<int32_t>(std::floor(static_cast<double>(event->Dur) / ppq));
      DurTicks = event->Dur - DurBeats * ppq;
      SetIntByTag(DurBeats, this, 107);
      SetIntByTag(DurTicks, this, 108);
      // Types 1 to 4 map to the button tags 110 to 113. A type of 0 would hit tag 109, the Delete
      // button, which the cast to QRadioButton turns into null.
      if (TheNoteType)
        if (auto* r = qobject_cast<QRadioButton*>(FindComponentByTag(this, 109 + *TheNoteType))) r->setChecked(true);
      break;
    case 0xA0:
      kind = 717;
      NumberofBytes = 2;
      Byte1Prompt = PS(718);
      Byte2Prompt = PS(719);
      Strng = NoteText(event->ByteB).toStdString();
      m1->setText(QString::fromStdString(Strng));
      SetIntByTag(event->ByteC, this, 105);
      break;
    case 0xB0:
      kind = 720;
      NumberofBytes = 2;
      Byte1Prompt = PS(721);
      Byte2Prompt = PS(722);
      SetIntByTag(event->ByteB, this, 103);
      SetIntByTag(event->ByteC, this, 105);
      break;
    case 0xC0:
      kind = 725;
      NumberofBytes = 1;
      Byte1Prompt = PS(726);
      // The program is shown counted from the track's own base, and accept subtracts the same base
      // again. With a base of 1, a stored 5 shows as 6.
      SetIntByTag(GetPatchNumberBase(Track) + event->ByteB, this, 103);
      break;
    case 0xD0:
      kind = 727;
      NumberofBytes = 1;
      Byte1Prompt = PS(728);
      SetIntByTag(event->ByteB, this, 103);
      break;
    default:  // 0xE0, pitch bend
      kind = 723;
      NumberofBytes = 2;
      Byte1Prompt = PS(724);
      // The two data bytes form one 14-bit number with ByteC as the upper seven bits. ByteC 64 and
      // ByteB 0 give 8192, which is shown as 0, the centre.
      WheelVal = event->ByteC * 128 + event->ByteB;
      SetIntByTag(WheelVal - 8192, this, 103);
      break;
  }
  const bool note = MidiStatus == 0x90;
  if (note) {
    // The order of the items matters, because GetForcedAccidental's value is used as the index and
    // accept stores the index back as the value.
    for (int id : {1422, 5202, 5203, 5204}) ComboBox1->addItem(QString::fromStdString(PS(id)));
    ComboBox1->setCurrentIndex(GetForcedAccidental(event));
  } else {
    Label4->hide();
    ComboBox1->hide();
    GroupBox1->hide();
    // Without the note options the button row moves up to where they would start.
    for (int tag : {1, 2, 3, 109})
      if (QWidget* b = FindComponentByTag(this, tag)) b->move(b->x(), noteTop);
  }
  // noteTop is 152 and buttonsNote 254, so a note's form is 289 high and the others are 187.
  setFixedSize(4 * 76 + 12, (note ? buttonsNote : noteTop) + 35);
  ChaseAllTracks(event->TimeStamp);
  DialogFrom = event->TimeStamp;
  SetCaptionByTag(this, 102, Byte1Prompt);
  // Pitch bend counts as two data bytes but is edited as a single number, so its second prompt and
  // field are removed just as for the kinds with one byte.
  SetCaptionByTag(this, 104, NumberofBytes == 2 && MidiStatus != 0xE0 ? Byte2Prompt : std::string());
  if (!note) SetCaptionByTag(this, 106, std::string());
  if (NumberofBytes == 1 || MidiStatus == 0xE0) {
    m2->hide();
    Byte2Spin.Box->hide();
  }
  if (!note) {
    DurationPanel()->hide();
  }
  setWindowTitle(QString::fromStdString(Caption(kind)));

  // The tag may come from an event of another kind whose field this form does not offer: 105 needs
  // a separate second byte, and 107 and 108 need a note. Setting it to 0 leaves the focus where Qt
  // puts it.
  int tag = EventDlgs.LastEventFieldTag;
  if (tag == 3 || tag == 109) tag = 0;
  if (tag == 105 && (NumberofBytes == 1 || MidiStatus == 0xE0)) tag = 0;
  if ((tag == 107 || tag == 108) && !note) tag = 0;
  FocusTag(this, tag);
  WatchFields(this, this);
}

void TEVENT::showEvent(QShowEvent* event) {
  // Node and FirstNode are set by RunEventEditDialog after the constructor has run, so these
  // controls can only be hidden here. What stays is the second byte with the tags 104 and 105, and
  // the time row unless this is the first node.
  if (Node) {
    // A node of the track overview offers its level and (unless first) its time.
    for (int tag : {-1, 101, 102, 103, 107, 108, 109})
      if (QWidget* w = FindComponentByTag(this, tag)) w->hide();
    ChannelSpin.Box->hide();
    Byte1Spin.Box->hide();
    DurationPanel()->hide();
    if (FirstNode) {
      FromPanel()->hide();
      FindComponentByTag(this, 100)->hide();
    }
  }
  TEventEditForm::showEvent(event);
}

bool TEVENT::eventFilter(QObject* watched, QEvent* event) { return FieldEvent(watched, event, EventDlgs.LastEventFieldTag); }

void TEVENT::StepChannel(int direction) {
  // Steps with wrap-around: Up from 16 gives 1, Down from 1 gives 16. An unreadable entry counts
  // as 1, so Up then shows 2.
  int32_t err = 0;
  int32_t ch = GetByteByTag(this, 101, 1, 16, err, 1);
  if (err) ch = 1;
  ch += direction;
  if (ch > 16) ch = 1;
  if (ch < 1) ch = 16;
  SetIntByTag(ch, this, 101);
  FocusTag(this, 101);
}

void TEVENT::StepByte1(int direction) {
  // Steps the first value and wraps at the ends of its range: 127 goes to 0, and for pitch bend
  // 8191 goes to -8192. Notes and key aftertouch are read and written back as note names, the rest
  // as numbers. An unreadable entry counts as 0 before the step.
  const bool bend = MidiStatus == 0xE0;
  const bool noteName = MidiStatus == 0x90 || MidiStatus == 0xA0;
  const int32_t lo = bend ? -8192 : 0, hi = bend ? 8191 : 127;
  int32_t err = 0, v = 0;
  if (noteName) {
    std::string text;
    v = GetEventNoteByTag(this, 103, err, 0, text);
    if (err || v < lo || v > hi) v = 0;
  } else {
    v = GetByteByTag(this, 103, lo, hi, err, 0);
    if (err) v = 0;
  }
  v += direction;
  if (v > hi) v = lo;
  if (v < lo) v = hi;
  if (noteName) {
    Strng = NoteText(static_cast<uint8_t>(v)).toStdString();
    SetTextByTag(Strng, this, 103);
  } else {
    SetIntByTag(v, this, 103);
  }
  FocusTag(this, 103);
}

void TEVENT::StepByte2(int direction) {
  // Wraps between 127 and 0, and takes an unreadable entry as 0.
  int32_t err = 0;
  int32_t v = GetByteByTag(this, 105, 0, 127, err, 0);
  if (err) v = 0;
  v += direction;
  if (v > 127) v = 0;
  if (v < 0) v = 127;
  SetIntByTag(v, this, 105);
  FocusTag(this, 105);
}

bool TEVENT::ReadTime(int32_t& tick) {
  // Reads the time row into tick and returns false at the first bad field, leaving tick as it was.
  // Bar entry changes the shared meter state on the way.
  int32_t err = 0;
  if (ShowSMPTE) {
    // In SMPTE mode the tags 205, 207, 209 and 206 hold hours, minutes, seconds and frames, in
    // that order; the frame field comes last although its tag does not.
    const int32_t h = GetIntByTag(this, 205, 0, 23, err, 0);
    if (err) return false;
    const int32_t m = GetIntByTag(this, 207, 0, 59, err, 0);
    if (err) return false;
    const int32_t s = GetIntByTag(this, 209, 0, 59, err, 0);
    if (err) return false;
    const int32_t f = GetIntByTag(this, 206, 0, 29, err, 0);
    if (err) return false;
    tick = SMPTEToTick(static_cast<uint8_t>(h), static_cast<uint8_t>(m), static_cast<uint8_t>(s),
                       static_cast<uint8_t>(f));
    return true;
  }
  // The field shows bar numbers shifted by the offset, so the limits are shifted as well and the
  // offset is taken off the result. With an offset of 4, an entry of 5 means bar 1.
  const int32_t offset = BarNumberOffset;
  const int32_t measure = GetIntByTag(this, 205, offset + 1, offset + 65535, err, offset + 1) - offset;
  if (err) return false;
  // The meter in force at the entered bar must be loaded before the next two fields are read,
  // because their limits come from its Numerator and Denominator.
  ChaseMeterByMeasure(static_cast<uint16_t>(measure));
  const int32_t beat = GetIntByTag(this, 207, 1, Song.MeterVars->Numerator, err, 1);
  if (err) return false;
  // The last tick within one beat of this meter. In 6/8 at a PPQ of 480 a beat has 4 / 8 * 480 =
  // 240 ticks, so 239 is the highest entry.
  const int32_t maxTick =
      static_cast<int32_t>(std::lround(4.0 / Song.MeterVars->Denominator * Song.TempoVars->PPQ)) - 1;
  const int32_t ticks = GetIntByTag(this, 209, 0, maxTick, err, 0);
  if (err) return false;
  MBTToTick(tick, static_cast<uint16_t>(measure), static_cast<uint8_t>(beat), ticks);
  return true;
}

void TEVENT::accept() {
  RecordFocus(this, EventDlgs.LastEventFieldTag);
  // Every field is read into a copy; the event changes only when all are good.
  EvRec e = *PEventRec;
  int32_t err = 0;
  const int32_t ch = GetIntByTag(this, 101, 1, 16, err, Channel);
  if (err) return;
  int32_t tick = 0;
  if (!ReadTime(tick)) return;
  // Puts the channel back into the low four bits, counted from 0: status 0x90 with channel 4 gives
  // 0x93.
  e.EventType = static_cast<uint8_t>((e.EventType & 0xF0) + ch - 1);
  uint8_t noteType = TheNoteType ? *TheNoteType : 1;
  const int32_t ppq = Song.TempoVars->PPQ;
  switch (MidiStatus) {
    case 0x90:
    case 0xA0: {
      if (MidiStatus == 0x90) {
        noteType = RadioButton2->isChecked() ? 3 : RadioButton4->isChecked() ? 4 : RadioButton3->isChecked() ? 2 : 1;
        // An index of -1, meaning no selection, is stored as 0. The change goes into the copy, so
        // a field refused further down discards it.
        SetForcedAccidental(&e, static_cast<uint8_t>(std::max(ComboBox1->currentIndex(), 0)));
      }
      std::string text;
      const int32_t n = GetNoteByTag(this, 103, err, e.ByteB, text);
      if (err) return;
      Tempnote = n;
      e.ByteB = static_cast<uint8_t>(n);
      const int32_t v = GetIntByTag(this, 105, 0, 127, err, e.ByteC);
      if (err) return;
      e.ByteC = static_cast<uint8_t>(v);
      if (MidiStatus == 0x90) {
        // Dur has 16 bits, so the beats are limited to what fits. At a PPQ of 480 that is 136
        // beats; with 479 ticks more the sum would be 65759, which the min below cuts to 65535.
        const int32_t beats = GetIntByTag(this, 107, 0, 65535 / ppq, err, 0);
        if (err) return;
        const int32_t ticks = GetIntByTag(this, 108, 0, ppq - 1, err, 0);
        if (err) return;
        DurBeats = beats;
        DurTicks = ticks;
        e.Dur = static_cast<uint16_t>(std::min(65535, beats * ppq + ticks));
      }
      break;
    }
    case 0xC0: {
      // Undoes the shift made in the constructor, so the stored program is in 0..127 whatever base
      // the track counts from.
      const int32_t base = GetPatchNumberBase(Track);
      const int32_t v = GetIntByTag(this, 103, base, base + 127, err, base + e.ByteB);
      if (err) return;
      e.ByteB = static_cast<uint8_t>(v - base);
      break;
    }
    case 0xE0: {
      const int32_t v = GetIntByTag(this, 103, -8192, 8191, err, WheelVal - 8192);
      if (err) return;
      // Goes back to the unsigned 14-bit value and splits it. An entry of 100 gives 8292, which is
      // 64 * 128 + 100, so ByteC becomes 64 and ByteB 100.
      WheelVal = v + 8192;
      e.ByteC = static_cast<uint8_t>(WheelVal / 128);
      e.ByteB = static_cast<uint8_t>(WheelVal % 128);
      break;
    }
    default: {
      // Serves controllers and channel aftertouch. Aftertouch has NumberofBytes 1, so its ByteC is
      // neither read nor changed.
      const int32_t v = GetIntByTag(this, 103, 0, 127, err, e.ByteB);
      if (err) return;
      e.ByteB = static_cast<uint8_t>(v);
      if (NumberofBytes == 2) {
        const int32_t v2 = GetIntByTag(this, 105, 0, 127, err, e.ByteC);
        if (err) return;
        e.ByteC = static_cast<uint8_t>(v2);
      }
    }
  }
  // No check can fail from here on. The event, the channel and the caller's note type are
  // therefore changed together or not at all.
  e.TimeStamp = std::min(tick, kMaxTick);
  Channel = static_cast<uint8_t>(ch);
  *PEventRec = e;
  if (TheNoteType && MidiStatus == 0x90) *TheNoteType = noteType;
  TEventEditForm::accept();
}

void TEVENT::reject() {
  RecordFocus(this, EventDlgs.LastEventFieldTag);
  // A bar read by ReadTime may have left the shared meter at that place. This moves it back to the
  // song's current position.
  ChaseMeterToTick(Song.TimeVars->CurrentTick.load());
  TEventEditForm::reject();
}

// ---------------------------------------------------------------- TPATCHEVENT

TPATCHEVENT::TPATCHEVENT(QWidget* owner, EvPntr event, int32_t helpContext, bool* deletePressed, uint8_t*,
                         int track)
    : TEventEditForm(PrepareTime(owner, event), vx::ShowSMPTE),
      PEventRec(event),
      PDeleteButtonPressed(deletePressed),
      Track(track),
      MidiStatus(static_cast<uint8_t>(event->EventType & 0xF0)) {
  // The form for a program change on a track that has a patch list: the program is picked by name
  // from a combo box instead of being typed as a number.
  setObjectName(QStringLiteral("PATCHEVENT"));
  setProperty("helpContext", helpContext);
  DurationPanel()->hide();
  auto* chLabel = MakeLabel(this, QStringLiteral("&Channel:"), -1, 12, 8);
  auto* chMemo = MakeMemo(this, "MemoID101", 101, 90, 8, 30, 2);
  chLabel->setBuddy(chMemo);
  PlaceTimeRow(this, 8 + kRow);
  auto* progLabel = MakeLabel(this, QString::fromStdString(PS(726)), 102, 12, 8 + 2 * kRow);
  PatchCombo = new QComboBox(this);
  PatchCombo->setObjectName(QStringLiteral("PatchCombo"));
  SetTag(PatchCombo, 103);
  PatchCombo->setGeometry(90, 8 + 2 * kRow, 230, 22);
  progLabel->setBuddy(PatchCombo);
  DeleteButton = MakeButtons(this, 8 + 3 * kRow + 8, PDeleteButtonPressed);
  setFixedSize(4 * 76 + 24, 8 + 3 * kRow + 43);

  Channel = static_cast<uint8_t>((event->EventType & 0x0F) + 1);
  SetIntByTag(Channel, this, 101);
  Translate(this, -1, 433);
  Translate(this, 100, 133);
  Translate(this, 109, 135);
  Hint(chLabel, 4727);
  Hint(chMemo, 4727);
  for (int tag : {100, 205, 207, 209}) Hint(FindComponentByTag(this, tag), 4728);
  Hint(PatchCombo, 4729);
  Hint(DeleteButton, 4730);
  setWindowTitle(QString::fromStdString(CutToChars(Caption(725), 80)));

  const int listIndex = GetTrackPatchList(Track);
  // With an index outside the table the combo box stays empty, and accept then keeps the event's
  // program.
  if (listIndex > 0 && listIndex <= kMaxPatchLists) {
    const TPatchList& list = PatchNameVars.PatchLists[static_cast<size_t>(listIndex)];
    // The smallest of the three limits keeps the loop inside Entries. An empty Entries gives -1,
    // so the loop adds nothing.
    const int last = std::min<int>({list.Last, 1000, static_cast<int>(list.Entries.size()) - 1});
    int match = -1;
    for (int p = list.Base; p <= last; ++p) {
      const TPatchEntry& entry = list.Entries[static_cast<size_t>(p)];
      // Entries that belong to another bank are left out, since accept writes a program number and
      // no bank.
      if (entry.BankMSB != 0 || entry.BankLSB != 0) continue;
      PatchCombo->addItem(QString::number(entry.Program + list.Base) + ": " + QString::fromStdString(entry.Name));
      // Runs parallel to the combo box: item i stands for the program at index i. Skipped entries
      // make the item number differ from the program, so both must grow together.
      ComboPatchesArray.push_back(entry.Program);
      if (entry.Program == event->ByteB && match < 0) match = PatchCombo->count() - 1;
    }
    // Without a matching entry nothing is selected.
    PatchCombo->setCurrentIndex(match);
  }
  FocusTag(this, EventDlgs.LastPatchFieldTag);
  WatchFields(this, this);
}

bool TPATCHEVENT::eventFilter(QObject* watched, QEvent* event) {
  return FieldEvent(watched, event, EventDlgs.LastPatchFieldTag);
}

void TPATCHEVENT::accept() {
  RecordFocus(this, EventDlgs.LastPatchFieldTag);
  int32_t err = 0;
  const int32_t ch = GetIntByTag(this, 101, 1, 16, err, Channel);
  if (err) return;
  const int item = PatchCombo->currentIndex();
  // Without a chosen item the event keeps its program.
  const uint8_t program = item >= 0 && item < static_cast<int>(ComboPatchesArray.size())
                              ? ComboPatchesArray[static_cast<size_t>(item)]
                              : PEventRec->ByteB;
  // The last check comes before the first write, so a refused time leaves the event whole.
  // DialogFrom is used as the new time only after this call has succeeded.
  if (!ValidateFrom()) return;
  Channel = static_cast<uint8_t>(ch);
  PEventRec->EventType = static_cast<uint8_t>((PEventRec->EventType & 0xF0) + ch - 1);
  PEventRec->ByteB = program;
  PEventRec->TimeStamp = std::min(DialogFrom, kMaxTick);
  TEventEditForm::accept();
}

void TPATCHEVENT::reject() {
  RecordFocus(this, EventDlgs.LastPatchFieldTag);
  TEventEditForm::reject();
}

// ---------------------------------------------------------------- TLYRICEVENT

TLYRICEVENT::TLYRICEVENT(QWidget* owner, EvPntr event, int32_t helpContext, bool* deletePressed)
    : TEventEditForm(PrepareTime(owner, event), vx::ShowSMPTE), PEventRec(event), PDeleteButtonPressed(deletePressed) {
  setObjectName(QStringLiteral("LYRICEVENT"));
  setProperty("helpContext", helpContext);
  DurationPanel()->hide();
  PlaceTimeRow(this, 8);
  auto* lyricLabel = MakeLabel(this, QStringLiteral("&Lyric:"), 102, 12, 8 + kRow);
  EditID103 = new QLineEdit(this);
  EditID103->setObjectName(QStringLiteral("EditID103"));
  SetTag(EditID103, 103);
  EditID103->setGeometry(90, 8 + kRow, 230, 21);
  lyricLabel->setBuddy(EditID103);
  DeleteButton = MakeButtons(this, 8 + 2 * kRow + 8, PDeleteButtonPressed);
  setFixedSize(4 * 76 + 24, 8 + 2 * kRow + 43);

  Translate(this, 100, 133);
  Translate(this, 109, 135);
  Translate(this, 102, 1075);
  Hint(FindComponentByTag(this, 100), 4584);
  Hint(lyricLabel, 4585);
  // For a lyric, Dur is not a length but the key of its text in the pool, and 0 means that it has
  // no text yet.
  if (event->Dur != 0)
    if (const char* text = GetPoolText(event->Dur)) EditID103->setText(QString::fromUtf8(text));
  ChaseAllTracks(event->TimeStamp);
  setWindowTitle(QString::fromStdString(Caption(1076)));
  const int tag = EventDlgs.LastLyricFieldTag;
  // The form opens on the text unless a time field was used last.
  FocusTag(this, tag == 205 || tag == 207 || tag == 209 ? tag : 103);
  WatchFields(this, this);
}

bool TLYRICEVENT::eventFilter(QObject* watched, QEvent* event) {
  return FieldEvent(watched, event, EventDlgs.LastLyricFieldTag);
}

void TLYRICEVENT::accept() {
  RecordFocus(this, EventDlgs.LastLyricFieldTag);
  // The text goes into the pool only once the time is accepted, so a refused
  // time followed by Cancel leaves the event and the pool as they were.
  if (!ValidateFrom()) return;
  std::string text = CutToChars(EditID103->text().toStdString(), 128);
  PEventRec->EventType = 127;
  // A lyric that already has a pool entry keeps its key and only the text behind it changes. A new
  // one gets its key from AddPoolText.
  if (PEventRec->Dur != 0)
    ReplacePoolText(PEventRec->Dur, text);
  else
    PEventRec->Dur = AddPoolText(text);
  PEventRec->TimeStamp = std::min(DialogFrom, kMaxTick);
  TEventEditForm::accept();
}

void TLYRICEVENT::reject() {
  RecordFocus(this, EventDlgs.LastLyricFieldTag);
  TEventEditForm::reject();
}

// ---------------------------------------------------------------- TSysexEvent

TSysexEvent::TSysexEvent(QWidget* owner, bool* deletePressed, EvPntr event)
    : TEventEditForm(PrepareTime(owner, event), vx::ShowSMPTE), PEventRec(event), PDeleteButtonPressed(deletePressed) {
  setObjectName(QStringLiteral("SysexEvent"));
  setProperty("helpContext", 49359);
  DurationPanel()->hide();
  PlaceTimeRow(this, 8);
  auto* dataLabel = MakeLabel(this, Designed(2361, "&Data:"), 102, 12, 8 + kRow);
  EditID103 = new QPlainTextEdit(this);
  EditID103->setObjectName(QStringLiteral("EditID103"));
  SetTag(EditID103, 103);
  QFont fixed(QStringLiteral("Monospace"));
  fixed.setStyleHint(QFont::TypeWriter);
  EditID103->setFont(fixed);
  EditID103->setGeometry(12, 8 + kRow + 22, 470, 200);
  dataLabel->setBuddy(EditID103);
  const int y = 8 + kRow + 230;
  LoadButton = new QPushButton(Designed(2362, "&Load from File..."), this);
  LoadButton->setObjectName(QStringLiteral("LoadButton"));
  LoadButton->setGeometry(12, y, 150, 25);
  Button1 = new QPushButton(Designed(2363, "&Receive"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(170, y, 100, 25);
  Button2 = new QPushButton(Designed(2364, "Re&quest..."), this);
  Button2->setObjectName(QStringLiteral("Button2"));
  Button2->setGeometry(278, y, 100, 25);
  // In a QDialog a focused push button would otherwise become the default one. This keeps Enter on
  // OK after one of these three has been used.
  for (QPushButton* b : {LoadButton, Button1, Button2}) b->setAutoDefault(false);
  DeleteBtn = MakeButtons(this, y + 34, PDeleteButtonPressed);
  setFixedSize(494, y + 34 + 35);
  Translate(this, 100, 133);
  Translate(this, 109, 135);
  Hint(FindComponentByTag(this, 100), 4953);
  Hint(LoadButton, 4954);
  Hint(Button1, 4955);
  Hint(Button2, 4956);
  Hint(DeleteBtn, 4957);
  const std::vector<uint8_t> bytes = SysexEventBytes(event);
  if (!bytes.empty()) EditID103->setPlainText(QString::fromStdString(SysexToHexText(bytes, true)));
  ChaseAllTracks(event->TimeStamp);
  setWindowTitle(QString::fromStdString(Caption(2365)));
  const int tag = EventDlgs.LastSysexFieldTag;
  FocusTag(this, tag == 205 || tag == 207 || tag == 209 ? tag : 103);
  WatchFields(this, this);

  // The librarian says WM_USER+1 when the data received or requested for this dialog is ready.
  handle_ = RegisterMessageTarget([this](uint32_t msg, WPARAM, LPARAM) -> LRESULT {
    // The file is read once beforehand only to see whether it can be opened, because LoadSysexFile
    // would show an error box for a missing one. It is removed in either case, so old data is not
    // left for a later message.
    if (msg == WM_USER + 1) {
      const std::string path = EventSysexFileName();
      std::string data;
      if (ReadWholeFile(path, data).Ok()) LoadSysexFile(path);
      std::remove(path.c_str());
    }
    return 0;
  });
  connect(LoadButton, &QPushButton::clicked, this, [this] {
    std::string chosen;
    const std::string path =
        OpenFileDialogEx("SYX", PS(971) + "|*.SYX|" + PS(974) + "|*.*", PS(805), chosen, this);
    if (!path.empty()) LoadSysexFile(path);
  });
  connect(Button1, &QPushButton::clicked, this, [this] {
    // The window does the receiving and gets handle_ so that it can send its message back to this
    // form. Without such a window the button does nothing.
    if (TSysexWindow::Instance) TSysexWindow::Instance->ReceiveSysex(false, handle_);
  });
  connect(Button2, &QPushButton::clicked, this, [this] {
    if (TSysexWindow::Instance) TSysexWindow::Instance->Request(handle_);
  });
}

// The message handler holds a pointer to this form, so it must be gone before the form is.
TSysexEvent::~TSysexEvent() { UnregisterMessageTarget(handle_); }

bool TSysexEvent::LoadSysexFile(const std::string& path) {
  // Puts the file's bytes into the text field as hex; the event itself changes only in accept.
  // Returns false after a message box if the file cannot be read, is larger than kMaxSysexPayload,
  // is empty or does not start with the byte 0xF0. The field then keeps its text.
  std::string data;
  const TFileRead r = ReadWholeFile(path, data, static_cast<size_t>(kMaxSysexPayload));
  if (!r.Opened || r.Error) {
    // If the open failed without an error code, the file is reported as not found.
    DosError(IOCodeFromErrno(r.Error ? r.Error : ENOENT, false));
    return false;
  }
  if (r.TooLarge || data.empty() || static_cast<uint8_t>(data[0]) != 0xF0) {
    OKMessageBox(PS(806));
    return false;
  }
  EditID103->setPlainText(QString::fromStdString(
      SysexToHexText(reinterpret_cast<const uint8_t*>(data.data()), data.size(), true)));
  return true;
}

bool TSysexEvent::eventFilter(QObject* watched, QEvent* event) {
  if (watched == EditID103 && event->type() == QEvent::FocusOut) EventDlgs.LastSysexFieldTag = 103;
  return FieldEvent(watched, event, EventDlgs.LastSysexFieldTag);
}

void TSysexEvent::accept() {
  RecordFocus(this, EventDlgs.LastSysexFieldTag);
  const std::string text = EditID103->toPlainText().toStdString();
  // Text made up of blanks and line ends counts as empty and gets its own message, before the hex
  // check.
  if (text.find_first_not_of(" \r\n\t") == std::string::npos) {
    ErrorMessageBox(PS(3754));
    EditID103->setFocus();
    return;
  }
  TSysexTextCheck check;
  // Besides the verdict, the check delivers the text in Compact, and it is this form that is
  // converted below.
  if (ValidateSysexHexText(text, &check) != 0) {
    ErrorMessageBox(PS(2366));
    EditID103->setFocus();
    EditID103->selectAll();
    return;
  }
  // The time is checked before the payload is replaced, so a refused time
  // followed by Cancel leaves the event as it was.
  if (!ValidateFrom()) return;
  SetWaitCursor(true);
  void* block = HexTextToSysexBuffer(check.Compact);
  SetWaitCursor(false);
  if (!block) {
    ErrorMessageBox(PS(2366));
    return;
  }
  // When this fails the event has not taken the block, so it is freed here. After success it must
  // not be freed, because it is the event's payload.
  if (!SetEventPayload(PEventRec, block)) {
    MemFree(block);
    ErrorMessageBox(PS(6));
    return;
  }
  PEventRec->EventType = kSysexEventType;
  PEventRec->TimeStamp = std::min(DialogFrom, kMaxTick);
  TEventEditForm::accept();
}

void TSysexEvent::reject() {
  RecordFocus(this, EventDlgs.LastSysexFieldTag);
  TEventEditForm::reject();
}

// ------------------------------------------------------------------- the entry

uint8_t RunEventEditDialog(EvPntr event, QObject* /*sender*/, int32_t helpContext, uint8_t* noteType, int track,
                           bool isNode, bool isFirstNode) {
  // Returns 1 when the event was changed, 0 on Cancel, for a null event or for a type without a
  // form, and 255 when Delete was pressed. The event is not removed here; that is left to the
  // caller.
  if (!event) return 0;
  bool deletePressed = false;
  int result = QDialog::Rejected;
  const uint8_t type = event->EventType;
  // The type is compared unmasked because the text and sysex types, 127 and 125, lie below the
  // status bytes, where the low bits are no channel.
  if (type == kTextEventType) {
    TLYRICEVENT d(MainFormWidget(), event, helpContext, &deletePressed);
    result = RunModal(&d);
  } else if (type >= 0xC0 && type <= 0xCF && GetTrackPatchList(track) != 0) {
    // Only tracks with a patch list get the form with names. Other program changes fall through to
    // TEVENT, which takes a number.
    TPATCHEVENT d(MainFormWidget(), event, helpContext, &deletePressed, noteType, track);
    result = RunModal(&d);
  } else if (type == kSysexEventType) {
    TSysexEvent d(MainFormWidget(), &deletePressed, event);
    result = RunModal(&d);
  } else if (type >= 0x90 && type <= 0xEF) {
    TEVENT d(MainFormWidget(), event, helpContext, &deletePressed, noteType, track);
    // Both must be set before RunModal, since showEvent reads them to decide what to hide.
    d.Node = isNode;
    d.FirstNode = isFirstNode;
    result = RunModal(&d);
  } else {
    return 0;
  }
  if (result == QDialog::Accepted) return 1;
  return deletePressed ? 255 : 0;
}

}  // namespace vx

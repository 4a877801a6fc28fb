/*
 * Provides the small modal entry dialogs for numbers, texts, ports, tracks, markers, times and the
 * punch-in range, along with the functions that run them. A run function typically builds the
 * form, hands it the current value, shows it, and copies the result back after OK, so that Cancel
 * leaves the caller's value alone. Several forms fill their controls in showEvent, which means
 * their members must be set between construction and RunModal. The time and punch-in forms
 * exchange their values through the shared DialogFrom and DialogThru instead of members.
 */
#include "editing/ui/entry_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "audio/base/audio_module.h"
#include "audioengine/asio_driver.h"
#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "core/song_texts.h"
#include "core/text_helpers.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "core/ui/qt_core_services.h"
#include "core/ui/select_all_on_enter.h"
#include "core/window_handles.h"
#include "editing/range_helpers.h"
#include "platform/messages.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "song/event_list.h"
#include "song/marker_edit.h"
#include "song/marker_list.h"
#include "song/shared_globals.h"
#include "transport/position_displays.h"

namespace vx {

namespace {

constexpr int32_t kMaxTick = 16777215;

bool LanguageModuleActive() { return LanguageDLL != nullptr; }

// A hint from the catalogue; nothing while the catalogue lacks the text.
void Hint(QWidget* w, int id) {
  if (!w) return;
  if (!CatalogueHasId(static_cast<uint16_t>(id)) && !LanguageDLL) return;
  w->setToolTip(QString::fromStdString(PSHint(id)));
}

// The catalogue text of an id, or the designed English text without a module.
QString Designed(int id, const char* english) {
  if (LanguageModuleActive()) return QString::fromStdString(PS(id));
  return QString::fromUtf8(english);
}

// OK (tag 1), Cancel (tag 2) and Help (tag 3) side by side from x at y.
void MakeButtons(QDialog* d, int x, int y, QPushButton*& ok, QPushButton*& cancel, QPushButton*& help,
                 const char* okName = "OKButton", const char* cancelName = "CancelButton",
                 const char* helpName = "HelpButton") {
  // The three object names are parameters because the forms differ in them; the pointers go back
  // through the reference arguments.
  const TOkCancelHelpButtons b =
      PlaceOkCancelHelpButtons(d, {okName, cancelName, helpName}, QStringLiteral("&Help"), x, y, 75, 81);
  ok = b.OK;
  cancel = b.Cancel;
  help = b.Help;
}

void ReCaptionButtons(QWidget* form) {
  if (LanguageModuleActive()) TranslateOKCancelHelp(form);
}

QFont FixedFont() { return QFontDatabase::systemFont(QFontDatabase::FixedFont); }

// Gives the usable area of the screen under the point, then of the primary screen, and a fixed
// 1024 by 768 rectangle if there is no screen at all.
QRect ScreenArea(const QPoint& at) {
  QScreen* s = QGuiApplication::screenAt(at);
  if (!s) s = QGuiApplication::primaryScreen();
  return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

QString PortLine(int number, const std::string& name) {
  // The number is padded to two characters, so 1 and 16 take the same width and the names line up
  // in a fixed-width font.
  return QStringLiteral("%1: ").arg(number, 2) + QString::fromStdString(name);
}

std::string TrackTypeText(uint8_t type) {
  switch (type) {
    case 1: return PS(2256);
    case 2: return PS(2807);
    case 3: return PS(1757);
    // Other types have no text, and the track list then leaves out the brackets.
    default: return {};
  }
}

bool RunNumberDialog(int32_t& value, int32_t minimum, int32_t maximum, int maxChars, bool atPointer,
                     int32_t helpContext, const std::string& caption, QWidget* owner) {
  TINTEGEREDIT d(owner);
  // The value and its limits are set before RunModal, because showEvent copies TheValue into the
  // edit and accept() checks against the limits.
  d.TheValue = value;
  d.TheMinValue = minimum;
  d.TheMaxValue = maximum;
  d.setProperty("helpContext", helpContext);
  d.setWindowTitle(QString::fromStdString(caption));
  // This replaces the limit of four characters that the constructor sets.
  d.MemoID217->setMaxLength(maxChars);
  if (atPointer) MoveToPointerOnScreen(&d);
  if (RunModal(&d) != QDialog::Accepted) return false;
  value = d.TheValue;
  return true;
}

// Characters needed to type every number of the range.
int RangeChars(int32_t minimum, int32_t maximum) {
  // Both ends are measured because a minus sign counts as a character: for -100 to 50 the result
  // is 4, from the minimum.
  return static_cast<int>(std::max(std::to_string(minimum).size(), std::to_string(maximum).size()));
}

// The time of one of the song's positions after the time dialog; false on Cancel.
bool AskTime(int32_t current, bool showSMPTE, int caption, int32_t helpContext, int32_t& entered) {
  // DialogFrom carries the time into the form and, after OK, back out again, so its former content
  // is lost even on Cancel.
  DialogFrom = current;
  TBLOCK d(MainFormWidget(), showSMPTE);
  d.setWindowTitle(QString::fromStdString(CutToChars(PS(caption), 30)));
  d.setProperty("helpContext", helpContext);
  const QPoint at = QCursor::pos();
  // The form is centred on the pointer and then lifted if it would come within 10 pixels of the
  // bottom. With the area's bottom at 1039, a height of 100 and the pointer at 1000, y starts as
  // 950 and becomes 1039 - 10 - 100 = 929.
  int x = at.x() - d.width() / 2;
  int y = at.y() - d.height() / 2;
  const QRect area = ScreenArea(at);
  if (y + d.height() > area.bottom() - 10) y = area.bottom() - 10 - d.height();
  d.move(x, y);
  if (RunModal(&d) != QDialog::Accepted) return false;
  // A time above kMaxTick is cut to that limit without a message.
  entered = std::min(DialogFrom, kMaxTick);
  return true;
}

// From or Thru changed: the displays and the windows that show the range follow.
void FromThruChanged() {
  RefreshFromThruDisplays();
  // SendMessage returns after the window has handled the message, so the range displays are up to
  // date when this function ends.
  SendMessage(MainWindowHandle, WM_USER + 101, 0, 0);
  SendMessage(MainWindowHandle, WM_USER + 10, 2, 0);
}

}  // namespace

// ------------------------------------------------------------ TINTEGEREDIT

TINTEGEREDIT::TINTEGEREDIT(QWidget* owner) : TVXForm(owner) {
  setObjectName(QStringLiteral("INTEGEREDIT"));
  setFixedSize(258, 78);
  MemoID217 = new QLineEdit(this);
  MemoID217->setObjectName(QStringLiteral("MemoID217"));
  SetTag(MemoID217, 217);
  MemoID217->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  MemoID217->setMaxLength(4);
  MemoID217->setGeometry(96, 10, 66, 21);
  SelectAllOnEnter(MemoID217);
  MakeButtons(this, 8, 44, OKButton, CancelButton, HelpButton);
  // The form is created before it has a help context, so Help never shows.
  HelpButton->hide();
  // OK and Cancel move right by half a button to stay centred without Help; a width of 75 gives
  // 37.5, rounded to 38.
  const int shift = static_cast<int>(std::lround(HelpButton->width() / 2.0));
  OKButton->move(OKButton->x() + shift, OKButton->y());
  CancelButton->move(CancelButton->x() + shift, CancelButton->y());
}

// The value is put in here and not in the constructor, since the caller assigns TheValue after the
// form has been built.
void TINTEGEREDIT::showEvent(QShowEvent* event) {
  ReCaptionButtons(this);
  MemoID217->setText(QString::number(TheValue));
  MemoID217->setFocus();
  TVXForm::showEvent(event);
}

void TINTEGEREDIT::accept() {
  int32_t err = 0;
  // A rejected entry keeps the dialog open with TheValue unchanged. The limits are those the
  // caller set before showing the form.
  const int32_t v = GetEditInt(MemoID217, TheMinValue, TheMaxValue, err, TheValue);
  if (err != 0) return;
  TheValue = v;
  TVXForm::accept();
}

// ------------------------------------------------------------- TStringEdit

TStringEdit::TStringEdit(QWidget* owner) : TVXForm(owner) {
  setObjectName(QStringLiteral("StringEdit"));
  setFixedSize(340, 80);
  MemoID217 = new QLineEdit(this);
  MemoID217->setObjectName(QStringLiteral("MemoID217"));
  SetTag(MemoID217, 217);
  MemoID217->setGeometry(8, 10, 324, 21);
  SelectAllOnEnter(MemoID217);
  MakeButtons(this, 50, 46, OK, Cancel, Help, "OK", "Cancel", "Help");
}

void TStringEdit::showEvent(QShowEvent* event) {
  ReCaptionButtons(this);
  setWindowTitle(QString::fromStdString(StringWindName));
  // The length limit comes before the text, so the text is subject to it from the start.
  MemoID217->setMaxLength(Length);
  MemoID217->setText(QString::fromStdString(EditString));
  QFont f = FixedFont();
  f.setBold(false);
  f.setItalic(false);
  MemoID217->setFont(f);
  MemoID217->setFocus();
  TVXForm::showEvent(event);
}

void TStringEdit::accept() {
  // Any text is accepted, even an empty one; RunStringEditDialog does the final cutting to length.
  EditString = MemoID217->text().toStdString();
  TVXForm::accept();
}

// -------------------------------------------------------------------- TPORT

TPORT::TPORT(QWidget* owner) : TVXForm(owner) {
  setObjectName(QStringLiteral("PORT"));
  setWindowTitle(QStringLiteral("MIDI Port"));
  setFixedSize(300, 300);
  ListBoxID101 = new QListWidget(this);
  ListBoxID101->setObjectName(QStringLiteral("ListBoxID101"));
  SetTag(ListBoxID101, 101);
  ListBoxID101->setGeometry(8, 8, 284, 244);
  MakeButtons(this, 30, 264, OKButton, CancelButton, HelpButton);
  // A double click counts as OK, and since accept() ends in done(), the clicked line is taken over
  // there.
  connect(ListBoxID101, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
}

// Rebuilds the list for the current flags. The line order matters because done() works the port
// number out from the row alone, so lines added or left out here need a matching change there.
void TPORT::FillPortList() {
  ListBoxID101->clear();
  ListBoxID101->setFont(FixedFont());
  // The audio caption takes precedence over the input one, whatever InputPort says.
  setWindowTitle(QString::fromStdString(PS(AudioPort ? 1835 : InputPort ? 322 : 323)));
  if (InputPort) {
    // Two blocks of the same 16 names: the second stands for ports 17..32.
    for (int block = 0; block < 2; ++block)
      for (int p = 1; p <= 16; ++p)
        ListBoxID101->addItem(PortLine(p, p <= PortVars->InPortCount ? Ini.InputPortNames[p] : std::string()));
  } else {
    // With DXiOnly the first 16 ports are left out and the list begins at port 17, which is why
    // the row conversions below use 17 in place of 1.
    if (!DXiOnly) {
      const bool subgroups = MainOptions.GetBool(MainOpt::OutputPortsAsSubgroups);
      // The MIDI name tables are indexed from 1, the audio driver's names from 0. With the
      // subgroup option on, ports beyond the number of audio outputs get a numbered subgroup text
      // instead of a driver name.
      for (int p = 1; p <= 16; ++p) {
        std::string name;
        if (!AudioPort)
          name = Ini.OutputPortNames[p];
        else if (subgroups && p > AudioMod.AudioOutputPortCount.load())
          name = PS(2582) + "(" + std::to_string(p) + ")";
        else
          name = AsioDrv.AudioOutputPortNames[p - 1];
        ListBoxID101->addItem(PortLine(p, name));
      }
    }
    // Audio ports end at 16, so this second block is for MIDI outputs.
    if (!AudioPort)
      for (int p = 17; p <= 32; ++p) ListBoxID101->addItem(PortLine(p, Ini.OutputPortNames[p]));
  }
  // The reverse of the conversion in done(). Port 20 is row 19 in the full list and row 3 with
  // DXiOnly. A port without a line, such as 0, selects nothing here.
  const int line = DXiOnly ? PortNum - 17 : PortNum - 1;
  if (line >= 0 && line < ListBoxID101->count()) ListBoxID101->setCurrentRow(line);
}

void TPORT::showEvent(QShowEvent* event) {
  FillPortList();
  ReCaptionButtons(this);
  TVXForm::showEvent(event);
}

// Runs for OK and Cancel alike, so PortNum can change in either case; RunMidiPortDialog copies it
// to the caller only after OK.
void TPORT::done(int result) {
  const int row = ListBoxID101->currentRow();
  // Without a selected line the port stays as it was.
  if (row >= 0) PortNum = static_cast<int8_t>(DXiOnly ? row + 17 : row + 1);
  // A port of 0 or below that was kept for want of a selection becomes port 1.
  if (PortNum < 1) PortNum = 1;
  TVXForm::done(result);
}

// ------------------------------------------------------------- TSELECTTRACK

TSELECTTRACK::TSELECTTRACK(QWidget* owner, int* track, bool allowNone)
    : TVXForm(owner), Track(track), AllowNone(allowNone) {
  setObjectName(QStringLiteral("SELECTTRACK"));
  setWindowTitle(Designed(1197, "Select a Track"));
  setFixedSize(320, 340);
  ListBoxID101 = new QListWidget(this);
  ListBoxID101->setObjectName(QStringLiteral("ListBoxID101"));
  SetTag(ListBoxID101, 101);
  ListBoxID101->setGeometry(8, 8, 304, 284);
  MakeButtons(this, 40, 304, OK, Cancel, Help, "OK", "Cancel", "Help");
  connect(ListBoxID101, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
  const QPoint at = QCursor::pos();
  // Centred on the pointer, but not beyond the left or top edge at 0: with a width of 320 and the
  // pointer at x = 100, the sum gives -60 and the form sits at 0.
  move(std::max(at.x() - static_cast<int>(std::lround(width() / 2.0)), 0),
       std::max(at.y() - static_cast<int>(std::lround(height() / 2.0)), 0));

  ListBoxID101->setFont(FixedFont());
  ReCaptionButtons(this);
  Hint(ListBoxID101, 5088);
  // The extra first line shifts the rest down by one, so row and track number are then equal and
  // row 0 stands for no track.
  if (AllowNone) ListBoxID101->addItem(QString::fromStdString(PS(1007)));
  for (int t = 1; t <= kSongTrackCount; ++t) {
    std::string line = std::to_string(t) + ": ";
    const std::string type = TrackTypeText(Song.TrackVars->TrackType[t]);
    if (!type.empty()) line += "[" + type + "] ";
    line += TrackNames[t];
    ListBoxID101->addItem(QString::fromStdString(line));
  }
  // Track 5 is row 5 when the extra line is there and row 4 when it is not; accept() converts back
  // by the same rule.
  const int row = AllowNone ? *Track : *Track - 1;
  if (row >= 0 && row < ListBoxID101->count()) ListBoxID101->setCurrentRow(row);
}

void TSELECTTRACK::accept() {
  const int row = ListBoxID101->currentRow();
  // Without a selected line the given track is kept.
  if (row >= 0) *Track = AllowNone ? row : row + 1;
  TVXForm::accept();
}

// ------------------------------------------------------------ TChooseMarker

TChooseMarker::TChooseMarker(QWidget* owner) : TVXForm(owner) {
  setObjectName(QStringLiteral("ChooseMarker"));
  setProperty("helpContext", 49337);
  setWindowTitle(Designed(1793, "Choose Marker"));
  setFixedSize(262, 80);
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->setGeometry(8, 10, 246, 22);
  MakeButtons(this, 8, 46, OKButton, CancelButton, HelpButton);
  ReCaptionButtons(this);
  Hint(ComboBox1, 4859);
  // Markers are numbered from 1 and combo entries from 0, hence the + 1 here and the - 1 when the
  // entry is selected.
  for (int i = 0; i < MarkerList.Count; ++i) ComboBox1->addItem(QString::fromStdString(MarkerName(i + 1)));
  SelectedMarker = FindMarkerAtOrAfter(Song.TimeVars->CurrentTick.load());
  ComboBox1->setCurrentIndex(SelectedMarker - 1);
}

void TChooseMarker::done(int result) {
  // With nothing selected the index is -1 and the result 0, the same value RunChooseMarkerDialog
  // returns for no marker.
  SelectedMarker = ComboBox1->currentIndex() + 1;
  TVXForm::done(result);
}

// ------------------------------------------------------------------- TBLOCK

TBLOCK::TBLOCK(QWidget* owner, bool showSMPTE) : TMyForm2(owner, showSMPTE) {
  setObjectName(QStringLiteral("BLOCK"));
  // The row's own caption gives way to the dialog's "Time:" label.
  QWidget* rowCaption = FindComponentByTag(this, 204);
  // The label is a child of the panel, like the row it belongs to, so that the old caption's
  // geometry can be reused without converting coordinates.
  Time = new QLabel(Designed(304, "Time:"), FromPanel());
  Time->setObjectName(QStringLiteral("Time"));
  SetTag(Time, -2);
  if (rowCaption) {
    Time->setGeometry(rowCaption->geometry());
    rowCaption->hide();
  }
  Time->setBuddy(FindComponentByTag(this, 205));
  Hint(Time, 5123);
  // The limits of 5, 2 and 4 characters apply to the display without SMPTE; in the SMPTE display
  // the fields keep the lengths they already have.
  if (!ShowSMPTE) {
    const std::pair<int, int> lengths[] = {{205, 5}, {207, 2}, {209, 4}};
    for (auto [tag, chars] : lengths)
      if (auto* e = qobject_cast<QLineEdit*>(FindComponentByTag(this, tag))) e->setMaxLength(chars);
  }
  // A tag that has no control, or one that is not a line edit, gives a null cast and is skipped.
  for (int tag : {205, 207, 209, 206})
    if (auto* e = qobject_cast<QLineEdit*>(FindComponentByTag(this, tag))) SelectAllOnEnter(e);
  QPushButton *ok, *cancel, *help;
  MakeButtons(this, 8, 8 + FromPanel()->height() + 12, ok, cancel, help, "OK", "Cancel", "Help");
  ReCaptionButtons(this);
  // The height is the panel plus 8 and 12 pixels around it and 37 for the button row. The width
  // has a floor of 254 so that the buttons fit beside a narrow panel.
  setFixedSize(std::max(FromPanel()->width() + 16, 254), FromPanel()->height() + 57);
}

void TBLOCK::accept() {
  // AskTime reads DialogFrom after OK, so the form must not close before the entered time has been
  // validated.
  if (!ValidateFrom()) return;
  TMyForm2::accept();
}

// ----------------------------------------------------------------- TPUNCHIN

TPUNCHIN::TPUNCHIN(QWidget* owner) : TMyForm(owner) {
  setObjectName(QStringLiteral("PUNCHIN"));
  setProperty("helpContext", 49219);
  setWindowTitle(Designed(250, "Punch In"));
  Enabled = new QCheckBox(Designed(130, "&Enabled"), this);
  Enabled->setObjectName(QStringLiteral("Enabled"));
  SetTag(Enabled, 101);
  Enabled->setGeometry(12, 8, 260, 20);
  TimesCombo = new QComboBox(this);
  TimesCombo->setObjectName(QStringLiteral("TimesCombo"));
  TimesCombo->setGeometry(12, 34, 300, 22);
  RangePanel()->move(8, 64);
  // From here on y runs down the form, starting below the range panel, whose height is not fixed
  // here. A new row needs its own step in y, and the buttons and form height then follow.
  int y = 64 + RangePanel()->height() + 10;
  PunchCheckBox = new QCheckBox(Designed(3937, "&Offer to keep punch-in takes as normal takes"), this);
  PunchCheckBox->setObjectName(QStringLiteral("PunchCheckBox"));
  PunchCheckBox->setGeometry(12, y, 320, 20);
  y += 28;
  Label6 = new QLabel(Designed(5468, "Pre-roll (Bars:Beats)"), this);
  Label6->setObjectName(QStringLiteral("Label6"));
  Label6->setGeometry(12, y + 3, 150, 16);
  Memo1 = new QLineEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setGeometry(170, y, 36, 21);
  Memo1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Memo2 = new QLineEdit(this);
  Memo2->setObjectName(QStringLiteral("Memo2"));
  Memo2->setGeometry(214, y, 36, 21);
  Memo2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Label6->setBuddy(Memo1);
  SelectAllOnEnter(Memo1);
  SelectAllOnEnter(Memo2);
  y += 28;
  CheckBox1 = new QCheckBox(Designed(5470, "No count-in when there is a pre-roll greater than zero"), this);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  CheckBox1->setGeometry(12, y, 340, 20);
  y += 32;
  QPushButton *ok, *cancel, *help;
  MakeButtons(this, 40, y, ok, cancel, help, "OK", "Cancel", "Help");
  ReCaptionButtons(this);
  setFixedSize(360, y + 35);

  Hint(CheckBox1, 5471);
  Hint(Memo1, 5469);
  Hint(Memo2, 5469);
  Hint(Enabled, 4805);
  Hint(TimesCombo, 4806);
  Hint(FindComponentByTag(this, 204), 4807);
  Hint(FindComponentByTag(this, 210), 4807);
  const int memoTags[] = {205, 207, 209, 211, 213, 215};
  // Hint ids run in step with the tags: the third field, tag 209, gets 4307 + 2 = 4309.
  for (int i = 0; i < 6; ++i) Hint(FindComponentByTag(this, memoTags[i]), 4307 + i);
  Hint(PunchCheckBox, 4808);

  TimesCombo->addItem(QString::fromStdString(PS(2701)));
  TimesCombo->addItem(QString::fromStdString(PS(2702)));
  // A stored value other than 1 selects the first entry.
  TimesCombo->setCurrentIndex(MainOptions.GetByte(MainOpt::PunchFromFromThru) == 1 ? 1 : 0);
  Enabled->setChecked(Song.Switches->PunchOn.load());
  PunchCheckBox->setChecked(MainOptions.GetBool(MainOpt::AskKeepPunchIn));
  Memo1->setText(QString::number(MainOptions.GetByte(MainOpt::PreRollBars)));
  Memo2->setText(QString::number(MainOptions.GetByte(MainOpt::PreRollBeats)));
  CheckBox1->setChecked(MainOptions.GetBool(MainOpt::NoCountInWithPreRoll));
}

void TPUNCHIN::accept() {
  Song.Switches->PunchOn.store(Enabled->isChecked());
  // The checks run in order and the first failure ends the call with the dialog still open; what
  // earlier steps stored stays stored. The order test needs the range check before it, because it
  // compares DialogFrom and DialogThru.
  if (!ValidateFromThru()) return;
  if (!CheckThruNotLessThanFrom(DialogFrom, DialogThru)) return;
  int32_t err = 0;
  // Each pre-roll value is stored before its error is looked at.
  const int32_t bars = GetEditInt(Memo1, 0, 10, err, MainOptions.GetByte(MainOpt::PreRollBars));
  MainOptions.SetByte(MainOpt::PreRollBars, static_cast<uint8_t>(bars));
  if (err != 0) return;
  const int32_t beats = GetEditInt(Memo2, 0, 4, err, MainOptions.GetByte(MainOpt::PreRollBeats));
  MainOptions.SetByte(MainOpt::PreRollBeats, static_cast<uint8_t>(beats));
  if (err != 0) return;
  MainOptions.SetBool(MainOpt::AskKeepPunchIn, PunchCheckBox->isChecked());
  // The lower bound turns a missing selection, index -1, into 0 before the cast to a byte.
  MainOptions.SetByte(MainOpt::PunchFromFromThru, static_cast<uint8_t>(std::max(TimesCombo->currentIndex(), 0)));
  MainOptions.SetBool(MainOpt::NoCountInWithPreRoll, CheckBox1->isChecked());
  TMyForm::accept();
}

// ---------------------------------------------------------------- the entries

bool InputIntegerValue(int32_t& value, int32_t minimum, int32_t maximum, int digits, int32_t helpContext,
                       const std::string& caption, QWidget* owner) {
  // At least four characters can be typed, even if the caller asks for fewer digits.
  return RunNumberDialog(value, minimum, maximum, std::max(digits, 4), true, helpContext, caption, owner);
}

bool InputByteValue(uint8_t& value, int32_t minimum, int32_t maximum, int /*digits*/, int32_t helpContext,
                    const std::string& caption, QWidget* owner) {
  int32_t v = value;
  if (!RunNumberDialog(v, minimum, maximum, 4, false, helpContext, caption, owner)) return false;
  // The low eight bits are kept, so the range passed in should lie within 0 to 255; a value of 300
  // would be stored as 44.
  value = static_cast<uint8_t>(v & 0xFF);
  return true;
}

bool InputWordValue(uint16_t& value, int32_t minimum, int32_t maximum, int /*digits*/, int32_t helpContext,
                    const std::string& caption, QWidget* owner) {
  int32_t v = value;
  // Four characters would not reach values above 9,999 of the range.
  const int chars = std::max(4, RangeChars(minimum, maximum));
  if (!RunNumberDialog(v, minimum, maximum, chars, true, helpContext, caption, owner)) return false;
  value = static_cast<uint16_t>(v & 0xFFFF);
  return true;
}

bool RunStringEditDialog(std::string& text, const std::string& caption, int maxLength, int32_t helpContext) {
  TStringEdit d(nullptr);
  d.StringWindName = caption;
  d.EditString = CutToChars(text, maxLength);
  // The form holds the length in a byte, so a limit of 300 characters becomes 255 instead of
  // wrapping round to 44.
  d.Length = static_cast<uint8_t>(std::clamp(maxLength, 0, 255));
  d.setProperty("helpContext", helpContext);
  if (RunModal(&d) != QDialog::Accepted) return false;
  // The limit is applied again on the way out, and the caller's text is replaced only after OK.
  text = CutToChars(d.EditString, maxLength);
  return true;
}

bool RunMidiPortDialog(int8_t& port, bool isInput, bool isAudio, bool wantSynthPortsOnly, int32_t helpContext,
                       QWidget* owner) {
  TPORT d(owner);
  d.PortNum = port;
  d.InputPort = isInput;
  d.AudioPort = isAudio;
  // The flag is dropped for audio ports: their list has ports 1 to 16 and nothing above, so
  // leaving those out would show an empty list.
  d.DXiOnly = wantSynthPortsOnly && !isAudio;
  d.setProperty("helpContext", helpContext);
  if (RunModal(&d) != QDialog::Accepted) return false;
  port = d.PortNum;
  return true;
}

int RunSelectTrackDialog(int track, QWidget* owner, int32_t helpContext, bool allowNone, const std::string& caption) {
  // The form writes to this local copy, so after Cancel the track passed in is returned unchanged.
  int chosen = track;
  TSELECTTRACK d(owner, &chosen, allowNone);
  d.setProperty("helpContext", helpContext);
  if (!caption.empty()) d.setWindowTitle(QString::fromStdString(caption));
  if (RunModal(&d) != QDialog::Accepted) return track;
  return chosen;
}

int32_t RunChooseMarkerDialog() {
  // The combo box would have nothing to offer without markers, so a message is shown instead. The
  // result is 0 here and on Cancel; real markers start at 1.
  if (MarkerList.Count <= 0) {
    ErrorMessageBox(PS(1789));
    return 0;
  }
  TChooseMarker d(MainFormWidget());
  if (RunModal(&d) != QDialog::Accepted) return 0;
  return d.SelectedMarker;
}

void RunTimeEntryDialog(int32_t& time, bool showSMPTE) {
  // The caption and help topic depend on the address, not the value: the caller must pass
  // ThruValue itself, since a copy of it would be treated as From.
  const bool thru = &time == &ThruValue;
  int32_t entered = 0;
  if (!AskTime(time, showSMPTE, thru ? 306 : 305, thru ? 49209 : 49208, entered)) return;
  time = entered;
  FromThruChanged();
}

// This overload sets a position held in an atomic and does nothing while the clock is running.
// After the new time is stored, the tracks are chased to it before the position displays are
// updated.
void RunTimeEntryDialog(std::atomic<int32_t>& time, bool showSMPTE) {
  if (Song.Switches->ClockRunning.load()) return;
  int32_t entered = 0;
  if (!AskTime(time.load(), showSMPTE, 307, 49204, entered)) return;
  time.store(entered);
  ChaseAllTracks(entered);
  UpdatePositionDisplays(0, false);
}

void RunPunchInDialog() {
  // The punch range is lent to the form through DialogFrom and DialogThru and copied back after
  // OK; the form's other settings are stored by its own accept().
  DialogFrom = Song.TimeVars->PunchIn;
  DialogThru = Song.TimeVars->PunchOut;
  TPUNCHIN d(nullptr);
  if (RunModal(&d) != QDialog::Accepted) return;
  Song.TimeVars->PunchIn = DialogFrom;
  Song.TimeVars->PunchOut = DialogThru;
}

}  // namespace vx

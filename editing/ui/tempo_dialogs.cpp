/*
 * Builds the dialog for a single tempo and the one for filling a range between two tempos, and
 * runs them for callers. The forms start from the choices kept in TempoDlgs. Their accept methods
 * check the entries first and store them only when they pass, so Cancel or a bad entry leaves the
 * kept choices as they were. The Run functions then hand the accepted values on.
 */
#include "editing/ui/tempo_dialogs.h"

#include <QCheckBox>
#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "audiowork/editing/audio_undo.h"
#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "core/text_helpers.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "core/ui/select_all_on_enter.h"
#include "editing/undo_history.h"
#include "song/shared_globals.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TTempoDialogState TempoDlgs;
// Set by TFILLTEMPO::accept and read by RunFillTempoDialog, which keeps the accepted range apart
// from the shared DialogFrom and DialogThru.
int32_t FillFrom = 0, FillThru = 0;

namespace {

bool AnyAudio() { return AnyAudioTrackHasData(); }

constexpr int kTempoHelp = 49230;

QLineEdit* Entry(QWidget* parent, const char* name, int tag, int x, int y) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromUtf8(name));
  SetTag(e, tag);
  e->setGeometry(x, y, 90, 21);
  SelectAllOnEnter(e);
  return e;
}

// A tag of 0 leaves the label untagged. The 3 pixels centre its 16-pixel height on an entry, 21
// pixels high, placed at the same y.
QLabel* Label(QWidget* parent, const char* name, const QString& text, int tag, int x, int y) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QString::fromUtf8(name));
  if (tag) SetTag(l, tag);
  l->setGeometry(x, y + 3, 100, 16);
  return l;
}

void Buttons(QDialog* d, int y) {
  PlaceOkCancelHelpButtons(d, {"OKButton", "CancelButton", "HelpButton"}, QStringLiteral("&Help"), 20, y, 75, 85);
  TranslateOKCancelHelp(d);
}

}  // namespace

TTEMPOEVENT::TTEMPOEVENT(QWidget* owner, bool showSMPTE, bool newEvent, bool anyAudio, bool offerClear)
    : TMyForm2(owner, showSMPTE), NewEvent(newEvent) {
  setObjectName(QStringLiteral("TEMPOEVENT"));
  setWindowTitle(QString::fromStdString(PS(862)));
  setProperty("helpContext", kTempoHelp);
  // A new event also needs a position, so the From panel takes the top and the tempo line moves
  // down.
  const int top = newEvent ? 44 : 8;
  FromPanel()->setVisible(newEvent);
  if (newEvent) SetCaptionByTag(this, 204, MsgText(133));
  auto* tempoStat = Label(this, "TempoStat", QStringLiteral("T&empo:"), 106, 12, top);
  MemoID107 = Entry(this, "MemoID107", 107, 110, top);
  tempoStat->setBuddy(MemoID107);
  CheckBox1 = new QCheckBox(QStringLiteral("Stretch Audio"), this);
  CheckBox2 = new QCheckBox(QStringLiteral("Adjust all tempos proportionally"), this);
  CheckBox3 = new QCheckBox(QStringLiteral("Clear out all existing tempos"), this);
  int y = top + 30;
  for (auto [box, name] : {std::pair{CheckBox1, "CheckBox1"}, std::pair{CheckBox2, "CheckBox2"},
                           std::pair{CheckBox3, "CheckBox3"}}) {
    box->setObjectName(QString::fromUtf8(name));
    box->setGeometry(12, y, 260, 20);
    y += 22;
  }
  // The boxes get their kept states before the toggled links are connected, so restoring one
  // cannot switch another.
  CheckBox1->setChecked(TempoDlgs.TempoStretchAudio);
  CheckBox2->setChecked(TempoDlgs.TempoAdjustProportionally);
  CheckBox3->setChecked(TempoDlgs.TempoClearOthers);
  CheckBox1->setEnabled(anyAudio);
  // New events have no use for the boxes; clearing the other tempos is
  // offered only where the song's tempo is set (the main window's tempo).
  CheckBox1->setVisible(!newEvent);
  CheckBox2->setVisible(!newEvent);
  CheckBox3->setVisible(!newEvent && offerClear);
  // Accepts null because a lookup by tag may find no control.
  const auto hint = [](QWidget* w, const std::string& text) {
    if (w) w->setToolTip(QString::fromStdString(text));
  };
  hint(FindComponentByTag(this, 204), PSHint(4981));
  for (int tag : {205, 207, 209}) hint(FindComponentByTag(this, tag), PSHint(4981));
  hint(tempoStat, PSHint(4982));
  hint(MemoID107, PSHint(4982));
  hint(CheckBox1, PSHint(5127));
  hint(CheckBox2, PSHint(5128));
  hint(CheckBox3, PS(6135));
  // Without LanguageDLL the English captions set above stay.
  if (LanguageDLL) {
    SetCaptionByTag(this, 106, MsgText(863));
    CheckBox1->setText(QString::fromStdString(PS(5191)));
    CheckBox2->setText(QString::fromStdString(PS(5192)));
    CheckBox3->setText(QString::fromStdString(PS(6134)));
  }
  // Linked boxes: stretching always adjusts all tempos proportionally.
  connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) {
    // Ticking CheckBox2 normally clears CheckBox3 through its own link. It is cleared here as well
    // because a box that is already ticked sends no toggled signal.
    if (on) {
      CheckBox2->setChecked(true);
      CheckBox3->setChecked(false);
    }
  });
  // Switching this box off takes stretching off too, since that cannot stand without it. The chain
  // ends there: the link of CheckBox1 does nothing when it is unticked.
  connect(CheckBox2, &QCheckBox::toggled, this, [this](bool on) {
    if (on) CheckBox3->setChecked(false);
    else CheckBox1->setChecked(false);
  });
  connect(CheckBox3, &QCheckBox::toggled, this, [this](bool on) {
    if (on) {
      CheckBox1->setChecked(false);
      CheckBox2->setChecked(false);
    }
  });
  // Without tempo variables the entry starts at 120.
  Tempo = Song.TempoVars ? Song.TempoVars->BPM : 120.0;
  MemoID107->setText(QString::number(Tempo, 'f', 10));
  // The ten decimals are wider than the field: it shows the whole number first.
  MemoID107->setCursorPosition(0);
  // For a new event the boxes are hidden and take no room: the buttons sit at 44 + 34 = 78.
  // Otherwise the three rows bring y from 38 to 104 and the buttons to 110.
  const int buttonsY = newEvent ? top + 34 : y + 6;
  Buttons(this, buttonsY);
  setFixedSize(std::max(FromPanel()->width() + 16, 290), buttonsY + 35);
}

void TTEMPOEVENT::accept() {
  int32_t err = 0;
  // Takes 8 to 2000. On an error the dialog stays open with the entry focused and Tempo keeps its
  // former value.
  const double t = GetEditReal(MemoID107, err, 8, 2000, Tempo);
  if (err != 0) {
    MemoID107->setFocus();
    return;
  }
  // The position is checked only for a new event; otherwise its panel is hidden. This comes before
  // anything is stored.
  if (NewEvent && !ValidateFrom()) return;
  Tempo = t;
  TempoDlgs.TempoStretchAudio = CheckBox1->isChecked();
  TempoDlgs.TempoAdjustProportionally = CheckBox2->isChecked();
  TempoDlgs.TempoClearOthers = CheckBox3->isChecked();
  TMyForm2::accept();
}

TFILLTEMPO::TFILLTEMPO(QWidget* owner) : TMyForm(owner) {
  setObjectName(QStringLiteral("FILLTEMPO"));
  setWindowTitle(QString::fromStdString(PS(1272)));
  setProperty("helpContext", kTempoHelp);
  QLabel* startValue = Label(this, "StartValue", QStringLiteral("&Start Value:"), 147, 12, 8);
  MemoID101 = Entry(this, "MemoID101", 101, 110, 8);
  startValue->setBuddy(MemoID101);
  QLabel* endValue = Label(this, "EndValue", QStringLiteral("&End Value:"), 148, 12, 36);
  MemoID102 = Entry(this, "MemoID102", 102, 110, 36);
  endValue->setBuddy(MemoID102);
  MemoID101->setText(QString::number(TempoDlgs.FillStartTempo));
  MemoID102->setText(QString::number(TempoDlgs.FillEndTempo));
  for (QWidget* w : {static_cast<QWidget*>(startValue), static_cast<QWidget*>(endValue),
                     static_cast<QWidget*>(MemoID101), static_cast<QWidget*>(MemoID102)})
    w->setToolTip(QString::fromStdString(PSHint(4983)));
  RangePanel()->move(8, 68);
  SetRangeHints(4984);
  if (LanguageDLL) {
    SetCaptionByTag(this, 147, MsgText(147));
    SetCaptionByTag(this, 148, MsgText(148));
    SetCaptionByTag(this, 204, MsgText(70));
    SetCaptionByTag(this, 210, MsgText(71));
  }
  // The buttons follow the range panel's height, so the form adapts when that panel changes size.
  const int buttonsY = 68 + RangePanel()->height() + 8;
  Buttons(this, buttonsY);
  setFixedSize(std::max(RangePanel()->width() + 16, 290), buttonsY + 35);
}

void TFILLTEMPO::accept() {
  int32_t err = 0;
  const int32_t start = GetIntByTag(this, 101, 1, 500, err, TempoDlgs.FillStartTempo);
  if (err != 0) return;
  const int32_t end = GetIntByTag(this, 102, 1, 500, err, TempoDlgs.FillEndTempo);
  if (err != 0) return;
  if (!ValidateFromThru()) return;
  // Tested after ValidateFromThru has accepted both ends. Equal ends pass: 960 to 960 is allowed,
  // 960 to 959 is not.
  if (DialogThru < DialogFrom) {
    ErrorMessageBox(PS(300));
    return;
  }
  TempoDlgs.FillStartTempo = start;
  TempoDlgs.FillEndTempo = end;
  FillFrom = DialogFrom;
  FillThru = DialogThru;
  TMyForm::accept();
}

// On Cancel the caller's variables are left alone. For a new event the boxes are hidden but still
// carry the states from TempoDlgs, and those are what the caller gets back.
bool RunTempoChangeDialog(bool newEvent, double& tempo, bool& stretchAudio, bool& adjustAll) {
  TTEMPOEVENT d(MainFormWidget(), ShowSMPTE, newEvent, AnyAudio());
  if (RunModal(&d) != QDialog::Accepted) return false;
  tempo = d.Tempo;
  stretchAudio = d.CheckBox1->isChecked();
  adjustAll = d.CheckBox2->isChecked();
  return true;
}

// Cancel returns the tempo read before the dialog opened, so a caller cannot tell it from OK with
// the value unchanged. The box choices are not returned; accept leaves them in TempoDlgs.
double RunTempoEventDialog() {
  const double current = Song.TempoVars ? Song.TempoVars->BPM : 120.0;
  TTEMPOEVENT d(MainFormWidget(), ShowSMPTE, false, AnyAudio(), true);
  d.setWindowTitle(QString::fromStdString(PS(862)));
  // Replaces the help context the constructor has set.
  d.setProperty("helpContext", 49211);
  // Places the dialog near the mouse, measured from the main window and held at 0 or more: a
  // cursor at 500 with the window at 100 gives 300.
  if (QWidget* main = MainFormWidget()) d.move(std::max(0, QCursor::pos().x() - main->x() - 100), d.y());
  if (RunModal(&d) != QDialog::Accepted) return current;
  return d.Tempo;
}

bool RunFillTempoDialog(int32_t& from, int32_t& thru, int32_t& startTempo, int32_t& endTempo) {
  TFILLTEMPO d(MainFormWidget());
  if (RunModal(&d) != QDialog::Accepted) return false;
  // Both results come from globals that accept has just written, so they must be read before
  // another fill dialog is run.
  from = FillFrom;
  thru = FillThru;
  startTempo = TempoDlgs.FillStartTempo;
  endTempo = TempoDlgs.FillEndTempo;
  return true;
}

}  // namespace vx

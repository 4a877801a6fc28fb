/*
 * Builds the dialog that fills a bar range of one track with a drum pattern, and runs it modally.
 * The constructor seeds the memos and the pattern list from shared globals, and both ways of
 * picking a pattern write the choice to CurrentDrumPattern and the ini settings at once, so Cancel
 * does not undo it. The typed track and bars are read in done, which starts the fill and decides
 * whether the dialog may close.
 */
#include "views/midi/ui/fill_track_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "core/typed_input.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/file_dialogs.h"
#include "core/ui/modal_run.h"
#include "settings/ini_settings.h"
#include "settings/ini_variables.h"
#include "song/shared_globals.h"
#include "views/midi/drum_fill.h"
#include "views/midi/drum_grid.h"

namespace vx {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Without a slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole string comes
// back.
std::string BaseName(const std::string& p) { return p.substr(p.find_last_of('/') + 1); }

// Entering a memo, by the keys or the mouse, selects its text.
class TSelectOnEnter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* o, QEvent* e) override {
    // The selection waits for the event loop because a mouse press that brings the focus would
    // place the cursor afterwards and clear it. The edit is the timer's context, so nothing runs
    // once it is destroyed.
    if (e->type() == QEvent::FocusIn)
      if (auto* edit = qobject_cast<QLineEdit*>(o)) QTimer::singleShot(0, edit, [edit] { edit->selectAll(); });
    return false;
  }
};

// A memo with its label; both take the hint.
QLineEdit* Memo(QDialog* d, const char* name, const std::string& label, int y, int value, int hint) {
  auto* l = new QLabel(Q(label), d);
  l->setGeometry(12, y + 2, 100, 20);
  auto* e = new QLineEdit(QString::number(value), d);
  e->setObjectName(QString::fromLatin1(name));
  e->setGeometry(116, y, 60, 22);
  l->setBuddy(e);
  l->setToolTip(Q(PSHint(hint)));
  e->setToolTip(l->toolTip());
  e->installEventFilter(d->findChild<TSelectOnEnter*>());
  return e;
}

}  // namespace

TFillTrackWithDP::TFillTrackWithDP(QWidget* owner) : QDialog(owner) {
  setObjectName("FILLTRACKWITHDP");
  setWindowTitle(Q(PS(149)));
  // Created before the first Memo call, which fetches it with findChild to install it on the edit.
  // The class has no meta object of its own, so it must stay the dialog's first child to be the
  // one found.
  new TSelectOnEnter(this);
  MemoID102 = Memo(this, "MemoID102", PS(151), 12, Song.TrackVars ? Song.TrackVars->CurrentTrack : 1, 4457);
  // Bars are stored without BarNumberOffset and shown with it: with an offset of 2, stored bar 5
  // reads 7.
  MemoID103 = Memo(this, "MemoID103", PS(152), 40, FillFromBar + BarNumberOffset, 4458);
  MemoID104 = Memo(this, "MemoID104", PS(153), 68, FillThruBar + BarNumberOffset, 4458);
  SelectPattern = new QPushButton(Q(PS(150)) + "...", this);
  SelectPattern->setObjectName("SelectPattern");
  SelectPattern->setGeometry(200, 10, 150, 25);
  SelectPattern->setToolTip(Q(PSHint(4454)));
  Panel1 = new QLabel(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFrameShape(QFrame::Panel);
  Panel1->setFrameShadow(QFrame::Sunken);
  Panel1->setGeometry(200, 40, 200, 22);
  Panel1->setToolTip(Q(PSHint(4455)));
  auto* listLabel = new QLabel(Q(PS(3934)), this);
  listLabel->setObjectName("Label1");
  listLabel->setGeometry(200, 68, 200, 18);
  listLabel->setToolTip(Q(PSHint(4456)));
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox1->setGeometry(200, 88, 200, 22);
  ComboBox1->setToolTip(Q(PSHint(4456)));
  if (CurrentDrumPattern.empty()) CurrentDrumPattern = DrumPatternFolder() + kDefaultDrumPatternName;
  SetPatternName();
  for (const std::string& p : DrumGridVars.DrumPatternList) ComboBox1->addItem(Q(BaseName(p)));
  // The list index counts from 1 and the combo from 0; a result of 0 becomes -1, which selects
  // nothing.
  ComboBox1->setCurrentIndex(DrumListIndexOf(CurrentDrumPattern, false) - 1);
  connect(SelectPattern, &QPushButton::clicked, this, [this] { SelectPatternClick(); });
  // The activated signal comes from user choices only, so setting the index in code does not write
  // the settings again.
  connect(ComboBox1, QOverload<int>::of(&QComboBox::activated), this, [this](int i) {
    if (DrumGridVars.DrumPatternList.empty() || i < 0 || i >= static_cast<int>(DrumGridVars.DrumPatternList.size())) return;
    CurrentDrumPattern = DrumGridVars.DrumPatternList[i];
    WriteIniSettings();
    SetPatternName();
  });
  resize(420, AddOkCancelHelpRow(this, 120));
}

void TFillTrackWithDP::SetPatternName() {
  FileName = CurrentDrumPattern;
  if (!FileName.empty()) Panel1->setText(Q(BaseName(FileName)));
}

void TFillTrackWithDP::SelectPatternClick() {
  const std::string filter = ("*.DP;*.DG|*.DP;*.DG|" + PS(970) + " (.DP)|*.DP|" + PS(1111) + " (.DG)|*.DG|").substr(0, 100);
  std::string chosen;
  const std::string name = OpenFileDialogEx("DP", filter, PS(972), chosen, this);
  if (!name.empty()) {
    CurrentDrumPattern = name;
    WriteIniSettings();
  }
  SetPatternName();
  ComboBox1->setCurrentIndex(DrumListIndexOf(CurrentDrumPattern, false) - 1);
}

// OK and Cancel both end here. A memo that fails its range check returns without closing, and the
// later memos are not read.
void TFillTrackWithDP::done(int r) {
  if (r != QDialog::Accepted) return QDialog::done(r);
  int from = FillFromBar + BarNumberOffset, thru = FillThruBar + BarNumberOffset, track = 1;
  if (!ReadEditInRange(MemoID103, BarNumberOffset + 1, BarNumberOffset + 32766, from) ||
      !ReadEditInRange(MemoID104, BarNumberOffset + 1, BarNumberOffset + 32766, thru) ||
      !ReadEditInRange(MemoID102, 1, 48, track))
    return;
  // The bars are stored before the fill runs, so they are remembered even when it answers
  // KeepOpen.
  FillFromBar = static_cast<uint16_t>(from - BarNumberOffset);
  FillThruBar = static_cast<uint16_t>(thru - BarNumberOffset);
  if (FillTrackWithDrumPattern(track, FillFromBar, FillThruBar) == TFillOutcome::KeepOpen) return;
  QDialog::done(r);
}

void RunFillTrackDialog(QWidget* owner) {
  // The list is loaded first because the constructor copies it into the combo only once.
  LoadDrumPatternList(false);
  TFillTrackWithDP d(owner);
  RunModal(&d);
}

}  // namespace vx

/*
 * Lays out a range-transform dialog from the top down and runs the edit that follows it. Row
 * methods place a control at the running height y_ and move y_ on; between BeginGroup and EndGroup
 * the rows become children of the group box, so their positions are counted from its top.
 * FinishLayout must come last, since it puts the range panel and buttons under the rows and fixes
 * the size from the final y_. RunRangeWorker saves an undo level before the worker may touch the
 * song.
 */
#include "editing/ui/transform_form.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "core/dialog_globals.h"
#include "core/input_state.h"
#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "core/ui/select_all_on_enter.h"
#include "audiowork/editing/audio_undo.h"
#include "core/window_handles.h"
#include "editing/range_helpers.h"
#include "editing/ui/data_filter_dialog.h"
#include "editing/undo_history.h"
#include "song/event_list.h"
#include "song/shared_globals.h"

namespace vx {

namespace {

constexpr int kLabelW = 150, kFieldW = 60, kRowH = 24, kFormW = 300;

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

TTransformForm::TTransformForm(QWidget* owner, const char* objectName, const std::string& caption, int helpContext)
    : TMyForm(owner) {
  setObjectName(QString::fromUtf8(objectName));
  setWindowTitle(Q(caption));
  setProperty("helpContext", helpContext);
  SetRangeHints();
  for (int i = 0; i < 3; ++i) {
    if (QWidget* f = FindComponentByTag(this, 205 + 2 * i)) SelectAllOnEnter(f);
    if (QWidget* t = FindComponentByTag(this, 211 + 2 * i)) SelectAllOnEnter(t);
  }
}

void TTransformForm::Translate(int captionId, std::initializer_list<std::pair<int, int>> tagIds,
                               std::initializer_list<std::pair<const char*, int>> nameIds) {
  // Without a language module the captions given at construction stay as they are.
  if (!LanguageDLL) return;
  setWindowTitle(Q(PS(captionId)));
  for (auto [tag, id] : tagIds) SetCaptionByTag(this, tag, PS(id));
  for (auto [name, id] : nameIds)
    if (QWidget* w = FindComponentByName(this, name)) {
      if (auto* l = qobject_cast<QLabel*>(w)) l->setText(Q(PS(id)));
      else if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(Q(PS(id)));
      else if (auto* g = qobject_cast<QGroupBox*>(w)) g->setTitle(Q(PS(id)));
    }
}

QWidget* TTransformForm::RowParent() const { return group_ ? static_cast<QWidget*>(group_) : const_cast<TTransformForm*>(this); }

QLabel* TTransformForm::AddLabel(const char* name, const std::string& caption, int tag) {
  auto* l = new QLabel(Q(caption), RowParent());
  l->setObjectName(QString::fromUtf8(name));
  if (tag) SetTag(l, tag);
  const int x = group_ ? 8 : 12;
  // y_ counts in form coordinates, while a child of the group box is placed from the box's own
  // corner, hence the subtraction. y_ is left alone so that the field can share the row.
  l->setGeometry(x, (group_ ? y_ - groupTop_ : y_) + 3, kLabelW, 18);
  return l;
}

QLineEdit* TTransformForm::AddNumber(const char* labelName, const std::string& caption, int labelTag,
                                     const char* memoName, int tag, const QString& value) {
  QLabel* l = AddLabel(labelName, caption, labelTag);
  auto* e = new QLineEdit(value, RowParent());
  e->setObjectName(QString::fromUtf8(memoName));
  if (tag) SetTag(e, tag);
  e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  e->setGeometry(l->x() + kLabelW + 8, group_ ? y_ - groupTop_ : y_, kFieldW, 21);
  SelectAllOnEnter(e);
  l->setBuddy(e);
  y_ += kRowH;
  return e;
}

QCheckBox* TTransformForm::AddCheck(const char* name, const std::string& caption, int tag, bool checked) {
  auto* c = new QCheckBox(Q(caption), RowParent());
  c->setObjectName(QString::fromUtf8(name));
  if (tag) SetTag(c, tag);
  c->setChecked(checked);
  c->setGeometry(group_ ? 8 : 12, group_ ? y_ - groupTop_ : y_, kFormW - 40, 20);
  y_ += kRowH;
  return c;
}

QComboBox* TTransformForm::AddCombo(const char* labelName, const std::string& caption, int labelTag,
                                    const char* name, int tag) {
  QLabel* l = AddLabel(labelName, caption, labelTag);
  auto* c = new QComboBox(RowParent());
  c->setObjectName(QString::fromUtf8(name));
  if (tag) SetTag(c, tag);
  c->setGeometry(l->x() + kLabelW + 8 - 40, group_ ? y_ - groupTop_ : y_, kFieldW + 60, 22);
  l->setBuddy(c);
  y_ += kRowH + 2;
  return c;
}

QGroupBox* TTransformForm::BeginGroup(const char* name, const std::string& caption, int tag) {
  group_ = new QGroupBox(Q(caption), this);
  group_->setObjectName(QString::fromUtf8(name));
  if (tag) SetTag(group_, tag);
  // The box gets its geometry only in EndGroup, when its height is known. With y_ at 8, groupTop_
  // is 8 and y_ becomes 28, so the first row sits 20 below the box's top, clear of the title.
  groupTop_ = y_;
  y_ += 20;
  return group_;
}

QRadioButton* TTransformForm::AddRadio(const char* name, const std::string& caption, int tag, bool checked) {
  auto* r = new QRadioButton(Q(caption), RowParent());
  r->setObjectName(QString::fromUtf8(name));
  if (tag) SetTag(r, tag);
  r->setChecked(checked);
  // Needs an open group, as the position is always relative to groupTop_. Radio buttons with the
  // same parent exclude each other, so each set needs a group of its own.
  r->setGeometry(8, y_ - groupTop_, kFormW - 50, 20);
  y_ += 22;
  return r;
}

void TTransformForm::EndGroup() {
  if (!group_) return;
  // Two radio rows after a group begun at 8 bring y_ to 72: the box is 72 - 8 + 6 = 70 high and
  // ends at 78, and the next row starts at 84.
  group_->setGeometry(8, groupTop_, kFormW - 16, y_ - groupTop_ + 6);
  y_ += 12;
  group_ = nullptr;
}

void TTransformForm::FinishLayout(bool withRange) {
  if (withRange) {
    RangePanel()->move(8, y_ + 4);
    y_ += RangePanel()->height() + 12;
  } else {
    RangePanel()->hide();
  }
  const TOkCancelHelpButtons buttons =
      PlaceOkCancelHelpButtons(this, {"OK", "Cancel", "Help"}, QStringLiteral("&Help"), 20, y_, 75, 85);
  OK = buttons.OK;
  Cancel = buttons.Cancel;
  Help = buttons.Help;
  // Qt makes push buttons in a dialog auto-default, and Enter would then press the one with the
  // focus.
  for (QPushButton* b : {OK, Cancel, Help}) b->setAutoDefault(false);
  TranslateOKCancelHelp(this);
  setFixedSize(std::max(kFormW, RangePanel()->width() + 16), y_ + 35);
}

bool TTransformForm::ReadRange() {
  if (!ValidateFromThru()) return false;
  return CheckThruNotLessThanFrom(DialogFrom, DialogThru);
}

bool TTransformForm::ReadNumber(int tag, int32_t minimum, int32_t maximum, int32_t& value) {
  int32_t err = 0;
  const int32_t v = GetIntByTag(this, tag, minimum, maximum, err, value);
  if (err != 0) return false;
  value = v;
  return true;
}

bool ShowRangeDialog(TMyForm& dialog) { return RunModal(&dialog) == QDialog::Accepted; }

bool RunRangeWorker(const TRangeCommand& command, const std::function<void()>& worker) {
  // The filter comes before the undo level, so cancelling it leaves the undo history untouched.
  if (command.UseFilter && !RunDataFilterDialog(command.FilterHelpContext, false)) return false;
  ChangeCursor(IDC_WAIT);
  // True here means the edit may go on, which includes the cases where no level was kept: no undo
  // history exists, or the user agreed to go on without Undo.
  if (!AddUndoLevel(command.UndoCode, command.SaveAll, command.UndoTrack)) {
    ChangeCursor(IDC_ARROW);
    return false;
  }
  if (command.SaveSelectedAudio && !SaveAudioTracksUndo(false, true, true)) {
    // The level added above has to go again, because the worker will not run and Undo would offer
    // an edit that never happened.
    if (AudioUndoHooks.TakeBackFailedLevel) AudioUndoHooks.TakeBackFailedLevel();
    ChangeCursor(IDC_ARROW);
    return false;
  }
  worker();
  ChangeCursor(IDC_ARROW);
  ChaseAllTracks(Song.TimeVars->CurrentTick.load());
  PostMessage(MainWindowHandle, WM_USER + 10, 1, 0);
  return true;
}

bool TransportClockRunning() { return Song.Switches && Song.Switches->ClockRunning.load(); }

}  // namespace vx

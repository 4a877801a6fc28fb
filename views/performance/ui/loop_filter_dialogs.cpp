/*
 * Builds the two dialogs in code and carries their values to and from the program's state. The
 * loop dialog edits a copy: its constructor fills the boxes, OK runs through done() to Accept(),
 * which checks the bars and commits to Result, and RunEndlessLoopDialog hands Result back to the
 * caller. The record filter keeps no copy: it reads the shared record switches when built and
 * writes them straight back in Store() before it closes.
 */
#include "views/performance/ui/loop_filter_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/message_catalogue.h"
#include "core/ui/controls/value_edit_dialog.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "core/ui/select_all_on_enter.h"
#include "core/ui/vx_form.h"
#include "song/shared_globals.h"

namespace vx {

namespace {

QPushButton* Button(QDialog* d, const char* name, const QString& text, int tag) {
  auto* b = new QPushButton(text, d);
  b->setObjectName(QString::fromLatin1(name));
  SetTag(b, tag);
  return b;
}

// OK, Cancel and Help side by side in one row of the dialog's grid.
void AddButtonRow(QDialog* d, QGridLayout* grid, int row, QPushButton*& ok, QPushButton*& cancel, QPushButton*& help) {
  ok = Button(d, "OK", QObject::tr("OK"), 1);
  ok->setDefault(true);
  cancel = Button(d, "Cancel", QObject::tr("Cancel"), 2);
  help = Button(d, "Help", QObject::tr("Help"), 3);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {ok, cancel, help}) buttons->addWidget(b);
  grid->addLayout(buttons, row, 0, 1, 2);
  // Help is wired here since it acts alike in both dialogs; OK and Cancel are left to the
  // constructors, because the record filter has to store its boxes first.
  QObject::connect(help, &QPushButton::clicked, d, [d] { ShowNoHelp(d); });
  TranslateOKCancelHelp(d);
}

}  // namespace

TEndlessLoopDlg::TEndlessLoopDlg(QWidget* owner, const TEndlessLoopSettings& s, int barOffset)
    : QDialog(owner), Result(s), offset_(barOffset) {
  setObjectName(QStringLiteral("TEndlessLoopDlg"));
  setProperty("helpContext", 49253);
  setWindowTitle(LanguageCaption(129, "Endless Loop"));
  auto* grid = new QGridLayout(this);
  Enabled = new QCheckBox(LanguageCaption(130, "&Enabled"), this);
  Enabled->setObjectName(QStringLiteral("Enabled"));
  Enabled->setToolTip(QString::fromStdString(PS(4560)));
  Enabled->setChecked(s.On);
  // The boxes show the stored bar plus the offset, and Accept() takes the offset off again: stored
  // bar 1 with an offset of 4 appears as 5.
  MemoID102 = new QLineEdit(QString::number(s.FromBar + barOffset), this);
  MemoID102->setObjectName(QStringLiteral("MemoID102"));
  MemoID103 = new QLineEdit(QString::number(s.ThruBar + barOffset), this);
  MemoID103->setObjectName(QStringLiteral("MemoID103"));
  for (QLineEdit* e : {MemoID102, MemoID103}) {
    e->setToolTip(QString::fromStdString(PS(4562)));
    // Entering a bar box selects its number, so typing replaces it.
    SelectAllOnEnter(e);
  }
  auto* group = new QGroupBox(this);
  auto* gg = new QGridLayout(group);
  LoopTypeCombo = new QComboBox(group);
  LoopTypeCombo->setObjectName(QStringLiteral("LoopTypeCombo"));
  LoopTypeCombo->setToolTip(QString::fromStdString(PS(4561)));
  for (int id : {1856, 1857, 1858, 1859}) LoopTypeCombo->addItem(QString::fromStdString(PS(id)));
  // The list index is the stored LoopType, so the four texts must stay in the order of its values
  // 0 to 3. A value outside that range selects the first entry.
  LoopTypeCombo->setCurrentIndex(s.LoopType >= 0 && s.LoopType <= 3 ? s.LoopType : 0);
  gg->addWidget(new QLabel(QString::fromStdString(PS(2123)), group), 0, 0);
  gg->addWidget(LoopTypeCombo, 0, 1);
  grid->addWidget(Enabled, 0, 0, 1, 2);
  // The labels' "&" marks the key that moves to their box.
  auto* fromLabel = new QLabel(LanguageCaption(131, "&From Bar:"), this);
  fromLabel->setBuddy(MemoID102);
  auto* thruLabel = new QLabel(LanguageCaption(132, "&Thru Bar:"), this);
  thruLabel->setBuddy(MemoID103);
  grid->addWidget(fromLabel, 1, 0);
  grid->addWidget(MemoID102, 1, 1);
  grid->addWidget(thruLabel, 2, 0);
  grid->addWidget(MemoID103, 2, 1);
  grid->addWidget(group, 3, 0, 1, 2);
  AddButtonRow(this, grid, 4, OK, Cancel, Help);
  QObject::connect(OK, &QPushButton::clicked, this, &QDialog::accept);
  QObject::connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Collects the boxes in a copy and assigns Result last, so a refused entry leaves Result
// untouched.
bool TEndlessLoopDlg::Accept() {
  TEndlessLoopSettings r = Result;
  r.On = Enabled->isChecked();
  // A bad bar: the range message of the dialogs' number check, its box selected.
  const auto read = [this](QLineEdit* e, int& out) {
    int v = 0;
    // Both limits are in displayed numbers. With an offset of 4 the lower limit is 5, which is
    // stored as bar 1; the offset does not raise the upper limit of 32766.
    if (!ReadValueEdit(this, e, offset_ + 1, 32766, v)) return false;
    out = v - offset_;
    return true;
  };
  if (!read(MemoID102, r.FromBar) || !read(MemoID103, r.ThruBar)) return false;
  // Equal bars pass and make a loop of one bar. The order is checked whatever the loop type or the
  // Enabled box says.
  if (r.ThruBar < r.FromBar) {
    ErrorMessageBox(PS(471));
    return false;
  }
  r.LoopType = LoopTypeCombo->currentIndex();
  Result = r;
  return true;
}

// QDialog's accept() and reject() both end here. Returning without the base call keeps the dialog
// open after a failed check; Cancel skips the check, so bad numbers cannot hold the dialog open.
void TEndlessLoopDlg::done(int r) {
  if (r == QDialog::Accepted && !Accept()) return;
  QDialog::done(r);
}

bool RunEndlessLoopDialog(QWidget* owner, TEndlessLoopSettings& s, int barOffset) {
  TEndlessLoopDlg dlg(owner, s, barOffset);
  if (RunModal(&dlg) != QDialog::Accepted) return false;
  s = dlg.Result;
  return true;
}

TRecordFilterDlg::TRecordFilterDlg(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("TRecordFilterDlg"));
  setProperty("helpContext", 49276);
  setWindowTitle(LanguageCaption(1026, "Record Filter"));
  auto* grid = new QGridLayout(this);
  auto* channels = new QGroupBox(LanguageCaption(1027, "Record Channels:"), this);
  channels->setToolTip(QString::fromStdString(PS(4829)));
  auto* cg = new QGridLayout(channels);
  for (int c = 0; c < 16; ++c) {
    auto* b = new QCheckBox(LanguageDLL ? QString::fromStdString(PS(1029 + c)) : QObject::tr("Channel %1").arg(c + 1), channels);
    b->setObjectName(QStringLiteral("Channel%1").arg(c + 1));
    b->setToolTip(QString::fromStdString(PS(4830)));
    b->setChecked(Song.Switches && Song.Switches->RecordChannels[c].load());
    Channels[static_cast<size_t>(c)] = b;
    // Two columns of eight: channel 9 has c = 8 and lands in row 0 of column 1.
    cg->addWidget(b, c % 8, c / 8);
  }
  grid->addWidget(channels, 0, 0);
  auto* events = new QGroupBox(LanguageCaption(1028, "Record Events:"), this);
  events->setToolTip(QString::fromStdString(PS(4831)));
  auto* eg = new QGridLayout(events);
  // The index is the slot in RecordKinds and, less one, the row in the group. It starts at 1
  // because slot 0 has no box of its own; Store() relies on the same numbering.
  const auto kind = [&](const char* name, const QString& text, int index, int hint) {
    auto* b = new QCheckBox(text, events);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(QString::fromStdString(PS(hint)));
    b->setChecked(Song.Switches && Song.Switches->RecordKinds[index].load());
    eg->addWidget(b, index - 1, 0);
    return b;
  };
  Note = kind("Note", LanguageCaption(1045, "Note"), 1, 4832);
  KeyAft = kind("KeyAft", LanguageCaption(1046, "Key Aft."), 2, 4833);
  Control = kind("Control", LanguageCaption(1047, "Control"), 3, 4834);
  pProg = kind("pProg", LanguageCaption(1048, "Prog"), 4, 4835);
  ChannelAft = kind("ChannelAft", LanguageCaption(1049, "Channel Aft."), 5, 4836);
  Wheel = kind("Wheel", LanguageCaption(1050, "Wheel"), 6, 4837);
  grid->addWidget(events, 0, 1);
  AddButtonRow(this, grid, 1, OK, Cancel, Help);
  // The switches are written here, not in a done() override, so closing the dialog by another way
  // than this button stores nothing.
  QObject::connect(OK, &QPushButton::clicked, this, [this] {
    Store();
    accept();
  });
  QObject::connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TRecordFilterDlg::Store() const {
  if (!Song.Switches) return;
  for (int c = 0; c < 16; ++c) Song.Switches->RecordChannels[c].store(Channels[static_cast<size_t>(c)]->isChecked());
  // Position k feeds slot k, so this order must match the indexes given to kind(): KeyAft was read
  // from slot 2 and stands third. Note fills slots 0 and 1.
  const QCheckBox* kinds[7] = {Note, Note, KeyAft, Control, pProg, ChannelAft, Wheel};
  // Note-offs follow the note box.
  for (int k = 0; k < 7; ++k) Song.Switches->RecordKinds[k].store(kinds[k]->isChecked());
}

// The result tells just that OK was pressed; the switches have been changed by then.
bool RunRecordFilterDialog(QWidget* owner) {
  TRecordFilterDlg dlg(owner);
  return RunModal(&dlg) == QDialog::Accepted;
}

}  // namespace vx

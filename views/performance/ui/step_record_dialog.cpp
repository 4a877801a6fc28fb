/*
 * Records MIDI input step by step into a buffer and merges it into a track when the user accepts.
 * RunStepRecord checks the track, raises Song.Switches->StepRecording and runs the dialog. Input
 * arrives as song notices, goes through StepRecordInput into recorder_, and moves
 * Song.TimeVars->CurrentTick on when the recorder asks for it. The chosen step, duration, dotting
 * and auto advance live in the shared StepRec, so they outlast the dialog, while stepTicks_ and
 * recorder_ hold the values derived from them. The pending chord must be merged with MergeChain
 * before the recorded events are stored.
 */
#include "views/performance/ui/step_record_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "core/dialog_globals.h"
#include "core/memory.h"
#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "core/ui/vx_form.h"
#include "editing/ui/entry_dialogs.h"
#include "song/event_list.h"
#include "song/shared_globals.h"
#include "song/smpte_time.h"

namespace vx {

TSTEPRECORD* TSTEPRECORD::Instance = nullptr;
std::function<void()> TSTEPRECORD::PositionMoved;

namespace {

// Falls back to 120 ticks per quarter when there is no tempo record or its PPQ is not positive, so
// the step and duration sums never start from zero.
int32_t Ppq() { return Song.TempoVars && Song.TempoVars->PPQ > 0 ? Song.TempoVars->PPQ : 120; }

// The order is fixed by two numberings: entry i belongs to tag kFirstStepTag + i and to language
// text 831 + i. Moving an entry would put the wrong caption on a step size.
const char* const kStepCaptions[10] = {"&Whole",     "&Half",           "&Quarter",          "&4: Quarter Triplet",
                                       "&Eighth",    "&8: Eighth Triplet", "&Sixteenth",     "&6: Sixteenth Triplet",
                                       "&Thirty-second", "&3: Thirty-second Triplet"};
// Follows the duration tags and language texts 843 to 853 in the same way. The last entry is the
// duration that depends on the step size.
const char* const kDurationCaptions[11] = {"Whole",     "Half",           "Quarter",       "Quarter Triplet",
                                           "Eighth",    "Eighth Triplet", "Sixteenth",     "Sixteenth Triplet",
                                           "Thirty-second", "Thirty-second Triplet", "Step Si&ze - 1"};

}  // namespace

TSTEPRECORD::TSTEPRECORD(QWidget* owner) : QDialog(owner) {
  Instance = this;
  // The subscription is a member, so input reaches this dialog for as long as it exists. Notices
  // of other kinds are ignored.
  Notices = TSongNoticeSubscription([this](const TSongNotice& n) {
    if (n.Kind == kNoticeStepRecordInput) StepRecordInput(static_cast<uint32_t>(n.A));
  });
  setObjectName(QStringLiteral("TSTEPRECORD"));
  setProperty("helpContext", 49202);
  setWindowTitle(LanguageCaption(829, "Step Record"));
  auto* grid = new QGridLayout(this);
  auto* steps = new QGroupBox(LanguageCaption(830, "Step si&ze"), this);
  steps->setToolTip(QString::fromStdString(PS(4939)));
  auto* sg = new QGridLayout(steps);
  for (int i = 0; i < 10; ++i) {
    auto* b = new QRadioButton(LanguageCaption(831 + i, kStepCaptions[i]), steps);
    b->setObjectName(QStringLiteral("Step%1").arg(kFirstStepTag + i));
    b->setToolTip(QString::fromStdString(PS(4939)));
    StepButtons[static_cast<size_t>(i)] = b;
    sg->addWidget(b, i % 5, i / 5);
    // Connected to clicked and not to toggled: setChecked, used below and in ChangeStepVal, emits
    // no clicked, so checking a button from code does not call back here.
    QObject::connect(b, &QRadioButton::clicked, this, [this, i] { ChangeStepVal(kFirstStepTag + i); });
  }
  DottedStep = new QCheckBox(LanguageCaption(841, "&Dotted Step"), steps);
  DottedStep->setObjectName(QStringLiteral("DottedStep"));
  DottedStep->setToolTip(QString::fromStdString(PS(4942)));
  sg->addWidget(DottedStep, 5, 0);
  grid->addWidget(steps, 0, 0);
  auto* durations = new QGroupBox(LanguageCaption(842, "&Duration"), this);
  durations->setToolTip(QString::fromStdString(PS(4940)));
  auto* dg = new QGridLayout(durations);
  for (int i = 0; i < 11; ++i) {
    // Radio buttons exclude one another within one parent. Having the durations as their own group
    // box keeps their choice independent of the step size.
    auto* b = new QRadioButton(LanguageCaption(843 + i, kDurationCaptions[i]), durations);
    b->setObjectName(QStringLiteral("Duration%1").arg(kFirstDurationTag + i));
    b->setToolTip(QString::fromStdString(PS(i == 10 ? 4941 : 4940)));
    DurationButtons[static_cast<size_t>(i)] = b;
    dg->addWidget(b, i % 6, i / 6);
    QObject::connect(b, &QRadioButton::clicked, this, [this, i] { ChangeDurVal(kFirstDurationTag + i); });
  }
  grid->addWidget(durations, 0, 1);
  BackupButton = new QPushButton(LanguageCaption(855, "<   &Back up"), this);
  BackupButton->setObjectName(QStringLiteral("BackupButton"));
  AdvanceButton = new QPushButton(LanguageCaption(856, "&Advance   >"), this);
  AdvanceButton->setObjectName(QStringLiteral("AdvanceButton"));
  for (QPushButton* b : {BackupButton, AdvanceButton}) b->setToolTip(QString::fromStdString(PS(4944)));
  pGoto = new QPushButton(LanguageCaption(854, "&Go to..."), this);
  pGoto->setObjectName(QStringLiteral("pGoto"));
  pGoto->setToolTip(QString::fromStdString(PS(4943)));
  Autoadvance = new QCheckBox(LanguageCaption(857, "A&uto advance"), this);
  Autoadvance->setObjectName(QStringLiteral("Autoadvance"));
  Autoadvance->setToolTip(QString::fromStdString(PS(4945)));
  grid->addWidget(BackupButton, 1, 0);
  grid->addWidget(AdvanceButton, 1, 1);
  grid->addWidget(Autoadvance, 2, 0);
  grid->addWidget(pGoto, 2, 1);
  OK = new QPushButton(QObject::tr("OK"), this);
  OK->setObjectName(QStringLiteral("OK"));
  Cancel = new QPushButton(QObject::tr("Cancel"), this);
  Cancel->setObjectName(QStringLiteral("Cancel"));
  for (QPushButton* b : {OK, Cancel}) b->setToolTip(QString::fromStdString(PS(4946)));
  Help = new QPushButton(QObject::tr("Help"), this);
  Help->setObjectName(QStringLiteral("Help"));
  SetTag(OK, 1);
  SetTag(Cancel, 2);
  SetTag(Help, 3);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {OK, Cancel, Help}) buttons->addWidget(b);
  grid->addLayout(buttons, 3, 0, 1, 2);
  TranslateOKCancelHelp(this);

  // The tags become array indexes below, so out-of-range values are pulled in first: a step tag of
  // 0 becomes 101 and selects index 0.
  StepRec.StepRecordStepTag = std::clamp(StepRec.StepRecordStepTag, kFirstStepTag, kLastStepTag);
  StepRec.StepRecordDurationTag = std::clamp(StepRec.StepRecordDurationTag, kFirstDurationTag, kStepLessOneTag);
  StepButtons[static_cast<size_t>(StepRec.StepRecordStepTag - kFirstStepTag)]->setChecked(true);
  DurationButtons[static_cast<size_t>(StepRec.StepRecordDurationTag - kFirstDurationTag)]->setChecked(true);
  DottedStep->setChecked(StepRec.StepRecordDotted);
  Autoadvance->setChecked(StepRec.StepRecordAutoAdvance);
  // The step must be worked out before the duration, because the "Step Size - 1" duration is
  // computed from stepTicks_.
  stepTicks_ = StepTicksOfTag(StepRec.StepRecordStepTag, Ppq());
  recorder_.DurationTicks = static_cast<uint16_t>(DurationTicksOfTag(StepRec.StepRecordDurationTag, stepTicks_, Ppq()));
  recorder_.AutoAdvance = StepRec.StepRecordAutoAdvance;
  // The dot is not worked into stepTicks_; EffectiveStep applies it at the time of a move, so a
  // toggle needs no recalculation here.
  QObject::connect(DottedStep, &QCheckBox::toggled, this, [](bool on) { StepRec.StepRecordDotted = on; });
  QObject::connect(Autoadvance, &QCheckBox::toggled, this, [this](bool on) {
    StepRec.StepRecordAutoAdvance = on;
    recorder_.AutoAdvance = on;
  });
  QObject::connect(AdvanceButton, &QPushButton::clicked, this, [this] { AdvanceButtonClick(); });
  QObject::connect(BackupButton, &QPushButton::clicked, this, [this] { BackupButtonClick(); });
  QObject::connect(pGoto, &QPushButton::clicked, this, [this] { GotoClick(); });
  QObject::connect(OK, &QPushButton::clicked, this, &QDialog::accept);
  QObject::connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  QObject::connect(Help, &QPushButton::clicked, this, [this] { ShowNoHelp(this); });
  StepButtons[static_cast<size_t>(StepRec.StepRecordStepTag - kFirstStepTag)]->setFocus();
}

TSTEPRECORD::~TSTEPRECORD() {
  if (Instance == this) Instance = nullptr;
  // Lowers the flag once more for a dialog that is destroyed without passing through done or
  // closeEvent.
  if (Song.Switches) Song.Switches->StepRecording.store(false);
}

// Tags outside the range are ignored, as they would index past StepButtons. The button is checked
// before the test for an unchanged tag, so the display follows calls made from code too.
void TSTEPRECORD::ChangeStepVal(int tag) {
  if (tag < kFirstStepTag || tag > kLastStepTag) return;
  StepButtons[static_cast<size_t>(tag - kFirstStepTag)]->setChecked(true);
  if (tag == StepRec.StepRecordStepTag) return;
  StepRec.StepRecordStepTag = tag;
  stepTicks_ = StepTicksOfTag(tag, Ppq());
  // This duration is tied to the step and has to follow it; the other durations keep their ticks
  // when the step changes.
  if (StepRec.StepRecordDurationTag == kStepLessOneTag)
    recorder_.DurationTicks = static_cast<uint16_t>(DurationTicksOfTag(kStepLessOneTag, stepTicks_, Ppq()));
}

void TSTEPRECORD::ChangeDurVal(int tag) {
  if (tag < kFirstDurationTag || tag > kStepLessOneTag) return;
  DurationButtons[static_cast<size_t>(tag - kFirstDurationTag)]->setChecked(true);
  if (tag == StepRec.StepRecordDurationTag) return;
  StepRec.StepRecordDurationTag = tag;
  recorder_.DurationTicks = static_cast<uint16_t>(DurationTicksOfTag(tag, stepTicks_, Ppq()));
}

void TSTEPRECORD::MoveBy(int32_t ticks) {
  if (!Song.TimeVars) return;
  const int32_t now = Song.TimeVars->CurrentTick.load();
  // The position stops at tick 0: a move of -120 from tick 100 gives -20 and stores 0.
  Song.TimeVars->CurrentTick.store(std::max(0, now + ticks < 1 ? 0 : now + ticks));
  if (PositionMoved) PositionMoved();
}

// The song position moves first, then the pending chord is closed, so that notes played next start
// a new chord at the new position. The display callback runs last and sees the finished move.
void TSTEPRECORD::AdvanceButtonClick() {
  if (Song.TimeVars) Song.TimeVars->CurrentTick.store(Song.TimeVars->CurrentTick.load() + EffectiveStep(stepTicks_, StepRec.StepRecordDotted));
  recorder_.MergeChain();
  if (PositionMoved) PositionMoved();
}

void TSTEPRECORD::BackupButtonClick() {
  if (Song.TimeVars) {
    // Backing up stops at the song's start: from tick 100 with a step of 120 the result is -20,
    // stored as 0. Events already recorded are not removed here.
    const int32_t t = Song.TimeVars->CurrentTick.load() - EffectiveStep(stepTicks_, StepRec.StepRecordDotted);
    Song.TimeVars->CurrentTick.store(t < 1 ? 0 : t);
  }
  recorder_.MergeChain();
  if (PositionMoved) PositionMoved();
}

void TSTEPRECORD::GotoClick() {
  if (!Song.TimeVars) return;
  // The chord belongs to the old position, so it is merged before the user can change it.
  // StepRecording stays down while the time entry runs, and the displays are refreshed whatever
  // its outcome.
  recorder_.MergeChain();
  if (Song.Switches) Song.Switches->StepRecording.store(false);
  RunTimeEntryDialog(Song.TimeVars->CurrentTick, ShowSMPTE);
  if (Song.Switches) Song.Switches->StepRecording.store(true);
  if (PositionMoved) PositionMoved();
}

void TSTEPRECORD::StepRecordInput(uint32_t message) {
  if (!Song.TimeVars) return;
  // Input is dropped once the recorded events reach the number of available memory blocks.
  if (static_cast<int64_t>(recorder_.Recorded.size()) >= MemAvailBlocks()) return;
  // A message packs three bytes: note 60 with velocity 100 on the first channel is 144 + 60 x 256
  // + 100 x 65536 = 6569104. The position moves by the dotted or plain step when Input returns
  // true.
  if (recorder_.Input(message, Song.TimeVars->CurrentTick.load())) MoveBy(EffectiveStep(stepTicks_, StepRec.StepRecordDotted));
}

void TSTEPRECORD::closeEvent(QCloseEvent* e) {
  if (Song.Switches) Song.Switches->StepRecording.store(false);
  QDialog::closeEvent(e);
}

void TSTEPRECORD::done(int r) {
  // Accept and reject both end here, so the flag falls before the modal loop returns.
  if (Song.Switches) Song.Switches->StepRecording.store(false);
  QDialog::done(r);
}

// A false result means the command did not run; true covers Cancel and a recording that could not
// be stored as well. Track types 2 and 3 are refused with a message, while a running clock or a
// bad track number is refused silently.
bool RunStepRecord(QWidget* owner, int track, const std::function<void(int)>& trackEdited) {
  if (!Song.Switches || !Song.TrackVars || Song.Switches->ClockRunning.load()) return false;
  if (track < 1 || track > kSongTrackCount) return false;
  if (Song.TrackVars->TrackType[track] == 2 || Song.TrackVars->TrackType[track] == 3) {
    ErrorMessageBox(PS(1657));
    return false;
  }
  TSTEPRECORD dlg(owner);
  // Raised after the dialog is built, so its subscription already exists when input starts to
  // count.
  Song.Switches->StepRecording.store(true);
  const int result = RunModal(&dlg);
  Song.Switches->StepRecording.store(false);
  if (result != QDialog::Accepted) return true;  // the recorded events are dropped
  TStepRecorder& r = dlg.Recorder();
  // The last chord may still be pending when OK is pressed; without this merge it would be missing
  // from Recorded.
  r.MergeChain();
  // When nothing is stored, the song is not marked as modified and trackEdited does not run.
  if (!StoreStepRecording(track, r.Recorded)) return true;
  Song.SongModified = true;
  if (trackEdited) trackEdited(track);
  return true;
}

}  // namespace vx

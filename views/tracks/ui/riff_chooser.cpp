/*
 * Lets the user hear generated riffs on the current track and then imports the checked ones. The
 * dialog saves the track's event lists and all play states first; an audition puts a riff in place
 * of the lists, and RestoreRiffTrack brings them back before another riff or on closing. PlayRiff
 * runs its own event loop inside the button click, so a riff asked for meanwhile waits in
 * PendingRiff and returns as a posted message. OK and Cancel both pass through CloseQuery, which
 * ends the audition state and, on OK only, takes an undo level and imports through RiffHooks.
 */
#include "views/tracks/ui/riff_chooser.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include "core/dialog_globals.h"
#include "song/event_list.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "core/song_texts.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/modal_run.h"
#include "core/window_handles.h"
#include "song/meter_map.h"
#include "audiowork/editing/audio_undo.h"
#include "editing/generation/track_generation.h"
#include "editing/undo_history.h"
#include "settings/main_options.h"
#include "settings/track_services.h"
#include "transport/transport.h"
#include "views/tracks/ui/arranger_window.h"
#include "views/tracks/ui/menu_texts.h"
#include "platform/static_init.h"

namespace vx {

// Outlives the dialog, so the multiple and solo choices are still set when it opens again.
VX_CONSTINIT TRiffChooserVars RiffChooserVars;
namespace {

constexpr uint32_t kRiffsMayOverhang = 7139;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Clamped so that the result can index the track arrays.
int32_t Current() { return std::clamp(Song.TrackVars->CurrentTrack, 1, 48); }

void RedrawTracks() {
  if (TArrangerWindow::Instance) TArrangerWindow::Instance->BlastTheEntireOVUScreen();
}

// The first tick of a bar (1 at least).
int32_t BarStart(int32_t bar) { return MeasureToTick(std::max(1, bar)); }

}  // namespace

TChooseRiffDlg::TChooseRiffDlg(QWidget* owner) : TVXForm(owner) {
  setObjectName("ChooseRiffDlg");
  setProperty("helpContext", 50012);
  setWindowTitle(Q(CaptionText(5316, "Motivset - choose your favorite riff from multiple generated riffs")));
  // PlayRiff posts the waiting riff to this handle; the destructor unregisters it, as the handler
  // captures this dialog.
  handle_ = RegisterMessageTarget([this](uint32_t m, WPARAM w, LPARAM l) { return WindowMessage(m, w, l); });
  // Auditions change play states; CloseQuery puts these back on OK and on Cancel.
  for (int t = 1; t <= 48; ++t) SavedMuteStatus[static_cast<size_t>(t)] = Song.TrackVars->PlayState[t];
  // Must run before the first audition, while the track still holds its own events.
  SaveRiffTrack();
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  // Rows are built for all kMaxRiffs, and those past the count are only disabled, so loops over
  // the rows need no null tests.
  const int count = std::clamp(RiffSource.Count, 0, kMaxRiffs);
  for (int k = 1; k <= kMaxRiffs; ++k) {
    // Each default builds on the one before: riff 1 goes to the current track, riff 2 to the track
    // NextAudioOrEmptyTrack finds from there, and so on.
    DefaultDest[k] = k == 1 ? Current() : NextAudioOrEmptyTrack(DefaultDest[k - 1]);
    std::string caption = PS(5315) + " " + std::to_string(k) + ": " + RiffSource.Names[static_cast<size_t>(k)];
    // With a selected range the caption tells how far the riff sticks out: a start at 1800 with
    // From at 1920 adds 120 ticks before the range.
    if (FromValue != ThruValue) {
      if (RiffSource.StartTick[k] < FromValue)
        caption += ", " + PS(5309) + " " + std::to_string(FromValue - RiffSource.StartTick[k]) + " " + PS(5336);
      if (RiffSource.EndTick[k] > ThruValue)
        caption += ", " + PS(5310) + " " + std::to_string(RiffSource.EndTick[k] - ThruValue) + " " + PS(5337);
    }
    RiffChecks[k] = new QCheckBox(Q(caption), this);
    RiffChecks[k]->setObjectName(QString("CheckBox%1").arg(k));
    RiffChecks[k]->setToolTip(Q(CaptionText(5327, "")));
    PlayButtons[k] = new QPushButton(Q(PS(1104)), this);
    PlayButtons[k]->setObjectName(QString("SpeedButton%1").arg(k));
    PlayButtons[k]->setToolTip(Q(PS(1104)));
    DestLabels[k] = new QLabel(Q(PS(5317)), this);
    DestLabels[k]->setToolTip(Q(PS(5326)));
    DestEdits[k] = new QLineEdit(QString::number(DefaultDest[k]), this);
    DestEdits[k]->setObjectName(QString("Edit%1").arg(k));
    DestEdits[k]->setToolTip(Q(PS(5326)));
    grid->addWidget(PlayButtons[k], k, 0);
    grid->addWidget(RiffChecks[k], k, 1);
    grid->addWidget(DestLabels[k], k, 2);
    grid->addWidget(DestEdits[k], k, 3);
    const bool present = k <= count;
    for (QWidget* w : std::initializer_list<QWidget*>{RiffChecks[k], PlayButtons[k]}) w->setEnabled(present);
    connect(RiffChecks[k], &QCheckBox::clicked, this, [this, k] { RiffCheckClick(k); });
    connect(PlayButtons[k], &QPushButton::clicked, this, [this, k] { PlayButtonClick(k); });
    // Destinations stay hidden until more than one riff is checked; DestinationsVisible relies on
    // this.
    DestLabels[k]->hide();
    DestEdits[k]->hide();
  }
  layout->addLayout(grid);
  SpeedButton8 = new QPushButton(Q(CaptionText(5318, "&Stop Riff Playback")), this);
  SpeedButton8->setObjectName("SpeedButton8");
  SpeedButton8->setToolTip(Q(PS(5322)));
  CheckBox8 = new QCheckBox(Q(CaptionText(5319, "&Allow riffs to start earlier or end later ")), this);
  CheckBox8->setObjectName("CheckBox8");
  CheckBox8->setToolTip(Q(CaptionText(5323, "")));
  CheckBox9 = new QCheckBox(Q(CaptionText(5320, "Allow &multiple riff selection")), this);
  CheckBox9->setObjectName("CheckBox9");
  CheckBox9->setToolTip(Q(CaptionText(5324, "")));
  CheckBox10 = new QCheckBox(Q(CaptionText(5321, "S&olo the riff")), this);
  CheckBox10->setObjectName("CheckBox10");
  CheckBox10->setToolTip(Q(PS(5325)));
  for (QWidget* w : std::initializer_list<QWidget*>{SpeedButton8, CheckBox8, CheckBox9, CheckBox10}) layout->addWidget(w);
  auto* buttons = new QHBoxLayout;
  OKButton = new QPushButton(Q(PS(270)), this);
  OKButton->setObjectName("OKButton");
  CancelButton = new QPushButton(Q(PS(271)), this);
  CancelButton->setObjectName("CancelButton");
  HelpButton = new QPushButton(Q(PS(272)), this);
  HelpButton->setObjectName("HelpButton");
  buttons->addStretch();
  buttons->addWidget(OKButton);
  buttons->addWidget(CancelButton);
  buttons->addWidget(HelpButton);
  layout->addLayout(buttons);
  // Keeps RiffCheckClick from acting while the boxes get their first state.
  guard_ = true;
  RiffChecks[1]->setChecked(true);
  CheckBox8->setChecked(MainOptions.GetByte(kRiffsMayOverhang) != 0);
  CheckBox9->setChecked(RiffChooserVars.AllowMultipleRiffs);
  CheckBox10->setChecked(RiffChooserVars.SoloRiff);
  guard_ = false;
  // Can be clicked during an audition because PlayRiff processes events; stopping the clock ends
  // its loop.
  connect(SpeedButton8, &QPushButton::clicked, this, [] {
    if (Song.Switches->ClockRunning.load()) StopPlayback(false);
  });
  connect(CheckBox8, &QCheckBox::clicked, this, [this] { OverhangClick(); });
  connect(CheckBox9, &QCheckBox::clicked, this, [this] { MultipleClick(); });
  connect(CheckBox10, &QCheckBox::clicked, this, [this] { SoloClick(); });
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(HelpButton, &QPushButton::clicked, this, [this] { ShowNoHelp(this); });
}

TChooseRiffDlg::~TChooseRiffDlg() { UnregisterMessageTarget(handle_); }

// The number comes from PlayRiff, which posts it after its own playback has ended.
LRESULT TChooseRiffDlg::WindowMessage(uint32_t msg, WPARAM wParam, LPARAM) {
  // A queued riff: only the numbers of the dialog's own riffs are played.
  if (msg == WM_USER + 1 && ValidRiffNumber(static_cast<int64_t>(wParam))) AuditionRiff(static_cast<int>(wParam));
  return 0;
}

// A track owns two slots, its number and that number plus 48: track 5 uses slots 5 and 53. Only
// the list pointers are kept, not copies of the events, so those events must not be freed while an
// audition holds the track.
void TChooseRiffDlg::SaveRiffTrack() {
  savedTrack_ = Current();
  for (int i = 0; i < 2; ++i) {
    const int slot = savedTrack_ + 48 * i;
    savedHeads_[static_cast<size_t>(i)] = Song.TrackEventHeads[slot];
    savedTails_[static_cast<size_t>(i)] = Song.TrackEventTails[slot];
    savedCursors_[static_cast<size_t>(i)] = Song.TrackEventCursors[slot];
    savedCounts_[static_cast<size_t>(i)] = Song.TrackVars->EventCount[slot];
  }
  savedType_ = Song.TrackVars->TrackType[savedTrack_];
  savedName_ = TrackNames[savedTrack_];
  trackTaken_ = false;
}

// Does nothing unless an audition took the track, so callers need not know whether one did, and a
// second call has no effect.
void TChooseRiffDlg::RestoreRiffTrack() {
  if (!trackTaken_) return;
  // The auditioned riff's events go; the track's own lists come back.
  for (int i = 0; i < 2; ++i) {
    const int slot = savedTrack_ + 48 * i;
    // Frees the riff's events and has to come before the saved heads return, or the track's own
    // events would be freed instead.
    FreeTrackEvents(slot);
    Song.TrackEventHeads[slot] = savedHeads_[static_cast<size_t>(i)];
    Song.TrackEventTails[slot] = savedTails_[static_cast<size_t>(i)];
    Song.TrackEventCursors[slot] = savedCursors_[static_cast<size_t>(i)];
    Song.TrackVars->EventCount[slot] = savedCounts_[static_cast<size_t>(i)];
  }
  Song.TrackVars->TrackType[savedTrack_] = savedType_;
  TrackNames[savedTrack_] = savedName_;
  trackTaken_ = false;
  RedrawTracks();
}

// isHidden reports the edit's own state, so the answer does not depend on whether the dialog
// itself is on screen.
bool TChooseRiffDlg::DestinationsVisible() const { return DestEdits[1] && !DestEdits[1]->isHidden(); }

// A single riff goes to the current track, so destinations are offered from two checked riffs up.
void TChooseRiffDlg::UpdateDestinations() {
  int checked = 0;
  for (int k = 1; k <= kMaxRiffs; ++k) checked += RiffChecks[k]->isChecked() ? 1 : 0;
  for (int k = 1; k <= kMaxRiffs; ++k) {
    DestEdits[k]->setVisible(checked > 1);
    DestLabels[k]->setVisible(checked > 1);
  }
}

// Without multiple selection the boxes act like radio buttons: the clicked riff ends up checked
// even if the click had just cleared it. With multiple selection all of them may be cleared.
void TChooseRiffDlg::RiffCheckClick(int riff) {
  if (guard_) return;
  guard_ = true;
  if (!RiffChooserVars.AllowMultipleRiffs)
    for (int k = 1; k <= kMaxRiffs; ++k) RiffChecks[k]->setChecked(k == riff);
  guard_ = false;
  UpdateDestinations();
}

void TChooseRiffDlg::MultipleClick() {
  RiffChooserVars.AllowMultipleRiffs = CheckBox9->isChecked();
  if (!RiffChooserVars.AllowMultipleRiffs) {
    // Going back to a single choice keeps the lowest checked riff, or riff 1 when none is checked:
    // with 2 and 4 checked, 2 stays.
    int first = 0;
    for (int k = 1; k <= kMaxRiffs && !first; ++k)
      if (RiffChecks[k]->isChecked()) first = k;
    guard_ = true;
    for (int k = 1; k <= kMaxRiffs; ++k) RiffChecks[k]->setChecked(k == std::max(first, 1));
    guard_ = false;
  }
  UpdateDestinations();
}

// The choice affects what an import produces, so the riff wave files go and the auditioned riff is
// dropped. With AuditionedRiff at 0 the next Play imports again, even for the same riff.
void TChooseRiffDlg::OverhangClick() {
  MainOptions.SetByte(kRiffsMayOverhang, CheckBox8->isChecked() ? 1 : 0);
  DeleteRiffWaveFiles();
  if (RiffChooserVars.AuditionedRiff != 0) {
    RestoreRiffTrack();
    RiffChooserVars.AuditionedRiff = 0;
  }
}

// With the clock stopped only the choice is stored; PlayRiff applies it at the next start.
void TChooseRiffDlg::SoloClick() {
  RiffChooserVars.SoloRiff = CheckBox10->isChecked();
  if (!Song.Switches->ClockRunning.load()) return;
  if (RiffChooserVars.SoloRiff) SoloCurrentTrackOnly();
  else ClearAllSolo();
}

void TChooseRiffDlg::PlayButtonClick(int riff) {
  // Checking from code does not emit clicked, so RiffCheckClick is called by hand to clear the
  // other boxes in single mode and update the destinations.
  if (!RiffChecks[riff]->isChecked()) {
    RiffChecks[riff]->setChecked(true);
    RiffCheckClick(riff);
  }
  RiffChecks[riff]->setChecked(true);
  AuditionRiff(riff);
}

void TChooseRiffDlg::AuditionRiff(int riff) {
  if (Song.Switches->ClockRunning.load()) StopPlayback(true);
  // PlayRiff is still running further up the call stack and will restore the transport when its
  // loop ends, so a new riff cannot start yet. It is noted for later, and a further request
  // replaces it.
  if (Arranger.PlayingSelection) {
    RiffChooserVars.PendingRiff = riff;
    return;
  }
  // Playing the same riff again skips the import, as its events are still on the track.
  if (RiffChooserVars.AuditionedRiff != riff) {
    RestoreRiffTrack();
    // The riff replaces the track's events while it is auditioned.
    for (int i = 0; i < 2; ++i) {
      const int slot = savedTrack_ + 48 * i;
      // The pointers are only cleared, not freed: the track's own lists live on in the saved
      // arrays. The restore above has already freed an earlier riff's events.
      Song.TrackEventHeads[slot] = Song.TrackEventTails[slot] = Song.TrackEventCursors[slot] = nullptr;
      Song.TrackVars->EventCount[slot] = 0;
    }
    // Set before the import, so that RestoreRiffTrack also cleans up after one that fails or a
    // missing hook.
    trackTaken_ = true;
    if (!RiffHooks.ImportRiffChoice || !RiffHooks.ImportRiffChoice(riff)) {
      RestoreRiffTrack();
      RiffChooserVars.AuditionedRiff = 0;
      return;
    }
    RiffChooserVars.AuditionedRiff = riff;
    RedrawTracks();
  }
  QWidget* main = MainFormWidget();
  if (main) main->setEnabled(false);
  // The dialog belongs to the main window but stays usable: its Stop Riff
  // Playback ends the audition.
  setEnabled(true);
  raise();
  // Returns only when the riff has ended, so the main window stays disabled for the whole
  // audition.
  PlayRiff();
  if (main) main->setEnabled(true);
}

namespace {

// Installed on the application, so it sees the key before the focused widget, where Space would
// press a button or toggle a box.
class TSpaceStops : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Space || key->modifiers() != Qt::NoModifier) return QObject::eventFilter(watched, event);
    // Holding Space presses Stop once; the repeats are swallowed as well.
    if (!key->isAutoRepeat() && RiffHooks.PressStopButton) RiffHooks.PressStopButton();
    return true;
  }
};

}  // namespace

// Borrows the global transport settings, plays until the end or a stop, and puts them back. Values
// are taken before the first change, as later lines overwrite the marks, tick, sync mode and loop.
void TChooseRiffDlg::PlayRiff() {
  if (Song.Switches->ClockRunning.load()) return;
  const int32_t keptNow = Song.TimeVars->CurrentTick.load();
  const int32_t keptFrom = FromValue, keptThru = ThruValue;
  Arranger.PlayingSelection = true;
  const bool whole = FromValue == ThruValue;
  // Starts one bar early: with From in bar 5 it starts at bar 4, and in bar 1 it stays there.
  // Without a range it starts at tick 0.
  const int32_t start = whole ? 0 : BarStart(TickToMeasure(FromValue) - 1);
  Song.TimeVars->CurrentTick.store(start);
  const bool keptSolo = Song.Switches->SoloMode.load();
  const uint8_t keptSync = Song.Switches->SyncMode.load();
  const bool keptLoop = Song.LoopButtonOn;
  const int t = Current();
  if (RiffChooserVars.SoloRiff) Song.Switches->SoloMode.store(true);
  Song.TrackVars->PlayState[t] = 2;
  Song.Switches->SyncMode.store(1);
  Song.LoopButtonOn = false;
  if (RiffChooserVars.SoloRiff) SoloCurrentTrackOnly();
  // Runs on past the range to the start of the second bar after Thru's: bar 10 for a Thru in bar
  // 8. The whole song gets 120 ticks beyond AudioEndTick.
  const int32_t end = whole ? Song.TimeVars->AudioEndTick + 120 : BarStart(TickToMeasure(ThruValue) + 2);
  ThruValue = end;
  StartPlayback();
  {
    // Space presses the main window's Stop button while the riff plays (the
    // main window itself takes no input meanwhile).
    TSpaceStops spaceStops;
    qApp->installEventFilter(&spaceStops);
    // Ends when the clock is stopped from outside or the position passes the end. Processing
    // events and posted messages keeps the buttons working meanwhile, and the short sleep keeps
    // the loop from taking a full processor.
    while (Song.Switches->ClockRunning.load() && Song.TimeVars->CurrentTick.load() <= end) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      DispatchPostedMessages();
      QThread::msleep(5);
    }
    qApp->removeEventFilter(&spaceStops);
  }
  if (Song.Switches->ClockRunning.load()) StopPlayback(true);
  RedrawTracks();
  FromValue = keptFrom;
  ThruValue = keptThru;
  Song.TimeVars->CurrentTick.store(keptNow);
  // Cleared before the waiting riff is posted, or AuditionRiff would only queue it once more.
  Arranger.PlayingSelection = false;
  if (RiffChooserVars.SoloRiff) {
    Song.Switches->SoloMode.store(keptSolo);
    ClearAllSolo();
  }
  Song.Switches->SyncMode.store(keptSync);
  Song.LoopButtonOn = keptLoop;
  RedrawTracks();
  if (RiffChooserVars.PendingRiff != 0) {
    const int32_t next = RiffChooserVars.PendingRiff;
    RiffChooserVars.PendingRiff = 0;
    // Posted, not called, so this audition can return and enable the main window before the next
    // one starts.
    PostMessage(handle_, WM_USER + 1, static_cast<WPARAM>(next), 0);
  }
}

// Tells whether the dialog may close. The audition is taken back first, so the destination tests,
// the undo level and the imports work on the track's own events.
bool TChooseRiffDlg::CloseQuery(bool ok) {
  if (RiffChooserVars.AuditionedRiff != 0) {
    RestoreRiffTrack();
    RiffChooserVars.AuditionedRiff = 0;
  }
  for (int t = 1; t <= 48; ++t) Song.TrackVars->PlayState[t] = SavedMuteStatus[static_cast<size_t>(t)];
  if (!ok) {
    ChaseAllTracks(Song.TimeVars->CurrentTick.load());
    if (MainWindowHandle != NullWindow) {
      PostMessage(MainWindowHandle, WM_USER + 101, 0, 0);
      PostMessage(MainWindowHandle, WM_USER + 10, 1, 0);
    }
    return true;
  }
  // 0 means no destination was asked for, and that riff goes to the track current at its import.
  ChosenDest.fill(0);
  if (DestinationsVisible()) {
    std::array<bool, 49> used{};
    for (int k = 1; k <= kMaxRiffs; ++k) {
      if (!RiffChecks[k]->isChecked()) continue;
      int32_t error = 0;
      const int32_t d = GetEditInt(DestEdits[k], 1, 48, error, DefaultDest[k]);
      if (error != 0) return false;
      // Two riffs may not share a destination. Returning false keeps the dialog open with the
      // entries as typed, and nothing has been imported yet.
      if (used[static_cast<size_t>(d)]) {
        ShowFlashMessage(7000, PS(5311));
        return false;
      }
      // A MIDI track must be empty to be a destination; tracks of other types pass this test even
      // with events.
      if (Song.TrackVars->TrackType[d] == 1 && Song.TrackVars->EventCount[d] > 0) {
        ShowFlashMessage(7000, PS(5312) + " " + std::to_string(d) + " " + PS(5313));
        return false;
      }
      used[static_cast<size_t>(d)] = true;
      ChosenDest[k] = d;
    }
  }
  MainOptions.SetByte(kRiffsMayOverhang, CheckBox8->isChecked() ? 1 : 0);
  UndoVars.GenericUndoText = PS(5314);
  // A refused level keeps the dialog open, and no track has been changed by an import.
  if (!AddUndoLevel(254, true, 0)) return false;
  const int32_t kept = Current();
  // Importing a riff marks its track as waiting for its Vivosheet; marks left
  // from auditions or earlier commands would pair the wrong tracks.
  for (int t = 1; t <= 48; ++t) ChartPending[t] = 0;
  for (int k = 1; k <= kMaxRiffs; ++k) {
    if (!RiffChecks[k]->isChecked() || k > RiffSource.Count) continue;
    // The import hook takes only a riff number, so the destination is passed through CurrentTrack;
    // the user's track is put back at the end.
    if (ChosenDest[k] != 0) Song.TrackVars->CurrentTrack = ChosenDest[k];
    // An empty partner slot goes to the level as well: a stereo riff fills
    // it, and undo must empty it again.
    if (Song.TrackVars->EventCount[Current() + 48] == 0) SaveSlotListToUndo(Current() + 48);
    if (RiffHooks.ImportRiffChoice) RiffHooks.ImportRiffChoice(k);
    // Read back so that the notation pass below knows the track, also when no destination was
    // asked for.
    ChosenDest[k] = Current();
  }
  // Each riff's Vivosheet notation track.
  for (int k = 1; k <= kMaxRiffs && RiffHooks.GenerateRiffVivosheet; ++k) {
    if (!RiffChecks[k]->isChecked() || k > RiffSource.Count) continue;
    Song.TrackVars->CurrentTrack = ChosenDest[k];
    // Companions are chosen after all imports, so an empty track picked here cannot be one that a
    // later riff still needs. The order is the Vivopart's existing sheet track, an empty track
    // after the riff's, then an empty one searched from track 1; with none the riff gets no
    // notation.
    int32_t companion =
        RiffHooks.FindVivosheetTrackForVivopart ? RiffHooks.FindVivosheetTrackForVivopart(RiffSource.VivopartNumber[k]) : 0;
    if (companion <= 0) companion = NextEmptyTrackAfter(ChosenDest[k]);
    if (companion <= 0) companion = NextEmptyTrack(1);
    if (companion > 0) RiffHooks.GenerateRiffVivosheet(k, companion);
  }
  Song.TrackVars->CurrentTrack = kept;
  Song.SongModified = true;
  RedrawTracks();
  return true;
}

// When CloseQuery refuses, the dialog simply stays open for a correction.
void TChooseRiffDlg::accept() {
  if (CloseQuery(true)) QDialog::accept();
}

void TChooseRiffDlg::reject() {
  // Closing is ignored during an audition: PlayRiff is still running on this dialog and the riff's
  // events are on the track.
  if (Arranger.PlayingSelection) return;
  if (CloseQuery(false)) QDialog::reject();
}

bool RunRiffChooser(QWidget* owner) {
  // The main window stands in for a missing owner. True means the chosen riffs went through
  // CloseQuery and the dialog closed with OK.
  TChooseRiffDlg d(owner ? owner : MainFormWidget());
  return RunModal(&d) == QDialog::Accepted;
}

}  // namespace vx

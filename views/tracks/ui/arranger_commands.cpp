// The Tracks window's keyboard map and tool buttons: snap, Z-Whole, Z-Sel,
// Play Selected Area, solo, Sel Whole; making tracks current, moving the
// position by beats, selecting a whole track, collapsing and deleting the range.
#include <QApplication>
#include <QKeyEvent>
#include <QToolButton>
#include <algorithm>

#include "audio/base/audio_time.h"
#include "audiowork/editing/audio_regions.h"
#include "core/dialog_globals.h"
#include "core/flash_messages.h"
#include "core/input_state.h"
#include "core/message_catalogue.h"
#include "core/window_handles.h"
#include "editing/clipboard_options.h"
#include "editing/engine_suspension.h"
#include "editing/range_helpers.h"
#include "editing/time_edits.h"
#include "editing/undo_history.h"
#include "mixer/mixer_output.h"
#include "platform/messages.h"
#include "platform/mmtime.h"
#include "settings/main_options.h"
#include "settings/track_services.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "transport/position_displays.h"
#include "transport/transport.h"
#include "views/tracks/ui/arranger_window.h"

namespace vx {

namespace {

// Place in MainOptions where the Whole and Sel buttons store the zoom level they arrive at.
constexpr uint32_t kTracksZoomLevelOffset = 857;
constexpr int32_t kBarsWhenEmpty = 100;

bool Playing() { return Song.Switches && Song.Switches->ClockRunning.load(); }

// The font is changed on a copy and set back, because font() gives read-only access.
void SetBold(QToolButton* b, bool bold) {
  QFont f = b->font();
  f.setBold(bold);
  b->setFont(f);
}

}  // namespace

// StatusTopPanel owns the new buttons and must exist by now, as must TrLMDSpeedButton4, which is
// only given its hint and signal here.
void TArrangerWindow::BuildEditButtons() {
  auto button = [this](const char* name, const QString& text, QRect r) {
    auto* b = new QToolButton(StatusTopPanel);
    b->setObjectName(name);
    b->setText(text);
    b->setGeometry(r);
    // Without focus of its own, a clicked button leaves the keyboard with the window, so the keys
    // of FormKeyDown go on working.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
  };
  const auto text = [](int id) { return QString::fromStdString(PS(id)); };
  const auto hint = [](int id) { return QString::fromStdString(PSHint(id)); };
  SnapButton = button("SnapButton", text(1573), QRect(92, 2, 44, 20));
  SnapButton->setCheckable(true);
  SnapButton->setToolTip(hint(4198));
  WholeButton = button("WholeButton", text(5277), QRect(138, 2, 60, 20));
  WholeButton->setCheckable(true);
  WholeButton->setToolTip(hint(5279));
  SelButton = button("SelButton", text(5278), QRect(200, 2, 44, 20));
  SelButton->setToolTip(hint(5280));
  // The ampersand makes Qt register Alt+H as the button's shortcut.
  SelectWholeButton = button("SelectWholeButton", "Sel W&hole", QRect(246, 2, 70, 20));
  PlaySelectedButton = button("PlaySelectedButton", text(1572), QRect(92, 23, 140, 20));
  PlaySelectedButton->setToolTip(hint(4242));
  NewSoloButton = button("NewSoloButton", QString::fromStdString(PS(5370)), QRect(234, 23, 50, 20));
  NewSoloButton->setCheckable(true);
  NewSoloButton->setToolTip(hint(2129));
  TrLMDSpeedButton4->setToolTip(hint(3954));
  connect(SnapButton, &QToolButton::clicked, this, [this] { SnapButtonClick(); });
  connect(WholeButton, &QToolButton::clicked, this, [this] { WholeButtonClick(); });
  connect(SelButton, &QToolButton::clicked, this, [this] { SelButtonClick(); });
  connect(SelectWholeButton, &QToolButton::clicked, this, [this] { SelectWholeButtonClick(); });
  connect(PlaySelectedButton, &QToolButton::clicked, this, [this] { PlaySelectedButtonClick(); });
  connect(NewSoloButton, &QToolButton::clicked, this,
          [this] { NewSoloButtonClick(QApplication::keyboardModifiers()); });
  // toggled also fires when code changes the state, so the bold face follows in that case too;
  // clicked would not.
  connect(TrLMDSpeedButton4, &QToolButton::toggled, this, [this](bool on) { SetBold(TrLMDSpeedButton4, on); });
}

bool TArrangerWindow::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) ActivationTime = timeGetTime();
  // The window's own keys go before the main menu's accelerators.
  if (e->type() == QEvent::ShortcutOverride) {
    auto* k = static_cast<QKeyEvent*>(e);
    const int key = k->key();
    const bool ctrl = k->modifiers() & Qt::ControlModifier;
    // Keep this list in step with FormKeyDown. A key handled there but absent here, such as keypad
    // plus or minus, goes to a main menu accelerator first if one matches.
    const bool mine = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down ||
                      key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Home ||
                      key == Qt::Key_End || key == Qt::Key_Escape || key == Qt::Key_Delete ||
                      (ctrl && key == Qt::Key_A);
    // Accepting the override makes Qt deliver the key to this window as an ordinary key press.
    // While a track name is being edited, TrackNameEditNum is not 0 and the keys are left to the
    // editing.
    if (mine && TrackNameEditNum == 0) {
      e->accept();
      return true;
    }
  }
  return QWidget::event(e);
}

void TArrangerWindow::keyPressEvent(QKeyEvent* e) {
  // Pressing or releasing Ctrl produces no mouse move, so the row drag is told of the change from
  // here and from keyReleaseEvent.
  if (e->key() == Qt::Key_Control) RowDragCtrlChanged();
  // Keys the window does not use go on to the main window.
  if (!FormKeyDown(e->key(), e->modifiers())) QWidget::keyPressEvent(e);
}

void TArrangerWindow::keyReleaseEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Control) RowDragCtrlChanged();
  QWidget::keyReleaseEvent(e);
}

// Returns true for a key that is used up, even when it had no effect; false lets keyPressEvent
// hand it on.
bool TArrangerWindow::FormKeyDown(int key, Qt::KeyboardModifiers mods) {
  if (!Song.TrackVars) return false;
  const bool ctrl = (mods & Qt::ControlModifier) || CtrlIsDown();
  const bool shift = (mods & Qt::ShiftModifier) || ShiftIsDown();
  const bool keypad = mods & Qt::KeypadModifier;
  switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
      // While the clock runs, the arrow keys are used up without moving the position.
      if (!Playing()) SetNow(MoveNowToNextOrLastBeat(Now, key == Qt::Key_Left ? -1 : 1));
      return true;
    case Qt::Key_PageDown: NewTopTrack(TopTrackOfNextScreen()); return true;
    case Qt::Key_PageUp: NewTopTrack(TopTrackOfPriorScreen()); return true;
    case Qt::Key_Up: PreviousOrNextTrackCurrent(true); return true;
    case Qt::Key_Down: PreviousOrNextTrackCurrent(false); return true;
    case Qt::Key_Home: NewTopTrack(1); return true;
    case Qt::Key_End: NewTopTrack(48); return true;
    case Qt::Key_A:
      if (!ctrl) return false;
      SelectWholeTrack1Click();
      return true;
    case Qt::Key_Minus:
      // The minus of the main keyboard, and the keypad minus without Ctrl or Shift, go on to the
      // main window. With both modifiers held, Ctrl wins and zooms.
      if (!keypad || !(ctrl || shift)) return false;
      if (ctrl) ZoomOutButtonClick();
      else {
        // setChecked does not emit clicked, so the handler is called by hand, after the new state
        // it reads has been set.
        WholeButton->setChecked(!WholeButton->isChecked());
        WholeButtonClick();
      }
      return true;
    case Qt::Key_Plus:
      if (!keypad || !(ctrl || shift)) return false;
      if (ctrl) ZoomInButtonClick();
      else SelButtonClick();
      return true;
    case Qt::Key_Escape:
      // Esc cancels the first gesture under way: a track-number drag, a
      // node drag, a range drag; with none it drops the range.
      if (Arranger.RowDragTrack > 0) {
        CancelRowDrag();
      } else if (NodeBandVars.NodeEditing) {
        CancelNodeEditing();
      } else if (StartedDragging) {
        StartedDragging = false;
        unsetCursor();
        RefreshFromThruDisplays();
        BlastTheEntireOVUScreen();
      } else {
        KillselectedregionESC1Click();
      }
      return true;
    case Qt::Key_Delete:
      // A node under the mouse takes precedence over the range. The key is used up in any case,
      // even when a name edit or a node drag keeps the range from being deleted.
      if (DeleteNodeUnderMouse()) return true;
      if (TrackNameEditNum == 0 && !NodeBandVars.NodeEditing) DeleteSelectedRange();
      return true;
    default:
      return false;
  }
}

// A track's Selected flag is kept when it becomes current and put back when it stops being so. If
// track 3 was unselected on becoming current and gets selected meanwhile, moving to track 4
// unselects it again. Asking for the current track or one outside 1..48 changes nothing and sends
// no notices.
void TArrangerWindow::SetCurrentTrack(int32_t track) {
  if (!Song.TrackVars || track < 1 || track > 48 || track == Song.TrackVars->CurrentTrack) return;
  const int32_t old = Song.TrackVars->CurrentTrack;
  // The kept flag is put back only if it belongs to the old track, which may have become current
  // by another way than this method.
  if (old >= 1 && old <= 48 && old == Arranger.KeptCurrentTrack) Song.TrackVars->Selected[old] = Arranger.KeptCurrentTrackSelected;
  Song.TrackVars->CurrentTrack = track;
  Arranger.KeptCurrentTrackSelected = Song.TrackVars->Selected[track];
  Arranger.KeptCurrentTrack = track;
  NotifyArrangerThatTrkInfoChanged(track, kTrkCurrentTrack);
  // The Mixer shows the old and the new current track anew; the chord sheet follows.
  if (MixerHandle != NullWindow) SendMessage(MixerHandle, WM_USER + 6, 0, 0);
  if (ArrangerServices.RefreshChordsWindow) ArrangerServices.RefreshChordsWindow();
  RedrawSelected();
}

void TArrangerWindow::PreviousOrNextTrackCurrent(bool previous) {
  if (!Song.TrackVars) return;
  const int32_t current = Song.TrackVars->CurrentTrack;
  // At track 1 or 48 the clamped number equals the current track, so SetCurrentTrack returns at
  // once.
  SetCurrentTrack(previous ? std::max(1, current - 1) : std::min(48, current + 1));
}

void TArrangerWindow::SnapButtonClick() {
  SnapTo = !SnapTo;
  // Qt has already toggled the checkable button on a click; setting it from SnapTo keeps the two
  // together however the method is reached.
  SnapButton->setChecked(SnapTo);
  SetBold(SnapButton, SnapTo);
}

// Switching on remembers the present zoom and looks for the level that shows the whole song;
// switching off returns to the remembered zoom. -9999 in TracksZoomLevelBeforeWhole means that
// none is remembered.
void TArrangerWindow::WholeButtonClick() {
  Arranger.TracksWholeSongShown = WholeButton->isChecked();
  SetBold(WholeButton, Arranger.TracksWholeSongShown);
  if (!Arranger.TracksWholeSongShown && Arranger.TracksZoomLevelBeforeWhole != -9999) {
    // One below the remembered level, because ZoomOutButtonClick then takes a step outwards: 5 is
    // set as 4 and ends at 5.
    ZoomOutLevel = static_cast<int8_t>(Arranger.TracksZoomLevelBeforeWhole - 1);
    Arranger.TracksZoomLevelBeforeWhole = -9999;
    ZoomOutButtonClick();
    return;
  }
  Arranger.TracksZoomLevelBeforeWhole = ZoomOutLevel;
  const int32_t songLength = Song.TimeVars ? std::max(Song.TimeVars->EndTick, Song.TimeVars->AudioEndTick) : 0;
  // Levels are tried from 1 upwards, so the first whose screen holds the whole song is the closest
  // view that fits. Level 32 is taken even if the song is longer still.
  for (int i = 1; i <= 32; ++i) {
    ZoomOutLevel = static_cast<int8_t>(i);
    CalcSamplesPerScreen();
    CalcThruValues();
    if (ScreenThru - ScreenFrom + 1 >= songLength || i == 32) {
      ScreenFrom = 0;
      CalcThruValues();
      HPos = 0;
      // Starting one level lower lets ZoomStep make the final step to i; if it refuses, the level
      // is set directly.
      ZoomOutLevel = static_cast<int8_t>(i - 1);
      if (!ZoomStep(false, FromValue, ThruValue)) ZoomOutLevel = static_cast<int8_t>(i);
      // ZoomStep works with the From/Thru range and may move the screen, so the start is put back
      // to 0 before the sizes are computed.
      ScreenFrom = 0;
      CalcWindowSizes();
      CalcThruValues();
      HPos = 0;
      break;
    }
  }
  MainOptions.SetShortInt(kTracksZoomLevelOffset, ZoomOutLevel);
  SyncScrollBars();
  BlastTheEntireOVUScreen();
}

void TArrangerWindow::SelButtonClick() {
  // Equal From and Thru mean that there is no range to fit.
  if (FromValue == ThruValue) return;
  // Runs from the closest zoom outwards, so the range fills as much of the screen as it can. If no
  // level fits, 32 remains and the screen keeps its start.
  for (int b = -14; b <= 32; ++b) {
    ZoomOutLevel = static_cast<int8_t>(b);
    CalcSamplesPerScreen();
    CalcThruValues();
    // Leaves a little room beyond the range: for 1000..1099, which is 100 ticks, the screen has to
    // show at least 102.
    if (ThruValue - FromValue + 2 < ScreenThru - ScreenFrom + 1) {
      ZoomOutLevel = static_cast<int8_t>(b - 1);
      ZoomStep(false, FromValue, ThruValue);
      ScreenFrom = FromValue;
      CalcWindowSizes();
      CalcThruValues();
      HPos = HPosOfTime(ScreenFrom + 1);
      break;
    }
  }
  MainOptions.SetShortInt(kTracksZoomLevelOffset, ZoomOutLevel);
  SyncScrollBars();
  BlastTheEntireOVUScreen();
}

// Borrows the transport for one run: position, solo, sync and loop settings are saved, replaced
// for the playback and put back afterwards. The method returns only when the run is over, handling
// events meanwhile; a second click during that time is stopped by the Playing test.
void TArrangerWindow::PlaySelectedButtonClick() {
  if (Playing() || !Song.TimeVars || !Song.Switches || !Song.TrackVars) return;
  const int32_t keptTick = Song.TimeVars->CurrentTick.load();
  Arranger.PlayingSelection = true;
  Song.TimeVars->CurrentTick.store(FromValue);
  const bool keptSoloSwitch = Song.Switches->SoloMode.load();
  const uint8_t keptSync = Song.Switches->SyncMode.load();
  const bool keptLoop = Song.LoopButtonOn;
  Song.Switches->SoloMode.store(true);
  Song.Switches->SyncMode.store(1);
  // A loop could jump back before ThruValue is passed, and the wait below would then not end by
  // itself.
  Song.LoopButtonOn = false;
  // The solo flags are set before the start, so the unselected tracks are silent from the first
  // tick.
  SoloSelectedTracks();
  StartPlayback();
  // Ends when the position passes ThruValue or when playback is stopped by other means. ThruValue
  // is read again on each pass, so changing the range during the run moves the end. The loop
  // sleeps between events and tests its condition after they have been handled.
  while (Playing() && Song.TimeVars->CurrentTick.load() <= ThruValue)
    QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  StopPlayback(true);
  Arranger.PlayingSelection = false;
  // The old position goes back after StopPlayback, since a running transport would move it on
  // again.
  Song.TimeVars->CurrentTick.store(keptTick);
  Song.Switches->SoloMode.store(keptSoloSwitch);
  Song.Switches->SyncMode.store(keptSync);
  Song.LoopButtonOn = keptLoop;
  // The selection's solo ends with the run: no track stays soloed.
  ClearAllSolo();
  Now = keptTick;
  UpdateScreen(0);
  UpdateAllSoloButtons();
  if (MixOut.NewMixerView)
    for (int t = 1; t <= 48; ++t) MixOut.NewMixerView->UpdateATrackGUISingleValue(t, kTrkSolo);
  MainMessage(WM_USER + 4, 0, false);
  BlastTheEntireOVUScreen();
  setFocus();
}

void TArrangerWindow::NewSoloButtonClick(Qt::KeyboardModifiers mods) {
  if (!Song.TrackVars || !Song.Switches) return;
  const bool ctrl = (mods & Qt::ControlModifier) || CtrlIsDown();
  // A click has already toggled the button, so Ctrl-clicking a lit one would switch solo off; with
  // Ctrl it is always put on.
  if (ctrl) NewSoloButton->setChecked(true);
  const bool pressed = NewSoloButton->isChecked();
  Song.Switches->SoloMode.store(pressed);
  if (!pressed) {
    ClearAllSolo();
  } else if (ctrl) {
    if (ArrangerServices.SoloMatchingInstrumentTracks) ArrangerServices.SoloMatchingInstrumentTracks();
  } else if (!AnyTrackSoloed()) {
    // Solos that are already set stay as they are; the selected tracks are taken only when no
    // track is soloed.
    SoloSelectedTracks();
  }
  // Audio that is already playing is restarted once the solo flags have their final values.
  if (AudioPlayingFlag(*Song.TrackVars)) {
    if (!CanFollowAudio()) StartAudioLatencyWait();
    RestartPlaybackForAudio(-1);
  }
  UpdateAllSoloButtons();
  if (MixOut.NewMixerView)
    for (int t = 1; t <= 48; ++t) MixOut.NewMixerView->UpdateATrackGUISingleValue(t, kTrkSolo);
  if (ArrangerServices.SendAudioWinMsg) ArrangerServices.SendAudioWinMsg();
}

void TArrangerWindow::SelectWholeButtonClick() {
  if (!Song.TrackVars) return;
  for (int t = 1; t <= 48; ++t) Song.TrackVars->Selected[t] = false;
  // A valid TrackNumber other than the current track becomes current first, so the range below is
  // measured on that track.
  if (TrackNumber >= 1 && TrackNumber <= 48 && TrackNumber != Song.TrackVars->CurrentTrack) SetCurrentTrack(TrackNumber);
  const int32_t t = Song.TrackVars->CurrentTrack;
  FromValue = 0;
  ThruValue = TrackDataEndTick(t);
  // A track of type 3 has a second data track 48 places higher, 53 for track 5, and the later of
  // the two ends counts.
  if (Song.TrackVars->TrackType[t] == 3) ThruValue = std::max(ThruValue, TrackDataEndTick(t + 48));
  AfterRangeChange();
  NotifyArrangerThatTrkInfoChanged(t, kTrkSelection);
  if (MixerHandle != NullWindow) SendMessage(MixerHandle, WM_USER + 6, 0, 0);
}

// Works on the current track whatever TrackNumber says. Unlike the Sel Whole button, it gives an
// empty track a range too and adds the result to the recent ranges.
void TArrangerWindow::SelectWholeTrack1Click() {
  if (!Song.TrackVars) return;
  DeselectAllTracks();
  const int32_t t = Song.TrackVars->CurrentTrack;
  FromValue = 0;
  ThruValue = TrackDataEndTick(t);
  if (Song.TrackVars->TrackType[t] == 3) ThruValue = std::max(ThruValue, TrackDataEndTick(t + 48));
  // An empty track would leave From and Thru both at 0, which counts as no range, so the end goes
  // to bar 100 instead.
  if (ThruValue == 0) ThruValue = MeasureToTick(kBarsWhenEmpty);
  AfterRangeChange();
  NotifyArrangerThatTrkInfoChanged(t, kTrkSelection);
  // The Mixer shows that no track is selected any more.
  if (MixerHandle != NullWindow) SendMessage(MixerHandle, WM_USER + 6, 0, 0);
  PushRecentFromThru();
}

void TArrangerWindow::KillselectedregionESC1Click() {
  // Dropping the range means making both ends equal; From stays where it was.
  ThruValue = FromValue;
  RefreshFromThruDisplays();
  BlastTheEntireOVUScreen();
}

// Common end of an edit. The tracks are chased to the present position because their events may
// have changed, and the optional hooks are called only where they are set.
void TArrangerWindow::AfterTracksEdit() {
  Song.SongModified = true;
  ChaseAllTracks(Song.TimeVars ? Song.TimeVars->CurrentTick.load() : 0);
  if (UndoHooks.SaveRecoverySong) UndoHooks.SaveRecoverySong();
  if (ArrangerServices.RefreshTrackSheet) ArrangerServices.RefreshTrackSheet();
  if (ArrangerServices.RefreshBarsWindow) ArrangerServices.RefreshBarsWindow();
  MainMessage(WM_USER + 10, 1, false);
}

void TArrangerWindow::DeleteSelectedRange() {
  if (!Song.TrackVars) return;
  // The range is not deleted while the clock runs; a message is flashed instead and the song stays
  // unchanged.
  if (Playing()) {
    ShowFlashMessage(7000, PS(6069));
    return;
  }
  // The selected tracks lose From..Thru: MIDI events go, audio becomes
  // silence; the time line itself stays.
  double ms;
  {
    // The lock covers just the two conversions and is released before the edit begins, so that the
    // edit can take it.
    std::lock_guard<std::mutex> lock(TempoLock);
    // Thru belongs to the range, hence the + 1: From 0 and Thru 479 cover 480 ticks. Subtracting
    // two absolute times accounts for tempo changes inside the range.
    ms = TicksToMsFloat(ThruValue + 1) - TicksToMsFloat(FromValue);
  }
  // A false result ends here, so the song is not marked as modified and no window is refreshed.
  if (!DeleteTimeSection(FromValue, true, true, ms, true, true, false)) return;
  AfterTracksEdit();
  if (TempoWindowHandle != NullWindow) PostMessage(TempoWindowHandle, WM_USER + 1, 0, 0);
  if (ArrangerServices.RefreshChordsWindow) ArrangerServices.RefreshChordsWindow();
  BlastTheEntireOVUScreen();
  if (MainOptions.GetBool(MainOpt::TracksDeleteRaisesMain)) {
    // Focus is taken from the child widget before the top window is raised, so that it does not go
    // on receiving the keys.
    if (QWidget* focused = focusWidget()) focused->clearFocus();
    if (QWidget* top = window()) {
      top->raise();
      top->activateWindow();
    }
  }
}

}  // namespace vx

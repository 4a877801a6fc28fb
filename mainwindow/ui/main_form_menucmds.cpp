// The editing side of the main menu: the tempo commands (Set Current Tempo,
// the "[" and "]" keys, tap tempo, play at a percentage), the position
// commands (play and record from the start, From = Now, Thru = Now, Now =
// From/Thru, Select Current Section, Ctrl+N, Ctrl+Space), the track keys and
// commands (mute, unmute, save the track), the hidden shortcut items, the tempo and meter map items, the
// Options menu's tempo, meter and key items, the double clicks of the
// position panels and the free-disk panel, and the speed and transpose
// buttons.
#include <QApplication>
#include <QGuiApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>
#include <cmath>
#include <functional>

#include "audiowork/editing/audio_regions.h"
#include "audiowork/mixdown/mixdown.h"
#include "audiowork/mixdown/track_export.h"
#include "chords/copy_chords.h"
#include "core/dialog_globals.h"
#include "song/event_list.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/message_pump.h"
#include "song/meter_map.h"
#include "song/pickup_bar.h"
#include "core/note_names.h"
#include "song/shared_globals.h"
#include "core/song_texts.h"
#include "song/tempo_map.h"
#include "core/typed_input.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "core/ui_services.h"
#include "core/window_handles.h"
#include "editing/clipboard_options.h"
#include "editing/range_helpers.h"
#include "editing/refresh_after_edit.h"
#include "editing/song_range_edits.h"
#include "editing/tempo_edits.h"
#include "editing/ui/entry_dialogs.h"
#include "editing/ui/key_merge_dialogs.h"
#include "editing/ui/marker_range_dialogs.h"
#include "editing/ui/meter_windows.h"
#include "editing/ui/range_commands.h"
#include "editing/ui/tempo_dialogs.h"
#include "editing/ui/time_stretch_dialog.h"
#include "engine/vxseq32.h"
#include "mainwindow/engine_notify.h"
#include "mainwindow/main_window_state.h"
#include "mainwindow/measure_offset.h"
#include "mainwindow/menu_rules.h"
#include "mainwindow/song_refresh.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/main_form_guitar.h"
#include "mainwindow/ui/punch_state.h"
#include "mainwindow/ui/main_form_notices.h"
#include "mainwindow/ui/main_form_lyrics.h"
#include "mainwindow/ui/tranzport.h"
#include "platform/paths.h"
#include "plugins/plugin_host_install.h"
#include "settings/config_file.h"
#include "settings/ini_settings.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "settings/program_start.h"
#include "settings/track_services.h"
#include "setup/ui/position_panels.h"
#include "song/marker_edit.h"
#include "song/song_clipboard.h"
#include "songfiles/save_song.h"
#include "songfiles/seq_events.h"
#include "songfiles/smf_writer.h"
#include "songfiles/song_file_hooks.h"
#include "transport/position_displays.h"
#include "transport/record_modes.h"
#include "transport/transport.h"

namespace vx {

namespace {

// Lives across calls of NewTempoMouseClick, because a tempo comes from the time between presses
// and one press alone cannot give it.
TTapTempoState TapState;

// The S key belongs to the chord sheet when it is the active child: it gets
// the key press itself and the transport is left alone.
bool GiveLetterToChordSheet(TMainForm* form, Qt::Key key) {
  QMdiSubWindow* sub = form->ClientArea ? form->ClientArea->activeSubWindow() : nullptr;
  QWidget* sheet = form->StandingWindow(TStandingWindow::Chords);
  if (!sub || !sheet || sub->widget() != sheet) return false;
  // Qt's codes for letter keys equal the upper-case characters, so Key_S becomes "S" and is
  // lowered to "s", the text an unshifted press would carry.
  const QString text = QString(QChar(static_cast<char16_t>(key))).toLower();
  QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
  QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
  // Straight to the sheet: through the application the key would meet this
  // shortcut again.
  QObject* target = sheet;
  target->event(&down);
  target->event(&up);
  return true;
}

// A missing Switches record counts as stopped, so this test can be made before the song data is
// there.
bool MenuClockRunning() { return Song.Switches && Song.Switches->ClockRunning; }
bool PlayingWithAudio() { return MenuClockRunning() && SeqAnyAudioTrackHasData(); }
int32_t Now() { return Song.TimeVars ? Song.TimeVars->CurrentTick.load() : 0; }
// The song lasts until the later of the two ends: an EndTick of 9600 and an AudioEndTick of 12000
// give 12000. Without time data it is 0.
int32_t MenuSongEndTick() { return Song.TimeVars ? std::max(Song.TimeVars->EndTick, Song.TimeVars->AudioEndTick) : 0; }

// SendMessage returns only after the window has handled the message, so the refresh is done when
// the caller goes on. Windows that are not open are skipped here, which spares the callers the
// test.
void SendToWindow(HWND wnd, uint32_t msg, WPARAM w = 0) {
  if (wnd != NullWindow) SendMessage(wnd, msg, w, 0);
}

// An action of that name anywhere under the form is returned as it is: its caption is kept and it
// stays in its present menu. Callers that need it at a certain place must move it themselves.
QAction* AddCommand(QWidget* form, QMenu* menu, const char* name, const QString& caption) {
  if (auto* existing = form->findChild<QAction*>(QString::fromLatin1(name))) return existing;
  QAction* a = menu->addAction(caption);
  a->setObjectName(QString::fromLatin1(name));
  return a;
}

// Connects a hidden or new item to its command and enables it.
template <typename F>
void Connect(QWidget* form, QAction* a, F command) {
  // The form is the context of the connection, which therefore ends with the form. Each call adds
  // one more connection, so connecting an action twice would run both commands on one click.
  a->setEnabled(true);
  QObject::connect(a, &QAction::triggered, form, command);
}

// A menu item's command runs only when the item itself may run now.
void TriggerIfEnabled(QAction* a) {
  if (a && a->isEnabled()) a->trigger();
}

bool BarsWindowFocused() {
  QWidget* focus = QApplication::focusWidget();
  TMainForm* f = MainForm();
  QWidget* bars = f ? f->StandingWindow(TStandingWindow::Bars) : nullptr;
  // The focus may sit on a child control inside the Bars window, so ancestors are checked as well
  // as the window itself.
  return focus && bars && (bars == focus || bars->isAncestorOf(focus));
}

// Double clicks on the position panels open their dialogs.
class TPanelClicks : public QObject {
 public:
  using QObject::QObject;
  // Keyed by the watched widget. BuildMenuCommands fills the map first and then installs the
  // filter on each key.
  std::map<QObject*, std::function<void()>> Actions;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonDblClick) {
      auto it = Actions.find(watched);
      if (it != Actions.end()) {
        it->second();
        // Returning true ends the event here, so the panel's own double-click handling does not
        // run as well.
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

// The in-place edit over the speed or transpose button: Enter confirms,
// Escape cancels, leaving it confirms; the keys come back when it closes.
class TInPlaceEdit : public QLineEdit {
 public:
  TInPlaceEdit(QWidget* parent, bool speed) : QLineEdit(parent), speed_(speed) {
    setObjectName(speed ? "TempoPercentEdit" : "TransposeEdit");
  }

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
      Finish(true);
      return;
    }
    if (e->key() == Qt::Key_Escape) {
      Finish(false);
      return;
    }
    QLineEdit::keyPressEvent(e);
  }
  void focusOutEvent(QFocusEvent* e) override {
    QLineEdit::focusOutEvent(e);
    // Another window taking the keys (a box, another program) is not leaving
    // the edit: it keeps its text and the focus comes back to it.
    if (e->reason() == Qt::ActiveWindowFocusReason) return;
    Finish(true, true);
  }

 private:
  // Ends the edit at most once. done_ blocks the second call that comes when hiding the edit moves
  // the focus away, and checking_ blocks a focus loss caused by the error box while the value is
  // still being read.
  void Finish(bool confirm, bool leaving = false) {
    if (done_ || checking_) return;
    double v = 0;
    if (confirm) {
      // A wrong character or a value out of range is named in a box. After
      // Enter the edit stays for a new entry; leaving it drops the entry.
      const double current = speed_ ? Song.PlaySpeed * 100 : Song.PitchShiftCents / 100.0;
      // Both values are compared in the unit the user types: a PlaySpeed of 0.75 is 75 percent,
      // and 150 cents are 1.5 semitones. The accepted ranges are 12 to 200 percent and -13 to 13
      // semitones.
      int32_t error = InputNoError;
      checking_ = true;
      v = speed_ ? GetEditReal(this, error, 12, 200, current) : GetEditReal(this, error, -13, 13, current);
      checking_ = false;
      if (error != InputNoError) {
        if (!leaving) return;
        confirm = false;
      }
    }
    // Set before hide(), which takes the focus away and would otherwise bring focusOutEvent back
    // into Finish to apply the value twice.
    done_ = true;
    // Clearing the name keeps a search by name from finding this edit while its deletion is still
    // pending.
    setObjectName(QString());
    // The counterpart of the message in OpenInPlaceEdit, which passes the edit and 1; the zeros
    // say that no edit holds the keys any more.
    PostMessage(MainWindowHandle, WM_USER + 110, 0, 0);
    if (confirm) Apply(v);
    hide();
    // Finish runs inside the edit's own key and focus handlers, so deleting the object at once
    // would pull it from under them. deleteLater waits for the event loop.
    deleteLater();
  }
  void Apply(double v) const {
    TMainForm* f = MainForm();
    if (!f) return;
    if (speed_) {
      const int32_t percent = static_cast<int32_t>(std::lround(v));
      // The comparison is on whole percents: an entry of 99.6 rounds to 100, and at a speed of
      // 100% playback is left undisturbed.
      if (percent == std::lround(Song.PlaySpeed * 100)) return;
      if (auto* b = qobject_cast<QToolButton*>(f->TempoPercentButton)) b->setText(QString("%1%").arg(percent));
      // A running song is stopped and started again at the new speed, while a stopped one only
      // gets the setting.
      if (MenuClockRunning()) {
        StopPlayback(true);
        PlayAtSpeed(percent);
      } else {
        SetPlaySpeedWhileStopped(v);
      }
      return;
    }
    const int32_t cents = static_cast<int32_t>(std::lround(v * 100));
    // Semitones are turned into cents: 1.25 becomes 125 and shows as "1.25", 2 becomes 200 and
    // shows as "2", and 0 shows as "0.00". An unchanged value ends here, without interrupting
    // playback.
    if (cents == Song.PitchShiftCents) return;
    if (auto* b = qobject_cast<QToolButton*>(f->TransposeButton))
      b->setText(cents == 0 ? "0.00" : cents % 100 == 0 ? QString::number(cents / 100) : QString::number(v, 'f', 2));
    // The state is read before the stop, since afterwards it could no longer tell whether to start
    // again.
    const bool wasRunning = MenuClockRunning();
    if (wasRunning) StopPlayback(true);
    SetAudioTranspose(cents);
    if (wasRunning) f->PlayButtonClick();
  }
  bool speed_;
  bool done_ = false;
  bool checking_ = false;
};

}  // namespace

// ---- Tempo ------------------------------------------------------------------

void TMainForm::UpdateTheTempo(double bpm) {
  // When SetTempoInForce reports false, nothing is redrawn and no window is told. Otherwise the
  // caption is stored before the notice goes out, so that displays reading it find the new text.
  if (!SetTempoInForce(Song, bpm)) return;
  PositionDisplays.Tempo = TempoButtonCaption(bpm);
  NotifySong(TSongChange::Position, kNoticeDisplaysChanged, kShowTempo);
  EditWindows.UpdateEventWindows(1, NullWindow);
  SendToWindow(TempoWindowHandle, WM_USER + 1);
  PostMessage(MainWindowHandle, WM_USER + 9, 0, 1);
  TranzportUpdateDisplay();
}

void TMainForm::StepTheTempo(double step) {
  if (!Song.TempoVars) return;
  // Stopped, the tempo in force is the one at the current position.
  if (!MenuClockRunning()) ChaseTempoToTick(Now());
  UpdateTheTempo(StepTempo(Song.TempoVars->BPM, step));
}

void TMainForm::MeasureOffsetPanelClick() {
  int32_t offset = MainOptions.GetSmallInt(MainOpt::BarNumberOffset);
  // The current offset goes in as the proposal and the entry comes back in the same variable,
  // limited to -99 to 99. Cancelling leaves everything as it was.
  if (!InputIntegerValue(offset, -99, 99, 3, 0, PS(3410), this)) return;
  SetMeasureOffset(static_cast<int16_t>(offset));
  // Two different functions: the qualified name calls the free function in the namespace, while
  // the plain name in the next line means the form's own method, which hides the free one inside
  // the class.
  vx::UpdateTitleAndPunchState();
  UpdateTitleAndPunchState();
  RefreshAfterEdit();
  UpdatePositionDisplays(0, false);
  RefreshFromThruDisplays();
}

void TMainForm::SetCurrentTempo() {
  if (!Song.TempoVars) return;
  if (!MenuClockRunning()) ChaseTempoToTick(Now());
  // Read after the chase, so that a stopped song supplies the tempo at the current position. The
  // ratios below are built on this value.
  const double old = Song.TempoVars->BPM;
  if (PlayingWithAudio()) {
    ShowFlashMessage(7000, PS(1619));
    return;
  }
  const double bpm = RunTempoEventDialog();
  // An unchanged tempo normally means nothing to do. With TempoClearOthers set the work goes on
  // all the same, because the other tempo changes still have to be removed.
  if (bpm == old && !TempoDlgs.TempoClearOthers) return;
  // Stretching the audio always scales every tempo by the same ratio.
  const bool proportional = TempoDlgs.TempoAdjustProportionally || TempoDlgs.TempoStretchAudio;
  if (TempoDlgs.TempoClearOthers) {
    // The range starts at tick 1, so a tempo at tick 0 stays. The cursor then goes back to the
    // head of the list, as the entry it pointed to may have been deleted.
    DeleteTemposInRange(1, 16777215);
    TempoCursor = TempoHead;
  }
  if (!proportional) UpdateTheTempo(bpm);
  // Both tempos must be above zero, since each is a divisor below.
  if (proportional && bpm > 0 && old > 0) {
    // The audio length changes inversely to the tempo: going from 120 to 100 BPM stretches the
    // audio by 1.2, while the tempos are multiplied by 100/120, about 0.83. The millisecond map is
    // recalculated from the scaled tempos before the current tempo is looked up again.
    if (TempoDlgs.TempoStretchAudio && SeqAnyAudioTrackHasData()) StretchSongAudio(old / bpm);
    ScaleAllTempos(bpm / old);
    RecalcTempoMapMs();
    ChaseTempoToTick(Now());
    Song.SongModified = true;
    EditWindows.UpdateEventWindows(1, NullWindow);
    SendToWindow(TempoWindowHandle, WM_USER + 1);
    TranzportUpdateDisplay();
  }
  UpdateTempoDisplay(false);
  RefreshAfterEdit();
}

void TMainForm::TickAutoRewindItems() {
  // With auto-rewind switched off, the stored mode is left alone and Disabled is ticked. The items
  // stand in the order of the mode numbers 0 to 3, and a stored mode above 3 also falls back to
  // Disabled.
  const uint8_t mode = Ini.AutoRewind != 0 ? MainOptions.GetByte(MainOpt::AutoRewindMode) : 0;
  QAction* items[] = {AutoRewindDisabled, Recordingonly1, PlaybackOnly1, Bothrecordingandplayback1};
  if (QAction* a = items[mode <= 3 ? mode : 0]) a->setChecked(true);
  if (MenuAutoRewind) MenuAutoRewind->setChecked(Ini.AutoRewind != 0);
}

void TMainForm::NewTempoMouseClick(bool equalPressed) {
  // The number of beats in a bar is passed along, with 4 standing in when no meter data exists. A
  // result of 0 means that there is no tempo yet, so the early presses change nothing.
  const int32_t tempo = TapTempo(TapState, TransportClock(), Song.MeterVars ? Song.MeterVars->Numerator : 4);
  if (tempo == 0) return;
  if (!MenuClockRunning()) ChaseTempoToTick(Now());
  UpdateTheTempo(tempo);
  if (PlayingWithAudio()) PostMessage(MainWindowHandle, WM_USER + 15, static_cast<WPARAM>(tempo), 0);
  if (!equalPressed) return;
  if (MenuClockRunning()) {
    // With the song already running, a restart from tick 0 happens only in SyncMode 1 and not
    // during a recording; otherwise the new tempo is all that changes.
    if (Song.Switches->SyncMode == 1 && !Song.Switches->Recording) {
      StopPlayback(true);
      Song.TimeVars->CurrentTick = 0;
      StartPlayback();
    }
    return;
  }
  // Playback starts about one beat after the last press: at 120 BPM a beat is 500 ms, so the wait
  // is 455 ms. The lower limit of 0 matters because the wait is unsigned, and a negative number
  // would turn into a huge one.
  BusyWait(static_cast<uint32_t>(std::max<long>(0, std::lround(60000.0 / tempo) - 45)));
  PlayFromStart();
}

// ---- Position ---------------------------------------------------------------

void TMainForm::PlayFromStart() {
  // A running song is left alone, so a caller that wants a restart has to stop it first.
  if (MenuClockRunning() || !Song.TimeVars) return;
  Song.TimeVars->CurrentTick = 0;
  // The tracks are chased to tick 0 before the start, so that they begin from the state at the
  // start of the song and not from that of the old position.
  ChaseAllTracks(0);
  UpdatePositionDisplays(0, false);
  MenuPlayClick();
}

// Takes the same steps as PlayFromStart up to the last one, which presses the record button
// instead.
void TMainForm::RecordFromStart() {
  if (MenuClockRunning() || !Song.TimeVars) return;
  Song.TimeVars->CurrentTick = 0;
  ChaseAllTracks(0);
  UpdatePositionDisplays(0, false);
  RecordButtonClick();
}

bool TMainForm::PrepareRecordTrack(bool midi, const QString& question) {
  if (MenuClockRunning() || !Song.TrackVars) return false;
  // Either sign of content is enough. Only a track with no event list and a count of 0 is empty,
  // and only such a track may change its kind.
  const auto hasEvents = [](int t) { return Song.TrackEventHeads[t] != nullptr || Song.TrackVars->EventCount[t] != 0; };
  const auto makeType = [](int t, uint8_t type) {
    const uint8_t old = Song.TrackVars->TrackType[t];
    if (old == type) return;
    // The adjustment needs the old and the new type, so it runs before the new type is stored.
    AdjustTrackForTypeChange(t, old, type);
    Song.TrackVars->TrackType[t] = type;
  };
  // MIDI takes want a MIDI track; audio takes a mono audio one.
  const uint8_t wanted = midi ? 1 : 2;
  // GetTrackType gives 1 for MIDI and 2 or more for audio. The current track may be any audio type
  // for an audio take, whereas wanted is the one type that an empty track picked in the dialog is
  // turned into.
  const auto fits = [&](int t) { return midi ? GetTrackType(t) == 1 : GetTrackType(t) >= 2; };
  int track = std::clamp<int>(Song.TrackVars->CurrentTrack, 1, kSongTrackCount);
  if (!fits(track) && hasEvents(track)) {
    // The current track holds the other kind: the user picks a fitting or empty track.
    int proposal = midi ? NextMidiOrEmptyTrack(track) : NextAudioOrEmptyTrack(track);
    while (true) {
      // When the search finds no suitable track, the dialog opens on the current one. Cancelling
      // it makes the whole method return false, and the callers then do not record.
      int chosen = proposal > 0 ? proposal : track;
      TSELECTTRACK d(this, &chosen, false);
      d.setWindowTitle(question);
      if (RunModal(&d) != QDialog::Accepted) return false;
      if (chosen < 1 || chosen > kSongTrackCount) return false;
      if (GetTrackType(chosen) == wanted || !hasEvents(chosen)) {
        track = chosen;
        break;
      }
      // A track that holds other data is refused, and the dialog opens again with that choice as
      // its starting point.
      proposal = chosen;
    }
    makeType(track, wanted);
    ChangeCurrentTrack(track);
  } else if (!fits(track)) {
    // An empty track of the other kind changes kind; an empty MIDI track
    // records audio in stereo.
    makeType(track, midi ? 1 : 3);
    // The current track stays the same here, so no track change refreshes the views; those that
    // show the kind of track are told directly.
    for (HWND w : {BarsWindowHandle, TracksWindowHandle, TrackSheetHandle}) SendToWindow(w, WM_USER + 1);
    SendToWindow(MixerHandle, WM_USER + 6);
  }
  return true;
}

void TMainForm::RecordMidiOnlyClick() {
  if (!PrepareRecordTrack(true, tr("Choose either a MIDI or blank track to record a MIDI onto"))) return;
  // The take records MIDI alone, whatever "always record audio" says.
  Song.RecordMidiOnly = true;
  RecordButtonClick();
  // If the recording did not start, the flag is taken back so that it cannot affect a later take.
  // PrepareRecordTrack has already refused a running clock, so a clock running now belongs to this
  // take.
  if (!MenuClockRunning()) Song.RecordMidiOnly = false;
}

void TMainForm::RecordWaveAndMidiClick() {
  if (!PrepareRecordTrack(false, tr("Choose either an Audio or blank track to record audio onto"))) return;
  // The override has to be in place before the record button is pressed, because the start of the
  // recording reads it.
  RecordModesVars.RecordModeOverride = true;
  RecordModesVars.OverrideRecordMode = 0;
  RecordButtonClick();
}

void TMainForm::RecordAudioAndMidiClick() {
  // PrepareRecordTrack is not called here, so this method tests the clock itself and the current
  // track keeps its kind.
  if (MenuClockRunning()) return;
  // Clears a click-track mode that may be left from an earlier take, so that this one records
  // normally.
  RecordModesVars.RecordClickTrackMode = false;
  RecordModesVars.RecordModeOverride = true;
  RecordModesVars.OverrideRecordMode = 1;
  RecordButtonClick();
}

void TMainForm::RecordClickTrackClick() {
  if (!PrepareRecordTrack(true, tr("Choose either a MIDI or blank track to record a click track onto"))) return;
  RecordModesVars.RecordModeOverride = true;
  RecordModesVars.OverrideRecordMode = 0;
  // Set only after the track has been prepared: cancelling the track dialog must not leave the
  // mode on. The last line drops it again when the recording did not start.
  RecordModesVars.RecordClickTrackMode = true;
  RecordButtonClick();
  if (!MenuClockRunning()) RecordModesVars.RecordClickTrackMode = false;
}

void TMainForm::ProcessPunchButton() {
  // While the song runs, the punch settings cannot be opened: the user gets a message, and the
  // displays are merely brought up to date.
  if (MenuClockRunning()) ShowFlashMessage(7000, PS(2563));
  UpdateTitleAndPunchState();
  if (!MenuClockRunning()) RunPunchInDialog();
  RefreshPunchState(*this);
}

void RefreshPunchState(TMainForm& form) {
  form.UpdateTitleAndPunchState();
  if (form.MenuPunchIn) form.MenuPunchIn->setChecked(Song.Switches->PunchOn.load());
  TranzportPunchLed();
}

// The common last step of the commands that change the range. They store FromValue and ThruValue
// first, since the displays and the list of recent ranges take the range from there.
void TMainForm::FromThruChanged() {
  RefreshFromThruDisplays();
  SendToWindow(CopyChordsOpts.ChordsWindowHandle, WM_USER + 1);
  SendToWindow(BarsWindowHandle, WM_USER + 1);
  SendToWindow(TracksWindowHandle, WM_USER + 1);
  EditWindows.UpdateEventWindows(2, NullWindow);
  PushRecentFromThru();
}

void TMainForm::FromNow() {
  FromValue = Now();
  // Keeps From at or before Thru: with Thru at 480 and Now at 960, both become 960 and the range
  // is empty. ThruNow does the same in the other direction.
  if (ThruValue < FromValue) ThruValue = FromValue;
  FromThruChanged();
}

void TMainForm::ThruNow() {
  const int32_t now = Now();
  const bool active = Song.Switches->EngineActive;
  // EngineActive is off only while the meter is looked up. Its old value is kept and put back, so
  // the method works the same whether the engine was active or not.
  Song.Switches->EngineActive = false;
  ChaseMeterToTick(now);
  // The bar length and the start of the meter are copied before the flag is restored. In 3/4 with
  // 120 ticks to the beat a bar is 360 ticks.
  const int32_t ticksPerBar = Song.MeterVars->TicksperBeat * Song.MeterVars->Numerator;
  const int32_t meterStart = Song.MeterVars->MeterOffset;
  Song.Switches->EngineActive = active;
  // The Bars window having the focus is one of the inputs, so the same position can give a
  // different Thru there than in other windows.
  ThruValue = ThruNowTick(now, meterStart, ticksPerBar, BarsWindowFocused());
  if (ThruValue < FromValue) FromValue = ThruValue;
  FromThruChanged();
}

// Moves the position of a stopped or playing song; a recording is refused with a beep. Playback is
// stopped and not resumed, so callers that want it to go on must start it again, as GoToMeasure
// does.
void TMainForm::NowToTick(int32_t tick) {
  if (Song.Switches->Recording) {
    QApplication::beep();
    return;
  }
  if (MenuClockRunning()) StopPlayback(true);
  Song.TimeVars->CurrentTick = tick;
  ChaseAllTracks(tick);
  UpdatePositionDisplays(0, false);
}

void TMainForm::SelectCurrentSection() {
  // The locals start with the present range, so a value that GetMarkerSectionAt leaves untouched
  // keeps its old setting.
  int32_t from = FromValue, thru = ThruValue;
  GetMarkerSectionAt(Now(), Song.TimeVars->EndTick, Song.TimeVars->AudioEndTick, from, thru);
  FromValue = from;
  ThruValue = thru;
  FromThruChanged();
}

void TMainForm::CtrlSpaceClick() {
  // There are three cases. Stopped: the loop is switched on and MenuSpaceClick takes over. Running
  // without the loop: the song restarts with the loop on. Running with the loop on: only
  // MenuSpaceClick is called.
  const bool wasRunning = MenuClockRunning();
  if (!wasRunning || !Song.LoopButtonOn) {
    // The loop of this run: the whole song, or the highlighted range.
    MainOptions.SetByte(MainOpt::LoopType, FromValue == ThruValue ? 1 : 3);
    // The stop comes before the loop switch is set, because stopping clears that switch and the
    // loop would be lost.
    if (wasRunning) StopPlayback(true);
    Song.LoopButtonOn = true;
    Song.LoopFromTransportBar = true;
    UpdateTitleAndPunchState();  // the loop button's face follows
    if (wasRunning) {
      PlayButtonClick();
      return;
    }
  }
  MenuSpaceClick();
}

void TMainForm::GoToMeasure() {
  const int32_t offset = MainOptions.GetSmallInt(MainOpt::BarNumberOffset);
  // The user sees and types numbers that include the bar offset. With an offset of 4, measure 7 is
  // shown as 11, and an entry of 20 goes to measure 16. The limits move with the offset, so the
  // inner measure stays within 0 to 65535.
  int32_t bar = TickToMeasure(Now()) + offset;
  if (!InputIntegerValue(bar, offset, offset + 65535, 5, 0, PS(3407), this)) return;
  const int32_t tick = MeasureToTick(bar - offset);
  if (MenuClockRunning()) {
    // Remembered before the stop, which ends the playing state. Playback resumes only if the song
    // was playing and the target does not lie past the end of the song.
    const bool wasPlaying = Song.Switches->SongPlaying;
    StopButtonClick();
    NowToTick(tick);
    if (wasPlaying && MenuSongEndTick() >= tick) PlayButtonClick();
  } else {
    NowToTick(tick);
  }
  SendToWindow(BarsWindowHandle, WM_USER + 1);
  SendToWindow(TracksWindowHandle, WM_USER + 1);
  SendToWindow(CopyChordsOpts.ChordsWindowHandle, WM_USER + 1);
  EditWindows.UpdateEventWindows(2, NullWindow);
}

// ---- Tracks -----------------------------------------------------------------

void TMainForm::MuteCurrentTrack(bool mute) {
  const int t = Song.TrackVars ? Song.TrackVars->CurrentTrack : 0;
  if (t < 1 || t > kSongTrackCount) return;
  // In PlayState 1 stands for muted and 2 for playing. The state is stored first, so the windows
  // told next draw the new one.
  Song.TrackVars->PlayState[t] = mute ? 1 : 2;
  SendToWindow(TrackSheetHandle, WM_USER + 1);
  SendToWindow(TracksWindowHandle, WM_USER + 1);
  // Audio heard through the device's latency: the wait keeps the displays in step.
  if (Song.TrackVars->TrackType[t] != 1 && !CanFollowAudio()) StartAudioLatencyWait();
  RestartPlaybackForAudio(t);
}

void TMainForm::SaveTrackToFile() {
  const int t = Song.TrackVars ? Song.TrackVars->CurrentTrack : 0;
  // An empty track or a running song ends the command before any question is asked.
  if (t < 1 || t > kSongTrackCount || Song.TrackVars->EventCount[t] <= 0 || MenuClockRunning()) return;
  if (!YesNoMessageBox(PS(1828))) return;
  // The range is widened to the whole song plus 100 ticks, so the later steps do not depend on
  // what was highlighted. The former range is not put back afterwards.
  FromValue = 0;
  ThruValue = MenuSongEndTick() + 100;
  DeselectAllTracks();
  RefreshFromThruDisplays();
  RefreshAfterEdit();
  if (Song.TrackVars->TrackType[t] != 1) {
    // An audio track through the audio export and its save dialog; the
    // silence before a late first event only when the user wants it.
    const EvPntr first = Song.TrackEventHeads[t];
    // Because && stops at the first false operand, the question about leading silence appears only
    // when the first event lies after tick 0.
    const bool late = first && first->TimeStamp > 0;
    const bool silence = late && YesNoMessageBox(PS(2348));
    ExportAudioTrack("", silence, true, false);
    UpdateTitleAndPunchState();
    return;
  }
  CopySongRange(false);
  SaveSongAs(true, true, false);
  UpdateTitleAndPunchState();
}

// ---- Items ------------------------------------------------------------------

void TMainForm::BuildMenuCommands() {
  // Edit: the tempo and meter items show the values in force when the menu opens.
  EditMenu->addSeparator();
  QMenu* tempoMenu = EditMenu->addMenu(QString::fromStdString(PS(862)));
  // The object names matter as much as the captions: AddCommand, MenuItem and findChild look items
  // up by them, so a renamed item would no longer be found elsewhere.
  tempoMenu->menuAction()->setObjectName("Tempo1");
  Connect(this, AddCommand(this, tempoMenu, "SetCurrentTempo1", QString::fromStdString(PS(5882))),
          [this] { SetCurrentTempo(); });
  // The map windows come to the front through their Window menu launchers.
  const auto bringUp = [this](TStandingWindow which) { TriggerIfEnabled(WindowLaunchers[static_cast<int>(which)]); };
  Connect(this, AddCommand(this, tempoMenu, "MenuTempoMap", tr("Tempo Map (Tempo Changes in Song)")),
          [bringUp] { bringUp(TStandingWindow::TempoMap); });
  // A meter change is made only while stopped.
  const auto meterCommand = [] {
    if (!MenuClockRunning()) RunMeterEventDialog();
    RefreshAfterEdit();
  };
  const auto keyCommand = [] {
    RunKeySignatureDialog();
    GuitarSongChanged(true);
    RefreshAfterEdit();
  };
  QMenu* meterMenu = EditMenu->addMenu(QString::fromStdString(PS(5875)));
  meterMenu->menuAction()->setObjectName("MeterTimeSignature1");
  Connect(this, AddCommand(this, meterMenu, "SetTimeSignaturemeter1", QString::fromStdString(PS(5885))),
          meterCommand);
  Connect(this, AddCommand(this, meterMenu, "MeterMapTimeSigchangesinsong1", tr("Meter Map (time sig. changes in song)")),
          [bringUp] { bringUp(TStandingWindow::MeterMap); });

  // Options: tempo, meter and key as the position panels edit them, above
  // the metronome and SMPTE items.
  QAction* optionsAnchor = nullptr;
  // The first of the two items in menu order becomes the anchor, whichever it is.
  for (QAction* a : OptionsMenu->actions())
    if (a->objectName() == QLatin1String("MenuMetronome") || a->objectName() == QLatin1String("MenuSMPTE")) {
      optionsAnchor = a;
      break;
    }
  // value(0) gives nullptr for an empty menu, and insertAction with nullptr appends, so this needs
  // no special case.
  if (!optionsAnchor) optionsAnchor = OptionsMenu->actions().value(0);
  struct TOptionsItem {
    const char* Name;
    QString Caption;
    std::function<void()> Command;
  };
  const TOptionsItem optionsItems[] = {{"MenuTempo", tr("&Tempo..."), [this] { SetCurrentTempo(); }},
                                       {"MenuMeter", tr("&Meter..."), meterCommand},
                                       {"MenuKeySignature", tr("&Key Signature..."), keyCommand}};
  for (const TOptionsItem& o : optionsItems) {
    QAction* a = AddCommand(this, OptionsMenu, o.Name, o.Caption);
    // The action may be new at the end of the menu or may have existed before. Taking it out and
    // inserting it before the fixed anchor leaves the three in the order tempo, meter, key.
    OptionsMenu->removeAction(a);
    OptionsMenu->insertAction(optionsAnchor, a);
    // The command is copied into the connection, so it outlives this local array.
    Connect(this, a, o.Command);
  }
  connect(EditMenu, &QMenu::aboutToShow, this, [tempoMenu, meterMenu, this] {
    if (!Song.TempoVars || !Song.MeterVars) return;
    ChaseMeterToTick(Now());
    const std::string bpm = " [" + TempoCaption(Song.TempoVars->BPM) + "]";
    // The meter found for the current measure is shown; if there is none, the one from the chase
    // above stands in.
    const MeterRec* shown = ShownMeterAtMeasure(Song.MeterVars->MeasureOffset);
    const int n = shown ? shown->Numerator : Song.MeterVars->Numerator;
    const int d = shown ? shown->Denominator : Song.MeterVars->Denominator;
    const std::string meter = " [" + std::to_string(n) + "/" + std::to_string(d) + "]";
    // Each caption is built anew from its message text, so the bracketed values replace the old
    // ones and do not pile up each time the menu opens.
    tempoMenu->menuAction()->setText(QString::fromStdString(PS(862) + bpm));
    MenuItem("SetCurrentTempo1")->setText(QString::fromStdString(PS(5882) + bpm));
    meterMenu->menuAction()->setText(QString::fromStdString(PS(5875) + meter));
    MenuItem("SetTimeSignaturemeter1")->setText(QString::fromStdString(PS(5885) + meter));
  });

  // Action: from the start, and playback at a percentage of the tempo.
  QAction* fromStart = AddCommand(this, TransportMenu, "MenuPlayFromStart", tr("P&lay From Start"));
  // insertAction also moves an action that is already in the menu, so AddCommand's appended item
  // ends up before MenuStop and does not appear twice.
  TransportMenu->insertAction(MenuStop, fromStart);
  Connect(this, fromStart, [this] { PlayFromStart(); });
  QAction* recFromStart = AddCommand(this, TransportMenu, "MenuRecordFromStart", tr("R&ecord From Start "));
  TransportMenu->insertAction(MenuAutoRewind, recFromStart);
  Connect(this, recFromStart, [this] { RecordFromStart(); });
  QMenu* speed = new QMenu(QString::fromStdString(PS(3130)), TransportMenu);
  speed->menuAction()->setObjectName("MenuPlayAtSpeed");
  TransportMenu->insertMenu(MenuAutoRewind, speed);
  struct TSpeedItem {
    const char* Name;
    int32_t Percent;
  };
  for (const TSpeedItem& s : {TSpeedItem{"MenuPlayAt25Percent", 25}, TSpeedItem{"MenuPlayAt50Percent", 50},
                              TSpeedItem{"MenuPlayAt75Percent", 75}, TSpeedItem{"MenuPlayAt100Percent", 100}}) {
    QAction* a = AddCommand(this, speed, s.Name, tr("Play at %1%").arg(s.Percent));
    // The 100% item already exists, and AddCommand returns it without moving it. It is therefore
    // taken out of the main Action menu and joined to the other three in the submenu.
    if (a == MenuPlayAt100Percent) {
      TransportMenu->removeAction(a);
      speed->addAction(a);
    }
    a->setCheckable(true);
    // The percentage is copied into the command because s does not outlive the loop.
    Connect(this, a, [p = s.Percent] { PlayAtSpeed(p); });
  }
  connect(TransportMenu, &QMenu::aboutToShow, this, [speed] {
    // PlaySpeed is a factor, so 0.75 is shown as "[75%]". The text is refreshed at each opening,
    // since the speed can also change elsewhere.
    speed->menuAction()->setText(
        QString::fromStdString(PS(3130) + " [" + std::to_string(std::lround(Song.PlaySpeed * 100)) + "%]"));
  });

  // Auto rewind and auto sync chase: each choice is written to the settings at once.
  // A mode switches auto-rewind on and is kept in the options; Disabled
  // switches it off and keeps the mode.
  struct TRewindItem {
    QAction* Item;
    uint8_t Mode;
  };
  const TRewindItem rewinds[] = {
      {Recordingonly1, 1}, {PlaybackOnly1, 2}, {Bothrecordingandplayback1, 3}, {AutoRewindDisabled, 0}};
  for (const TRewindItem& r : rewinds)
    Connect(this, r.Item, [this, mode = r.Mode] {
      Ini.AutoRewind = mode != 0 ? 1 : 0;
      if (mode != 0) MainOptions.SetByte(MainOpt::AutoRewindMode, mode);
      TickAutoRewindItems();
      WriteIniSettings();
      WriteConfigFile();
    });
  // The item itself only shows whether a rewind is chosen.
  Connect(this, MenuAutoRewind, [this] { MenuAutoRewind->setChecked(Ini.AutoRewind != 0); });
  connect(TransportMenu, &QMenu::aboutToShow, this, [this] {
    TickAutoRewindItems();
    MenuAutoSyncChase->setChecked(Ini.AutoSyncChase != 0);
  });
  Connect(this, MenuAutoSyncChase, [this] {
    Ini.AutoSyncChase = Ini.AutoSyncChase ? 0 : 1;
    MenuAutoSyncChase->setChecked(Ini.AutoSyncChase != 0);
    WriteIniSettings();
  });

  // Block: the range from and to the current position.
  QAction* firstBlock = BlockMenu->actions().value(0);
  // Items are inserted before the action that was first when this code began, so they stand at the
  // top of the menu in the order they are made here.
  const auto blockItem = [this, firstBlock](const char* name, const QString& caption) {
    QAction* a = AddCommand(this, BlockMenu, name, caption);
    BlockMenu->insertAction(firstBlock, a);
    return a;
  };
  Connect(this, blockItem("MenuFromNow", tr("&From = Now")), [this] { FromNow(); });
  Connect(this, blockItem("MenuThruNow", tr("&Thru = Now")), [this] { ThruNow(); });
  Connect(this, blockItem("MenuNowFrom", tr("Now = Fr&om")), [] { GoToFromOrThru(true); });
  Connect(this, blockItem("MenuNowThru", tr("Now = Thr&u")), [] { GoToFromOrThru(false); });
  QAction* section = AddCommand(this, BlockMenu, "MenuSelectCurrentSection", tr("&Select Current Section"));
  BlockMenu->insertAction(MenuItem("MenuBlockRecentFromThruRange"), section);
  Connect(this, section, [this] { SelectCurrentSection(); });

  // Track: save the current track, copy its lyrics.
  Connect(this, AddCommand(this, TrackMenu, "MenuSaveTracktoFile", tr("Save Track to &File...")),
          [this] { SaveTrackToFile(); });
  ConnectCopyLyrics(this, AddCommand(this, TrackMenu, "MenuCopyLyrics", tr("Copy &Lyrics to Clipboard")));

  // The record button's menu: MIDI only, and always audio and MIDI.
  auto* midiOnly = new QAction(tr("Record MIDI Only"), this);
  // These record actions are only created here, as children of the form, and not put into a menu;
  // their names let the record button's menu find them.
  midiOnly->setObjectName("RecordMIDIOnly1");
  Connect(this, midiOnly, [this] { RecordMidiOnlyClick(); });
  auto* audioOnly = new QAction(tr("Record Audio Only"), this);
  audioOnly->setObjectName("RecordAudio1");
  Connect(this, audioOnly, [this] { RecordWaveAndMidiClick(); });
  auto* audioAndMidi = new QAction(tr("Record Audio and MIDI"), this);
  audioAndMidi->setObjectName("RecordAudioandMIDI1");
  Connect(this, audioAndMidi, [this] { RecordAudioAndMidiClick(); });
  auto* clickTrack = new QAction(tr("Record Click Track | Beat (K or Note E5) or Bar (L or middle C5) "), this);
  clickTrack->setObjectName("RecordClickTrack");
  Connect(this, clickTrack, [this] { RecordClickTrackClick(); });
  QAction* waveAndMidi = AddCommand(this, TransportMenu, "MenuRecordWaveandMIDI", tr("Record Wa&ve and MIDI"));
  TransportMenu->insertAction(MenuAutoRewind, waveAndMidi);
  Connect(this, waveAndMidi, [this] { RecordWaveAndMidiClick(); });
  Connect(this, MenuItem("RecordWaveAndMIDIShortcut"), [this] { RecordWaveAndMidiClick(); });
  auto* alwaysBoth = new QAction(tr("Always record both audio and MIDI"), this);
  alwaysBoth->setObjectName("MenuAlwaysRecordAudioAndMidi");
  alwaysBoth->setCheckable(true);
  alwaysBoth->setChecked(MainOptions.GetBool(MainOpt::AlwaysRecordAudio));
  Connect(this, alwaysBoth, [alwaysBoth] {
    // The option is flipped and the tick is then read back from it, so the option and not the
    // item's own toggle decides what is shown.
    MainOptions.SetBool(MainOpt::AlwaysRecordAudio, !MainOptions.GetBool(MainOpt::AlwaysRecordAudio));
    alwaysBoth->setChecked(MainOptions.GetBool(MainOpt::AlwaysRecordAudio));
  });

  // The switch pop-ups of the second transport bar: punch-in, the two
  // metronome switches, the loop.
  auto* punch = new QAction(tr("Punch-in "), this);
  punch->setObjectName("Punchin1");
  punch->setCheckable(true);
  Connect(this, punch, [this, punch] {
    if (MenuClockRunning()) {
      ShowFlashMessage(7000, PS(2564));
    } else {
      Song.Switches->PunchOn.store(!Song.Switches->PunchOn.load());
      UpdateTitleAndPunchState();
      if (MenuPunchIn) MenuPunchIn->setChecked(Song.Switches->PunchOn.load());
      TranzportPunchLed();
    }
    // Clicking a checkable item has already flipped its tick. Setting it from PunchOn on both
    // paths takes the tick back when the change was refused during playback.
    punch->setChecked(Song.Switches->PunchOn.load());
  });
  auto* punchSettings = new QAction(tr("Punch-in settings..."), this);
  punchSettings->setObjectName("Punchinsettings1");
  Connect(this, punchSettings, [] {
    static bool busy = false;
    if (busy) return;
    busy = true;
    PostMessage(MainWindowHandle, WM_USER + 311, 0, 0);
    busy = false;
  });
  auto* metroRecording = new QAction(tr("Recording"), this);
  metroRecording->setObjectName("Recording1");
  metroRecording->setCheckable(true);
  Connect(this, metroRecording, [this, metroRecording] {
    // The metronome record may be absent, and the switch then has nothing to change.
    if (!MetroRec) return;
    MetroRec->OnRecord = !MetroRec->OnRecord;
    if (MenuClockRunning()) ShowFlashMessage(10000, PS(5639));
    metroRecording->setChecked(MetroRec->OnRecord);
    UpdateTitleAndPunchState();
  });
  auto* metroPlayback = new QAction(tr("Playback"), this);
  metroPlayback->setObjectName("Playback1");
  metroPlayback->setCheckable(true);
  Connect(this, metroPlayback, [this, metroPlayback] {
    if (!MetroRec) return;
    // The engine takes the switch at the start: a playing song restarts.
    const bool restart = MenuClockRunning() && Song.Switches->SongPlaying.load() && !Song.Switches->Recording.load();
    // The restart goes in three steps: stop, flip the switch, start. Flipping it after the start
    // would leave the running song with the old setting.
    if (restart) StopPlayback(true);
    MetroRec->OnPlay = !MetroRec->OnPlay;
    metroPlayback->setChecked(MetroRec->OnPlay);
    UpdateTitleAndPunchState();
    if (restart) PlayButtonClick();
  });
  auto* loop = new QAction(tr("Loop"), this);
  loop->setObjectName("Loop1");
  loop->setCheckable(true);
  Connect(this, loop, [this, loop] {
    const bool restart = MenuClockRunning();
    // Stopping clears the loop switch: the new state is taken first.
    const bool on = !Song.LoopButtonOn;
    // A running song is restarted around the change, so the loop takes effect at once. The
    // transport-bar flag, the tick and the LED all follow the value chosen before the stop.
    if (restart) StopPlayback(true);
    Song.LoopButtonOn = on;
    Song.LoopFromTransportBar = on;
    loop->setChecked(Song.LoopButtonOn);
    TranzportSetLed(5, Song.LoopButtonOn);
    UpdateTitleAndPunchState();
    if (restart) PlayButtonClick();
  });

  // File: every track to its own file.
  QAction* saveAll = AddCommand(this, FileMenu, "SavealltrackstoindividualfilesWAVMID1",
                                tr("&Save all tracks to individual files (WAV && MID)..."));
  FileMenu->insertAction(SaveasSelfpartselectionorwholetrack1, saveAll);
  Connect(this, saveAll, [this] { SaveAllTracks(false); });
  QAction* saveAllWave = AddCommand(this, FileMenu, "SavealltrackstoWAVfiles1", tr("Save all tracks to WAV files..."));
  FileMenu->insertAction(SaveasSelfpartselectionorwholetrack1, saveAllWave);
  Connect(this, saveAllWave, [this] { SaveAllTracks(true); });

  // The hidden items; P and the pad's 0 have their transport commands.
  for (QAction* a : {MenuP, MenuKeyPadZero}) a->setEnabled(true);
  // With the chord sheet active, the S key is typed into it and the song plays on; only otherwise
  // does the key stop the transport.
  Connect(this, MenuItem("StopShortcut"), [this] {
    if (!GiveLetterToChordSheet(this, Qt::Key_S)) StopButtonClick();
  });
  Connect(this, MenuItem("PlayFromStartShortcut"), [this] { PlayFromStart(); });
  Connect(this, MenuItem("RecordFromStartShortcut"), [this] { RecordFromStart(); });
  Connect(this, MenuItem("RecordWaveFileShortcut"), [] { QApplication::beep(); });
  // Connect enables the hidden item for good, so the state of the real menu item has to be checked
  // at each press. Otherwise the shortcut could undo or cut while the menu forbids it.
  Connect(this, MenuItem("UndoShortcut"), [this] { TriggerIfEnabled(MenuUndo); });
  Connect(this, MenuItem("CutShortcut"), [this] { TriggerIfEnabled(MenuCut); });
  Connect(this, MenuItem("CopyShortcut"), [this] { TriggerIfEnabled(MenuCopy); });
  Connect(this, MenuItem("PasteShortcut"), [this] { TriggerIfEnabled(MenuPaste); });
  // Both keys tap the tempo. The minus key only sets it, while the equal key also starts the song,
  // or may restart it when it is running.
  Connect(this, MenuItem("MenuMinus"), [this] { NewTempoMouseClick(false); });
  Connect(this, MenuItem("MenuEqual"), [this] { NewTempoMouseClick(true); });
  Connect(this, MenuItem("MenuMute"), [this] { MuteCurrentTrack(true); });
  Connect(this, MenuItem("MenuUnmute"), [this] { MuteCurrentTrack(false); });
  Connect(this, MenuItem("MenuTempoUpBy51"), [this] { StepTheTempo(5); });
  Connect(this, MenuItem("MenuTempoDownBy5"), [this] { StepTheTempo(-5); });
  Connect(this, MenuItem("MenuCtrlS"), [this] { TriggerIfEnabled(MenuSave); });
  Connect(this, MenuItem("MenuCtrlO1"), [this] { TriggerIfEnabled(MenuOpen); });
  Connect(this, MenuItem("MenuCtrlG"), [] {});
  Connect(this, MenuItem("MenuCtrlN"), [this] { GoToMeasure(); });
  Connect(this, MenuItem("MenuCtrlSpace"), [this] { CtrlSpaceClick(); });

  // The position panels: a double click edits the value.
  if (PositionPanels) {
    // The filter is a child of the form, so it lasts as long as the form does.
    auto* clicks = new TPanelClicks(this);
    clicks->Actions[PositionPanels->FromPanel()] = [] {
      if (!RunFromThruDialog()) return;
      RefreshFromThruDisplays();
      SendToWindow(CopyChordsOpts.ChordsWindowHandle, WM_USER + 1);  // its highlighted range
    };
    // Copies the command, so the entry for the From panel has to be set before this line. The disk
    // label below likewise relies on the Now panel's entry.
    clicks->Actions[PositionPanels->ThruPanel()] = clicks->Actions[PositionPanels->FromPanel()];
    clicks->Actions[PositionPanels->NowPanel()] = [] {
      RunTimeEntryDialog(Song.TimeVars->CurrentTick, false);
      UpdatePositionDisplays(0, false);
    };
    // The free-disk panel of the status bar goes to a time as the Now panel does.
    if (auto* disk = findChild<QLabel*>(QStringLiteral("DiskMegsLabel")))
      clicks->Actions[disk] = clicks->Actions[PositionPanels->NowPanel()];
    clicks->Actions[PositionPanels->SMPTEPanel()] = [] {
      RunTimeEntryDialog(Song.TimeVars->CurrentTick, true);
      UpdatePositionDisplays(0, false);
    };
    clicks->Actions[PositionPanels->TempoButton()] = [this] { SetCurrentTempo(); };
    // The spin button beside the tempo: 1 BPM a click, 5 with Ctrl held.
    connect(PositionPanels, &TPositionPanels::TempoSpin, this, [this](int direction) {
      const bool ctrl = QGuiApplication::keyboardModifiers() & Qt::ControlModifier;
      // A downward click with Ctrl held gives -1 times 5, thus a step of -5 BPM, the same as the
      // menu command.
      StepTheTempo(direction * (ctrl ? 5.0 : 1.0));
    });
    clicks->Actions[PositionPanels->MeterButton()] = meterCommand;
    clicks->Actions[PositionPanels->KeyButton()] = keyCommand;
    clicks->Actions[PositionPanels->MeasureOffsetButton()] = [this] { MeasureOffsetPanelClick(); };
    // This has to follow the last entry in the map: a widget added afterwards would have an action
    // but no filter to trigger it.
    for (auto& [w, f] : clicks->Actions) w->installEventFilter(clicks);

    // The speed and transpose buttons open their in-place edits.
    auto* speedButton = new QToolButton(Panel1);
    speedButton->setObjectName("TempoPercentButton");
    speedButton->setText("100%");
    auto* transposeButton = new QToolButton(Panel1);
    transposeButton->setObjectName("TransposeButton");
    transposeButton->setText("0.00");
    transposeButton->setToolTip(tr("Audio/DXi Playback Transpose in Semitones and Cents"));
    Panel1->layout()->addWidget(speedButton);
    Panel1->layout()->addWidget(transposeButton);
    // Kept in the form because the in-place edit and MenuCommandsNoticed change the button texts
    // later. This code makes the buttons only when PositionPanels exists, which is why those
    // places test the pointer.
    TempoPercentButton = speedButton;
    TransposeButton = transposeButton;
    connect(speedButton, &QToolButton::clicked, this, [this] { OpenInPlaceEdit(TempoPercentButton, true); });
    connect(transposeButton, &QToolButton::clicked, this, [this] { OpenInPlaceEdit(TransposeButton, false); });
  }
}

void TMainForm::OpenInPlaceEdit(QWidget* button, bool speed) {
  // The edit shares the button's parent, so the button's geometry can be used unchanged to cover
  // it exactly.
  auto* edit = new TInPlaceEdit(button->parentWidget(), speed);
  edit->setGeometry(button->geometry());
  edit->setFont(button->font());
  QPalette pal = edit->palette();
  pal.setColor(QPalette::Text, Qt::black);
  edit->setPalette(pal);
  // The edit opens with the bare number, without the percent sign: a speed of 0.5 gives "50", and
  // 150 cents give "1.50".
  edit->setText(speed ? QString::number(std::lround(Song.PlaySpeed * 100))
                      : QString::number(Song.PitchShiftCents / 100.0, 'f', 2));
  edit->selectAll();
  // Sent and not posted, so the main window knows about the edit before it is shown and takes the
  // focus. Finish undoes this with a zero message.
  SendMessage(MainWindowHandle, WM_USER + 110, static_cast<WPARAM>(reinterpret_cast<uintptr_t>(edit)), 1);
  edit->show();
  edit->raise();
  edit->setFocus();
}

void MenuCommandsNoticed(const TSongNotice& n) {
  TMainForm* f = MainForm();
  if (!f) return;
  switch (n.Kind) {
    case kNoticeSpeedAndPitch:
      // Each start shows its speed and pitch shift on the speed and transpose buttons.
      if (auto* b = qobject_cast<QToolButton*>(f->TempoPercentButton)) b->setText(QString::fromStdString(SpeedText()));
      if (auto* b = qobject_cast<QToolButton*>(f->TransposeButton)) b->setText(QString::fromStdString(PitchText()));
      break;
    case kNoticeSpeedMenu:
      // Ticks the item whose caption contains the percentage and unticks the others: 50 marks only
      // "Play at 50%", and a speed such as 80 leaves all four unticked.
      for (const char* name : {"MenuPlayAt25Percent", "MenuPlayAt50Percent", "MenuPlayAt75Percent", "MenuPlayAt100Percent"})
        if (QAction* a = f->MenuItem(name)) a->setChecked(a->text().contains(QString::number(n.A) + "%"));
      break;
    case kNoticeLoopButtonReset:
      // A stop that ends the loop button's loop lets the button up again.
      if (auto* a = f->findChild<QAction*>("Loop1")) a->setChecked(false);
      // Changing the tick in code does not emit triggered, so the Loop command is not run and
      // playback is not started again; the LED has to be switched off here for that reason.
      TranzportSetLed(5, false);
      f->UpdateTitleAndPunchState();
      break;
    default:
      break;
  }
}

}  // namespace vx

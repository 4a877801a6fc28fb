// The conductor window from the main window: Transport > Conductor Window
// (its tool button and Ctrl+`), creation at start-up when QWERTY or MIDI
// control is on, key-downs forwarded while the song plays and the window is
// not active, and the main window's commands the window runs.
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <algorithm>

#include "accompaniment/accomp_tracks.h"
#include "audioengine/asio_driver.h"
#include "song/event_list.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "core/window_handles.h"
#include "engine/vxseq32.h"
#include "mainwindow/engine_notify.h"
#include "mainwindow/main_window_state.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/main_form_notices.h"
#include "mainwindow/ui/main_form_performance.h"
#include "mainwindow/ui/tool_bars.h"
#include "notation/windows/ui/staff_window.h"
#include "mainwindow/window_layout.h"
#include "mixer/mixer_output.h"
#include "mixer/ui/new_mixer_form.h"
#include "settings/main_options.h"
#include "settings/song_settings.h"
#include "settings/window_positions.h"
#include "songfiles/accomp_song.h"
#include "transport/position_displays.h"
#include "views/performance/ui/live_window.h"

namespace vx {

namespace {

// Runs a main window command by its object name. A missing or disabled item does nothing, so the
// conductor obeys the same enabled state as the menu.
void ConductorTriggerItem(const char* name) {
  TMainForm* f = MainForm();
  if (!f) return;
  if (QAction* a = f->findChild<QAction*>(QString::fromLatin1(name)); a && a->isEnabled()) a->trigger();
}

// Makes the window hidden; the callers decide whether to show it. The main form is its parent, and
// the Window flag keeps it a top-level window all the same. The created flag set here is cleared
// again in FormClose.
TLiveWindow* CreateConductorWindow() {
  TMainForm* f = MainForm();
  auto* w = new TLiveWindow(f);
  w->setWindowFlag(Qt::Window, true);
  SongSettings.SetByte(kConductorWindowCreated, 1);
  ReportInputNotes(true);
  // Input notes are reported just as long as the window exists, hidden or not, so reporting ends
  // on destruction and not on closing.
  QObject::connect(w, &QObject::destroyed, [] { ReportInputNotes(false); });
  const WindowPlacementRec& rec = WinPos.WindowPlacements[WinSlot::Conductor];
  // A width of zero or less means no usable stored place, and the window keeps its default one.
  if (f && rec.Width > 0) f->SetWindowPlacementRec(w, rec, false);
  return w;
}

// Key-downs in the main window go to the conductor while the song plays and
// the conductor window is not the active one.
class TConductorKeyForward : public QObject {
 public:
  using QObject::QObject;
  // Installed on the application, so it sees the events of every object and has to narrow them
  // down. It returns false on each path: the main window still gets the key as well, which is why
  // QwertyShortcuts has to take the clashing shortcuts away.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    TLiveWindow* w = TLiveWindow::Instance;
    TMainForm* f = MainForm();
    if (!w || !f || w->isActiveWindow() || !Song.Switches || !Song.Switches->SongPlaying.load()) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Keys typed in dialogs and other top-level windows are left out.
    if (!widget || widget->window() != f) return false;
    // Each key once: at the focused widget, or at the window when none has focus.
    if (widget != QApplication::focusWidget() && widget != f) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Text typed into an edit field must not act as conductor commands.
    if (qobject_cast<QLineEdit*>(widget)) return false;
    w->FormKeyDown(key->key(), key->modifiers());
    return false;
  }
};

// The single-key shortcuts that QWERTY control takes over, and their keys.
struct TTakenShortcut {
  const char* Item;
  QKeySequence Keys;
};
// QwertyShortcuts puts these keys back when QWERTY control ends, so a shortcut changed where its
// item is built has to be changed here too, or the old key returns.
const TTakenShortcut kTakenShortcuts[] = {
    {"MenuCtrlS", QKeySequence(Qt::CTRL | Qt::Key_S)}, {"MenuUndo", QKeySequence(Qt::CTRL | Qt::Key_Z)},
    {"MenuSave", QKeySequence(Qt::Key_F4)},            {"MenuFastFwd", QKeySequence(Qt::Key_F)},
    {"StopShortcut", QKeySequence(Qt::Key_S)},         {"MenuRecord", QKeySequence(Qt::Key_R)},
    {"MenuRewind", QKeySequence(Qt::Key_W)},
};

}  // namespace

// Closes the window only when the option says shown and it is really visible. A window that exists
// but is hidden, as start-up may leave it, is shown and raised instead, and without one a new
// window is made.
void ToggleConductorWindow() {
  if (TLiveWindow* w = TLiveWindow::Instance) {
    if (MainOptions.GetBool(LiveOpt::ConductorShown) && w->isVisible()) w->close();
    else {
      w->show();
      w->raise();
    }
    return;
  }
  TLiveWindow* w = CreateConductorWindow();
  w->show();
  w->raise();
}

// Fills the static hooks through which the conductor reaches the main window. They capture no
// form: those that need it ask MainForm() at each call and test for null, so a call without a form
// does no harm.
void InstallConductorWindow() {
  TLiveWindowHooks& h = TLiveWindow::Hooks;
  h.Play = [] {
    if (TMainForm* f = MainForm()) f->PlayButtonClick();
  };
  h.Stop = [] {
    if (TMainForm* f = MainForm()) f->StopButtonClick();
  };
  h.Panic = [] {
    if (TMainForm* f = MainForm()) f->PanicButtonClick();
  };
  h.Rewind = [] {
    if (TMainForm* f = MainForm()) f->RewindButtonClick();
  };
  // Ignored while the clock runs, as the running song moves the position itself.
  h.SetPosition = [](int32_t tick) {
    if (!Song.TimeVars || (Song.Switches && Song.Switches->ClockRunning.load())) return;
    ChaseAllTracks(tick);
    Song.TimeVars->CurrentTick = tick;
    UpdatePositionDisplays(0, false);
  };
  h.PlayAtSpeed = [](int percent) {
    // Any value other than 25 or 50 picks the 100 percent item; 75, for example, plays at 100.
    ConductorTriggerItem(percent == 25 ? "MenuPlayAt25Percent" : percent == 50 ? "MenuPlayAt50Percent" : "MenuPlayAt100Percent");
  };
  h.NotationWindow = [] { ConductorTriggerItem("MenuNotation"); };
  // Reports the first staff window that still resolves from its handle; later ones are not tried.
  // Without one the three outputs stay untouched and the result is false. A window with no ticks
  // per screen also gives false, though the outputs are then written.
  h.NotationScreen = [](int32_t& start, int32_t& ticks, int32_t& prior) {
    TMainForm* f = MainForm();
    if (!f) return false;
    for (HWND wnd : f->EditWindows.List(TEditWindowKind::Staff).Windows) {
      TStaffWindow* w = TStaffWindow::FromHandle(wnd);
      if (!w) continue;
      // The location is brought up to date before the fields below are read from it.
      w->UpdateLocation();
      start = w->FirstQNoteTime;
      ticks = w->TicksPerWindow;
      prior = w->TicksOfPriorScreen(w->CalcCurrentMeasure());
      return ticks > 0;
    }
    return false;
  };
  h.LeadSheetWindow = [] { ConductorTriggerItem("MenuLeadSheetWindow"); };
  h.JukeboxSong = [](bool next) {
    // Posted, not sent, so the hook returns before the main window handles the request. The last
    // argument is 0 for the next song and -1 otherwise.
    if (MainWindowHandle != NullWindow) PostMessage(MainWindowHandle, WM_USER + 8, 1, next ? 0 : -1);
  };
  h.SetTempo = [](double bpm) {
    if (TMainForm* f = MainForm()) f->UpdateTheTempo(bpm);
  };
  h.TapTempo = [](bool later) {
    if (TMainForm* f = MainForm()) f->NewTempoMouseClick(later);
  };
  h.LatencyMs = [] { return GetAudioLatencyMs(0, 0); };
  // True clears the shortcuts so that the bare keys are free for the conductor; false restores
  // them from the table. Items not found are skipped.
  h.QwertyShortcuts = [](bool removed) {
    TMainForm* f = MainForm();
    if (!f) return;
    for (const TTakenShortcut& s : kTakenShortcuts)
      if (QAction* a = f->findChild<QAction*>(QString::fromLatin1(s.Item))) a->setShortcut(removed ? QKeySequence() : s.Keys);
  };
  h.MasterVolumeStep = [](int step) {
    if (!Song.Switches) return;
    // From the mixer's master slider; the new level is the program's master
    // volume, sent, and shown on both master sliders.
    TMainForm* f = MainForm();
    // Null when there is no form or no mixer window; the stored master volume is then the starting
    // level.
    auto* mixer = f ? dynamic_cast<TNewMixerForm*>(f->StandingWindow(TStandingWindow::Mixer)) : nullptr;
    const int from = mixer ? mixer->AllVolLkbmBmpSlider->Val() : MixOut.MixerMasterSettings.MasterVolume;
    // Held to the MIDI range: 125 with a step of 5 gives 127, and 3 with a step of -5 gives 0.
    const auto v = static_cast<uint8_t>(std::clamp(from + step, 0, 127));
    MixOut.MixerMasterSettings.MasterVolume = v;
    Song.Switches->MasterVolume.store(v);
    SendMasterVolume(v);
    if (mixer) mixer->AllVolLkbmBmpSlider->SetVal(v);
    if (f && f->ToolBars && f->ToolBars->MasterVolumeSlider) f->ToolBars->MasterVolumeSlider->SetVal(v);
  };
  // Two passes, because one muted track decides for all. States 1, 2, 1 become 2, 2, 2, and the
  // next call makes them 1, 1, 1. Tracks without events neither count nor change, and play states
  // other than 1 and 2 are kept.
  h.ToggleAllMutes = [] {
    if (!Song.TrackVars) return;
    bool anyMuted = false;
    for (int t = 1; t <= 48; ++t)
      if (Song.TrackVars->EventCount[t] > 0 && Song.TrackVars->PlayState[t] == 1) anyMuted = true;
    for (int t = 1; t <= 48; ++t) {
      if (Song.TrackVars->EventCount[t] <= 0) continue;
      if (anyMuted && Song.TrackVars->PlayState[t] == 1) Song.TrackVars->PlayState[t] = 2;
      else if (!anyMuted && Song.TrackVars->PlayState[t] == 2) Song.TrackVars->PlayState[t] = 1;
    }
  };
  h.ToggleAccompPart = [](int part) {
    if (!Song.TrackVars) return;
    // The part's MIDI track and, for parts 1-7, its audio track.
    for (const int t : {GetTrackOfAccompPart(part), part <= 7 ? GetAudioTrackOfAccompPart(part) : 0}) {
      // Zero stands for no track, as for the audio track of parts above 7.
      if (t <= 0 || t > 48) continue;
      uint8_t& s = Song.TrackVars->PlayState[t];
      // 3 - s swaps the two states: 1 becomes 2 and 2 becomes 1. Other states are left alone.
      if (s == 1 || s == 2) s = static_cast<uint8_t>(3 - s);
    }
  };
  h.RedrawTrackWindows = [] {
    // Sent, so each window has handled the message before the next is told; windows not open have
    // a null handle and are skipped.
    for (HWND w : {TracksWindowHandle, MixerHandle, TrackSheetHandle})
      if (w != NullWindow) SendMessage(w, WM_USER + 1, 0, 0);
    // The audio edit windows' Mute and Solo buttons (a part's audio track).
    if (TNewMixerForm::SendAudioWinMsg) TNewMixerForm::SendAudioWinMsg();
  };
  // Stores the place in the same record that CreateConductorWindow reads, so the next window opens
  // where this one was.
  h.Closing = [](QWidget* w) {
    if (TMainForm* f = MainForm()) {
      f->GetWindowPlacementRec(w, WinPos.WindowPlacements[WinSlot::Conductor], true);
      f->raise();
    }
  };
}

void BuildConductorMenu(TMainForm& form) {
  if (form.TransportMenu) {
    QAction* a = form.TransportMenu->addAction(QObject::tr("Conductor Window..."));
    a->setObjectName("ConductorWindow");
    a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_QuoteLeft));
    QObject::connect(a, &QAction::triggered, &form, [] { ToggleConductorWindow(); });
  }
  // Installed even when there is no Transport menu. The form owns the filter, and Qt drops it when
  // the form is destroyed.
  qApp->installEventFilter(new TConductorKeyForward(&form));
}

// Does nothing when no conductor window exists.
void RefreshConductorAfterLoad() {
  if (TLiveWindow* w = TLiveWindow::Instance) w->DisplaySettings();
}

// With either control option on, the window is made even if it stays hidden, since the key filter
// forwards only to an existing instance.
void CreateConductorAtStartup() {
  if (!MainOptions.GetBool(LiveOpt::QwertyControl) && !MainOptions.GetBool(LiveOpt::MidiControl)) return;
  if (!TLiveWindow::Instance) {
    TLiveWindow* w = CreateConductorWindow();
    if (MainOptions.GetBool(LiveOpt::ConductorShown)) w->show();
  }
  if (MainOptions.GetBool(LiveOpt::MidiControl))
    ShowFlashMessage(5000, PS(5380));
}


}  // namespace vx

/*
 * Connects the guitar view to the main window, the song and the engine. InstallGuitarWindow
 * registers a factory for the view and fills the static callbacks through which it, the count-in
 * box, real-time control and step recording reach the rest of the program. Song notices bring
 * played notes in, to be filtered by the display settings before they are drawn, while edits and
 * position changes go out as window messages. MainWin.GuitarWindowHandle is the shared state: the
 * factory sets it, the view's destruction clears it, and the notify functions do nothing while it
 * is null. BuildGuitarMenus adds the related commands, two of which share the endless loop dialog.
 */
#include "mainwindow/ui/main_form_guitar.h"

#include <QAction>
#include <QMenu>
#include <QObject>

#include "song/shared_globals.h"
#include "engine/vxseq32.h"
#include "platform/handles.h"
#include "core/window_handles.h"
#include "editing/undo_history.h"
#include "mainwindow/engine_notify.h"
#include "mainwindow/main_window_state.h"
#include "mainwindow/ui/child_window_registry.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/main_form_notices.h"
#include "mixer/mixer_output.h"
#include "settings/ini_variables.h"
#include "transport/endless_loop.h"
#include "transport/transport.h"
#include "mainwindow/ui/tranzport.h"
#include "notation/engine/notation_model.h"
#include "notation/engine/notation_settings.h"
#include "notation/windows/ui/staff_window.h"
#include "settings/main_options.h"
#include "views/performance/guitar_stepping.h"
#include "views/performance/ui/count_in_box.h"
#include "views/performance/ui/loop_filter_dialogs.h"
#include "views/performance/ui/realtime_control.h"
#include "views/performance/ui/step_record_dialog.h"
#include "views/performance/ui/guitar_view.h"

namespace vx {

namespace {

// Engraved notation that keeps its layout while the song plays.
bool NotationHeldDuringPlay() {
  // Two callers use this in opposite ways: a cancelled count-in asks for a new layout only when it
  // is true, a sync wait only when it is false.
  return NotationSet.EngraverSpacing && !NotationSet.EngraverDuringPlayback && StaffWin.ShowNotationMode != 0 &&
         !NotationVars.EditableNotationMode;
}

}  // namespace

namespace {

// Looked up afresh on each use, because the view can be closed between two notices; callers must
// test for null.
TGuitarWindow* Board() { return TGuitarView::Instance ? TGuitarView::Instance->GuitarWindow : nullptr; }

// A note played on the current track, or arriving on MIDI thru (track 0).
void ShowGuitarNote(int32_t track, uint8_t channel, uint8_t note, const EvRec* event, uint8_t vel) {
  TGuitarWindow* board = Board();
  if (!board || !Song.TrackVars) return;
  // Track 0 is excluded here so that thru notes depend on DisplayThru alone, even if the current
  // track were 0.
  const bool current = Ini.DisplayCurrentTrack != 0 && track == Song.TrackVars->CurrentTrack && track != 0;
  const bool thru = Ini.DisplayThru != 0 && track == 0;
  if (current || thru) board->DrawAGuitarNote(channel, note, event, vel);
}

// Options > Endless Loop and the loop pop-up's settings: the loop switch is
// the loop button; turning it off clears the engine's loop at once.
void EndlessLoopCommand(TMainForm& form) {
  // The dialog works on this copy, so cancelling returns before any loop setting has changed.
  TEndlessLoopSettings s;
  s.On = Song.LoopButtonOn;
  s.FromBar = EndlessLoopVars.EndlessLoopFromBar;
  s.ThruBar = EndlessLoopVars.EndlessLoopThruBar;
  s.LoopType = MainOptions.GetByte(MainOpt::LoopType);
  if (!RunEndlessLoopDialog(&form, s, MainOptions.GetSmallInt(MainOpt::BarNumberOffset))) return;
  Song.LoopButtonOn = s.On;
  Song.LoopFromTransportBar = false;
  EndlessLoopVars.EndlessLoopFromBar = static_cast<uint16_t>(s.FromBar);
  EndlessLoopVars.EndlessLoopThruBar = static_cast<uint16_t>(s.ThruBar);
  MainOptions.SetByte(MainOpt::LoopType, static_cast<uint8_t>(s.LoopType));
  // Only switching off reaches the engine's loop points here; switching on just stores the bars,
  // the type and the switch.
  if (!s.On) SetLoopPoints(false, 0, 0);
  // setChecked does not emit triggered, so bringing the button into line does not run a command
  // connected to that signal.
  if (QAction* loop = form.findChild<QAction*>(QStringLiteral("Loop1"))) loop->setChecked(s.On);
  TranzportSetLed(5, s.On);
  form.UpdateTitleAndPunchState();
}

}  // namespace

void GuitarSettingsChanged(bool colourChanged) {
  if (MainWin.GuitarWindowHandle == NullWindow) return;
  SendMessage(MainWin.GuitarWindowHandle, WM_USER + 3, 0, 0);
  if (colourChanged) SendMessage(MainWin.GuitarWindowHandle, WM_USER + 4, 0, 0);
}

void GuitarSongChanged(bool keyChanged) {
  if (MainWin.GuitarWindowHandle == NullWindow) return;
  // Sent ahead of the re-layout message, so the new key's guide notes are already marked when the
  // fretboard is laid out again.
  if (keyChanged) SendMessage(MainWin.GuitarWindowHandle, WM_USER + 6, 0, 0);
  SendMessage(MainWin.GuitarWindowHandle, WM_USER + 3, 0, 0);
}

void InstallGuitarWindow() {
  RegisterStandingWindow(TStandingWindow::Guitar, [](TMainForm*) -> QWidget* {
    auto* view = new TGuitarView();
    MainWin.GuitarWindowHandle = view->GuitarWindow->Handle();
    // Without this reset the notify functions above would send to the handle of a destroyed
    // window.
    QObject::connect(view, &QObject::destroyed, [] { MainWin.GuitarWindowHandle = NullWindow; });
    // For a played note the notice carries the track in A, the channel in B, the note in C and the
    // velocity in D.
    FollowSongNotices(view, [](const TSongNotice& n) {
      if (n.Kind == kNoticeGuitarNote)
        ShowGuitarNote(n.A, static_cast<uint8_t>(n.B), static_cast<uint8_t>(n.C), n.Event, static_cast<uint8_t>(n.D));
      else if (n.Kind == kNoticeGuitarCleared && Board())
        Board()->ClearGuitarNotes();
    });
    view->setWindowState(Qt::WindowMinimized);
    return view;
  });
  TGuitarView::PositionChanged = [] {
    // The same number as the colour message above, but this one goes to the main window, where it
    // has its own meaning.
    if (MainWindowHandle != NullWindow) SendMessage(MainWindowHandle, WM_USER + 4, 0, 0);
  };
  // The track argument is ignored: every open bars, tracks and track sheet window is told,
  // whichever track was edited.
  TGuitarView::TrackEdited = [](int) {
    Song.SongModified = true;
    for (HWND h : {BarsWindowHandle, TracksWindowHandle, TrackSheetHandle})
      if (h != NullWindow) SendMessage(h, WM_USER + 1, 0, 0);
    if (MainWindowHandle != NullWindow) {
      SendMessage(MainWindowHandle, WM_USER + 10, 1, static_cast<LPARAM>(MainWin.GuitarWindowHandle));
      SendMessage(MainWindowHandle, WM_USER + 4, 0, 0);
    }
  };
  CountInCancelled = [] {
    StopPlayback(false);
    AbortSync();
    if (Song.Switches) Song.Switches->EngineActive.store(true);
    // Notation frozen for the play run lays itself out again.
    if (NotationHeldDuringPlay()) NotifySong(TSongChange::TransportState, kNoticeStaffMsg, 1, 0, 0);
  };
  // Without a song or with a current track outside 1..kSongTrackCount, port and channel keep the
  // values the caller put in.
  TRealtimeControl::CurrentTrackOutput = [](int& port, int& channel) {
    if (!Song.TrackVars) return;
    const int t = Song.TrackVars->CurrentTrack;
    if (t < 1 || t > kSongTrackCount) return;
    port = Song.TrackVars->Port[t];
    channel = Song.TrackVars->Channel[t];
  };
  TRealtimeControl::Send = [](int port, uint8_t status, uint8_t data1, uint8_t data2) {
    SendMixerMessage(static_cast<uint8_t>(port), status, data1, data2, 2);
    RecordMixerMove(0, status, data1, data2);
  };
  // Copies the callback as it stands now, so this must come after PositionChanged has been
  // assigned.
  TSTEPRECORD::PositionMoved = TGuitarView::PositionChanged;
  TGuitarView::InsertStaffNote = [](int note, int channel) {
    // Posted, not sent: the view's handler returns before the main window deals with the note.
    if (MainWindowHandle != NullWindow) PostMessage(MainWindowHandle, WM_USER + 102, static_cast<WPARAM>(note), channel);
  };
  // "Nt+" and "Nt-" work on the notes the first notation window shows in red.
  TGuitarView::Notation.IsOpen = [] {
    TMainForm* f = MainForm();
    return f && !f->EditWindows.List(TEditWindowKind::Staff).Windows.empty();
  };
  TGuitarView::Notation.Open = [] {
    TMainForm* f = MainForm();
    return f && f->OpenEditWindow(TEditWindowKind::Staff) != nullptr;
  };
  TGuitarView::Notation.Highlighted = [](int track) {
    std::vector<EvPntr> lit;
    TMainForm* f = MainForm();
    if (!f || track < 1 || track > kTrackSlotCount) return lit;
    const auto& staff = f->EditWindows.List(TEditWindowKind::Staff).Windows;
    // Only the first staff window in the list counts, even when several are open.
    TStaffWindow* w = staff.empty() ? nullptr : TStaffWindow::FromHandle(staff.front());
    if (!w) return lit;
    for (EvPntr e : w->SustainedNoteArray[track])
      if (e) lit.push_back(e);
    return lit;
  };
  TGuitarView::Notation.HandToStaff = [](int track, EvPntr e) {
    // A notice carries 32-bit numbers, so the event pointer travels as a registered handle.
    NotifySong(TSongChange::Notes, kNoticeStaffMsg, 3, track, static_cast<int32_t>(RegisterHandle(e)));
  };
  TGuitarView::Notation.StopPlaying = [] {
    if (TMainForm* f = MainForm()) f->StopButtonClick();
  };
}

void CountInBoxNoticed(const TSongNotice& n) {
  if (n.Kind != kNoticeWaitMessage) return;
  // The engine's status records: the count-in and sync-wait box, whose text
  // the engine keeps for the whole run.
  const bool show = n.A != 0;
  // Waiting for outside sync, scrolling-ahead notation prepares its pages
  // (unless its layout is held for the play run).
  if (show && NotationSet.ScrollAheadEnabled && Song.Switches && Song.Switches->SyncMode.load() != 1 &&
      !NotationHeldDuringPlay())
    NotifySong(TSongChange::TransportState, kNoticeStaffMsg, 1, 0, 0);
  // B is a handle to the text and is resolved only when the box is shown; an unresolved handle
  // gives an empty text.
  const auto* chars = show ? static_cast<const char*>(HandleTarget(static_cast<THandle>(n.B))) : nullptr;
  ShowCountInBox(MainForm(), show, chars ? std::string(chars) : std::string());
}

LRESULT GuitarGroupStepMessage(uint32_t msg, WPARAM wParam, LPARAM lParam) {
  TGuitarView* view = TGuitarView::Instance;
  if (!view) return -1;
  const int track = static_cast<int>(wParam);
  const auto word = static_cast<uint32_t>(lParam);
  const int distance = static_cast<int>((word >> 16) & 0xFFFF);
  // An lParam of 0x00030001 gives distance 3 and, for +24, a silent step; +23 ignores the low
  // word. Any message other than +23 is treated as +24, so the caller must pass only these two.
  const bool found = msg == WM_USER + 23 ? view->AdvanceGroup(track, distance)
                                         : view->BackupGroup(track, distance, (word & 0xFFFF) == 1);
  return found ? 1 : 0;
}

void BuildGuitarMenus(TMainForm& form) {
  if (form.TransportMenu) {
    QAction* step = form.TransportMenu->addAction(QObject::tr("Step Record..."));
    step->setObjectName(QStringLiteral("MenuStepRecord"));
    QObject::connect(step, &QAction::triggered, &form, [&form] {
      // The current track is read when the command runs, not when the menu is built.
      if (Song.TrackVars) RunStepRecord(&form, Song.TrackVars->CurrentTrack, TGuitarView::TrackEdited);
    });
    QAction* realtime = form.TransportMenu->addAction(QObject::tr("Real-Time Control..."));
    realtime->setObjectName(QStringLiteral("MenuRealTimeControl"));
    QObject::connect(realtime, &QAction::triggered, &form, [&form] { ShowRealtimeControl(&form); });
  }
  if (form.OptionsMenu) {
    QAction* loop = form.OptionsMenu->addAction(QObject::tr("&Endless Loop..."));
    loop->setObjectName(QStringLiteral("MenuEndlessLoop"));
    QObject::connect(loop, &QAction::triggered, &form, [&form] { EndlessLoopCommand(form); });
    QAction* filter = form.OptionsMenu->addAction(QObject::tr("Record Filter..."));
    filter->setObjectName(QStringLiteral("MenuRecordFilter"));
    QObject::connect(filter, &QAction::triggered, &form, [&form] { RunRecordFilterDialog(&form); });
  }
  // The loop pop-up's "Loop settings...", only while stopped.
  auto* settings = new QAction(QObject::tr("Loop settings..."), &form);
  // Not added to a menu here: the form owns the action, and its object name is the way to find it.
  settings->setObjectName(QStringLiteral("Loopsettings1"));
  QObject::connect(settings, &QAction::triggered, &form, [&form] {
    // Tested at the moment of the click; a song without switches counts as stopped.
    if (!Song.Switches || !Song.Switches->ClockRunning.load()) EndlessLoopCommand(form);
  });
}

}  // namespace vx

// The main window's side of the audio edit window: Window > Audio Edit
// Window (and the Tracks window's double click on an audio lane) open it on
// the current track, an empty MIDI track first becoming mono audio; the
// window's factory, its move to the playback position, its closing notice
// and the services it reaches above its own layer.
#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <mutex>

#include "audio/base/audio_time.h"
#include "audiowork/editing/ui/acidize_dialog.h"
#include "audiowork/editing/ui/audio_edit_hooks.h"
#include "audiowork/editing/ui/audio_edit_window.h"
#include "audiowork/editing/ui/multi_wave_player.h"
#include "chords/copy_chords.h"
#include "core/dialog_globals.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/ui/message_boxes.h"
#include "editing/align_click_track.h"
#include "editing/audio_drag_drop.h"
#include "editing/click_track.h"
#include "editing/clipboard_options.h"
#include "editing/range_helpers.h"
#include "editing/time_edits.h"
#include "editing/ui/align_dialog.h"
#include "editing/ui/entry_dialogs.h"
#include "editing/ui/range_command_dialogs.h"
#include "editing/ui/time_stretch_dialog.h"
#include "editing/undo_history.h"
#include "mainwindow/child_windows.h"
#include "mainwindow/main_window_state.h"
#include "mainwindow/song_refresh.h"
#include "mainwindow/ui/audio_tools_menus.h"
#include "mainwindow/ui/child_window_registry.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/preferences_install.h"
#include "mainwindow/ui/program_install.h"
#include "mainwindow/ui/window_launchers.h"
#include "mainwindow/window_layout.h"
#include "settings/track_services.h"
#include "song/event_list.h"
#include "song/mixer_table.h"
#include "song/play_position.h"
#include "song/shared_globals.h"
#include "song/song_notice.h"
#include "song/tempo_map.h"
#include "transport/transport.h"
#include "views/midi/bar_window_core.h"
#include "views/tracks/track_colors.h"
#include "views/tracks/ui/arranger_window.h"
#include "views/tracks/ui/click_track_commands.h"
#include "views/tracks/ui/inst_image_popup_menu.h"

namespace vx {

namespace {

void SendIfOpen(HWND wnd, uint32_t msg, WPARAM w = 0) {
  if (wnd != NullWindow) SendMessage(wnd, msg, w, 0);
}

void RefreshSongWindows() {
  SendIfOpen(TrackSheetHandle, WM_USER + 1);
  SendIfOpen(BarsWindowHandle, WM_USER + 1);
  SendIfOpen(TracksWindowHandle, WM_USER + 1);
  SendIfOpen(CopyChordsOpts.ChordsWindowHandle, WM_USER + 1);
}

std::vector<TAudioEditClickLine> ClickLines(int32_t from, int32_t thru) {
  std::vector<TAudioEditClickLine> out;
  const int32_t track = GetClickTrack();
  if (track < 1 || track > kSongTrackCount || !Song.TrackVars || Song.TrackVars->TrackType[track] != 1) return out;
  for (EvPntr e = Song.TrackEventHeads[track]; e; e = e == Song.TrackEventTails[track] ? nullptr : e->next) {
    if (e->TimeStamp > thru) break;
    if (e->TimeStamp < from || !IsClickEvent(e)) continue;
    const int kind = IsBarClick(e) ? (IsDefiniteBarClick(e) ? 1 : 2) : 0;
    int32_t bar = 0, beat = 0;
    ClickTrackBarAndBeatAt(track, e->TimeStamp, bar, beat);
    out.push_back({e->TimeStamp, kind, std::to_string(bar) + "," + std::to_string(beat)});
  }
  return out;
}

// With auto-realign on, the song is aligned to the click track at once
// (no dialog) after a click edit of the audio edit window.
void RealignAfterClickEdit() {
  if (!AutoRealignToClickTrack) return;
  TAlignQuestions ask;
  ask.ShowChordSlotCounts = [](int32_t before, int32_t after) {
    OKMessageBox(std::to_string(before) + " " + std::to_string(after));
  };
  AlignMusicToClickTrack(0, 16777215, 0, ClickTrack, ask);
  ChaseAllTracks(CurrentPlayTick());
  // The track sheet, the chord sheet, the Bars and Tracks windows, the tempo
  // and meter maps and the main window (its From and Thru fall in new bars)
  // show the aligned song.
  NotifySong(TSongChange::Tracks, kNoticeSongViewsChanged);
  SendIfOpen(MainWindowHandle, WM_USER + 4, 1);
}

// The audio edit window's click-track submenu: the Tracks window's commands,
// acting at the window's right press and redrawing the window itself.
void AudioEditClickCommand(TAudioEditClickCommand command, int32_t tick, QWidget* window) {
  using C = TAudioEditClickCommand;
  Arranger.RightClickTick = tick;
  TArrangerWindow* tracks = TArrangerWindow::Instance;
  const auto redraw = [window] {
    if (window) window->update();
    if (auto* w = qobject_cast<TAudioEditWindow*>(window)) w->UpdateScreen();
  };
  switch (command) {
    case C::Align:
      RunAlignToClickTrackDialog();
      redraw();
      return;
    case C::Choose:
      ClickTrack = RunSelectTrackDialog(ClickTrack, window, 0, true, PS(5997));
      CheckClickTrackUsable();
      redraw();
      return;
    case C::MakeNthBar:
      MakeNthClickTrackBar(tracks);
      return;
    case C::ConvertInferred:
      ConvertSoftBarsToHardBars(tracks);
      return;
    case C::RemoveAll:
      RemoveAllClickEvents(tracks);
      redraw();
      return;
    default:
      break;
  }
  // The edits at the right press, each with its undo level on the click
  // track. A missing click track is announced, except by move nearest.
  const bool atPress = command == C::MoveNearest || command == C::InsertBeat || command == C::InsertBar ||
                       command == C::DeleteNearest;
  if (!PrepareClickTrack(tracks, command == C::MoveNearest ? 0 : 7000)) return;
  if (atPress) {
    if (Song.Switches && Song.Switches->ClockRunning.load()) StopPlayback(true);
    if (Song.TimeVars) Song.TimeVars->CurrentTick.store(tick);
  }
  if (!AddClickTrackUndoLevel()) return;
  switch (command) {
    case C::MoveNearest:
      if (!MoveNearestClickEvent(tick)) ShowFlashMessage(7000, PS(6055));
      break;
    case C::InsertBeat: InsertBeatClickEvent(tick); break;
    case C::InsertBar: InsertBarClickEvent(tick); break;
    case C::DeleteNearest: DeleteNearestClickEvent(tick); break;
    case C::InferredToDefinite:
      // Pitch class G (inferred bar) becomes E (definite bar) in its octave.
      if (EvPntr e = FindNearestInferredBarClick(ClickTrack, tick)) e->ByteB = static_cast<uint8_t>(e->ByteB - 3);
      break;
    case C::RemoveAllInferred: DeleteInferredBarClicks(0, 16777215, ClickTrack); break;
    default: break;
  }
  Song.SongModified = true;
  redraw();
  if (atPress) RealignAfterClickEdit();
}

}  // namespace

void TMainForm::BuildAudioEditMenus() {
  QAction* item = findChild<QAction*>("MenuAudioEditWindow");
  if (!item) return;
  disconnect(item, &QAction::triggered, this, nullptr);
  connect(item, &QAction::triggered, this, [this] { MenuAudioEditWindowClick(); });
  item->setEnabled(true);

  if (QAction* player = findChild<QAction*>("MenuMultiWaveFilePlayer")) {
    disconnect(player, &QAction::triggered, this, nullptr);
    connect(player, &QAction::triggered, this, [] {
      // The player starts a new song: a song with events is cleared only on OK.
      if (TotalEventCount > 0 && !OKCancelMessageBox(PS(1623))) return;
      RunMultiWavePlayer();
    });
    player->setEnabled(true);
  }
  if (auto* audio = findChild<QMenu*>("AudioFilesMenu")) {
    QAction* acid = audio->addAction(tr("Acidize this .WAV file..."));
    acid->setObjectName("ACIDizeWAVfile1");
    connect(acid, &QAction::triggered, this, [] {
      Acidize.AcidizeFileName.clear();
      RunAcidizeWavDialog();
    });
  }
}

QWidget* TMainForm::MenuAudioEditWindowClick() {
  if (!Song.TrackVars) return nullptr;
  const int32_t t = Song.TrackVars->CurrentTrack >= 1 ? Song.TrackVars->CurrentTrack : 1;
  if (Song.TrackVars->TrackType[t] == 1) {
    // A MIDI track with events (or while playing, or on No) opens in
    // notation; unless the user chose so, a notice says why.
    const bool playing = Song.Switches && Song.Switches->ClockRunning;
    if (playing || Song.TrackEventHeads[t]) {
      const std::string why = Song.TrackEventHeads[t]
                                  ? "track " + std::to_string(t) + " holds MIDI events, so it opens in the notation window."
                                  : "a track cannot become an audio track while the song plays, so it opens in the "
                                    "notation window.";
      ShowFlashMessage(7000, PS(1566) + ": " + why);
      return LaunchEditWindow(TEditWindowKind::Staff);
    }
    if (!YesNoMessageBox(PS(5383))) return LaunchEditWindow(TEditWindowKind::Staff);
    AdjustTrackForTypeChange(t, 1, 2);
    Song.TrackVars->TrackType[t] = 2;
    Song.MixerTable.Volume[t] = 0;
    RefreshSongWindows();
    SendIfOpen(MainWindowHandle, WM_USER + 10, 1);
  }
  return LaunchEditWindow(TEditWindowKind::AudioEdit);
}

QWidget* TMainForm::MenuNotationClick() {
  if (!Song.TrackVars) return nullptr;
  const int32_t t = Song.TrackVars->CurrentTrack >= 1 ? Song.TrackVars->CurrentTrack : 1;
  if (Song.TrackVars->TrackType[t] == 2 || Song.TrackVars->TrackType[t] == 3) {
    // An audio track with regions (or while playing, or on No) opens in the
    // audio edit window; an empty one may become a MIDI track.
    const bool playing = Song.Switches && Song.Switches->ClockRunning;
    if (playing || Song.TrackEventHeads[t] || !YesNoMessageBox(PS(5382))) return LaunchEditWindow(TEditWindowKind::AudioEdit);
    AdjustTrackForTypeChange(t, Song.TrackVars->TrackType[t], 1);
    Song.TrackVars->TrackType[t] = 1;
    Song.MixerTable.Volume[t] = 127;
    RefreshSongWindows();
    SendIfOpen(MainWindowHandle, WM_USER + 10, 1);
  }
  return LaunchEditWindow(TEditWindowKind::Staff);
}

QWidget* TMainForm::LaunchEditWindow(TEditWindowKind kind) {
  if (EditWindows.List(kind).Windows.size() >= static_cast<size_t>(kMaxEditWindowsOfKind)) {
    ShowFlashMessage(7000, PS(273));
    return nullptr;
  }
  if (QWidget* shown = ReuseEditWindow(kind)) return shown;
  return OpenEditWindow(kind);
}

void InstallAudioEditWindow() {
  RegisterEditWindow(TEditWindowKind::AudioEdit, [](TMainForm*) -> QWidget* {
    int32_t track = Song.TrackVars && Song.TrackVars->CurrentTrack >= 1 ? Song.TrackVars->CurrentTrack : 1;
    if (WindowLayoutVars.NextWindowPlacement.Width != 0 && WindowLayoutVars.NextWindowPlacement.Track >= 1 && WindowLayoutVars.NextWindowPlacement.Track <= kSongTrackCount)
      track = WindowLayoutVars.NextWindowPlacement.Track;
    return new TAudioEditWindow(track);
  });
  EditWindowLauncher(TEditWindowKind::AudioEdit).Open = [] {
    return MainForm() ? MainForm()->OpenEditWindow(TEditWindowKind::AudioEdit) : nullptr;
  };
  EditWindowLauncher(TEditWindowKind::AudioEdit).KindValue = [](QWidget* w) -> int32_t {
    auto* win = qobject_cast<TAudioEditWindow*>(w);
    return win ? win->TrackNumber : 0;
  };
  ChildWindowOps.UpdateLocation[static_cast<int>(TEditWindowKind::AudioEdit)] = [](HWND wnd) {
    if (TAudioEditWindow* w = TAudioEditWindow::FromHandle(wnd)) w->UpdateLocation();
  };
  TAudioEditWindow::Closed = [](HWND wnd) {
    PostMessage(MainWindowHandle, ClosingNoticeMessage(TEditWindowKind::AudioEdit), 0, static_cast<LPARAM>(wnd));
  };

  MultiWaveNewSong = [] {
    TMainForm* f = MainForm();
    if (!f || !f->MenuNew) return false;
    f->MenuNew->trigger();
    return true;
  };
  MultiWaveFormatChanged = &ApplyAudioFormatChange;
  AudioEditHooks.DeleteFromThru = [] {
    double ms;
    {
      std::lock_guard<std::mutex> lock(TempoLock);
      ms = TicksToMsFloat(ThruValue + 1) - TicksToMsFloat(FromValue);
    }
    DeleteTimeSection(FromValue, true, true, ms, true, true, false);
    // The recovery song keeps the edit should the program end before a save.
    if (UndoHooks.SaveRecoverySong) UndoHooks.SaveRecoverySong();
    // Every song view, the tempo map and the undo menus follow.
    RefreshWindowsAfterEdit();
  };
  // The main window's own item: the edit windows in its client area carry
  // items of the same names (an audio edit window's Cut would call itself).
  AudioEditHooks.RunMainCommand = [](const char* name) {
    TMainForm* f = MainForm();
    if (!f) return;
    // The main window's own item: the editing windows in its client area
    // carry items of the same names, which would call back here.
    const auto inClientArea = [f](const QObject* o) {
      for (; o && o != f; o = o->parent())
        if (o == f->ClientArea) return true;
      return false;
    };
    for (QAction* a : f->findChildren<QAction*>(QString::fromLatin1(name))) {
      if (inClientArea(a)) continue;
      if (a->isEnabled()) a->trigger();
      return;
    }
  };
  AudioEditHooks.NotifyChange = [](int change) {
    if (change == 2) CalcFromThruBars();
    SendIfOpen(BarsWindowHandle, WM_USER + 1);
    SendIfOpen(TracksWindowHandle, WM_USER + 1);
    SendIfOpen(CopyChordsOpts.ChordsWindowHandle, WM_USER + 1);
    SendIfOpen(MainWindowHandle, WM_USER + 10, static_cast<WPARAM>(change));
  };
  AudioEditHooks.TrackSelectionChanged = [](int32_t current, HWND window) {
    if (!Song.TrackVars) return;
    // A new current track: the track made current last gets back its own
    // selection and the windows that follow the current track are told.
    if (current >= 1 && current <= kSongTrackCount && current != Song.TrackVars->CurrentTrack)
      ChangeCurrentTrackKeepingSelection(current);
    SendIfOpen(TrackSheetHandle, WM_USER + 1);
    SendIfOpen(BarsWindowHandle, WM_USER + 8);
    SendIfOpen(TracksWindowHandle, WM_USER + 8);
    SendIfOpen(MixerHandle, WM_USER + 6);
    if (MainWindowHandle != NullWindow) SendMessage(MainWindowHandle, WM_USER + 10, 1, static_cast<LPARAM>(window));
  };
  AudioEditHooks.RangeChosen = &PushRecentFromThru;
  AudioEditHooks.PositionChanged = [] { SendIfOpen(MainWindowHandle, WM_USER + 4); };
  AudioEditHooks.RunTimeStretch = &RunTimeStretchDialog;
  AudioEditHooks.ChooseDrop = [](bool ask, int32_t& time, uint8_t& mode, bool& events, bool& nodes) {
    if (ask) {
      int32_t track = -1;
      if (!RunDragDropTimeDialog(49320, time, track)) return false;
      mode = ClipOpts.DragDropMode;
    }
    events = ClipOpts.DragDropEvents;
    nodes = ClipOpts.DragDropNodes;
    return true;
  };
  AudioEditHooks.DropRange = [](int32_t track, uint8_t mode, int32_t dropFrom, bool events, bool nodes) {
    return DropAudioRange(track, track, mode, dropFrom, events, nodes);
  };
  AudioEditHooks.WaveColour = &AudioWaveColor;
  AudioEditHooks.BackColour = &AudioBackColor;
  AudioEditHooks.ClickTrackLines = &ClickLines;
  AudioEditHooks.ClickTrackCommand = &AudioEditClickCommand;
  AudioEditHooks.AutoRealignToClickTrack = &AutoRealignToClickTrack;
  AudioEditHooks.FillAudioEffectsMenu = &FillAudioEffectsMenu;
  AudioEditHooks.TrackStatusChanged = [](int32_t) {
    SendIfOpen(TracksWindowHandle, WM_USER + 1);
    SendIfOpen(MixerHandle, WM_USER + 1);
  };
}

}  // namespace vx

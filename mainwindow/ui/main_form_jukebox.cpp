#include "mainwindow/ui/main_form_jukebox.h"

#include <QAction>
#include <QElapsedTimer>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <filesystem>

#include "core/file_dialog_options.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/window_handles.h"
#include "editing/refresh_after_edit.h"
#include "editing/ui/key_merge_dialogs.h"
#include "editing/undo_history.h"
#include "engine/vxseq32.h"
#include "mainwindow/close_steps.h"
#include "mainwindow/ui/accompaniment_install.h"
#include "mainwindow/engine_notify.h"
#include "mainwindow/load_a_file.h"
#include "mainwindow/main_window_state.h"
#include "mainwindow/recent_files.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/main_form_guitar.h"
#include "mainwindow/ui/main_form_notices.h"
#include "mainwindow/ui/tranzport.h"
#include "mainwindow/ui/preferences_install.h"
#include "settings/ini_variables.h"
#include "settings/program_start.h"
#include "settings/track_services.h"
#include "song/jukebox_list.h"
#include "song/shared_globals.h"
#include "songfiles/jukebox_file.h"
#include "transport/transport.h"
#include "views/performance/jukebox.h"
#include "views/performance/ui/jukebox_window.h"

namespace vx {


namespace {

QPointer<QTimer> g_jukeboxPause;

bool JukeboxClockRunning() { return Song.Switches && Song.Switches->ClockRunning.load(); }

// A track up to the highest used one that holds events and is played.
bool SongHasPlayableTrack() {
  for (int t = 1; t <= kTrackSlotCount; ++t)
    if (Song.TrackEventHeads[t] && Song.TrackVars && Song.TrackVars->PlayState[t] != 0) return true;
  return false;
}

void CancelPause() {
  if (g_jukeboxPause) {
    g_jukeboxPause->stop();
    g_jukeboxPause->deleteLater();
  }
  g_jukeboxPause = nullptr;
}

// A whole pass over the list found nothing to play: the jukebox stops.
bool GiveUpAfterAFullPass(const std::string& last) {
  if (++Jukebox.Unplayable < Jukebox.PlayCount()) return false;
  Jukebox.Active = false;
  Jukebox.Unplayable = 0;
  ShowFlashMessage(7000, "The jukebox stopped: no song of the play list could be played (the last one tried: " +
                             last + ").");
  return true;
}

void StepRequest(TMainForm* form, LPARAM which) {
  if (Jukebox.PlayCount() == 0) return;
  // Stepping through the list stops the song without leaving jukebox mode.
  if (JukeboxClockRunning()) StopPlayback(true);
  else form->StopButtonClick();
  Jukebox.Active = true;
  SendMessage(MainWindowHandle, WM_USER + 8, 1, which);
}

}  // namespace

QTimer* JukeboxPauseTimer() { return g_jukeboxPause; }

void EndJukeboxMode() {
  CancelPause();
  Jukebox.Active = false;
}

void ForgetJukeboxList() {
  EndJukeboxMode();
  Jukebox.PlayList.clear();
  Jukebox.PlayListHasChanged = true;
}

void PlayNextJukeSong(TMainForm* form, WPARAM wParam, LPARAM lParam) {
  if (Jukebox.Advancing || Jukebox.PlayCount() == 0 || !form) return;
  CancelPause();
  // A jukebox song plays through once: the loop switch goes off.
  if (Song.LoopButtonOn) {
    Song.LoopButtonOn = false;
    if (QAction* loop = form->findChild<QAction*>(QStringLiteral("Loop1"))) loop->setChecked(false);
    TranzportSetLed(5, false);
  }
  if (QAction* endless = form->findChild<QAction*>(QStringLiteral("MenuEndlessLoop"))) endless->setChecked(false);
  Jukebox.Advancing = true;
  // What the last song sent is played out before the next one loads.
  WaitForBufferToEmpty();
  QElapsedTimer taken;
  taken.start();
  if (Song.Switches) Song.Switches->SyncMode = 1;
  const int32_t position = Jukebox.StepPosition(static_cast<int32_t>(lParam));
  const std::string song = Jukebox.SongAt(position);
  if (lParam != 1) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(song, ec)) {
      ShowFlashMessage(7000, PS(1) + ": " + song);
      Jukebox.Advancing = false;
      if (!GiveUpAfterAFullPass(song)) PostMessage(MainWindowHandle, WM_USER + 8, wParam, lParam);
      return;
    }
    if (JukeboxClockRunning()) StopPlayback(true);
    if (!JukeboxMayReplaceSong()) {
      Jukebox.Advancing = false;
      return;
    }
    LoadAFile(song, false, false, false);
    ResetInstrumentPluginsAfterLoad();
    ApplyAudioFormatChange();
  }
  if (TJukeboxWindow* w = TJukeboxWindow::Current()) w->SelectPlayingSong(song);
  TakeReferenceTempo();
  // An empty song is passed over (a whole pass of them stops the jukebox).
  if (!SongHasPlayableTrack() && Jukebox.PlayCount() > 1) {
    Jukebox.Advancing = false;
    if (!GiveUpAfterAFullPass(song)) PostMessage(MainWindowHandle, WM_USER + 8, 0, 0);
    return;
  }
  Jukebox.Unplayable = 0;
  const int64_t pauseMs = static_cast<int64_t>(Ini.JukeDelay) * 1000 - taken.elapsed();
  if (wParam == 0 && Ini.JukeDelay > 0 && !Jukebox.StopBetweenSongs) {
    // The pause runs on a timer, so Stop, the jukebox window and the position
    // displays stay alive; Stop meanwhile cancels the start.
    g_jukeboxPause = new QTimer(form);
    g_jukeboxPause->setObjectName("JukeboxPauseTimer");
    g_jukeboxPause->setSingleShot(true);
    QObject::connect(g_jukeboxPause, &QTimer::timeout, form, [form] {
      CancelPause();
      if (Jukebox.Active && !JukeboxClockRunning()) form->PlayKeepingJukeboxMode();
    });
    g_jukeboxPause->start(static_cast<int>(std::max<int64_t>(0, pauseMs)));
  } else if (wParam != 0 || !Jukebox.StopBetweenSongs) {
    form->PlayKeepingJukeboxMode();
  }
  Jukebox.Advancing = false;
}

bool JukeboxAndNoticeMessage(TMainForm* form, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_USER + 7:
      // The current track changed: the keyboards' lit notes of the old track go.
      if (Ini.PianoVisible && Ini.PianoDisplayMode == 0) ClearPianoNotes();
      if (MainWin.GuitarWindowHandle != NullWindow) SendMessage(MainWin.GuitarWindowHandle, WM_USER, 0, 0);
      form->RefreshTrackButton();
      return true;
    case WM_USER + 8:
      PlayNextJukeSong(form, wParam, lParam);
      return true;
    case WM_USER + 100:
      // The key signature editor asked for from a staff: the windows then
      // draw the key chosen.
      RunKeySignatureDialog();
      GuitarSongChanged(true);
      RefreshAfterEdit();
      return true;
    case WM_USER + 107:
      AddUndoLevel(static_cast<uint8_t>(lParam & 0xFF), false, static_cast<int32_t>(static_cast<uint16_t>(wParam)));
      return true;
    case WM_USER + 108:
      FileHelperWaiting = false;
      return true;
    default:
      return false;
  }
}

void BuildJukeboxMenus(TMainForm* form) {
  if (!form->TransportMenu) return;
  auto* jukebox = new QAction(QObject::tr("&Jukebox..."), form);
  jukebox->setObjectName("MenuJukebox");
  form->TransportMenu->addAction(jukebox);
  QObject::connect(jukebox, &QAction::triggered, form, [form] { RunJukebox(form); });
  auto* next = new QAction(QStringLiteral(">"), form);
  next->setObjectName("JukeboxNext");
  auto* previous = new QAction(QStringLiteral("<"), form);
  previous->setObjectName("JukeboxPrevious");
  if (form->ShortcutsMenu) {
    form->ShortcutsMenu->addAction(next);
    form->ShortcutsMenu->addAction(previous);
  }
  QObject::connect(next, &QAction::triggered, form, [form] { StepRequest(form, 0); });
  QObject::connect(previous, &QAction::triggered, form, [form] { StepRequest(form, -1); });
  // Stop during the pause between songs starts nothing.
  if (form->MenuStop) QObject::connect(form->MenuStop, &QAction::triggered, form, [] { CancelPause(); });
}

void SaveJukeboxSession() {
  if (!Jukebox.StateReady) return;
  JukeboxListText = Jukebox.SongPaths.empty() ? Jukebox.ListText : Jukebox.ListAsText();
  SaveJukeboxList(JukeboxSessionFile());
}

bool JukeboxActive() { return Jukebox.Active; }

void InstallJukebox() {
  TJukeboxWindow::StopTransport = [] {
    CancelPause();
    if (TMainForm* form = MainForm()) form->StopButtonClick();
  };
  TJukeboxWindow::StartingFirstSong = [] {
    if (!CurrentSongFile.empty()) AddToRecentFiles(CurrentSongFile);
    if (PortVars && PortVars->OutPortCount == 0)
      if (TMainForm* form = MainForm()) form->WarnIfNoMidiOutput();
  };
}

// The song ended in jukebox mode: the main window goes on to the next song.
void JukeboxNoticed(const TSongNotice& n) {
  if (n.Kind == kNoticeJukeboxAdvance && MainWindowHandle != NullWindow) PostMessage(MainWindowHandle, WM_USER + 8, 0, 0);
}

}  // namespace vx

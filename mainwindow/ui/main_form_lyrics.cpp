/*
 * Opens, finds and reuses lyrics windows for the main window's menus, the song loader and the
 * launcher table. A track number decides which window is meant: a pending window placement
 * supplies it when it holds a valid track, otherwise the current track or the song's lyrics track
 * does. New windows are entered in the form's EditWindows list, and later searches go through that
 * list by handle. InstallLyricsWindows sets the static hooks through which a lyrics window reaches
 * the notation window, the transport and the main window, so it has to run before those hooks are
 * used.
 */
#include "mainwindow/ui/main_form_lyrics.h"

#include <QAction>
#include <QMenu>

#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/ui/modal_run.h"
#include "core/window_handles.h"
#include "mainwindow/child_windows.h"
#include "mainwindow/close_steps.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/window_launchers.h"
#include "mainwindow/window_layout.h"
#include "notation/windows/ui/staff_window.h"
#include "settings/main_options.h"
#include "settings/song_file_settings.h"
#include "setup/ui/preferences_dialog.h"
#include "song/shared_globals.h"
#include "views/performance/ui/lyric_options.h"
#include "views/performance/ui/lyrics_window.h"

namespace vx {

namespace {

// A window setup's placement names the track; else the current track.
int32_t LyricsTrackNumber() {
  // The placement counts only when its width or state is nonzero. A track outside 1 to
  // kSongTrackCount is ignored and the current track is tried instead.
  if ((WindowLayoutVars.NextWindowPlacement.Width != 0 || WindowLayoutVars.NextWindowPlacement.State != 0) && WindowLayoutVars.NextWindowPlacement.Track >= 1 &&
      WindowLayoutVars.NextWindowPlacement.Track <= kSongTrackCount)
    return WindowLayoutVars.NextWindowPlacement.Track;
  // With no track data or a current track out of range the answer is 1, so callers get a usable
  // track number.
  return Song.TrackVars && Song.TrackVars->CurrentTrack >= 1 && Song.TrackVars->CurrentTrack <= kSongTrackCount
             ? Song.TrackVars->CurrentTrack
             : 1;
}

// The lyric window's vocal synthesis runs the notation window's, on a
// notation window of the lyric window's track (opened when none is).
void VocalSynthOfTrack(int32_t track, bool manual) {
  TMainForm* form = MainForm();
  if (!form || track < 1 || track > kSongTrackCount) return;
  TStaffWindow* staff = nullptr;
  // The loop has no break: when several notation windows show the track, the last one in the list
  // is taken.
  for (HWND wnd : form->EditWindows.List(TEditWindowKind::Staff).Windows)
    if (TStaffWindow* w = TStaffWindow::FromHandle(wnd); w && w->TrackNumber == track) staff = w;
  if (!staff) {
    // OpenEditWindow is told only the kind of window, not a track, so the wanted track is made
    // current before the call.
    ChangeCurrentTrack(track);
    staff = qobject_cast<TStaffWindow*>(form->OpenEditWindow(TEditWindowKind::Staff));
  }
  if (!staff) return;
  if (manual) staff->StartManualVocalSynth();
  else staff->StartAutoVocalSynth();
}

}  // namespace

namespace {

TLyricsWindow* OpenLyricsWindowOn(TMainForm* form, int32_t track) {
  if (!form) return nullptr;
  TEditWindowList& list = form->EditWindows.List(TEditWindowKind::Lyrics);
  // The limit is tested before anything is built, so a refused request leaves no window behind and
  // the caller gets nullptr.
  if (list.Windows.size() >= static_cast<size_t>(kMaxEditWindowsOfKind)) {
    ShowFlashMessage(7000, PS(273));
    return nullptr;
  }
  auto* w = new TLyricsWindow(track, form);
  // The window is shown only after the list has accepted it. If Add refuses, nothing else refers
  // to the window yet and it is deleted here.
  if (!form->EditWindows.Add(TEditWindowKind::Lyrics, w->Handle)) {
    delete w;
    return nullptr;
  }
  w->show();
  w->raise();
  return w;
}

}  // namespace

TLyricsWindow* OpenLyricsWindow(TMainForm* form) { return OpenLyricsWindowOn(form, LyricsTrackNumber()); }

void OpenLyricsWindowForSong() {
  if (!MainOptions.GetBool(MainOpt::OpenLyricsWindow)) return;
  TMainForm* form = MainForm();
  const int32_t lyrics = SongFileVars.SongFileSettings.MostTextEventsTrack;
  if (!form || lyrics < 1 || lyrics > kSongTrackCount) return;
  // A window setup's placement names the track; else the song's lyrics track.
  const WindowPlacementRec& place = WindowLayoutVars.NextWindowPlacement;
  // With lyrics track 3 and a placement 600 wide that names track 5, track 5 is used; with width
  // and state both 0 it is track 3.
  const int32_t track =
      (place.Width != 0 || place.State != 0) && place.Track >= 1 && place.Track <= kSongTrackCount ? place.Track : lyrics;
  // An open window on the track is reused, so loading songs does not pile up windows. showNormal
  // also brings back a minimized one.
  for (HWND h : form->EditWindows.List(TEditWindowKind::Lyrics).Windows)
    if (TLyricsWindow* w = TLyricsWindow::FromHandle(h); w && w->TrackNumber() == track) {
      w->showNormal();
      w->raise();
      return;
    }
  OpenLyricsWindowOn(form, track);
}

void BuildLyricsMenus(TMainForm* form) {
  if (auto* open = form->findChild<QAction*>(QStringLiteral("MenuBigLyricsWindow"))) {
    open->setEnabled(true);
    QObject::connect(open, &QAction::triggered, form, [form] { OpenLyricsWindow(form); });
  }
  // Options > Big Lyrics Window...: the lyric window options.
  if (form->OptionsMenu && !form->findChild<QAction*>(QStringLiteral("MenuBigLyricsWindowPref"))) {
    auto* prefs = new QAction(QObject::tr("Big &Lyrics Window..."), form);
    prefs->setObjectName("MenuBigLyricsWindowPref");
    QAction* piano = form->findChild<QAction*>(QStringLiteral("MenuPianoSettings"));
    const QList<QAction*> items = form->OptionsMenu->actions();
    const int at = piano ? static_cast<int>(items.indexOf(piano)) : -1;
    // insertAction puts the item before the given one, so the action after MenuPianoSettings is
    // passed. If that item is missing from the menu (at is -1) or is the last one, the new item
    // goes to the end.
    if (at >= 0 && at + 1 < items.size()) form->OptionsMenu->insertAction(items[at + 1], prefs);
    else form->OptionsMenu->addAction(prefs);
    QObject::connect(prefs, &QAction::triggered, form, [form] {
      TLyricOptionsDialog dialog(form);
      RunModal(&dialog);
    });
  }
}

void ConnectCopyLyrics(TMainForm* form, QAction* copy) {
  copy->setEnabled(true);
  QObject::connect(copy, &QAction::triggered, form, [form] {
    // The lyrics window of the current track (opened when there is none) copies.
    TLyricsWindow* window = nullptr;
    for (HWND h : form->EditWindows.List(TEditWindowKind::Lyrics).Windows)
      if (TLyricsWindow* w = TLyricsWindow::FromHandle(h); w && w->TrackNumber() == LyricsTrackNumber()) window = w;
    // Opening can fail when the window limit is reached, hence the second test before the copy.
    if (!window) window = OpenLyricsWindow(form);
    if (window) window->CopyLyricsToClipboard();
  });
}

QWidget* MakeLyricOptionsFrame(QWidget* page) {
  auto* frame = new TLyricOptionsFrame(page);
  frame->setGeometry(0, 0, 640, 520);
  return frame;
}

void CloseLyricOptionsFrame(QWidget* frame, bool ok) {
  auto* f = qobject_cast<TLyricOptionsFrame*>(frame);
  // A null frame or a widget of another class makes the cast give nullptr, and the call then does
  // nothing.
  if (!f) return;
  if (ok) f->UpdateColors();
  else f->CancelRoutine();
}

void InstallLyricsWindows() {
  ChildWindowOps.UpdateLocation[static_cast<int>(TEditWindowKind::Lyrics)] = [](HWND wnd) {
    if (TLyricsWindow* w = TLyricsWindow::FromHandle(wnd)) w->UpdateLocation();
  };
  EditWindowLauncher(TEditWindowKind::Lyrics) = {
      [] { return static_cast<QWidget*>(OpenLyricsWindow(MainForm())); },
      [](QWidget* w) -> int32_t {
        auto* lyrics = qobject_cast<TLyricsWindow*>(w);
        return lyrics ? lyrics->TrackNumber() : 0;
      }};
  // The notice is posted, not sent, so the main window handles it later from its message queue and
  // not in the middle of the window's destruction. It carries only the handle, which serves to
  // identify the list entry.
  TLyricsWindow::Destroyed = [](HWND wnd) {
    if (MainWindowHandle != NullWindow)
      PostMessage(MainWindowHandle, ClosingNoticeMessage(TEditWindowKind::Lyrics), 0, static_cast<LPARAM>(wnd));
  };
  TLyricsWindow::VocalSynth = &VocalSynthOfTrack;
  TLyricsWindow::LocateAndPlay = [](int32_t tick) {
    TMainForm* form = MainForm();
    if (!form || !Song.TimeVars) return;
    // The position is set between the stop and the start, so that playback begins at the clicked
    // tick.
    form->StopButtonClick();
    Song.TimeVars->CurrentTick = tick;
    form->PlayButtonClick();
  };
}

}  // namespace vx

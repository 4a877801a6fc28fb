/*
 * Builds the bars window through a registered factory, passes its changes on to the other windows
 * as messages, and puts the drum tools in the menus. InstallBarsAndDrumTools fills the
 * BarWindowHooks callbacks and TDrumWindow::Closed, which find their targets through window
 * handles in shared globals; a handle equal to NullWindow is skipped. BuildBarsAndDrumMenus adds
 * the items. The two functions meet at the drum grid editor: its menu command disables the main
 * form and the Closed callback enables it again.
 */
#include "mainwindow/ui/main_form_bars.h"

#include <QAction>
#include <QMenu>
#include <QObject>

#include "audiowork/editing/audio_regions.h"
#include "core/window_handles.h"
#include "notation/engine/ui/staff_drawing.h"
#include "mainwindow/main_window_state.h"
#include "mainwindow/ui/child_window_registry.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/main_form_notices.h"
#include "mainwindow/ui/tranzport.h"
#include "song/shared_globals.h"
#include "transport/position_displays.h"
#include "transport/transport.h"
#include "views/midi/bar_window_core.h"
#include "views/midi/ui/bar_window.h"
#include "views/midi/ui/drum_grid_editor.h"
#include "views/midi/ui/drum_tool_dialogs.h"
#include "views/midi/ui/fill_track_dialog.h"

namespace vx {

namespace {

// SendMessage returns once the receiver has handled the message, so a run of Send calls updates
// the windows one by one in the written order.
void Send(HWND wnd, uint32_t msg, WPARAM w = 0) {
  if (wnd != NullWindow) SendMessage(wnd, msg, w, 0);
}
void Post(HWND wnd, uint32_t msg, WPARAM w = 0) {
  if (wnd != NullWindow) PostMessage(wnd, msg, w, 0);
}

// Track numbers start at 1: 0 and numbers past kSongTrackCount give false before the array is
// read.
bool AudioTrackAt(int32_t t) {
  return Song.TrackVars && t >= 1 && t <= kSongTrackCount &&
         (Song.TrackVars->TrackType[t] == 2 || Song.TrackVars->TrackType[t] == 3);
}

}  // namespace

void InstallBarsAndDrumTools() {
  RegisterStandingWindow(TStandingWindow::Bars, [](TMainForm*) -> QWidget* {
    auto* bars = new TBarWindow();
    BarsWindowHandle = bars->Handle();
    // Clearing the handle makes later Send calls skip the window instead of addressing one that is
    // gone.
    QObject::connect(bars, &QObject::destroyed, [] { BarsWindowHandle = NullWindow; });
    // The displays moved: the bars redraw at their position.
    FollowSongNotices(bars, [wnd = bars->Handle()](const TSongNotice& n) {
      if (n.Kind == kNoticePositionShown) PostMessage(wnd, WM_USER + 3, 0, 0);
    });
    bars->setWindowState(Qt::WindowMinimized);
    return bars;
  });
  BarWindowHooks.CurrentTrackChanged = [] {
    TranzportUpdateDisplay();
    // Soloed audio follows the current track: playing audio restarts with it.
    if (Song.Switches && Song.TrackVars && Song.Switches->SoloMode.load() && AudioPlayingFlag(*Song.TrackVars) &&
        (AudioTrackAt(BarWin.PreviousCurrentTrack) || AudioTrackAt(Song.TrackVars->CurrentTrack))) {
      // Either track being audio is enough: going from audio track 3 to MIDI track 5 restarts too.
      // The wait, when needed, has to begin before the restart.
      if (!CanFollowAudio()) StartAudioLatencyWait();
      RestartPlaybackForAudio(-1);
    }
    Send(TrackSheetHandle, WM_USER + 8);
    Send(TracksWindowHandle, WM_USER + 8);
    // Posted, so the main window normally handles this after the WM_USER + 10 sent to it below.
    Post(MainWindowHandle, WM_USER + 7);
    Send(MixerHandle, WM_USER + 6);
    Send(MainWindowHandle, WM_USER + 10, 1);
    Send(CopyChordsOpts.ChordsWindowHandle, WM_USER + 1);
  };
  BarWindowHooks.RangeChanged = [] {
    Post(TrackSheetHandle, WM_USER + 2);
    Post(TracksWindowHandle, WM_USER + 1);
    Send(MainWindowHandle, WM_USER + 10, 1);
    Send(CopyChordsOpts.ChordsWindowHandle, WM_USER + 1);
  };
  BarWindowHooks.SongChanged = [] {
    // The drum tools give tracks a type, a channel and a volume: the Mixer shows them too.
    for (HWND w : {TrackSheetHandle, BarsWindowHandle, TracksWindowHandle, MixerHandle}) Send(w, WM_USER + 1);
    Send(MainWindowHandle, WM_USER + 10, 1);
  };
  TDrumWindow::Closed = [] {
    // Without this the main window would stay disabled after the editor closes.
    if (TMainForm* f = MainForm()) f->setEnabled(true);
  };
  // Both ends become 255, above the highest MIDI note, 127, so neither names a playable note.
  BarWindowHooks.ClearRegionPitchRange = [] { StaffDraw.FromThruHighNote = StaffDraw.FromThruLowNote = 255; };
  BarWindowHooks.TracksDeselected = [] {
    for (HWND w : {CopyChordsOpts.ChordsWindowHandle, TrackSheetHandle, TracksWindowHandle}) Send(w, WM_USER + 1);
  };
}

void BuildBarsAndDrumMenus(TMainForm& form) {
  const auto item = [&form](QMenu* menu, const char* name, const QString& caption) {
    QAction* a = menu->addAction(caption);
    // ApplyMainFormCaptions finds the item by this name; a changed name would leave it with its
    // English caption.
    a->setObjectName(QString::fromLatin1(name));
    return a;
  };
  QAction* grid = item(form.TransportMenu, "MenuDrumGridEditor", QObject::tr("&Drum Grid Editor..."));
  QObject::connect(grid, &QAction::triggered, &form, [&form] {
    if (Song.Switches && Song.Switches->ClockRunning.load()) return;
    if (TDrumWindow* w = OpenDrumGridEditor()) {
      // The editor works like a modal window while the message loop runs on.
      form.setEnabled(false);
      // Comes after the form is disabled, because in Qt disabling a widget also disables its
      // children.
      w->setEnabled(true);
    }
  });
  QAction* fill = item(form.EditMenu, "MenuFillTrackWithDP", QObject::tr("Fill Track With MIDI &Drum Pattern..."));
  QObject::connect(fill, &QAction::triggered, &form, [&form] { RunFillTrackDialog(&form); });
  QAction* split = item(form.TrackMenu, "MenuSplitDrums", QObject::tr("Split MIDI drums..."));
  QObject::connect(split, &QAction::triggered, &form, [&form] { RunSplitDrums(&form); });
  QAction* remap = item(form.TrackMenu, "MenuRemapDrumsPatches", QObject::tr("Re-map Drums/Patches..."));
  QObject::connect(remap, &QAction::triggered, &form, [&form] { RunRemapDrums(&form); });
}

}  // namespace vx

// The main window's side of the notation window: Window > Notation (Alt+F2)
// and its tool bar button, its factory in the edit-window registry (on the
// current track or the window setup's track), the move to the playback
// position, the closing notice, and the hooks the window calls.
#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QToolBar>
#include <filesystem>

#include "song/song_notice.h"
#include "audio/base/wave_file.h"
#include "chords/copy_chords.h"
#include "core/error_box_hook.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "core/song_texts.h"
#include "editing/channel_transforms.h"
#include "editing/import/audio_import.h"
#include "editing/refresh_after_edit.h"
#include "editing/undo_history.h"
#include "engine/vxseq32.h"
#include "mainwindow/child_windows.h"
#include "mainwindow/main_window_state.h"
#include "mainwindow/ui/child_window_registry.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/main_form_notices.h"
#include "mainwindow/ui/preferences_install.h"
#include "mainwindow/ui/program_install.h"
#include "mainwindow/ui/window_launchers.h"
#include "mainwindow/window_layout.h"
#include "notation/engine/notation_settings.h"
#include "notation/musicxml/melody_export.h"
#include "notation/windows/ui/staff_window.h"
#include "notation/windows/ui/vocal_synth_dialog.h"
#include "audiowork/editing/ui/voc_synth_dest_dialog.h"
#include "core/window_handles.h"
#include "mainwindow/ui/main_form_print.h"
#include "mainwindow/ui/main_form_vocal.h"
#include "notation/engine/ui/staff_options_dialog.h"
#include "notation/windows/ui/notation_print.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "settings/song_settings.h"
#include "settings/track_services.h"
#include "views/tracks/ui/arranger_window.h"
#include "views/tracks/ui/click_track_commands.h"
#include "views/tracks/ui/inst_image_popup_menu.h"
#include "transport/transport.h"

namespace vx {

void TMainForm::BuildStaffViewMenus() {}

namespace {

// A new notation window spans the client area's width from its left edge.
void OpenNotationWindow(TMainForm* form) {
  const size_t before = form->EditWindows.List(TEditWindowKind::Staff).Windows.size();
  QWidget* w = form->MenuNotationClick();
  // A window brought forward keeps its place.
  if (!qobject_cast<TStaffWindow*>(w) || form->EditWindows.List(TEditWindowKind::Staff).Windows.size() == before) return;
  auto* sub = w ? qobject_cast<QMdiSubWindow*>(w->parentWidget()) : nullptr;
  if (!sub || !form->ClientArea) return;
  sub->move(0, 0);
  sub->resize(form->ClientArea->viewport()->width(), sub->height());
}

// SongSettings offsets of the song's loop.
constexpr uint32_t kLoopStartTick = 6424;
constexpr uint32_t kLoopEndTick = 6428;
constexpr uint32_t kSongLoopMode = 6436;

// The Loop button of a notation window: a second press while the screen
// loops stops it; otherwise the song loops over the window's screen.
void PlayScreenInLoop(int32_t fromTick, int32_t thruTick) {
  TMainForm* form = MainForm();
  if (!form || !Song.Switches || !Song.TimeVars) return;
  const bool running = Song.Switches->ClockRunning.load();
  if (StaffWin.LoopScreenActive && SongSettings.GetByte(kSongLoopMode) != 0 && running) {
    form->StopButtonClick();
    StaffWin.LoopScreenActive = false;
    return;
  }
  if (running) form->StopButtonClick();
  SongSettings.SetInt32(kLoopStartTick, fromTick);
  SongSettings.SetInt32(kLoopEndTick, thruTick);
  SongSettings.SetByte(kSongLoopMode, 1);
  // The window's loop takes the place of the Loop switch: the switch, its
  // menu tick, the loop button's face and the surface's light go off.
  Song.LoopButtonOn = false;
  NotifySong(TSongChange::TransportState, kNoticeLoopButtonReset);
  StaffWin.LoopScreenActive = true;
  Song.TimeVars->CurrentTick = fromTick;
  form->PlayButtonClick();
}

// The undo command of a vocal-synthesis import.
constexpr uint8_t kUndoVocalSynthImport = 25;

// Puts the sung WAV into the target track as mono or stereo audio by its
// channels (whatever the track's type was), named as the source track, from
// where the exported score begins. An unreadable WAV changes nothing.
bool ImportVocalWaveInto(int32_t sourceTrack, const std::string& wav, int target) {
  WaveFileInfoRec info{};
  if (!ReadWaveFileInfo(wav, info) || info.Channels < 1) {
    ShowErrorBox(PS(1565) + ": " + wav, PS(28));
    return false;
  }
  if (target < 1 || target > kSongTrackCount) {
    ShowFlashMessage(70000, PS(5628));
    return false;
  }
  if (UndoVars.UndoHistory) UndoVars.UndoHistory->PossiblyClearMaxedOutUndo();
  if (!AddUndoLevel(kUndoVocalSynthImport, false, target)) return false;
  const int32_t keptTrack = Song.TrackVars->CurrentTrack;
  const int32_t keptTick = Song.TimeVars->CurrentTick;
  Song.TrackVars->CurrentTrack = target;
  Song.TimeVars->CurrentTick = MelodyExportVars.MelodyScoreStartTick;
  const uint8_t oldType = Song.TrackVars->TrackType[target];
  const uint8_t newType = info.Channels >= 2 ? 3 : 2;
  Song.TrackVars->TrackType[target] = newType;
  if (oldType != newType) AdjustTrackForTypeChange(target, oldType, newType);
  if (sourceTrack >= 1 && sourceTrack <= kSongTrackCount) TrackNames[target] = TrackNames[sourceTrack];
  ++SuppressImportFormatQuestion;
  ImportAudioFile(wav, false, true, 0, false);
  --SuppressImportFormatQuestion;
  ApplyAudioFormatChange();
  Song.TrackVars->CurrentTrack = keptTrack;
  Song.TimeVars->CurrentTick = keptTick;
  Song.SongModified = true;
  RefreshAfterEdit();
  return true;
}

// The sung WAV of manual vocal synthesis goes into the first empty track
// after the generated accompaniment.
bool ImportVocalWave(int32_t sourceTrack, const std::string& wav) {
  return ImportVocalWaveInto(sourceTrack, wav, NextEmptyTrack(LastAccompTrack() + 1));
}

// True when the file is a regular file directly inside the folder (links and
// ".." resolved first).
bool InsideFolder(const std::string& file, const std::string& folder) {
  std::string dir = folder;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  std::error_code ec;
  const std::filesystem::path f = std::filesystem::weakly_canonical(file, ec);
  if (ec) return false;
  const std::filesystem::path d = std::filesystem::weakly_canonical(dir, ec);
  return !ec && f.parent_path() == d;
}

}  // namespace

void FinishVocalSynth() {
  CloseWaitForServerDialog();
  VocalSynthVars.VocalSynthHelperPid = 0;
  const std::string wav = ReadVocalSynthResult();
  if (wav.empty()) return;
  const std::string folder = VocalSynthHelperFolder();
  if (!InsideFolder(wav, folder) || !std::filesystem::is_regular_file(wav)) {
    ShowFlashMessage(10000, wav + ": not a result in " + folder + "; nothing is imported");
    return;
  }
  ShowFlashMessage(10000, wav);
  const int track = RunVocSynthDestTrackDialog(NextEmptyTrack(LastAccompTrack() + 1));
  if (track == 0) return;
  if (TrackHasEvents(track)) {
    ShowFlashMessage(10000, PS(2735));
    return;
  }
  ImportVocalWaveInto(VocalSynthVars.VocalSynthSourceTrack, wav, track);
}

void TMainForm::ConnectNotationWindow(QAction* item) {
  MenuStaffView = item;
  item->setEnabled(true);
  connect(item, &QAction::triggered, this, [this] { OpenNotationWindow(this); });
}

void AddNotationToolButton(TMainForm* form) {
  QAction* button = form->TransportBar->addAction(QObject::tr("Notation"));
  button->setObjectName("NotationToolButton");
  button->setToolTip(QObject::tr("Notation (Alt+F2)"));
  QObject::connect(button, &QAction::triggered, form, [form] {
    form->LaunchFromButton = true;
    OpenNotationWindow(form);
    form->LaunchFromButton = false;
  });
  form->TransportBar->addSeparator();
}

void InstallStaffViewWindow() {
  RegisterEditWindow(TEditWindowKind::Staff, [](TMainForm*) -> QWidget* {
    int32_t track = Song.TrackVars && Song.TrackVars->CurrentTrack >= 1 ? Song.TrackVars->CurrentTrack : 1;
    // A window setup's placement names the track; 0 or less opens track 1.
    if (WindowLayoutVars.NextWindowPlacement.Width != 0 || WindowLayoutVars.NextWindowPlacement.State != 0)
      track = std::clamp<int32_t>(WindowLayoutVars.NextWindowPlacement.Track, 1, kSongTrackCount);
    return TStaffWindow::Create(track);
  });
  EditWindowLauncher(TEditWindowKind::Staff).Open = [] {
    return MainForm() ? MainForm()->OpenEditWindow(TEditWindowKind::Staff) : nullptr;
  };
  EditWindowLauncher(TEditWindowKind::Staff).KindValue = [](QWidget* w) -> int32_t {
    auto* window = qobject_cast<TStaffWindow*>(w);
    return window ? window->TrackNumber : 0;
  };
  ChildWindowOps.UpdateLocation[static_cast<int>(TEditWindowKind::Staff)] = [](HWND wnd) {
    if (TStaffWindow* w = TStaffWindow::FromHandle(wnd)) w->UpdateLocation();
  };
  TStaffWindow::Closed = [](HWND wnd) {
    PostMessage(MainWindowHandle, ClosingNoticeMessage(TEditWindowKind::Staff), 0, static_cast<LPARAM>(wnd));
  };
}

void InstallStaffWindowHooks() {
  StaffWindowHooks.ExportMelodyMusicXML = [](int32_t track, const std::string& path) {
    if (Song.Switches && Song.Switches->ClockRunning.load() && MainForm()) MainForm()->StopButtonClick();
    MelodyExportVars.UseDefaultSyllable = MainOptions.GetBool(MainOpt::VocalNoLyricsUseSyllable) ? 1 : 0;
    DefaultSyllable = MainOptions.GetShortString(MainOpt::VocalNoLyricsSyllable, MainOpt::kVocalSyllableChars);
    return ExportMelodyMusicXML(path, track, false);
  };
  StaffWindowHooks.ImportVocalWave = ImportVocalWave;
  StaffWindowHooks.PlayScreenInLoop = PlayScreenInLoop;
  // The click-track commands the notation borrows from the track overview.
  StaffWindowHooks.MakeNthClickTrackBar = [](int32_t tick) {
    Arranger.RightClickTick = tick;
    MakeNthClickTrackBar(TArrangerWindow::Instance);
  };
  StaffWindowHooks.ConvertSoftBarsToHardBars = [] { ConvertSoftBarsToHardBars(TArrangerWindow::Instance); };
  StaffWindowHooks.AutoRealignToClickTrack = &AutoRealignToClickTrack;
  StaffWindowHooks.ChordsChanged = [] {
    if (CopyChordsOpts.ChordsWindowHandle != NullWindow) PostMessage(CopyChordsOpts.ChordsWindowHandle, WM_USER + 1, 0, 0);
  };
  // Auditioning goes out through the engine on the track's port.
  StaffWindowHooks.SendNote = [](int32_t track, uint8_t status, uint8_t note, uint8_t velocity) {
    EvRec e{};
    e.EventType = status;
    e.ByteB = note;
    e.ByteC = velocity;
    ForegroundSendMidiEvent(&e, false, track, MainOptions.GetByte(MainOpt::AudioDriver));
  };
  StaffWindowHooks.WaitForOutput = [] { WaitForBufferToEmpty(); };
  // A click on the notation window's tablature steps the guitar view.
  StaffWindowHooks.GuitarStep = [](uint32_t message, int32_t track, int32_t lParam) {
    if (MainWin.GuitarWindowHandle != NullWindow) SendMessage(MainWin.GuitarWindowHandle, message, static_cast<WPARAM>(track), lParam);
  };
  StaffWindowHooks.Print = [](TStaffWindow* window, bool showOptions) { PrintNotationWindow(window, showOptions); };
  StaffWindowHooks.OpenLeadSheet = &OpenLeadSheetOfCurrentTrack;
  StaffWindowHooks.Options = [](TStaffWindow* window) { RunStaffOptionsDialog(window); };
}

// The transport's notices reach every notation window (WM_USER + a).

}  // namespace vx

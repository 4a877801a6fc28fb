// Closing the main window: the close query that may refuse, the close that
// saves the settings and releases devices, and the end of the form. Every
// way of closing (close box, File > Exit, Alt+F4, WM_CLOSE) comes here
// through closeEvent.
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <filesystem>

#include "audioengine/asio_queues.h"
#include "audioengine/wave_in_record.h"
#include "core/ui/file_helper_bridge.h"
#include "core/input_state.h"
#include "core/message_catalogue.h"
#include "core/ui/alerter_form.h"
#include "core/ui/message_boxes.h"
#include "core/ui_services.h"
#include "engine/vxseq32.h"
#include "mainwindow/audio_work_buffers.h"
#include "mainwindow/close_steps.h"
#include "mainwindow/main_window_state.h"
#include "mainwindow/recent_files.h"
#include "mainwindow/startup_services.h"
#include "mainwindow/ui/close_signals.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/main_form_editcmds.h"
#include "mainwindow/ui/splash_screen.h"
#include "mainwindow/ui/main_form_dragdrop.h"
#include "platform/paths.h"
#include "settings/config_file.h"
#include "settings/crash_marker.h"
#include "settings/program_start.h"
#include "settings/song_settings.h"
#include "settings/track_services.h"
#include "song/shared_globals.h"
#include "song/song_clipboard.h"
#include "songfiles/seq_writer.h"
#include "songfiles/ui/smf_clipboard.h"
#include "transport/recorded_takes.h"
#include "transport/transport.h"
#include "views/performance/ui/live_window.h"

namespace vx {

namespace {

bool ClockRunsAtClose() { return Song.Switches && Song.Switches->ClockRunning; }

// The song was written as the recovery song for the next start (the program
// is ending on a termination signal).
bool workKept = false;

bool SongFileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

void TMainForm::closeEvent(QCloseEvent* event) {
  bool canClose = true;
  FormCloseQuery(canClose);
  if (!canClose) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}

void TMainForm::MenuExitClick() {
  if (ClockRunsAtClose()) StopButtonClick();
  close();
}

void TMainForm::FormCloseQuery(bool& canClose) {
  if (!MainWin.StartupFinished) {
    if (YesNoMessageBoxEx(PS(3405), MB_DEFBUTTON2)) {
      // The process ends now: nothing is closed down and no settings are written.
      abandoned_ = true;
      canClose = false;
      if (MainFormServices.Terminate) MainFormServices.Terminate(0);
      return;
    }
    canClose = false;
    return;
  }
  if (CloseSteps.GenerationPending && CloseSteps.GenerationPending() &&
      !YesNoMessageBoxEx(std::string(kProgramCaptionName) + " " + PS(3406), MB_DEFBUTTON2))
    canClose = false;
  if (canClose) MainWin.ClosingDown = true;

  const bool audioIn = AsioInputActive();
  if (ClockRunsAtClose() && ((Song.Switches && Song.Switches->Recording) || audioIn)) canClose = false;
  if (ClockRunsAtClose() && canClose) StopPlayback(true);
  if (canClose && CloseSteps.CloseSignedInAddOn && !CloseSteps.CloseSignedInAddOn()) canClose = false;
  if (canClose && CloseSteps.CloseGeneratorWindow) CloseSteps.CloseGeneratorWindow();
  // "Save changes?": Cancel, or a save that failed, keeps the program open.
  // Work kept as the recovery song is not asked about.
  if (canClose && !workKept && !AskSaveChanges()) canClose = false;
  if (!canClose) {
    MainWin.ClosingDown = false;
    return;
  }
  if (!CurrentSongFile.empty()) AddToRecentFiles(CurrentSongFile);
  if (DriverIsAsio()) {
    if (Song.Switches) Song.Switches->SoftSynthSend = TSoftSynthSendMethod{};
    StopAsioWithTakes();
  }
  StorePluginHostOptions();
  if (CloseSteps.DestroyPluginHost) CloseSteps.DestroyPluginHost();
  if (CloseSteps.SaveJukeboxSession) CloseSteps.SaveJukeboxSession();
}

void KeepWorkForNextStart() {
  if (!MainWin.StartupFinished || MainWin.ClosingDown || !Song.SongModified) return;
  // A take being recorded is kept with the song.
  if (ClockRunsAtClose()) StopPlayback(true);
  workKept = SaveSEQFile(RecoverySongPath(), false) && SongFileExists(RecoverySongPath());
}

void TMainForm::CloseClipboardAtExit() {
  const TClipboardExit action = ClipboardExitAction(ClipboardEventCount);
  if (action == TClipboardExit::Nothing) return;
  // Only a clipboard the program still holds is rendered or emptied: what
  // another program copied there since stays as it is.
  const QClipboard* held = QGuiApplication::clipboard();
  if (!held || !(held->ownsClipboard() || CopiedByThisProgram(held->mimeData()))) return;
  bool render = action == TClipboardExit::Render;
  if (!render) render = YesNoMessageBox(PS(1220));
  if (render) {
    SetWaitCursor(true);
    CopySMFToClipboard(true, false, nullptr);
    SetWaitCursor(false);
  } else {
    QGuiApplication::clipboard()->clear();
  }
}

void TMainForm::FormClose() {
  closed_ = true;
  // The recovery song kept for the next start needs its audio files.
  bool keepAudio = workKept;
  if (!keepAudio && SongFileExists(RecoverySongPath()) && UiServices.KeyIsDown && UiServices.KeyIsDown(VK_SHIFT))
    keepAudio = YesNoMessageBox(PS(1618));
  CloseClipboardAtExit();
  ClearTheDropStation();
  EraseMatchingFiles(TempFolderPath(), "Tmpbnk??.Syx");
  if (!keepAudio && MainFormServices.DeleteTempAudioFiles) MainFormServices.DeleteTempAudioFiles();
  if (CloseSteps.DeleteHarmonyTempFiles) CloseSteps.DeleteHarmonyTempFiles();

  if (CloseSteps.ReleaseJoystick) CloseSteps.ReleaseJoystick();
  if (MainFormServices.SendControllerChanges) MainFormServices.SendControllerChanges(122, 127);
  PanicButtonClick();

  if (CloseSteps.StoreCommentsVisible) CloseSteps.StoreCommentsVisible();
  CalcAllWindowPos();
  // The conductor window's place is stored above; the next run makes the window anew.
  SongSettings.SetByte(kConductorWindowCreated, 0);
  if (CloseSteps.StoreMixerSplitter) CloseSteps.StoreMixerSplitter();
  if (ConfigVars.SettingsSaveEnabled) WriteWindowPositions(DefaultWindowSetupPath());

  if (CloseSteps.CloseVuWindow) CloseSteps.CloseVuWindow();
  if (CloseSteps.RememberAddOnName) CloseSteps.RememberAddOnName();
  if (CloseSteps.ClearVuWindowOpen) CloseSteps.ClearVuWindowOpen();
  if (ConfigVars.SettingsSaveEnabled && CloseSteps.StoreTrackSheetWidths) CloseSteps.StoreTrackSheetWidths();
  // The settings file and the binary configuration, then the clock, the MIDI
  // ports and the control surface.
  HideSplashScreen(true);
  if (MainFormServices.Shutdown) MainFormServices.Shutdown();
  settingsWritten_ = true;
  if (CloseSteps.RestoreWaveOutVolume) CloseSteps.RestoreWaveOutVolume();
  if (CloseSteps.DeleteLyricsFont) CloseSteps.DeleteLyricsFont();

  CloseFileHelper();
  // The audio thread ends before the buffers it mixes into are freed.
  if (CloseSteps.StopAudioEngine) CloseSteps.StopAudioEngine();
  FreeAudioWorkBuffers();
  FreeAlert();
}

void TMainForm::FormDestroy() {
  HideSplashScreen(true);
  // A form that ends without a granted close (the program is told to end)
  // still writes its settings, unless the user chose to quit during start-up.
  if (created_ && !settingsWritten_ && !abandoned_ && MainFormServices.Shutdown) MainFormServices.Shutdown();
  if (created_ && !abandoned_) DeleteCrashMarker();
}

}  // namespace vx

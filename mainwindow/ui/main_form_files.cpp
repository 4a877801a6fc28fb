// The File menu's own commands: next and previous song file, the backup
// folder, opening the clipboard's MIDI as a song, the scrap file, the default
// template and the templates folder.
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "audiowork/editing/audio_undo.h"
#include "chords/chord_clipboard.h"
#include "core/dialog_globals.h"
#include "core/error_box_hook.h"
#include "core/file_dialog_options.h"
#include "core/flash_messages.h"
#include "core/file_paths.h"
#include "core/folders.h"
#include "core/message_catalogue.h"
#include "song/meter_map.h"
#include "song/pickup_bar.h"
#include "song/shared_globals.h"
#include "core/ui/file_dialogs.h"
#include "core/ui/message_boxes.h"
#include "core/ui_services.h"
#include "editing/song_clipboard_release.h"
#include "editing/tempo_clipboard.h"
#include "editing/time_stretch.h"
#include "editing/undo_history.h"
#include "engine/vxseq32.h"
#include "mainwindow/ui/accompaniment_install.h"
#include "mainwindow/load_a_file.h"
#include "mainwindow/main_window_state.h"
#include "mainwindow/open_file_routines.h"
#include "mainwindow/recent_files.h"
#include "mainwindow/song_refresh.h"
#include "editing/refresh_after_edit.h"
#include "mainwindow/startup_services.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/main_form_jukebox.h"
#include "mainwindow/ui/preferences_install.h"
#include "platform/mmtime.h"
#include "platform/paths.h"
#include "transport/position_displays.h"
#include "settings/program_start.h"
#include "settings/track_services.h"
#include "transport/recorded_takes.h"
#include "transport/transport.h"
#include "song/clipboard_contents.h"
#include "song/event_list.h"
#include "song/marker_edit.h"
#include "song/song_audio_format.h"
#include "song/song_clipboard.h"
#include "songfiles/jukebox_file.h"
#include "songfiles/save_song.h"
#include "songfiles/seq_reader.h"
#include "songfiles/smf_reader.h"
#include "songfiles/ui/smf_clipboard.h"
#include "views/performance/folder_listing.h"
#include "views/performance/jukebox.h"
#include "views/performance/ui/template_dialog.h"

namespace vx {

namespace {

constexpr uint32_t kNextFileDelayMs = 500;

// Without a switches record the clock counts as not running, so file commands go ahead.
bool ClockRunsForFiles() { return Song.Switches && Song.Switches->ClockRunning; }

// The program's own clipboards: events, tempo copy, markers, chords.
void EmptyOwnClipboards() {
  ClearSongClipboard();
  FreeTempoUndoCopy();
  ClearClipboardMarkers();
  FreeChordClipboard();
}

bool ClipboardHoldsAudioRegions() {
  // A slot's list ends at its Last event, so the walk stops there whatever that event's next
  // pointer holds. An empty slot has no First and is passed over. One audio event in any slot
  // settles the answer.
  for (int s = 1; s <= kTrackSlotCount; ++s)
    for (EvPntr e = SongClipboard.First[s]; e; e = e == SongClipboard.Last[s] ? nullptr : e->next)
      if (e->EventType == kAudioEventType) return true;
  return false;
}

// Backups live in "VXBackup" in the program folder.
std::string BackupFolder() { return WithSlash(ProgramFolderPath()) + "VXBackup/"; }

// Save As Default writes here; New and start-up read it first.
std::string SavedDefaultTemplatePath() { return SettingsFolderPath() + "$OPTIONS.SEQ"; }

}  // namespace

void TMainForm::BuildFileCommands() {
  // Everything built here is inserted in front of Exit, so the entries keep the order in which
  // they are added and Exit stays below them.
  QAction* before = MenuExit;
  FileMenu->insertSeparator(before);
  QMenu* special = new QMenu(tr("Open S&pecial"), this);
  special->setObjectName("OpenSpecialMenu");
  FileMenu->insertMenu(before, special);
  MenuOpenNextFile = special->addAction(tr("Open Nex&t File"));
  MenuOpenNextFile->setObjectName("MenuOpenNextFile");
  MenuOpenNextFile->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F8));
  connect(MenuOpenNextFile, &QAction::triggered, this, [this] { MenuOpenNextFileClick(); });
  MenuOpenPreviousFile = special->addAction(tr("Open Pre&vious File"));
  MenuOpenPreviousFile->setObjectName("MenuOpenPreviousFile");
  MenuOpenPreviousFile->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F8));
  connect(MenuOpenPreviousFile, &QAction::triggered, this, [this] { MenuOpenPreviousFileClick(); });
  QAction* backup = special->addAction(tr("Open Backup File..."));
  backup->setObjectName("MenuFileOpenBackup");
  connect(backup, &QAction::triggered, this, [this] { MenuFileOpenBackupClick(); });
  QAction* fromClip = special->addAction(tr("Open from &Clipboard"));
  fromClip->setObjectName("MenuOpenFromClipBoard");
  connect(fromClip, &QAction::triggered, this, [this] { MenuOpenFromClipBoardClick(); });
  special->addSeparator();
  QAction* loadScrap = special->addAction(tr("&Load Scrap..."));
  loadScrap->setObjectName("MenuLoadScrap");
  connect(loadScrap, &QAction::triggered, this, [this] { MenuLoadScrapClick(); });
  QAction* saveScrap = special->addAction(tr("Sa&ve Scrap..."));
  saveScrap->setObjectName("MenuSaveScrap");
  connect(saveScrap, &QAction::triggered, this, [this] {
    SaveSongAs(true, true, false);
    UpdateTitleAndPunchState();
  });

  QMenu* templates = new QMenu(tr("&Templates"), this);
  templates->setObjectName("TemplatesMenu");
  FileMenu->insertMenu(before, templates);
  QAction* asDefault = templates->addAction(tr("Save Song As &Default Template"));
  asDefault->setObjectName("MenuSaveAsDefault");
  connect(asDefault, &QAction::triggered, this, [this] { MenuSaveAsDefaultClick(); });
  QAction* asTemplate = templates->addAction(tr("Save As &Template..."));
  asTemplate->setObjectName("MenuSaveAsTemplate");
  connect(asTemplate, &QAction::triggered, this, [this] { MenuSaveAsTemplateClick(); });
  QAction* newTemplate = templates->addAction(tr("New Template..."));
  newTemplate->setObjectName("MenuNewTemplate");
  connect(newTemplate, &QAction::triggered, this, [this] { MenuNewTemplateClick(); });
}

// --- Next and previous file ---------------------------------------------------

void TMainForm::MenuOpenNextFileClick() {
  // Two Escapes close what the focused window has open (an edit, a drop-down).
  if (QWidget* focus = QApplication::focusWidget())
    for (int i = 0; i < 2; ++i) {
      // sendEvent delivers at once and does not take ownership, so the events can live on the
      // stack. Each press is paired with its release, as with a real key.
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(focus, &press);
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(focus, &release);
    }
  // Only the request and its time are noted here; CheckFileRequests acts on them later. Choosing
  // the command again before then restarts the delay, so several quick presses end in one step.
  NextFileOKTime = timeGetTime();
  NextFileOK = true;
}

void TMainForm::MenuOpenPreviousFileClick() {
  PrevFileOKTime = timeGetTime();
  PrevFileOK = true;
}

void FollowPlaybackForScreenSaver();  // main_form_outside.cpp

// Has to be called repeatedly, since it is what turns the noted requests into messages. Each one
// waits until 500 ms have passed since the last press.
void TMainForm::CheckFileRequests() {
  FollowPlaybackForScreenSaver();
  const uint32_t now = timeGetTime();
  // The unsigned difference stays right when the millisecond counter wraps: from 4294967000 to 100
  // is 396 ms, which is still too early. The flag is cleared before posting, so one request gives
  // one message.
  if (NextFileOK && now - NextFileOKTime >= kNextFileDelayMs) {
    NextFileOK = false;
    PostMessage(handle_, WM_USER + 112, 0, 0);
  }
  if (PrevFileOK && now - PrevFileOKTime >= kNextFileDelayMs) {
    PrevFileOK = false;
    PostMessage(handle_, WM_USER + 113, 0, 0);
  }
}

// Steps to the neighbouring file of the same type in the folder. Nothing happens while the clock
// runs or when the question about unsaved changes is cancelled.
void TMainForm::AdjacentFileRoutine(bool forward) {
  if (ClockRunsForFiles() || !AskSaveChanges()) return;
  std::string ext = "SEQ";
  if (!CurrentSongFile.empty()) {
    const std::string name = FileNameOfPath(CurrentSongFile);
    const size_t dot = name.rfind('.');
    // At most three characters after the last dot are kept, so "song.midi" searches for "mid". A
    // name without a dot gives an empty extension, and with no song open the search is for SEQ
    // files.
    ext = dot == std::string::npos ? std::string() : name.substr(dot + 1, 3);
  }
  std::string found;
  // With no song open there is no file to start from, so the search gets the current folder with
  // "*" in place of a name.
  const std::string current = CurrentSongFile.empty() ? WithSlash(CurrentFolderPath()) + "*"
                                                      : CurrentSongFile;
  const int code = FindAdjacentFileInFolder(current, ext, found, forward);
  if (code != kAdjacentFound) {
    ShowMessageBox(this, PS(1) + ": Code=" + std::to_string(code), PS(28), MB_OK | MB_ICONHAND);
  } else {
    // A song stepped to by hand ends jukebox mode; the play list stays.
    EndJukeboxMode();
    LoadAFile(found, true, false, false);
    ResetInstrumentPluginsAfterLoad();
    ApplyAudioFormatChange();
  }
  raise();
  activateWindow();
}

// --- Backups, clipboard, scrap -------------------------------------------------

void TMainForm::MenuFileOpenBackupClick() {
  if (!AskSaveChanges()) return;
  Jukebox.PlayList.clear();
  Jukebox.PlayListHasChanged = true;
  const std::string folder = BackupFolder();
  // Mode 0700 gives access to the owner alone. A failure ends the command here, before the
  // remembered folder and the current folder have been touched.
  if (!EnsureFolder(folder, 0700)) {
    ErrorMessageBox(PS(2) + ": " + folder);
    return;
  }
  if (!CurrentSongFile.empty()) AddToRecentFiles(CurrentSongFile);
  // The dialog starts in the backup folder; the folders it remembers are put back after.
  const std::string rememberedFolder = LastOpenFolderOption();
  const std::string currentDir = CurrentFolderPath();
  SetLastOpenFolderOption(folder);
  // Without remembered folders the dialog starts in the current folder.
  SetCurrentFolder(folder);
  std::string chosen;
  OpenFileDialogEx("BKS", PS(3232) + " (.BKS)|*.BKS|", "", chosen, this);
  // Both are put back before the choice is looked at, so a cancelled dialog restores them too and
  // the load doesn't run with the backup folder as the current one.
  SetLastOpenFolderOption(rememberedFolder);
  SetCurrentFolder(currentDir);
  if (!chosen.empty()) {
    EndJukeboxMode();
    // Playback is stopped before the load replaces the song it is playing.
    if (ClockRunsForFiles()) StopPlayback(true);
    LoadAFile(chosen, true, false, false);
    ResetInstrumentPluginsAfterLoad();
    ApplyAudioFormatChange();
    // A backup is opened as an untitled song: saving it asks for a name.
    if (LastLoadSucceeded) CurrentSongFile.clear();
  }
  UpdateTitleAndPunchState();
}

void TMainForm::MenuOpenFromClipBoardClick() {
  // The usual New command clears the way, with its own questions. NewFileResult is false when no
  // new song was made, and then the clipboard isn't read, so the old song stays as it is.
  MenuNewClick();
  if (!NewFileResult) return;
  SetWaitCursor(true);
  if (TrackSheetHandle != NullWindow) SendMessage(TrackSheetHandle, WM_USER + 12, 0, 0);
  const bool pasted = PasteSMFFromClipboard(false);
  // Data cut short still leave in the new song what was read before the
  // fault (after its message): the song is shown as it stands.
  if (pasted || TotalEventCount > 0) {
    TakeInitialPatches();
    TakeInitialBanks();
    // Derived from the song's ticks per quarter note, so it can only be set once the clipboard's
    // data have been read.
    if (Song.TempoVars) ThruValue = DefaultThruValue(Song.TempoVars->PPQ);
    TakeReferenceTempo();
    RefreshAfterEdit();
    SendAutoSysexBanks();
    // Local control: off while MIDI thru plays the keyboard through the
    // program, on otherwise.
    ::SendControllerChanges(122, Song.Switches && Song.Switches->ThruOn ? 0 : 127);
    if (Song.TimeVars) ChaseAllTracks(Song.TimeVars->CurrentTick);
    CheckResMenu();
    if (LoadFileHooks.RefreshWindows) LoadFileHooks.RefreshWindows();
    AssignAllTrackPointers();
    ::CacheThePatches(true);
    // The result is ignored because the file may well not exist.
    std::remove(RecoverySongPath().c_str());
    TakeReferenceTempo();
  }
  SetWaitCursor(false);
  UpdateTitleAndPunchState();
}

void TMainForm::MenuLoadScrapClick() {
  // Reads a file into the song clipboard, not into the song, so that Paste can then place it. A
  // cancelled dialog leaves the present clipboard contents alone.
  std::string filter;
  BuildScrapFileFilter(filter);
  std::string chosen;
  OpenFileDialogEx("SEQ", filter, PS(973), chosen, this);
  if (chosen.empty()) return;
  if (Song.TimeVars && !ClockRunsForFiles()) Song.TimeVars->CurrentTick = 0;
  EmptyOwnClipboards();
  // The desktop clipboard is cleared only if this program put the data there; what another program
  // copied is kept.
  if (QClipboard* cb = QGuiApplication::clipboard(); cb && cb->ownsClipboard()) cb->clear();
  // The last four characters decide the reader, in either case: "riff.mid" gives ".MID". A shorter
  // name gives an empty ending, and with that or an unknown ending neither reader runs.
  std::string ending = chosen.size() >= 4 ? AsciiUpperCase(chosen.substr(chosen.size() - 4)) : std::string();
  SetWaitCursor(true);
  // Every clipboard slot is MIDI unless the scrap file says otherwise; the
  // paste reads the kinds of audio slots from the clipboard's kind row.
  std::fill(std::begin(ClipboardContents.TrackKind), std::end(ClipboardContents.TrackKind), uint8_t(0));
  // Each slot starts as kind 1, so a MIDI file, or a slot for which the scrap file names no kind,
  // keeps that value. The loop after the reading replaces it only where a kind of 1 or more was
  // found.
  for (int s = 1; s <= kTrackSlotCount; ++s) UndoVars.UndoLevelTrackKinds[0][s] = 1;
  if (ending == ".MID") {
    ReadMIDIFile(chosen, true, false, false, false);
  } else if (ending == ".SEQ") {
    LoadSEQFile(chosen, true, false);
  }
  for (int s = 1; s <= kTrackSlotCount; ++s)
    if (ClipboardContents.TrackKind[s] >= 1) UndoVars.UndoLevelTrackKinds[0][s] = ClipboardContents.TrackKind[s];
  // Audio recorded in another format than the song's is converted to the
  // song's; audio that cannot be converted would paste at the wrong speed,
  // so the clipboard is emptied and the file named.
  const int32_t clipRate = ClipboardContents.SampleRate, clipBits = ClipboardContents.FileBits;
  // The tests run in order and the converter comes last, so it starts only for a SEQ scrap with a
  // known rate, a format unlike the song's and at least one audio event. A 48000 Hz scrap in a
  // 44100 Hz song is converted; the same scrap holding only MIDI is not.
  if (ending == ".SEQ" && clipRate > 0 && (clipRate != SongSampleRate || clipBits != SongFileBits) &&
      ClipboardHoldsAudioRegions() &&
      !RunConverterOnSongLoad(clipRate, SongSampleRate, clipBits, SongFileBits)) {
    ClearSongClipboard();
    SetWaitCursor(false);
    ShowErrorBox(PS(1565) + " " + chosen, PS(28));
    return;
  }
  SetWaitCursor(false);
  // An empty result leaves the Paste item as it was and needs no refresh.
  if (ClipboardEventCount > 0) {
    MenuPaste->setEnabled(true);
    RefreshAfterEdit();
  }
}

// --- Templates -------------------------------------------------------------------

void TMainForm::MenuSaveAsDefaultClick() {
  // Saving is refused only when the clock runs and there is audio as well; a song with MIDI alone
  // can be saved during playback. Save As Template follows the same rule.
  if (ClockRunsForFiles() && AnyAudioTrackHasData()) {
    ShowFlashMessage(7000, PS(1653));
    return;
  }
  const std::string target = SavedDefaultTemplatePath();
  if (!YesNoMessageBox(PS(2571) + " " + target + " " + PS(2572))) return;
  const std::string remembered = CurrentSongFile;
  const bool modified = Song.SongModified;
  // SaveSong is given no path, so the template's path stands in as the song's name for the length
  // of the call. Name and modified flag are then put back: writing the template doesn't count as
  // saving the song, and unsaved changes are still asked about later.
  CurrentSongFile = target;
  SaveSong();
  CurrentSongFile = remembered;
  Song.SongModified = modified;
  UpdateTitleAndPunchState();
}

void TMainForm::MenuSaveAsTemplateClick() {
  if (ClockRunsForFiles() && AnyAudioTrackHasData()) {
    ShowFlashMessage(7000, PS(1653));
    return;
  }
  // The same routine also saves scraps, told apart only by its three flags: true, true, false
  // there and false, true, true here.
  SaveSongAs(false, true, true);
  UpdateTitleAndPunchState();
}

void TMainForm::MenuNewTemplateClick() {
  const std::string name = ChooseTemplate(this);
  // An empty name means nothing was chosen. The name is joined straight on to the folder, so
  // TemplateFolder has to end with a slash.
  if (!name.empty()) NewFileRoutine(TemplateFolder() + name);
}

}  // namespace vx

// The main window's Save and Save As, the "save changes?" question on closing,
// and the Edit and Chords commands: Undo, Redo, Replace (search and replace
// over From..Thru), Data Filter and Copy Chords.
#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>

#include "audiowork/editing/audio_undo.h"
#include "chords/ui/copy_chords_dialog.h"
#include "core/dialog_globals.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/window_handles.h"
#include "platform/messages.h"
#include "song/shared_globals.h"
#include "song/song_notice.h"
#include "editing/refresh_after_edit.h"
#include "editing/ui/data_filter_dialog.h"
#include "editing/ui/search_and_replace.h"
#include "editing/undo_history.h"
#include "mainwindow/main_window_state.h"
#include "mainwindow/recent_files.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/main_form_performance.h"
#include "settings/program_start.h"
#include "settings/track_services.h"
#include "transport/transport.h"
#include "songfiles/save_song.h"

namespace vx {

namespace {

constexpr int32_t kDataFilterHelpContext = 0;

// Tests the clock, and counts missing switches as not playing.
bool Playing() { return Song.Switches && Song.Switches->ClockRunning; }

QString Caption(const std::string& text) { return QString::fromStdString(text); }

// A track sheet cell still being typed into goes into the song before it is written.
void EndTrackSheetEdit() {
  // Sent, not posted: the cell's text must be in the song before the caller goes on to write it.
  if (TrackSheetHandle != NullWindow) SendMessage(TrackSheetHandle, WM_USER + 12, 0, 0);
}

}  // namespace

// Needs the File, Edit and Window menus and their Save, Save As and Undo items in place already.
// It makes ChordsMenu, to which BuildClickBarsMenus later adds.
void TMainForm::BuildEditCommands() {
  for (QAction* a : {MenuSave, MenuSaveAs}) a->setEnabled(true);
  connect(MenuSave, &QAction::triggered, this, [this] { MenuSaveClick(); });
  connect(MenuSaveAs, &QAction::triggered, this, [this] { MenuSaveAsClick(); });

  MenuRedo = new QAction(Caption(PSNoControls(367)), this);
  MenuRedo->setObjectName("MenuRedo");
  MenuRedo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
  MenuRedo->setEnabled(false);
  // Puts Redo in second place. With fewer than two entries value(1) is null, and Qt then appends
  // the item.
  EditMenu->insertAction(EditMenu->actions().value(1), MenuRedo);
  MenuUndo->setText(Caption(PS(368)));
  connect(MenuUndo, &QAction::triggered, this, [this] { MenuUndoClick(); });
  connect(MenuRedo, &QAction::triggered, this, [this] { MenuRedoClick(); });

  EditMenu->addSeparator();
  MenuReplace = EditMenu->addAction(tr("R&eplace..."));
  MenuReplace->setObjectName("MenuReplace");
  connect(MenuReplace, &QAction::triggered, this, [this] { MenuReplaceClick(); });
  MenuDataFilter = EditMenu->addAction(tr("Data &Filter..."));
  MenuDataFilter->setObjectName("MenuDataFilter");
  connect(MenuDataFilter, &QAction::triggered, this, [this] { MenuDataFilterClick(); });

  ChordsMenu = new QMenu(tr("&Chords"), this);
  ChordsMenu->setObjectName("ChordsMenu");
  menuBar()->insertMenu(WindowMenu->menuAction(), ChordsMenu);
  MenuCopyChords = ChordsMenu->addAction(tr("&Copy..."));
  MenuCopyChords->setObjectName("MenuCopyChords");
  connect(MenuCopyChords, &QAction::triggered, this, [this] { MenuCopyChordsClick(); });
}

// Returns true only when the song was written. A song with audio data is refused while the clock
// runs, before anything is changed.
bool TMainForm::MenuSaveClick() {
  if (Playing() && AnyAudioTrackHasData()) {
    ShowFlashMessage(7000, PS(1653));
    return false;
  }
  // Read before TakeReferenceTempo, so that the comparison after the save is made with the earlier
  // reference.
  const double kept = MainWin.ReferenceTempo;
  TakeReferenceTempo();
  EndTrackSheetEdit();
  const bool saved = SaveSong();
  // The notation and lead-sheet windows are drawn anew when the first tempo
  // moved since the song was opened, made or last saved.
  if (kept != FirstTempoBpm()) {
    NotifySong(TSongChange::TempoMeter, kNoticeStaffMsg, 1, 0, 0);
    NotifySong(TSongChange::TempoMeter, kNoticeLeadSheetMsg, 1, 0, 0);
  }
  if (saved) CopyVideoBesideSong(CurrentSongFile);
  // Runs after a failed save too, as does the redraw above; only the video copy depends on
  // success.
  UpdateTitleAndPunchState();
  return saved;
}

// Stops the song first, so that a running clock does not make MenuSaveAsClick refuse a song with
// audio.
void TMainForm::SaveFileas1Click() {
  if (Playing()) StopPlayback(true);
  MenuSaveAsClick();
}

bool TMainForm::MenuSaveAsClick() {
  if (Playing() && AnyAudioTrackHasData()) {
    ShowFlashMessage(7000, PS(1653));
    return false;
  }
  EndTrackSheetEdit();
  // Kept to see whether the name changed: saving again under the same name adds nothing to the
  // recent files.
  const std::string before = CurrentSongFile;
  const bool saved = SaveSongAs(false, true, false);
  if (CurrentSongFile != before && !CurrentSongFile.empty()) AddToRecentFiles(CurrentSongFile);
  if (saved) CopyVideoBesideSong(CurrentSongFile);
  UpdateTitleAndPunchState();
  return saved;
}

// A text field gets the first chance. When TextEditCommand takes the command, the song's undo
// history is not touched.
void TMainForm::MenuUndoClick() {
  if (TextEditCommand(0)) return;
  // While the clock runs the song is not undone; unlike Replace, this does not stop playback.
  if (!UndoVars.UndoHistory || Playing()) return;
  UndoVars.UndoHistory->GetUndo();
  RefreshAfterEdit();
}

// Unlike Undo, this goes straight to the song's history without offering the command to a text
// field.
void TMainForm::MenuRedoClick() {
  if (!UndoVars.UndoHistory || Playing()) return;
  UndoVars.UndoHistory->GetRedo();
  RefreshAfterEdit();
}

// Stops playback before the events are changed. The refresh follows in any case, as no result is
// checked.
void TMainForm::MenuReplaceClick() {
  if (Playing()) StopPlayback(true);
  SearchAndReplace(FromValue, ThruValue);
  RefreshAfterEdit();
}

void TMainForm::MenuDataFilterClick() { RunDataFilterDialog(kDataFilterHelpContext, false); }

void TMainForm::MenuCopyChordsClick() {
  // The windows are refreshed only when the dialog reports true, so a cancelled one costs no
  // redraw.
  if (RunCopyChordsDialog(this)) RefreshAfterEdit();
}

// Playback overrides both flags: an undo passed as enabled is still greyed while the clock runs.
// The clock is read once, at the call, so the caller has to call again after playback starts or
// stops for the items to follow.
void TMainForm::SetUndoMenus(const std::string& undoCaption, bool undoEnabled, const std::string& redoCaption,
                             bool redoEnabled) {
  MenuUndo->setText(Caption(undoCaption));
  MenuUndo->setEnabled(undoEnabled && !Playing());
  MenuRedo->setText(Caption(redoCaption));
  MenuRedo->setEnabled(redoEnabled && !Playing());
}

}  // namespace vx

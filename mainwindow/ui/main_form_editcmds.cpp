// The main window's editing commands of the Edit and Track menus: Cut, Copy,
// Paste, 1-Track Paste and Slide on the song range, and the whole-track
// commands. Each item runs its command's runner, then the windows refresh.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <algorithm>
#include <functional>
#include <string>

#include "audiowork/editing/audio_undo.h"
#include "audiowork/editing/ui/audio_edit_window.h"
#include "chords/chord_clipboard.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "editing/channel_transforms.h"
#include "editing/clipboard_options.h"
#include "views/midi/bar_window_core.h"
#include "editing/song_range_edits.h"
#include "core/flash_messages.h"
#include "editing/track_operations.h"
#include "editing/ui/range_command_dialogs.h"
#include "editing/ui/range_commands.h"
#include "editing/ui/track_dialogs.h"
#include "editing/ui/key_merge_dialogs.h"
#include "editing/ui/marker_range_dialogs.h"
#include "editing/key_change.h"
#include "editing/take_merging.h"
#include "transport/recorded_takes.h"
#include "chords/chord_codes.h"
#include "chords/copy_chords.h"
#include "core/note_names.h"
#include "song/song_chords.h"
#include "core/ui/message_boxes.h"
#include "core/ui_services.h"
#include "editing/range_helpers.h"
#include "editing/undo_history.h"
#include "editing/refresh_after_edit.h"
#include "mainwindow/ui/audio_tools_menus.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/main_form_guitar.h"
#include "mainwindow/ui/main_form_editcmds.h"
#include "song/event_list.h"
#include "song/marker_edit.h"
#include "songfiles/ui/smf_clipboard.h"

namespace vx {

namespace {

// Our own clipboard format: present while this program's song clipboard
// holds data, holding the copying process's id; the data travel beside it as
// a Standard MIDI File.
const char* const kPrivateClipboardMime = "application/x-vxw-song-clipboard";

// The writer and the reader both build the mark here, so CopiedByThisProgram can compare whole
// byte strings; process 4711 gives "pid 4711".
QByteArray OwnClipboardMark() { return "pid " + QByteArray::number(QCoreApplication::applicationPid()); }

// Keeps the desktop clipboard and the Paste item in step with the song clipboard. With no data the
// desktop clipboard is emptied and Paste goes off; with data the mark and the MIDI bytes go out
// together in one object. Without a desktop clipboard it returns at once and leaves Paste as it
// was.
void PublishSongClipboard(bool holdsData) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return;
  if (!holdsData) {
    clipboard->clear();
  } else {
    // The clipboard takes ownership of this object in setMimeData, so it is not deleted here. The
    // mark goes in first and stays even when no MIDI file could be made; then the two MIDI formats
    // are simply absent.
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(kPrivateClipboardMime), OwnClipboardMark());
    std::vector<uint8_t> smf;
    if (CopySMFToClipboard(true, true, &smf)) {
      const QByteArray bytes(reinterpret_cast<const char*>(smf.data()), qsizetype(smf.size()));
      mime->setData(SMFClipboardMimeType(), bytes);
      mime->setData(QString::fromLatin1(kSMFDesktopMimeType), bytes);
    }
    clipboard->setMimeData(mime);
  }
  if (TMainForm* f = MainForm()) f->EnablePaste(holdsData);
}

// The object name matters as much as the caption: menus and actions are looked up by name
// elsewhere, as SwitchSingleStrokeHotKeys does. The menu owns the new action.
QAction* Command(QMenu* menu, const char* name, const QString& caption) {
  QAction* a = menu->addAction(caption);
  a->setObjectName(QString::fromLatin1(name));
  return a;
}

// Every chord symbol's root moves with the key and is spelled for the new key.
void TransposeChordsForKey(int32_t semitones, int32_t oldKey, int32_t newKey) {
  // Whole octaves such as 0, 12 or -12 leave the chords untouched. Past this test the size of the
  // shift plays no part: each new root is worked out from the old and new tonics.
  if (semitones % 12 == 0) return;
  const uint8_t oldTonic = KeyTonicRoot(oldKey), newTonic = KeyTonicRoot(newKey);
  // LastChordSlot is itself a used slot, hence the <=, and the second test keeps the index inside
  // the table. Slots holding 0 carry no chord and are skipped. Type and bass interval are written
  // back as they were; only the root changes.
  for (int32_t slot = 0; slot <= LastChordSlot && slot < kChordSlotCount; ++slot) {
    const uint16_t code = SongChords[slot];
    if (code == 0) continue;
    SongChords[slot] = EncodeChord(ChordType(code), SpellPitchInKey(oldTonic, newTonic, ChordRoot(code)),
                                   ChordBassInterval(code));
  }
}

// Indexed by the key signature plus 7, running from seven flats to seven sharps, so the order must
// not change: -3 gives entry 4, "Eb", and 0 gives entry 7, "C".
const char* const kKeyNames[15] = {"Cb", "Gb", "Db", "Ab", "Eb", "Bb", "F", "C", "G", "D", "A", "E", "B", "F#", "C# "};

// A song without its switches record counts as stopped.
bool Stopped() { return !(Song.Switches && Song.Switches->ClockRunning); }

// Track > Insert Blank Track at the current track.
void InsertBlankTrackCommand() {
  // The range test comes first because the number goes into the question and on to
  // InsertBlankTrack. If the accompaniment ends at track 5 and the current track is 3, the flash
  // message names track 6 and nothing is inserted. The song is marked as modified only when the
  // insertion succeeded.
  const int n = Song.TrackVars->CurrentTrack;
  if (n < 1 || n > kSongTrackCount) return;
  // Generated accompaniment keeps its tracks: blank tracks go after it.
  if (n <= LastAccompTrack()) {
    ShowFlashMessage(7000, PS(3433) + " " + std::to_string(LastAccompTrack() + 1));
    return;
  }
  const std::string text = PS(1749) + " " + std::to_string(n) + " " + PS(1750) + " \r\n\r\n" + PS(1751);
  if (!OKCancelMessageBox(text)) return;
  if (InsertBlankTrack(n, true)) Song.SongModified = true;
}

// Track > Remove Tracks: the current track alone (no undo), or every selected
// track under one undo level.
void RemoveTracksCommand() {
  int selected = 0;
  for (int t = 1; t <= kSongTrackCount; ++t)
    if (Song.TrackVars->Selected[t]) ++selected;
  // This branch asks its question with the track's number in it and passes true to RemoveTrack,
  // where the loop over several tracks passes false. It returns before any undo level is made.
  if (CountSelectedMidiTracks() == 1 || selected <= 1) {
    const int n = Song.TrackVars->CurrentTrack;
    if (n < 1 || n > kSongTrackCount) return;
    const std::string text = PS(1752) + " " + std::to_string(n) + " " + PS(1753) + "\r\n\r\n" + PS(1754);
    if (!OKCancelMessageBox(text)) return;
    RemoveTrack(n, true);
    Song.SongModified = true;
    return;
  }
  if (!OKCancelMessageBox(PS(5170) + " " + PS(1753) + "\r\n\r\n" + PS(1754))) return;
  SetWaitCursor(true);
  // The undo level has to be complete before the first track goes. Each early return from here on
  // puts the wait cursor back and leaves the tracks as they are.
  if (UndoVars.UndoHistory) UndoVars.UndoHistory->PossiblyClearMaxedOutUndo();
  UndoVars.GenericUndoText = PS(5171);
  if (!AddUndoLevel(kUndoGeneric, true, 0)) {
    SetWaitCursor(false);
    return;
  }
  // The level keeps the audio tracks too: Undo brings a removed or moved
  // audio track back to its slot.
  if (!SaveAudioTracksUndo(true, true, false)) {
    // The generic level has already been added at this point. Without the audio tracks it would
    // restore only part of the song, so it is handed back through the hook and the command gives
    // up.
    if (AudioUndoHooks.TakeBackFailedLevel) AudioUndoHooks.TakeBackFailedLevel();
    SetWaitCursor(false);
    return;
  }
  // The choice is copied before any removal, because removing a track moves the later ones down
  // and the selection can't be relied on during the loop. The current track is taken along even
  // when it isn't selected. With tracks 2 and 5 chosen, the loop removes 2 - 0 = 2 and then 5 - 1
  // = 4, which is where the old track 5 now stands.
  bool chosen[kSongTrackCount + 1] = {};
  for (int t = 1; t <= kSongTrackCount; ++t) chosen[t] = Song.TrackVars->Selected[t] || t == Song.TrackVars->CurrentTrack;
  int removed = 0;
  for (int t = 1; t <= kSongTrackCount; ++t)
    if (chosen[t]) RemoveTrack(t - removed++, false);
  SetWaitCursor(false);
  Song.SongModified = true;
}

}  // namespace

// A null pointer gives false. The format alone is not enough: the mark must match too, since
// another running copy writes the same format with its own id.
bool CopiedByThisProgram(const QMimeData* mime) {
  return mime && mime->hasFormat(QString::fromLatin1(kPrivateClipboardMime)) &&
         mime->data(QString::fromLatin1(kPrivateClipboardMime)) == OwnClipboardMark();
}

void InstallSongClipboardCommands() {
  SongClipboardHooks.CopyChords = &CopyChordsToClipboard;
  SongClipboardHooks.CutChords = &CutChordsToClipboard;
  SongClipboardHooks.PasteChords = [](int32_t at, int32_t reps, uint8_t mode) {
    PasteChordsFromClipboard(at, reps, mode);
  };
  // One call empties both clipboards, so chords and part markers from different copies can't end
  // up side by side.
  SongClipboardHooks.ClearChords = [] {
    FreeChordClipboard();
    FreePartMarkerClipboard();
  };
  SongClipboardHooks.ClipboardChordCount = [] { return ChordClip.ChordClipboardCount; };
  SongClipboardHooks.ClipboardHoldsPartMarkers = [] {
    return ChordClip.PartMarkerClipboard != nullptr && ChordClip.PartMarkerClipboardSize > 0;
  };
  SongClipboardHooks.CopyPartMarkers = &CopyPartMarkersToClipboard;
  SongClipboardHooks.CutPartMarkers = &CutPartMarkersToClipboard;
  SongClipboardHooks.PastePartMarkers = &PastePartMarkersFromClipboard;
  SongClipboardHooks.PublishSongClipboard = &PublishSongClipboard;
  // Passing true reads into the song clipboard; Open from Clipboard passes false to read into the
  // new song instead.
  SongClipboardHooks.ReadOutsideClipboard = [] { return PasteSMFFromClipboard(true); };
  // The marker part of the song clipboard.
  SongClipboardHooks.CopyMarkers = &CopyMarkersToClipboard;
  // The hook carries no song end, so the end tick is added here, or 0 when the song has no time
  // record.
  SongClipboardHooks.CutMarkers = [](int32_t from, int32_t thru, bool closeGap) {
    CutMarkersToClipboard(from, thru, closeGap, Song.TimeVars ? Song.TimeVars->EndTick : 0);
  };
  // The count is limited before it is narrowed to 16 bits: 70000 becomes 65535 instead of wrapping
  // round to 4464, and a negative count becomes 0.
  SongClipboardHooks.PasteMarkers = [](int32_t at, int32_t repetitions, uint8_t mode) {
    PasteMarkersFromClipboard(at, static_cast<uint16_t>(std::clamp(repetitions, 0, 65535)), mode);
  };
  SongClipboardHooks.ClearMarkers = &ClearClipboardMarkers;
  // The bars are recalculated first because SendMessage returns only after the window has handled
  // the message, so the windows must find the new range already in place. Windows that aren't open
  // are passed over.
  RecentRangePreviewed = [] {
    CalcFromThruBars();
    for (HWND w : {CopyChordsOpts.ChordsWindowHandle, BarsWindowHandle, TracksWindowHandle})
      if (w != NullWindow) SendMessage(w, WM_USER + 1, 0, 0);
    SendMessage(MainWindowHandle, WM_USER + 10, 2, 0);
  };
  SongClipboardHooks.ClipboardMarkerCount = [] { return MarkerClipboard ? MarkerCopyCounts[0] : 0; };
}

void InstallEditCommandHooks() {
  KeyChangeHooks.TransposeChords = &TransposeChordsForKey;
}

// Returns 0 when no audio edit window shows the track. With activeOnly just the active child is
// looked at; otherwise the first matching window in the list decides, even if it lies behind
// others.
int TMainForm::AudioEditChannelOfTrack(int track, bool activeOnly) const {
  if (activeOnly) {
    QMdiSubWindow* sub = ClientArea ? ClientArea->activeSubWindow() : nullptr;
    const auto* edit = sub ? qobject_cast<const TAudioEditWindow*>(sub->widget()) : nullptr;
    return edit && edit->TrackNumber == track ? edit->FNChannelSelected() : 0;
  }
  for (HWND w : EditWindows.List(TEditWindowKind::AudioEdit).Windows)
    if (const TAudioEditWindow* edit = TAudioEditWindow::FromHandle(w); edit && edit->TrackNumber == track)
      return edit->FNChannelSelected();
  return 0;
}

void TMainForm::RunOnAudioEditChannel(bool activeOnly, const std::function<void()>& command) {
  const int t = Song.TrackVars->CurrentTrack;
  // A channel the audio edit window's own item chose already stands.
  const bool note = t >= 1 && t <= kSongTrackCount && StereoEditChannel[t] == 0;
  // The channel stands in the table only while the command runs. The track number was taken
  // beforehand, so the same entry is cleared even if the command changes the current track. An
  // entry that was already set is neither overwritten nor cleared.
  if (note) StereoEditChannel[t] = static_cast<uint8_t>(AudioEditChannelOfTrack(t, activeOnly));
  command();
  if (note) StereoEditChannel[t] = 0;
}

void TMainForm::BuildEditingCommands() {
  // The refresh follows every command wired here, including one whose dialog was cancelled, so the
  // commands don't have to report whether they changed anything.
  const auto run = [this](QAction* item, auto command) {
    item->setEnabled(true);
    connect(item, &QAction::triggered, this, [command] {
      command();
      RefreshAfterEdit();
    });
  };
  MenuCut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
  MenuCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
  MenuPaste->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
  // In text-editing mode these edit the text box that has the keys.
  const auto runOrEditText = [this](QAction* item, int which, auto command) {
    item->setEnabled(true);
    // The numbers 1, 2 and 3 stand for cut, copy and paste. When TextEditCommand takes the key,
    // the song command and the refresh are both left out.
    connect(item, &QAction::triggered, this, [this, which, command] {
      if (TextEditCommand(which)) return;
      command();
      RefreshAfterEdit();
    });
  };
  // An audio edit window showing the current track with one channel chosen
  // has the cut take that channel only; copy and paste follow the choice of
  // the active child when it is such a window.
  runOrEditText(MenuCut, 1, [this] { RunOnAudioEditChannel(false, [] { RunCutCommand(); }); });
  runOrEditText(MenuCopy, 2, [this] { RunOnAudioEditChannel(true, [] { CopySongRange(true); }); });
  runOrEditText(MenuPaste, 3, [this] { RunOnAudioEditChannel(true, [] { PasteSongRange(false); }); });
  run(MenuOneTrackPaste, [this] { RunOnAudioEditChannel(true, [] { PasteSongRange(true); }); });
  QAction* slide = Command(EditMenu, "MenuSlide", tr("Sl&ide MIDI Music..."));
  // Command has already put the item at the end of the menu; inserting it again moves it in front
  // of Delete and does not make a second entry.
  EditMenu->insertAction(MenuDelete, slide);
  run(slide, [] { SlideRange(); });
  QAction* key = Command(EditMenu, "KeySignature1", QString());
  EditMenu->insertAction(MenuDelete, key);
  run(key, [] {
    RunKeySignatureDialog();
    GuitarSongChanged(true);
  });
  const auto keyCaption = [key] {
    // The key is limited to -7..7 before the lookup, so a value outside that range shows the
    // nearest end of the table. The caption is made once now and again each time the menu opens,
    // as the key may have changed in between.
    key->setText(QString::fromStdString(PS(5876)) + QStringLiteral(" [") +
                 QString::fromLatin1(kKeyNames[std::clamp<int>(SongKeySig, -7, 7) + 7]) + QStringLiteral("]"));
  };
  keyCaption();
  connect(EditMenu, &QMenu::aboutToShow, this, keyCaption);

  // The Track menu is shared with other command groups, found by its name.
  TrackMenu = findChild<QMenu*>(QStringLiteral("TrackMenu"));
  // Whichever command group is built first creates the menu; the others find it by name and add to
  // it.
  if (!TrackMenu) {
    TrackMenu = new QMenu(tr("T&rack"), this);
    TrackMenu->setObjectName("TrackMenu");
    menuBar()->insertMenu(WindowMenu->menuAction(), TrackMenu);
  }
  // The clock is tested when the item is chosen. The item stays enabled during playback and then
  // does nothing.
  run(Command(TrackMenu, "MenuDuplicate", tr("&Duplicate...")), [] {
    if (Stopped()) RunDuplicateTrack();
  });
  run(Command(TrackMenu, "MenuErase", tr("&Erase...")), [] { EraseSelectedTracks(false); });
  run(Command(TrackMenu, "MenuEraseDataOnly", tr("Erase Data &Only...")), [] { EraseSelectedTracks(true); });
  TrackMenu->addSeparator();
  run(Command(TrackMenu, "MenuInsertBlankTrack", tr("&Insert Blank Track...")), [] {
    if (Stopped()) InsertBlankTrackCommand();
  });
  run(Command(TrackMenu, "MenuRemoveTrack", tr("&Remove Tracks...")), [] {
    if (Stopped()) RemoveTracksCommand();
  });
  run(Command(TrackMenu, "MenuSwapTracks", tr("S&wap Tracks...")), [] { RunSwapTracksDialog(); });
  run(Command(TrackMenu, "MenuMerge", tr("&Merge...")), [] { RunMergeTracksDialog(); });
  run(Command(TrackMenu, "MenuConsolidateAudioRegion", tr("&Consolidate Audio Region....")),
      [] { RunConsolidateRegionDialog(); });
  BuildAudioEffectsMenu(TrackMenu, this);

  BlockMenu = new QMenu(tr("&Block"), this);
  BlockMenu->setObjectName("BlockMenuItem");
  menuBar()->insertMenu(WindowMenu->menuAction(), BlockMenu);
  // The chord window shows the range too: it is told with the other views.
  const auto fromThru = [] {
    // Both the From and the Thru item open this one dialog, and the chord window is told only when
    // the dialog reports success.
    if (RunFromThruDialog() && CopyChordsOpts.ChordsWindowHandle != NullWindow)
      SendMessage(CopyChordsOpts.ChordsWindowHandle, WM_USER + 1, 0, 0);
  };
  run(Command(BlockMenu, "MenuFromValue", tr("F&rom = Value...")), fromThru);
  run(Command(BlockMenu, "MenuThruValue", tr("T&hru = Value...")), fromThru);
  run(Command(BlockMenu, "MenuBlockRecentFromThruRange", tr("&Choose recent From/Thru Range...")),
      [] { SelectRecentRange(); });
}

}  // namespace vx

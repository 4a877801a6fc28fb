/*
 * Carries out copy, cut, paste and slide on a tick range of the song. The commands refuse to start
 * while the clock runs, put their starting ticks into shared dialog globals, and read the ticks
 * back from there once the dialog is accepted. Cut and Paste pass the checks that can still stop
 * them (disk space, undo level, audio work) before MIDI events change, then update the song end
 * and mark the song modified. The wait cursor is set along the way, so an early return after that
 * point has to put the arrow back.
 */
#include "editing/ui/range_commands.h"

#include "audiowork/editing/audio_undo.h"
#include "audiowork/editing/disk_space_guards.h"
#include "editing/audio_cut.h"
#include "editing/node_edges.h"
#include "editing/audio_paste.h"

#include <algorithm>

#include "core/dialog_globals.h"
#include "core/error_box_hook.h"
#include "core/input_state.h"
#include "core/memory.h"
#include "core/message_catalogue.h"
#include "core/ui/modal_run.h"
#include "core/ui/vx_form.h"
#include "core/ui_services.h"
#include "editing/clipboard_options.h"
#include "editing/data_filter.h"
#include "editing/range_helpers.h"
#include "editing/song_clipboard_release.h"
#include "editing/song_range_edits.h"
#include "editing/tempo_clipboard.h"
#include "editing/ui/data_filter_dialog.h"
#include "editing/ui/range_command_dialogs.h"
#include "editing/undo_history.h"
#include "settings/main_options.h"
#include "song/event_list.h"
#include "song/shared_globals.h"
#include "song/song_clipboard.h"

namespace vx {

namespace {

constexpr int32_t kDataFilterHelp = 49197;

// A null Switches counts as a stopped transport.
bool TransportRunning() { return Song.Switches && Song.Switches->ClockRunning; }

void Arrow() { SetWaitCursor(false); }

int32_t CurrentTick() { return Song.TimeVars->CurrentTick.load(); }

// After Copy and Cut: the desktop clipboard announces our data (or is emptied).
void PublishToDesktop() {
  // The hook is optional. It gets true when the song clipboard holds something and false when the
  // command left it empty.
  if (SongClipboardHooks.PublishSongClipboard) SongClipboardHooks.PublishSongClipboard(!SongClipboardIsEmpty());
}

// Puts a chord flag back from its saved copy when the command ends, however it ends.
struct TChordFlagBack {
  // While this is null the destructor does nothing. CopySongRange fills it in only when its dialog
  // is shown, so the quick copy leaves the chord flag alone.
  void (*Restore)() = nullptr;
  ~TChordFlagBack() {
    if (Restore) Restore();
  }
};

}  // namespace

void CopySongRange(bool showDialog) {
  if (TransportRunning()) return;
  // The rest of the command takes its range from these globals, so a change made to them while the
  // dialog is open takes effect; the quick copy uses them as set here.
  DialogFrom = FromValue;
  DialogThru = ThruValue;
  // Declared outside the dialog's block so that the flag is put back only when the command ends,
  // after CopyChords has been read below.
  TChordFlagBack chordFlag;
  if (showDialog) {
    TCOPY dialog(MainFormWidget());
    chordFlag.Restore = &RestoreCopyChords;
    if (RunModal(&dialog) != QDialog::Accepted) return;
    // The filter edited is the notation window's while it shows a highlighted
    // note range; the copy itself filters with the filter in force.
    const bool notation = IsNotationPitchRangeHighlighted && IsNotationPitchRangeHighlighted();
    if (CopyUseFilter && !RunDataFilterDialog(kDataFilterHelp, notation)) return;
  }
  SetWaitCursor(true);
  if (UndoVars.UndoHistory) UndoVars.UndoHistory->PossiblyClearMaxedOutUndo();
  if (!EnoughDiskSpaceForAudioCopy()) {
    Arrow();
    return;
  }
  // Without the dialog the stored Copy choices are ignored: events are taken, nodes and the filter
  // are not.
  const bool useFilter = showDialog && CopyUseFilter;
  const bool events = !showDialog || CopyEvents;
  const bool nodes = showDialog && CopyNodes;
  // PasteSongRange takes the difference of these two as the length of an audio paste. A copy of
  // 960 to 1919 gives 959, so a paste at 3840 runs to 4799.
  ClipboardFrom = DialogFrom;
  ClipboardThru = DialogThru;
  // When neither events nor nodes are chosen the clipboard is emptied, so that events of an
  // earlier copy do not stay beside the tempo or markers taken below.
  if (events || nodes) {
    CopyMidiRangeToClipboard(DialogFrom, DialogThru, useFilter, events, nodes);
    CopyAudioRangeToClipboard(DialogFrom, DialogThru, useFilter, nodes, events);
  } else
    EmptyWholeSongClipboard();
  // The quick copy always takes tempo, markers, chords and part markers.
  if (!showDialog || CopyTempo) SaveTempoRangeForUndo(DialogFrom, DialogThru);
  if ((!showDialog || CopyMarkers) && SongClipboardHooks.CopyMarkers)
    SongClipboardHooks.CopyMarkers(DialogFrom, DialogThru);
  if ((!showDialog || CopyChords) && SongClipboardHooks.CopyChords) SongClipboardHooks.CopyChords(DialogFrom, DialogThru);
  if ((!showDialog || CopyPartMarkers) && SongClipboardHooks.CopyPartMarkers)
    SongClipboardHooks.CopyPartMarkers(DialogFrom, DialogThru);
  Arrow();
  ChaseAllTracks(CurrentTick());
  PublishToDesktop();
}

void RunCutCommand() {
  if (TransportRunning()) return;
  DialogFrom = FromValue;
  DialogThru = ThruValue;
  // Set before the dialog opens, so the flag is put back after Cancel too.
  TChordFlagBack chordFlag{&RestoreCutChords};
  {
    TCUT dialog(MainFormWidget());
    if (RunModal(&dialog) != QDialog::Accepted) return;
  }
  // Mode 2 closes the gap and mode 3 cuts through the data filter. The notation question below can
  // turn the filter on in any mode, so a cut may both filter and close the gap.
  const bool closeGap = ClipOpts.CutGapMode == 2;
  bool useFilter = ClipOpts.CutGapMode == 3;
  // A note range highlighted in the active notation window may become the
  // cut's filter: the notation filter starts from that range.
  if (IsNotationPitchRangeHighlighted && IsNotationPitchRangeHighlighted() && AskYesNoQuestion(PS(1855))) {
    ResetDataFilter(*FilterVars.NotationDataFilter);
    if (!RunDataFilterDialog(kDataFilterHelp, true)) return;
    FilterVars.UseNotationDataFilter = true;
    // Filters the cut whatever the gap mode was. When the question is answered no, mode 3 still
    // opens the ordinary filter dialog below.
    useFilter = true;
  } else if (useFilter && !RunDataFilterDialog(kDataFilterHelp, false)) {
    return;
  }
  // The notation filter serves this cut only.
  struct TNotationFilterOff {
    // Runs on each exit from here on, including a refused undo level or a failed audio
    // preparation; it changes nothing when the flag was not set.
    ~TNotationFilterOff() { FilterVars.UseNotationDataFilter = false; }
  } notationFilterOff;
  SetWaitCursor(true);
  if (UndoVars.UndoHistory) UndoVars.UndoHistory->PossiblyClearMaxedOutUndo();
  if (!EnoughDiskSpaceForAudioCut()) {
    Arrow();
    return;
  }
  if (!AddUndoLevel(kUndoCut, false, 0)) {
    Arrow();
    return;
  }
  const int32_t from = DialogFrom, thru = DialogThru;
  // Taken while the nodes are still in place; the matching RestoreNodeEdgesAfterCut runs once MIDI
  // and audio have both been cut.
  if (CutNodes) CaptureNodeLevelsAtRangeEdges(from, thru, true);
  // The audio is copied first: a cut whose copies come out short changes nothing.
  TAudioCut audio;
  if ((CutEvents || CutNodes) &&
      !PrepareAudioCutShowingProgress(from, thru, closeGap, useFilter, CutNodes, CutEvents, audio)) {
    // Drops the level opened just above, so that a cut which changed nothing leaves no undo step
    // behind.
    if (UndoVars.UndoHistory) UndoVars.UndoHistory->ClearCurrentUndoLevel();
    Arrow();
    return;
  }
  ClipboardFrom = from;
  ClipboardThru = thru;
  if (CutEvents || CutNodes) {
    CutMidiRangeToClipboard(from, thru, closeGap, CutEvents, CutNodes, useFilter);
    // Puts into effect what the preparation left in audio. No step between the two returns early,
    // so a prepared cut does not stay half done.
    CommitAudioCut(audio, true);
    if (CutNodes) RestoreNodeEdgesAfterCut(from, thru, closeGap);
    if (UndoHooks.SaveRecoverySong) UndoHooks.SaveRecoverySong();
  } else {
    EmptyWholeSongClipboard();
  }
  // Tempo, markers, chords and part markers get the same range and closeGap as the events, which
  // keeps them in step with the music when the gap closes.
  if (CutTempo) CutTempoRangeToClipboard(from, thru, closeGap);
  if (CutMarkers && SongClipboardHooks.CutMarkers) SongClipboardHooks.CutMarkers(from, thru, closeGap);
  if (CutChords && SongClipboardHooks.CutChords) SongClipboardHooks.CutChords(from, thru, closeGap);
  if (CutPartMarkers && SongClipboardHooks.CutPartMarkers) SongClipboardHooks.CutPartMarkers(from, thru, closeGap);
  UpdateSongEnd();
  Song.SongModified = true;
  Arrow();
  ChaseAllTracks(CurrentTick());
  PublishToDesktop();
}

void PasteSongRange(bool oneTrack) {
  if (TransportRunning()) return;
  // An empty song clipboard falls back on the outside one: the hook reads it in, and the paste
  // goes on only if that brought at least one event.
  if (SongClipboardIsEmpty()) {
    SetWaitCursor(true);
    const bool read = SongClipboardHooks.ReadOutsideClipboard && SongClipboardHooks.ReadOutsideClipboard();
    Arrow();
    if (!read || ClipboardEventCount <= 0) {
      // Whatever a failed read left behind is not a clipboard of ours.
      if (read) ClearSongClipboard();
      return;
    }
    for (int s = 1; s <= kTrackSlotCount; ++s) UndoVars.UndoLevelTrackKinds[0][s] = 1;
    ClipboardFromOutside = true;
  }
  // A clipboard with events in a single slot is pasted as one track even when the ordinary Paste
  // was called.
  oneTrack = oneTrack || CountClipboardSlotsWithEvents() == 1;
  // Must run on each way out from here on. If outside data stayed in the song clipboard, the next
  // paste would find it filled and not read the outside clipboard again. For the program's own
  // clipboard it does nothing.
  const auto dropOutside = [] {
    if (!ClipboardFromOutside) return;
    ClearSongClipboard();
    FreeTempoUndoCopy();
    ClipboardFromOutside = false;
  };
  DialogFrom = CurrentTick();
  TChordFlagBack chordFlag{&RestorePasteChords};
  {
    TPASTE dialog(MainFormWidget(), oneTrack);
    if (RunModal(&dialog) != QDialog::Accepted) {
      dropOutside();
      return;
    }
  }
  const int32_t at = DialogFrom;
  const int current = Song.TrackVars->CurrentTrack;
  // The kinds can clash only on a track that already has events. An empty track passes, and so
  // does a clipboard holding both MIDI and audio.
  if (oneTrack && current >= 1 && current <= kSongTrackCount && Song.TrackVars->EventCount[current] > 0) {
    const uint8_t type = Song.TrackVars->TrackType[current];
    if (type != 1 && ClipboardHoldsMidiEvents() && !ClipboardHoldsAudioEvents()) {
      ShowErrorBox(PS(1607), PS(28));
      dropOutside();
      return;
    }
    if (type == 1 && ClipboardHoldsAudioEvents() && !ClipboardHoldsMidiEvents()) {
      ShowErrorBox(PS(1608), PS(28));
      dropOutside();
      return;
    }
  }
  // The upper limit lets the count fit the uint16_t of the tempo paste below; a stored 0 pastes
  // once.
  const int32_t reps = std::clamp<int32_t>(ClipOpts.PasteRepetitions, 1, 65535);
  const bool pasteAudio = PasteEvents && ClipboardHoldsAudioEvents();
  SetWaitCursor(true);
  // The oldest level goes first, so that the disk check counts the space it frees.
  if (UndoVars.UndoHistory) UndoVars.UndoHistory->PossiblyClearMaxedOutUndo();
  if (pasteAudio &&
      !EnoughDiskSpaceForAudioPaste(ClipOpts.PasteMode, reps, oneTrack, at, UndoVars.UndoLevelTrackKinds[0])) {
    Arrow();
    dropOutside();
    return;
  }
  if (!AddUndoLevel(oneTrack ? kUndoOneTrackPaste : kUndoPaste, false, 0)) {
    Arrow();
    dropOutside();
    return;
  }
  // The copies are built beside the clipboard: when they would not fit, the
  // history makes room and the musician decides whether to go on without undo.
  if (static_cast<double>(ClipboardEventCount) * reps > static_cast<double>(MemAvail()) / 12) {
    // The product is formed in double so that it cannot overflow. With MemAvail() at 1200000 the
    // limit is 100000: 5000 events pasted 20 times just pass, 21 times bring the question. The
    // history is cleared before asking, so it is gone even when the answer is no.
    if (UndoVars.UndoHistory) UndoVars.UndoHistory->ClearAllUndoLevels();
    if (!AskYesNoQuestion(PS(320))) {
      Arrow();
      dropOutside();
      return;
    }
  }
  // Audio first: a paste whose audio cannot be written whole changes nothing.
  if (pasteAudio &&
      !PasteAudio(at, at + (ClipboardThru - ClipboardFrom), ClipOpts.PasteMode, reps, oneTrack, true, PasteNodes)) {
    Arrow();
    dropOutside();
    return;
  }
  if (PasteEvents) {
    // Mode 1 first deletes what lies under the whole run of repetitions. The end is compared in 64
    // bits and held to kMaxSongTick before it is narrowed. Only tracks of type 1 are cleared here,
    // and in a paste of several tracks only those whose clipboard slot has events.
    if (ClipOpts.PasteMode == 1) {
      const int32_t last = static_cast<int32_t>(std::min<int64_t>(PasteEndTick(at, reps), kMaxSongTick));
      if (oneTrack) {
        if (CountSelectedMidiTracks() == 1 && Song.TrackVars->TrackType[current] == 1)
          DeleteTrackEventsInRange(at, last, current, false);
      } else {
        for (int s = 1; s <= kSongTrackCount; ++s)
          if (SongClipboard.First[s] && Song.TrackVars->TrackType[s] == 1) DeleteTrackEventsInRange(at, last, s, false);
      }
    }
    // Has to follow the deletion above, which would otherwise take the new events along with the
    // old.
    PasteMidiClipboard(at, reps, oneTrack, kMaxSongTick, ClipOpts.PasteMode);
    if (UndoHooks.SaveRecoverySong) UndoHooks.SaveRecoverySong();
  }
  if (PasteTempo && TempoClip.TempoClipboardCount > 0)
    PasteTempoClipboard(at, static_cast<uint16_t>(reps), ClipOpts.PasteMode);
  if (PasteMarkers && SongClipboardHooks.PasteMarkers) SongClipboardHooks.PasteMarkers(at, reps, ClipOpts.PasteMode);
  if (PasteChords && SongClipboardHooks.PasteChords) SongClipboardHooks.PasteChords(at, reps, ClipOpts.PasteMode);
  if (PastePartMarkers && SongClipboardHooks.PastePartMarkers) SongClipboardHooks.PastePartMarkers(at, reps);
  UpdateSongEnd();
  Song.SongModified = true;
  Arrow();
  ChaseAllTracks(CurrentTick());
  dropOutside();
  if (MainOptions.GetBool(MainOpt::PasteAdvanceNow)) {
    // Moves the current position one tick past the last repetition, so that the next paste joins
    // on: an end at 4799 gives 4800. The result is held to kMaxSongTick.
    const int64_t next = PasteEndTick(at, reps) + 1;
    Song.TimeVars->CurrentTick.store(static_cast<int32_t>(std::min<int64_t>(next, kMaxSongTick)));
    ChaseAllTracks(CurrentTick());
  }
}

void SlideRange() {
  if (TransportRunning()) return;
  DialogFrom = FromValue;
  DialogThru = ThruValue;
  {
    TSLIDE dialog(MainFormWidget());
    if (RunModal(&dialog) != QDialog::Accepted) return;
  }
  if (ClipOpts.SlideUseFilter && !RunDataFilterDialog(kDataFilterHelp, false)) return;
  const int32_t offset = SlideOffsetTicks(ClipOpts.SlideAmount, ClipOpts.SlideUnits);
  // Only a slide to the left can pass the song's start. A range from 480 moved by -960 would begin
  // at -480 and is refused; moved by -480 it begins at 0 and goes ahead. Checked before the undo
  // level is opened, so a refusal leaves none.
  if (offset < 0 && static_cast<int64_t>(DialogFrom) + offset < 0) {
    ShowErrorBox(PS(332), PS(28));
    return;
  }
  // Like every other command, the slide stops when no undo level is granted.
  if (!AddUndoLevel(kUndoSlide, false, 0)) return;
  SlideSelectedTracks(offset, DialogFrom, DialogThru, ClipOpts.SlideUseFilter);
  Arrow();
  ChaseAllTracks(CurrentTick());
}

}  // namespace vx

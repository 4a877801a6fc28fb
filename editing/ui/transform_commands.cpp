/*
 * Runs the MIDI transforms behind their dialogs, each under an undo level. Most commands follow
 * one path: ShowDialog copies the song's range into DialogFrom and DialogThru and shows the form,
 * the form leaves its choices in TransformOpts, and RunRangeWorker receives a TRangeCommand and a
 * worker that reads both. The piano split, the guitar cleanup and the rechannel of all tracks add
 * their undo level themselves, so they must stop when AddUndoLevel refuses. Guitar track
 * conversion only asks for confirmation.
 */
#include "editing/ui/transform_commands.h"


#include "core/dialog_globals.h"
#include "song/event_list.h"
#include "core/input_state.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "core/ui/message_boxes.h"
#include "core/ui/vx_form.h"
#include "core/window_handles.h"
#include "editing/channel_transforms.h"
#include "editing/guitar_tools.h"
#include "editing/length_fill_overlap.h"
#include "editing/note_transforms.h"
#include "editing/piano_hand_split.h"
#include "editing/quantize.h"
#include "editing/refresh_after_edit.h"
#include "editing/transform_options.h"
#include "editing/ui/data_filter_dialog.h"
#include "editing/ui/entry_dialogs.h"
#include "editing/ui/transform_dialogs.h"
#include "editing/engine_suspension.h"
#include "editing/undo_history.h"

namespace vx {

namespace {

// Each code tells the undo history which operation a level belongs to, so a new command needs a
// code that is not already taken there as well as here.
constexpr uint8_t kUndoPitchTranspose = 5;
constexpr uint8_t kUndoLength = 6;
constexpr uint8_t kUndoFill = 9;
constexpr uint8_t kUndoRechannel = 10;
constexpr uint8_t kUndoEliminateOverlap = 11;
constexpr uint8_t kUndoExtractChannels = 12;
constexpr uint8_t kUndoChangeVelocities = 13;
constexpr uint8_t kUndoVelocityDynamics = 14;
constexpr uint8_t kUndoRandomize = 18;
constexpr uint8_t kUndoSplitPianoTrack = 19;
constexpr uint8_t kUndoRechannelAllTracks = 22;

// Step 1 of the pattern: the dialogs start from the song's range.
void TakeSongRange() {
  DialogFrom = FromValue;
  DialogThru = ThruValue;
}

// The form is destroyed on return, so this suits only dialogs whose results are kept in
// TransformOpts and the Dialog range. A command that needs the form's own fields has to create the
// form itself.
template <typename Dialog>
bool ShowDialog() {
  TakeSongRange();
  Dialog d(MainFormWidget());
  return ShowRangeDialog(d);
}

TRangeCommand Command(uint8_t code, bool useFilter) {
  TRangeCommand c;
  c.UndoCode = code;
  c.UseFilter = useFilter;
  return c;
}

}  // namespace

void RunQuantizeCommand() {
  if (TransportClockRunning()) return;
  if (!ShowDialog<TQUANTIZE>()) return;
  // The grid is computed after the dialog because the dialog can change the resolution. The worker
  // captures it by reference, so it has to finish before this function returns.
  const uint16_t grid = QuantizeGridTicks(TransformOpts.QuantizeResolution, Song.TempoVars->PPQ);
  RunRangeWorker(Command(kUndoQuantize, TransformOpts.QuantizeUseDataFilter), [&] {
    QuantizeEvents(DialogFrom, DialogThru, grid, TransformOpts.QuantizePercentage, TransformOpts.QuantizeStartTimes, TransformOpts.QuantizeDurations,
                   TransformOpts.QuantizeUseDataFilter, false);
  });
}

void RunTransposeCommand() {
  if (!ShowDialog<TTRANSPOSE>()) return;
  RunRangeWorker(Command(kUndoPitchTranspose, TransformOpts.TransposeUseDataFilter), [] {
    TransposeEvents(TransformOpts.TransposeValue, DialogFrom, DialogThru, TransformOpts.TransposeUseDataFilter);
  });
}

void RunChangeVelocitiesCommand() {
  if (!ShowDialog<TCHANGEVEL>()) return;
  RunRangeWorker(Command(kUndoChangeVelocities, TransformOpts.ChangeVelUseDataFilter), [] {
    ChangeVelocities(TransformOpts.ChangeVelPercentage, DialogFrom, DialogThru, TransformOpts.ChangeVelNormalize, TransformOpts.ChangeVelUseDataFilter);
  });
}

void RunVelocityDynamicsCommand() {
  if (!ShowDialog<TVELDYNAMICS>()) return;
  RunRangeWorker(Command(kUndoVelocityDynamics, TransformOpts.VelDynamicsUseDataFilter), [] {
    ApplyVelocityDynamics(TransformOpts.VelDynamicsPercentage, DialogFrom, DialogThru, TransformOpts.VelDynamicsUseDataFilter);
  });
}

void RunRandomizeCommand() {
  if (TransportClockRunning()) return;
  if (!ShowDialog<TRANDOMIZE>()) return;
  RunRangeWorker(Command(kUndoRandomize, TransformOpts.RandomizeUseDataFilter), [] {
    RandomizeEvents(DialogFrom, DialogThru, TransformOpts.RandomizeMinOffset, TransformOpts.RandomizeMaxOffset, TransformOpts.RandomizeVelPercentage,
                    TransformOpts.RandomizeDurPercentage, TransformOpts.RandomizeUseDataFilter, TransformOpts.RandomizeInTicks);
  });
}

void RunRechannelCommand() {
  if (!ShowDialog<TRECHANNEL>()) return;
  RunRangeWorker(Command(kUndoRechannel, TransformOpts.RechannelUseDataFilter), [] {
    RechannelEvents(TransformOpts.RechannelOldLow, TransformOpts.RechannelOldHigh, TransformOpts.RechannelNewLow, TransformOpts.RechannelNewHigh, DialogFrom, DialogThru,
                    TransformOpts.RechannelUseDataFilter);
  });
}

void RechannelAllTracks() {
  // The level is added before any event is changed; a refusal returns with the tracks and the
  // cursor untouched.
  if (!AddUndoLevel(kUndoRechannelAllTracks, true, 0)) return;
  ChangeCursor(IDC_WAIT);
  RechannelAllTrackEvents();
  ChangeCursor(IDC_ARROW);
  PostMessage(MainWindowHandle, WM_USER + 10, 1, 0);
}

void RunRechannelAllTracksCommand() {
  if (!OKCancelMessageBox(PS(1508))) return;
  RechannelAllTracks();
}

void RunExtractChannelsCommand() {
  if (!ShowDialog<TEXTRACT>()) return;
  // The filter and the channel table are both edited before the undo level exists, so cancelling
  // either one leaves the song and the undo history unchanged.
  if (TransformOpts.ExtractUseDataFilter && !RunDataFilterDialog(49250, false)) return;
  if (TransformOpts.ExtractUseChannelTable && !EditChannelTable(TransformOpts.ExtractChannelTable, 49250)) return;
  // UseFilter is false even when the filter is in use, because its dialog has already been shown
  // above. The worker still gets the real option.
  TRangeCommand c = Command(kUndoExtractChannels, false);
  c.SaveAll = true;
  c.SaveSelectedAudio = true;
  RunRangeWorker(c, [] {
    ExtractChannelsToTracks(DialogFrom, DialogThru, TransformOpts.ExtractUseDataFilter, TransformOpts.ExtractChannelTable,
                            TransformOpts.ExtractUseChannelTable);
  });
}

void RunLengthCommand() {
  if (!ShowDialog<TLENGTH>()) return;
  RunRangeWorker(Command(kUndoLength, TransformOpts.LengthUseDataFilter), [] {
    ChangeLengths(DialogFrom, DialogThru, TransformOpts.LengthStartTimes, TransformOpts.LengthDurations, TransformOpts.LengthUseDataFilter,
                  TransformOpts.LengthPercentage);
  });
}

void RunFillCommand() {
  // The range is taken once, outside the loop. Using ShowDialog here would reset it to the song's
  // range each time a cancelled controller number brings the form back.
  TakeSongRange();
  for (;;) {
    // Shown again after a cancelled controller number, with the range entered.
    TFILL d(MainFormWidget());
    if (!ShowRangeDialog(d)) return;
    // Only type 0, the controller fill, needs a controller number; the other types leave the loop
    // at once.
    if (TransformOpts.FillType != 0) break;
    // The controller number; Cancel goes back to the Fill dialog.
    uint8_t controller = TransformOpts.FillController;
    if (InputByteValue(controller, 0, 127, 3, 49190, PS(334), MainFormWidget())) {
      TransformOpts.FillController = controller;
      break;
    }
  }
  // These are MIDI status bytes: 0xE0 is pitch bend, 0xD0 channel pressure and 0xB0 control
  // change. The low four bits stay zero because the channel is passed separately.
  TransformOpts.FillStatus = TransformOpts.FillType == 1 ? 0xE0 : TransformOpts.FillType == 2 ? 0xD0 : 0xB0;
  // Pitch bend values are entered around zero but sent as 0..16383 with the centre at 8192. An
  // entered 0 becomes 8192 and -8192 becomes 0; the other types need no shift.
  const int32_t offset = TransformOpts.FillType == 1 ? 8192 : 0;
  // Controllers also go into selected audio tracks: those are saved with the level.
  TRangeCommand c = Command(kUndoFill, false);
  c.SaveSelectedAudio = true;
  RunRangeWorker(c, [offset] {
    // The channel is counted from 1 in the options and from 0 in MIDI data, so channel 10 is
    // passed as 9.
    FillControllers(DialogFrom, DialogThru, TransformOpts.FillController, TransformOpts.FillStartValue + offset, TransformOpts.FillEndValue + offset,
                    TransformOpts.FillStatus, static_cast<uint8_t>(TransformOpts.FillChannel - 1));
    Song.SongModified = true;
  });
}

void RunEliminateOverlapCommand() {
  if (!ShowDialog<TOVERLAP>()) return;
  RunRangeWorker(Command(kUndoEliminateOverlap, TransformOpts.OverlapUseDataFilter), [] {
    EliminateNoteOverlap(TransformOpts.OverlapSameNote, TransformOpts.OverlapSameChannel, DialogFrom, DialogThru, TransformOpts.OverlapUseDataFilter,
                         TransformOpts.OverlapTicks, TransformOpts.OverlapRemoveDuplicates, true);
  });
}

// Works on the current track alone and adds its own undo level instead of going through
// RunRangeWorker. False means that nothing was split, either because the dialog was cancelled or
// because the level was refused.
bool RunSplitPianoHandsCommand() {
  if (!ShowDialog<TSPLITPIANOHANDS>()) return false;
  const int track = Song.TrackVars->CurrentTrack;
  ChangeCursor(IDC_WAIT);
  if (!AddUndoLevel(kUndoSplitPianoTrack, false, track)) {
    ChangeCursor(IDC_ARROW);
    return false;
  }
  SplitPianoHands(DialogFrom, DialogThru, track);
  ChangeCursor(IDC_ARROW);
  // The split has changed the events, so the tracks are chased to the current tick again before
  // the main window is notified.
  ChaseAllTracks(Song.TimeVars->CurrentTick.load());
  PostMessage(MainWindowHandle, WM_USER + 10, 1, 0);
  OKMessageBox(PS(1129));
  return true;
}

void RunMidiGuitarCleanup() {
  if (TransportClockRunning() && EngineEditHooks.StopPlayback) EngineEditHooks.StopPlayback(false);
  TakeSongRange();
  // The form is created here and not through ShowDialog because its DeGlitch and AdjustLatency
  // fields are read after it has closed.
  TMIDIGuitUtilsDlg d(MainFormWidget());
  if (!ShowRangeDialog(d)) return;
  ChangeCursor(IDC_WAIT);
  // The generic undo code names no particular operation, so the text that describes this one has
  // to be set before the level is added.
  UndoVars.GenericUndoText = PS(3725);
  if (!AddUndoLevel(kUndoGeneric, false, 0)) {
    ChangeCursor(IDC_ARROW);
    return;
  }
  // Glitches go first, so the latency step works only on the notes that remain. Either step may be
  // switched off on its own.
  if (d.DeGlitch)
    DeglitchGuitarNotes(DialogFrom, DialogThru, GuitarToolsVars.GuitarCleanupSettings.GuitarMinVelocity,
                        GuitarToolsVars.GuitarCleanupSettings.GuitarMinDurationMs);
  if (d.AdjustLatency) AdjustGuitarStringLatency(DialogFrom, DialogThru);
  // The track sheet, the Bars and Tracks windows and the main window show the
  // cleaned track (the toolbar button reaches this without the menu's refresh).
  RefreshAfterEdit();
  // The report has one part per step, and each part tells three cases apart: not requested,
  // requested with nothing found, and a count. The switch is tested before the count because a
  // step that did not run gives no count for this run. With 3 glitches removed and latency off, it
  // reads 3 and message 3728, a blank line, then message 3731.
  std::string report;
  if (!d.DeGlitch)
    report = PS(3727);
  else if (GuitarToolsVars.GuitarGlitchesRemoved == 0)
    report = PS(3726);
  else
    report = std::to_string(GuitarToolsVars.GuitarGlitchesRemoved) + " " + PS(3728);
  report += "\n\r\n\r";
  if (!d.AdjustLatency)
    report += PS(3731);
  else if (GuitarToolsVars.GuitarNotesMoved == 0)
    report += PS(3730);
  else
    report += std::to_string(GuitarToolsVars.GuitarNotesMoved) + " " + PS(3729);
  OKStringMessageBox(report);
  ChangeCursor(IDC_ARROW);
}

void RunConvertGuitarTracksCommand() {
  // No undo level is added here, so this question is the last point at which the user can back
  // out.
  if (!OKCancelMessageBox(PS(372))) return;
  ChangeCursor(IDC_WAIT);
  ConvertGuitarTracks(false);
  ChangeCursor(IDC_ARROW);
  RefreshAfterEdit();
}

}  // namespace vx

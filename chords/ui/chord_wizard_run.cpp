/*
 * Runs the chord interpreter on the song and puts the result into the chord sheet. The song is
 * exported as MIDI data in memory, interpreted with an optional settings dialog in between, and
 * applied after an undo level has been added. The callers differ only in the range they ask for
 * and in the shared switches of ChordWizardRunVars, which they change around the call.
 * InstallChordWizard connects the chord sheet commands and the automatic detection to this run.
 */
#include "chords/ui/chord_wizard_run.h"

#include <exception>
#include <string>
#include <vector>

#include "chords/chord_sheet_layout.h"
#include "chords/chord_track_render.h"
#include "chords/chord_wizard_apply.h"
#include "chords/copy_chords.h"
#include "chords/interpreter/chord_interpreter.h"
#include "chords/ui/chord_wizard_dialog.h"
#include "chords/ui/chords_view.h"
#include "core/message_catalogue.h"
#include "core/ui_services.h"
#include "core/window_handles.h"
#include "editing/undo_history.h"
#include "notation/engine/pitch_spelling.h"
#include "platform/messages.h"
#include "song/shared_globals.h"
#include "song/song_chords.h"
#include "songfiles/small_files.h"
#include "songfiles/ui/smf_clipboard.h"
#include "transport/position_displays.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TChordWizardRunVars ChordWizardRunVars;
namespace {

// Restores the caption and the cursor on every way out.
struct TBusy {
  TBusy() {
    ShowProgressInTitle(PS(3589).c_str());
    SetWaitCursor(true);
  }
  ~TBusy() {
    SetWaitCursor(false);
    ShowProgressInTitle(nullptr);
  }
};

}  // namespace

bool RunChordInterpretation(bool withDialog, bool wholeSong) {
  int32_t fromSlot = 0, thruSlot = kChordSlotCount;
  const TChordsView* view = TChordsView::Instance;
  if (!wholeSong) {
    // Without a chord sheet or a selection there are no bars to limit the result to, so the whole
    // song is taken.
    if (!view || !view->Selection.Any()) {
      wholeSong = true;
    } else {
      // Cells are turned into bars, bars into ticks and ticks into chord slots. With bars 3 to 4
      // selected, the end is the slot where bar 5 begins; min() holds both ends at the last slot
      // index.
      const int32_t from = view->Layout.BarOfCell(view->Selection.FromCell);
      const int32_t thru = view->Layout.BarOfCell(view->Selection.ThruCell);
      fromSlot = std::min(ChordSlotOfTime(SheetFirstTickOfBar(from)), kLastChordSlotIndex);
      thruSlot = std::min(ChordSlotOfTime(SheetFirstTickOfBar(thru + 1)), kLastChordSlotIndex);
    }
  }
  bool changed = false;
  try {
    // Lives inside the try block, so an exception destroys it before the handler runs, and the
    // error box appears with the normal caption and cursor.
    TBusy busy;
    std::vector<uint8_t> data;
    if (!CopySMFToClipboard(false, true, &data) || data.empty()) return false;
    TInterpretRequest request;
    request.Messages = ChordWizardRunVars.InterpretMessagesWanted;
    request.ShowDialog = withDialog && ChordWizardRunVars.ShowChordWizardDialog;
    // The wait cursor is lifted while the user works in the dialog and returns for the
    // interpretation that follows.
    request.Dialog = [](TCAM& cam) {
      SetWaitCursor(false);
      const bool ok = RunChordWizardDialog(cam);
      SetWaitCursor(true);
      return ok;
    };
    const TInterpretResult result =
        InterpretChordsFromMidi(data.data(), static_cast<int32_t>(data.size()), request);
    if (result.Result != 1) return false;
    // The undo level is opened only once there is something to take: a
    // cancelled dialog or unreadable data leaves the undo history alone.
    if (UndoVars.UndoHistory) UndoVars.UndoHistory->PossiblyClearMaxedOutUndo();
    UndoVars.GenericUndoText = "Chord Wizard";
    // Without an undo level the song is left untouched, so no change is made that could not be
    // undone.
    if (!AddUndoLevel(kUndoChordWizard, false, -1)) return false;
    changed = ApplyInterpretedChords(result, wholeSong, fromSlot, thruSlot);
    if (changed) {
      if (MainWindowHandle != NullWindow) PostMessage(MainWindowHandle, WM_USER + 10, 1, 0);
      if (CopyChordsOpts.ChordsWindowHandle != NullWindow) PostMessage(CopyChordsOpts.ChordsWindowHandle, WM_USER + 1, 0, 0);
      Song.SongModified = true;
    }
  } catch (const std::exception& e) {
    const std::string title = "**CHORD WIZARD**";
    if (UiServices.ErrorBox) UiServices.ErrorBox(e.what(), title);
    AppendErrorLog(title + " - " + e.what());
  }
  return changed;
}

// Both switches are off during the run, which keeps it quiet, and true afterwards. The answer
// comes from LastChordSlot, so it tells whether the song has chords, not whether this run changed
// them.
bool InterpretChordsAfterLoad() {
  ChordWizardRunVars.InterpretMessagesWanted = false;
  ChordWizardRunVars.ShowChordWizardDialog = false;
  RunChordInterpretation(false, true);
  ChordWizardRunVars.ShowChordWizardDialog = true;
  ChordWizardRunVars.InterpretMessagesWanted = true;
  return LastChordSlot >= 0;
}

void InstallChordWizard() {
  ChordTrackRenderVars.DetectSongChords = [] {
    ChordWizardRunVars.ShowChordWizardDialog = false;
    RunChordInterpretation(false, true);
    ChordWizardRunVars.ShowChordWizardDialog = true;
  };
  ChordSheetActions[static_cast<int>(TChordSheetCommand::ReinterpretChords)] = [](TChordsView&) {
    ChordWizardRunVars.ShowChordWizardDialog = false;
    RunChordInterpretation(false, true);
    ChordWizardRunVars.ShowChordWizardDialog = true;
  };
  // The only command here that lets the settings dialog appear; a selection limits the result to
  // its bars.
  ChordSheetActions[static_cast<int>(TChordSheetCommand::CustomMidiChordWizard)] = [](TChordsView& view) {
    RunChordInterpretation(true, !view.Selection.Any());
  };
}

}  // namespace vx

/*
 * Leads the user through four dialogs as a small state machine, then rewrites the matching events
 * as one undoable step. The chosen kinds and the two filter records live in shared variables, so
 * stepping back or running the command again starts from the earlier choices.
 */
#include "editing/ui/search_and_replace.h"

#include "core/input_state.h"
#include "core/message_catalogue.h"
#include "core/window_handles.h"
#include "editing/data_filter.h"
#include "editing/ui/event_choice_dialog.h"
#include "editing/ui/search_rep_filter_dialog.h"
#include "editing/undo_history.h"
#include "song/shared_globals.h"

namespace vx {

namespace {

// The steps of the dialog chain; each dialog's Cancel goes back one step.
enum TStep { ChooseSearchKind, EnterSearchValues, ChooseReplaceKind, EnterReplaceValues, Done };

}  // namespace

void SearchAndReplace(int32_t fromTick, int32_t thruTick) {
  if (!FilterVars.SearchFilter || !FilterVars.ReplaceFilter) return;
  int step = ChooseSearchKind;
  while (step != Done) {
    bool confirmed = false;
    switch (step) {
      case ChooseSearchKind: {
        const uint8_t kind = RunEventChoiceDialog(PS(349), FilterVars.SearchKind, kSearchReplaceHelpContext, false);
        if (kind == 0) return;
        FilterVars.SearchKind = kind;
        confirmed = true;
        break;
      }
      case EnterSearchValues:
        // Applied on each entry, because the user may have stepped back and picked another kind
        // since.
        SetFilterKind(*FilterVars.SearchFilter, FilterVars.SearchKind);
        confirmed = RunSearchRepFilterDialog(*FilterVars.SearchFilter, PS(348));
        break;
      case ChooseReplaceKind: {
        const uint8_t kind = RunEventChoiceDialog(PS(347), ReplaceKind, kSearchReplaceHelpContext, false);
        if (kind != 0) ReplaceKind = kind;
        confirmed = kind != 0;
        break;
      }
      case EnterReplaceValues:
        SetFilterKind(*FilterVars.ReplaceFilter, ReplaceKind);
        confirmed = RunSearchRepFilterDialog(*FilterVars.ReplaceFilter, PS(346));
        break;
      default: break;
    }
    // Cancel in the search values goes from 1 back to 0. The first step returns on its own Cancel,
    // so step cannot fall below 0.
    step += confirmed ? 1 : -1;
  }

  ChangeCursor(IDC_WAIT);
  // The level has to be open before the first event is rewritten.
  if (!AddUndoLevel(kUndoReplace, false, 0)) {
    ChangeCursor(IDC_ARROW);
    return;
  }
  // Takes the engine off the lists while it rewrites and updates the song end.
  ReplaceMatchingEvents(fromTick, thruTick);
  PostMessage(MainWindowHandle, WM_USER + 10, 1, 0);
  Song.SongModified = true;
  ChangeCursor(IDC_ARROW);
}

}  // namespace vx

/*
 * Holds the song's lead-sheet options and memo text in two globals; a reset returns both to their
 * start state together.
 */
#include "song/lead_sheet_options.h"

namespace vx {

TLeadSheetOptions LeadSheetOptions;
static std::string LeadSheetMemo;

void ResetLeadSheetOptions() {
  LeadSheetOptions = TLeadSheetOptions{};
  LeadSheetMemo.clear();
}

void SetLeadSheetMemo(const std::string& text) { LeadSheetMemo = text; }

const std::string& GetLeadSheetMemoForSave() { return LeadSheetMemo; }

}  // namespace vx

#pragma once
// The remembered options of Cut and Paste that decide what an undo level of
// those commands saves. They keep their values for the rest of the run.
#include <cstdint>

namespace vx {

extern bool CutEvents, CutTempo, CutMarkers, CutChords, CutPartMarkers, CutNodes;
extern bool PasteEvents, PasteTempo, PasteMarkers, PasteChords, PasteNodes, PastePartMarkers;
// 1 overwrite, 2 gap on the selected tracks, 3 gap on all tracks, 4 merge.
extern uint8_t PasteMode;

}  // namespace vx

#include "editing/clipboard_options.h"

namespace vx {

bool CutEvents = true, CutTempo = false, CutMarkers = false, CutChords = false, CutPartMarkers = false,
     CutNodes = false;
bool PasteEvents = true, PasteTempo = false, PasteMarkers = false, PasteChords = false, PasteNodes = false,
     PastePartMarkers = true;
uint8_t PasteMode = 1;

}  // namespace vx

#include "notation/engine/notation_model.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TNotationModelState NotationVars;
void ResetNotationSwitches() {
  NotationVars.MicroEngravingActive = 1;
  NotationVars.EditableNotationMode = false;
  NotationVars.PrintIncludeTrebleClef = true;
  NotationVars.PrintIncludeBassClef = true;
  NotationVars.PrintFirstBarIsLeadIn = false;
  NotationVars.PrintFromBar = 1;
  NotationVars.AutoTabGuitarTracks = 0;
  NotationVars.ShowGuitarDiagrams = 0;
  NotationVars.RestateChordsMode = 3;
}

uint8_t NoteTypeOf(const EvRec* note, const EvRec* last) {
  if (!note || note == last) return 0;
  const EvRec* n = note->next;
  if (!IsControllerEvent(n, kNoteTypeController)) return 0;
  const uint8_t v = n->ByteC;
  return (v >= kNoteTypeInvisible && v <= kNoteTypeGuitarBend) || v == kNoteTypeOneSlot ? v : 0;
}

int32_t BarsPerLineOfValue(uint8_t value) { return value >= 33 && value <= 48 ? value - 32 : 0; }

uint8_t ResolutionOfValue(uint8_t value, uint8_t& variant) {
  variant = 0;
  if (value == kFiveDivisionsVariant2 || value == kFiveDivisionsVariant3) {
    variant = value == kFiveDivisionsVariant2 ? 2 : 3;
    return 5;
  }
  if (value >= 1 && value <= 32) {
    if (value == 5) variant = 5;
    return value;
  }
  return 0;
}

uint8_t PossiblyGetNextDataValue(const EvRec*& e, const EvRec* last) {
  if (!e || e == last || !IsControllerEvent(e->next, kSymbolDataController)) return 0;
  e = e->next;
  return e->ByteC;
}

int SymbolDataCount(uint8_t type) {
  switch (type) {
    case nsSlur: return 4;
    case nsCrescendo:
    case nsDecrescendo: return 3;
    case nsSectionLetter: return 2;
    default: return 1;
  }
}

bool ReadSymbolGroup(const EvRec* e, const EvRec* last, TSymbolGroup& group) {
  group = TSymbolGroup{};
  if (!IsControllerEvent(e, kSymbolGroupController)) return false;
  group.Type = static_cast<uint8_t>(e->ByteC + 1);
  const int n = SymbolDataCount(group.Type);
  for (int i = 0; i < n; ++i) group.Data[i] = PossiblyGetNextDataValue(e, last);
  return true;
}

}  // namespace vx

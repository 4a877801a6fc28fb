#include "transport/engine_bar_changes.h"

#include <algorithm>
#include <cstring>

#include "song/bar_changes.h"

namespace vx {

std::vector<TEngineBarChange> EngineBarChanges() {
  std::vector<TEngineBarChange> list;
  for (int i = 0; i < BarChangeList.Count(); ++i) {
    int32_t bar = 0;
    auto* entry = dynamic_cast<TBarChangeObject*>(BarChangeList.Objects(i));
    if (!entry || !BarChangeBarAt(i, bar)) continue;
    // The engine takes the record's leading bytes (the part actions) as
    // stored, and its repeat section whole (up to 1,000 bars, 999 plays), as
    // the audio side and the chord sheet read it.
    uint8_t bytes[90];
    BarChangeToBytes(entry->Data, bytes);
    TEngineBarChange c{};
    std::memcpy(c.PartActions, bytes, sizeof c.PartActions);
    // Copied out first: the packed record's fields may not be aligned for a reference.
    const int32_t repeatBars = entry->Data.RepeatNumBars, repeats = entry->Data.NumberRepeats;
    c.RepeatNumBars = std::max<int32_t>(repeatBars, 0);
    c.NumberRepeats = std::max<int32_t>(repeats, 0);
    c.Bar = bar;
    list.push_back(c);
  }
  return list;
}

void AssignBarChangesToEngine() {
  const std::vector<TEngineBarChange> list = EngineBarChanges();
  AssignBarChanges(list.empty() ? nullptr : list.data(), static_cast<int32_t>(list.size()));
}

}  // namespace vx

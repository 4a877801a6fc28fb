#include "song/bar_changes.h"

#include "core/meter_map.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <string>

namespace vx {

TBCSortableList BarChangeList;
int32_t LastKeySigChangeBar = -1;

namespace {

bool ParseBar(const std::string& s, int32_t& bar) {
  const char* end = s.data() + s.size();
  auto r = std::from_chars(s.data(), end, bar);
  return r.ec == std::errc() && r.ptr == end && !s.empty();
}

const TBarChangeRec& DefaultBarChange() {
  static const TBarChangeRec rec = [] {
    TBarChangeRec r;
    InitBarChangeRec(r);
    return r;
  }();
  return rec;
}

}  // namespace

int TBCSortableList::CompareItems(int a, int b) const {
  int32_t x = 0, y = 0;
  ParseBar(Strings(a), x);
  ParseBar(Strings(b), y);
  return x < y ? -1 : (x > y ? 1 : 0);
}

void InitBarChangeRec(TBarChangeRec& rec) {
  std::memset(&rec, 0, sizeof rec);
  rec.KeySigChange = kNoKeySigChange;
  rec.NumberRepeats = 1;
}

bool IsDefaultBarChange(const TBarChangeRec& rec) {
  return std::memcmp(&rec, &DefaultBarChange(), sizeof rec) == 0;
}

void BarChangeToBytes(const TBarChangeRec& rec, uint8_t out[90]) { std::memcpy(out, &rec, 90); }

void BarChangeFromBytes(TBarChangeRec& rec, const uint8_t* bytes, size_t count) {
  std::memcpy(&rec, bytes, count < sizeof rec ? count : sizeof rec);
}

static int FindBar(int32_t bar) {
  for (int i = 0; i < BarChangeList.Count(); ++i) {
    int32_t b = 0;
    if (ParseBar(BarChangeList.Strings(i), b) && b == bar) return i;
  }
  return -1;
}

const TBarChangeRec& GetBarChange(int32_t bar) {
  int i = FindBar(bar);
  if (i < 0) return DefaultBarChange();
  return static_cast<TBarChangeObject*>(BarChangeList.Objects(i))->Data;
}

void SetBarChange(int32_t bar, const TBarChangeRec& rec) {
  int i = FindBar(bar);
  if (IsDefaultBarChange(rec)) {
    if (i >= 0) BarChangeList.DeleteIndexAndObject(i);
  } else if (i >= 0) {
    static_cast<TBarChangeObject*>(BarChangeList.Objects(i))->Data = rec;
  } else {
    auto* obj = new TBarChangeObject;
    obj->Data = rec;
    BarChangeList.AddObject(std::to_string(bar), obj);
  }
  LastKeySigChangeBar = -1;
  for (int k = 0; k < BarChangeList.Count(); ++k) {
    int32_t b = 0;
    if (!ParseBar(BarChangeList.Strings(k), b)) continue;
    if (static_cast<TBarChangeObject*>(BarChangeList.Objects(k))->Data.KeySigChange != kNoKeySigChange &&
        b - 1 > LastKeySigChangeBar)
      LastKeySigChangeBar = b - 1;
  }
}

bool BarChangeBarAt(int index, int32_t& bar) {
  if (index < 0 || index >= BarChangeList.Count()) return false;
  return ParseBar(BarChangeList.Strings(index), bar);
}

void ClearBarChanges() {
  BarChangeList.Clear();
  LastKeySigChangeBar = -1;
}

std::vector<TRepeatSection> BarRepeatSections() {
  std::vector<TRepeatSection> sections;
  for (int i = 0; i < BarChangeList.Count(); ++i) {
    int32_t bar = 0;
    auto* entry = dynamic_cast<TBarChangeObject*>(BarChangeList.Objects(i));
    if (!entry || !BarChangeBarAt(i, bar) || entry->Data.RepeatNumBars <= 0) continue;
    sections.push_back({MeasureToTick(bar), MeasureToTick(bar + entry->Data.RepeatNumBars),
                        entry->Data.NumberRepeats + 1});
  }
  return sections;
}

namespace {

constexpr int32_t kNoSection = std::numeric_limits<int32_t>::max();

// The section holding tick (inclusive end when endCounts), the last in list
// order; else the first after it; nil when none.
const TRepeatSection* SectionAt(const std::vector<TRepeatSection>& sections, int32_t tick, bool endCounts) {
  const TRepeatSection* found = nullptr;
  for (const TRepeatSection& s : sections) {
    const int32_t last = endCounts ? s.End : s.End - 1;
    if (s.Start <= tick && tick <= last && last >= 0) found = &s;
  }
  if (found) return found;
  for (const TRepeatSection& s : sections) {
    const int32_t last = endCounts ? s.End : s.End - 1;
    if (s.Start > tick && last > tick) return &s;
  }
  return nullptr;
}

}  // namespace

int32_t GetRepeatStartTick(const std::vector<TRepeatSection>& sections, int32_t tick) {
  const TRepeatSection* s = SectionAt(sections, tick, false);
  return s ? s->Start : kNoSection;
}

int32_t GetRepeatEndTick(const std::vector<TRepeatSection>& sections, int32_t tick) {
  const TRepeatSection* s = SectionAt(sections, tick, false);
  return s ? s->End - 1 : kNoSection;
}

int32_t GetRepeatPlayCount(const std::vector<TRepeatSection>& sections, int32_t tick) {
  const TRepeatSection* s = SectionAt(sections, tick, true);
  return s ? s->Plays : kNoSection;
}

}  // namespace vx

/*
 * Stores the sparse list of per-bar changes and answers questions about keys, styles, section
 * letters and repeats. Reads go through GetBarChange, which falls back to one shared default
 * record; the field setters copy that record, change the copy and pass it to SetBarChange, which
 * adds, overwrites or drops the entry and then rebuilds LastKeySigChangeBar. Repeats are asked for
 * by bar, straight from the list, or by tick, from the vector that BarRepeatSections has to build
 * first.
 */
#include "song/bar_changes.h"

#include "song/meter_map.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <string>

namespace vx {

TBCSortableList BarChangeList;
int32_t LastKeySigChangeBar = -1;

namespace {

// Succeeds only when the text is a number to its last character. A failure may still write bar:
// "12x" returns false but leaves 12, while "x" leaves bar as it was.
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

// Text that does not start with a number compares as bar 0, because x and y start at 0 and the
// parse result is not checked.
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
  // The amounts do not count: a record whose only content is an amount is default.
  TBarChangeRec r = rec;
  // Wiped in the copy only. SetBarChange relies on this test, so storing a record that holds
  // nothing but amounts removes the bar's entry, and the amounts go with it.
  std::memset(r.TW_NothingMuteNormalChangeFadeLouderAMOUNT_BDPGSMSTAll, 0,
              sizeof r.TW_NothingMuteNormalChangeFadeLouderAMOUNT_BDPGSMSTAll);
  return std::memcmp(&r, &DefaultBarChange(), sizeof r) == 0;
}

void BarChangeToBytes(const TBarChangeRec& rec, uint8_t out[90]) { std::memcpy(out, &rec, 90); }

void BarChangeFromBytes(TBarChangeRec& rec, const uint8_t* bytes, size_t count) {
  // Fewer than 90 bytes leave the rest of rec as it was, so it should be initialised beforehand;
  // surplus bytes are ignored.
  std::memcpy(&rec, bytes, count < sizeof rec ? count : sizeof rec);
}

static int FindBar(int32_t bar) {
  for (int i = 0; i < BarChangeList.Count(); ++i) {
    int32_t b = 0;
    if (ParseBar(BarChangeList.Strings(i), b) && b == bar) return i;
  }
  return -1;
}

// The reference points into the list entry or at the shared default, so copy the record before a
// SetBarChange that may remove the entry.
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
  // Rebuilt from scratch because the store may have removed the highest key change: with changes
  // at bars 3 and 9 the value is 8, and clearing bar 9 takes it back to 2.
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

void SetBarKeySigChange(int32_t bar, int32_t value) {
  TBarChangeRec rec = GetBarChange(bar);
  rec.KeySigChange = value >= -7 && value <= 7 ? static_cast<int8_t>(value) : kNoKeySigChange;
  SetBarChange(bar, rec);
}

int32_t GetBarKeySigChange(int32_t bar) {
  const int32_t k = GetBarChange(bar).KeySigChange;
  return k >= -7 && k <= 7 ? k : 128;
}

void SetBarStyleChange(int32_t bar, const std::string& name) {
  TBarChangeRec rec = GetBarChange(bar);
  const size_t n = name.size() < 12 ? name.size() : 12;
  // Old characters left behind a shorter or empty name would make the byte compare in
  // IsDefaultBarChange fail and keep an entry without content.
  std::memset(rec.StyleChange, 0, sizeof rec.StyleChange);
  rec.StyleChange[0] = static_cast<uint8_t>(n);
  std::memcpy(rec.StyleChange + 1, name.data(), n);
  SetBarChange(bar, rec);
}

std::string GetBarStyleChange(int32_t bar) {
  const TBarChangeRec& rec = GetBarChange(bar);
  const size_t n = rec.StyleChange[0] < 12 ? rec.StyleChange[0] : 12;
  return std::string(reinterpret_cast<const char*>(rec.StyleChange + 1), n);
}

void SetBarSectionLetter(int32_t bar, uint8_t letter) {
  TBarChangeRec rec = GetBarChange(bar);
  rec.SectionLetter = letter;
  SetBarChange(bar, rec);
}

uint8_t GetBarSectionLetter(int32_t bar) { return GetBarChange(bar).SectionLetter; }

// LastKeySigChangeBar is not touched here, so a copy into BarChangeList calls for
// UpdateLastKeySigChangeBar afterwards.
void CopyBarChangeList(const TBCSortableList& source, TBCSortableList& dest) {
  if (&source == &dest) return;
  dest.Clear();
  for (int i = 0; i < source.Count(); ++i) {
    auto* obj = new TBarChangeObject;
    if (auto* from = dynamic_cast<TBarChangeObject*>(source.Objects(i))) obj->Data = from->Data;
    else InitBarChangeRec(obj->Data);
    int32_t bar = 0;
    ParseBar(source.Strings(i), bar);
    dest.AddObject(std::to_string(bar), obj);
  }
}

void UpdateLastKeySigChangeBar(int32_t fromBar) {
  LastKeySigChangeBar = -1;
  // fromBar is an index, one below the bar number: 4 looks at bars 5 down to 1, and a key change
  // found at bar 3 gives 2.
  for (int32_t b = fromBar + 1; b >= 1; --b)
    if (GetBarKeySigChange(b) != 128) {
      LastKeySigChangeBar = b - 1;
      return;
    }
}

namespace {

// The entry whose repeat section ends with the bar, walking in list order up
// to the first entry past the bar; null when none.
const TBarChangeRec* RepeatEndingAt(int32_t bar) {
  for (int i = 0; i < BarChangeList.Count(); ++i) {
    int32_t start = 0;
    if (!BarChangeBarAt(i, start)) continue;
    if (start > bar) break;
    const auto* entry = dynamic_cast<TBarChangeObject*>(BarChangeList.Objects(i));
    // An entry at bar 5 with RepeatNumBars 4 covers bars 5 to 8, so it matches bar 8.
    if (entry && entry->Data.RepeatNumBars > 0 && start + entry->Data.RepeatNumBars - 1 == bar) return &entry->Data;
  }
  return nullptr;
}

}  // namespace

bool IsRepeatEndBar(int32_t bar) { return RepeatEndingAt(bar) != nullptr; }

int32_t RepeatCountAtEndBar(int32_t bar) {
  const TBarChangeRec* rec = RepeatEndingAt(bar);
  return rec ? rec->NumberRepeats : 1;
}

std::vector<TRepeatSection> BarRepeatSections() {
  std::vector<TRepeatSection> sections;
  for (int i = 0; i < BarChangeList.Count(); ++i) {
    int32_t bar = 0;
    auto* entry = dynamic_cast<TBarChangeObject*>(BarChangeList.Objects(i));
    if (!entry || !BarChangeBarAt(i, bar) || entry->Data.RepeatNumBars <= 0) continue;
    // That same entry would end at the first tick of bar 9. Converting both bars keeps the length
    // right across meter changes.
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
    // There is no early exit, so a later section wins. With sections 0 to 1920 and 1920 to 3840,
    // tick 1920 belongs to the second even when ends count; the first gets it only if no second
    // one follows.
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

#pragma once
// Per-bar change records: a sparse, bar-keyed list of 90-byte records (key and
// style changes, part actions, repeat sections, riff markers, bar offsets).
// A bar without an entry behaves as the default record; an entry exists only
// while its record differs from the defaults.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/sortable_list.h"

namespace vx {

#pragma pack(push, 1)
struct TBarChangeRec {
  int8_t KeySigChange;  // -7..7, 128 (stored as 0x80) = no change
  uint8_t StyleChange[13];  // short string: length byte + 12 characters
  uint8_t TW_NothingMuteNormalChangeFadeLouder_BDPGSMSTAll[9];
  int16_t TW_NothingMuteNormalChangeFadeLouderAMOUNT_BDPGSMSTAll[9];
  int32_t RepeatNumBars;
  int32_t NumberRepeats;
  int16_t VPChanges_BDPGSMS[7];
  int32_t KXSBooleans;
  int32_t BarOffset_BeatOffsetmsAmount[4];
  uint8_t BarOffset_OffsetType_PQ_P_Q[4];
  int16_t BarOffset;
  uint8_t SectionLetter;
};
#pragma pack(pop)
static_assert(sizeof(TBarChangeRec) == 90);
static_assert(offsetof(TBarChangeRec, StyleChange) == 1);
static_assert(offsetof(TBarChangeRec, TW_NothingMuteNormalChangeFadeLouder_BDPGSMSTAll) == 14);
static_assert(offsetof(TBarChangeRec, TW_NothingMuteNormalChangeFadeLouderAMOUNT_BDPGSMSTAll) == 23);
static_assert(offsetof(TBarChangeRec, RepeatNumBars) == 41);
static_assert(offsetof(TBarChangeRec, NumberRepeats) == 45);
static_assert(offsetof(TBarChangeRec, VPChanges_BDPGSMS) == 49);
static_assert(offsetof(TBarChangeRec, KXSBooleans) == 63);
static_assert(offsetof(TBarChangeRec, BarOffset_BeatOffsetmsAmount) == 67);
static_assert(offsetof(TBarChangeRec, BarOffset_OffsetType_PQ_P_Q) == 83);
static_assert(offsetof(TBarChangeRec, BarOffset) == 87);
static_assert(offsetof(TBarChangeRec, SectionLetter) == 89);

constexpr int8_t kNoKeySigChange = static_cast<int8_t>(0x80);

// The record's bytes as the song file stores them (little-endian layout).
void BarChangeToBytes(const TBarChangeRec& rec, uint8_t out[90]);
void BarChangeFromBytes(TBarChangeRec& rec, const uint8_t* bytes, size_t count);

class TBarChangeObject : public TListObject {
 public:
  TBarChangeRec Data{};
};

// Items are the bar number in decimal with a TBarChangeObject; compared by bar.
class TBCSortableList : public TSortableList {
 public:
  TBCSortableList() : TSortableList(true) {}
  int CompareItems(int a, int b) const override;
};

extern TBCSortableList BarChangeList;
// The highest bar index (bar number - 1) whose record sets a key signature;
// -1 when none. Kept by SetBarChange and ClearBarChanges.
extern int32_t LastKeySigChangeBar;

void InitBarChangeRec(TBarChangeRec& rec);
bool IsDefaultBarChange(const TBarChangeRec& rec);
// The bar's record, or the default record when the bar has none.
const TBarChangeRec& GetBarChange(int32_t bar);
// Stores the bar's record; a default record removes the bar's entry.
void SetBarChange(int32_t bar, const TBarChangeRec& rec);
// Bar number of a list entry; false when its text is not a number.
bool BarChangeBarAt(int index, int32_t& bar);
void ClearBarChanges();

// Single fields of a bar's record; each setter stores a changed copy through
// SetBarChange, so clearing a bar's last setting removes its entry.
void SetBarKeySigChange(int32_t bar, int32_t value);
// The bar's key change (-7..7), 128 when none or out of range.
int32_t GetBarKeySigChange(int32_t bar);
// Keeps the first 12 characters; empty clears the style change.
void SetBarStyleChange(int32_t bar, const std::string& name);
std::string GetBarStyleChange(int32_t bar);
void SetBarSectionLetter(int32_t bar, uint8_t letter);
uint8_t GetBarSectionLetter(int32_t bar);
// Dest becomes a copy of source, item for item in source order.
void CopyBarChangeList(const TBCSortableList& source, TBCSortableList& dest);
// LastKeySigChangeBar from the highest bar at or below fromBar + 1 that sets
// a key change (bar - 1), -1 when none.
void UpdateLastKeySigChangeBar(int32_t fromBar);
// Whether a bar closes a repeat section, and that section's repeat count (1
// when it closes none). Both walk the list in order and stop at the first
// entry past the bar, so the list is expected sorted.
bool IsRepeatEndBar(int32_t bar);
int32_t RepeatCountAtEndBar(int32_t bar);

// A bar-repeat section: its first tick, the first tick after it, and how
// often it plays (repeats + 1).
struct TRepeatSection {
  int32_t Start;
  int32_t End;
  int32_t Plays;
};
// The sections of the list's repeat entries, in list order (main thread: the
// bars become ticks through the meter map). Playback takes a copy at its
// start, so the queries below never touch the list or the maps.
std::vector<TRepeatSection> BarRepeatSections();
// The section holding tick (the last one in list order), else the first one
// after it: its first tick, its last tick, and its plays (the end tick itself
// still counts for the plays); MaxInt when no section applies.
int32_t GetRepeatStartTick(const std::vector<TRepeatSection>& sections, int32_t tick);
int32_t GetRepeatEndTick(const std::vector<TRepeatSection>& sections, int32_t tick);
int32_t GetRepeatPlayCount(const std::vector<TRepeatSection>& sections, int32_t tick);

}  // namespace vx

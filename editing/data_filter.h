#pragma once
// Data filters: which events a range command touches, by kind and by value
// ranges (FilterRec), the matching rules, the note-name texts the filter
// dialogs show, and the rewriting of Search and Replace, which maps each value
// of a matching event from the search range onto the replacement range.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/shared_records.h"

namespace vx {

// A text field of a filter record: a 32-bit id of an interned, immutable text
// (0 = empty), so the record keeps its 68-byte layout and copies whole.
struct TFilterText {
  uint32_t Id = 0;
};
static_assert(sizeof(TFilterText) == 4);
std::string GetFilterText(TFilterText t);
void SetFilterText(TFilterText& t, const std::string& text);

struct FilterRec {
  uint8_t NoteMin, NoteMax;
  uint8_t KeyAftMin, KeyAftMax;
  uint8_t ControlMin, ControlMax;
  uint8_t PatchMin, PatchMax;
  uint8_t ChnAftMin, ChnAftMax;
  uint8_t NoteVelMin, NoteVelMax;
  uint8_t KeyValMin, KeyValMax;
  uint8_t ContrValMin, ContrValMax;
  uint8_t MIDIChMin, MIDIChMax;
  int32_t WheelMin, WheelMax;
  uint16_t NoteDurMin, NoteDurMax;
  TFilterText NoteMinStr, NoteMaxStr;
  TFilterText KeyMinStr, KeyMaxStr;
  TFilterText ContrMinStr, ContrMaxStr;
  bool Note, KeyAft, Control, Patch, Wheel, ChnAft;
  bool MIDIChOut;
  bool Lyrics, Audio, Sysex;
};
static_assert(offsetof(FilterRec, MIDIChMax) == 17);
static_assert(offsetof(FilterRec, WheelMin) == 20);
static_assert(offsetof(FilterRec, WheelMax) == 24);
static_assert(offsetof(FilterRec, NoteDurMin) == 28);
static_assert(offsetof(FilterRec, NoteMinStr) == 32);
static_assert(offsetof(FilterRec, ContrMaxStr) == 52);
static_assert(offsetof(FilterRec, Note) == 56);
static_assert(offsetof(FilterRec, MIDIChOut) == 62);
static_assert(offsetof(FilterRec, Sysex) == 65);
static_assert(sizeof(FilterRec) == 68);

// The notation window's highlighted note range (a song setting), which the
// notation filter takes; the whole keyboard until the notation side installs it.
extern void (*GetNotationHighlightRange)(uint8_t& low, uint8_t& high);
// True while the active child window is a notation window with a highlighted
// note range (Cut then offers that range as its filter); false until the
// notation side installs it.
extern bool (*IsNotationPitchRangeHighlighted)();

struct TFilterVars {
  // The five filter records (allocated by InitDataFilters) and their switches.
  FilterRec* DataFilter = nullptr;
  FilterRec* SecondDataFilter = nullptr;
  FilterRec* NotationDataFilter = nullptr;
  FilterRec* SearchFilter = nullptr;
  FilterRec* ReplaceFilter = nullptr;
  bool SecondFilterEnabled = false;
  // Set by the Cut command while its notation highlight filter applies.
  bool UseNotationDataFilter = false;
  // The record each filter dialog edits.
  FilterRec* DataFilterTarget = nullptr;
  FilterRec* SearchRepFilterTarget = nullptr;
  // Status kinds 0x90..0xE0 of Search and Replace.
  uint8_t SearchKind = 0x90;
};
extern TFilterVars FilterVars;

extern uint8_t ReplaceKind;

// Start-up: allocates the five records once and resets them.
void InitDataFilters();

// Defaults: every range full, the kinds enabled for the main filter only; the
// notation filter takes notes in the highlighted range. MIDIChOut and the
// controller texts are left as they are.
void ResetDataFilter(FilterRec& f);
// Enables only the one kind (0x90..0xE0); a control change range becomes its minimum.
void SetFilterKind(FilterRec& f, uint8_t kind);
// Name and octave, padded to 4 characters: "C 5 ", "C#5 ", "Db5 " under a flat key.
std::string NoteNumberToName(uint8_t note);

bool IsNodeController(const EvRec* e);
bool EventMatchesFilter(const EvRec* e, const FilterRec& f);
// The main (or notation) filter, widened by the second filter when it is on.
bool EventPassesDataFilter(const EvRec* e);

// V from SrcMin..SrcMax onto DstMin..DstMax, rounded to nearest (halves to
// even); a source span of 0 gives DstMax.
int32_t MapRange(int32_t v, int32_t srcMin, int32_t srcMax, int32_t dstMin, int32_t dstMax);
// Rewrites an event that matched S into ReplaceKind with R's ranges. Data
// bytes stay within 0..127 and the channel within 1..16.
void ReplaceEvent(EvRec& e, const FilterRec& s, const FilterRec& r);

// The rewriting step of Search and Replace: every event of the selected MIDI
// tracks between the two ticks that matches SearchFilter is rewritten; the
// song end is updated. Returns the number of events rewritten.
int32_t ReplaceMatchingEvents(int32_t fromTick, int32_t thruTick);

}  // namespace vx

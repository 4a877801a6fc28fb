/*
 * Decides which events a range command touches and rewrites matching events for Search and
 * Replace. InitDataFilters has to run first, because it points FilterVars at the five records that
 * the other functions reach through it. An event is tested by channel, then kind, then value
 * ranges; ReplaceMatchingEvents walks the selected tracks with that test and hands each match to
 * ReplaceEvent, which carries its values over with MapRange. The texts in the records are ids into
 * one shared, growing table.
 */
#include "editing/data_filter.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "core/note_names.h"
#include "core/time_rounding.h"
#include "editing/engine_suspension.h"
#include "song/event_list.h"
#include "song/shared_globals.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TFilterVars FilterVars;
void (*GetNotationHighlightRange)(uint8_t& low, uint8_t& high) = nullptr;
bool (*IsNotationPitchRangeHighlighted)() = nullptr;
uint8_t ReplaceKind = 0x90;

namespace {

// Interned texts: a filter's texts are note names and numbers, so the table
// stays small however often they are set.
std::vector<std::string>& TextTable() {
  // Slot 0 is the text that id 0 stands for. New texts are appended and none is removed, so ids
  // already copied into records stay valid.
  static std::vector<std::string> table{std::string()};
  return table;
}
std::unordered_map<std::string, uint32_t>& TextIndex() {
  static std::unordered_map<std::string, uint32_t> index;
  return index;
}

FilterRec g_records[5];

uint8_t ClampByte(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 127)); }

}  // namespace

std::string GetFilterText(TFilterText t) {
  const auto& table = TextTable();
  return t.Id < table.size() ? table[t.Id] : std::string();
}

void SetFilterText(TFilterText& t, const std::string& text) {
  if (text.empty()) {
    t.Id = 0;
    return;
  }
  auto& index = TextIndex();
  auto it = index.find(text);
  if (it == index.end()) {
    // The text is appended before its id is taken, so the id is the last index: with only slot 0
    // present, the first new text gets id 1.
    TextTable().push_back(text);
    it = index.emplace(text, static_cast<uint32_t>(TextTable().size() - 1)).first;
  }
  t.Id = it->second;
}

void InitDataFilters() {
  // The pointers must be set before the reset loop, since ResetDataFilter recognises the main and
  // notation records by comparing addresses with them.
  FilterVars.DataFilter = &g_records[0];
  FilterVars.SecondDataFilter = &g_records[1];
  FilterVars.NotationDataFilter = &g_records[2];
  FilterVars.SearchFilter = &g_records[3];
  FilterVars.ReplaceFilter = &g_records[4];
  // Clears the whole record first, including MIDIChOut and the controller texts, which
  // ResetDataFilter does not touch.
  for (auto& r : g_records) r = FilterRec{};
  for (auto& r : g_records) ResetDataFilter(r);
  FilterVars.SecondFilterEnabled = false;
  FilterVars.UseNotationDataFilter = false;
  FilterVars.DataFilterTarget = FilterVars.DataFilter;
  FilterVars.SearchRepFilterTarget = FilterVars.SearchFilter;
  FilterVars.SearchKind = ReplaceKind = 0x90;
}

void ResetDataFilter(FilterRec& f) {
  // Identity is the address, not the content: a copy of the main filter held elsewhere is reset
  // with its kinds off.
  const bool main = &f == FilterVars.DataFilter;
  f.Note = f.KeyAft = f.Control = f.Patch = f.Wheel = f.ChnAft = main;
  f.Lyrics = f.Audio = f.Sysex = main;
  f.NoteMin = 0;
  f.NoteMax = 127;
  if (&f == FilterVars.NotationDataFilter) {
    f.Note = true;
    uint8_t low = 0, high = 127;
    if (GetNotationHighlightRange) GetNotationHighlightRange(low, high);
    f.NoteMin = std::min<uint8_t>(low, 127);
    f.NoteMax = std::min<uint8_t>(high, 127);
  }
  // The names are made after the highlight range is taken, so the texts agree with the limits just
  // set.
  SetFilterText(f.NoteMinStr, NoteNumberToName(f.NoteMin));
  SetFilterText(f.NoteMaxStr, NoteNumberToName(f.NoteMax));
  f.NoteVelMin = 0;
  f.NoteVelMax = 127;
  f.NoteDurMin = 0;
  f.NoteDurMax = 65535;
  f.KeyAftMin = 0;
  f.KeyAftMax = 127;
  SetFilterText(f.KeyMinStr, NoteNumberToName(0));
  SetFilterText(f.KeyMaxStr, NoteNumberToName(127));
  f.KeyValMin = 0;
  f.KeyValMax = 127;
  f.PatchMin = 0;
  f.PatchMax = 127;
  f.ControlMin = 0;
  f.ControlMax = 127;
  f.ContrValMin = 0;
  f.ContrValMax = 127;
  f.WheelMin = -8192;
  f.WheelMax = 8191;
  f.ChnAftMin = 0;
  f.ChnAftMax = 127;
  f.MIDIChMin = 1;
  f.MIDIChMax = 16;
}

// Lyrics, Audio and Sysex keep their state. A kind outside the six listed leaves all six channel
// kinds off.
void SetFilterKind(FilterRec& f, uint8_t kind) {
  f.Note = f.KeyAft = f.Control = f.Patch = f.Wheel = f.ChnAft = false;
  switch (kind) {
    case 0x90: f.Note = true; break;
    case 0xA0: f.KeyAft = true; break;
    case 0xB0:
      f.Control = true;
      // With ControlMin at 7 the range becomes 7..7, so a single controller is selected.
      f.ControlMax = f.ControlMin;
      break;
    case 0xC0: f.Patch = true; break;
    case 0xD0: f.ChnAft = true; break;
    case 0xE0: f.Wheel = true; break;
    default: break;
  }
}

std::string NoteNumberToName(uint8_t note) {
  static const char* const kSharp[12] = {"C ", "C#", "D ", "D#", "E ", "F ", "F#", "G ", "G#", "A ", "A#", "B "};
  static const char* const kFlat[12] = {"C ", "Db", "D ", "Eb", "E ", "F ", "Gb", "G ", "Ab", "A ", "Bb", "B "};
  std::string name = (SongKeySig < 0 ? kFlat : kSharp)[note % 12];
  name += std::to_string(note / 12);
  // Notes up to 119 have a one-digit octave and need the space; note 127 gives "G 10", which
  // already fills four characters.
  if (name.size() < 4) name += ' ';
  return name;
}

bool IsNodeController(const EvRec* e) {
  // The channel bits are masked off, so the answer is the same on every channel.
  return (e->EventType & 0xF0) == 0xB0 && (e->ByteB == 7 || e->ByteB == 87 || e->ByteB == 102);
}

bool EventMatchesFilter(const EvRec* e, const FilterRec& f) {
  const int channel = (e->EventType & 0x0F) + 1;
  // The low four bits 0..15 count as channels 1..16. Text events are exempt, so narrowing the
  // channel range does not hide lyrics.
  if ((channel < f.MIDIChMin || channel > f.MIDIChMax) && e->EventType != kTextEventType) return false;
  auto in = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
  // These types are compared as whole bytes before the switch below masks off the low four bits
  // and looks at the kind alone.
  switch (e->EventType) {
    case kTextEventType: return f.Lyrics;
    case kAudioEventType: return f.Audio;
    case kSysexEventType: return f.Sysex;
    default: break;
  }
  switch (e->EventType & 0xF0) {
    case 0x90:
      return f.Note && in(e->ByteB, f.NoteMin, f.NoteMax) && in(e->ByteC, f.NoteVelMin, f.NoteVelMax) &&
             in(e->Dur, f.NoteDurMin, f.NoteDurMax);
    case 0xA0: return f.KeyAft && in(e->ByteB, f.KeyAftMin, f.KeyAftMax) && in(e->ByteC, f.KeyValMin, f.KeyValMax);
    case 0xB0:
      return f.Control && in(e->ByteB, f.ControlMin, f.ControlMax) && in(e->ByteC, f.ContrValMin, f.ContrValMax);
    case 0xC0: return f.Patch && in(e->ByteB, f.PatchMin, f.PatchMax);
    case 0xD0: return f.ChnAft && in(e->ByteB, f.ChnAftMin, f.ChnAftMax);
    // ByteC holds the upper seven bits: bytes 0 and 64 give 64 * 128 + 0 - 8192 = 0, the centre
    // position.
    case 0xE0: return f.Wheel && in(e->ByteC * 128 + e->ByteB - 8192, f.WheelMin, f.WheelMax);
    default: return true;
  }
}

bool EventPassesDataFilter(const EvRec* e) {
  // The notation record takes the place of the main one instead of adding to it; the second filter
  // can still let an event through on its own.
  const FilterRec* main = FilterVars.UseNotationDataFilter ? FilterVars.NotationDataFilter : FilterVars.DataFilter;
  if (main && EventMatchesFilter(e, *main)) return true;
  return FilterVars.SecondFilterEnabled && FilterVars.SecondDataFilter && EventMatchesFilter(e, *FilterVars.SecondDataFilter);
}

int32_t MapRange(int32_t v, int32_t srcMin, int32_t srcMax, int32_t dstMin, int32_t dstMax) {
  const int32_t span = srcMax - srcMin;
  // Values outside the source range are not clamped here but continue the same slope: 10 from 0..5
  // onto 0..10 gives 20. Callers have to limit the result themselves.
  const long double ratio = span > 0 ? static_cast<long double>(v - srcMin) / span : 1.0L;
  // For example, 64 from 0..127 onto 0..100 is 50.39 and gives 50, while 1 from 0..2 onto 0..5 is
  // 2.5 and gives 2.
  return dstMin + static_cast<int32_t>(RoundHalfEven(ratio * (dstMax - dstMin)));
}

namespace {

struct TTargetRanges {
  int32_t FirstMin, FirstMax, SecondMin, SecondMax, DurMin, DurMax;
};

// A kind without a second value or a duration gets the full range for it, so a note's duration
// passes through unchanged when the search range is full as well.
TTargetRanges TargetRanges(const FilterRec& r, uint8_t kind) {
  switch (kind) {
    case 0x90: return {r.NoteMin, r.NoteMax, r.NoteVelMin, r.NoteVelMax, r.NoteDurMin, r.NoteDurMax};
    case 0xA0: return {r.KeyAftMin, r.KeyAftMax, r.KeyValMin, r.KeyValMax, 0, 65535};
    case 0xB0: return {r.ControlMin, r.ControlMax, r.ContrValMin, r.ContrValMax, 0, 65535};
    case 0xC0: return {r.PatchMin, r.PatchMax, 0, 127, 0, 65535};
    case 0xD0: return {r.ChnAftMin, r.ChnAftMax, 0, 127, 0, 65535};
    default:
      return {(r.WheelMin + 8192) & 0x7F, (r.WheelMax + 8192) & 0x7F, (r.WheelMin + 8192) / 128,
              (r.WheelMax + 8192) / 128, 0, 65535};
  }
}

// The source value ranges of the event's own kind in S.
struct TSourceRanges {
  int32_t FirstMin, FirstMax, SecondMin, SecondMax;
};

// A pitch wheel falls to the default because ReplaceEvent maps its combined 14-bit value from
// WheelMin..WheelMax, not its separate bytes.
TSourceRanges SourceRanges(const FilterRec& s, uint8_t kind) {
  switch (kind) {
    case 0x90: return {s.NoteMin, s.NoteMax, s.NoteVelMin, s.NoteVelMax};
    case 0xA0: return {s.KeyAftMin, s.KeyAftMax, s.KeyValMin, s.KeyValMax};
    case 0xB0: return {s.ControlMin, s.ControlMax, s.ContrValMin, s.ContrValMax};
    case 0xC0: return {s.PatchMin, s.PatchMax, 0, 127};
    case 0xD0: return {s.ChnAftMin, s.ChnAftMax, 0, 127};
    default: return {0, 127, 0, 127};
  }
}

// A wheel value -8192..8191 as the two 7-bit data bytes of a pitch wheel.
void StoreWheel(EvRec& e, int32_t v) {
  // Shifting to 0..16383 makes the split simple: 0 becomes 8192, stored as ByteB 0 and ByteC 64,
  // and 8191 becomes 127 and 127.
  const int32_t u = std::clamp(v, -8192, 8191) + 8192;
  e.ByteB = static_cast<uint8_t>(u & 0x7F);
  e.ByteC = static_cast<uint8_t>(u >> 7);
}

}  // namespace

// Source and target kinds together decide which value feeds which. Results collect in first,
// second and dur, which start as the event's own values, so whatever a case does not map is
// carried over.
void ReplaceEvent(EvRec& e, const FilterRec& s, const FilterRec& r) {
  const uint8_t source = e.EventType & 0xF0;
  const uint8_t target = ReplaceKind & 0xF0;
  // A single search channel takes the top of the replacement range: 2..2 onto 5..8 gives channel
  // 8.
  const int32_t channel =
      std::clamp(MapRange((e.EventType & 0x0F) + 1, s.MIDIChMin, s.MIDIChMax, r.MIDIChMin, r.MIDIChMax), 1, 16);
  const TTargetRanges t = TargetRanges(r, target);
  const TSourceRanges src = SourceRanges(s, source);
  const bool byteTarget = target == 0x90 || target == 0xA0 || target == 0xB0;
  const bool firstOnlyTarget = target == 0xC0 || target == 0xD0;
  int32_t first = e.ByteB;
  int32_t second = e.ByteC;
  int32_t dur = e.Dur;
  auto ontoFirst = [&](int32_t v, int32_t lo, int32_t hi) { first = MapRange(v, lo, hi, t.FirstMin, t.FirstMax); };
  auto ontoSecond = [&](int32_t v, int32_t lo, int32_t hi) {
    second = MapRange(v, lo, hi, t.SecondMin, t.SecondMax);
  };
  bool wheelDone = false;
  auto ontoWheel = [&](int32_t v, int32_t lo, int32_t hi) {
    // Writes both data bytes at once, so wheelDone must keep the common store at the end from
    // overwriting them with first and second.
    StoreWheel(e, MapRange(v, lo, hi, r.WheelMin, r.WheelMax));
    wheelDone = true;
  };
  switch (source) {
    case 0x90:
      if (target == 0xE0) {
        // Velocity drives the wheel and the pitch is dropped. With full ranges, velocity 64 gives
        // 64 * 129 - 8192 = 64.
        ontoWheel(e.ByteC, s.NoteVelMin, s.NoteVelMax);
      } else {
        ontoFirst(e.ByteB, src.FirstMin, src.FirstMax);
        ontoSecond(e.ByteC, src.SecondMin, src.SecondMax);
        dur = MapRange(e.Dur, s.NoteDurMin, s.NoteDurMax, t.DurMin, t.DurMax);
      }
      break;
    case 0xA0:
    case 0xB0:
      // Wheel and channel aftertouch have no key or controller number, so they take the value
      // byte. A patch target instead takes its number from the key or controller number.
      if (target == 0xE0)
        ontoWheel(e.ByteC, src.SecondMin, src.SecondMax);
      else if (target == 0xD0)
        ontoFirst(e.ByteC, src.SecondMin, src.SecondMax);
      else {
        ontoFirst(e.ByteB, src.FirstMin, src.FirstMax);
        ontoSecond(e.ByteC, src.SecondMin, src.SecondMax);
      }
      break;
    case 0xC0:
      if (target == 0xE0)
        ontoWheel(e.ByteB, src.FirstMin, src.FirstMax);
      else
        ontoFirst(e.ByteB, src.FirstMin, src.FirstMax);
      break;
    case 0xD0:
      if (target == 0xE0)
        ontoWheel(e.ByteB, src.FirstMin, src.FirstMax);
      else if (target == 0xA0 || target == 0xB0) {
        // The pressure becomes the second value. The source has no key or controller number, so
        // the lowest one of the replacement range is used, such as controller 7 for 7..10.
        ontoSecond(e.ByteB, src.FirstMin, src.FirstMax);
        first = t.FirstMin;
      } else
        ontoFirst(e.ByteB, src.FirstMin, src.FirstMax);
      break;
    case 0xE0: {
      const int32_t v = e.ByteC * 128 + e.ByteB - 8192;
      if (target == 0xE0)
        ontoWheel(v, s.WheelMin, s.WheelMax);
      else if (byteTarget) {
        // The wheel position becomes the velocity or value: centre 0 onto 0..127 is 63.504 and
        // gives 64. The number again comes from the bottom of the replacement range.
        second = MapRange(v, s.WheelMin, s.WheelMax, t.SecondMin, t.SecondMax);
        first = t.FirstMin;
      } else if (firstOnlyTarget)
        first = MapRange(v, s.WheelMin, s.WheelMax, t.FirstMin, t.FirstMax);
      break;
    }
    default: return;  // text, sysex and audio events are never rewritten
  }
  if (!wheelDone) {
    e.ByteB = ClampByte(first);
    e.ByteC = ClampByte(second);
  }
  e.Dur = static_cast<uint16_t>(std::clamp(dur, 0, 65535));
  // The kind and the zero-based channel are joined again: target 0xB0 on channel 3 gives 0xB2.
  e.EventType = static_cast<uint8_t>(target | (channel - 1));
}

int32_t ReplaceMatchingEvents(int32_t fromTick, int32_t thruTick) {
  if (!FilterVars.SearchFilter || !FilterVars.ReplaceFilter) return 0;
  // Must stay at function scope, so that it outlives the edits and the final chase that puts the
  // cursors back.
  TEngineOffLists engineOff;
  int32_t replaced = 0;
  // Places each track's cursor for fromTick, which lets the loop start there instead of at the
  // head of the list.
  ChaseAllTracks(fromTick);
  for (int slot = 1; slot <= kSongTrackCount; ++slot) {
    if (!IsTrackSelected(slot) || Song.TrackVars->EventCount[slot] == 0 || !Song.TrackEventHeads[slot] ||
        Song.TrackVars->TrackType[slot] != 1)
      continue;
    EvPntr e = Song.TrackEventCursors[slot];
    // A cursor still before fromTick means there is nothing to rewrite from that position, so the
    // track is skipped.
    if (!e || e->TimeStamp < fromTick) continue;
    for (;;) {
      // Both ends are inclusive. Stopping at the first later event relies on the track being in
      // time order.
      if (e->TimeStamp > thruTick) break;
      if (EventMatchesFilter(e, *FilterVars.SearchFilter)) {
        // Each event is visited once, so a rewritten event that would match the search again is
        // not rewritten twice.
        ReplaceEvent(*e, *FilterVars.SearchFilter, *FilterVars.ReplaceFilter);
        ++replaced;
      }
      // The tail is tested after it has been handled and before next is followed, so the walk ends
      // inside the track.
      if (e == Song.TrackEventTails[slot]) break;
      e = e->next;
    }
  }
  // The play cursors go back to the play position before the engine resumes.
  ChaseAllTracks(Song.TimeVars->CurrentTick.load());
  // Rewriting can change note durations, so the song end is brought up to date after all tracks
  // are done.
  UpdateSongEnd();
  return replaced;
}

}  // namespace vx

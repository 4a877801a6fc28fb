/*
 * Edits one track of the song, TrackNumber, as a piano roll with a controller lane below it, and
 * does the arithmetic between ticks, pixels, pitches and bars. Events live in a linked list per
 * track, ordered by time; the selection is a bit in ScoreBits of each event. A user edit takes its
 * undo level first, changes nodes through WriteAnEvt, InsertEvt or the delete methods, sorts again
 * if times moved, and ends in EditDone. Code that adds or removes nodes must also keep count,
 * head, tail and the position caches in step. SetUpNoteDispVars derives the view's figures from
 * zoom and scroll.
 */
#include "views/midi/piano_roll_core.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "audiowork/editing/audio_undo.h"
#include "core/dialog_globals.h"
#include "core/error_box_hook.h"
#include "core/message_catalogue.h"
#include "song/event_list.h"
#include "core/event_pool.h"
#include "song/play_position.h"
#include "song/meter_map.h"
#include "core/window_handles.h"
#include "views/midi/midi_view_hooks.h"
#include "editing/engine_suspension.h"
#include "editing/song_clipboard_release.h"
#include "editing/song_range_edits.h"
#include "editing/undo_history.h"
#include "editing/volume_nodes.h"
#include "core/flash_messages.h"
#include "engine/vxseq32.h"
#include "settings/main_options.h"
#include "settings/master_tuning.h"
#include "transport/position_displays.h"

namespace vx {

// Lengths in ticks at 120 ticks per quarter note; SetSnapIndex and InsertDurTicks scale them by
// PPQ() / 120. After the 0 for none they come in threes: dotted, plain, triplet, as in 180, 120,
// 80.
const int kDurationTable[kDurationCount] = {0,  720, 480, 320, 360, 240, 160, 180, 120, 80,
                                            90, 60,  40,  45,  30,  20,  23,  15,  10};

// The triplet is the third entry of each group of three in kDurationTable, so the index is a
// multiple of 3 and not 0.
bool DurationIsTriplet(int index) {
  switch (index) {
    case 3: case 6: case 9: case 12: case 15: case 18: return true;
    default: return false;
  }
}

std::string PianoRollUndoText(int id) {
  switch (id) {
    case kPnoUndoPitch: case kPnoUndoDuration: case kPnoUndoStartTime: case kPnoUndoInsertNote:
    case kPnoUndoDelete: case kPnoUndoLaneValue: case kPnoUndoLaneTime: case kPnoUndoLine:
    case kPnoUndoPencil: case kPnoUndoCut: case kPnoUndoPasteMerge: case kPnoUndoPasteReplace:
    case kPnoUndoReChannel:
      // From the catalogue, so that a language module names the level too.
      return PS(id);
    default: return {};
  }
}

std::string ControllerName(int n) {
  static const std::pair<int, const char*> kNames[] = {
      {0, "Bank Select MSB"},  {1, "Mod Wheel MSB"},   {2, "Breath Ctl MSB"},    {4, "Foot Ctl MSB"},
      {5, "Portamento Time MSB"}, {6, "Data Entry MSB"}, {7, "Main Volume MSB"}, {8, "Balance MSB"},
      {10, "Pan MSB"},         {11, "Expression MSB"},  {32, "Bank Select LSB"},  {33, "Mod Wheel LSB"},
      {34, "Breath Ctl LSB"},  {36, "Foot Control LSB"}, {37, "Portamento Time LSB"}, {38, "Data Entry LSB"},
      {39, "Main Volume LSB"}, {40, "Balance LSB"},     {42, "Pan LSB"},          {43, "Expression LSB"},
      {64, "Sustain Pedal"},   {65, "Portamento"},      {66, "Sostenuto"},        {67, "Soft Pedal"},
      {69, "Hold 2"},          {91, "Reverb Depth"},    {92, "Tremolo Depth"},    {93, "Chorus Depth"},
      {94, "Celeste Depth"},   {95, "Phaser Depth"},    {96, "Data Increment"},   {97, "Data Decrement"},
      {98, "Non-Registered Param LSB"}, {99, "Non-Registered Param MSB"}, {100, "Registered Param LSB"},
      {101, "Registered Param MSB"}, {120, "All Sounds Off"}, {121, "Reset All Controllers"}, {122, "Local Control"},
      {123, "All Notes Off"},  {124, "Omni Off"},       {125, "Omni On"},         {126, "Mono On"},
      {127, "Poly On"}};
  // The numbered ranges do not occur in kNames, so the table cannot overwrite them. 17 gives "17
  // General Purpose 2 MSB", and 3 stays "3 Undefined".
  std::string name = "Undefined";
  if (n >= 16 && n <= 19) name = "General Purpose " + std::to_string(n - 15) + " MSB";
  else if (n >= 48 && n <= 51) name = "General Purpose " + std::to_string(n - 47) + " LSB";
  else if (n >= 80 && n <= 83) name = "General Purpose " + std::to_string(n - 75);
  for (const auto& [k, text] : kNames)
    if (k == n) name = text;
  return std::to_string(n) + " " + name;
}

bool SetBitinWord(uint16_t& num, int bit, bool set) {
  num = set ? static_cast<uint16_t>(num | (1u << bit)) : static_cast<uint16_t>(num & ~(1u << bit));
  return set;
}

bool SetBitinLong(uint32_t& num, int bit, bool set) {
  num = set ? (num | (1u << bit)) : (num & ~(1u << bit));
  return set;
}

bool GetBit(uint32_t num, int bit) { return (num >> bit) & 1u; }

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int32_t RoundEven(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

namespace {

// Walks to position pos of slot trk, starting at the cached node when the
// cache belongs to the slot, its count is unchanged and pos is not behind it.
EvPntr Walk(EvPntr& cPtr, int32_t& cPos, int32_t& cTrk, int32_t& cNum, int32_t trk, int32_t pos) {
  // Slots run from 1 to kTrackSlotCount; the test must come before EventCount is indexed.
  if (trk < 1 || trk > kTrackSlotCount) return nullptr;
  const int32_t count = Song.TrackVars->EventCount[trk];
  if (count <= 0 || pos >= count || pos < 0 || !Song.TrackEventHeads[trk]) return nullptr;
  EvPntr e = Song.TrackEventHeads[trk];
  int32_t at = 0;
  // The list is singly linked, so a position behind the cached one has to start again at the head.
  // The count test cannot notice one insert paired with one delete, which is why InsertAnEvt and
  // DeleteAnEvt drop the caches themselves.
  if (cPtr && cTrk == trk && cNum == count && pos >= cPos) {
    e = cPtr;
    at = cPos;
  }
  while (e && at < pos) {
    e = e->next;
    ++at;
  }
  if (!e) return nullptr;
  // The cache is stored only after a successful walk, so a failed request leaves the former one
  // usable.
  cPtr = e;
  cPos = pos;
  cTrk = trk;
  cNum = count;
  return e;
}

}  // namespace

TPianoRollCore::TPianoRollCore() { ResetCaches(); }

// ---------------------------------------------------------------------------
// Event access

int32_t TPianoRollCore::EventCount() const { return Song.TrackVars->EventCount[TrackNumber]; }

// Must run whenever nodes are linked in or freed, since the cached pointers could otherwise refer
// to a freed node or to one whose position has shifted.
void TPianoRollCore::ResetCaches() {
  ReadEvRecentEvPtr = WriteEvRecentEvPtr = nullptr;
  ReadEvRecentEvPos = ReadEvRecentTrkNum = ReadEvRecentNumEvts = -1;
  WriteEvRecentEvPos = WriteEvRecentTrkNum = WriteEvRecentNumEvts = -1;
}

// Leaves ev untouched when the position does not exist, so callers pass in a cleared record. The
// copy includes the node's next pointer.
void TPianoRollCore::ReadAnEvt(int32_t trk, EvRec& ev, int32_t pos) {
  EvPntr e = Walk(ReadEvRecentEvPtr, ReadEvRecentEvPos, ReadEvRecentTrkNum, ReadEvRecentNumEvts, trk, pos);
  if (e) ev = *e;
}

// Writes channel events only: a status below 0x80 or from 0xF0 up is ignored without a report.
// SetSelected goes through here too, so such events never change their selection bit.
void TPianoRollCore::WriteAnEvt(int32_t trk, const EvRec& ev, int32_t pos) {
  if (ev.EventType < 0x80 || ev.EventType >= 0xF0) return;
  EvPntr e = Walk(WriteEvRecentEvPtr, WriteEvRecentEvPos, WriteEvRecentTrkNum, WriteEvRecentNumEvts, trk, pos);
  if (!e) return;
  // The fields are copied one by one so that the node keeps its own next pointer; assigning the
  // whole record would relink the list to whatever ev carried.
  e->EventType = ev.EventType;
  e->ByteB = ev.ByteB;
  e->ByteC = ev.ByteC;
  e->TimeStamp = ev.TimeStamp;
  e->Dur = ev.Dur;
  e->ScoreBits = ev.ScoreBits;
  PossiblySetEndTime(ev);
}

// Extends the song end, never shortens it. A note counts with its duration: with EndTick 1000, a
// note at 900 lasting 200 ends at 1100 and sets 1101, while one ending at 1000 changes nothing.
void TPianoRollCore::PossiblySetEndTime(const EvRec& ev) {
  int32_t end = ev.TimeStamp;
  if ((ev.EventType & 0xF0) == 0x90) end += ev.Dur;
  if (Song.TimeVars->EndTick < end) {
    Song.TimeVars->EndTick = end + 1;
    if (Song.TrackVars->LastUsedTrack < TrackNumber) Song.TrackVars->LastUsedTrack = static_cast<uint8_t>(TrackNumber);
    // The scroll range depends on EndTick. This call also resets the position caches, so a loop
    // that writes events should hold its own node pointer, as the loops here do.
    SetUpNoteDispVars();
  }
}

// Links a copy of ev in at pos without looking at its time; the caller picks a pos that keeps the
// order, as InsertEvt does. A pos of 0 or less means the front and one past the end means the
// back. If allocation fails nothing changes.
void TPianoRollCore::InsertAnEvt(int32_t trk, const EvRec& ev, int32_t pos) {
  if (trk < 1 || trk > kTrackSlotCount) return;
  EvPntr n = nullptr;
  AllocEvRec(n, kEvRecSize);
  if (!n) return;
  *n = ev;
  // The copy brought along the source's next pointer, which must not leak into this list.
  n->next = nullptr;
  const int32_t count = Song.TrackVars->EventCount[trk];
  EvPntr& head = Song.TrackEventHeads[trk];
  EvPntr& tail = Song.TrackEventTails[trk];
  if (!head || count <= 0) {
    head = tail = n;
  } else if (pos <= 0) {
    n->next = head;
    head = n;
  } else if (pos >= count) {
    tail->next = n;
    tail = n;
  } else {
    EvPntr prev = head;
    // Stops at the node before pos: for pos 3 it takes two steps from the head and ends on
    // position 2 counted from 1.
    for (int32_t i = 1; i < pos && prev->next; ++i) prev = prev->next;
    n->next = prev->next;
    prev->next = n;
    if (!n->next) tail = n;
  }
  Song.TrackVars->EventCount[trk] = count + 1;
  ++TotalEventCount;
  // The track has just received its first event and now counts as used; DeleteAnEvt undoes this
  // when the last event goes.
  if (count + 1 == 1) ++Song.TrackVars->UsedTrackCount;
  ResetCaches();
  PossiblySetEndTime(ev);
}

// Keeps the list in time order, with a new event placed after those of equal time. With events at
// 0, 100, 100 and 200, a new one at 100 goes to position 3.
void TPianoRollCore::InsertEvt(int32_t trk, const EvRec& ev) {
  // One walk finds the first event later than the new one.
  int32_t pos = 0;
  for (EvPntr e = Song.TrackEventHeads[trk]; e && pos < Song.TrackVars->EventCount[trk]; e = e->next, ++pos)
    if (e->TimeStamp > ev.TimeStamp) break;
  InsertAnEvt(trk, ev, pos);
}

// Unlinks and frees one node, keeping head, tail and the counts in step. The track's cursor is not
// touched here, so DeleteKeyPressed sets it anew with ChaseTrackCursor once its deletions are
// done.
void TPianoRollCore::DeleteAnEvt(int32_t trk, int32_t pos) {
  if (trk < 1 || trk > kTrackSlotCount) return;
  const int32_t count = Song.TrackVars->EventCount[trk];
  EvPntr& head = Song.TrackEventHeads[trk];
  EvPntr& tail = Song.TrackEventTails[trk];
  if (count <= 0 || !head || pos < 0 || pos >= count) return;
  EvPntr prev = nullptr, e = head;
  for (int32_t i = 0; i < pos && e; ++i) {
    prev = e;
    e = e->next;
  }
  if (!e) return;
  if (prev) prev->next = e->next;
  else head = e->next;
  // When the last node goes, its predecessor becomes the tail and must end the list.
  if (e == tail) {
    tail = prev;
    if (prev) prev->next = nullptr;
  }
  Song.TrackVars->EventCount[trk] = count - 1;
  --TotalEventCount;
  if (count - 1 < 1) {
    --Song.TrackVars->UsedTrackCount;
    head = tail = nullptr;
  }
  FreeEvRec(e);
  ResetCaches();
}

void TPianoRollCore::TimeSortTrack() {
  // Bidirectional exchange sort over the nodes' contents; equal times never
  // move, so the sort is stable. Works on a pointer array to stay linear per
  // pass at any list length.
  const int32_t count = EventCount();
  if (count < 2) return;
  std::vector<EvPntr> nodes;
  nodes.reserve(count);
  for (EvPntr e = Song.TrackEventHeads[TrackNumber]; e && static_cast<int32_t>(nodes.size()) < count; e = e->next)
    nodes.push_back(e);
  // The contents are exchanged but the links are put back, so the nodes stay where they are and
  // head, tail and the anchors of FirstEventReaching remain valid pointers to the same positions.
  auto swapContents = [](EvPntr a, EvPntr b) {
    EvRec t = *a;
    EvPntr an = a->next, bn = b->next;
    *a = *b;
    *b = t;
    a->next = an;
    b->next = bn;
  };
  // lo and hi bound the part that may still be out of order. Times 30, 10, 20 become 10, 20, 30 in
  // the upward pass; the downward pass then finds nothing to swap and ends the sort.
  int32_t lo = 0, hi = static_cast<int32_t>(nodes.size()) - 1;
  for (;;) {
    int32_t last = -1;
    for (int32_t i = lo; i < hi; ++i)
      if (nodes[i]->TimeStamp > nodes[i + 1]->TimeStamp) {
        swapContents(nodes[i], nodes[i + 1]);
        last = i + 1;
      }
    if (last < 0) break;
    // Nothing was swapped beyond the last exchange, so the part above it is already in order.
    hi = last;
    last = -1;
    for (int32_t i = hi; i > lo; --i)
      if (nodes[i - 1]->TimeStamp > nodes[i]->TimeStamp) {
        swapContents(nodes[i - 1], nodes[i]);
        last = i - 1;
      }
    if (last < 0) break;
    lo = last;
  }
  ResetCaches();
}

// Finds the first event that could still sound at tick, without walking the whole list. Dur holds
// 16 bits, so an event starting more than 65535 ticks earlier cannot reach tick. The result may
// still end before tick, so callers test that themselves. The list must be sorted by time.
EvPntr TPianoRollCore::FirstEventReaching(int32_t tick, int32_t* pos) const {
  constexpr int32_t kStride = 64;
  const int32_t trk = TrackNumber;
  if (pos) *pos = 0;
  if (trk < 1 || trk > kTrackSlotCount) return nullptr;
  const int32_t count = Song.TrackVars->EventCount[trk];
  EvPntr head = Song.TrackEventHeads[trk];
  if (count <= 0 || !head) return nullptr;
  TEventAnchors& a = anchors_;
  const uint64_t frees = EventPoolFreeCount();
  // The anchors are raw node pointers, one for every 64 events: 200 events give anchors at 0, 64,
  // 128 and 192. They are rebuilt when track, count, ends or the pool's free count differ, so that
  // no pointer is followed after nodes have been freed.
  if (a.Trk != trk || a.Count != count || a.Head != head || a.Tail != Song.TrackEventTails[trk] || a.Frees != frees) {
    a.Trk = trk;
    a.Count = count;
    a.Head = head;
    a.Tail = Song.TrackEventTails[trk];
    a.Frees = frees;
    a.Nodes.clear();
    int32_t i = 0;
    for (EvPntr e = head; e && i < count; e = e->next, ++i)
      if (i % kStride == 0) a.Nodes.push_back(e);
  }
  // In 64 bits, because a low tick minus 65535 may leave the 32-bit range. For tick 100000 the
  // search starts at 34465.
  const int64_t from = int64_t{tick} - 65535;
  // The last anchor before from; the first event at or after from follows it.
  auto it = std::lower_bound(a.Nodes.begin(), a.Nodes.end(), from,
                             [](EvPntr e, int64_t t) { return e->TimeStamp < t; });
  // lower_bound gives the first anchor at or after from, but events between it and the anchor
  // before may qualify too, so the walk starts one anchor earlier.
  const size_t k = it == a.Nodes.begin() ? 0 : static_cast<size_t>(it - a.Nodes.begin()) - 1;
  EvPntr e = a.Nodes[k];
  int32_t at = static_cast<int32_t>(k) * kStride;
  while (e && at < count && e->TimeStamp < from) {
    e = e->next;
    ++at;
  }
  if (pos) *pos = at;
  return at < count ? e : nullptr;
}

// EventViewChannel is -1 for every channel, otherwise 0 to 15 as in the low half of the status
// byte.
bool TPianoRollCore::EvFitsViewChannel(const EvRec& ev) const {
  if (ev.EventType < 0x80 || ev.EventType >= 0xF0) return false;
  return EventViewChannel == -1 || EventViewChannel == (ev.EventType & 0x0F);
}

// Must be called before the first change to the track, the selection included, so that the level
// holds the state to return to. Callers give up when it returns false.
bool TPianoRollCore::PnoRollSetUndo(int undoId) {
  UndoVars.GenericUndoText = PianoRollUndoText(undoId);
  // A refused level abandons the edit: an edit without its level could not be undone.
  if (!AddUndoLevel(kPianoRollUndoCommand, false, TrackNumber)) return false;
  // An audio track's level keeps copies of its regions too; without room for
  // them the user is told, and the edit goes on.
  const uint8_t type = Song.TrackVars->TrackType[TrackNumber];
  if ((type == 2 || type == 3) && !SaveAudioTrackUndo(TrackNumber))
    ShowErrorBox("Not enough disk space to undo", "");
  return true;
}

// Silences the note that is sounding and starts another. A negative newPitch just silences: it is
// stored, so the next call has nothing to switch off.
void TPianoRollCore::UpdateLiveNote(int32_t newPitch, int32_t newChan, int32_t newVel) {
  // Under the ASIO driver with soft-synth routing on, the default soft synth
  // of port 32 sounds every port that holds no synth of its own.
  const uint8_t port = Song.TrackVars->Port[TrackNumber];
  // A note-on with velocity 0 acts as a note-off in MIDI.
  if (LiveNotePitch >= 0 && LiveNoteChan >= 0)
    SendRoutedMessage(port, static_cast<uint8_t>(0x90 + LiveNoteChan), static_cast<uint8_t>(LiveNotePitch), 0, 3);
  LiveNotePitch = newPitch;
  LiveNoteChan = newChan;
  if (newPitch < 0) return;
  if (newChan < 0) LiveNoteChan = 0;
  SendRoutedMessage(port, static_cast<uint8_t>(0x90 + (LiveNoteChan & 15)), static_cast<uint8_t>(newPitch & 127),
                    static_cast<uint8_t>(std::clamp(newVel, 0, 127)), 3);
}

// ---------------------------------------------------------------------------
// Note edits

bool TPianoRollCore::IsCursorOverNote(TcursNoteInfo& info) const {
  // The caller fills in CurCursX and CurCursY; the other fields are written only on a hit. If
  // notes overlap under the cursor, the first in the list wins.
  const int32_t count = EventCount();
  int32_t i = 0;
  for (EvPntr e = FirstEventReaching(LeftSideTick, &i); e && i < count; e = e->next, ++i) {
    if ((e->EventType & 0xF0) != 0x90 || !EvFitsViewChannel(*e)) continue;
    if (e->TimeStamp + e->Dur < LeftSideTick) continue;
    // Events are in time order, so nothing later can be on screen either.
    if (e->TimeStamp > RightSideTick) return false;
    const int32_t y = PitchToVertPos(e->ByteB);
    if (y < 0) continue;
    const int32_t xs = TickToHorzPixel(e->TimeStamp), xe = TickToHorzPixel(static_cast<double>(e->TimeStamp) + e->Dur);
    if (info.CurCursX < xs || info.CurCursX > xe || info.CurCursY < y || info.CurCursY > y + VertPixelsPerNote) continue;
    info.Idx = i;
    info.Event = e;
    info.CurStamp = e->TimeStamp;
    info.Chan = e->EventType & 0x0F;
    info.CurPitch = e->ByteB;
    info.Vel = e->ByteC;
    info.CurDur = e->Dur;
    // The note is split into thirds by width. From x 10 to 40, a cursor below 20 is in region 1,
    // below 30 in region 2 and otherwise in region 3.
    const double w = (xe - xs) / 3.0;
    info.CursRegion = info.CurCursX < RoundEven(xs + w) ? 1 : info.CurCursX < RoundEven(xe - w) ? 2 : 3;
    return true;
  }
  return false;
}

// Passing nullptr clears the whole selection. Comparing nodes rather than contents keeps two
// identical events apart.
void TPianoRollCore::SelectOnly(EvPntr keep) {
  const int32_t count = EventCount();
  int32_t i = 0;
  for (EvPntr e = Song.TrackEventHeads[TrackNumber]; e && i < count; e = e->next, ++i)
    SetSelected(e, i, e == keep);
}

// The limits are inclusive. Bit 2 of mode makes the matching notes the whole selection, bit 8
// toggles them and bit 4 adds them; they are tried in that order, and with none of them set
// nothing changes.
void TPianoRollCore::SelectNotes(int32_t fromTick, int32_t toTick, int32_t loPitch, int32_t hiPitch, int32_t mode) {
  const int32_t count = EventCount();
  int32_t i = 0;
  for (EvPntr e = Song.TrackEventHeads[TrackNumber]; e && i < count; e = e->next, ++i) {
    const bool in = (e->EventType & 0xF0) == 0x90 && EvFitsViewChannel(*e) && e->TimeStamp >= fromTick &&
                    e->TimeStamp <= toTick && e->ByteB >= loPitch && e->ByteB <= hiPitch;
    if (mode & 2) SetSelected(e, i, in);
    else if (in && (mode & 8)) SetSelected(e, i, !IsSelected(*e));
    else if (in && (mode & 4)) SetSelected(e, i, true);
  }
}

void TPianoRollCore::SelectPitchRange(int32_t loPitch, int32_t hiPitch, int32_t mode) {
  // The full 32-bit range of ticks makes the time test pass for every note.
  SelectNotes(INT32_MIN, INT32_MAX, loPitch, hiPitch, mode);
}

// For the lane the fraction decides, not the returned value, because -1 is also a real pitch-bend
// value.
bool TPianoRollCore::IsRulerEvent(const EvRec& ev, bool lane) const {
  if (!lane) return (ev.EventType & 0xF0) == 0x90 && EvFitsViewChannel(ev);
  double f;
  IsAppropriateCtrl(ev, f);
  return f >= 0;
}

// pos must be the index of e in the list, because WriteAnEvt finds the node again by position.
// Returning early for an unchanged bit spares that walk.
void TPianoRollCore::SetSelected(EvPntr e, int32_t pos, bool selected) {
  if (IsSelected(*e) == selected) return;
  EvRec ev = *e;
  SetBitinLong(ev.ScoreBits, kPianoRollSelectBit, selected);
  WriteAnEvt(TrackNumber, ev, pos);
}

// Bit 8 of mode toggles; with other modes the event is added to the selection.
void TPianoRollCore::MarkSelected(EvPntr e, int32_t pos, int32_t mode) {
  SetSelected(e, pos, (mode & 8) ? !IsSelected(*e) : true);
}

// Selects by start time, both limits included. With bit 2 events outside the span lose their
// selection; otherwise they keep it.
void TPianoRollCore::SelectTimeSpan(int32_t fromTick, int32_t thruTick, int32_t mode, bool lane) {
  const int32_t count = EventCount();
  int32_t i = 0;
  for (EvPntr e = Song.TrackEventHeads[TrackNumber]; e && i < count; e = e->next, ++i) {
    const bool in = e->TimeStamp >= fromTick && e->TimeStamp <= thruTick && IsRulerEvent(*e, lane);
    if (mode & 2) SetSelected(e, i, in);
    else if (in) MarkSelected(e, i, mode);
  }
}

// Stretches the selection from the nearest selected event to tick. With selected events at 100 and
// 500, tick 400 is nearer to 500 and marks the events from 400 up to that one, while tick 200
// marks those from 100 through 200.
void TPianoRollCore::ExtendSelectionToTick(int32_t tick, int32_t mode, bool lane) {
  const int32_t count = EventCount();
  EvPntr before = nullptr, after = nullptr;
  int32_t beforePos = 0;
  int32_t i = 0;
  for (EvPntr e = Song.TrackEventHeads[TrackNumber]; e && i < count; e = e->next, ++i) {
    // The control ruler looks among the lane's events only, the note ruler among all.
    if (!IsSelected(*e) || (lane && !IsRulerEvent(*e, true))) continue;
    if (e->TimeStamp <= tick) {
      before = e;
      beforePos = i;
    }
    else if (!after) after = e;
  }
  // Distances are doubles, so large ticks cannot overflow. 1e300 stands for no event on that side;
  // with no selection both are equal and the method returns, as it does at the exact middle.
  const double dBefore = before ? double(tick) - before->TimeStamp : 1e300;
  const double dAfter = after ? double(after->TimeStamp) - tick : 1e300;
  if (dBefore == dAfter) return;
  i = 0;
  if (dAfter < dBefore) {
    // From the start of the list up to the following selected event.
    for (EvPntr e = Song.TrackEventHeads[TrackNumber]; e && e != after && i < count; e = e->next, ++i)
      if (e->TimeStamp >= tick && IsRulerEvent(*e, lane)) MarkSelected(e, i, mode);
    return;
  }
  // From the preceding selected event up to the first event past the click.
  i = beforePos;
  for (EvPntr e = before; e && i < count && e->TimeStamp <= tick; e = e->next, ++i)
    if (IsRulerEvent(*e, lane)) MarkSelected(e, i, mode);
}

// Also drops the selection of events the lane does not show.
void TPianoRollCore::SelectAllShownCtrls() {
  const int32_t count = EventCount();
  int32_t i = 0;
  for (EvPntr e = Song.TrackEventHeads[TrackNumber]; e && i < count; e = e->next, ++i)
    SetSelected(e, i, IsRulerEvent(*e, true));
}

void TPianoRollCore::UpdateTheOtherWindows() {
  const HWND chords = ChordSheetWindow();
  // A handle can outlive its window, hence the IsWindow test. SendMessage returns after the
  // receiver has handled the message, so the list must be consistent before this is called.
  for (HWND wnd : {chords, BarsWindowHandle, TracksWindowHandle})
    if (wnd != NullWindow && IsWindow(wnd)) SendMessage(wnd, WM_USER + 1, 0, 0);
  if (MainWindowHandle != NullWindow) SendMessage(MainWindowHandle, WM_USER + 10, 1, static_cast<LPARAM>(Handle));
}

// The common last step of an edit; call it when the list is sorted and linked, because it notifies
// other windows straight away.
void TPianoRollCore::EditDone() {
  Song.SongModified = true;
  UpdateTheOtherWindows();
}

// Adds a note with velocity 100 and leaves it as the sole selected event. The refusals come before
// the undo level, so a rejected click does not use one up.
bool TPianoRollCore::InsertNote(int32_t tick, int32_t pitch) {
  const uint8_t type = Song.TrackVars->TrackType[TrackNumber];
  if (type == 2 || type == 3) {
    ShowErrorBox(PS(2874), "");
    return false;
  }
  if (pitch < 0 || pitch > 127) return false;
  if (!PnoRollSetUndo(kPnoUndoInsertNote)) return false;
  EvRec ev{};
  ev.TimeStamp = std::max(0, tick);
  ev.EventType = static_cast<uint8_t>(0x90 + (EventInsertChannel & 15));
  ev.ByteB = static_cast<uint8_t>(pitch);
  ev.ByteC = 100;
  // Dur has 16 bits, and the table's entry 0 would give a note without length, so the range is 1
  // to 65535.
  ev.Dur = static_cast<uint16_t>(std::clamp(InsertDurTicks(), 1, 65535));
  SetBitinLong(ev.ScoreBits, kPianoRollSelectBit, true);
  const int32_t trackChan = Song.TrackVars->Channel[TrackNumber];
  // When every channel is shown, the preview sounds on the track's own channel if it has one:
  // Channel counts from 1, so 10 is sent as 9. Otherwise the insert channel is used.
  UpdateLiveNote(pitch, EventViewChannel == -1 && trackChan > 0 ? trackChan - 1 : EventInsertChannel, 100);
  // Clearing comes before the insert; afterwards it would take the new note's selection away too.
  SelectOnly(nullptr);
  InsertEvt(TrackNumber, ev);
  EditDone();
  return true;
}

// Sets From and Thru to the earliest and latest start of the selected events; note lengths are not
// added. Without a selection both values stay, but the other windows are still told.
void TPianoRollCore::SetFromThru() {
  int32_t from = -1, thru = -1;
  const int32_t count = EventCount();
  int32_t i = 0;
  for (EvPntr e = Song.TrackEventHeads[TrackNumber]; e && i < count; e = e->next, ++i) {
    if (e->EventType < 0x80 || e->EventType >= 0xF0 || !IsSelected(*e)) continue;
    if (from < 0 || e->TimeStamp < from) from = e->TimeStamp;
    thru = std::max(thru, e->TimeStamp);
  }
  if (from >= 0) {
    FromValue = from;
    ThruValue = thru;
    UpdateFromDisplay();
    UpdateThruDisplay();
  }
  UpdateTheOtherWindows();
}

namespace {

// Each selected note of the view, changed by f and written back through
// WriteAnEvt (which also moves the song end past a note's new end).
template <typename F>
void ForSelectedNotes(TPianoRollCore& roll, F f) {
  const int32_t count = roll.EventCount();
  int32_t i = 0;
  for (EvPntr e = Song.TrackEventHeads[roll.TrackNumber]; e && i < count; e = e->next, ++i)
    if ((e->EventType & 0xF0) == 0x90 && roll.EvFitsViewChannel(*e) && TPianoRollCore::IsSelected(*e)) {
      // The change is made on a copy because WriteAnEvt also updates the song end. Since e itself
      // stays linked, the loop can go on from it.
      EvRec ev = *e;
      f(ev);
      roll.WriteAnEvt(roll.TrackNumber, ev, i);
    }
}

}  // namespace

// An offset of 0 returns before an undo level is taken, here as in the other methods that shift
// the selection.
bool TPianoRollCore::TransposeSelected(int32_t offset) {
  if (offset == 0 || !PnoRollSetUndo(kPnoUndoPitch)) return false;
  ForSelectedNotes(*this, [&](EvRec& e) {
    // A pitch outside 0 to 127 is moved by octaves, so the note keeps its name: 126 raised by 5 is
    // 131 and becomes 119.
    int32_t p = e.ByteB + offset;
    while (p >= 128) p -= 12;
    while (p < 0) p += 12;
    e.ByteB = static_cast<uint8_t>(p);
  });
  EditDone();
  return true;
}

bool TPianoRollCore::ChangeSelectedDurations(int32_t offset) {
  if (offset == 0 || !PnoRollSetUndo(kPnoUndoDuration)) return false;
  ForSelectedNotes(*this, [&](EvRec& e) {
    const int32_t d = e.Dur + offset;
    // The shortest result is 10 ticks: 30 shortened by 25 would be 5 and becomes 10. The top is
    // the limit of the 16-bit field.
    e.Dur = static_cast<uint16_t>(d <= 9 ? 10 : std::min(d, 65535));
  });
  EditDone();
  return true;
}

bool TPianoRollCore::MoveSelected(int32_t offset) {
  if (offset == 0 || !PnoRollSetUndo(kPnoUndoStartTime)) return false;
  ForSelectedNotes(*this, [&](EvRec& e) {
    // Each note is stopped at 0 by itself, so spacing can shrink: notes at 50 and 100 moved by -80
    // land on 0 and 20.
    e.TimeStamp = std::max(0, e.TimeStamp + offset);
  });
  // Sorting waits until the loop is over. It exchanges contents between nodes, so during the loop
  // a note could be moved twice or missed.
  TimeSortTrack();
  EditDone();
  return true;
}

// Points the track's cursor at the first event not earlier than the current tick, or at the last
// event if all are earlier. An empty track gets nullptr. It is needed after nodes were freed or
// inserted, when the old cursor may no longer be right.
void TPianoRollCore::ChaseTrackCursor() {
  const int32_t tick = Song.TimeVars ? Song.TimeVars->CurrentTick.load() : 0;
  EvPntr e = Song.TrackVars->EventCount[TrackNumber] > 0 ? Song.TrackEventHeads[TrackNumber] : nullptr;
  const EvPntr last = Song.TrackEventTails[TrackNumber];
  while (e && e != last && e->TimeStamp < tick) e = e->next;
  Song.TrackEventCursors[TrackNumber] = e;
}

// Deletes every selected event, whatever its kind or channel. Cut and paste-replace pass false
// because they have already taken a level under their own name, so one undo brings everything
// back.
bool TPianoRollCore::DeleteKeyPressed(bool setDeleteUndoString) {
  if (setDeleteUndoString && !PnoRollSetUndo(kPnoUndoDelete)) return false;
  {
    // Runs while the song plays too: the engine waits while nodes are freed
    // and gets the track pointers back afterwards.
    TEngineOffLists engineOff;
    int32_t pos = 0;
    while (pos < EventCount()) {
      EvRec ev{};
      ReadAnEvt(TrackNumber, ev, pos);
      // After a deletion the next event slides into pos, so pos advances only when the event is
      // kept.
      if (IsSelected(ev)) DeleteAnEvt(TrackNumber, pos);
      else ++pos;
    }
    ChaseTrackCursor();
  }
  EditDone();
  return true;
}

// ---------------------------------------------------------------------------
// Selection, clipboard and re-channel

namespace {

bool IsChannelEvent(const EvRec& e) { return e.EventType >= 0x80 && e.EventType < 0xF0; }

// The paste-replace kind of a channel event: the controller number for
// controllers, 120 + status / 16 for the others.
int ReplaceKind(const EvRec& e) { return (e.EventType & 0xF0) == 0xB0 ? e.ByteB : 120 + (e.EventType >> 4); }

}  // namespace

// Converts the track's channel, counted from 1, to the 0 to 15 of a status byte; a track without a
// channel gives 0.
int32_t TPianoRollCore::TrackChannel0() const {
  const int32_t c = Song.TrackVars->Channel[TrackNumber];
  return c > 0 ? c - 1 : 0;
}

// Takes notes, controllers and other channel events of the shown channel, and deselects the rest.
void TPianoRollCore::SelectAllEvents() {
  const int32_t count = EventCount();
  int32_t i = 0;
  for (EvPntr e = Song.TrackEventHeads[TrackNumber]; e && i < count; e = e->next, ++i)
    SetSelected(e, i, IsChannelEvent(*e) && EvFitsViewChannel(*e));
}

void TPianoRollCore::SelectAllNotes() {
  const int32_t count = EventCount();
  int32_t i = 0;
  for (EvPntr e = Song.TrackEventHeads[TrackNumber]; e && i < count; e = e->next, ++i)
    SetSelected(e, i, (e->EventType & 0xF0) == 0x90 && EvFitsViewChannel(*e));
}

// Replaces the clipboard with copies of the selected channel events, in the slot with this track's
// number. Times are stored relative to the first selected event, so events at 480 and 600 become 0
// and 120, and a paste adds the play position.
bool TPianoRollCore::CopySelectedItems() {
  if ((Song.Switches && Song.Switches->ClockRunning.load()) || EventCount() <= 0) return false;
  EmptyWholeSongClipboard();
  const int32_t slot = TrackNumber;
  UndoVars.UndoLevelTrackKinds[0][slot] = 1;
  int32_t base = -1;
  const int32_t count = EventCount();
  int32_t i = 0;
  for (EvPntr e = Song.TrackEventHeads[slot]; e && i < count; e = e->next, ++i) {
    if (!IsSelected(*e)) continue;
    if (base < 0) base = e->TimeStamp;
    if (!IsChannelEvent(*e)) continue;
    EvPntr c = nullptr;
    AllocEvRec(c, kEvRecSize);
    if (!c) break;
    *c = *e;
    c->next = nullptr;
    // Copies are stored unselected; PasteClipboardEvents sets the bit again on what it inserts.
    SetBitinLong(c->ScoreBits, kPianoRollSelectBit, false);
    c->TimeStamp = std::max(0, e->TimeStamp - base);
    if (!SongClipboard.First[slot]) SongClipboard.First[slot] = c;
    else SongClipboard.Last[slot]->next = c;
    SongClipboard.Last[slot] = SongClipboard.Cursor[slot] = c;
    ++ClipboardEventCount;
  }
  if (SongClipboard.First[slot]) ClipboardLastTrack = std::max(ClipboardLastTrack, slot);
  Song.SongModified = true;
  if (SongClipboardHooks.PublishSongClipboard) SongClipboardHooks.PublishSongClipboard(!SongClipboardIsEmpty());
  return true;
}

bool TPianoRollCore::CutSelectedItems() {
  // Where Copy refuses (clock running, empty track) the cut does nothing:
  // no event may be deleted without reaching the clipboard.
  if ((Song.Switches && Song.Switches->ClockRunning.load()) || EventCount() <= 0) return false;
  // The level is taken while the events are still there, and DeleteKeyPressed is told not to add a
  // second one.
  if (!PnoRollSetUndo(kPnoUndoCut)) return false;
  CopySelectedItems();
  return DeleteKeyPressed(false);
}

namespace {

// Every channel event of clipboard slots 1..48, in slot order.
template <typename F>
void ForClipboardEvents(F f) {
  // The walk ends at Last instead of waiting for a null pointer, so a link beyond the slot's last
  // node is not followed.
  for (int s = 1; s <= kSongTrackCount; ++s)
    for (EvPntr e = SongClipboard.First[s]; e; e = e == SongClipboard.Last[s] ? nullptr : e->next)
      if (IsChannelEvent(*e)) f(*e);
}

}  // namespace

// Inserts the clipboard at tick at, merged by time and selected. The callers have taken the undo
// level and dealt with the old selection. The cursor is set again while the engine is still held
// off the lists.
void TPianoRollCore::PasteClipboardEvents(int32_t at) {
  {
    TEngineOffLists engineOff;
    ForClipboardEvents([&](const EvRec& c) {
      EvRec ev = c;
      ev.next = nullptr;
      // The sum is made in 64 bits and then capped at kMaxSongTick, so a late paste position
      // cannot wrap to a negative time.
      ev.TimeStamp = static_cast<int32_t>(std::min<int64_t>(int64_t{c.TimeStamp} + at, kMaxSongTick));
      // With one channel in view the events move to the insert channel; with all channels shown
      // they keep their own.
      if (EventViewChannel >= 0) ev.EventType = static_cast<uint8_t>((ev.EventType & 0xF0) | (EventInsertChannel & 15));
      SetBitinLong(ev.ScoreBits, kPianoRollSelectBit, true);
      InsertEvt(TrackNumber, ev);
    });
    ChaseTrackCursor();
  }
  UpdateSongEnd();
  RecountMidiTracks();
  EditDone();
}

bool TPianoRollCore::PasteMerge() {
  if (ClipboardEventCount == 0) return false;
  if (!PnoRollSetUndo(kPnoUndoPasteMerge)) return false;
  const int32_t at = CurrentPlayTick();
  // Clears the old selection so that just the pasted events end up selected.
  SelectOnly(nullptr);
  PasteClipboardEvents(at);
  return true;
}

// Removes from the pasted stretch the kinds of events that the clipboard brings, then merges it
// in. A clipboard holding just controller 7 for one channel leaves the notes and the other
// controllers there alone.
bool TPianoRollCore::PasteReplace() {
  if (ClipboardEventCount == 0) return false;
  if (!PnoRollSetUndo(kPnoUndoPasteReplace)) return false;
  const int32_t at = CurrentPlayTick();
  // The second index is ReplaceKind: 0 to 127 for controller numbers, then 128 for status 0x80 up
  // to 134 for 0xE0, with notes at 129.
  bool marked[16][136] = {};
  int32_t span = 0;
  for (int s = 1; s <= kSongTrackCount; ++s)
    for (EvPntr e = SongClipboard.First[s]; e; e = e == SongClipboard.Last[s] ? nullptr : e->next) {
      span = e->TimeStamp;
      if (!IsChannelEvent(*e)) continue;
      // The channel is chosen the same way as in PasteClipboardEvents, so the table describes the
      // events as they will be inserted.
      const int chan = EventViewChannel >= 0 ? (EventInsertChannel & 15) : (e->EventType & 15);
      marked[chan][ReplaceKind(*e)] = true;
    }
  const int64_t end = int64_t{at} + span;
  const int32_t count = EventCount();
  int32_t i = 0;
  // The selection bit serves as the mark for deletion. It is written for each event, so an earlier
  // selection outside the replaced kinds is cleared and survives the delete.
  for (EvPntr e = Song.TrackEventHeads[TrackNumber]; e && i < count; e = e->next, ++i)
    SetSelected(e, i,
                IsChannelEvent(*e) && e->TimeStamp >= at && e->TimeStamp <= end &&
                    marked[e->EventType & 15][ReplaceKind(*e)]);
  DeleteKeyPressed(false);
  PasteClipboardEvents(at);
  return true;
}

// A negative newChan moves every channel event of the track to the track's own channel; otherwise
// the selected ones go to newChan. Just the low half of the status changes, so no sorting is
// needed.
bool TPianoRollCore::RechannelEvents(int32_t newChan) {
  if (!PnoRollSetUndo(kPnoUndoReChannel)) return false;
  {
    TEngineOffLists engineOff;
    const uint8_t chan = static_cast<uint8_t>((newChan < 0 ? TrackChannel0() : newChan) & 15);
    const int32_t count = EventCount();
    int32_t i = 0;
    for (EvPntr e = Song.TrackEventHeads[TrackNumber]; e && i < count; e = e->next, ++i)
      if (IsChannelEvent(*e) && (newChan < 0 || IsSelected(*e))) {
        EvRec ev = *e;
        ev.EventType = static_cast<uint8_t>((e->EventType & 0xF0) | chan);
        WriteAnEvt(TrackNumber, ev, i);
      }
  }
  ResetCaches();
  EditDone();
  return true;
}

// ---------------------------------------------------------------------------
// The velocity lane

uint8_t TPianoRollCore::DispStatus() const {
  // Indexed by DispType: note velocity, controller, program change, channel pressure and pitch
  // bend.
  static const uint8_t kStatus[5] = {0x90, 0xB0, 0xC0, 0xD0, 0xE0};
  return kStatus[std::clamp(DispType, 0, 4)];
}

// Gives the value the lane shows for ev and its height as a fraction of the lane. An event that
// does not belong there yields -1 for both. Test fraction < 0 for a miss, because a bend of -1
// returns -1 as well, with a fraction just under 0.5.
int32_t TPianoRollCore::IsAppropriateCtrl(const EvRec& ev, double& fraction) const {
  fraction = -1;
  if (!EvFitsViewChannel(ev) || (ev.EventType & 0xF0) != DispStatus()) return -1;
  int32_t v;
  switch (DispType) {
    case 0: v = ev.ByteC; break;
    case 1:
      if (ev.ByteB != CtrlType) return -1;
      v = ev.ByteC;
      break;
    case 2: case 3: v = ev.ByteB; break;
    default:
      // The two data bytes form a 14-bit number with ByteB as the low part; subtracting 8192 puts
      // the centre at 0.
      v = ev.ByteB + 128 * ev.ByteC - 8192;
      fraction = (v + 8192) / 16384.0;
      return v;
  }
  fraction = v / 128.0;
  return v;
}

// Stores a lane value in the byte or bytes that IsAppropriateCtrl reads, limited to the kind's
// range. Velocity stops at 1, as a note-on with velocity 0 would be a note-off.
void TPianoRollCore::ChangeCtrl(EvRec& ev, int32_t value) const {
  double f;
  // The second test lets a bend whose present value is -1 through, which the first alone would
  // take for a miss.
  if (IsAppropriateCtrl(ev, f) == -1 && !(DispType == 4 && f >= 0)) return;
  switch (DispType) {
    case 0: ev.ByteC = static_cast<uint8_t>(std::clamp(value, 1, 127)); break;
    case 1: ev.ByteC = static_cast<uint8_t>(std::clamp(value, 0, 127)); break;
    case 2: case 3: ev.ByteB = static_cast<uint8_t>(std::clamp(value, 0, 127)); break;
    default: {
      // Undoes the offset and splits by 128: 1000 gives 9192, stored as ByteC 71 and ByteB 104.
      const int32_t v = std::clamp(value, -8192, 8191) + 8192;
      ev.ByteC = static_cast<uint8_t>(v / 128);
      ev.ByteB = static_cast<uint8_t>(v % 128);
    }
  }
}

// The lane's top is fraction 1 and its bottom, CtrlBot, is 0. With CtrlBot 100, y 25 gives 0.75:
// value 95, or 4095 for pitch bend. A lane without height gives a resting value instead of
// dividing by zero.
int32_t TPianoRollCore::CtrlPBVertToVal(int32_t y, double& fraction) const {
  if (CtrlBot <= 0) {
    fraction = 0;
    return DispType == 4 ? 0 : 1;
  }
  y = std::clamp(y, 0, CtrlBot);
  fraction = 1 - static_cast<double>(y) / CtrlBot;
  if (DispType == 4) {
    // Two pixels either side of the centre count as exactly 0, so that a bend can be returned to
    // rest by hand.
    if (std::abs(y - CtrlCenter) <= 2) {
      fraction = 0.5;
      return 0;
    }
    return RoundEven(fraction * 16383 - 8192);
  }
  int32_t v = RoundEven(fraction * 127);
  // Velocity 0 is not offered, so the bottom of the lane means 1.
  if (DispType == 0 && v == 0) {
    v = 1;
    fraction = 0;
  }
  return v;
}

// Uses the same scale as the fraction of IsAppropriateCtrl, with the top at y 0: value 64 in a
// lane with CtrlBot 100 is drawn at 50.
int32_t TPianoRollCore::CtrlValToVert(int32_t value) const {
  const double f = DispType == 4 ? (value + 8192) / 16384.0 : value / 128.0;
  return RoundEven(CtrlBot - CtrlBot * f);
}

// Removes the lane's events from fromTick through thruTick in one pass and returns how many went.
// It takes no undo level, so callers do that first. prev trails the last kept node, so
// neighbouring deletions relink correctly.
int32_t TPianoRollCore::DeleteTimeRangeOfCtrlEvents(int32_t fromTick, int32_t thruTick) {
  const int32_t trk = TrackNumber;
  EvPntr prev = nullptr, e = Song.TrackEventHeads[trk];
  int32_t freed = 0, count = Song.TrackVars->EventCount[trk];
  for (int32_t i = 0; e && i < count; ++i) {
    EvPntr next = e->next;
    double f;
    if (e->EventType >= 0x80 && e->EventType < 0xF0 && e->TimeStamp >= fromTick && e->TimeStamp <= thruTick &&
        IsAppropriateCtrl(*e, f) != -1) {
      if (prev) prev->next = next;
      else Song.TrackEventHeads[trk] = next;
      if (e == Song.TrackEventTails[trk]) {
        Song.TrackEventTails[trk] = prev;
        if (prev) prev->next = nullptr;
      }
      // The cursor must leave the node before it is freed.
      if (Song.TrackEventCursors[trk] == e) Song.TrackEventCursors[trk] = next;
      FreeEvRec(e);
      ++freed;
      --TotalEventCount;
    } else {
      prev = e;
    }
    e = next;
  }
  if (freed == 0) return 0;
  // The count is corrected once after the loop; inside it the old count is the limit, since i also
  // counts freed nodes.
  Song.TrackVars->EventCount[trk] = count - freed;
  if (count - freed < 1) {
    --Song.TrackVars->UsedTrackCount;
    Song.TrackEventHeads[trk] = Song.TrackEventTails[trk] = Song.TrackEventCursors[trk] = nullptr;
  }
  ResetCaches();
  Song.SongModified = true;
  UpdateTheOtherWindows();
  return freed;
}

// Adds one selected event of the shown kind at tick. It takes no undo level; LineTool and
// PencilRelease have done so.
void TPianoRollCore::InsertCtrlEvent(int32_t tick, int32_t value) {
  EvRec ev{};
  ev.EventType = static_cast<uint8_t>(DispStatus() + (EventInsertChannel & 15));
  ev.ByteB = DispType == 1 ? static_cast<uint8_t>(CtrlType & 127) : 0;
  ev.TimeStamp = std::max(0, tick);
  ev.ScoreBits = 1u << kPianoRollSelectBit;
  // ChangeCtrl stores a value only in an event that IsAppropriateCtrl accepts, so status, channel
  // and controller number must be filled in before this call.
  ChangeCtrl(ev, value);
  InsertEvt(TrackNumber, ev);
}

// Draws a straight line of values from vs at t0 to ve at t1. In the velocity lane it changes the
// notes already there; in the others it replaces the events in the range with a thinned ramp.
bool TPianoRollCore::LineTool(double t0, double t1, int32_t vs, int32_t ve) {
  // A line drawn from right to left is turned round with its values, so the code below can rely on
  // t0 <= t1.
  if (t1 < t0) {
    std::swap(t0, t1);
    std::swap(vs, ve);
  }
  if (!PnoRollSetUndo(kPnoUndoLine)) return false;
  const int32_t L = RoundEven(t1 - t0);
  const int32_t from = RoundEven(t0), to = RoundEven(t1);
  if (DispType == 0) {
    // L is the divisor of the interpolation; a line without width changes no velocity.
    if (L != 0) {
      const int32_t count = EventCount();
      int32_t i = 0;
      for (EvPntr e = Song.TrackEventHeads[TrackNumber]; e && i < count; e = e->next, ++i) {
        if ((e->EventType & 0xF0) != 0x90 || !EvFitsViewChannel(*e)) continue;
        if (e->TimeStamp < from || e->TimeStamp > to) continue;
        // From 20 at tick 0 to 100 at tick 480, a note at 240 gets 60.
        const int32_t v = RoundEven(vs + static_cast<double>(ve - vs) * (e->TimeStamp - t0) / L);
        EvRec ev = *e;
        ev.ByteC = static_cast<uint8_t>(std::clamp(v, 1, 127));
        WriteAnEvt(TrackNumber, ev, i);
      }
    }
    EditDone();
    return true;
  }
  if (L == 0) {
    InsertCtrlEvent(from, vs);
  } else {
    DeleteTimeRangeOfCtrlEvents(from, to);
    // Thinning: one event a value step, at least 10 ticks apart.
    const int32_t dv = ve - vs;
    // o is the number of ticks per unit of value. A flat line has no slope to divide by, so it
    // takes 10 with a step of 0.
    const double o = dv == 0 ? 10 : std::abs(static_cast<double>(L) / dv);
    double tStep, vStep;
    // Gentle slope: over 480 ticks a change of 24 gives o = 20, hence one unit every 20 ticks.
    if (o >= 10) {
      tStep = o;
      vStep = dv > 0 ? 1 : dv < 0 ? -1 : 0;
    } else if (L > 9) {
      // Steep slope: over 480 ticks a change of 96 gives o = 5, so events stay 10 ticks apart and
      // the value moves by 2 each time.
      tStep = 10;
      vStep = dv > 0 ? 10 / o : -10 / o;
    } else {
      // Too short for two spaced events: the loop writes the start and the code after it the end.
      tStep = L;
      vStep = dv;
    }
    bool any = false;
    int32_t last = 0;
    double v = vs;
    for (double t = t0; t < t1; t += tStep, v += vStep) {
      const int32_t value = RoundEven(v);
      // Repeated values after rounding add nothing, so a flat line leaves a single event at its
      // start.
      if (any && value == last) continue;
      InsertCtrlEvent(RoundEven(t), value);
      last = value;
      any = true;
    }
    // The loop stops short of t1, so the end value is written here unless the last event already
    // holds it.
    if (!any || ve != last) InsertCtrlEvent(to, ve);
    ConvertVolumeEventsToNodes(TrackNumber, from, to);
    if (DispType == 1 && CtrlType == 7)
      ShowFlashMessage(1000, "You inserted volume events.  These have been converted to nodes automatically.  The best "
                             "method for volume change entry is in the Tracks Window by expanding the track vertically "
                             "and then entering volume changes as nodes.");
  }
  EditDone();
  return true;
}

// Finds the lane event under the cursor, allowing one pixel either side. The search goes on after
// a hit, so of several bars at that spot the last in the list wins. Without a hit the region is 1.
bool TPianoRollCore::IsCursorOverCtrl(TcursCtrlInfo& info) const {
  info.CursRegion = 1;
  double p;
  CtrlPBVertToVal(info.CurCursY, p);
  bool seen = false, hit = false;
  const int32_t count = EventCount();
  int32_t i = 0;
  for (EvPntr e = FirstEventReaching(LeftSideTick, &i); e && i < count; e = e->next, ++i) {
    double v;
    const int32_t value = IsAppropriateCtrl(*e, v);
    // FirstEventReaching starts up to 65535 ticks before the left edge to catch long notes; in the
    // lane just the start counts, so earlier events are skipped.
    if (v < 0 || e->TimeStamp < LeftSideTick) continue;
    const int32_t x = TickToHorzPixel(e->TimeStamp);
    // Events are in time order, so the search can stop past the cursor. Once a candidate was seen
    // at the cursor or left of it, one a pixel to the right no longer competes.
    if (x > info.CurCursX + 1 || (seen && x > info.CurCursX)) break;
    if (x < info.CurCursX - 1) continue;
    seen = true;
    int32_t region;
    // A bend bar grows from the middle of the lane, not from the bottom. Region 2 is the half next
    // to the value and 3 the half next to the base: for v 0.9 the border is 0.7, so p 0.8 is
    // region 2 and 0.6 is region 3.
    if (DispType == 4 && v >= 0.5) {
      if (p < 0.5 || p > v) continue;
      region = p < (v + 0.5) / 2 ? 3 : 2;
    } else if (DispType == 4) {
      if (p < v || p >= 0.5) continue;
      region = p <= v + (0.5 - v) / 2 ? 2 : 3;
    } else {
      if (p > v) continue;
      region = p < v / 2 ? 3 : 2;
    }
    hit = true;
    info.Idx = i;
    info.Event = e;
    info.Chan = e->EventType & 0x0F;
    info.CtrlValue = value;
    info.VertFraction = v;
    info.CursRegion = region;
    info.CurStamp = e->TimeStamp;
  }
  return hit;
}

// Adds offset to each selected value of the lane; ChangeCtrl stops it at the ends of the range. f
// is tested rather than v, so that a bend of -1 is changed too.
bool TPianoRollCore::ChangeSelectedCtrlValues(int32_t offset) {
  if (offset == 0 || !PnoRollSetUndo(kPnoUndoLaneValue)) return false;
  const int32_t count = EventCount();
  int32_t i = 0;
  for (EvPntr e = Song.TrackEventHeads[TrackNumber]; e && i < count; e = e->next, ++i) {
    double f;
    const int32_t v = IsAppropriateCtrl(*e, f);
    if (f >= 0 && IsSelected(*e)) {
      EvRec ev = *e;
      ChangeCtrl(ev, v + offset);
      WriteAnEvt(TrackNumber, ev, i);
    }
  }
  EditDone();
  return true;
}

// The counterpart of MoveSelected for the lane's events. Times stop at 0, and the list is sorted
// after the loop, since sorting exchanges contents between nodes.
bool TPianoRollCore::MoveSelectedCtrls(int32_t offset) {
  if (offset == 0 || !PnoRollSetUndo(kPnoUndoLaneTime)) return false;
  const int32_t count = EventCount();
  int32_t i = 0;
  for (EvPntr e = Song.TrackEventHeads[TrackNumber]; e && i < count; e = e->next, ++i) {
    double f;
    IsAppropriateCtrl(*e, f);
    if (f >= 0 && IsSelected(*e)) {
      EvRec ev = *e;
      ev.TimeStamp = std::max(0, e->TimeStamp + offset);
      WriteAnEvt(TrackNumber, ev, i);
    }
  }
  TimeSortTrack();
  EditDone();
  return true;
}

// Begins a pencil stroke with one entry per pixel column, holding the drawn y or -1 for untouched.
// PencilTo fills in further columns and PencilRelease turns them into events.
void TPianoRollCore::StartPencil(int32_t x, int32_t y) {
  PencilYAry.assign(static_cast<size_t>(std::max(1, CtrlRight + 1)), -1);
  if (x >= 0 && x < static_cast<int32_t>(PencilYAry.size())) PencilYAry[static_cast<size_t>(x)] = std::clamp(y, 0, CtrlBot);
}

void TPianoRollCore::PencilTo(int32_t fromX, int32_t fromY, int32_t x, int32_t y) {
  // Columns outside the lane are not drawn: the array is exactly as wide.
  const int32_t n = static_cast<int32_t>(PencilYAry.size());
  const int32_t lo = std::min(fromX, x), hi = std::max(fromX, x);
  for (int32_t c = std::max(lo, 0); c <= std::min(hi, n - 1); ++c) {
    // Mouse moves can skip columns, so those between are interpolated: from (10, 40) to (20, 60),
    // column 15 gets 50. A purely vertical move takes the new y, which avoids dividing by zero.
    const double f = hi == lo ? 1 : static_cast<double>(c - fromX) / (x - fromX);
    PencilYAry[static_cast<size_t>(c)] = std::clamp(RoundEven(fromY + (y - fromY) * f), 0, CtrlBot);
  }
}

// Turns the drawn columns into velocities or lane events and empties the array. With nothing drawn
// it returns before an undo level is taken.
bool TPianoRollCore::PencilRelease() {
  int32_t first = -1, last = -1;
  for (int32_t c = 0; c < static_cast<int32_t>(PencilYAry.size()); ++c)
    if (PencilYAry[static_cast<size_t>(c)] >= 0) {
      if (first < 0) first = c;
      last = c;
    }
  if (first < 0 || !PnoRollSetUndo(kPnoUndoPencil)) return false;
  const int32_t t0 = HorzPixelToTick(first, false), t1 = HorzPixelToTick(last, false);
  // Looks up the drawn value at a tick by way of its pixel column; false for a column the stroke
  // did not touch.
  auto valueAt = [this](int32_t tick, int32_t& value) {
    const int32_t c = TickToHorzPixel(tick);
    if (c < 0 || c >= static_cast<int32_t>(PencilYAry.size()) || PencilYAry[static_cast<size_t>(c)] < 0) return false;
    double f;
    value = CtrlPBVertToVal(PencilYAry[static_cast<size_t>(c)], f);
    return true;
  };
  if (DispType == 0) {
    const int32_t count = EventCount();
    int32_t i = 0, v;
    for (EvPntr e = Song.TrackEventHeads[TrackNumber]; e && i < count; e = e->next, ++i)
      if ((e->EventType & 0xF0) == 0x90 && EvFitsViewChannel(*e) && e->TimeStamp >= t0 && e->TimeStamp <= t1 &&
          valueAt(e->TimeStamp, v)) {
        EvRec ev = *e;
        ev.ByteC = static_cast<uint8_t>(std::clamp(v, 1, 127));
        WriteAnEvt(TrackNumber, ev, i);
      }
  } else {
    DeleteTimeRangeOfCtrlEvents(t0, t1);
    bool any = false;
    int32_t lastValue = 0, v;
    // Samples the stroke every 10 ticks and also exactly at its end: 100 to 125 gives 100, 110,
    // 120 and 125. A value equal to the last one inserted is left out.
    for (int32_t t = t0;; t = std::min(t + 10, t1)) {
      if (valueAt(t, v) && (!any || v != lastValue)) {
        InsertCtrlEvent(t, v);
        lastValue = v;
        any = true;
      }
      // The test stands after the insert so that t1 itself is sampled; std::min has already
      // brought t there.
      if (t >= t1) break;
    }
  }
  PencilYAry.assign(PencilYAry.size(), -1);
  EditDone();
  return true;
}

// ---------------------------------------------------------------------------
// View arithmetic

int32_t TPianoRollCore::PPQ() { return Song.TempoVars && Song.TempoVars->PPQ > 0 ? Song.TempoVars->PPQ : 120; }

// The top row is VertTopNote and pitches fall downwards: with top note 84 and 8 pixels a note, y
// 20 gives 82. Below the keyboard it stays at 0.
int32_t TPianoRollCore::VertPosToPitch(int32_t vertPos) const {
  if (VertPixelsPerNote <= 0) return VertTopNote;
  return std::max(0, VertTopNote - vertPos / VertPixelsPerNote);
}

// Gives the upper edge of the note's row, or -1 for a pitch that is scrolled out of view;
// IsCursorOverNote skips notes on that sign.
int32_t TPianoRollCore::PitchToVertPos(int32_t pitch) const {
  if (pitch > VertTopNote || pitch < VertBotNote) return -1;
  return (VertTopNote - pitch) * VertPixelsPerNote;
}

// With adjustForSnap the tick goes to the nearest grid line, counted from tick 0. On a grid of
// 120, tick 170 becomes 120, while 180 and 190 become 240.
int32_t TPianoRollCore::HorzPixelToTick(double horzPos, bool adjustForSnap) const {
  int32_t t = RoundEven(LeftSideTick + horzPos * TicksPerPixel);
  if (adjustForSnap && Snapval > 0) {
    const int32_t m = t % Snapval;
    t -= m;
    if (m >= HalfSnapVal) t += Snapval;
  }
  return t;
}

int32_t TPianoRollCore::TickToHorzPixel(double tick) const { return RoundEven((tick - LeftSideTick) * PixelsPerTick); }

// Goes through ticks and back because the grid lies in ticks, not in pixels.
int32_t TPianoRollCore::AdjustXForSnap(int32_t x) const {
  if (Snapval <= 0) return x;
  return TickToHorzPixel(HorzPixelToTick(x, true));
}

void TPianoRollCore::SetSnapIndex(int32_t index) {
  SnapIndex = std::clamp(index, 0, kDurationCount - 1);
  // Scaled from 120 to the song's resolution: at 480 ticks per quarter the entry 120 becomes 480.
  // Snapval depends on PPQ(), so the index has to be set again if the resolution changes. Entry 0
  // switches snapping off.
  Snapval = kDurationTable[SnapIndex] * PPQ() / 120;
  HalfSnapVal = RoundEven(Snapval / 2.0);
  F4StyleIsStraight = SnapIndex != 12;  // only eighth triplets divide beats in three
}

int32_t TPianoRollCore::InsertDurTicks() const {
  return kDurationTable[std::clamp(InsertDurIndex, 0, kDurationCount - 1)] * PPQ() / 120;
}

namespace {

// Fills the meter that the bar arithmetic uses, 4/4 from measure 1 at tick 0 when there is none.
// Zero numerators and denominators become 4 and a beat has at least one tick, because both lengths
// are divisors later on.
void FillMeter(MeterVarsRec& v, const MeterRec* m) {
  if (!m) {
    v = {4, 4, 1, 0, TPianoRollCore::PPQ()};
    return;
  }
  v.Numerator = m->Numerator ? m->Numerator : 4;
  v.Denominator = m->Denominator ? m->Denominator : 4;
  v.MeasureOffset = m->Measure;
  v.MeterOffset = m->Time;
  // Ticks per beat follow the denominator: at 120 ticks per quarter an eighth-note beat has 60.
  v.TicksperBeat = static_cast<int32_t>(4.0 / v.Denominator * TPianoRollCore::PPQ());
  if (v.TicksperBeat <= 0) v.TicksperBeat = 1;
}

}  // namespace

// Takes the last meter change at or before searchTick, so the list must be ordered by time. A tick
// before the first change uses that first one.
void TPianoRollCore::LChaseMeter(int32_t searchTick) {
  const MeterRec* m = MeterHead;
  while (m && m->next && searchTick >= m->next->Time) m = m->next;
  FillMeter(LMeVars, m);
}

void TPianoRollCore::LChaseMeterMeasure(int32_t measure) {
  const MeterRec* m = MeterHead;
  while (m && m->next && measure >= m->next->Measure) m = m->next;
  FillMeter(LMeVars, m);
}

// Splits the distance from the governing meter change into bars, beats and ticks; bars and beats
// count from 1. In 4/4 from measure 1 at 120 ticks a beat, tick 1000 is two whole bars of 480 plus
// 40, hence bar 3, beat 1, tick 40.
void TPianoRollCore::TickToBarBeatTick(int32_t inTick, int32_t& bar, int32_t& tick, int32_t& beat) {
  LChaseMeter(inTick);
  const int32_t d = inTick - LMeVars.MeterOffset;
  const int32_t L = LMeVars.Numerator * LMeVars.TicksperBeat;
  bar = d / L + LMeVars.MeasureOffset;
  beat = (d - (bar - LMeVars.MeasureOffset) * L) / LMeVars.TicksperBeat + 1;
  tick = d - (beat - 1) * LMeVars.TicksperBeat - (bar - LMeVars.MeasureOffset) * L;
}

// The reverse of TickToBarBeatTick: bar 3, beat 1, tick 40 gives 2 * 480 + 40 = 1000 in that
// meter. The beat is held within the bar, and a beat of 0 or less means the first.
int32_t TPianoRollCore::BarBeatTickToTick(int32_t inBar, int32_t inBeat, int32_t tick) {
  LChaseMeterMeasure(inBar);
  const int32_t L = LMeVars.Numerator * LMeVars.TicksperBeat;
  const int32_t beatIndex = inBeat > 0 ? std::min<int32_t>(inBeat, LMeVars.Numerator) - 1 : 0;
  // The limit is the length of the bar, not of the beat, so a tick count may run on into later
  // beats.
  tick = std::clamp(tick, 0, L - 1);
  return tick + L * (inBar - LMeVars.MeasureOffset) + LMeVars.MeterOffset + beatIndex * LMeVars.TicksperBeat;
}

std::string TPianoRollCore::TickToBarBeatTickStr(int32_t inTick) {
  int32_t bar, tick, beat;
  TickToBarBeatTick(inTick, bar, tick, beat);
  // The offset alters the printed bar number only; the conversion itself works without it.
  bar += MainOptions.GetSmallInt(MainOpt::BarNumberOffset);
  return std::to_string(bar) + ":" + std::to_string(beat) + ":" + std::to_string(tick);
}

// Recomputes what follows from the zoom, the left and top edges, the pane size and the song
// length. Call it after changing one of these, since drawing and hit tests rely on the derived
// values.
void TPianoRollCore::SetUpNoteDispVars() {
  ResetCaches();
  if (TicksPerPixel <= 0) TicksPerPixel = 1;
  // TicksPerPixel is the master value and PixelsPerTick its reciprocal, so a zoom set through
  // PixelsPerTick alone would be lost here.
  PixelsPerTick = 1 / TicksPerPixel;
  HorzTicksPerScreen = TicksPerPixel * HorzTickPixelsPerScreen;
  RightSideTick = LeftSideTick + HorzTicksPerScreen;
  VertNotesPerScreen = VertPixelsPerNote > 0 ? VertNotePixelsPerScreen / VertPixelsPerNote : 0;
  VertBotNote = std::max(0, VertTopNote - VertNotesPerScreen);
  SongLenTicks = Song.TimeVars ? Song.TimeVars->EndTick : 0;
  HorzScrollMax = SongLenTicks;
  // A page step is 3840 halved until it fits the screen: 1000 visible ticks give 960, and a small
  // step of 60.
  int32_t large = 3840;
  while (large > 1 && large > HorzTicksPerScreen) large /= 2;
  HorzLargeChange = large;
  HorzSmallChange = large > 15 ? large / 16 : 1;
  VertScrollMax = std::max(1, 127 - VertNotesPerScreen);
  if (VertTopNote < VertNotesPerScreen) VertTopNote = std::min(127, VertNotesPerScreen);
  VertScrollPos = 127 - VertTopNote;
  DisplayVarsChanged();
}

// Scrolls horizontally; the scroll bar position is the left tick itself, so both are set together.
void TPianoRollCore::SetLeftSideTick(int32_t tick) {
  LeftSideTick = std::max(0, tick);
  HorzScrollPos = LeftSideTick;
  SetUpNoteDispVars();
}

bool TPianoRollCore::HorzZoomOut() {
  const double next = TicksPerPixel * 2;
  // The limit is 16 ticks a pixel at 120 ticks per quarter and grows with the resolution, to 64 at
  // 480. HorzZoomIn stops in the same way at a 256th of that.
  if (next > PPQ() * 16.0 / 120) return false;
  TicksPerPixel = next;
  SetUpNoteDispVars();
  return true;
}

bool TPianoRollCore::HorzZoomIn() {
  const double next = TicksPerPixel / 2;
  if (next < PPQ() * 0.0625 / 120) return false;
  TicksPerPixel = next;
  SetUpNoteDispVars();
  return true;
}

bool TPianoRollCore::VertZoomIn() {
  if (VertPixelsPerNote >= 20) return false;
  // Steps of 2 keep a row height odd or even as it was. From the odd heights that SelZoom sets,
  // the range is 5 to 21; from even ones it is 6 to 20.
  VertPixelsPerNote += 2;
  AdjustVertNoteScrollForNewTrack();
  return true;
}

bool TPianoRollCore::VertZoomOut() {
  if (VertPixelsPerNote <= 6) return false;
  VertPixelsPerNote -= 2;
  AdjustVertNoteScrollForNewTrack();
  return true;
}

// Centres the track's notes vertically, counting every channel, not just the shown one. The first
// SetUpNoteDispVars supplies VertNotesPerScreen for the current row height, the last one passes
// the new top note on.
void TPianoRollCore::AdjustVertNoteScrollForNewTrack() {
  SetUpNoteDispVars();
  int lo = 128, hi = -1;
  const int32_t count = EventCount();
  int32_t i = 0;
  for (EvPntr e = Song.TrackEventHeads[TrackNumber]; e && i < count; e = e->next, ++i)
    if ((e->EventType & 0xF0) == 0x90) {
      lo = std::min<int>(lo, e->ByteB);
      hi = std::max<int>(hi, e->ByteB);
    }
  if (hi >= 0 && lo != hi) {
    const int32_t n = hi - lo + 1;
    // Spare rows are split above and below: notes from 60 to 71 with 40 rows visible give 71 + 14
    // = 85 as the top.
    VertTopNote = hi + (VertNotesPerScreen - n) / 2;
    VertBotNote = VertTopNote - VertNotesPerScreen;
    if (VertBotNote < 0) {
      VertBotNote = 0;
      VertTopNote = std::min(127, VertNotesPerScreen);
    }
    VertTopNote = std::min(127, VertTopNote);
  }
  SetUpNoteDispVars();
}

// Fits the view to the selected events of the shown channel: in time from the first start to the
// latest end, in pitch from the selected notes. A selection with no extent in one direction leaves
// that direction as it was.
void TPianoRollCore::SelZoom() {
  int32_t first = -1, last = -1;
  int lo = 128, hi = -1;
  const int32_t count = EventCount();
  int32_t i = 0;
  for (EvPntr e = Song.TrackEventHeads[TrackNumber]; e && i < count; e = e->next, ++i) {
    if (!EvFitsViewChannel(*e) || !IsSelected(*e)) continue;
    if (first < 0) first = e->TimeStamp;
    last = std::max(last, e->TimeStamp + (((e->EventType & 0xF0) == 0x90) ? e->Dur : 0));
    if ((e->EventType & 0xF0) == 0x90) {
      lo = std::min<int>(lo, e->ByteB);
      hi = std::max<int>(hi, e->ByteB);
    }
  }
  if (first < 0) return;
  if (last > first) {
    LeftSideTick = first;
    HorzScrollPos = first;
    PixelsPerTick = HorzTickPixelsPerScreen / static_cast<double>(last - first);
    if (PixelsPerTick <= 0) PixelsPerTick = 1;
    // TicksPerPixel has to be set as well, because SetUpNoteDispVars derives PixelsPerTick from
    // it.
    TicksPerPixel = 1 / PixelsPerTick;
  }
  if (hi >= 0 && lo != hi) {
    const int32_t span = hi - lo + 1;
    int32_t px = std::clamp(RoundEven(static_cast<double>(VertNotePixelsPerScreen) / span), 5, 21);
    // Row heights are made odd: 300 pixels for 24 pitches is 12.5, rounded to 12 and raised to 13.
    if (px % 2 == 0) px += 1;
    VertPixelsPerNote = std::min(px, 21);
    VertNotesPerScreen = VertNotePixelsPerScreen / VertPixelsPerNote;
    VertTopNote = std::min(127, hi + (VertNotesPerScreen - span) / 2);
  }
  SetUpNoteDispVars();
}

void TPianoRollCore::SetInitialZoom(int32_t timeLineWidth) {
  const int32_t w = timeLineWidth - 2 > 0 ? timeLineWidth - 2 : 1;
  // Shows 16 quarter notes across the width: at 120 ticks a quarter and a timeLineWidth of 642
  // this is 1920 / 640 = 3 ticks a pixel.
  TicksPerPixel = PPQ() * 16.0 / w;
  SetUpNoteDispVars();
}

}  // namespace vx

/*
 * Merges the shown tracks' event lists into one time-ordered, numbered sequence and keeps a page
 * of it as text rows. A cursor holds the next event of each track, TakeNext picks the earliest,
 * and FillFrom turns the picks into Rows; fills by tick and by ordinal differ only in how they
 * place the cursor. Fills by ordinal rely on TotalEvents, so Recount must come first after a data
 * change. Typed and nudged edits write into the event in place after opening an undo level. When
 * one reports TimeChanged, the caller must go on to MoveRetimedEvent, because the track may be out
 * of order until then.
 */
#include "views/midi/event_list_core.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "audiowork/editing/audio_undo.h"
#include "song/event_list.h"
#include "song/event_text_lines.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "song/text_pool.h"
#include "core/typed_input.h"
#include "song/event_payload.h"
#include "core/memory.h"
#include "settings/sysex_data.h"
#include "editing/undo_history.h"
#include "song/marker_time_text.h"
#include "song/meter_map.h"
#include "song/tempo_map.h"
#include "engine/vxseq32.h"
#include "settings/main_options.h"

namespace vx {

bool ShowEventMs = false;

namespace {

// Upper limit for both typed and nudged times.
constexpr int32_t kMaxEventTick = 16777215;

// CommitCell, Nudge and DeleteEventAt refuse to work while this is true. Missing Switches count as
// a stopped clock.
bool ClockRunning() { return Song.Switches && Song.Switches->ClockRunning.load(); }
// A track's walk ends at its recorded tail, so the tail's own next pointer is not read.
EvPntr Following(int track, EvPntr e) { return e == Song.TrackEventTails[track] ? nullptr : e->next; }
// Only these types carry a channel in the low four bits, so the channel cell must not touch types
// from 0xF0 up.
bool IsChannelMessage(const EvRec* e) { return e->EventType >= 0x80 && e->EventType <= 0xEF; }
uint8_t Kind(const EvRec* e) { return e->EventType & 0xF0; }
// A note taken out of its track stops sounding: its velocity-0 copy goes
// out on the track's port.
void SilenceRemovedNote(const EvRec* e, int track) {
  if ((e->EventType & 0xF0) != 0x90) return;
  // The copy keeps the event in the track unchanged. In MIDI a note-on with velocity 0 acts as a
  // note-off.
  EvRec off = *e;
  off.next = nullptr;
  off.ByteC = 0;
  ForegroundSendMidiEvent(&off, false, track, MainOptions.GetByte(MainOpt::AudioDriver));
}

// Brings v into lo..hi by going round. The second "+ span" is needed because % keeps the sign in
// C++: Wrap(0, 1, 16) gives -1, then 15, and so 16; Wrap(17, 1, 16) gives 1.
int Wrap(int v, int lo, int hi) {
  const int span = hi - lo + 1;
  return lo + (((v - lo) % span) + span) % span;
}

}  // namespace

void SaveEventListRecovery() {
  if (UndoHooks.SaveRecoverySong) UndoHooks.SaveRecoverySong();
}

// The global choice is read once here; changing it later leaves this list's ShowMS as it is.
TEventListCore::TEventListCore() : ShowMS(ShowEventMs) {}

// A number outside 1..48 shows all tracks. The counts are renewed but the page is not, so a fill
// has to follow.
void TEventListCore::ShowTrack(int track) {
  chasedValid_ = false;  // the lists may change: the next fill walks from the start
  std::fill(std::begin(Selected), std::end(Selected), false);
  if (track >= 1 && track <= kSongTrackCount) {
    Selected[track] = true;
    NumSelected = 1;
    LastSelected = track;
  } else {
    for (int t = 1; t <= kSongTrackCount; ++t) Selected[t] = true;
    NumSelected = kSongTrackCount;
    LastSelected = kSongTrackCount;
  }
  Recount();
}

void TEventListCore::ShowSelectedTracks() {
  chasedValid_ = false;  // the lists may change: the next fill walks from the start
  std::fill(std::begin(Selected), std::end(Selected), false);
  NumSelected = 0;
  for (int t = 1; t <= kSongTrackCount; ++t)
    if (IsTrackSelected(t) || (Song.TrackVars && Song.TrackVars->CurrentTrack == t)) {
      Selected[t] = true;
      ++NumSelected;
      // Ends as the highest shown track number, since the loop runs upwards.
      LastSelected = t;
    }
  // Falls back to track 1 rather than passing 0 on, because ShowTrack would take 0 as all tracks.
  if (NumSelected == 0) ShowTrack(Song.TrackVars && Song.TrackVars->CurrentTrack >= 1 ? Song.TrackVars->CurrentTrack : 1);
  Recount();
}

void TEventListCore::Recount() {
  chasedValid_ = false;  // the lists may change: the next fill walks from the start
  TotalEvents = 0;
  EndTime = 0;
  for (int t = 1; t <= kSongTrackCount; ++t) {
    // The check for a head also protects the tail access below, as an empty track has no last
    // event to read.
    if (!Selected[t] || !Song.TrackEventHeads[t]) continue;
    TotalEvents += Song.TrackVars->EventCount[t];
    // Taking the tail's time as the latest relies on each track being kept in time order.
    EndTime = std::max(EndTime, Song.TrackEventTails[t]->TimeStamp);
  }
}

// Sets only the limit; the rows themselves change at the next fill. At least one row is kept, so a
// fill always leaves an event or the end row in Rows[0].
void TEventListCore::SetPageRows(int rows) { MaxEvents = std::clamp(rows, 1, kEventPageRows); }

// Walks each shown track from its head to its first event at or after tick. The skipped events
// give the ordinal: 3 before tick in one track and 5 in another make the first row number 9.
void TEventListCore::StartAt(TCursor& c, int32_t tick, int32_t& firstOrdinal) const {
  int32_t before = 0;
  for (int t = 1; t <= kSongTrackCount; ++t) {
    c.Next[t] = nullptr;
    c.Before[t] = 0;
    if (!Selected[t]) continue;
    for (EvPntr e = Song.TrackEventHeads[t]; e; e = Following(t, e)) {
      if (e->TimeStamp >= tick) {
        c.Next[t] = e;
        break;
      }
      ++c.Before[t];
    }
    before += c.Before[t];
  }
  firstOrdinal = before + 1;
}

// Continues the counts already in the cursor, so only events between the old and the new tick are
// walked. The cursor must have been placed at an earlier or equal tick on unchanged lists.
void TEventListCore::ChaseForward(TCursor& c, int32_t tick, int32_t& firstOrdinal) const {
  int32_t before = 0;
  for (int t = 1; t <= kSongTrackCount; ++t) {
    if (!Selected[t]) continue;
    while (c.Next[t] && c.Next[t]->TimeStamp < tick) {
      ++c.Before[t];
      c.Next[t] = Following(t, c.Next[t]);
    }
    before += c.Before[t];
  }
  firstOrdinal = before + 1;
}

void TEventListCore::FillForwardAtTime(int32_t tick) {
  if (!chasedValid_ || tick < lastChasedTime_) {
    FillAtTime(tick);
    return;
  }
  // Works on a copy because FillFrom uses up its cursor, while chased_ has to stay at tick and not
  // at the end of the page.
  TCursor c = chased_;
  int32_t first = 1;
  ChaseForward(c, tick, first);
  chased_ = c;
  lastChasedTime_ = tick;
  Choice = 1;
  FillFrom(c, first);
}

EvPntr TEventListCore::TakeNext(TCursor& c, int& track) const {
  EvPntr best = nullptr;
  track = 0;
  for (int t = 1; t <= kSongTrackCount; ++t) {
    EvPntr e = c.Next[t];
    // The strict comparison lets the lower track number win at equal times. Every fill depends on
    // this fixed order, or ordinals would name different events from one fill to the next.
    if (e && (!best || e->TimeStamp < best->TimeStamp)) {
      best = e;
      track = t;
    }
  }
  if (best) c.Next[track] = Following(track, best);
  return best;
}

void TEventListCore::FormatRow(TEventRow& r) const {
  for (auto& c : r.Cells) c.clear();
  r.Line.clear();
  if (!r.Event) {
    // The end row has an ordinal but no event and gets the end text; unused rows have ordinal 0
    // and stay blank.
    if (r.Ordinal > 0) {
      r.Line = PS(1686);
      r.Cells[4] = PS(1686);
    }
    return;
  }
  EventToListLine(r.Event, r.TrackNumber, r.Line);
  // The last two cells are filled only with ShowMS on, so a change of ShowMS needs Reformat to
  // show.
  for (int k = 0; k < (ShowMS ? 10 : 8); ++k) EventToTextLine(r.Event, r.TrackNumber, k, r.Cells[k]);
}

// Takes events from the cursor until the page is full or the tracks run out; in the latter case
// one end row closes the page and MaxUsed is MaxValid + 1. Otherwise the two are equal. Choice is
// kept where it still fits, and Now becomes the time of the first event, so callers wanting
// another Now must set it afterwards.
void TEventListCore::FillFrom(TCursor& c, int32_t ordinal) {
  LastCurrentLocation = -1;
  for (auto& r : Rows) r = TEventRow();
  MaxUsed = MaxValid = 0;
  for (int i = 0; i < MaxEvents; ++i) {
    int track = 0;
    EvPntr e = TakeNext(c, track);
    TEventRow& r = Rows[i];
    MaxUsed = i + 1;
    if (!e) {
      r.Ordinal = TotalEvents + 1;
      FormatRow(r);
      break;
    }
    r.TrackNumber = static_cast<uint8_t>(track);
    r.Event = e;
    r.Ordinal = ordinal++;
    MaxValid = i + 1;
    FormatRow(r);
  }
  Choice = std::clamp(Choice, 1, std::max(1, MaxUsed));
  if (Rows[0].Event) Now = Rows[0].Event->TimeStamp;
  // The list's millisecond column converts through the tempo map itself;
  // the song's tempo and meter stay chased to the song position, which the
  // main window shows.
}

void TEventListCore::FillAtTime(int32_t tick) {
  TCursor c;
  int32_t first = 1;
  StartAt(c, tick, first);
  // Saved before FillFrom moves c on through the page.
  chased_ = c;
  chasedValid_ = true;
  lastChasedTime_ = tick;
  Choice = 1;
  FillFrom(c, first);
}

void TEventListCore::FillAtOrdinal(int32_t ordinal) {
  ordinal = std::clamp(ordinal, 1, TotalEvents + 1);
  TCursor c;
  int32_t first = 1;
  // No event lies before INT32_MIN, so every shown track starts at its head. The loop below then
  // takes and drops ordinal - 1 events, which makes a fill far down a long song a long walk.
  StartAt(c, INT32_MIN, first);
  int track = 0;
  for (int32_t k = 1; k < ordinal; ++k) TakeNext(c, track);
  FillFrom(c, ordinal);
}

void TEventListCore::Rebuild() {
  chasedValid_ = false;  // the lists may change: the next fill walks from the start
  // Read before the refill clears the rows. If events were deleted, FillAtOrdinal clamps it to the
  // new end.
  const int32_t first = Rows[0].Ordinal > 0 ? Rows[0].Ordinal : 1;
  Recount();
  FillAtOrdinal(first);
}

void TEventListCore::Reformat() {
  for (int i = 0; i < MaxUsed; ++i) FormatRow(Rows[i]);
}

bool TEventListCore::ScrollDown() {
  // Stops once the end row has come into view, so the list does not scroll past it.
  if (MaxUsed < MaxEvents || !Rows[MaxEvents - 1].Event) return false;
  FillAtOrdinal(Rows[0].Ordinal + 1);
  return true;
}

bool TEventListCore::ScrollUp() {
  if (Rows[0].Ordinal <= 1) {
    Choice = 1;
    return false;
  }
  FillAtOrdinal(Rows[0].Ordinal - 1);
  return true;
}

void TEventListCore::PageDown() {
  const int32_t first = std::max(Rows[0].Ordinal, 1);
  // The first ordinal that puts the end row on the last line: with 100 events and 7 rows it is 95,
  // giving rows 95 to 101. A page already beyond that stays where it is.
  const int32_t last = std::max(first, TotalEvents - MaxEvents + 2);
  FillAtOrdinal(std::min(first + MaxEvents, last));
}

void TEventListCore::PageUp() { FillAtOrdinal(std::max(1, Rows[0].Ordinal - MaxEvents)); }

void TEventListCore::EndOfList() {
  // Refills only if the end row is not on the page yet; then the selection goes to the last used
  // row.
  if (MaxUsed == MaxEvents && Rows[MaxEvents - 1].Event) FillAtOrdinal(std::max(1, TotalEvents - MaxEvents + 2));
  Choice = MaxUsed;
}

void TEventListCore::Home() {
  Now = 0;
  Choice = 1;
  FillAtOrdinal(1);
  // Set again because the fill has put the first event's time into Now.
  Now = 0;
}

void TEventListCore::ThumbTo(int position) {
  const int32_t n = TotalEvents - MaxEvents + 1;
  int32_t target = static_cast<int32_t>(std::lround(static_cast<double>(position) / kEventScrollRange * n));
  // The bottom of the scroll range must also show the end row, which takes one step more. With 100
  // events and 7 rows, n is 94, so position 30000 gives 95 and position 15000 gives 47.
  if (target == n) target = n + 1;
  FillAtOrdinal(std::max(1, target));
}

int TEventListCore::ScrollPosition() const {
  if (TotalEvents <= MaxEvents || Rows[0].Ordinal <= 0) return 0;
  // The clamp is needed at the end of the list: with 100 events and 7 rows, first ordinal 95 gives
  // 94 / 93, which is held at 1.
  const double f = std::clamp(static_cast<double>(Rows[0].Ordinal - 1) / (TotalEvents - MaxEvents), 0.0, 1.0);
  return static_cast<int>(std::lround(kEventScrollRange * f));
}

void TEventListCore::MoveDown() {
  if (Choice < MaxUsed) {
    ++Choice;
    return;
  }
  if (ScrollDown()) Choice = MaxEvents;
}

bool TEventListCore::UpdateLocation(int32_t tick) {
  Now = tick;
  // Only the end row is shown, or nothing yet. A refill helps only if an event at or after Now
  // exists.
  if (MaxValid == 0) {
    if (Now <= EndTime) {
      FillAtTime(Now);
      return true;
    }
    return false;
  }
  const EvPntr sel = SelectedEvent();
  if (sel && sel->TimeStamp == Now) return false;
  // After a refill for tick 500 whose first event lies at 700, tick 600 still belongs to the page.
  // Measured from the first row's 700 it would look like a step backwards and cause another full
  // walk.
  const int32_t start = LastCurrentLocation == -1 ? Rows[0].Event->TimeStamp : LastCurrentLocation;
  if (start <= Now && Now <= Rows[MaxValid - 1].Event->TimeStamp) {
    for (int i = 0; i < MaxValid; ++i)
      if (Rows[i].Event->TimeStamp >= Now) {
        const bool moved = Choice != i + 1;
        Choice = i + 1;
        return moved;
      }
    return false;
  }
  // Backwards from the page: every track is walked from its first event;
  // forwards (playing on): from where the last fill left off.
  if (start >= Now) FillAtTime(Now);
  else FillForwardAtTime(Now);
  // The fill has reset both values, Now to the first row's time and LastCurrentLocation to -1, so
  // they are set after it.
  Now = tick;
  LastCurrentLocation = tick;
  return true;
}

// Null on the end row as well as on an unfilled page, so callers must check it.
EvPntr TEventListCore::SelectedEvent() const {
  return Choice >= 1 && Choice <= MaxUsed ? Rows[Choice - 1].Event : nullptr;
}

int TEventListCore::SelectedTrack() const {
  return Choice >= 1 && Choice <= MaxUsed && Rows[Choice - 1].Event ? Rows[Choice - 1].TrackNumber : 0;
}

bool TEventListCore::AudioTrack(int track) const {
  return Song.TrackVars && track >= 1 && (Song.TrackVars->TrackType[track] == 2 || Song.TrackVars->TrackType[track] == 3);
}

bool TEventListCore::OpenUndo(int track) {
  if (!AddUndoLevel(kUndoEventLevelEdit, false, track)) return false;
  // The level's own save holds MIDI tracks only.
  if (AudioTrack(track) && !(SaveAudioTrackUndo(track) && SaveAudioTrackUndo(track + kSongTrackCount))) {
    // The level was already added when copying the audio track failed, so it is taken back instead
    // of being left incomplete.
    if (AudioUndoHooks.TakeBackFailedLevel) AudioUndoHooks.TakeBackFailedLevel();
    return false;
  }
  return true;
}

// Parses the text into a copy, compares that with the event, and only then opens the undo level
// and writes back. Text that does not parse or is out of range leaves the copy as it was and so
// ends as Nothing; LastError is set just for some refusals.
TEventEdit TEventListCore::CommitCell(int row, int col, const std::string& text) {
  chasedValid_ = false;  // the lists may change: the next fill walks from the start
  LastError.clear();
  if (ClockRunning() || row < 0 || row >= MaxUsed || !Rows[row].Event) return TEventEdit::Nothing;
  const int track = Rows[row].TrackNumber;
  EvPntr e = Rows[row].Event;
  if (AudioTrack(track) && Kind(e) != 0xB0) return TEventEdit::Nothing;
  // The edited values go to a copy first, so that a text that changes
  // nothing opens no undo level.
  EvRec v = *e;
  int32_t err = 0;
  std::string poolText;
  bool textChange = false;
  std::vector<uint8_t> sysexBytes;
  bool sysexChange = false;
  switch (col) {
    case 2: {
      if (AudioTrack(track)) {
        LastError = PS(1681);
        return TEventEdit::Nothing;
      }
      const int32_t t = ParseTimeText(text);
      if (t >= 0 && t != e->TimeStamp) v.TimeStamp = std::min(t, kMaxEventTick);
      break;
    }
    case 3:
      if (IsChannelMessage(e)) {
        const int32_t ch = ParseIntInRangeEx(text, 1, 16, err, 0);
        // The cell counts channels from 1 and the event from 0: typing 5 on a 0x90 event gives
        // 0x94.
        if (err == 0) v.EventType = static_cast<uint8_t>((e->EventType & 0xF0) | (ch - 1));
      }
      break;
    case 5:
      if (Kind(e) == 0x90 || Kind(e) == 0xA0) {
        std::string name = text;
        const int32_t n = ParseNoteName(name);
        if (n >= 0 && n <= 127) v.ByteB = static_cast<uint8_t>(n);
      } else if (Kind(e) == 0xE0) {
        const int32_t b = ParseIntInRangeEx(text, -8192, 8191, err, 0);
        if (err == 0) {
          // The bend is shifted to 0..16383 and split into two 7-bit halves, high in ByteC and low
          // in ByteB. Typing 0 gives 8192, stored as 64 and 0.
          v.ByteC = static_cast<uint8_t>((b + 8192) / 128);
          v.ByteB = static_cast<uint8_t>((b + 8192) % 128);
        }
      } else if (e->EventType == kSysexEventType) {
        if (ReadSysexHexText(text, sysexBytes) != 0) {
          LastError = "Invalid Sysex Data";
          return TEventEdit::Nothing;
        }
        sysexChange = sysexBytes != SysexEventBytes(e);
      } else if (e->EventType == kTextEventType) {
        poolText = text.substr(0, 128);
        // In a text event Dur refers to the pool text and is no length. A missing pool text
        // compares as empty.
        textChange = poolText != (GetPoolText(e->Dur) ? GetPoolText(e->Dur) : "");
      } else if (Kind(e) == 0xC0) {
        const int base = GetPatchNumberBaseHook ? GetPatchNumberBaseHook(track) : 1;
        const int32_t p = ParseIntInRangeEx(text, base, base + 127, err, 0);
        // The displayed number starts at the track's base, the stored one at 0: with base 1,
        // typing 10 stores 9.
        if (err == 0) v.ByteB = static_cast<uint8_t>(std::max(0, p - base));
      } else if (Kind(e) == 0xB0 || Kind(e) == 0xD0) {
        const int32_t b = ParseIntInRangeEx(text, 0, 127, err, 0);
        if (err == 0) v.ByteB = static_cast<uint8_t>(b);
      }
      break;
    case 6:
      if (Kind(e) == 0x90 || Kind(e) == 0xA0 || Kind(e) == 0xB0) {
        const int32_t b = ParseIntInRangeEx(text, 0, 127, err, 0);
        if (err == 0) v.ByteC = static_cast<uint8_t>(b);
      }
      break;
    case 7:
      if (Kind(e) == 0x90) {
        const int32_t d = ParseIntInRangeEx(text, 0, 65535, err, 0);
        if (err == 0) v.Dur = static_cast<uint16_t>(d);
      }
      break;
    default:
      return TEventEdit::Nothing;
  }
  const bool changed = textChange || sysexChange || v.EventType != e->EventType || v.ByteB != e->ByteB || v.ByteC != e->ByteC ||
                       v.Dur != e->Dur || v.TimeStamp != e->TimeStamp;
  if (!changed) return TEventEdit::Nothing;
  if (!OpenUndo(track)) return TEventEdit::Nothing;
  Song.SongModified = true;
  // The undo level's copy shares the old pool entry: the new text gets its own.
  if (textChange) v.Dur = AddPoolText(poolText);
  // Likewise the new bytes get a block of their own; the old one stays with the undo copy.
  if (sysexChange) {
    void* block = NewSysexPayload(sysexBytes);
    if (!block || !SetEventPayload(&v, block)) {
      if (block) MemFree(block);
      LastError = PS(6);
      return TEventEdit::Nothing;
    }
  }
  const bool retimed = v.TimeStamp != e->TimeStamp;
  // Written field by field into the same record, so the page's pointer and the track's links stay
  // valid.
  e->EventType = v.EventType;
  e->ByteB = v.ByteB;
  e->ByteC = v.ByteC;
  e->Dur = v.Dur;
  e->TimeStamp = v.TimeStamp;
  // The row is not formatted and no recovery song is written here; MoveRetimedEvent does both once
  // the order is right.
  if (retimed) return TEventEdit::TimeChanged;
  FormatRow(Rows[row]);
  SaveEventListRecovery();
  return TEventEdit::Changed;
}

TEventEdit TEventListCore::Nudge(int row, int col, int delta) {
  chasedValid_ = false;  // the lists may change: the next fill walks from the start
  LastError.clear();
  if (ClockRunning() || row < 0 || row >= MaxUsed || !Rows[row].Event) return TEventEdit::Nothing;
  const int track = Rows[row].TrackNumber;
  EvPntr e = Rows[row].Event;
  if (AudioTrack(track) && Kind(e) != 0xB0) return TEventEdit::Nothing;
  const bool channel = IsChannelMessage(e);
  // A pitch bend has no separate column 6 value, since column 5 covers both of its bytes. Checking
  // this before OpenUndo keeps a refused nudge from leaving an empty undo level.
  const bool valid = (col == 2) || (col == 3 && channel) || (col == 5 && channel) ||
                     (col == 6 && channel && Kind(e) != 0xE0) || (col == 7 && Kind(e) == 0x90);
  if (!valid) return TEventEdit::Nothing;
  if (col == 2 && AudioTrack(track)) {
    LastError = PS(1681);
    return TEventEdit::Nothing;
  }
  if (!OpenUndo(track)) return TEventEdit::Nothing;
  Song.SongModified = true;
  switch (col) {
    case 2:
      // Time stops at its limits, while the other values go round.
      e->TimeStamp = std::clamp(e->TimeStamp + delta, 0, kMaxEventTick);
      return TEventEdit::TimeChanged;
    case 3:
      e->EventType = static_cast<uint8_t>((e->EventType & 0xF0) | (Wrap((e->EventType & 15) + 1 + delta, 1, 16) - 1));
      break;
    case 5:
      if (Kind(e) == 0xE0) {
        // Joins both bytes so that a step carries from the low to the high half: 64 and 127 plus 1
        // become 65 and 0. One step above 8191 comes out at -8192.
        const int b = Wrap(e->ByteC * 128 + e->ByteB - 8192 + delta, -8192, 8191) + 8192;
        e->ByteC = static_cast<uint8_t>(b / 128);
        e->ByteB = static_cast<uint8_t>(b % 128);
      } else {
        e->ByteB = static_cast<uint8_t>(Wrap(e->ByteB + delta, 0, 127));
      }
      break;
    case 6: e->ByteC = static_cast<uint8_t>(Wrap(e->ByteC + delta, 0, 127)); break;
    // A step down from 0 gives 65535, the largest value the 16-bit field holds.
    case 7: e->Dur = static_cast<uint16_t>(Wrap(e->Dur + delta, 0, 65535)); break;
  }
  FormatRow(Rows[row]);
  SaveEventListRecovery();
  return TEventEdit::Changed;
}

EvPntr TEventListCore::MergeEvent(const EvRec& event, int track, uint8_t noteKind) {
  chasedValid_ = false;  // the lists may change: the next fill walks from the start
  // Before the first event at or after its time: equal times go first.
  EvPntr at = nullptr;
  for (EvPntr e = Song.TrackEventHeads[track]; e; e = Following(track, e))
    if (e->TimeStamp >= event.TimeStamp) {
      at = e;
      break;
    }
  // The last argument chooses between inserting before the given event and after it; with no later
  // event the copy goes behind the tail.
  EvPntr copy = at ? InsertEventCopy(&event, track, at, true)
                   : InsertEventCopy(&event, track, Song.TrackEventTails[track], false);
  if (!copy) return nullptr;
  if (Kind(copy) == 0x90 && (noteKind == 2 || noteKind == 3)) SetPseudoControllerAfter(copy, track, noteKind, true);
  UpdateHighestMidiTrack();
  // The song end is only ever raised here. MoveRetimedEvent calls UpdateSongEnd afterwards for
  // events that moved to an earlier time.
  if (Song.TimeVars && copy->TimeStamp > Song.TimeVars->EndTick) Song.TimeVars->EndTick = copy->TimeStamp;
  Recount();
  Now = copy->TimeStamp;
  FillAtTime(Now);
  return copy;
}

// Expects the event to carry its new time already. It stays in place only when strictly between
// both neighbours on the page: between rows at 100 and 300, a time of 250 stays, but 300 is
// inserted anew. The first row and the last event row are always reinserted, as a neighbour beyond
// the page is not known.
void TEventListCore::MoveRetimedEvent(int row) {
  chasedValid_ = false;  // the lists may change: the next fill walks from the start
  if (row < 0 || row >= MaxUsed || !Rows[row].Event) return;
  const int track = Rows[row].TrackNumber;
  EvPntr e = Rows[row].Event;
  const int32_t t = e->TimeStamp;
  const bool prevOk = row > 0 && Rows[row - 1].Event && t > Rows[row - 1].Event->TimeStamp;
  const bool nextOk = row + 1 < MaxValid && t < Rows[row + 1].Event->TimeStamp;
  if (prevOk && nextOk) {
    FormatRow(Rows[row]);
    SaveEventListRecovery();
    return;
  }
  // Out of order: taken out (its text or data kept) and put back in time order.
  const EvRec copy = *e;
  const bool mark = Kind(e) == 0x90 && IsFollowedByPseudoController(e, Song.TrackEventTails[track]);
  // Turns the mark's ByteC into the kind MergeEvent expects, 33 into 2 and 34 into 3; 1 means no
  // mark. It must be read before the mark is deleted on the next line.
  const uint8_t noteKind = mark ? static_cast<uint8_t>(e->next->ByteC - 31) : 1;
  if (mark) DeletePseudoControllerAfter(e, track);
  SilenceRemovedNote(e, track);
  UnlinkEvent(track, e);
  MergeEvent(copy, track, noteKind);
  UpdateSongEnd();
  SaveEventListRecovery();
}

// Takes the event out of its track but does not refill the page: Rows still points to the removed
// event, so Rebuild or another fill must follow before the row is used.
bool TEventListCore::DeleteEventAt(int row, bool save, bool killTextOrSysex) {
  chasedValid_ = false;  // the lists may change: the next fill walks from the start
  LastError.clear();
  if (ClockRunning() || row < 0 || row >= MaxUsed || !Rows[row].Event) return false;
  const int track = Rows[row].TrackNumber;
  EvPntr e = Rows[row].Event;
  if (AudioTrack(track) && Kind(e) != 0xB0) {
    LastError = PS(1957);
    return false;
  }
  if (save && !OpenUndo(track)) return false;
  // Done while the event is still linked, because the mark is found as the event after it.
  DeletePseudoControllerAfter(e, track);
  Song.SongModified = true;
  // An undo level's copy of the event shares its text or data: they are
  // freed only when no undo level was opened for the delete.
  if (killTextOrSysex && !save) {
    if (e->EventType == kTextEventType) FreeEventPoolText(e);
    else if (e->EventType == kSysexEventType) ReleaseEventPayload(e);
  }
  // Must be read before the unlink. EndTime covers the shown tracks only, so this may hold
  // although another track runs longer; UpdateSongEnd is then merely called once more than needed.
  const bool atEnd = e->TimeStamp >= EndTime;
  SilenceRemovedNote(e, track);
  UnlinkEvent(track, e);
  UpdateHighestMidiTrack();
  if (atEnd) UpdateSongEnd();
  if (save) SaveEventListRecovery();
  return true;
}

}  // namespace vx

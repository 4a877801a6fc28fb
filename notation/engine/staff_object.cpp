/*
 * Answers what notation layout asks about one window's track: the event, meter and tempo in force
 * at a time, the key and chord there, and how a note is transposed, filtered and placed on a staff
 * or string. UpdateStaffTrackPointers sets the track range and the guitar and chart flags that the
 * chases and tablature rules read, so it must run before them when the track changes. The chases
 * leave their result in TrackPointer, NMeterPTR, NTicksPerBeat and NTempoPointer, which act as the
 * shared current position. StaffTranspose depends on the tablature type, and the chord names, clef
 * split and fret search build on it.
 */
#include "notation/engine/staff_object.h"

#include <algorithm>
#include <cstring>

#include "song/event_list.h"
#include "song/meter_map.h"
#include "core/note_names.h"
#include "song/shared_globals.h"
#include "core/song_texts.h"
#include "song/tempo_map.h"
#include "core/time_rounding.h"
#include "notation/engine/pitch_spelling.h"
#include "notation/engine/notation_settings.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "song/bar_changes.h"
#include "song/chord_codes.h"
#include "song/mixer_table.h"
#include "song/track_settings.h"

namespace vx {

const uint8_t TablatureStringCounts[kTablatureTypeCount] = {6, 6, 4, 4, 4, 5, 4, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6};
// MIDI notes with string 1 first. Rows for fewer than six strings are padded with 0, so loops must
// stop at TablatureStringCounts. Pitches need not fall from string to string: the last string of
// row 5 is 62, above the 50 before it.
const uint8_t TablatureTunings[kTablatureTypeCount][6] = {
    {0, 0, 0, 0, 0, 0},         {64, 59, 55, 50, 45, 40}, {43, 38, 33, 28, 0, 0}, {69, 64, 60, 67, 0, 0},
    {76, 69, 62, 55, 0, 0},     {62, 59, 55, 50, 62, 0},  {76, 69, 62, 55, 0, 0}, {64, 59, 55, 50, 45, 38},
    {62, 57, 55, 50, 45, 38},   {62, 59, 55, 50, 43, 38}, {62, 59, 55, 50, 45, 38}, {64, 59, 56, 52, 47, 40},
    {64, 59, 55, 62, 57, 52},   {64, 59, 55, 62, 57, 50}, {62, 57, 55, 62, 57, 50}, {62, 59, 55, 62, 55, 50},
    {62, 59, 55, 62, 57, 50},   {64, 59, 56, 64, 59, 52}};
const uint16_t TablatureCaptionIds[kTablatureTypeCount + 1] = {2351, 2352, 2353, 2354, 2355, 2356, 2617,
                                                               2618, 2619, 2620, 2621, 2622, 2623, 2624,
                                                               2625, 2626, 2627, 2628, 2629};

int32_t GuitarPosition = -1;

int8_t GuitarCapo() { return MainOptions.GetShortInt(MainOpt::GuitarCapoFret); }
uint8_t TablatureType() { return MainOptions.GetByte(MainOpt::GuitarTuningType); }
// The option offset is the track number itself, while the two switches below use track - 1. A
// track outside 1..kSongTrackCount reads as type 0.
uint8_t TrackTablatureType(int32_t track) {
  return track >= 1 && track <= kSongTrackCount ? MainOptions.GetByte(MainOpt::TrackTabType + track) : 0;
}
bool TrackIncludeTreble(int32_t track) {
  return track >= 1 && track <= kSongTrackCount && MainOptions.GetBool(MainOpt::TrackSwitches1 + track - 1);
}
bool TrackIncludeBass(int32_t track) {
  return track >= 1 && track <= kSongTrackCount && MainOptions.GetBool(MainOpt::TrackSwitches2 + track - 1);
}
uint8_t UserTuningNote(int32_t string) {
  return string >= 1 && string <= 6 ? MainOptions.GetByte(MainOpt::GuitarOpenStrings + string - 1) : 0;
}
int32_t UserStringCount() {
  const uint8_t n = MainOptions.GetByte(MainOpt::GuitarStringCount);
  return n >= 1 && n <= 6 ? n : 6;
}
double SongStartTempo() { return TempoHead && TempoHead->Tempo > 0 ? TempoHead->Tempo : 120.0; }

// Types from kTablatureTypeCount up have no row in the table and go to the user's tuning. A string
// outside 1..6 gives 0.
int32_t TuningNoteOfString(uint8_t type, int32_t string) {
  if (type >= kTablatureTypeCount) return UserTuningNote(string);
  return string >= 1 && string <= 6 ? TablatureTunings[type][string - 1] : 0;
}

bool IsMidiGuitarTrack(int32_t track) {
  if (track < 1 || track > kSongTrackCount || !Song.TrackVars || Song.TrackVars->TrackType[track] != 1) return false;
  EvPntr e = Song.TrackEventHeads[track];
  const EvRec* last = Song.TrackEventTails[track];
  int count = 0;
  uint16_t channels = 0;
  // Clearing the lowest set bit leaves something only if two or more channels were seen: nibbles
  // 10 and 11 give 0x0C00 & 0x0BFF = 0x0800, while a single channel gives 0.
  const auto decided = [&] { return count >= 5 && (channels & (channels - 1)) != 0; };
  for (; e; e = e->next) {
    if (IsNoteOnEvent(e)) {
      const int ch = e->EventType & 0x0F;
      if (ch < 10 || e->ByteB < 40 || e->ByteB > 88) return false;
      ++count;
      channels |= static_cast<uint16_t>(1u << ch);
      if (decided()) return true;
    }
    if (e == last) break;
  }
  return decided();
}

bool IsChartTrack(int32_t track) {
  if (track < 1 || track > kSongTrackCount) return false;
  return TrackNames[track].rfind("VS", 0) == 0 && Song.MixerTable.GeneratedMark[track] == 3;
}

// The engine is given this object's address for its callbacks, so the object must stay where it
// was built; the deleted copy operations keep to that.
StaffWinObj::StaffWinObj() { Notation = TNotation::Create(this); }

StaffWinObj::~StaffWinObj() {
  if (Notation) Notation->FreeBuffers();
}

int32_t StaffWinObj::PPQ() const { return Song.TempoVars && Song.TempoVars->PPQ > 0 ? Song.TempoVars->PPQ : 120; }

// Run again after every edit, since the stored head, tail and cursor may no longer match the
// song's. Without a saved cursor the walk starts at the head.
void StaffWinObj::UpdateStaffTrackPointers() {
  const int t = std::clamp(TrackNumber, 1, kTrackSlotCount);
  FirstTrackPointer = Song.TrackEventHeads[t];
  LastTrackPointer = Song.TrackEventTails[t];
  TrackPointer = Song.TrackEventCursors[t] ? Song.TrackEventCursors[t] : FirstTrackPointer;
  TrackIsMidiGuitar = IsMidiGuitarTrack(t);
  TrackIsChart = IsChartTrack(t);
}

// Rewinds to the head, then stops at the first event at or after searchTime, or at the last event.
// BeforeEnd tells the two apart: it is false when the track is empty or ends before searchTime.
void StaffWinObj::NEChaseTime(int32_t searchTime) {
  BeforeEnd = false;
  if (FirstTrackPointer) {
    TrackPointer = FirstTrackPointer;
    while (TrackPointer->TimeStamp < searchTime && TrackPointer != LastTrackPointer && TrackPointer->next)
      TrackPointer = TrackPointer->next;
    BeforeEnd = TrackPointer->TimeStamp >= searchTime;
  }
  NChaseMeter(searchTime);
  NChaseTempo(searchTime);
}

// Goes on from the present TrackPointer, so it cannot find events behind it: successive search
// times must not decrease. Unlike NEChaseTime it leaves NTempoPointer alone.
void StaffWinObj::ForwardChaseTime(int32_t searchTime) {
  BeforeEnd = false;
  if (FirstTrackPointer) {
    if (!TrackPointer) TrackPointer = FirstTrackPointer;
    while (TrackPointer->TimeStamp < searchTime && TrackPointer != LastTrackPointer && TrackPointer->next)
      TrackPointer = TrackPointer->next;
    BeforeEnd = TrackPointer->TimeStamp >= searchTime;
  }
  NChaseMeter(searchTime);
}

// Finds the event in force at a time, not the next one, passing over text events. With events at
// 0, 100 and 240, a search for 150 stops at 240 and falls back to the remembered 100, while a
// search for 240 keeps 240. Meter and tempo are not chased.
void StaffWinObj::NEChaseRecentTime(int32_t searchTime) {
  TrackPointer = nullptr;
  BeforeEnd = false;
  if (!FirstTrackPointer) return;
  EvPntr remembered = nullptr;
  EvPntr e = FirstTrackPointer;
  while (e->TimeStamp < searchTime && e != LastTrackPointer && e->next) {
    if (e->EventType != kTextEventType) remembered = e;
    e = e->next;
  }
  BeforeEnd = e->TimeStamp >= searchTime;
  TrackPointer = e;
  if (TrackPointer != FirstTrackPointer && TrackPointer->TimeStamp > searchTime && remembered) TrackPointer = remembered;
  // A text event is never the answer. If no other event came before it, TrackPointer becomes null
  // although the track has events.
  if (TrackPointer && TrackPointer->EventType == kTextEventType) TrackPointer = remembered;
}

EvPntr StaffWinObj::ReturnLast() const {
  EvPntr e = FirstTrackPointer;
  while (e && e->next != TrackPointer && e != LastTrackPointer) e = e->next;
  return e;
}

// Relies on the meter list being in time order; a time before the first record still gets that
// record. A beat is the denominator's note value, so 6/8 at 120 ticks per quarter gives 60. A
// missing or zero denominator counts as 4, and the result is kept at 1 or more.
void StaffWinObj::NChaseMeter(int32_t searchTime) {
  NMeterPTR = MeterHead;
  while (NMeterPTR && NMeterPTR->next && NMeterPTR->next->Time <= searchTime) NMeterPTR = NMeterPTR->next;
  const int den = NMeterPTR && NMeterPTR->Denominator ? NMeterPTR->Denominator : 4;
  NTicksPerBeat = std::max<int32_t>(1, static_cast<int32_t>(TruncInt64(4.0L / den * PPQ())));
}

void StaffWinObj::NChaseMeterMeasure(int32_t measure) {
  NMeterPTR = MeterHead;
  while (NMeterPTR && NMeterPTR->next && NMeterPTR->next->Measure <= measure) NMeterPTR = NMeterPTR->next;
  const int den = NMeterPTR && NMeterPTR->Denominator ? NMeterPTR->Denominator : 4;
  NTicksPerBeat = std::max<int32_t>(1, static_cast<int32_t>(TruncInt64(4.0L / den * PPQ())));
}

void StaffWinObj::NChaseTempo(int32_t searchTime) {
  NTempoPointer = TempoHead;
  while (NTempoPointer && NTempoPointer->next && NTempoPointer->next->Time <= searchTime)
    NTempoPointer = NTempoPointer->next;
}

// Numerator and denominator are copied because the second chase moves NMeterPTR. It ends on the
// meter of the asked measure, so callers also get that as a side effect. Measure 1 never counts as
// a change.
bool StaffWinObj::TimeSigChangeThisMeasure(int32_t measure) {
  if (measure <= 1) {
    NChaseMeterMeasure(measure);
    return false;
  }
  NChaseMeterMeasure(measure - 1);
  const uint8_t num = NMeterPTR ? NMeterPTR->Numerator : 4, den = NMeterPTR ? NMeterPTR->Denominator : 4;
  NChaseMeterMeasure(measure);
  return NMeterPTR && (NMeterPTR->Numerator != num || NMeterPTR->Denominator != den);
}

// Later changes override earlier ones, so the bars are walked from 1 up. With the last change in
// bar 9, bar 5 reads bars 1..5 and bar 50 reads only 1..10.
int32_t StaffWinObj::KeySigOfBar(int32_t bar) const {
  int32_t key = SongKeySig;
  if (LastKeySigChangeBar == -1 || bar <= 0) return key;
  const int32_t upTo = std::min(bar, LastKeySigChangeBar + 1);
  for (int32_t b = 1; b <= upTo; ++b) {
    const int8_t k = GetBarChange(b).KeySigChange;
    if (k != kNoKeySigChange) key = k;
  }
  return key;
}

int32_t StaffWinObj::CurrentKeySig() const {
  const int32_t key = KeySigOfBar(CurrentMeasure);
  const int32_t t = StaffTranspose();
  return t != 0 ? TransposeKeySignature(t, key) : key;
}

// Uses the song's key only, ignoring key changes at bars, unlike CurrentKeySig.
int32_t StaffWinObj::CurrentKeySigBasedOnKeySign() const {
  const int32_t t = StaffTranspose();
  return t != 0 ? TransposeKeySignature(t, SongKeySig) : SongKeySig;
}

// Slots count quarter notes from the line start and may be negative. At 120 ticks per quarter and
// a line start of 480, time 600 is slot 1, stored at element 5 because the table begins at -4.
// Slots outside the table give 0, no chord.
uint16_t StaffWinObj::ChordSymbolOfTime(int32_t time) const {
  const int64_t k = TruncInt64(static_cast<long double>(std::max(time, 0) - FirstQNoteTime) / PPQ());
  if (k < kChordsOfScreenLow || k > kChordsOfScreenHigh) return 0;
  return ChordsOfScreen[k - kChordsOfScreenLow];
}

// The chord is looked up at the note's displayed end, or at minTime if that is later, not at its
// start.
void StaffWinObj::CalcCurrentChordSymbolOfNote(const EvRec* e, int32_t, int32_t minTime) {
  if (!e) return;
  const int32_t t = std::max(e->TimeStamp + NotationTickOffset(e->TimeStamp) + e->Dur, minTime);
  CurrentChordSymbol = TransposeChord(ChordSymbolOfTime(t), StaffTranspose(), SongKeySig);
}

int32_t StaffWinObj::BeatOfTime(int32_t time) const {
  return static_cast<int32_t>(TruncInt64(static_cast<long double>(time - FirstQNoteTime) / PPQ())) + 1;
}

uint16_t StaffWinObj::FnNotChords(int32_t beat) const {
  const int32_t k = beat - 1;
  return k >= kChordsOfScreenLow && k <= kChordsOfScreenHigh ? ChordsOfScreen[k - kChordsOfScreenLow] : 0;
}

std::string StaffWinObj::ChordTextOfBeat(int32_t beat) const {
  uint16_t code = FnNotChords(beat);
  if (code == 0) return std::string();
  const int32_t t = StaffTranspose();
  if (t != 0) code = TransposeChord(code, t, SongKeySig);
  return ChordToText(code);
}

// The range opens 15 ticks before the slot, so a note played slightly early still counts, and
// closes before the next slot. The limit is exclusive. Stopping at the first later event relies on
// the track being in time order.
int32_t StaffWinObj::HighestNoteNearChordSlot(int32_t track, int32_t chordSlot, int32_t limit, bool useLimit) const {
  if (track < 1 || track > kTrackSlotCount) return 0;
  const int32_t from = std::max(BeatNumberToTick(chordSlot) - 15, 0);
  const int32_t to = BeatNumberToTick(chordSlot + 1);
  int32_t best = 0;
  const EvRec* last = Song.TrackEventTails[track];
  for (EvPntr e = Song.TrackEventHeads[track]; e && e->TimeStamp < to; e = e == last ? nullptr : e->next) {
    if (e->TimeStamp < from || !IsNoteOnEvent(e)) continue;
    const int32_t m = EngravedNoteNumber(e->ByteB);
    if (m > best && m >= 1 && m <= 127 && (!useLimit || m < limit)) best = m;
  }
  return best;
}

// The first rule that fits wins: the track's own written transposition, then an octave up for
// guitar and bass parts without a capo, then the general setting. Guitar and bass are by
// convention written an octave above their sound.
int32_t StaffWinObj::StaffTranspose() const {
  // A transposing instrument's part is shown at its written pitch.
  if (TrackNumber >= 1 && TrackNumber <= kSongTrackCount && TrackWrittenTranspose[TrackNumber] != 0)
    return TrackWrittenTranspose[TrackNumber];
  const bool plain = !Printing || NumTracksSelected == 1;
  if (plain && GuitarCapo() == 0) {
    const uint8_t type = FnTablatureType();
    if (TrackIsMidiGuitar || TrackIsChart || type == 1 || type == 2 ||
        (type >= 7 && type <= 17))
      return 12;
  }
  return NotationSet.NotationTranspose;
}

int32_t StaffWinObj::Transpose(int32_t note) const { return vx::EngravedNoteNumber(note, StaffTranspose()); }

int32_t StaffWinObj::EngravedNoteNumber(int32_t note) const { return vx::EngravedNoteNumber(note, StaffTranspose()); }

// With tablature shown, the split follows the lowest string: type 1 with a transposition of 12
// gives 40 + 12 = 52. Types 3 and 5 take the string before the last, because their last string is
// tuned higher. Type 2 keeps the ordinary split.
int32_t StaffWinObj::FnBassTrebleClefSplitAt() const {
  if (!FNShowTablature()) return ClefSplit;
  const uint8_t type = FnTablatureType();
  if (type == 2) return ClefSplit;
  const int32_t t = StaffTranspose();
  int32_t r;
  if (type == 3 || type == 5) {
    r = TuningNoteOfString(type, TablatureStringCounts[type] - 1) + t;
  } else if (type < kTablatureTypeCount) {
    r = TuningNoteOfString(type, TablatureStringCounts[type]) + std::min(12, t);
  } else {
    r = UserTuningNote(NumGtrStrings()) + t;
  }
  return static_cast<uint8_t>(r);
}

// TickOffset is in units of 1/120 quarter. A negative offset is limited so that a note moves at
// most 9 units before its beat, and one at 111 or later stays at 111 or later. At 120 ticks per
// quarter and an offset of -20, time 125 moves by -14 to 111, and time 235 by -4 to 231. The shown
// time never falls below 0.
int32_t StaffWinObj::NotationTickOffset(int32_t time) const {
  const int32_t ppq = PPQ();
  int64_t off = RoundHalfEven(static_cast<long double>(ppq) / 120 * TickOffset);
  if (off >= 0) return static_cast<int32_t>(off);
  const int32_t b = time % ppq;
  const int64_t late = RoundHalfEven(static_cast<long double>(ppq) / 120 * 111);
  const int64_t d = b >= late ? late : RoundHalfEven(static_cast<long double>(ppq) / 120 * -9);
  off = std::max<int64_t>(off, d - b);
  if (time + off < 0) off = -time;
  return static_cast<int32_t>(off);
}

int32_t StaffWinObj::TickInBeat(int32_t time) const {
  const int32_t ppq = PPQ();
  return time - (time / ppq) * ppq;
}

// The softer the note, the longer it may be and still be dropped. With limits of velocity 10 and
// 20 ms, a note goes if it is under 10 and shorter than 80 ms, under 20 and shorter than 40 ms, or
// under 30 and shorter than 20 ms.
bool StaffWinObj::IsGlitchNote(int32_t velocity, int32_t length, double tempo) const {
  if (NotationVars.EditableNotationMode || !NotationSet.CleanMode) return false;
  const int32_t v = NotationSet.GlitchVelocity, d = NotationSet.GlitchDurationMS;
  const auto ticks = [&](double ms) { return MsToTicksAt(ms, PPQ(), tempo); };
  return (velocity < v && ticks(4.0 * d) > length) || (ticks(d) > length && velocity < 3 * v) ||
         (velocity < 2 * v && ticks(2.0 * d) > length);
}

// One staff step is 1/14 of the staff height, and y grows downward. The lower staff is tested
// first, from four steps above its top. With a height of 56 and StaffTop[0] at 0, the base is 70,
// so y = 62 is step 2. Positions between the two areas give -1.
int32_t StaffWinObj::YHalfStepPosToNoteNum(int32_t yPos) const {
  const double step = StaffHeight / 14.0;
  const double base = StaffTop[0] + StaffHeight + static_cast<double>(RoundHalfEven(3.5L * step));
  if (yPos > StaffTop[1] - 4 * step) {
    const int64_t k = RoundHalfEven((yPos - StaffTop[1]) / step);
    return NoteOfHalfStep(static_cast<int32_t>(-3 - std::max<int64_t>(k, -2)));
  }
  if (yPos <= base + 3) return NoteOfHalfStep(static_cast<int32_t>(RoundHalfEven((base - yPos) / step)));
  return -1;
}

bool StaffWinObj::PerTrackPrinting() const { return Printing && (NumTracksSelected > 1 || PrintVal >= 2); }

// Not the exact opposite of PerTrackPrinting: when printing with no track selected and PrintVal
// below 2, both are false, and the tablature rules fall through to the general option.
bool StaffWinObj::PlainView() const { return !Printing || (NumTracksSelected == 1 && PrintVal < 2); }

uint8_t StaffWinObj::FnTablatureType() const {
  if (PerTrackPrinting()) return TrackTablatureType(TrackNumber);
  if (PlainView() && NotationVars.AutoTabGuitarTracks) {
    if (TrackIsChart) return 2;
    if (TrackIsMidiGuitar) return 1;
  }
  return TablatureType();
}

// Also refreshes the shared ShowTablatureSetting on each call, even when the answer then comes
// from the track's own type or its recognition as guitar or chart.
bool StaffWinObj::FNShowTablature() const {
  NotationSet.ShowTablatureSetting = TablatureType() != 0 ? 1 : 0;
  if (PerTrackPrinting()) return TrackTablatureType(TrackNumber) != 0;
  if (PlainView() && NotationVars.AutoTabGuitarTracks && (TrackIsMidiGuitar || TrackIsChart))
    return true;
  return NotationSet.ShowTablatureSetting != 0;
}

bool StaffWinObj::FnShowBassTablature() const { return FNShowTablature() && FnTablatureType() == 2; }

bool StaffWinObj::ClefIsTablature(int clef) const {
  if (clef == 0) return FnShowBassTablature();
  return FNShowTablature() && !FnShowBassTablature();
}

int StaffWinObj::FnTabClef() const { return FnShowBassTablature() ? 0 : 1; }

int StaffWinObj::FnNonTabClef() const { return FnShowBassTablature() ? 1 : 0; }

int32_t StaffWinObj::NumGtrStrings() const {
  const uint8_t type = FnTablatureType();
  if (type >= kTablatureTypeCount) return UserStringCount();
  return TablatureStringCounts[type];
}

bool StaffWinObj::OneClef() const {
  if (Printing && NumTracksSelected >= 2) return !(FNIncludeTrebleClef() && FNIncludeBassClef());
  return OneClefv;
}

bool StaffWinObj::FNIncludeTrebleClef() const {
  return PerTrackPrinting() ? TrackIncludeTreble(TrackNumber) : NotationVars.PrintIncludeTrebleClef;
}

bool StaffWinObj::FNIncludeBassClef() const {
  return PerTrackPrinting() ? TrackIncludeBass(TrackNumber) : NotationVars.PrintIncludeBassClef;
}

bool StaffWinObj::FnShowGuitarDiagrams() const {
  return CanShowNotation() && !NotationVars.EditableNotationMode && NotationVars.ShowGuitarDiagrams != 0;
}

int8_t StaffWinObj::CapoSetting() const { return GuitarCapo(); }

int32_t StaffWinObj::TransposeVisualToActual(int32_t note) const {
  if (note == -1) return -1;
  note = std::min(note, 127);
  const int32_t r = note - StaffTranspose();
  // Out of range, the shown pitch class stays: the highest such note up to
  // 127, or the lowest octave.
  if (r > 127) return note + 12 * ((127 - note) / 12);
  // Integer division removes whole octaves: note 30 with a transposition of 36 gives r = -6, so
  // the result is 30 - 24 = 6, the same pitch class.
  if (r < 0) return note - 12 * (note / 12);
  return r;
}

// Each string takes the notes from the hand position up to where the next higher string could take
// them. For sounding note 60 in type 1, hand position 0 gives string 2, fret 1; position 5 gives
// string 3, fret 5, since string 2 would need fret 1. If several strings qualify, the last one
// found wins. On failure fret and string keep their old values.
bool StaffWinObj::TabFretOfNote(int32_t note, uint8_t stringChannel, int32_t handPosition, int32_t& fret,
                                int32_t& string) const {
  const int8_t capo = GuitarCapo();
  // A negative capo raises the note here: -2 adds two semitones before the strings are searched.
  if (capo < 0) note -= capo;
  note = TransposeVisualToActual(note);
  const uint8_t type = FnTablatureType();
  const int32_t strings = NumGtrStrings();
  const auto open = [&](int32_t i) { return type >= 1 && type < kTablatureTypeCount ? TablatureTunings[type][i - 1] : UserTuningNote(i); };
  int32_t first = 1, last = strings;
  // A channel in the per-string range names the string outright, and the hand position is then
  // ignored. Any other channel is zeroed, because the acceptance test below reads nonzero as a
  // fixed string.
  if (stringChannel != 0 && stringChannel >= Ini.BaseChannel && stringChannel <= Ini.BaseChannel + strings - 1) {
    first = last = stringChannel - Ini.BaseChannel + 1;
  } else {
    stringChannel = 0;
  }
  const int32_t minFret = std::max(handPosition, 0);
  bool found = false;
  for (int32_t i = first; i <= last; ++i) {
    const int32_t o = open(i);
    if (note < o || note > o + 24) continue;
    const int32_t f = note - o;
    // The last string has no lower one to pass a note to, so it also accepts frets below the hand
    // position. The i == 1 test must come first, as string 1 has no neighbour for open(i - 1).
    const bool accepted =
        stringChannel != 0 || ((i == strings || f >= minFret) && (i == 1 || f - (open(i - 1) - o) < minFret));
    if (!accepted) continue;
    fret = capo >= 0 && f >= capo ? f - capo : f;
    string = i;
    found = true;
  }
  return found;
}

std::string StaffWinObj::TabNoteText(int32_t note, uint8_t stringChannel, int32_t handPosition) const {
  int32_t fret = 0, string = 0;
  if (!TabFretOfNote(note, stringChannel, handPosition, fret, string)) return std::string();
  std::string text = std::to_string(fret);
  // The NUL is appended as a character because one inside a literal would end it early. Fret 5 on
  // string 3 gives four characters, so the text must be handled by its length, not as a C string.
  text += '\0';
  return text + " " + std::to_string(string);
}

}  // namespace vx

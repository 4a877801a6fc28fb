/*
 * Walks a track's note-ons from its first event, gathers those that start close together into a
 * TChordRec, and writes the chosen hand into the event type of the notes in range. SplitPianoHands
 * gathers, AnalyseChord gives the chord to one hand or has it split note by note, and
 * UpdateHandState records where each hand now lies. Every decision reads HandState as the earlier
 * chords left it, so chords must be analysed in time order, starting from ResetHandState.
 */
#include "editing/piano_hand_split.h"

#include <algorithm>
#include <cstdlib>

#include "editing/engine_suspension.h"
#include "editing/range_walk.h"
#include "song/event_list.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TPianoHandSplitVars PianoHandSplitVars;
namespace {

constexpr int kLeft = 0, kRight = 1;

// The comparison is strict: a hand whose last note ends exactly on the chord's start tick counts
// as free.
bool Sounding(const TChordRec& c, int h) { return c.Start < PianoHandSplitVars.HandState[h].LastEnd; }

// Reach of one hand in semitones, smaller the more notes there are. It reads Count, so
// AnalyseChord must fill that before any reach test.
int SpanTolerance(const TChordRec& c) { return c.Count <= 3 ? 16 : c.Count == 4 ? 14 : 11; }

// A note longer than half the chord is measured against the notes that follow under it too, a
// shorter one against the chord alone. In a chord of 100 ticks, a duration of 60 uses the context
// (100 < 120) and one of 40 does not.
int NearLow(const TChordRec& c, int n) { return (c.End - c.Start) < 2 * c.Dur[n] ? c.ContextLow : c.Low; }
int NearHigh(const TChordRec& c, int n) { return (c.End - c.Start) < 2 * c.Dur[n] ? c.ContextHigh : c.High; }

// The stretch runs from the hand's outermost note, held or still to come, to the far side of the
// chord. With the left hand holding 41, a chord 48-52-55 needs 14 semitones, within the 16 of
// three notes. A stored 0 means no known position and is passed over.
bool CanReach(const TChordRec& c, int h) {
  const THandState& left = PianoHandSplitVars.HandState[kLeft];
  const THandState& right = PianoHandSplitVars.HandState[kRight];
  if (h == kLeft) {
    int b = c.ContextLow;
    if (Sounding(c, kLeft) && left.Low != 0) b = std::min<int>(b, left.Low);
    return SpanTolerance(c) >= std::abs(c.High - b);
  }
  int t = c.ContextHigh;
  if (Sounding(c, kRight) && right.High != 0) t = std::max<int>(t, right.High);
  return SpanTolerance(c) >= std::abs(t - c.Low);
}

// Also true for a narrow chord that lies near both hands. Three notes from 52 to 59 against
// freshly reset hands (48 and 60) give 16 + 48 >= 52 and 16 + 59 >= 60, so they are split by note
// although they span only 7.
bool TooWide(const TChordRec& c) {
  const int tol = SpanTolerance(c);
  return c.High - c.Low > 11 ||
         (tol + PianoHandSplitVars.HandState[kLeft].Low >= c.Low && tol + c.High >= PianoHandSplitVars.HandState[kRight].High);
}

// Compares how far the chord's top lies above the left hand with how far its bottom lies below the
// right; a tie goes left. From reset hands, 65-69-72 gives dL = 24 and dR = -5, so right.
int NearerHand(const TChordRec& c) {
  const THandState& left = PianoHandSplitVars.HandState[kLeft];
  const THandState& right = PianoHandSplitVars.HandState[kRight];
  int dL = c.High - left.High;
  if (left.Low > 66) dL += (left.Low - 54) * 4 / 12;
  int dR = right.Low - c.Low;
  if (right.High < 54) dR += (66 - left.High) * 4 / 12;
  return dR < dL ? kRight : kLeft;
}

void AllTo(TChordRec& c, int h) {
  for (int n = 0; n < 128; ++n)
    if (c.In[n]) c.Hand[n] = static_cast<uint8_t>(h);
}

// Returns true when the hand memory must be reset after the chord.
bool SplitChordByNote(TChordRec& c) {
  const THandState& left = PianoHandSplitVars.HandState[kLeft];
  const THandState& right = PianoHandSplitVars.HandState[kRight];
  bool wentRight = false;
  for (int pass = 1; pass <= 2; ++pass) {
    // The second pass runs only after the first met a note that neither hand reaches. It
    // overwrites the hands already given, and for four or more notes widens the reach from 14 or
    // 11 to 16.
    const int tol = pass == 1 ? SpanTolerance(c) : SplitSpanDefault;
    const int span = c.High - c.Low;
    // A compact chord clear of the other hand's range goes to one hand whole, provided that hand
    // is free and no later note extends the chord on its outer side.
    if ((c.Count == 3 || c.Count == 4) && c.High < 72 && right.Low > c.High + 2 && !Sounding(c, kLeft) &&
        NearLow(c, c.Low) == c.Low && span < 12 && CanReach(c, kLeft)) {
      AllTo(c, kLeft);
      return false;
    }
    if (c.Count >= 2 && c.Count <= 4 && c.Low > 65 && left.High + 2 < c.Low && !Sounding(c, kRight) &&
        NearHigh(c, c.High) == c.High && span <= 14 && CanReach(c, kRight)) {
      AllTo(c, kRight);
      return false;
    }
    bool restart = false;
    bool reset = false;
    for (int n = 0; n < 128 && !restart; ++n) {
      if (!c.In[n]) continue;
      // dl and dr are the stretch from each hand's outer note to n; a held note lying further out
      // than the context replaces it as the starting point.
      int dl = n - NearLow(c, n);
      if (Sounding(c, kLeft) && left.Low < c.ContextLow) dl = n - left.Low;
      int dr = NearHigh(c, n) - n;
      if (Sounding(c, kRight) && right.High > c.ContextHigh) dr = right.High - n;
      const bool l = dl <= tol, r = dr <= tol;
      if (l && !r) {
        c.Hand[n] = kLeft;
      } else if (r && !l) {
        c.Hand[n] = kRight;
      } else if (l && r) {
        int hand;
        // Notes are visited upwards, so once a note within reach of both hands has gone right, the
        // higher ones of that kind follow it.
        if (wentRight) {
          hand = kRight;
        } else if (n <= left.High && dl <= 12) {
          hand = kLeft;
        } else if (n >= right.Low && dr < 12) {
          hand = kRight;
          wentRight = true;
        } else if (n + 4 <= left.High && SpanTolerance(c) >= dl) {
          hand = kLeft;
        } else if (n >= right.Low + 4 && SpanTolerance(c) > dr) {
          hand = kRight;
          wentRight = true;
        } else if ((dr <= 12 && dl <= 12) || dl == dr) {
          // Notes of similar length belong together. With durations 480 for n, 470 for the lowest
          // and 120 for the highest, xL is 10 and xR 360, so n goes left; equal differences go
          // right. An end note that the context exceeds gets 32767, or it would match itself with
          // a difference of 0.
          const int xL = (n == c.Low && c.Low != c.ContextLow) ? 32767 : std::abs(c.Dur[n] - c.Dur[c.Low]);
          const int xR = (n == c.High && c.High != c.ContextHigh) ? 32767 : std::abs(c.Dur[n] - c.Dur[c.High]);
          hand = xR > xL ? kLeft : kRight;
          if (hand == kRight) wentRight = true;
        } else if (dr < dl) {
          hand = kRight;
          wentRight = true;
        } else {
          hand = kLeft;
        }
        c.Hand[n] = static_cast<uint8_t>(hand);
      } else if (pass == 1) {
        restart = true;
      } else {
        // Neither hand reaches the note even at 16 semitones, so note 60 divides them and the
        // remembered positions are given up.
        c.Hand[n] = n < 60 ? kLeft : kRight;
        reset = true;
      }
    }
    if (!restart) return reset;
  }
  return false;
}

void UpdateHandState(const TChordRec& c) {
  for (int h = 0; h < 2; ++h)
    if (!Sounding(c, h)) PianoHandSplitVars.HandState[h].Active = false;
  for (int h = 0; h < 2; ++h) {
    int lo = 128, hi = -1;
    int32_t end = PianoHandSplitVars.HandState[h].LastEnd;
    for (int n = 0; n < 128; ++n)
      if (c.In[n] && c.Hand[n] == h) {
        // Note 0 stays out of the range because CanReach reads a stored 0 as no position; its
        // duration still counts below.
        if (n >= 1) {
          lo = std::min(lo, n);
          hi = std::max(hi, n);
        }
        end = std::max(end, c.Start + c.Dur[n]);
      }
    bool got = false;
    for (int n = 0; n < 128; ++n) got = got || (c.In[n] && c.Hand[n] == h);
    // A hand without a note in this chord keeps its range and end, so a long held note goes on
    // limiting it.
    if (!got) continue;
    THandState& s = PianoHandSplitVars.HandState[h];
    if (hi >= 0) {
      // An overlap of less than 20 ticks counts as a move to a new position; a longer one widens
      // the range. For a chord at 470, a last end of 480 replaces the range, while 960 merges the
      // two.
      if (s.LastEnd < c.Start + 20) {
        s.Low = static_cast<uint8_t>(lo);
        s.High = static_cast<uint8_t>(hi);
      } else {
        s.Low = static_cast<uint8_t>(std::min<int>(s.Low, lo));
        s.High = static_cast<uint8_t>(std::max<int>(s.High, hi));
      }
    }
    s.Active = true;
    s.LastStart = std::max(s.LastStart, c.Start);
    s.LastEnd = end;
  }
}

}  // namespace

void ResetHandState() {
  // With an end of -1 neither hand sounds at tick 0 or later; 48 and 60 serve as starting
  // positions until real notes replace them.
  PianoHandSplitVars.HandState[kLeft] = THandState{-1, -1, 48, 48, false};
  PianoHandSplitVars.HandState[kRight] = THandState{-1, -1, 60, 60, false};
  PianoHandSplitVars.PreviousChord = TChordRec{};
}

void AnalyseChord(TChordRec& c) {
  // 0 and 127 are the starting values of an empty context, so they give way to the chord's own
  // limits. Afterwards the context always encloses the chord, which the reach tests rely on.
  if (c.ContextLow == 0 || c.ContextLow == 127) c.ContextLow = c.Low;
  c.ContextLow = std::min(c.ContextLow, c.Low);
  if (c.ContextHigh == 0 || c.ContextHigh == 127) c.ContextHigh = c.High;
  c.ContextHigh = std::max(c.ContextHigh, c.High);
  c.Count = 0;
  for (int n = 1; n <= 126; ++n)
    if (c.In[n]) ++c.Count;
  bool reset = false;
  if ((!CanReach(c, kLeft) && !CanReach(c, kRight)) || TooWide(c)) {
    reset = SplitChordByNote(c);
  } else {
    const int h = NearerHand(c);
    const int hand = CanReach(c, h) ? h : CanReach(c, 1 - h) ? 1 - h : h;
    AllTo(c, hand);
  }
  PianoHandSplitVars.PreviousChord = c;
  // The reset must come before the update, so that the memory then holds this chord's positions
  // and nothing older.
  if (reset) ResetHandState();
  UpdateHandState(c);
}

bool SplitPianoHands(int32_t fromTick, int32_t thruTick, int track) {
  if (Song.Switches && Song.Switches->ClockRunning.load()) return false;
  if (track < 1 || track > kSongTrackCount || Song.TrackVars->EventCount[track] == 0 || !Song.TrackEventHeads[track])
    return false;
  TEngineOffLists engineOff;
  ChaseTempoToTick(fromTick);
  int32_t a = MsToTicksA(Song.TempoVars->BPM), b = MsToTicksB(Song.TempoVars->BPM);
  ResetHandState();
  const EvPntr tail = Song.TrackEventTails[track];
  bool any = false;
  EvPntr e = Song.TrackEventHeads[track];
  while (e) {
    if (!IsNoteOnEvent(e)) {
      e = e == tail ? nullptr : e->next;
      continue;
    }
    ChaseTempoToTick(e->TimeStamp);
    a = MsToTicksA(Song.TempoVars->BPM);
    b = MsToTicksB(Song.TempoVars->BPM);
    TChordRec chord;
    EvPntr kept[128] = {};
    chord.Start = e->TimeStamp;
    chord.End = e->TimeStamp;
    int32_t lastJoined = e->TimeStamp;
    EvPntr stop = nullptr;  // the event that ended the chord
    // Joins notes until the next event lies more than a ticks after the last joined note or more
    // than b after the chord start. With a = 30 and b = 60, notes at 0, 25 and 50 join, but one at
    // 75 starts a new chord. The tempo was chased to this chord first because both limits depend
    // on it.
    for (EvPntr x = e;; x = x->next) {
      if (IsNoteOnEvent(x)) {
        const int n = x->ByteB & 0x7F;
        chord.In[n] = true;
        chord.Dur[n] = x->Dur;
        kept[n] = x;
        chord.End = std::max(chord.End, x->TimeStamp + x->Dur);
        chord.Low = std::min<uint8_t>(chord.Low, static_cast<uint8_t>(n));
        chord.High = std::max<uint8_t>(chord.High, static_cast<uint8_t>(n));
        lastJoined = x->TimeStamp;
      }
      if (x == tail) break;
      const EvPntr next = x->next;
      if (next->TimeStamp - lastJoined > a || next->TimeStamp - chord.Start > b) {
        stop = next;
        break;
      }
    }
    // Later notes that start before the chord has ended only set the context; they are gathered
    // again as chords of their own.
    for (EvPntr x = stop; x; x = x == tail ? nullptr : x->next) {
      if (x->TimeStamp > chord.End) break;
      if (IsNoteOnEvent(x)) {
        chord.ContextLow = std::min<uint8_t>(chord.ContextLow, x->ByteB & 0x7F);
        chord.ContextHigh = std::max<uint8_t>(chord.ContextHigh, x->ByteB & 0x7F);
      }
    }
    AnalyseChord(chord);
    // The whole track is analysed, so the hand memory is already built up at From, but only notes
    // from From through Thru are rewritten. 0x97 and 0x98 are note-ons on MIDI channels 8 and 9.
    for (int n = 0; n < 128; ++n)
      if (kept[n] && kept[n]->TimeStamp >= fromTick && kept[n]->TimeStamp <= thruTick)
        kept[n]->EventType = chord.Hand[n] == kLeft ? 0x97 : 0x98;
    any = true;
    e = stop;
  }
  if (any) Song.SongModified = true;
  return any;
}

void DrawHandKeyLamp(void*, int key, int on, int channel) {
  if (key < 0 || key > 127) return;
  PianoHandSplitVars.HandKeyLampState[key] = static_cast<uint8_t>(on < 1 ? 0 : channel);
}

}  // namespace vx

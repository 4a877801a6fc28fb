// Slot weights and chord classes: how long each note sounds in a chord slot,
// and which chord those weights name over the slot's bass note (or how well
// the running chord still fits).
#include <algorithm>

#include "chords/interpreter/interpreter_work_area.h"

namespace vx {

//                                       0  1  2   3   4   5   6   7    8    9  10  11  12
const uint8_t kClassChordType[13] = {0, 1, 6, 64, 16, 19, 32, 33, 184, 128, 5, 23, 18};
// Semitones from the root to the third. The 5 in classes 8 and 9 is the fourth of a suspended
// chord, which TestChordShape handles as a third of its own kind.
const int8_t kClassThird[13] = {0, 4, 4, 4, 3, 3, 3, 3, 5, 5, 4, 3, 3};
const int8_t kClassFifth[13] = {0, 7, 7, 7, 7, 7, 6, 6, 7, 7, 7, 7, 7};
// -1 asks for a chord without a seventh; 9 is the sixth, or the diminished seventh in class 7.
const int8_t kClassSeventh[13] = {-1, -1, 11, 10, -1, 10, 10, 9, -1, 10, 9, 9, 11};

int DefaultClassOfDegree(int degree, int method) {
  static const int jazz[12] = {2, 1, 5, 1, 5, 2, 1, 3, 1, 5, 1, 6};
  static const int pop[12] = {1, 1, 4, 1, 4, 1, 1, 1, 1, 4, 1, 1};
  // The double modulo also wraps negative degrees: -5 becomes 7, which gives class 3 for jazz and
  // class 1 for pop.
  degree = ((degree % 12) + 12) % 12;
  return method == 1 ? pop[degree] : jazz[degree];
}

// Slots must be computed in song order, since LatestChordEnd and LatestBassEnd carry sounding
// notes from one call to the next. The window opens 15 ticks before the slot and closes 43 before
// its end: a one-beat slot at tick 480 takes 465 to 557, and 440 to 465 is a pre-window for notes
// played ahead of the beat.
void TInterpreter::ComputeSlotWeights(int32_t slotStart, int32_t slotBeats, bool& atEnd) {
  const TEventBuf14& b = Imported();
  const int32_t e = (FirstBeat + slotStart) * 120;
  const int32_t ws = std::max(e - 15, 0);
  const int32_t we = std::max(e + slotBeats * 120 - 43, 0);
  const uint16_t iPre = b.FindIndex(std::max(e - 40, 0), &cursorA_);
  const uint16_t iWs = b.FindIndex(ws, &cursorB_);
  const uint16_t iWe = b.FindIndex(we, &cursorC_);

  std::fill(std::begin(ChordWeight), std::end(ChordWeight), 0);
  std::fill(std::begin(BassWeight), std::end(BassWeight), 0);
  SlotBassNote = 0;
  ChordNotesCounted = 0;
  for (int n = 0; n < 128; ++n) {
    // A note still held from an earlier slot starts with the ticks it has left after the slot's
    // start.
    if (LatestChordEnd[n] > e) ChordWeight[n] = LatestChordEnd[n] - e;
    if (LatestBassEnd[n] > e) {
      BassWeight[n] = LatestBassEnd[n] - e;
      // The loop climbs, so the lowest bass note held for more than 30 ticks becomes the bass; 0
      // stands for none yet.
      if (SlotBassNote == 0 && LatestBassEnd[n] > e + 30) SlotBassNote = n;
    }
  }
  int lowest = 0;
  for (uint16_t i = iWs; i < iWe; ++i) {
    const TEventRec14& r = b.At(i);
    if (IsInterpNote(r) && r.Data1 > 10 && (lowest == 0 || r.Data1 < lowest)) lowest = r.Data1;
  }
  const bool throughout = Cam.CAMSettingsFindBassNoteThroughoutPattern;
  int earlyChordNotes = 0, chordSeen = 0, bassSeen = 0, lowCandidate = 0;
  bool windowHasBassChannelNote = false;
  auto isBassChannel = [&](const TEventRec14& r) {
    return Cam.CAMUseAllChannels || Cam.CAMBassChannels[r.Status & 0x0F];
  };
  for (uint16_t i = iWs; i < iWe; ++i) {
    const TEventRec14& r = b.At(i);
    if (!IsInterpNote(r)) continue;
    const int32_t offset = r.Time - ws;
    const int32_t left = we - r.Time;
    // Offsets count from the window's opening, so early means less than 20 ticks after the beat.
    const bool early = offset < 35;
    const bool chord = IsChordNote(r), bass = IsBassNote(r);
    const int32_t end = r.Time + r.Duration;
    // Taking the maximum keeps a short repeat from cutting off a longer note that is still
    // sounding.
    if (chord) LatestChordEnd[r.Data1] = std::max(LatestChordEnd[r.Data1], end);
    if (bass) LatestBassEnd[r.Data1] = std::max(LatestBassEnd[r.Data1], end);
    if (chord && r.Data1 > 48 && offset < 70) ++earlyChordNotes;
    if (isBassChannel(r)) {
      if (offset < 70 || throughout) windowHasBassChannelNote = true;
      // The first bass-channel note is taken wherever it falls. After that only an equal or lower
      // one replaces it, and only early in the slot unless the whole pattern is searched: over a
      // held 43, an early 40 wins and an early 48 does not.
      if (SlotBassNote == 0 || ((early || throughout) && r.Data1 <= SlotBassNote)) SlotBassNote = r.Data1;
    } else if (r.Data1 < 53) {
      if (lowCandidate == 0 || ((early || throughout) && r.Data1 <= lowCandidate)) lowCandidate = r.Data1;
    }
    // The first three chording notes always count; later ones need more than 70 ticks of window
    // left. A one-beat window is 92 ticks long, so these must start within its first 22, which
    // keeps late passing notes out. The whole duration is added, even past the slot's end.
    if (chord && (chordSeen < 3 || left > 70)) {
      ChordWeight[r.Data1] += r.Duration;
      ++ChordNotesCounted;
    }
    if (chord) ++chordSeen;
    if (bass && (bassSeen < 1 || left > 70)) BassWeight[r.Data1] += r.Duration;
    if (bass) ++bassSeen;
  }
  bool bassFromPre = false, lowFromPre = false;
  // Runs after the main window because it only fills gaps: anticipated chording notes count when
  // fewer than three came early, and one bass note counts when the window had none.
  for (uint16_t i = iPre; i < iWs; ++i) {
    const TEventRec14& r = b.At(i);
    if (!IsInterpNote(r)) continue;
    if (IsChordNote(r) && r.Data1 > 48 && earlyChordNotes < 3) ChordWeight[r.Data1] += r.Duration;
    if (isBassChannel(r)) {
      if (!windowHasBassChannelNote) {
        BassWeight[r.Data1] += r.Duration;
        windowHasBassChannelNote = true;
      }
      if (SlotBassNote == 0 && !bassFromPre) SlotBassNote = r.Data1;
      bassFromPre = true;
    } else if (r.Data1 < 53) {
      if (lowCandidate == 0 && !lowFromPre) lowCandidate = r.Data1;
      lowFromPre = true;
    }
  }
  atEnd = iWe >= b.CommittedCount;
  // Without a bass-channel note the bass falls back to a low note from another channel, then to
  // the lowest note in the window.
  if (SlotBassNote == 0) SlotBassNote = lowCandidate;
  if (SlotBassNote == 0) SlotBassNote = lowest;
  for (int32_t* table : {ChordWeight, BassWeight}) {
    // Faint notes are dropped only when something stronger sounds, so a slot of nothing but short
    // notes keeps its weights.
    if (*std::max_element(table, table + 128) > 20)
      for (int n = 0; n < 128; ++n)
        if (table[n] < 20) table[n] = 0;
  }
  std::fill(std::begin(ChordPc), std::end(ChordPc), 0);
  std::fill(std::begin(BassPc), std::end(BassPc), 0);
  for (int n = 24; n < 128; ++n) ChordPc[n % 12] += ChordWeight[n];
  for (int n = 20; n <= 100; ++n) BassPc[n % 12] += BassWeight[n];
}

namespace {

// Reads the weights by interval above the candidate root; T is half the largest one. A note is
// present above T while T is at most 50, otherwise above 24: a peak of 80 asks for more than 40, a
// peak of 200 for more than 24.
struct TWeights {
  const int32_t* W;
  int32_t T;
  int32_t P() const { return T <= 50 ? T : 24; }
  bool Present(std::initializer_list<int> js) const {
    for (int j : js)
      if (!(W[j] > P())) return false;
    return true;
  }
  bool Weak(std::initializer_list<int> js) const {
    for (int j : js)
      if (!(W[j] < 30)) return false;
    return true;
  }
  // Compares two sums and gives 0 when both are too faint to judge; a tie goes to the first pair.
  // Callers name a note twice to set it against two rivals: a fifth of 20 counts 40 against 10 +
  // 15.
  int Cmp(int a, int b, int c, int d) const {
    const int32_t x = W[a] + W[b], y = W[c] + W[d];
    if (x < 34 && y < 34) return 0;
    return x < y ? -1 : 1;
  }
};

}  // namespace

// Answers 1 for a fit, 0 for possible and -1 for ruled out. Third, fifth and seventh are each
// judged against their neighbours, so a wrong note counts against a shape as much as a missing
// one. A third of -1 leaves that vote at 0.
int TInterpreter::TestChordShape(int third, int fifth, int seventh) {
  if ((third == 5 && !Cam.AllowSUSChords) || (seventh >= 0 && !Cam.Allow7thChords)) return -1;
  const TWeights w{W, T};
  int d = 0;
  if (third == 4) d = w.Cmp(4, 4, 3, 5);
  else if (third == 3) d = w.Cmp(3, 3, 4, 5);
  else if (third == 5) d = w.Present({3}) || w.Present({4}) ? -1 : w.Cmp(5, 5, 3, 4);
  // Decides between sixth and major seventh; a minor seventh that is present rules out both.
  auto x = [&](int a, int b) {
    if (w.Present({10})) return -1;
    if (w.Cmp(a, a, b, 10) == 1) return 1;
    if (w.Cmp(b, b, a, 10) == 1) return 0;
    return w.Cmp(a, b, 10, 10);
  };
  int v = 0;
  // A triad is refused when the minor seventh outweighs it: root 60 and seventh 40 compare as 60
  // against 80.
  if (seventh < 0) v = w.Cmp(0, 11, 10, 10);
  else if (seventh == 10) v = w.Cmp(10, 10, 11, 11);
  else if (seventh == 11) v = x(11, 9);
  else if (seventh == 9) v = x(9, 11);
  int f = 0;
  if (fifth == 7) f = w.Cmp(7, 7, 6, 8);
  else if (fifth == 8) f = w.Cmp(8, 8, 7, 6);
  else if (fifth == 6) {
    f = w.Cmp(6, 6, 7, 7);
    if (f == 0 && third == 3 && (w.Present({8}) || w.Present({7}))) f = -1;
  }
  // A contradicted fifth is forgiven beside a minor seventh, but the shape then rates only as
  // possible in a strict test.
  if (d < 0 || v < 0 || (seventh != 10 && f < 0)) return -1;
  int result = d == 1 && v == 1 && (f == 1 || (f != -1 && seventh >= 0)) ? 1 : 0;
  // Relaxed is set when a running chord is rated: one clear vote, or a slot with at most one
  // counted chording note, is enough to keep it.
  if (Relaxed && result == 0 && (d == 1 || f == 1 || v == 1 || ChordNotesCounted <= 1)) result = 1;
  return result;
}

int TInterpreter::TestChordClass(int cls) {
  if (cls <= 0 || cls > 12) return -1;
  int s = TestChordShape(kClassThird[cls], kClassFifth[cls], kClassSeventh[cls]);
  // The retry leaves out the third, whose vote then stays 0, so a strict test can answer no better
  // than possible.
  if (s == -1 && (cls == 1 || cls == 3) && Cam.CAMSettingsAllowChordsWithNoThird)
    s = TestChordShape(-1, 7, cls == 3 ? 10 : -1);
  return s;
}

int TInterpreter::FirstPassClass() {
  struct TShape {
    int Third, Fifth, Seventh, Class;
  };
  // The order is the priority: four-note shapes come before the triads contained in them. Altered
  // fifths share the class of the plain chord, so 4-8-10 and 4-6-10 are both class 3.
  static const TShape first[] = {{4, 7, 11, 2}, {4, 7, 9, 10}, {4, 7, 10, 3}, {4, 8, 10, 3}, {4, 6, 10, 3},
                                 {3, 7, 10, 5}, {3, 7, 9, 11}, {3, 7, 11, 12}, {4, 7, -1, 1}, {4, 8, -1, 1},
                                 {3, 7, -1, 4}, {3, 6, 10, 6}, {3, 6, 9, 7},   {5, 7, 10, 9}, {5, 7, -1, 8}};
  for (const TShape& s : first)
    if (TestChordShape(s.Third, s.Fifth, s.Seventh) == 1) return s.Class;
  return 0;
}

// Tries exact shapes over the bass, then slash chords, then root, second and fifth as class 1.
// Failing these it returns 0 and may leave the degree's usual chord in FallbackClass for
// ScoreSlotChord.
int TInterpreter::FindChordClass() {
  SlashFound = 0;
  FallbackClass = 0;
  if (const int named = FirstPassClass()) return named;
  const TWeights w{W, T};
  const int slash = Cam.CAMSettingsSlashAllowed;
  const int seventh = Cam.Allow7thChords ? 3 : 1;
  if (slash == 1 || slash == 2) {
    struct TRule {
      bool Holds;
      bool MostOnly;
      int Interval, Class;
    };
    // Notes are counted from the bass, and Interval is how far the bass lies above the chord's
    // root. F A C over C shows as 5, 9, 0: the root is at 5, so the bass is 12 - 5 = 7 above it.
    // The first row that holds wins, so a four-note row has to stay ahead of the triad it
    // contains.
    const TRule rules[] = {
        {w.Present({1, 5, 8}) && w.Weak({4, 2}), false, 11, 1},
        {w.Present({2, 6, 9}) && w.Weak({4, 10}), false, 10, 1},
        {w.Present({4, 8, 11}) && w.Weak({10, 3, 7}), true, 8, 1},
        {w.Present({5, 9, 0, 3}) && w.Weak({4, 11, 10}), false, 7, seventh},
        {w.Present({5, 9, 0}) && w.Weak({4, 3}), false, 7, 1},
        {w.Present({6, 10, 1}) && w.Weak({4, 3}), true, 6, 1},
        {w.Present({7, 11, 2}) && w.Weak({4, 3, 10}), false, 5, 1},
        {w.Present({8, 0, 3, 6}) && w.Weak({4, 11, 10, 7}), false, 4, seventh},
        {(w.Present({8, 0, 3}) || w.Present({8, 10, 3})) && w.Weak({4, 6, 11, 9, 5}), false, 4, 1},
        {w.Present({9, 1, 4}) && w.Weak({10, 2, 5}), true, 3, 1},
        {w.Present({10, 2, 5}) && w.Weak({4, 7, 9}), false, 2, 1},
        {w.Present({11, 3, 6}) && w.Weak({10, 4, 5}), true, 1, 1},
        {w.Present({1, 4, 8}) && w.Weak({4, 2}), false, 11, 4},
        {w.Present({5, 8, 0, 3}) && w.Weak({4, 11}), false, 7, 5},
        {w.Present({5, 8, 0, 2}) && w.Weak({11, 10}), false, 7, 11},
        {w.Present({5, 8, 0}) && w.Weak({4, 3, 11, 10}), false, 7, 4},
        {w.Present({6, 9, 0, 3}) && w.Weak({10, 3}), false, 6, 6},
    };
    for (const TRule& r : rules) {
      if (r.MostOnly && slash != 2) continue;
      if (r.Holds) {
        SlashFound = r.Interval;
        return r.Class;
      }
    }
  }
  if (w.Present({0, 7, 2}) && w.Weak({1, 3, 6, 8})) return 1;
  const int fallback = DefaultClassOfDegree(CandidateRoot, Cam.CAMChordMethodJazzPop);
  if (TestChordClass(fallback) == 0) FallbackClass = fallback;
  return 0;
}

// With evaluate set it rates the given class on root as 3, 1 or 0; otherwise it chooses a class
// and answers 3 for a named chord, 2 for a plausible one and 0 for a guess. root is in semitones
// above the key's tonic. ComputeSlotWeights must have filled the weights first.
int TInterpreter::ScoreSlotChord(int& root, int& cls, bool evaluate) {
  Relaxed = evaluate;
  int32_t mc = *std::max_element(std::begin(ChordPc), std::end(ChordPc));
  int32_t mb = *std::max_element(std::begin(BassPc), std::end(BassPc));
  int32_t chordPc[12], bassPc[12];
  for (int i = 0; i < 12; ++i) {
    // Beside a strong note, weights under 30 shrink to 1, so brief passing notes stay nonzero but
    // carry almost no vote.
    chordPc[i] = mc >= 60 && ChordPc[i] > 0 && ChordPc[i] < 30 ? 1 : ChordPc[i];
    bassPc[i] = mb >= 60 && BassPc[i] > 0 && BassPc[i] < 30 ? 1 : BassPc[i];
  }
  const int a = (KeyTonic(Cam.CAMMIDIFIleKeyNum) + root) % 12;
  for (int j = 0; j < 12; ++j) {
    const int pc = (a + j) % 12;
    W[j] = chordPc[pc];
    // The bass adds weight only on the root, thirds and fifths, so a walking line's other notes do
    // not turn into sevenths or suspensions.
    if (j == 0 || j == 3 || j == 4 || j == 6 || j == 7 || j == 8) W[j] += bassPc[pc];
  }
  T = *std::max_element(std::begin(W), std::end(W)) / 2;
  if (evaluate) {
    int s = TestChordClass(cls);
    // CandidateRoot comes from the latest search, not from this call. A running minor chord loses
    // its full score when that root lies a fourth higher, as from degree 2 to degree 7, so a ii-V
    // change is not smothered by the ii.
    if (s == 1 && (cls == 4 || cls == 5 || cls == 6) && ((CandidateRoot - root + 12) % 12) == 5) s = 0;
    return s == -1 ? 0 : s == 0 ? 1 : 3;
  }
  cls = 0;
  CandidateRoot = root;
  SlashHidden = false;
  const int named = FindChordClass();
  if (named) {
    cls = named;
    return 3;
  }
  // Without slash chords an inverted chord (the bass on its third or fifth)
  // names nothing over the bass; it is named on its own root instead, the
  // bass left unwritten, so that F A C over C reads F and not the bar before.
  if (Cam.CAMSettingsSlashAllowed == 0) {
    // The trials below overwrite W and T, while the fallback tests after them need the weights
    // over the bass.
    const int32_t keptW[12] = {W[0], W[1], W[2], W[3], W[4], W[5], W[6], W[7], W[8], W[9], W[10], W[11]};
    const int32_t keptT = T;
    for (int up : {8, 9, 5}) {  // the bass a major third, a minor third, a fifth above the root
      const int b = (a + up) % 12;
      for (int j = 0; j < 12; ++j) {
        const int pc = (b + j) % 12;
        W[j] = chordPc[pc];
        if (j == 0 || j == 3 || j == 4 || j == 6 || j == 7 || j == 8) W[j] += bassPc[pc];
      }
      T = *std::max_element(std::begin(W), std::end(W)) / 2;
      // The root itself must sound: an inversion, not a chord the notes only suggest.
      const int inverted = TWeights{W, T}.Present({0}) ? FirstPassClass() : 0;
      const int bassAbove = (12 - up) % 12;
      // The bass must be the very third or fifth of the chord found. For F A C over C, up is 5 and
      // bassAbove is 7, which matches the fifth of class 1.
      if (inverted && kClassThird[inverted] != 5 &&
          (bassAbove == kClassThird[inverted] || bassAbove == kClassFifth[inverted])) {
        cls = inverted;
        SlashFound = bassAbove;
        SlashHidden = true;
        return 3;
      }
    }
    std::copy(std::begin(keptW), std::end(keptW), std::begin(W));
    T = keptT;
  }
  if (FallbackClass) {
    cls = FallbackClass;
    return 2;
  }
  static const std::vector<int> alternatives[12] = {{2, 1}, {7}, {5, 4}, {2, 1, 7}, {5, 4}, {2, 1},
                                                     {6, 7}, {3, 4, 5, 9, 8}, {}, {5, 4}, {3, 2, 1}, {6}};
  // Takes the first class for this degree that the notes do not rule out. Degree 8 has an empty
  // list and goes straight to the last resort.
  for (int c : alternatives[((root % 12) + 12) % 12])
    if (TestChordClass(c) != -1) {
      cls = c;
      return 2;
    }
  // Last resort: the usual chord of the scale degree, unless the slot's own
  // notes rule it out (a held minor seventh under a faint triad on IV is no
  // major seventh); then the first class the notes still allow.
  cls = DefaultClassOfDegree(root, Cam.CAMChordMethodJazzPop);
  if (TestChordClass(cls) == -1)
    for (int c : {2, 10, 3, 5, 11, 12, 1, 4, 6, 7, 9, 8})
      if (TestChordClass(c) != -1) {
        cls = c;
        break;
      }
  return 0;
}

}  // namespace vx

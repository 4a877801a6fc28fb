// The slot walk (one decision per chord slot, slots lengthened while they
// hold too few notes) and the writing of the decided chords into bars and
// into the output words, one per beat.
#include <algorithm>

#include "chords/interpreter/interpreter_work_area.h"

namespace vx {

namespace {

// Codes 1..12 are the pitch classes 0..11 in order, and 13..17 are second codes for 1, 3, 6, 8 and
// 10, so 7 and 15 both give 6. Any other code, 0 included, gives 0 just as code 1 does, so a
// caller must test for "no chord" itself.
int PitchClassOfRootCode(int code) {
  static const int sharps[5] = {1, 3, 6, 8, 10};
  if (code >= 1 && code <= 12) return code - 1;
  if (code >= 13 && code <= 17) return sharps[code - 13];
  return 0;
}

// The remainder of a negative number is negative in C++, so 12 is added before the second
// remainder: -3 becomes 9.
int Mod12(int v) { return ((v % 12) + 12) % 12; }

}  // namespace

// Walks the song once from FirstBeat, with p as the beat index relative to it. Each round picks a
// slot length, gathers weights through ComputeSlotWeights, then lets ScoreSlotChord compare the
// previous chord with a new one. Results are stored at the slot's first beat only; a zero ResClass
// means nothing new starts there.
void TInterpreter::InterpretSlots() {
  std::fill(std::begin(LatestChordEnd), std::end(LatestChordEnd), 0);
  std::fill(std::begin(LatestBassEnd), std::end(LatestBassEnd), 0);
  std::fill(std::begin(ResRoot), std::end(ResRoot), 0);
  std::fill(std::begin(ResClass), std::end(ResClass), 0);
  std::fill(std::begin(ResScore), std::end(ResScore), 0);
  std::fill(std::begin(ResSlash), std::end(ResSlash), 0);
  BuildBeatsPerBar();
  const int32_t firstGridBar = Cam.xCAMMIDIFileBarOffset + Cam.CAMHNStartBar;  // 1-based
  FirstBeat = 0;
  // Sums the bars before the first interpreted one: with offset 2, start bar 1 and four beats a
  // bar, bars 1 and 2 give FirstBeat 8.
  for (int b = 1; b < firstGridBar && b < kBeatsPerBarSize; ++b) FirstBeat += BeatsPerBar[b];
  cursorA_ = cursorB_ = cursorC_ = 0;
  WalkTruncated = false;
  WalkLastGridBar = 0;
  const int tonic = KeyTonic(Cam.CAMMIDIFIleKeyNum);
  int e = -2, prevRoot = 0, prevClass = 0, lastSlash = 0, prevLen = 0;
  CandidateRoot = 0;
  int32_t p = 0;
  auto beatsOf = [&](int bar) -> int { return bar >= 1 && bar <= kBeatsPerBarSize ? BeatsPerBar[bar] : 0; };
  for (;;) {
    // The walk must stay inside the per-beat arrays and the bars the writer holds.
    int32_t bar = 0, h = 0;
    {
      // Turns the absolute beat into a bar and the 1-based beat h in it by adding up bar lengths,
      // since bars may differ in length.
      int32_t start = 0, b = 1;
      const int32_t beat = FirstBeat + p;
      while (b < kBeatsPerBarSize - 1 && start + BeatsPerBar[b] <= beat) start += BeatsPerBar[b++];
      bar = b;
      h = beat - start + 1;
    }
    if (p >= kBeatArraySize || bar - Cam.xCAMMIDIFileBarOffset >= kBarSlotBars || bar >= kBeatsPerBarSize - 3) {
      WalkTruncated = true;
      WalkLastGridBar = std::max(0, bar - 1);
      break;
    }
    const int n = beatsOf(bar);
    const int n2 = n + beatsOf(bar + 1);
    // q counts how many bars from here on have the same length, up to 4, so that a slot of several
    // bars never spans a change of meter.
    int q = 1;
    if (beatsOf(bar + 1) == n) {
      q = 2;
      if (beatsOf(bar + 2) == beatsOf(bar + 1)) {
        q = 3;
        if (beatsOf(bar + 3) == beatsOf(bar + 2)) q = 4;
      }
    }
    int l = 2;
    switch (Cam.CAMResolutionType) {
      case 0: l = 1; break;
      case 1: l = 2; break;
      case 2: l = n; break;
      case 3: l = q >= 2 ? 2 * n : n; break;
      case 4: l = q == 4 ? 4 * n : n * q; break;
      case 5: {
        int same = 1;
        while (same < 8 && beatsOf(bar + same) == n) ++same;
        l = same == 8 ? 8 * n : (q == 4 ? 4 * n : n * q);
        break;
      }
      default: l = 2;
    }
    // Only a slot that starts on beat 1 may cross the bar line. Elsewhere it is cut to the rest of
    // the bar: from beat 3 of 4, a length of 8 becomes 2.
    if (h == n) l = 1;
    else if (h != 1 && l > n - h + 1) l = n - h + 1;
    bool atEnd = false;
    bool decide = true;
    for (;;) {
      ComputeSlotWeights(p, l, atEnd);
      int pcs = 0;
      // Fewer than two pitch classes weighing over 20 are too little for a chord, so the slot
      // grows and is weighed again. In four beats, a slot on beat 1 grows 1, 2, 4 and then 8 if
      // the next bar is equally long, and is decided even if still thin. A thin slot that has
      // reached the bar's end from a later beat is left undecided.
      for (int32_t w : ChordPc) pcs += w > 20;
      decide = true;
      if (l >= n2 || pcs >= 2) break;
      int nl = l;
      if (h == n) {
        l = 1;
        decide = false;
      } else if (n == 2) {
        if (l == 2) decide = false;
        else nl = 2;
      } else if (n == 3 && h == 1) {
        nl = l == 1 ? 2 : l == 2 ? 3 : (l == 3 && q >= 2) ? 6 : l;
      } else if (n == 3 && h == 2) {
        if (l == 1) decide = false;
      } else if (n == 4 && h == 1) {
        nl = l == 1 ? 2 : (l == 2 || l == 3) ? 4 : (l == 4 && q >= 2) ? 8 : l;
      } else if (n == 4 && h == 2) {
        if (l == 1) decide = false;
      } else if (n == 4 && h == 3) {
        if (l == 1) nl = 2;
        else if (l == 2) decide = false;
      }
      if (!decide || nl == l) break;
      l = nl;
    }
    if (decide && p < kBeatArraySize) {
      // Roots are kept relative to the tonic. Without a bass note the candidate stays as it was.
      if (SlotBassNote) CandidateRoot = Mod12(SlotBassNote - tonic);
      if (p > 0) {
        // The previous chord is scored against the present weights through copies, so the call
        // can't alter prevRoot or prevClass.
        int r = prevRoot, c = prevClass;
        e = ScoreSlotChord(r, c, true);
      }
      // At -2 the old chord loses to any new score of -2 or more, and the tie rule below, which
      // needs a positive score, is off too.
      if ((e > 0 && prevLen == 2 && h == 1) || lastSlash != 0) e = -2;
      int c = CandidateRoot, k = 0;
      const int s = ScoreSlotChord(c, k, false);
      // The candidate is the bass, so the interval found is taken off to reach the root: bass 4
      // with SlashFound 4 gives root 0 and a slash of 4.
      const int root = Mod12(CandidateRoot - SlashFound);
      const int slash = SlashHidden ? 0 : SlashFound;
      bool keep = s < e;
      // On a tie the old chord stays only for bass types 1 and 2, when the bass is its root or,
      // inside a bar, its third or fifth. Type 2 also accepts other intervals there except 5 and
      // 6.
      if (s == e && e > 0) {
        keep = false;
        const int r = Mod12(CandidateRoot - prevRoot);
        const int type = Cam.CAMSettingsBass_Root_ChordTones_Walking;
        if (type == 1 || type == 2) {
          const bool mid = prevLen < n && h != 1;
          keep = r == 0 || (mid && r == kClassThird[prevClass]) || (mid && r == kClassFifth[prevClass]) ||
                 (type == 2 && mid && r != 5 && r != 6);
        }
      }
      // When the old chord is kept or there is no bass note, nothing is stored and prevRoot,
      // prevClass and lastSlash stay, so the old chord carries on.
      if (SlotBassNote && !(s <= e && keep)) {
        ResRoot[p] = static_cast<int8_t>(root);
        ResClass[p] = static_cast<int8_t>(k);
        ResScore[p] = static_cast<int8_t>(s);
        ResSlash[p] = static_cast<int8_t>(slash);
        prevRoot = root;
        prevClass = k;
        lastSlash = slash;
      }
    }
    prevLen = l;
    p += l;
    WalkLastGridBar = bar;
    if (atEnd) break;
  }
}

void TInterpreter::SetChordSlot(int bar, int beat, int rootCode, int bassCode, int type) {
  if (bar < 0 || bar >= kBarSlotBars || beat < 1 || beat > 4) return;
  TBarSlot& s = Slots[bar][beat - 1];
  s.Root = static_cast<uint8_t>(rootCode);
  s.Type = static_cast<uint8_t>(type);
  // The bass is stored as an interval above the root: root code 1 with bass code 8 gives 7. A bass
  // equal to the root gives 0, the same as no bass.
  s.Slash = bassCode ? static_cast<uint8_t>(Mod12(PitchClassOfRootCode(bassCode) - PitchClassOfRootCode(rootCode)))
                     : 0;
}

// Copies the walk's results into Slots, writing a chord only where it differs from the last one.
// Here q is the index of the bar's first beat in the Res arrays and must advance by the same bar
// lengths the walk used.
void TInterpreter::WriteInterpretedChords() {
  const int key = Cam.CAMMIDIFIleKeyNum;
  const int tonic = KeyTonic(key);
  const int32_t first = Cam.CAMHNStartBar;
  const int32_t last = std::min<int32_t>(first + Cam.CAMHNNumBars - 1, kBarSlotBars - 1);
  int32_t q = 0;
  bool haveLast = false;
  int lastRoot = 0, lastType = 0, lastBass = 0;
  int prevBeats = -1;
  for (int32_t j = std::max(first, 0); j <= last; ++j) {
    const int32_t g = Cam.xCAMMIDIFileBarOffset + j;
    const int bj = g >= 1 && g <= kBeatsPerBarSize ? BeatsPerBar[g] : 4;
    if (j == first ? bj != 4 : bj != prevBeats) MeterMark[j] = static_cast<uint8_t>(std::min(4, bj));
    prevBeats = bj;
    for (int k = 1; k <= 4; ++k) {
      SetChordSlot(j, k, 0, 0, 0);
      const int32_t pos = q + k - 1;
      if (k > bj || pos >= kBeatArraySize || ResClass[pos] == 0) continue;
      const int cls = ResClass[pos];
      const int rootCode = RootSpelling(key, Mod12(tonic + ResRoot[pos]));
      const int bassCode = RootSpelling(key, Mod12(tonic + ResRoot[pos] + ResSlash[pos]));
      const int type = kClassChordType[cls];
      if (!haveLast || rootCode != lastRoot || type != lastType || bassCode != lastBass)
        SetChordSlot(j, k, rootCode, bassCode, type);
      // A bar whose first two beats are empty gets the preceding chord restated on beat 1 when
      // beat 3 has a result, even if that result repeats the same chord.
      if (k == 3 && Slots[j][0].Root == 0 && Slots[j][1].Root == 0 && haveLast)
        SetChordSlot(j, 1, lastRoot, lastBass, lastType);
      haveLast = true;
      lastRoot = rootCode;
      lastType = type;
      lastBass = bassCode;
    }
    // Adds the full bar length although only four beats have slots, so longer bars don't shift the
    // bars after them.
    q += bj;
  }
  // Bar 1 must not start empty: keys below 18 get a chord on the tonic, the others one nine
  // semitones above it.
  if (Slots[1][0].Root == 0) {
    if (key < 18) SetChordSlot(1, 1, RootSpelling(key, tonic), 0, 1);
    else SetChordSlot(1, 1, RootSpelling(key, Mod12(tonic + 9)), 0, 16);
  }
}

void TInterpreter::BuildChordBeatArray() {
  Output.assign(kInterpreterOutputWords, 0);
  OutputCount = 0;
  OutputTruncated = false;
  LastWholeOutputBar = 0;
  const int num = Cam.CAMMIDIFIleTimeSigNumerator ? std::min<int>(Cam.CAMMIDIFIleTimeSigNumerator, 4) : 4;
  for (int32_t b = 0; b < Cam.xCAMMIDIFileBarOffset; ++b)
    for (int k = 0; k < num; ++k) {
      if (OutputCount >= kInterpreterOutputWords) {
        OutputTruncated = true;
        return;
      }
      Output[OutputCount++] = 0;
    }
  for (int32_t i = 1; i <= EndBar + 2 && i < kBarSlotBars; ++i) {
    const int count = FormBeats[i] >= 1 && FormBeats[i] <= 4 ? FormBeats[i] : num;
    // A bar is written whole or not at all, so LastWholeOutputBar names a complete bar when the
    // words run out.
    if (OutputCount + count > kInterpreterOutputWords) {
      OutputTruncated = true;
      return;
    }
    for (int k = 1; k <= count; ++k) {
      const TBarSlot& s = Slots[i][k - 1];
      Output[OutputCount++] =
          s.Root ? static_cast<uint16_t>(s.Root % 18 + 18 * (s.Slash < 12 ? s.Slash : 0) + 256 * s.Type) : 0;
    }
    LastWholeOutputBar = i;
  }
}

}  // namespace vx

/*
 * Turns the sung note, and in two modes the MIDI notes, into one harmony interval for each of four
 * voices, block by block. The caller creates a record, binds its buffers, sets parameters and then
 * calls the process function repeatedly. Processing branches on the mode: scale and chord modes
 * snap the singer to a nearby tone with hysteresis, and the resulting interval is tuned and folded
 * by octaves into the allowed range. Unvoiced blocks repeat the previous intervals. Smoothing
 * state lives in each record, while the upper-or-lower choices live in one process-wide variable.
 */
#include "harmony/harmony_logic.h"

#include <bit>
#include <cmath>

#include "harmony/component_base.h"

namespace vx {

namespace {

// Semitones above the root, with -1 filling the fourth place of three-tone chords. The row index
// is the chord type, and the recognition code uses those indices as literals, so rows cannot be
// reordered on their own. Each row contains 0, which the tone searches in ChordHarmony need in
// order to end.
const int kChordTones[17][4] = {{0, 4, 7, -1},  {0, 4, 7, 9}, {0, 4, 7, 11}, {0, 5, 7, 11}, {0, 3, 7, -1}, {0, 3, 7, 9},
                                {0, 3, 7, 10},  {0, 3, 6, 10}, {0, 3, 6, -1}, {0, 3, 6, 9},  {0, 4, 7, 10}, {0, 4, 6, 10},
                                {0, 4, 8, -1},  {0, 4, 8, 10}, {0, 5, 7, -1}, {0, 2, 7, -1}, {0, 5, 7, 10}};

// Sets bit t for each tone t above the root: type 0 gives bits 0, 4 and 7, which is 0x91.
int ChordRowMask(int type) {
  int m = 0;
  for (int t : kChordTones[type])
    if (t >= 0) m |= 1 << t;
  return m;
}

int Rotate(int mask, int root) {  // the row's tones transposed to the root
  // A 12-bit rotation: bits pushed past 11 come back at the bottom. 0x91 with root 7 gives 0x880
  // from the left shift and 0x004 from the right one, so 0x884, pitch classes 2, 7 and 11.
  return ((mask << root) | (mask >> (12 - root))) & 0xFFF;
}

struct ChordEntry {
  int8_t type, root;
};

// The recognition table for all 4,096 pitch-class sets. Exact chords take their
// type; where two types share a set the table holds the one the bass rule turns
// into the other (minor seventh over sixth, half-diminished over minor sixth,
// suspended fourth over suspended second). Other sets take the chord with the
// best score: 2 per shared tone, -1 per tone missing from either side; ties go
// to the earlier type in the priority order, then the lower root.
struct ChordTable {
  ChordEntry entries[4096];
  ChordTable() {
    // Types 1, 5 and 15 come last because their tone sets equal those of types 6, 7 and 14 on
    // another root. The later type then only ties and loses.
    static const int kPriority[17] = {0, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 1, 5, 15};
    for (int set = 0; set < 4096; ++set) {
      int bestScore = -1000;
      ChordEntry best{0, 0};
      for (int p = 0; p < 17; ++p) {
        const int type = kPriority[p];
        const int row = ChordRowMask(type);
        for (int root = 0; root < 12; ++root) {
          const int chord = Rotate(row, root);
          const int score = 2 * std::popcount(static_cast<unsigned>(chord & set)) - std::popcount(static_cast<unsigned>(chord & ~set)) -
                            std::popcount(static_cast<unsigned>(set & ~chord & 0xFFF));
          // The strict comparison is what settles ties in favour of the earlier type and the lower
          // root.
          if (score > bestScore) {
            bestScore = score;
            best = {static_cast<int8_t>(type), static_cast<int8_t>(root)};
          }
        }
      }
      entries[set] = best;
    }
    // The entries from here on overwrite scored results, so they must follow the scoring loop. The
    // empty set reads as type 0 on root 0.
    entries[0] = {0, 0};
    for (int n = 0; n < 12; ++n) {
      entries[1 << n] = {0, static_cast<int8_t>(n)};  // one note: major on it
      // Two notes three semitones apart are taken as root and minor third of a minor triad.
      entries[(1 << n) | (1 << ((n + 3) % 12))] = {4, static_cast<int8_t>(n)};
      // Two notes a whole tone apart are taken as seventh and root, the upper one being the root:
      // pitch classes 0 and 2 give type 10 on root 2, where 0 lies ten semitones above the root.
      entries[(1 << n) | (1 << ((n + 2) % 12))] = {10, static_cast<int8_t>((n + 2) % 12)};
    }
  }
};

const ChordTable& Table() {
  // Built on the first call and constant afterwards; C++ guarantees that a local static is
  // initialised only once, even with several threads.
  static const ChordTable table;
  return table;
}

// Tuned size in semitones for each whole-semitone interval from 0 to 12. Row 0 is equal
// temperament. Rows 1 and 2 differ only at index 10, 9.69 against 10.18, and TuneInterval takes
// row 2 when its minor flag is set.
const double kTuning[3][13] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
    {0, 1.1173128526977, 2.0391000173077, 3.1564128700055, 3.8631371386483, 4.9804499913461, 5.8251219260429,
     7.0195500086539, 8.1368628613517, 8.8435871299945, 9.6882590646913, 10.882686837269, 12},
    {0, 1.1173128526977, 2.0391000173077, 3.1564128700055, 3.8631371386483, 4.9804499913461, 5.8251219260429,
     7.0195500086539, 8.1368628613517, 8.8435871299945, 10.175962878659, 10.882686837269, 12}};

// Shared by every harmony logic in the process, as the hysteresis memory of the voices.
struct SharedChoices {
  int scaleUpper[4] = {0, 0, 0, 0};
  int chordUpper = 0;
  int chordTone = 0;
  int octaveMemory[4] = {0, 0, 0, 0};  // voicings -6, -7, -8, -9
} Shared;

// Moves the interval by whole octaves, so the pitch class is kept. The order sets the priority,
// the upward limit coming last: with input 5, interval 0, lowest note 32 and an upward limit of
// 24, the first step gives 36 and the last brings it back to 24.
double FitToRange(const rpl_HarmonyLogic* h, double interval, double input) {
  if (input + interval < h->LowestNote) interval += 12.0 * std::ceil((h->LowestNote - input - interval) / 12.0);
  if (interval < h->MaxDownShift) interval += 12.0 * std::ceil((h->MaxDownShift - interval) / 12.0);
  if (interval > h->MaxUpShift) interval -= 12.0 * std::ceil((interval - h->MaxUpShift) / 12.0);
  return interval;
}

// One-pole smoothing per voice; a larger Smoothness keeps more of the old value. After an unvoiced
// block it restarts at the new value instead of gliding from a stale one. At exactly 1 the result
// is 0, which scale mode uses to drop its snapping offset altogether.
double Smooth(rpl_HarmonyLogic* h, int voice, double value) {
  const double s = h->Smoothness;
  if (s == 1.0)
    h->Smoothed[voice] = 0.0;
  else if (h->PrevVoiced)
    h->Smoothed[voice] = (1.0 - s) * value + s * h->Smoothed[voice];
  else
    h->Smoothed[voice] = value;
  return h->Smoothed[voice];
}

// Returns the tuned size of an interval of a semitones starting at pitch class c. In context 1
// both ends are tuned relative to pitch class 0, otherwise the interval is measured from its own
// start. With a = 3 and c = 4 in context 1 and row 1, sel 2 gives 7.02 - 3.86 = 3.16, while sel 1
// leaves the start untuned and gives 7.02 - 4 = 3.02.
double TuneInterval(int a, int sel, int minor, int context, int c) {
  const int row = sel == 0 ? 0 : (minor ? 2 : 1);
  const int e = context == 1 ? 0 : c;
  const int iA = static_cast<int>(rpl_PitchClassOf(a + c, e));
  const int octA = a + c - iA - e;
  const int iC = static_cast<int>(rpl_PitchClassOf(c, e));
  const int octC = c - iC - e;
  const int ia = iA < 0 ? 0 : (iA > 12 ? 12 : iA);
  const int ic = iC < 0 ? 0 : (iC > 12 ? 12 : iC);
  if (sel == 1) return octA + kTuning[row][ia] - iC - octC;
  return octA + kTuning[row][ia] - kTuning[row][ic] - octC;
}

// The hysteresis rule shared by modes 0 and 1: true for the upper choice.
bool ChooseUpper(bool previouslyUpper, double lower, double upper, double margin) {
  // The old choice stands until the other tone is nearer by more than the margin. With lower -1.1,
  // upper 0.9 and margin 0.4 a lower choice stays, as 0.2 is too little; at -1.25 and 0.75 the
  // difference is 0.5 and it switches to upper.
  if (previouslyUpper) {
    if (-lower >= upper) return true;
    return !(upper + lower > margin);
  }
  if (-lower <= upper) return false;
  return -upper - lower > margin;
}

// Finds the nearest usable scale degrees below and above the sung pitch for each voice and adds
// the interval the table holds for the chosen one. The minor flags are references, so once one
// voice sets them they stay set for the later voices of the block.
void ScaleHarmony(rpl_HarmonyLogic* h, double input, int& minorLower, int& minorUpper) {
  const double x = rpl_PitchClassOf(input, h->ChordRoot);
  for (int q = 0; q < 4; ++q) {
    int c = static_cast<int>(x), cOct = 0;
    int u = c + 1, uOct = 0;
    if (u > 11) {
      u = 0;
      uOct = 12;
    }
    bool placed = true;
    // A table value of 30 marks a degree to skip. The search wraps round the octave, and the step
    // limit ends it when a voice's row holds nothing but 30; that voice then outputs 0 and its
    // smoothing and hysteresis state stay as they were.
    for (int steps = 0; h->ScaleTable[q][u] == 30; ++steps) {
      if (steps >= 24) {
        placed = false;
        break;
      }
      if (++u > 11) {
        u = 0;
        uOct += 12;
      }
    }
    for (int steps = 0; placed && h->ScaleTable[q][c] == 30; ++steps) {
      if (steps >= 24) {
        placed = false;
        break;
      }
      if (--c < 0) {
        c = 11;
        cOct -= 12;
      }
    }
    if (!placed) {
      h->OutputNotes[q] = 0.0;
      continue;
    }
    const double L = (c + cOct) - x, U = (u + uOct) - x;
    if (h->ScaleTable[q][c] % 12 == 3) minorLower = 1;
    if (h->ScaleTable[q][u] % 12 == 3) minorUpper = 1;
    const double lowerT = TuneInterval(h->ScaleTable[q][c], h->InternalTuning, minorLower, 0, c);
    const double upperT = TuneInterval(h->ScaleTable[q][u], h->InternalTuning, minorUpper, 0, u);
    // Linear blend of the two tuned intervals by distance: with L = -0.5, U = 1.5 and intervals 4
    // and 3 it gives (6 + 1.5) / 2 = 3.75. It equals the lower interval at L = 0 and the upper one
    // at U = 0, so it moves without a jump between degrees.
    const double interp = (U * lowerT - L * upperT) / (U - L);
    const bool upper = ChooseUpper(Shared.scaleUpper[q] != 0, L, U, 2 * 0.1 * (U - L));
    Shared.scaleUpper[q] = upper;
    double target = upper ? upperT + U : lowerT + L;
    target = FitToRange(h, target, input);
    const double fitInterp = FitToRange(h, interp, input);
    // Only the snapping offset is smoothed. Smoothness 0 gives the snapped target, 1 gives the
    // pure blend that follows the singer's own pitch movement.
    h->OutputNotes[q] = Smooth(h, q, target - fitInterp) + fitInterp;
  }
}

// Snaps the singer to the nearest chord tone, then counts or places each voice from that tone.
// Positions are semitones above base, the root note at or just under the singer, so base plus x is
// the input: input 61.3 with root 0 gives x = 1.3 and base = 60.
void ChordHarmony(rpl_HarmonyLogic* h, double input) {
  const int t = h->ChordType, r = h->ChordRoot;
  const int row = ChordRowMask(t);
  auto isTone = [row](int pc) { return (row >> (((pc % 12) + 12) % 12)) & 1; };
  const double x = rpl_PitchClassOf(input, r);
  const double base = std::floor(input - x + 0.5);
  int up = static_cast<int>(x) + 1;
  while (!isTone(up)) ++up;
  int down = static_cast<int>(x);
  while (!isTone(down)) --down;
  const double L = down - x, U = up - x;
  const bool upper = ChooseUpper(Shared.chordUpper != 0, L, U, 2 * 0.16 * (U - L));
  Shared.chordUpper = upper;
  const int chosen = upper ? up : down;  // tone plus octave offset
  const int k = ((chosen % 12) + 12) % 12;
  // A whole number of octaves: chosen = 12 splits into k = 0 and o = 12, and chosen = -5 into k =
  // 7 and o = -12.
  const int o = chosen - k;
  Shared.chordTone = k;
  const int minor = (row >> 3) & 1;
  for (int j = 0; j < 4; ++j) {
    const double v = h->Voicing[j];
    double d = 0.0;
    if (v == -9 || v == -8 || v == -7 || v == -6) {
      // -9 and -8 sing the chord root, -7 and -6 the bass, 15 or 7 semitones below.
      const double R = (v == -9 || v == -8) ? r : h->BassPitchClass;
      const double offset = (v == -9 || v == -7) ? 15 : 7;
      // Maps voicings -6 to -9 to slots 0 to 3.
      int& memory = Shared.octaveMemory[-static_cast<int>(v) - 6];
      const int a = static_cast<int>(std::floor((input - R - offset + 1.5) / 12 + 0.5));
      const int b = static_cast<int>(std::floor((input - R - offset - 1.5) / 12 + 0.5));
      // The two estimates differ only in a zone three semitones wide around an octave switch.
      // There the remembered octave decides, so a singer wavering at the boundary does not make
      // the voice leap. Outside the zone both agree and the memory is ignored.
      const int octave = a == b ? a : (b >= memory ? b : a);
      memory = octave;
      // Makes the absolute note relative to the snapped tone. Adding k + o - x below cancels that
      // again, leaving target minus input: input 60 with root 0 and voicing -9 gives octave 4,
      // note 48 and interval -12.
      d = 12.0 * octave + R - base - (k + o);
    } else if (v > 0) {
      int pos = k, count = 0;
      // Counts chord tones, not semitones: from k = 4 in a major triad, voicing 2 passes 7 and
      // stops at 12, so d = 8. Voicing 0 stays on the snapped tone.
      while (count < v) {
        ++pos;
        if (isTone(pos)) ++count;
      }
      d = pos - k;
    } else if (v < 0) {
      int pos = k, count = 0;
      while (count > v) {
        --pos;
        if (isTone(pos)) --count;
      }
      d = pos - k;
    }
    d = TuneInterval(static_cast<int>(d), h->InternalTuning, minor, 1, k);
    double out = d + k + o - x;
    out = FitToRange(h, out, input);
    h->OutputNotes[j] = Smooth(h, j, out);
  }
}

int PitchClassMask(const int32_t* notes, const int32_t* velocities) {
  int mask = 0;
  for (int i = 0; i < 4; ++i)
    if (velocities[i] != 0) mask |= 1 << static_cast<int>(rpl_PitchClassOf(notes[i], 0));
  return mask;
}

int LowestPitchClass(const int32_t* notes, const int32_t* velocities) {
  // With no sounding note 128 remains, which yields pitch class 8.
  int lowest = 128;
  for (int i = 0; i < 4; ++i)
    if (velocities[i] != 0 && notes[i] < lowest) lowest = notes[i];
  return static_cast<int>(rpl_PitchClassOf(lowest, 0));
}

}  // namespace

// Centres each class on its whole number, so a slightly flat note stays in its class: 11.7 gives
// -0.3, not 11.7. The two corrections after the floor catch rounding at the edges. A non-finite
// input gives 0.
double rpl_PitchClassOf(double x, double ref) {
  double y = x - ref;
  if (!std::isfinite(y)) return 0.0;
  y -= 12.0 * std::floor((y + 0.5) / 12.0);
  if (y >= 11.5) y -= 12.0;
  if (y < -0.5) y += 12.0;
  return y;
}

void rpl_RecognizeChord(int32_t mask, int32_t bass, int32_t* type, int32_t* root) {
  const ChordEntry e = Table().entries[mask & 0xFFF];
  int t = e.type, r = e.root;
  // Semitones from the table's root up to the bass, 0 to 11. It tells apart chords that share one
  // pitch-class set: for type 6 on root 9 with bass 0 it is 3, so the result is type 1 on root 0.
  const int bi = (((bass - r) % 12) + 12) % 12;
  if (t == 6 && bi >= 3) {
    t = 1;
    r += 3;
  } else if (t == 7 && bi >= 3) {
    t = 5;
    r += 3;
  } else if (t == 14 && bi >= 5) {
    t = 15;
    r += 5;
  } else if (t == 12) {
    // Types 12, 9 and 11 map onto themselves when moved by 4, 3 and 6 semitones, so the root goes
    // to the highest such step not above the bass.
    r += bi >= 8 ? 8 : (bi >= 4 ? 4 : 0);
  } else if (t == 9) {
    r += bi >= 9 ? 9 : (bi >= 6 ? 6 : (bi >= 3 ? 3 : 0));
  } else if (t == 11 && bi >= 6) {
    r += 6;
  }
  *type = t;
  *root = r % 12;
}

rpl_HarmonyLogic* rpl_HarmonyLogicNew() {
  rpl_HarmonyLogic* h = rpl_AllocRecord<rpl_HarmonyLogic>();
  if (!h) {
    rpl_ReportError("rpl_HarmonyLogicNew", "Error allocating memory for rpl_HarmonyLogic component structure.");
    return nullptr;
  }
  Table();  // builds the recognition table outside the processing path
  h->Voicing[0] = -1;
  h->Voicing[1] = 0;
  h->Voicing[2] = 1;
  h->Voicing[3] = 2;
  h->LowestNote = 32.0;
  h->MaxDownShift = -24.0;
  h->MaxUpShift = 24.0;
  for (double& n : h->HeldNotes) n = 69.0;
  return h;
}

void rpl_HarmonyLogicFree(rpl_HarmonyLogic* h) { delete h; }

int rpl_HarmonyLogicInitDefinedParameters(rpl_HarmonyLogic* h) {
  if (!h) return rpl_ReportNullDefaults("rpl_HarmonyLogicInitDefinedParameters");
  return 0;
}

// This and the other pointer setters only store the address; the process function uses it in later
// blocks, so the buffer must outlive that use. Notes, velocities, outputs and voice flags need
// four elements each. The output mode pointer may stay null.
int rpl_HarmonyLogicSetInputNotePointer(rpl_HarmonyLogic* h, const double* note) {
  if (h) h->InputNote = note;
  return 0;
}
int rpl_HarmonyLogicSetVoicedPointer(rpl_HarmonyLogic* h, const int32_t* voiced) {
  if (h) h->Voiced = voiced;
  return 0;
}
int rpl_HarmonyLogicSetMidiNotesPointer(rpl_HarmonyLogic* h, const double* notes) {
  if (h) h->MidiNotes = notes;
  return 0;
}
int rpl_HarmonyLogicSetMidiVelocitiesPointer(rpl_HarmonyLogic* h, const int32_t* velocities) {
  if (h) h->MidiVelocities = velocities;
  return 0;
}
int rpl_HarmonyLogicSetOutputNotesPointer(rpl_HarmonyLogic* h, double* notes) {
  if (h) h->OutputNotes = notes;
  return 0;
}
int rpl_HarmonyLogicSetOutputModePointer(rpl_HarmonyLogic* h, int32_t* mode) {
  if (h) h->OutputModeEcho = mode;
  return 0;
}
int rpl_HarmonyLogicSetVoiceOnPointer(rpl_HarmonyLogic* h, int32_t* on) {
  if (h) h->VoiceOn = on;
  return 0;
}

int rpl_HarmonyLogicSetHarmonyMode(rpl_HarmonyLogic* h, int8_t mode) {
  int bad = (mode < 0 || mode > 3)
                ? rpl_ReportError("rpl_HarmonyLogicSetHarmonyMode", "HarmonyMode must be between 0 and 3")
                : 0;
  if (!h || bad) return rpl_SetOutcome(h, bad);
  h->HarmonyMode = mode;
  return 0;
}

int rpl_HarmonyLogicSetSmoothness(rpl_HarmonyLogic* h, double s) {
  // Written as a negated range test so that NaN is rejected too.
  int bad = !(s >= 0.0 && s <= 1.0)
                ? rpl_ReportError("rpl_HarmonyLogicSetSmoothness", "Smoothness must be between 0 and 1")
                : 0;
  if (!h || bad) return rpl_SetOutcome(h, bad);
  h->Smoothness = s;
  return 0;
}

int rpl_HarmonyLogicSetVoicing(rpl_HarmonyLogic* h, const double voicing[4]) {
  int bad = 0;
  // The four values are checked before the first is stored, so a rejected call changes no voicing.
  for (int i = 0; i < 4 && !bad; ++i)
    if (!(voicing[i] >= -20.0 && voicing[i] <= 20.0))
      bad = rpl_ReportError("rpl_HarmonyLogicSetVoicing", "Each Voicing value must be between -20 and 20");
  if (!h || bad) return rpl_SetOutcome(h, bad);
  for (int i = 0; i < 4; ++i) h->Voicing[i] = voicing[i];
  return 0;
}

int rpl_HarmonyLogicSetTuningType(rpl_HarmonyLogic* h, int8_t t) {
  int bad =
      (t < 0 || t > 2) ? rpl_ReportError("rpl_HarmonyLogicSetTuningType", "TuningType must be between 0 and 2") : 0;
  if (!h || bad) return rpl_SetOutcome(h, bad);
  h->TuningType = t;
  return 0;
}

// In mode 1 only zero matters: it lets an empty note set replace the chord, while other values
// keep the last one.
int rpl_HarmonyLogicSetMinimumNotes(rpl_HarmonyLogic* h, int32_t n) {
  if (h) h->MinimumNotes = n;
  return 0;
}

int rpl_HarmonyLogicSetLimits(rpl_HarmonyLogic* h, double lowest, double maxDown, double maxUp) {
  const char* op = "rpl_HarmonyLogicSetLimits";
  int bad = 0;
  if (!(lowest >= 0.0))
    bad = rpl_ReportError(op, "LowestNote must be >= 0");
  else if (!(maxDown >= -100.0 && maxDown <= 0.0))
    bad = rpl_ReportError(op, "MaxDownwardShift must be between -100 and 0");
  else if (!(maxUp >= 0.0 && maxUp <= 50.0))
    bad = rpl_ReportError(op, "MaxUpwardShift must be between 0 and 50");
  if (!h || bad) return rpl_SetOutcome(h, bad);
  h->LowestNote = lowest;
  h->MaxDownShift = maxDown;
  h->MaxUpShift = maxUp;
  return 0;
}

int rpl_HarmonyLogicSetOutputMode(rpl_HarmonyLogic* h, int8_t mode) {
  int bad =
      (mode < 0 || mode > 1) ? rpl_ReportError("rpl_HarmonyLogicSetOutputMode", "Output Mode must be 0 or 1") : 0;
  if (!h || bad) return rpl_SetOutcome(h, bad);
  h->OutputMode = mode;
  return 0;
}

int rpl_HarmonyLogicProcess(rpl_HarmonyLogic* h) {
  if (!h->InputNote || !h->Voiced || !h->MidiNotes || !h->MidiVelocities || !h->OutputNotes || !h->VoiceOn)
    return rpl_ReportError("rpl_HarmonyLogicProcess", "Input or output pointer not set.");
  const double input = *h->InputNote;
  const double nearest = std::floor(input + 0.5);
  // For modes other than 0, Smooth would return a constant 0 at exactly 1, so the first block
  // lowers the value.
  if (h->BlockCount == 0 && h->HarmonyMode != 0 && h->Smoothness > 0.99) h->Smoothness = 0.99;
  int32_t notes[4];
  for (int i = 0; i < 4; ++i) {
    // Preloading the last intervals is what holds the harmony through unvoiced blocks.
    h->OutputNotes[i] = h->PrevIntervals[i];
    const double n = h->MidiNotes[i];
    // Converting a non-finite or out-of-range double to int is undefined in C++, so such notes
    // become 0. Fractions are cut off.
    notes[i] = std::isfinite(n) && n > -1e6 && n < 1e6 ? static_cast<int32_t>(n) : 0;
  }
  const int32_t* vel = h->MidiVelocities;
  const bool voiced = *h->Voiced != 0;
  if (voiced) {
    h->LastVoicedInput = input;
    switch (h->HarmonyMode) {
      case 0: {
        int minorLower = 0, minorUpper = 0;
        ScaleHarmony(h, input, minorLower, minorUpper);
        break;
      }
      case 1: {
        const int mask = PitchClassMask(notes, vel);
        if (h->MinimumNotes == 0 || mask != 0) {
          h->ChordMask = mask;
          h->BassPitchClass = LowestPitchClass(notes, vel);
          rpl_RecognizeChord(mask, h->BassPitchClass, &h->ChordType, &h->ChordRoot);
        }
        ChordHarmony(h, input);
        break;
      }
      case 2: {
        int minor = 0;
        for (int i = 0; i < 4; ++i) {
          const int v = static_cast<int>(h->Voicing[i]);
          // The flag reaches this voice and the ones after it, so the order of the voicings
          // matters: a 3 before a 10 selects 10.18 for the latter, a 3 after it leaves 9.69.
          if (rpl_PitchClassOf(h->Voicing[i], 0) == 3) minor = 1;
          h->OutputNotes[i] = FitToRange(h, TuneInterval(v, h->TuningType, minor, 2, v), input);
        }
        break;
      }
      default: {
        int sounding = 0;
        for (int i = 0; i < 4; ++i) sounding += vel[i] != 0;
        if (sounding >= h->MinimumNotes)
          for (int i = 0; i < 4; ++i) {
            h->HeldNotes[i] = notes[i];
            h->HeldVelocities[i] = vel[i];
          }
        int minor = 0;
        for (int i = 0; i < 4; ++i)
          if (rpl_PitchClassOf(h->HeldNotes[i] - nearest, 0) == 3) minor = 1;
        for (int i = 0; i < 4; ++i) {
          const double interval = h->HeldNotes[i] - nearest;
          // The interval is tuned from the nearest whole note, then the singer's deviation is
          // removed: held 64 and input 60.3 give 4 + 60 - 60.3 = 3.7 in equal temperament.
          double out = TuneInterval(static_cast<int>(interval), h->InternalTuning, minor, 3, 0) + nearest - input;
          out = FitToRange(h, out, input);
          h->OutputNotes[i] = Smooth(h, i, out);
        }
        break;
      }
    }
  } else if (h->HarmonyMode == 1) {
    const int mask = PitchClassMask(notes, vel);
    // Only the mask follows the keys here, since the voice flags below depend on it; type and root
    // are set in voiced blocks.
    if (h->MinimumNotes == 0 || mask != 0) h->ChordMask = mask;
  } else if (h->HarmonyMode == 3) {
    int sum = 0;
    for (int i = 0; i < 4; ++i) sum += vel[i];
    if (sum >= h->MinimumNotes)
      for (int i = 0; i < 4; ++i) h->HeldVelocities[i] = vel[i];
  }
  for (int i = 0; i < 4; ++i) {
    // Stored before the sung note is added, so the memory holds intervals in both output modes.
    h->PrevIntervals[i] = h->OutputNotes[i];
    if (h->OutputMode == 1) h->OutputNotes[i] += h->LastVoicedInput;
  }
  for (int i = 0; i < 4; ++i) {
    if (h->HarmonyMode == 3)
      h->VoiceOn[i] = vel[i];
    else if (h->HarmonyMode == 1 && h->ChordMask == 0)
      h->VoiceOn[i] = 0;
    else
      h->VoiceOn[i] = 1;
  }
  if (h->OutputModeEcho) *h->OutputModeEcho = h->OutputMode;
  // Updated last because Smooth needs the previous block's state.
  h->PrevVoiced = voiced;
  ++h->BlockCount;
  return 0;
}

}  // namespace vx

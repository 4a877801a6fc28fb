/*
 * Composes the backing parts, a solo and melody harmonies from a request and a style. MakePlan
 * must run first: it lays out bars, beats and one chord per beat, and the generators read that
 * plan without changing it. Style patterns decide where notes fall, and the chord helpers decide
 * their pitches. Random choices come from a seed hashed from the request, so the same request and
 * style give the same music. For that reason, adding, removing or reordering a random draw changes
 * the notes that follow it in that part.
 */
#include "accompaniment/generator/music.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>

#include "accompaniment/kxm_layout.h"
#include "song/chord_codes.h"

namespace vx::gen {

namespace {

constexpr int kQ = kTrkTicksPerQuarter;

// A small deterministic generator (xorshift), seeded from the request.
class TRandom {
 public:
  // Xorshift never leaves the state 0, so a zero seed is replaced by a fixed constant.
  explicit TRandom(uint32_t seed) : s_(seed ? seed : 0x9E3779B9u) {}
  uint32_t Next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 17;
    s_ ^= s_ << 5;
    return s_;
  }
  // For n of 1 or less nothing is drawn and the sequence does not advance. The remainder is taken
  // unsigned, so the result is never negative.
  int Below(int n) { return n <= 1 ? 0 : static_cast<int>(Next() % static_cast<uint32_t>(n)); }

 private:
  uint32_t s_;
};

// The C++ remainder keeps the sign, so -3 % 12 is -3; adding 12 turns it into 9.
int Mod12(int v) { return ((v % 12) + 12) % 12; }

bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// The note of a pitch class in [low, low + 11].
int NoteInRange(int pc, int low) { return low + Mod12(pc - low); }

// Out-of-range values are clamped, not rejected. Velocity stays at 1 or more because a MIDI
// note-on with velocity 0 means note-off, and the duration has to fit its 16-bit field.
void AddNote(std::vector<TTrkRecord>& out, int tick, uint8_t channel, int note, int velocity, int length,
             uint8_t part = 0) {
  TTrkRecord r;
  r.Time = tick;
  r.Status = static_cast<uint8_t>(0x90 | channel);
  r.Data1 = static_cast<uint8_t>(std::clamp(note, 0, 127));
  r.Data2 = static_cast<uint8_t>(std::clamp(velocity, 1, 127));
  r.Part = part;
  r.Duration = static_cast<uint16_t>(std::clamp(length, 1, 65535));
  out.push_back(r);
}

// Programs count from 1 here and from 0 in MIDI, so 1 is sent as 0. Callers add this record first,
// and the stable sort then keeps it ahead of notes at tick 0.
void AddProgram(std::vector<TTrkRecord>& out, uint8_t channel, int program1) {
  TTrkRecord r;
  r.Time = 0;
  r.Status = static_cast<uint8_t>(0xC0 | channel);
  r.Data1 = static_cast<uint8_t>(std::clamp(program1 - 1, 0, 127));
  out.push_back(r);
}

// Stability keeps records of the same tick in the order they were added.
void SortByTime(std::vector<TTrkRecord>& v) {
  std::stable_sort(v.begin(), v.end(), [](const TTrkRecord& a, const TTrkRecord& b) { return a.Time < b.Time; });
}

// A close voicing of the chord's tones whose lowest note lies at or above
// low and whose highest at or below high, nearest the previous voicing.
std::vector<int> Voice(uint16_t code, int low, int high, const std::vector<int>& previous, bool doubleRoot) {
  const int root = ChordRootPitchClass(code);
  std::vector<int> tones;
  for (int i : ChordIntervals(ChordType(code))) tones.push_back(Mod12(root + i));
  std::vector<std::vector<int>> candidates;
  // Each inversion starts on a different chord tone, and exactly one of the twelve start notes
  // matches it. For C major from 52 to 72 the candidates are 60 64 67, 52 55 60 and 55 60 64.
  for (size_t inv = 0; inv < tones.size(); ++inv) {
    for (int start = low; start < low + 12; ++start) {
      if (Mod12(start) != tones[inv]) continue;
      std::vector<int> v = {start};
      for (size_t k = 1; k < tones.size(); ++k) {
        const int pc = tones[(inv + k) % tones.size()];
        // Climbs to the next note of the wanted pitch class, which keeps the voicing ascending and
        // as tight as possible.
        int n = v.back() + 1;
        while (Mod12(n) != pc) ++n;
        v.push_back(n);
      }
      // The extra root goes on top and can push an inversion past the upper limit, which rules it
      // out.
      if (doubleRoot) {
        int n = v.back() + 1;
        while (Mod12(n) != root) ++n;
        v.push_back(n);
      }
      if (v.back() <= high) candidates.push_back(v);
    }
  }
  // When nothing fits, each tone is placed within the octave from low. The upper limit and the
  // doubled root are given up here, so a chord still sounds.
  if (candidates.empty()) {
    std::vector<int> v;
    for (int pc : tones) v.push_back(NoteInRange(pc, low));
    std::sort(v.begin(), v.end());
    return v;
  }
  auto cost = [&](const std::vector<int>& v) {
    // The first chord has nothing to lead from, so the voicing whose average lies nearest the
    // middle of the range wins. For C major between 52 and 72 the middle is 62; the averages 63,
    // 55 and 59 make it 60 64 67.
    if (previous.empty()) {
      int sum = 0;
      for (int n : v) sum += n;
      return std::abs(sum / static_cast<int>(v.size()) - (low + high) / 2);
    }
    // Later chords are judged by how far each note lies from the closest previous note, which
    // favours common tones and small steps. On a tie the earlier inversion wins.
    int total = 0;
    for (int n : v) {
      int best = 127;
      for (int p : previous) best = std::min(best, std::abs(n - p));
      total += best;
    }
    return total;
  };
  return *std::min_element(candidates.begin(), candidates.end(),
                           [&](const std::vector<int>& a, const std::vector<int>& b) { return cost(a) < cost(b); });
}

// Tick of a step inside its beat (the swung second eighth at two thirds).
int StepOffset(const TStyle& style, int sub) {
  // With 120 ticks per beat the swung eighth falls on 80 instead of 60. Other step counts stay
  // evenly spaced even when Swing is set.
  if (style.Swing && style.StepsPerBeat == 2 && sub == 1) return kQ * 2 / 3;
  return sub * kQ / style.StepsPerBeat;
}

char PatternAt(const TStylePattern& p, const TStyle& style, int beatInBar, int sub) {
  if (p.Steps.empty()) return '.';
  // Bars longer than the style's meter start the pattern again: the fifth beat of a bar in a
  // 4-beat style reads the steps of the first. The remainder in the next line also repeats
  // patterns shorter than a bar.
  const int index = (beatInBar % style.Beats) * style.StepsPerBeat + sub;
  return p.Steps[static_cast<size_t>(index) % p.Steps.size()];
}

// Length of a hit at step (beat, sub) of a bar: up to the next step that is
// not a '-' continuation.
int HeldSteps(const TStylePattern& p, const TStyle& style, int beatInBar, int sub, int barBeats) {
  // Counts the hit itself plus the '-' steps after it, so "x--." gives 3. The barline ends the
  // count, and a hold never crosses it.
  int held = 1;
  int b = beatInBar, s = sub;
  while (true) {
    if (++s == style.StepsPerBeat) s = 0, ++b;
    if (b >= barBeats || PatternAt(p, style, b, s) != '-') break;
    ++held;
  }
  return held;
}

}  // namespace

// --- Chords -----------------------------------------------------------------

std::vector<int> ChordIntervals(uint8_t type) {
  // Types past the table get an empty name, which falls through to a plain major triad.
  const std::string name = type < kChordTypeCount ? ChordTypeNames[type] : "";
  if (type <= 1 || name.empty() || name == "Maj" || name == "Lyd") return {0, 4, 7};
  if (name == "5") return {0, 7};
  if (name == "5b") return {0, 4, 6};
  if (name == "2") return {0, 2, 7};
  if (name == "4" || name == "sus") return {0, 5, 7};
  if (name == "dim") return {0, 3, 6, 9};
  if (name == "m7b5" || name == "m9b5") return {0, 3, 6, 10};
  // From here the intervals are read from parts of the name, and the order of the tests matters: a
  // later match overrides an earlier one, so "sus" replaces a minor third and "b5" an augmented
  // fifth.
  int third = 4, fifth = 7, seventh = -1;
  const bool minor = name[0] == 'm' && name.rfind("Maj", 0) != 0;
  if (minor) third = 3;
  if (Contains(name, "sus")) third = 5;
  if (Contains(name, "aug") || Contains(name, "+") || Contains(name, "#5")) fifth = 8;
  if (Contains(name, "b5")) fifth = 6;
  // The major seventh has to be tested before the bare "7", which "Maj7" also contains. Higher
  // extensions just imply a seventh and add no tone of their own: "m9" gives 0, 3, 7, 10.
  if (Contains(name, "Maj7") || Contains(name, "Maj9") || Contains(name, "Maj13")) seventh = 11;
  else if (Contains(name, "7") || Contains(name, "9") || Contains(name, "11") || Contains(name, "13") ||
           Contains(name, "lues") || Contains(name, "alt"))
    seventh = 10;
  else if (Contains(name, "6")) seventh = 9;
  // The fifth stays at index 2, where GenerateBass looks for it; sevenths go after it.
  std::vector<int> v = {0, third, fifth};
  if (seventh >= 0) v.push_back(seventh);
  return v;
}

int ChordRootPitchClass(uint16_t code) { return RootPitchClasses[ChordRoot(code)]; }

// For a chord over another bass note this differs from the root; the remainder brings the sum back
// into 0 to 11.
int ChordBassPitchClass(uint16_t code) { return Mod12(ChordRootPitchClass(code) + ChordBassInterval(code)); }

// --- The plan ---------------------------------------------------------------

int TSongPlan::BeatTick(int beat) const {
  // Song beats count from 0 at bar 1. The lead-in needs no extra step, since the bar starts
  // already include it.
  const int bar = BarOfBeat(beat);
  return BarStart[bar] + (beat - BarFirstBeat[bar]) * kQ;
}

int TSongPlan::BarOfBeat(int beat) const {
  // Finds the first bar that starts after the beat and steps back one. With 4-beat bars starting
  // at 0, 4 and 8, beat 5 stops at bar 3 and gives bar 2. The search skips the unused entry 0, and
  // negative beats give bar 1.
  const auto it = std::upper_bound(BarFirstBeat.begin() + 1, BarFirstBeat.end(), beat);
  return std::max(1, static_cast<int>(it - BarFirstBeat.begin()) - 1);
}

bool TSongPlan::ChordChangesAt(int beat) const {
  // The first beat counts as a change, so parts that wait for one start playing there.
  if (beat <= 0) return true;
  if (beat >= static_cast<int>(BeatChord.size())) return false;
  return BeatChord[beat] != BeatChord[beat - 1];
}

TSongPlan MakePlan(const TRequest& q, const TStyle& style) {
  TSongPlan plan;
  // The two lead-in bars use the style's meter, even when the song opens in another one.
  plan.LeadInTicks = 2 * style.Beats * kQ;
  int bars = q.ChorusEnd;
  // Without a given chorus end the song reaches to the last chord or melody note, whichever is
  // later. Melody bars are measured in the style's meter, as the meter changes are not read yet.
  // An empty request ends up with one bar.
  if (bars <= 0) {
    for (const TRequestChord& c : q.Chords) bars = std::max(bars, c.Bar);
    for (const TTrkRecord& r : q.Melody)
      bars = std::max(bars, (r.Time + r.Duration - kRequestMelodyLeadIn) / (style.Beats * kQ) + 1);
  }
  plan.SongBars = std::clamp(bars, 1, 2000);
  plan.EndingBars = q.Ending ? 2 : 0;
  const int all = plan.SongBars + plan.EndingBars;
  // Meters: the last TimeSig line at or before each bar; the style's beats before any.
  std::map<int, int> sigs;
  // When a bar has several entries, the last one wins.
  for (const TBarValue& v : q.TimeSigs) sigs[v.Bar] = v.Value;
  // Index 0 is unused, and one entry past the last bar holds the end position. Code that reads the
  // bar after the song can therefore do so without an ending.
  plan.BarStart.assign(all + 2, 0);
  plan.BarBeats.assign(all + 2, style.Beats);
  plan.BarFirstBeat.assign(all + 2, 0);
  int beats = style.Beats, tick = plan.LeadInTicks, beat = 0;
  for (int b = 1; b <= all; ++b) {
    // Ending bars keep the meter of the last song bar; entries beyond the song are ignored.
    if (b <= plan.SongBars) {
      auto it = sigs.upper_bound(b);
      if (it != sigs.begin()) beats = std::prev(it)->second;
    }
    plan.BarStart[b] = tick;
    plan.BarBeats[b] = beats;
    plan.BarFirstBeat[b] = beat;
    tick += beats * kQ;
    beat += beats;
  }
  plan.BarStart[all + 1] = tick;
  plan.BarFirstBeat[all + 1] = beat;
  plan.EndTick = tick;
  // Chords per beat, carried forward; before the first, the first one.
  plan.BeatChord.assign(beat, 0);
  std::vector<TRequestChord> chords = q.Chords;
  // Chords on the same bar and beat keep their order in the request, and the later one takes
  // effect because the loop below consumes both.
  std::stable_sort(chords.begin(), chords.end(), [](const TRequestChord& a, const TRequestChord& b) {
    return a.Bar != b.Bar ? a.Bar < b.Bar : a.Beat < b.Beat;
  });
  const int keyIndex = kxm::KeyIndexOfName(q.Key);
  // An index of 0 or less gives C major; minor keys start at 13.
  plan.KeyRoot = keyIndex > 0 ? kxm::kKeyRoot[keyIndex] : 0;
  plan.KeyMinor = keyIndex > 12;
  // Without chords the whole song rests on the key's own tonic chord, major or minor.
  uint16_t current = chords.empty() ? EncodeChord(plan.KeyMinor ? 16 : 1, RootSpellings[1][plan.KeyRoot], 0)
                                    : chords.front().Code;
  size_t next = 0;
  for (int b = 1; b <= all; ++b) {
    for (int k = 0; k < plan.BarBeats[b]; ++k) {
      // Beats count from 1 in the request and from 0 here, so a chord on beat 3 starts at k = 2. A
      // chord on beat 4 of a 3-beat bar is picked up on the first beat of the next bar. Nothing is
      // consumed past the song, so the ending holds the last chord.
      while (next < chords.size() && b <= plan.SongBars &&
             (chords[next].Bar < b || (chords[next].Bar == b && chords[next].Beat - 1 <= k))) {
        current = chords[next].Code;
        ++next;
      }
      plan.BeatChord[plan.BarFirstBeat[b] + k] = current;
    }
  }
  for (const TBarValue& m : q.PartMarkers)
    if (m.Bar > 1 && m.Bar <= plan.SongBars) plan.PartStarts.push_back(m.Bar);
  // Bar 1 was left out, so the opening is not treated as a new part. Sorting has to come first,
  // since unique removes only neighbouring duplicates.
  std::sort(plan.PartStarts.begin(), plan.PartStarts.end());
  plan.PartStarts.erase(std::unique(plan.PartStarts.begin(), plan.PartStarts.end()), plan.PartStarts.end());
  return plan;
}

uint32_t RequestSeed(const TRequest& q) {
  // FNV-1a over the request's lines, in order. Any change to a hashed line gives another seed and
  // normally another performance.
  uint32_t h = 2166136261u;
  for (const std::string& line : q.Lines) {
    // The caller's own handles and file names do not change the music.
    if (line.rfind("WindowHandleForMessages=", 0) == 0 || line.rfind("ProgramEXEName=", 0) == 0 ||
        line.rfind("DestinationMakeKXMSongFileName=", 0) == 0 || line.rfind("SongFileName=", 0) == 0)
      continue;
    for (char c : line) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    // The newline marks where a line ends, so the same characters split differently hash
    // differently.
    h = (h ^ 10u) * 16777619u;
  }
  // The multiplier is odd, so different values of SameButDifferent give different seeds for the
  // same request; 0 keeps the plain hash.
  return h ^ (static_cast<uint32_t>(q.SameButDifferent) * 0x9E3779B1u);
}

// --- Accompaniment ----------------------------------------------------------

namespace {

// Keeps the root notes between 33 and 44, so C becomes 36.
int BassNote(int pc) { return NoteInRange(pc, 33); }

void GenerateBass(const TStyle& style, const TSongPlan& plan, TRandom& rnd, std::vector<TTrkRecord>& out) {
  const uint8_t ch = kPartChannels[kBass];
  struct TBassHit {
    int Tick;
    int Beat;  // song beat
    char Role;
  };
  // Hits are gathered first, because the length of a note and the choice of an approach note
  // depend on the hit after it.
  std::vector<TBassHit> hits;
  for (int b = 1; b <= plan.SongBars; ++b) {
    for (int k = 0; k < plan.BarBeats[b]; ++k) {
      const int beat = plan.BarFirstBeat[b] + k;
      for (int s = 0; s < style.StepsPerBeat; ++s) {
        char role = PatternAt(style.Bass, style, k, s);
        // A new chord gets its root on the beat even where the pattern rests or holds.
        if (s == 0 && plan.ChordChangesAt(beat)) role = 'R';
        if (role == '.' || role == '-') continue;
        hits.push_back({plan.BarStart[b] + k * kQ + StepOffset(style, s), beat, role});
      }
    }
  }
  for (size_t i = 0; i < hits.size(); ++i) {
    const TBassHit& h = hits[i];
    const uint16_t chord = plan.BeatChord[h.Beat];
    const int rootNote = BassNote(ChordBassPitchClass(chord));
    // A bare fifth chord has two tones and no index 2; it takes the perfect fifth of 7 semitones.
    const int fifthInterval = ChordIntervals(ChordType(chord)).size() > 2 ? ChordIntervals(ChordType(chord))[2] : 7;
    int fifth = BassNote(ChordRootPitchClass(chord)) + fifthInterval;
    // Keeps the fifth low: from G sharp (44) it would be 51 and becomes 39. It is built on the
    // chord's root, not on a separate bass note.
    if (fifth > 50) fifth -= 12;
    // The last hit rings towards the end of the song's last bar, not into the ending.
    const int nextTick = i + 1 < hits.size() ? hits[i + 1].Tick : plan.BarStart[plan.SongBars + 1];
    // True only when the next hit falls exactly on a beat where the chord changes, which is the
    // one place an approach note makes sense.
    const bool beforeChange = i + 1 < hits.size() && plan.ChordChangesAt(hits[i + 1].Beat) &&
                              hits[i + 1].Tick == plan.BeatTick(hits[i + 1].Beat);
    int note = rootNote;
    char role = h.Role;
    // An approach with no new chord to lead to is played as the fifth.
    if (role == 'A' && !beforeChange) role = 'F';
    // The octave is taken only up to 55: from 44 it would be 56, so the root is repeated instead.
    if (role == 'F') note = fifth;
    else if (role == 'O') note = rootNote + 12 <= 55 ? rootNote + 12 : rootNote;
    else if (role == 'A') {
      const int target = BassNote(ChordBassPitchClass(plan.BeatChord[hits[i + 1].Beat]));
      // Lands one or two semitones above or below the coming bass note: for C (36) one of 34, 35,
      // 37 or 38.
      const int step = 1 + rnd.Below(2);
      note = rnd.Below(2) ? target + step : target - step;
    }
    // Downbeats have a fixed velocity and draw no random number.
    const int velocity = (h.Tick - plan.BarStart[plan.BarOfBeat(h.Beat)]) == 0 ? 100 : 88 + rnd.Below(8);
    // Nine tenths of the gap leaves a short breath: hits a beat apart last 108 of 120 ticks.
    AddNote(out, h.Tick, ch, note, velocity, std::max(20, (nextTick - h.Tick) * 9 / 10));
  }
  // The ending: the last chord's bass, held over both bars.
  if (plan.EndingBars > 0) {
    const int b = plan.SongBars + 1;
    const uint16_t chord = plan.BeatChord[plan.BarFirstBeat[b]];
    AddNote(out, plan.BarStart[b], ch, BassNote(ChordBassPitchClass(chord)), 100, plan.EndTick - plan.BarStart[b] - 10);
  }
}

void GenerateDrums(const TRequest& q, const TStyle& style, const TSongPlan& plan, TRandom& rnd,
                   std::vector<TTrkRecord>& out) {
  const uint8_t ch = kPartChannels[kDrums];
  const int barTicks = style.Beats * kQ;
  // Count-in over the two lead-in bars: kick on each downbeat, sticks on the beats.
  for (int lead = 0; lead < 2; ++lead) {
    // The count-in starts at tick 0, ahead of bar 1, and uses the style's meter as the plan's
    // lead-in does.
    AddNote(out, lead * barTicks, ch, 36, 96, 30);
    for (int k = 0; k < style.Beats; ++k) AddNote(out, lead * barTicks + k * kQ, ch, 37, k == 0 ? 96 : 80, 30);
  }
  for (int b = 1; b <= plan.SongBars; ++b) {
    // A fill leads into a new part, so it belongs to the bar before the part's first one. The
    // crash below marks that first bar itself.
    const bool fillBar = !q.SimpleDrums &&
                         std::find(plan.PartStarts.begin(), plan.PartStarts.end(), b + 1) != plan.PartStarts.end();
    const int fillFrom = plan.BarBeats[b] - 1;  // the bar's last beat
    const bool crash = !q.SimpleDrums &&
                       std::find(plan.PartStarts.begin(), plan.PartStarts.end(), b) != plan.PartStarts.end();
    for (int k = 0; k < plan.BarBeats[b]; ++k) {
      const bool filling = fillBar && k >= fillFrom;
      for (int s = 0; s < style.StepsPerBeat; ++s) {
        const int tick = plan.BarStart[b] + k * kQ + StepOffset(style, s);
        for (const TStyle::TDrum& d : style.Drums) {
          // Simple drums keep the kick (36), snare (38) and closed hi-hat (42) of the General MIDI
          // drum map.
          if (q.SimpleDrums && d.Note != 36 && d.Note != 38 && d.Note != 42) continue;
          char hit = PatternAt(d.Pattern, style, k, s);
          // The kick is forced onto the downbeat only where its pattern rests; a '-' there stays
          // silent.
          if (d.Note == 36 && k == 0 && s == 0) hit = hit == '.' ? 'x' : hit;
          if (hit == '.' || hit == '-') continue;
          // The kick carries on under the fill while the other drums make room for it.
          if (filling && d.Note != 36) continue;
          // Hits marked 'a' and 'g' have fixed velocities; just the ordinary ones draw a random
          // number.
          const int velocity = hit == 'a' ? 112 : hit == 'g' ? 48 : 84 + rnd.Below(10);
          AddNote(out, tick, ch, d.Note, velocity, 30);
        }
      }
      if (filling) {
        // Snare twice, then a high and a low tom. The four strokes come 30 ticks apart and grow
        // from 80 to 110; each may take the next entry instead of its own, and the last then wraps
        // to the snare.
        static const int kFill[4] = {38, 38, 50, 45};
        for (int f = 0; f < 4; ++f)
          AddNote(out, plan.BarStart[b] + k * kQ + f * kQ / 4, ch, kFill[(f + rnd.Below(2)) % 4], 80 + f * 10, 25);
      }
    }
    if (crash) AddNote(out, plan.BarStart[b], ch, 49, 110, 30);
  }
  // The ending: kick and crash on both downbeats, nothing after.
  for (int e = 1; e <= plan.EndingBars; ++e) {
    const int b = plan.SongBars + e;
    AddNote(out, plan.BarStart[b], ch, 36, 112, 30);
    AddNote(out, plan.BarStart[b], ch, 49, 112, 30);
  }
}

void GenerateComp(const TStylePattern& pattern, const TStyle& style, const TSongPlan& plan, TRandom& rnd,
                  uint8_t channel, int low, int high, bool doubleRoot, int baseVelocity,
                  std::vector<TTrkRecord>& out) {
  // Carries each voicing into the next, including the ending, so the hands move as little as
  // possible.
  std::vector<int> previous;
  const int stepTicks = kQ / style.StepsPerBeat;
  for (int b = 1; b <= plan.SongBars; ++b) {
    for (int k = 0; k < plan.BarBeats[b]; ++k) {
      const int beat = plan.BarFirstBeat[b] + k;
      for (int s = 0; s < style.StepsPerBeat; ++s) {
        const char hit = PatternAt(pattern, style, k, s);
        if (hit == '.' || hit == '-') continue;
        const int tick = plan.BarStart[b] + k * kQ + StepOffset(style, s);
        // The nominal length minus a gap of 12 ticks, so repeated chords are struck apart: two
        // eighth steps give 108.
        int length = HeldSteps(pattern, style, k, s, plan.BarBeats[b]) * stepTicks - 12;
        // Never hold a chord into the next chord.
        for (int nb = beat + 1; nb < static_cast<int>(plan.BeatChord.size()); ++nb) {
          if (plan.ChordChangesAt(nb)) {
            // Stops 6 ticks before the change. A one-step swung eighth at tick 80 would last 48
            // ticks, but a new chord on the next beat cuts it to 120 - 80 - 6 = 34.
            length = std::min(length, plan.BeatTick(nb) - tick - 6);
            break;
          }
          // Beats that start after the note has ended cannot shorten it, so the search stops.
          if (plan.BeatTick(nb) > tick + length) break;
        }
        // Skipped before voicing, so a hit too short to sound affects neither the voice leading
        // nor the random sequence.
        if (length < 10) continue;
        const uint16_t chord = plan.BeatChord[beat];
        previous = Voice(chord, low, high, previous, doubleRoot);
        const int velocity = baseVelocity + (s == 0 && k == 0 ? 10 : 0) + rnd.Below(8);
        for (int n : previous) AddNote(out, tick, channel, n, velocity, length);
      }
    }
  }
  if (plan.EndingBars > 0) {
    const int b = plan.SongBars + 1;
    previous = Voice(plan.BeatChord[plan.BarFirstBeat[b]], low, high, previous, doubleRoot);
    for (int n : previous) AddNote(out, plan.BarStart[b], channel, n, baseVelocity + 10, plan.EndTick - plan.BarStart[b] - 10);
  }
}

void GenerateStrings(const TStyle& style, const TSongPlan& plan, std::vector<TTrkRecord>& out) {
  if (!style.StringsPad) return;
  const uint8_t ch = kPartChannels[kStrings];
  std::vector<int> previous;
  const int total = static_cast<int>(plan.BeatChord.size());
  // The ending starts a new pad even when the chord stays the same. Without an ending, -1 matches
  // no beat.
  const int endingBeat = plan.EndingBars > 0 ? plan.BarFirstBeat[plan.SongBars + 1] : -1;
  for (int beat = 0; beat < total; ++beat) {
    if (!plan.ChordChangesAt(beat) && beat != endingBeat) continue;
    int end = beat + 1;
    while (end < total && !plan.ChordChangesAt(end) && end != endingBeat) ++end;
    const int tick = plan.BeatTick(beat);
    // The last pad is held to the end of the plan, since no later beat exists to measure from.
    const int stop = end < total ? plan.BeatTick(end) : plan.EndTick;
    previous = Voice(plan.BeatChord[beat], 60, 79, previous, false);
    for (int n : previous) AddNote(out, tick, ch, n, 68, stop - tick - 8);
  }
}

}  // namespace

void GenerateAccompaniment(const TRequest& q, const TStyle& style, const TSongPlan& plan, TGenerated& out) {
  const uint32_t seed = RequestSeed(q);
  for (int p = 0; p < kPartCount; ++p) {
    // Old results are cleared, so the same output object can be used again. The drum part gets no
    // program change.
    out.Parts[p].clear();
    if (p != kDrums) AddProgram(out.Parts[p], kPartChannels[p], style.Patches[p]);
  }
  // Each part has its own random sequence, so a change to one part's pattern leaves the choices of
  // the others as they were.
  TRandom bass(seed ^ 0x1001), drums(seed ^ 0x2002), piano(seed ^ 0x3003), guitar(seed ^ 0x4004);
  GenerateBass(style, plan, bass, out.Parts[kBass]);
  GenerateDrums(q, style, plan, drums, out.Parts[kDrums]);
  GenerateComp(style.Piano, style, plan, piano, kPartChannels[kPiano], 52, 72, false, 72, out.Parts[kPiano]);
  GenerateComp(style.Guitar, style, plan, guitar, kPartChannels[kGuitar], 52, 76, true, 64, out.Parts[kGuitar]);
  GenerateStrings(style, plan, out.Parts[kStrings]);
  // Needed because the parts are not built strictly in time order: a drum bar's crash is added
  // after the rest of that bar.
  for (auto& part : out.Parts) SortByTime(part);
}

void GenerateSoloist(const TRequest& q, const TSongPlan& plan, TGenerated& out) {
  // The soloist number enters the seed, so different soloists play different lines over the same
  // song.
  TRandom rnd(RequestSeed(q) ^ 0x5005 ^ static_cast<uint32_t>(q.SoloistNumber));
  out.Soloist.clear();
  AddProgram(out.Soloist, kSoloistChannel, kSoloistProgram);
  static const int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
  static const int kMinor[7] = {0, 2, 3, 5, 7, 8, 10};
  const int* scale = plan.KeyMinor ? kMinor : kMajor;
  auto inScale = [&](int n) {
    for (int i = 0; i < 7; ++i)
      if (Mod12(n - plan.KeyRoot) == scale[i]) return true;
    return false;
  };
  auto chordTone = [&](int n, uint16_t chord) {
    for (int i : ChordIntervals(ChordType(chord)))
      if (Mod12(n - ChordRootPitchClass(chord)) == i) return true;
    return false;
  };
  int last = 72;
  // The solo stops where the ending begins.
  const int songBeats = plan.BarFirstBeat[plan.SongBars + 1];
  for (int beat = 0; beat < songBeats; ++beat) {
    if (rnd.Below(6) == 0) continue;  // a breath
    const uint16_t chord = plan.BeatChord[beat];
    const int tick = plan.BeatTick(beat);
    // On the beat a chord tone near the last note.
    int best = last, bestDistance = 99;
    for (int n = 62; n <= 86; ++n) {
      if (!chordTone(n, chord)) continue;
      // Repeating the last note costs 3, so a chord tone one or two semitones away is preferred.
      // From 72 on C major, 76 costs 4 and 67 costs 5, so 72 is repeated. On a tie the lower note
      // wins.
      const int d = std::abs(n - last) + (n == last ? 3 : 0);
      if (d < bestDistance) best = n, bestDistance = d;
    }
    const bool eighths = rnd.Below(2) == 0;
    // A beat split into eighths gets 54 ticks per note, otherwise one note of 108; both stop 6
    // ticks early.
    AddNote(out.Soloist, tick, kSoloistChannel, best, 90 + rnd.Below(12), eighths ? 54 : 108);
    last = best;
    if (eighths) {
      // Off the beat a scale step (or a chord tone) towards the next beat.
      const int dir = rnd.Below(2) ? 1 : -1;
      // Walks in one direction until a scale or chord tone turns up, going at most three
      // semitones. In C major, 72 upwards passes 73 and settles on 74.
      int n = last + dir;
      while (!(inScale(n) || chordTone(n, chord)) && std::abs(n - last) < 3) n += dir;
      n = std::clamp(n, 62, 86);
      AddNote(out.Soloist, tick + kQ / 2, kSoloistChannel, n, 80 + rnd.Below(10), 54);
      // The next beat looks for its chord tone from this note, which keeps the line connected.
      last = n;
    }
  }
  SortByTime(out.Soloist);
}

void GenerateHarmony(const TRequest& q, const TSongPlan& plan, TGenerated& out) {
  out.Harmony.clear();
  for (const TTrkRecord& m : q.Melody) {
    // Notes without velocity or length are skipped along with other events.
    if ((m.Status & 0xF0) != 0x90 || m.Data2 == 0 || m.Duration == 0) continue;
    // The request's melody has a lead-in of its own. It is removed here and replaced by the plan's
    // when the note is written, so the harmony lines up with the other parts.
    const int songTick = m.Time - kRequestMelodyLeadIn;
    if (songTick < 0) continue;
    // Notes past the end take the last chord. An empty chord table gives -1, which the next test
    // catches.
    const int beat = std::min(songTick / kQ, static_cast<int>(plan.BeatChord.size()) - 1);
    if (beat < 0) continue;
    const uint16_t chord = plan.BeatChord[beat];
    const int root = ChordRootPitchClass(chord);
    std::vector<int> tones;
    for (int i : ChordIntervals(ChordType(chord))) tones.push_back(Mod12(root + i));
    int voice = m.Data1;
    for (uint8_t part = 1; part <= 2; ++part) {
      // The first voice starts two semitones below the melody, the second one below the first, and
      // each sinks to the nearest chord tone. Under 67 on C major they land on 64 and 60.
      int n = voice - (part == 1 ? 2 : 1);
      while (n > 24 && std::find(tones.begin(), tones.end(), Mod12(n)) == tones.end()) --n;
      // If no chord tone is found above 24, the voices still to come are dropped as well, since
      // they would lie lower still.
      if (n <= 24) break;
      // Harmony stays on the melody note's channel; the part number tells the two voices apart.
      AddNote(out.Harmony, plan.LeadInTicks + songTick, static_cast<uint8_t>(m.Status & 0x0F), n,
              std::max(1, m.Data2 - 10), m.Duration, part);
      voice = n;
    }
  }
  SortByTime(out.Harmony);
}

}  // namespace vx::gen

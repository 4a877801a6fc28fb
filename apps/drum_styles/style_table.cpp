/*
 * Builds the table of drum styles by turning short text grids into timed hits. AllStyles calls
 * MakeStyle once per entry with a set of grooves; MakeStyle expands them through StandardBars and
 * GridBar into a fixed run of 19 bars, and pairs these with text lines from StandardDescription.
 * The two halves share nothing but bar numbers: the order of pushes in StandardBars, the numbers
 * written in the description and the demo order must change together. Band style and chords are
 * filled in by a last pass over the finished list.
 */
#include "apps/drum_styles/style_table.h"

#include <utility>

namespace drumstyles {

namespace {

// General MIDI percussion keys.
constexpr int kSticks = 31, kKick = 36, kSideStick = 37, kSnare = 38, kFloorTom = 41, kClosedHat = 42,
              kPedalHat = 44, kLowTom = 45, kOpenHat = 46, kMidTom = 47, kCrash = 49, kHighTom = 50, kRide = 51,
              kBrushSwirl = 40;

using TRows = std::vector<std::pair<int, std::string>>;

// The '.' of a rest has no case of its own: it and any unknown character give 0, which GridBar
// skips. A mistyped letter in a grid is therefore silent rather than an error.
int VelocityOf(char c) {
  switch (c) {
    case 'X': return 115;
    case 'x': return 92;
    case 'o': return 60;
    default: return 0;
  }
}

// A bar with the given keys on whole beats (one list per beat).
TBar BeatBar(int beats, const std::vector<std::vector<int>>& perBeat, int velocity = 100) {
  // Stops at the shorter of the two lengths, so a single list puts hits on beat 0 and leaves the
  // rest of the bar empty, as the shots and the last ending bar rely on.
  TBar bar;
  for (int b = 0; b < beats && b < int(perBeat.size()); ++b)
    for (int note : perBeat[size_t(b)]) bar.Hits.push_back({b * 120, note, velocity});
  return bar;
}

// Takes the bar by value, so the groove passed in stays as it was. The hit is appended without
// sorting by tick or replacing a hit already at that tick.
TBar WithHit(TBar bar, int tick, int note, int velocity) {
  bar.Hits.push_back({tick, note, velocity});
  return bar;
}

// What makes one style: its four grooves and how its fills are voiced.
struct TGrooves {
  TRows A1, A2, B1, B2;
  // Grid characters per beat. Each row string needs Beats * Steps characters: 4 for rock on
  // quarters, 8 with eighths, 3 for the waltz.
  int Steps = 1;
  bool Swing = false;
  int Beats = 4;
};

// The bars every style holds, in this order:
//  0 A groove 1, 1 A groove 2, 2 B groove 1, 3 B groove 2, 4 A pre-fill,
//  5 fill A to A, 6 fill A to B, 7 B pre-fill, 8 fill B to B, 9 fill B to A,
// 10 A post-fill, 11 B post-fill, 12-13 the ending, 14-15 the count-in,
// 16 shot: crash with kick, 17 shot: snare stab, 18 shot: choked crash.
std::vector<TBar> StandardBars(const TGrooves& g) {
  const int n = g.Beats;
  // Tick of the last beat: 360 in a bar of four, 240 in a bar of three.
  const int last = (n - 1) * 120;
  auto groove = [&](const TRows& rows) { return GridBar(n, g.Steps, rows, g.Swing); };
  std::vector<std::vector<int>> fillAA, fillAB, fillBB, fillBA, count1, count2;
  // Ordered from high to low. The index b + 4 - n lines the run up with the end of the bar, so the
  // last beat gets the floor tom: with n = 3 the beats take entries 1, 2 and 3. It needs n to be
  // at most 4, since n = 5 would give -1 on the first beat.
  const std::vector<int> toms = {kHighTom, kMidTom, kLowTom, kFloorTom};
  for (int b = 0; b < n; ++b) {
    // With four beats this gives kick and snare, snare, low tom, floor tom. With three beats the
    // plain snare drops out, because b < n - 2 fails from beat 1 on.
    fillAA.push_back(b == 0 ? std::vector<int>{kKick, kSnare} : b < n - 2 ? std::vector<int>{kSnare}
                                                                          : std::vector<int>{toms[size_t(b + 4 - n)]});
    fillAB.push_back(b == 0 ? std::vector<int>{kKick, kSnare} : b == n - 1 ? std::vector<int>{kKick, kFloorTom}
                                                                           : std::vector<int>{toms[size_t(b)]});
    fillBB.push_back({toms[size_t(b + 4 - n)]});
    fillBA.push_back(b == n - 1 ? std::vector<int>{kKick, kSnare} : std::vector<int>{kSnare});
    // Sticks on beats 0 and 2 only, for three beats as well as four; the second count-in bar
    // strikes every beat.
    count1.push_back(b % 2 == 0 ? std::vector<int>{kSticks} : std::vector<int>{});
    count2.push_back({kSticks});
  }
  // A bar's position here is the audio bar number used by the description and DemoBars, so
  // inserting or moving a push renumbers every bar after it in both places.
  std::vector<TBar> bars;
  bars.push_back(groove(g.A1));
  bars.push_back(groove(g.A2));
  bars.push_back(groove(g.B1));
  bars.push_back(groove(g.B2));
  bars.push_back(WithHit(groove(g.A1), last, kOpenHat, 96));
  bars.push_back(BeatBar(n, fillAA));
  bars.push_back(BeatBar(n, fillAB));
  bars.push_back(WithHit(groove(g.B1), last, kCrash, 80));
  bars.push_back(BeatBar(n, fillBB));
  bars.push_back(BeatBar(n, fillBA));
  bars.push_back(WithHit(groove(g.A1), 0, kCrash, 110));
  bars.push_back(WithHit(groove(g.B1), 0, kCrash, 110));
  bars.push_back(WithHit(groove(g.A1), 0, kCrash, 105));
  bars.push_back(BeatBar(n, {{kKick, kCrash}}, 115));
  bars.push_back(BeatBar(n, count1, 100));
  bars.push_back(BeatBar(n, count2, 100));
  bars.push_back(BeatBar(n, {{kKick, kCrash}}, 115));
  bars.push_back(BeatBar(n, {{kKick, kSnare}}, 115));
  // Same keys as the first shot, but cut at tick 60, half a beat in. That matches the duration of
  // 60 in the description's SHOT line for bar 18.
  TBar choke = BeatBar(n, {{kKick, kCrash}}, 110);
  choke.ChokeTick = 60;
  bars.push_back(choke);
  return bars;
}

// The description lines of the standard bar layout.
std::vector<std::string> StandardDescription(int beats, const std::vector<std::string>& extra) {
  std::vector<std::string> d = {
      "; Audio drum style description: one line per usable phrase of the audio.",
      "TIMESIG=" + std::to_string(beats),
      "OFFSET=0",
      "DBADJUST=-3",
      "MULTIBARPATTERNPERCENT=20",
  };
  // A style's own settings go after the common ones and before the pattern lines. The pattern
  // lines are the same for every style; beats changes only TIMESIG.
  d.insert(d.end(), extra.begin(), extra.end());
  const std::vector<std::string> patterns = {
      "; kind, substyle, weight, bar cycle, bars, first audio bar",
      "PATTERN,NORMAL,A,9,0,1,0",
      "PATTERN,NORMAL,A,5,0,1,1",
      "PATTERN,NORMAL,A,4,1,2,0   {a two-bar phrase on odd bars}",
      "PATTERN,NORMAL,B,9,0,1,2",
      "PATTERN,NORMAL,B,5,0,1,3",
      "PATTERN,PREFILL,A,9,0,1,4",
      "PATTERN,FILL,A,9,0,1,5",
      "PATTERN,FILL,AB,9,0,1,6",
      "PATTERN,PREFILL,B,9,0,1,7",
      "PATTERN,FILL,B,9,0,1,8",
      "PATTERN,FILL,BA,9,0,1,9",
      "PATTERN,POSTFILL,A,9,0,1,10",
      "PATTERN,POSTFILL,B,9,0,1,11",
      "PATTERN,ENDING,AENDING,9,0,2,12",
      "PATTERN,ENDING,BENDING,9,0,2,12",
      "PATTERN,COUNT-IN,A,9,0,2,14",
      "; the ending never repeats its first bar; the count-in's first bar leads only into its second",
      "BARSBLOCKED,12,12",
      "BARSALLOWED,14,15",
      "; group (0 shot, 1 push), audio bar, offset, duration, weight, velocity",
      "SHOT,0,16,0,240,5,100",
      "SHOT,0,17,0,120,3,100",
      "SHOT,1,16,0,240,5,110",
      "SHOT,1,18,0,60,2,100",
  };
  d.insert(d.end(), patterns.begin(), patterns.end());
  return d;
}

TStyle MakeStyle(const std::string& folder, const std::string& name, int tempo, int kit, const TGrooves& g,
                 const std::vector<std::string>& extra) {
  TStyle s;
  s.Folder = folder;
  s.Name = name;
  s.Tempo = tempo;
  s.BeatsPerBar = g.Beats;
  s.KitProgram = kit;
  s.Bars = StandardBars(g);
  s.Description = StandardDescription(g.Beats, extra);
  // Walks through the layout as a short song: count-in, A grooves, A pre-fill, fill to B, B
  // post-fill, B grooves, fill back to A, A post-fill, one more A bar and the ending. Bars 5, 7, 8
  // and the shots are not heard in it.
  s.DemoBars = {14, 15, 0, 1, 0, 4, 6, 11, 2, 3, 2, 9, 10, 0, 12, 13};
  return s;
}

// Straight rock on the quarter notes: every hit falls on a beat.
TGrooves RockGrooves() {
  TGrooves g;
  g.A1 = {{kKick, "x.x."}, {kSnare, ".x.x"}, {kClosedHat, "xoxo"}};
  g.A2 = {{kKick, "x.xx"}, {kSnare, ".x.x"}, {kClosedHat, "xoxo"}};
  g.B1 = {{kKick, "x.x."}, {kSnare, ".X.X"}, {kRide, "xxxx"}};
  g.B2 = {{kKick, "xxx."}, {kSnare, ".X.X"}, {kRide, "xxxx"}};
  return g;
}

// Rock with eighth-note hi-hats, for the family of tempos.
TGrooves RockEighthGrooves() {
  TGrooves g;
  g.Steps = 2;
  g.A1 = {{kKick, "x...x..."}, {kSnare, "..x...x."}, {kClosedHat, "xoxoxoxo"}};
  g.A2 = {{kKick, "x...x.x."}, {kSnare, "..x...x."}, {kClosedHat, "xoxoxoxo"}};
  g.B1 = {{kKick, "x...x..."}, {kSnare, "..X...X."}, {kRide, "xoxoxoxo"}};
  g.B2 = {{kKick, "x.x.x..."}, {kSnare, "..X...X."}, {kRide, "xoxoxoxo"}};
  return g;
}

// Swing with swung eighths on the ride and brushes on the snare.
TGrooves SwingGrooves() {
  TGrooves g;
  g.Steps = 2;
  g.Swing = true;
  g.A1 = {{kRide, "x.xxx.xx"}, {kPedalHat, "..x...x."}, {kSnare, "..o...o."}, {kKick, "o...o..."}};
  // The added snare character is step 5, the second half of beat 2, so swing puts it at 2 * 120 +
  // 80 = 320 instead of 300.
  g.A2 = {{kRide, "x.xxx.xx"}, {kPedalHat, "..x...x."}, {kSnare, "..o..oo."}, {kKick, "o...o..."}};
  g.B1 = {{kRide, "x.xxx.xx"}, {kPedalHat, "..x...x."}, {kSnare, "..x...x."}, {kKick, "x...x..."}};
  g.B2 = {{kRide, "x.xxx.xx"}, {kPedalHat, "..x...x."}, {kSnare, "..x..xx."}, {kKick, "x...x..x"}};
  return g;
}

TGrooves WaltzGrooves() {
  TGrooves g;
  // StandardBars takes its bar length from this, so fills, count-in and ending shrink to three
  // beats too, and TIMESIG becomes 3.
  g.Beats = 3;
  g.A1 = {{kKick, "x.."}, {kSnare, ".oo"}, {kClosedHat, "xxx"}};
  g.A2 = {{kKick, "x.."}, {kSnare, ".ox"}, {kClosedHat, "xxx"}};
  g.B1 = {{kKick, "x.."}, {kSnare, ".xx"}, {kRide, "xxx"}};
  g.B2 = {{kKick, "x.x"}, {kSnare, ".xx"}, {kRide, "xxx"}};
  return g;
}

TGrooves BossaGrooves() {
  TGrooves g;
  g.Steps = 2;
  // The side stick falls on steps 0, 3 and 6 here (ticks 0, 180, 360) and on steps 2 and 5 in A2
  // (ticks 120, 300). Bars 0 and 1 played in turn thus form one two-bar figure of three strokes,
  // then two.
  g.A1 = {{kKick, "x..xx..x"}, {kSideStick, "x..x..x."}, {kClosedHat, "oooooooo"}};
  g.A2 = {{kKick, "x..xx..x"}, {kSideStick, "..x..x.."}, {kClosedHat, "oooooooo"}};
  g.B1 = {{kKick, "x..xx..x"}, {kSideStick, "x..x..x."}, {kRide, "xoxoxoxo"}};
  g.B2 = {{kKick, "x..xx..x"}, {kSideStick, "..x..x.."}, {kRide, "xoxoxoxo"}};
  return g;
}

}  // namespace

// Hits come out row by row, so they are in tick order within a key but not across the bar. A grid
// shorter than the bar leaves rests at its end and extra characters are ignored; stepsPerBeat must
// not be 0.
TBar GridBar(int beats, int stepsPerBeat, const TRows& rows, bool swing) {
  TBar bar;
  const int steps = beats * stepsPerBeat;
  for (const auto& [note, grid] : rows)
    for (int i = 0; i < steps && i < int(grid.size()); ++i) {
      const int v = VelocityOf(grid[size_t(i)]);
      if (v == 0) continue;
      const int beat = i / stepsPerBeat, step = i % stepsPerBeat;
      // Multiplies before dividing to keep the integer result exact: step 1 of 2 gives 60, where 1
      // / 2 * 120 would give 0. Step 7 of an eighth-note grid lands on 3 * 120 + 60 = 420, or 440
      // when swung.
      int tick = beat * 120 + step * 120 / stepsPerBeat;
      if (swing && stepsPerBeat == 2 && step == 1) tick = beat * 120 + 80;
      bar.Hits.push_back({tick, note, v});
    }
  return bar;
}

std::vector<TStyle> AllStyles() {
  std::vector<TStyle> s;
  s.push_back(MakeStyle("Rock", "Rock", 100, 0, RockGrooves(), {"PUSHAMOUNT8=60", "PUSHAMOUNT16=30"}));
  // The constant serves as the kit here, setting KitProgram to 40; no groove uses it as a key.
  s.push_back(MakeStyle("Swing", "Swing", 120, kBrushSwirl, SwingGrooves(),
                        {"PUSHAMOUNT8=40", "PUSHAMOUNT16=20", "DBADJUSTB=-1"}));
  s.push_back(MakeStyle("Waltz", "Waltz", 110, 0, WaltzGrooves(), {"PUSHAMOUNT8=60", "PUSHAMOUNT16=30"}));
  s.push_back(MakeStyle("Bossa", "Bossa", 130, 0, BossaGrooves(),
                        {"PUSHAMOUNT8=60", "PUSHAMOUNT8A=45", "PUSHAMOUNT16=30", "DBADJUSTA=-4"}));
  // A family: the same rock recorded at two tempos, and a tighter member.
  s.push_back(MakeStyle("Rock^/Rock^Live", "Rock^Live", 90, 0, RockEighthGrooves(),
                        {"PUSHAMOUNT8=60", "PUSHAMOUNT16=30"}));
  // Shares folder, name and grooves with the entry before it, so Tempo alone tells the two apart
  // and Name is not a unique key in this list. Hits are stored in ticks, so both tempos use the
  // same bars.
  s.push_back(MakeStyle("Rock^/Rock^Live", "Rock^Live", 140, 0, RockEighthGrooves(),
                        {"PUSHAMOUNT8=60", "PUSHAMOUNT16=30"}));
  s.push_back(MakeStyle("Rock^/Rock^Tight", "Rock^Tight", 110, 0, RockGrooves(),
                        {"PUSHAMOUNT8=60", "PUSHAMOUNT16=30"}));
  // The band demos' styles and chords.
  const std::vector<std::string> popA = {"C", "Am", "F", "G"}, popB = {"F", "G", "Em", "Am"};
  // Every style first gets the pop setting, then an exact Name match replaces it. Rock and the
  // whole Rock^ family keep the default, as would a new style without a branch here.
  for (TStyle& style : s) {
    style.BandStyle = "brisk_pop";
    style.ChordsA = popA;
    style.ChordsB = popB;
    if (style.Name == "Swing") {
      style.BandStyle = "swing";
      style.ChordsA = {"Dm7", "G7", "Cmaj7", "A7"};
      style.ChordsB = {"Fmaj7", "Bb7", "Em7", "A7"};
    } else if (style.Name == "Waltz") {
      style.BandStyle = "waltz";
      style.ChordsA = {"C", "C", "G7", "G7"};
      style.ChordsB = {"F", "C", "G7", "C"};
    } else if (style.Name == "Bossa") {
      style.BandStyle = "bossa";
      style.ChordsA = {"Cmaj7", "Cmaj7", "Dm7", "G7"};
      style.ChordsB = {"Em7", "A7", "Dm7", "G7"};
    }
  }
  return s;
}

// Each second value must equal the Name of a style in AllStyles. The three used here, Rock, Swing
// and Bossa, each occur once there, so the alias picks a single entry.
std::vector<TStyleAlias> StyleAliases() {
  return {{"Rock Straight", "Rock"},
          {"Funk Shuffle", "Swing"},
          {"Jazz Brushes", "Swing"},
          {"Bossa Nova", "Bossa"},
          {"Ballad Brushes", "Swing"}};
}

}  // namespace drumstyles

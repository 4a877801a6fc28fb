// The accompaniment program's music, judged as a musician would: every style
// over progressions in 4/4, 3/4, 6/8 (three-quarter generator bars) and with
// a 7/4 bar (split into 4 + 3), against chord tables kept here.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "accompaniment/generator/music.h"
#include "accompaniment/generator/request.h"
#include "accompaniment/generator/style.h"
#include "vx_test_paths.h"

namespace vx::gen {
namespace {

// Root and Tones are pitch classes, 0 for C up to 11 for B, so octaves play no part. A played MIDI
// note must go through Mod12 before it is compared with them.
struct TChordFacts {
  const char* Name;
  int Root;
  std::set<int> Tones;
};
// MakeSheet picks chords by position in this table, so reordering the entries changes the song
// that these tests generate. Each Name is also written into the request as it stands.
const TChordFacts kChords[] = {{"C", 0, {0, 4, 7}},     {"Am7", 9, {9, 0, 4, 7}}, {"Dm", 2, {2, 5, 9}},
                               {"G7", 7, {7, 11, 2, 5}}, {"F", 5, {5, 9, 0}},      {"Em", 4, {4, 7, 11}},
                               {"Bb", 10, {10, 2, 5}},   {"E7", 4, {4, 8, 11, 2}}};
// Must equal the number of entries in kChords. MakeSheet uses it as the modulus for its indexes,
// so a larger value would index past the table.
constexpr int kChordCount = 8;

// File is the style's file name without ".STY", Beats the quarter beats the loaded style must
// report, and Swing turns on the checks that off-beats fall at tick 80 of 120.
struct TStyleCase {
  const char* File;
  int Beats;
  bool Swing;
};
const TStyleCase kStyles[] = {{"BRISKSTD", 4, false}, {"SWING", 4, true},   {"WALTZ", 3, false},
                              {"BALLAD68", 3, false}, {"BOSSA", 4, false},  {"SHUFFLE", 4, true},
                              {"TWOBEAT", 4, false},  {"BALLAD16", 4, false}};

struct TMeterCase {
  const char* Name;
  std::vector<std::pair<int, int>> Sigs;  // request bar, quarter beats
};
// A signature holds until the next one. In the last row bar 5 alone has 3 beats, so bars 4 and 5
// together make the 4 + 3 of a 7/4 bar, and bar 6 returns to 4. Every row sets bar 1, which
// overrides the style's own beat count.
const TMeterCase kMeters[] = {{"4/4", {{1, 4}}},
                              {"3/4", {{1, 3}}},
                              {"6/8", {{1, 3}}},
                              {"7/4 bar", {{1, 4}, {5, 3}, {6, 4}}}};

constexpr int kBars = 12;

// The remainder of a negative number is negative in C++, hence the second step: -3 % 12 is -3, and
// adding 12 gives 9. Differences of two pitch classes rely on this.
int Mod12(int v) { return ((v % 12) + 12) % 12; }

// The song as the test sees it: quarter beats per bar and the chord (index
// into kChords) on every beat.
struct TSheet {
  std::vector<int> Beats;                // per bar (index 0 unused)
  std::vector<std::vector<int>> Chords;  // per bar, per beat
  std::string Request;
};

// Writes the request text and the expected chord of each beat in one loop, so the two cannot
// disagree. seedShift starts the progression at another place in kChords.
TSheet MakeSheet(const TStyleCase& style, const TMeterCase& meter, int seedShift = 0) {
  TSheet s;
  s.Beats.assign(kBars + 1, style.Beats);
  std::map<int, int> sigs(meter.Sigs.begin(), meter.Sigs.end());
  int beats = style.Beats;
  std::string r = "Mode=Song\r\nTempo=110\r\nKey=C\r\nMIDIStyle=" + std::string(style.File) + ".STY\r\n";
  r += "ChorusBegin=1\r\nChorusEnd=" + std::to_string(kBars) + "\r\nPartMarker=1,1\r\nPartMarker=7,2\r\n";
  for (const auto& [bar, n] : meter.Sigs) r += "TimeSig=" + std::to_string(bar) + "," + std::to_string(n) + "\r\n";
  s.Chords.assign(kBars + 1, {});
  int chord = 0;
  for (int b = 1; b <= kBars; ++b) {
    // Without an entry for this bar, beats keeps the value of the bar before.
    if (sigs.count(b)) beats = sigs[b];
    s.Beats[b] = beats;
    // Steps of 3 through 8 chords reach them all within 8 bars: bar 1 gives index 3 (G7), bar 2
    // index 6 (Bb), bar 3 index 9 % 8 = 1 (Am7). Neighbouring bars therefore never start on the
    // same chord.
    chord = (b * 3 + seedShift) % kChordCount;
    r += "chord=" + std::to_string(b) + ",1," + kChords[chord].Name + "\r\n";
    // An offset of 5 always differs from the bar's first chord, and also from the next bar's,
    // which lies at offset 3. Bar 2 goes from Bb (6) to 11 % 8 = 3, G7, so both the middle and the
    // end of the bar are real changes.
    const int second = (chord + 5) % kChordCount;
    const bool change = beats >= 3 && b % 2 == 0;
    if (change) r += "chord=" + std::to_string(b) + ",3," + kChords[second].Name + "\r\n";
    // k counts from 0, so k >= 2 is beat 3 onwards, matching the ",3," in the request line above.
    for (int k = 0; k < beats; ++k) s.Chords[b].push_back(change && k >= 2 ? second : chord);
  }
  s.Request = r;
  return s;
}

struct TPlace {
  int Bar = 0;  // 0 lead-in, kBars + 1.. ending
  int Beat = 0;
  // Stays -1 in the lead-in, where no chord sounds. Callers must rule out the lead-in before they
  // use this as an index into kChords.
  int Chord = -1;
  bool Change = false;  // a chord starts on this beat
};

// Turns ticks, at 120 to the quarter beat, into bar, beat and chord. It keeps a reference to the
// sheet, which must outlive it.
class TTimeline {
 public:
  TTimeline(const TSheet& sheet, int styleBeats, bool ending) : sheet_(sheet) {
    // The lead-in is two bars in the style's meter, not the song's: a 4-beat style over a 3/4 song
    // still gets 960 ticks, a 3-beat style 720.
    leadIn_ = 2 * styleBeats * 120;
    int tick = leadIn_;
    for (int b = 1; b <= kBars; ++b) {
      starts_.push_back(tick);
      tick += sheet.Beats[b] * 120;
    }
    songEnd_ = tick;
    // The ending lasts two bars with the beat count of the last song bar. In 4/4 with a 4-beat
    // style the song ends at 960 + 12 * 480 = 6720 and the ending at 7680.
    end_ = tick + (ending ? 2 * sheet.Beats[kBars] * 120 : 0);
  }
  int LeadIn() const { return leadIn_; }
  int SongEnd() const { return songEnd_; }
  int End() const { return end_; }
  std::vector<int> BarStarts() const { return starts_; }
  TPlace At(int tick) const {
    TPlace p;
    if (tick < leadIn_) return p;
    // The whole ending holds the song's last chord. Change stays false there, so the root rule for
    // chord changes does not apply to it.
    if (tick >= songEnd_) {
      p.Bar = kBars + 1;
      p.Chord = sheet_.Chords[kBars].back();
      return p;
    }
    // Searching from the last bar back, the first start at or before tick is the bar that contains
    // it. With bar 1 at 960, tick 1320 gives (1320 - 960) / 120 = 3, the fourth beat.
    for (int b = kBars; b >= 1; --b)
      if (tick >= starts_[b - 1]) {
        p.Bar = b;
        p.Beat = (tick - starts_[b - 1]) / 120;
        p.Chord = sheet_.Chords[b][p.Beat];
        // The chord one beat earlier, taken from the end of the previous bar when this is a first
        // beat. Bar 1 has nothing before it and gets -1, so the song's first beat counts as a
        // change.
        const int previous = p.Beat > 0 ? sheet_.Chords[b][p.Beat - 1] : b > 1 ? sheet_.Chords[b - 1].back() : -1;
        p.Change = p.Chord != previous;
        return p;
      }
    return p;
  }
  // The chord that follows the one at tick, and where it starts (-1 when none).
  std::pair<int, int> NextChange(int tick) const {
    const TPlace here = At(tick);
    // Begins at the first beat strictly after tick: 1400 gives (11 + 1) * 120 = 1440. Whole beats
    // are enough, since the sheet holds one chord per beat and the lead-in is a multiple of 120.
    for (int t = (tick / 120 + 1) * 120; t < songEnd_; t += 120) {
      const TPlace p = At(t);
      if (p.Chord != here.Chord) return {t, p.Chord};
    }
    return {-1, -1};
  }

 private:
  const TSheet& sheet_;
  int leadIn_ = 0, songEnd_ = 0, end_ = 0;
  std::vector<int> starts_;
};

// Runs the full path from style file and request text to notes, and leaves the loaded style in the
// caller's variable. The checks are EXPECT because googletest's ASSERT can only be used in
// functions returning void. extra is appended as further request lines.
TGenerated Generate(const TSheet& sheet, const TStyleCase& sc, TStyle& style, const std::string& extra = "") {
  std::string error;
  EXPECT_TRUE(ReadStyleFile(std::string(VX_BUILD_DIR) + "/HN/STYLES/" + sc.File + ".STY", style, error)) << error;
  TRequest q;
  EXPECT_TRUE(ParseRequest(sheet.Request + extra, q, error)) << error;
  TGenerated out;
  GenerateAccompaniment(q, style, MakePlan(q, style), out);
  return out;
}

// A MIDI note-on with velocity 0 means note-off, so it does not count. The mask drops the channel
// in the low four bits.
bool IsNote(const TTrkRecord& r) { return (r.Status & 0xF0) == 0x90 && r.Data2 > 0; }

TEST(GeneratorMusic, EveryStyleInEveryMeterPlaysWhatTheChartSays) {
  for (const TStyleCase& sc : kStyles) {
    for (const TMeterCase& meter : kMeters) {
      SCOPED_TRACE(std::string(sc.File) + " in " + meter.Name);
      const TSheet sheet = MakeSheet(sc, meter);
      TStyle style;
      const TGenerated g = Generate(sheet, sc, style);
      // The timeline below takes its lead-in from sc.Beats. If the loaded style disagreed, every
      // tick after it would be judged against the wrong bar.
      ASSERT_EQ(style.Beats, sc.Beats);
      const TTimeline line(sheet, sc.Beats, true);

      // Bass: the root at every chord change; otherwise root, fifth or octave
      // of the chord, or an approach a step from the next root just before it.
      std::set<int> bassStarts;
      const auto& bass = g.Parts[kBass];
      for (size_t i = 0; i < bass.size(); ++i) {
        const TTrkRecord& r = bass[i];
        if (!IsNote(r)) continue;
        // Fatal on purpose: a lead-in tick has chord -1, which would index before the start of
        // kChords.
        ASSERT_GE(r.Time, line.LeadIn()) << "bass in the lead-in";
        bassStarts.insert(r.Time);
        const TPlace p = line.At(r.Time);
        const TChordFacts& c = kChords[p.Chord];
        const int pc = Mod12(r.Data1);
        // Change is true for the whole beat, so the tick must also lie exactly on it. Notes later
        // within that beat fall through to the looser rule below.
        if (p.Change && r.Time % 120 == (line.LeadIn() % 120)) {
          EXPECT_EQ(pc, c.Root) << "at tick " << r.Time;
          continue;
        }
        if (pc == c.Root || pc == Mod12(c.Root + 7)) continue;
        const auto [changeAt, next] = line.NextChange(r.Time);
        ASSERT_GE(next, 0) << "an approach with no chord to approach, tick " << r.Time;
        // The shorter way round the twelve pitch classes: from B (11) to C (0) the two differences
        // are 11 and 1, so the distance is 1, a semitone.
        const int distance = std::min(Mod12(pc - kChords[next].Root), Mod12(kChords[next].Root - pc));
        EXPECT_TRUE(distance == 1 || distance == 2) << "bass " << int(r.Data1) << " at " << r.Time;
        // Nothing of the bass sounds between the approach and the change.
        if (i + 1 < bass.size()) EXPECT_EQ(bass[i + 1].Time, changeAt);
      }
      for (int b = 1; b <= kBars; ++b)
        for (int k = 0; k < sheet.Beats[b]; ++k) {
          const int tick = line.BarStarts()[b - 1] + k * 120;
          // The loop above judges the notes that were played; this one finds changes where no bass
          // note was played at all.
          if (line.At(tick).Change) EXPECT_TRUE(bassStarts.count(tick)) << "no bass at the change, tick " << tick;
        }

      // Comping and pads: chord tones only.
      for (int part : {kPiano, kGuitar, kStrings})
        for (const TTrkRecord& r : g.Parts[part]) {
          if (!IsNote(r)) continue;
          ASSERT_GE(r.Time, line.LeadIn()) << "part " << part << " in the lead-in";
          const TPlace p = line.At(r.Time);
          EXPECT_TRUE(kChords[p.Chord].Tones.count(Mod12(r.Data1)))
              << "part " << part << " plays " << int(r.Data1) << " over " << kChords[p.Chord].Name << " at " << r.Time;
        }

      // Drums: channel 10, General MIDI notes, a kick on every downbeat.
      std::set<int> kicks;
      for (const TTrkRecord& r : g.Parts[kDrums]) {
        if (!IsNote(r)) continue;
        // 0x99 is a note-on on channel 10, as MIDI stores channels from 0. 35 to 81 is the General
        // MIDI percussion range, and 36 in it is a bass drum.
        EXPECT_EQ(r.Status, 0x99);
        EXPECT_GE(r.Data1, 35);
        EXPECT_LE(r.Data1, 81);
        if (r.Data1 == 36) kicks.insert(r.Time);
      }
      for (int lead = 0; lead < 2; ++lead) EXPECT_TRUE(kicks.count(lead * sc.Beats * 120));
      for (int start : line.BarStarts()) EXPECT_TRUE(kicks.count(start)) << "no kick on the downbeat " << start;
      EXPECT_TRUE(kicks.count(line.SongEnd())) << "no kick on the ending";

      // Feel and end: swung off-beats at two thirds; nothing past the ending.
      for (int part = 0; part < kPartCount; ++part)
        for (const TTrkRecord& r : g.Parts[part]) {
          if (!IsNote(r)) continue;
          EXPECT_LE(r.Time + r.Duration, line.End()) << "part " << part << " sounds past the ending";
          if (sc.Swing && part != kDrums) {
            // Two thirds of a 120-tick beat is 80, the place of a swung eighth; a straight eighth
            // would give 60 and fail.
            const int offset = (r.Time - line.LeadIn()) % 120;
            EXPECT_TRUE(offset == 0 || offset == 80) << "part " << part << " off the swing grid at " << r.Time;
          }
        }
      if (sc.Swing) {
        int offBeats = 0;
        for (const TTrkRecord& r : g.Parts[kDrums])
          if (IsNote(r) && r.Time % 120 != 0) {
            // Fills run in sixteenths; the groove's off-beats are swung.
            if (r.Data1 == 38 || r.Data1 == 45 || r.Data1 == 50) continue;
            EXPECT_EQ(r.Time % 120, 80) << "drum off-beat at " << r.Time;
            ++offBeats;
          }
        // Without this a groove that has no off-beats would pass the loop above unchecked.
        EXPECT_GT(offBeats, 0);
      }
    }
  }
}

TEST(GeneratorMusic, TheSameRequestGivesTheSameNotesAndSameButDifferentVaries) {
  const TStyleCase& sc = kStyles[0];
  const TSheet sheet = MakeSheet(sc, kMeters[0]);
  TStyle style;
  const TGenerated a = Generate(sheet, sc, style), b = Generate(sheet, sc, style);
  const TGenerated c = Generate(sheet, sc, style, "SameButDifferent=3\r\n");
  bool differs = false;
  for (int p = 0; p < kPartCount; ++p) {
    // Equal sizes must be certain before the loop indexes b with a's positions.
    ASSERT_EQ(a.Parts[p].size(), b.Parts[p].size());
    for (size_t i = 0; i < a.Parts[p].size(); ++i) {
      EXPECT_EQ(a.Parts[p][i].Time, b.Parts[p][i].Time);
      EXPECT_EQ(a.Parts[p][i].Data1, b.Parts[p][i].Data1);
      EXPECT_EQ(a.Parts[p][i].Data2, b.Parts[p][i].Data2);
    }
    if (a.Parts[p].size() != c.Parts[p].size()) differs = true;
    // Runs only while no difference is known. Unequal sizes have already set differs, so indexing
    // c by a's positions stays in range.
    for (size_t i = 0; !differs && i < a.Parts[p].size(); ++i)
      differs = a.Parts[p][i].Data1 != c.Parts[p][i].Data1 || a.Parts[p][i].Data2 != c.Parts[p][i].Data2;
  }
  EXPECT_TRUE(differs);
}

// A fill leads into each new part: in the bar before the part marker the
// last beat carries toms or a snare run.
TEST(GeneratorMusic, AFillLeadsIntoEachPart) {
  const TStyleCase& sc = kStyles[0];
  const TSheet sheet = MakeSheet(sc, kMeters[0]);
  TStyle style;
  const TGenerated g = Generate(sheet, sc, style);
  const TTimeline line(sheet, sc.Beats, true);
  // Index 6 is bar 7. In 4/4 it starts at 960 + 6 * 480 = 3840, so the beat examined covers ticks
  // 3720 to 3839.
  const int lastBeat = line.BarStarts()[6] - 120;  // bar 7 starts the second part
  int fill = 0;
  for (const TTrkRecord& r : g.Parts[kDrums])
    if (IsNote(r) && r.Time >= lastBeat && r.Time < lastBeat + 120 && (r.Data1 == 45 || r.Data1 == 50 || r.Data1 == 38))
      ++fill;
  // A single snare on the last beat would count 1; three hits are needed to tell a fill from that.
  EXPECT_GE(fill, 3);
}

TEST(GeneratorMusic, SoloistAndHarmonyKeepToTheChords) {
  const TStyleCase& sc = kStyles[0];
  TSheet sheet = MakeSheet(sc, kMeters[0]);
  // A melody of chord roots an octave up: harmony voices below them.
  std::string melody;
  for (int b = 1; b <= kBars; ++b) {
    // 960 is the two-bar lead-in and 480 one bar, both for 4/4. These numbers hold only for a
    // 4-beat style with the first meter.
    const int t = 960 + (b - 1) * 480;
    melody += "M=5," + std::to_string(t) + ",144," + std::to_string(72 + kChords[sheet.Chords[b][0]].Root) +
              ",100,0,240,0\r\n";
  }
  TStyle style;
  std::string error;
  ASSERT_TRUE(ReadStyleFile(std::string(VX_BUILD_DIR) + "/HN/STYLES/BRISKSTD.STY", style, error)) << error;
  TRequest q;
  ASSERT_TRUE(ParseRequest(sheet.Request + "MIDISoloistNumber=1\r\n" + melody, q, error)) << error;
  // One melody line was written per bar, so a smaller count means that the parser dropped some.
  ASSERT_EQ(q.Melody.size(), static_cast<size_t>(kBars));
  const TSongPlan plan = MakePlan(q, style);
  TGenerated g;
  GenerateSoloist(q, plan, g);
  GenerateHarmony(q, plan, g);
  const TTimeline line(sheet, sc.Beats, true);
  int notes = 0;
  for (const TTrkRecord& r : g.Soloist) {
    if (!IsNote(r)) continue;
    ++notes;
    const TPlace p = line.At(r.Time);
    const bool chordTone = kChords[p.Chord].Tones.count(Mod12(r.Data1)) > 0;
    // The C major scale, matching Key=C in the request. The chord test is still needed beside it:
    // the G sharp (8) of E7 is outside the scale. Off the beat either will do; on the beat the
    // note must belong to the chord.
    const bool scaleTone = std::set<int>{0, 2, 4, 5, 7, 9, 11}.count(Mod12(r.Data1)) > 0;
    EXPECT_TRUE(chordTone || scaleTone) << int(r.Data1);
    if (r.Time % 120 == 0) {
      EXPECT_TRUE(chordTone) << "on the beat " << int(r.Data1) << " at " << r.Time;
    }
  }
  EXPECT_GT(notes, kBars);
  std::set<int> parts;
  for (const TTrkRecord& r : g.Harmony) {
    parts.insert(r.Part);
    const TPlace p = line.At(r.Time);
    EXPECT_TRUE(kChords[p.Chord].Tones.count(Mod12(r.Data1))) << int(r.Data1);
    EXPECT_LT(r.Data1, 72 + 12);
  }
  EXPECT_EQ(parts, (std::set<int>{1, 2}));
}

// A style text that breaks the rules is refused with the line that breaks them.
TEST(GeneratorStyles, BadStyleTextsAreRefused) {
  struct Case {
    const char* text;
    const char* reason;
  };
  // The reason is searched for as part of the error, so it need not be the whole message. In the
  // first text 4 beats of 2 steps need 8 kick steps and only 4 are given.
  const Case cases[] = {
      {"Name=X\nBeats=4\nSteps=2\nKick=x . . .\nBass=R . . . . . . .\n", "line 4: Kick has 4 steps"},
      {"Name=X\nBeats=5\n", "Beats must be 2 to 4"},
      {"Name=X\nBeats=4\nSteps=2\nKick=. . . . x . . .\nBass=R . . . . . . .\n", "kick must play on the downbeat"},
      {"Name=X\nBeats=4\nSteps=2\nKick=x . . . . . . .\nBass=F . . . . . . .\n", "must begin with its root"},
      {"Name=X\nCowbel=x\n", "unknown part"},
  };
  for (const Case& c : cases) {
    TStyle style;
    std::string error;
    EXPECT_FALSE(ParseStyleText(c.text, style, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST(GeneratorStyles, CompiledStyleKeepsItsBeatsAtItsPlace) {
  const std::string text = "Name=T\nBeats=3\nSteps=1\nKick=x . .\nBass=R . F\n";
  const std::vector<uint8_t> file = CompileStyle(text);
  std::vector<uint8_t> block;
  std::vector<int> sections;
  ASSERT_TRUE(ExpandStyleFile(file, block, sections));
  ASSERT_GT(block.size(), static_cast<size_t>(kStyleBeatsIndex));
  EXPECT_EQ(block[kStyleBeatsIndex], 4);
  ASSERT_FALSE(sections.empty());
  EXPECT_EQ(sections[0], 0);
  // 130 bytes that are all 1 do not form a style file, and expanding them has to report failure.
  EXPECT_FALSE(ExpandStyleFile(std::vector<uint8_t>(130, 1), block, sections));
}

}  // namespace
}  // namespace vx::gen

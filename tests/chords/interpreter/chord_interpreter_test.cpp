#include "chords/interpreter/chord_interpreter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <iterator>
#include <memory>

#include "chords/interpreter/interpreter_work_area.h"
#include "tests/chords/interpreter/smf_builder.h"
#include "vx_test_paths.h"

namespace vx {
namespace {

using test::TSmfBuilder;

constexpr uint16_t Code(int root, int type, int slash = 0) { return uint16_t(root + 18 * slash + 256 * type); }

std::unique_ptr<TInterpreter> Imported(const std::vector<uint8_t>& data, int mode = 1) {
  auto in = std::make_unique<TInterpreter>();
  in->ImportSong(data.data(), static_cast<int32_t>(data.size()), mode);
  return in;
}

std::vector<TEventRec14> Notes(TInterpreter& in) {
  std::vector<TEventRec14> out;
  for (uint16_t i = 0; i < in.Imported().CommittedCount; ++i)
    if ((in.Imported().At(i).Status & 0xF0) == 0x90) out.push_back(in.Imported().At(i));
  return out;
}

// --- import ------------------------------------------------------------------

TEST(ChordInterpreterImport, ScalesTo120TicksAndPairsNoteOffs) {
  TSmfBuilder b(480);
  const int t = b.AddTrack();
  b.Note(t, 1, 60, 480, 240);
  // Two note-ons of one note before their note-offs: the first off ends the first.
  b.Event(t, 960, {0x90, 64, 80});
  b.Event(t, 1200, {0x90, 64, 81});
  b.Event(t, 1440, {0x80, 64, 0});
  b.Event(t, 1920, {0x90, 64, 0});
  b.NoteOnOnly(t, 1, 67, 2400);  // never ended
  auto in = Imported(b.Bytes());
  const std::vector<TEventRec14> n = Notes(*in);
  ASSERT_EQ(n.size(), 4u);
  EXPECT_EQ(n[0].Time, 120);
  EXPECT_EQ(n[0].Duration, 60);
  EXPECT_EQ(n[1].Time, 240);
  EXPECT_EQ(n[1].Data2, 80);
  EXPECT_EQ(n[1].Duration, 120);  // 960..1440
  EXPECT_EQ(n[2].Data2, 81);
  EXPECT_EQ(n[2].Duration, 180);  // 1200..1920
  EXPECT_EQ(n[3].Duration, 0);
  EXPECT_FALSE(IsNoteEvent(n[3]));
}

TEST(ChordInterpreterImport, MetersBecomeBarsOfAtMostFourBeats) {
  struct TCase {
    int Num, DenPower;
    std::vector<int> Bars;  // beats of bars 1..n
    int NoteAt;             // tick (120 a beat) of a note at file tick 960
  };
  const TCase cases[] = {
      {6, 3, {4, 2, 4, 2}, 480},     // 6/8: eighth-note beats, factor 2
      {5, 2, {3, 2, 3, 2}, 240},     // 5/4: 3 + 2
      {3, 2, {3, 3, 3}, 240},        // 3/4
      {7, 3, {4, 3, 4, 3}, 480},     // 7/8
      {12, 3, {4, 4, 4, 4}, 480},    // 12/8
      {2, 1, {2, 2}, 120},           // 2/2: half-note beats
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Num) + "/" + std::to_string(1 << c.DenPower));
    TSmfBuilder b(480);
    const int t = b.AddTrack();
    b.Meter(t, 0, c.Num, c.DenPower);
    b.Note(t, 1, 60, 960, 100);
    auto in = Imported(b.Bytes());
    for (size_t i = 0; i < c.Bars.size(); ++i) EXPECT_EQ(in->BeatsPerBar[i + 1], c.Bars[i]) << "bar " << i + 1;
    EXPECT_EQ(Notes(*in).at(0).Time, c.NoteAt);
  }
}

TEST(ChordInterpreterImport, KeySignaturesAndTheEventLimit) {
  struct TKey {
    int Sharps;
    bool Minor;
    int Key;
  };
  for (TKey k : {TKey{0, false, 1}, TKey{1, false, 8}, TKey{-3, false, 4}, TKey{2, false, 3}, TKey{1, true, 22},
                 TKey{0, true, 27}, TKey{-4, true, 23}, TKey{9, false, 0}}) {
    TSmfBuilder b(96);
    const int t = b.AddTrack();
    b.Key(t, 0, k.Sharps, k.Minor);
    b.Note(t, 1, 60, 0, 96);
    auto in = Imported(b.Bytes());
    EXPECT_EQ(in->Cam.CAMMIDIFIleKeyNum, k.Key) << k.Sharps << (k.Minor ? "m" : "");
  }
  // Tracks that disagree (a trumpet's track in its written key first): the key
  // most tracks give stands; a tie keeps the first.
  struct TTracks {
    std::vector<int> Sharps;
    int Key;
  };
  for (const TTracks& c : {TTracks{{-2, -4, -4, -4}, 9}, TTracks{{-2, -4}, 11}, TTracks{{2, 2, 0}, 3}}) {
    TSmfBuilder b(96);
    for (int s : c.Sharps) {
      const int t = b.AddTrack();
      b.Key(t, 0, s, false);
      b.Note(t, 1, 60, 0, 96);
    }
    auto in = Imported(b.Bytes());
    EXPECT_EQ(in->Cam.CAMMIDIFIleKeyNum, c.Key) << c.Sharps.front();
  }
  // Events past the 30,000th place are dropped, and the run knows from where.
  TSmfBuilder b(120);
  const int t = b.AddTrack();
  for (int i = 0; i < 32000; ++i) b.Note(t, 1, 60 + i % 12, i * 10, 5);
  auto in = Imported(b.Bytes());
  EXPECT_EQ(in->ReaderError, "Too many events");
  EXPECT_EQ(in->Imported().CommittedCount, 30000);
  EXPECT_GT(in->FirstDroppedTick, 0);
}

// --- analysis ----------------------------------------------------------------

TEST(ChordInterpreterAnalysis, ChannelRoles) {
  struct TCase {
    const char* Name;
    std::function<void(TSmfBuilder&, int)> Fill;
    std::string Bass, Chording;
  };
  auto line = [](TSmfBuilder& b, int t, int ch, int note, int count, int64_t step = 480) {
    for (int i = 0; i < count; ++i) b.Note(t, ch, note + i % 3, i * step, 400);
  };
  auto blocks = [](TSmfBuilder& b, int t, int ch, int count) {
    for (int i = 0; i < count; ++i)
      for (int n : {60, 64, 67}) b.Note(t, ch, n, i * 480, 400);
  };
  const TCase cases[] = {
      {"4 low notes: no role; blocks on 3 are both by fallback",
       [&](TSmfBuilder& b, int t) { line(b, t, 2, 40, 4); blocks(b, t, 3, 8); }, "3", "3"},
      {"5 notes around 40 are bass", [&](TSmfBuilder& b, int t) { line(b, t, 2, 39, 5); blocks(b, t, 3, 8); }, "2", "3"},
      {"a single line above 48 is no chording part",
       [&](TSmfBuilder& b, int t) { line(b, t, 2, 39, 8); line(b, t, 4, 70, 8); }, "2", "2"},
      {"one melodic channel is both", [&](TSmfBuilder& b, int t) { line(b, t, 5, 60, 8); }, "5", "5"},
      {"channel 10 never", [&](TSmfBuilder& b, int t) { line(b, t, 10, 36, 20); blocks(b, t, 10, 10); line(b, t, 2, 40, 8); },
       "2", "2"},
      {"bank 127 marks a drum channel",
       [&](TSmfBuilder& b, int t) {
         b.Event(t, 0, {0xB5, 0, 127});
         blocks(b, t, 6, 10);
         line(b, t, 2, 40, 8);
         blocks(b, t, 3, 8);
       },
       "2", "3"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TSmfBuilder b(480);
    const int t = b.AddTrack();
    c.Fill(b, t);
    auto in = Imported(b.Bytes());
    in->DetectChannelRoles();
    EXPECT_EQ(ChannelText(in->Cam.CAMBassChannels), c.Bass);
    EXPECT_EQ(ChannelText(in->Cam.CAMPianoChannels), c.Chording);
  }
}

// Notes weighted to a key: the scale of a key signature, a last bass note.
std::vector<uint8_t> ScaleSong(std::vector<int> scale, int lastBass, int keySharps = 99) {
  TSmfBuilder b(120);
  const int t = b.AddTrack();
  if (keySharps != 99) b.Key(t, 0, keySharps, false);
  int64_t at = 0;
  for (int rep = 0; rep < 6; ++rep)
    for (int pc : scale) {
      b.Note(t, 3, 60 + pc, at, 100);
      b.Note(t, 3, 64 + pc, at, 100);
      at += 120;
    }
  b.Note(t, 2, 36 + lastBass, at, 240);
  return b.Bytes();
}

TEST(ChordInterpreterAnalysis, KeyFromTheNotes) {
  const std::vector<int> cMajor = {0, 2, 4, 5, 7, 9, 11}, gMajor = {0, 2, 4, 6, 7, 9, 11},
                         dMajor = {1, 2, 4, 6, 7, 9, 11}, fMajor = {0, 2, 4, 5, 7, 9, 10};
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Data;
    int Key;
  };
  const TCase cases[] = {
      {"F sharps: G major", ScaleSong(gMajor, 7), 8},
      {"G major ending on E: E minor", ScaleSong(gMajor, 4), 22},
      {"C major", ScaleSong(cMajor, 0), 1},
      {"one flat: F major", ScaleSong(fMajor, 5), 6},
      {"file says C, notes say D", ScaleSong(dMajor, 2, 0), 3},
      {"file says G, notes say D: G stands", ScaleSong(dMajor, 2, 1), 8},
      {"file says C, notes say G (one sharp): C stands", ScaleSong(gMajor, 7, 0), 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TInterpreter in;
    in.Cam.CAMMIDIFIleKeyNum = 0;
    in.ImportSong(c.Data.data(), int32_t(c.Data.size()), 1);
    in.AnalyseImportedSong();
    EXPECT_EQ(KeyName(in.Cam.CAMMIDIFIleKeyNum), KeyName(c.Key));
  }
  // Without a key signature the detected key is named, when messages are on.
  const std::vector<uint8_t> g = ScaleSong(gMajor, 7);
  TInterpreter in;
  in.Cam.CAMMIDIFIleKeyNum = 0;
  in.ImportSong(g.data(), int32_t(g.size()), 1);
  in.AnalyseImportedSong();
  ASSERT_FALSE(in.Shown.empty());
  EXPECT_EQ(in.Shown.back(), "MIDI File has no key signature in it, analysis shows that they key is likely G  ");
}

TEST(ChordInterpreterAnalysis, RangeStartsAtTheFirstBarOfMusic) {
  for (int empty : {0, 3}) {
    SCOPED_TRACE(empty);
    const std::vector<uint8_t> data = test::ProgressionSong(8, empty);
    TInterpreter in;
    in.ImportSong(data.data(), int32_t(data.size()), 1);
    in.AnalyseImportedSong();
    EXPECT_EQ(in.Cam.xCAMMIDIFileBarOffset, empty);
    EXPECT_GE(in.Cam.CAMHNNumBars, 8);
    EXPECT_LE(in.Cam.CAMHNNumBars, 9);
  }
}

// --- weights and classes -----------------------------------------------------

// Sets pitch-class weights straight (C = 0) and classifies over a bass.
struct TClassify {
  TInterpreter In;
  TClassify() { In.Cam.CAMMIDIFIleKeyNum = 1; }
  int Run(std::vector<std::pair<int, int>> chord, std::vector<std::pair<int, int>> bass, int bassPc, int& slash) {
    std::fill(std::begin(In.ChordPc), std::end(In.ChordPc), 0);
    std::fill(std::begin(In.BassPc), std::end(In.BassPc), 0);
    for (auto [pc, w] : chord) In.ChordPc[pc] = w;
    for (auto [pc, w] : bass) In.BassPc[pc] = w;
    In.ChordNotesCounted = static_cast<int32_t>(chord.size());
    int root = bassPc, cls = 0;
    In.CandidateRoot = bassPc;
    const int score = In.ScoreSlotChord(root, cls, false);
    slash = In.SlashFound;
    return score == 3 ? cls : -cls;
  }
};

TEST(ChordInterpreterClassify, ShapesAndSlashRules) {
  struct TCase {
    const char* Name;
    std::function<void(TCAM&)> Set;
    std::vector<std::pair<int, int>> Chord;
    int BassPc;
    int Class, Slash;
  };
  const std::vector<std::pair<int, int>> cmaj7 = {{0, 120}, {4, 120}, {7, 120}, {11, 120}},
                                         c7 = {{0, 120}, {4, 120}, {7, 120}, {10, 120}};
  auto none = [](TCAM&) {};
  const TCase cases[] = {
      {"C E G B over C: major seventh", none, cmaj7, 0, 2, 0},
      {"no sevenths: major", [](TCAM& c) { c.Allow7thChords = false; }, cmaj7, 0, 1, 0},
      {"C E G Bb over C: dominant seventh", none, c7, 0, 3, 0},
      {"C7 over E: rule 8 slash", none, {{0, 120}, {7, 120}, {10, 120}}, 4, 3, 4},
      {"C over E with sevenths off", [](TCAM& c) { c.Allow7thChords = false; }, {{0, 120}, {7, 120}, {10, 120}}, 4, 1, 4},
      {"no slash chords: C7 on its own root, the bass E not written", [](TCAM& c) { c.CAMSettingsSlashAllowed = 0; },
       {{0, 120}, {7, 120}, {10, 120}}, 4, 3, 4},
      {"no slash chords: A C E over C is A minor", [](TCAM& c) { c.CAMSettingsSlashAllowed = 0;
         c.Allow7thChords = false; },
       {{9, 120}, {0, 120}, {4, 120}}, 0, 4, 3},
      {"no slash chords: C E G over G is C", [](TCAM& c) { c.CAMSettingsSlashAllowed = 0;
         c.Allow7thChords = false; },
       {{0, 120}, {4, 120}, {7, 120}}, 7, 1, 7},
      {"no slash chords: C D G over G names no inversion", [](TCAM& c) { c.CAMSettingsSlashAllowed = 0; },
       {{0, 120}, {2, 120}, {7, 120}}, 7, 8, 0},
      {"A C E over A: minor", none, {{9, 120}, {0, 120}, {4, 120}}, 9, 4, 0},
      {"D F A C over D: minor seventh", none, {{2, 120}, {5, 120}, {9, 120}, {0, 120}}, 2, 5, 0},
      {"B D F over B: diminished fifth, half-dim fallback", none, {{11, 120}, {2, 120}, {5, 120}}, 11, -6, 0},
      {"C F G over C: sus", none, {{0, 120}, {5, 120}, {7, 120}}, 0, 8, 0},
      {"sus off", [](TCAM& c) { c.AllowSUSChords = false; }, {{0, 120}, {5, 120}, {7, 120}}, 0, -2, 0},
      {"C G D: open fifth with a ninth", none, {{0, 120}, {7, 120}, {2, 120}}, 0, 1, 0},
      {"loud slot: threshold 24", none, {{0, 600}, {4, 40}, {7, 600}}, 0, 1, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TClassify k;
    c.Set(k.In.Cam);
    int slash = -1;
    const std::vector<std::pair<int, int>> bass = {{c.BassPc, 200}};
    const int cls = k.Run(c.Chord, bass, c.BassPc, slash);
    EXPECT_EQ(cls, c.Class);
    EXPECT_EQ(slash, c.Slash);
    // Without slash chords the interval only moves the root.
    EXPECT_EQ(k.In.SlashHidden, slash != 0 && k.In.Cam.CAMSettingsSlashAllowed == 0);
  }
}

TEST(ChordInterpreterClassify, SomeSlashChordsNeverUseTheMostOnlyRules) {
  // Rule 3 (interval 8): Ab C Eb over a bass E, with a loud A that keeps
  // every shape of the first pass out; only "most slash chords" names it.
  for (int setting : {1, 2}) {
    TClassify k;
    k.In.Cam.CAMSettingsSlashAllowed = static_cast<uint8_t>(setting);
    int slash = -1;
    k.Run({{8, 100}, {0, 100}, {3, 100}, {9, 400}}, {{4, 200}}, 4, slash);
    if (setting == 1) EXPECT_NE(slash, 8);
    else EXPECT_EQ(slash, 8);
  }
}

// --- the whole run -------------------------------------------------------------

TInterpretResult Interpret(const std::vector<uint8_t>& data, uint8_t preset = 9, TCAM* settings = nullptr) {
  TInterpretRequest r;
  r.Preset = preset;
  r.ShowDialog = false;
  r.Settings = settings;
  return InterpretChordsFromMidi(data.data(), int32_t(data.size()), r);
}

// The chord code at the first beat of each bar (4/4).
std::vector<uint16_t> BarChords(const TInterpretResult& r, int bars, int firstBar = 0) {
  std::vector<uint16_t> out;
  for (int b = firstBar; b < firstBar + bars; ++b) out.push_back(r.Chords[b * 4]);
  return out;
}

TEST(ChordInterpreterRun, ReadsTheProgressionBarByBar) {
  const std::vector<uint8_t> data = test::ProgressionSong();
  const TInterpretResult r = Interpret(data);
  ASSERT_EQ(r.Result, 1);
  EXPECT_EQ(r.Cam.CAMMIDIFIleKeyNum, 1);
  EXPECT_EQ(ChannelText(r.Cam.CAMBassChannels), "2");
  EXPECT_EQ(ChannelText(r.Cam.CAMPianoChannels), "3");
  const uint16_t c = Code(1, 1), am7 = Code(10, 19), dm7 = Code(3, 19), g7 = Code(8, 64), ce = Code(1, 1, 4);
  const std::vector<uint16_t> want = {c, am7, dm7, g7, ce, am7, dm7, g7, c, am7, dm7, g7, ce, am7, dm7, g7};
  EXPECT_EQ(BarChords(r, 16), want);
  // A chord is written once: beat 3 repeats nothing, except after the slash
  // chord, where the bass walking on to G gives C/G.
  for (int b = 0; b < 16; ++b)
    EXPECT_EQ(r.Chords[b * 4 + 2], b % 8 == 4 ? Code(1, 1, 7) : 0) << "bar " << b + 1;
  EXPECT_EQ(r.ValidWords, kInterpreterOutputWords);
}

TEST(ChordInterpreterRun, TheSeventhThatSoundsNamesTheChord) {
  // Four bars of one chord over a bass F: block chords on every beat, or a
  // short stab of the triad on beat 1 under a tone held through the bar (a
  // pad or a horn). The held tone must not be named as a seventh it is not.
  struct TCase {
    const char* Name;
    int Sharps;
    std::vector<int> Block, Stab, Held;  // semitones above F
    uint16_t Want;
  };
  const int f = 6;
  const TCase cases[] = {
      {"F A C Eb", 0, {0, 4, 7, 10}, {}, {}, Code(f, 64)},
      {"F A C E", 0, {0, 4, 7, 11}, {}, {}, Code(f, 6)},
      {"F Ab C Eb", 0, {0, 3, 7, 10}, {}, {}, Code(f, 19)},
      {"F Ab C", 0, {0, 3, 7}, {}, {}, Code(f, 16)},
      {"F A C stab, Eb held", 0, {}, {0, 4, 7}, {10}, Code(f, 64)},
      {"F A C stab, Eb held, in F", -1, {}, {0, 4, 7}, {10}, Code(f, 64)},
      {"F A C stab, E held", 0, {}, {0, 4, 7}, {11}, Code(f, 6)},
      {"F Ab C stab, Eb held", 0, {}, {0, 3, 7}, {10}, Code(f, 19)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TSmfBuilder b(480);
    const int meta = b.AddTrack(), bass = b.AddTrack(), piano = b.AddTrack();
    b.Meter(meta, 0, 4, 2);
    if (c.Sharps) b.Key(meta, 0, c.Sharps, false);
    for (int bar = 0; bar < 4; ++bar) {
      const int64_t t = bar * 1920;
      b.Note(bass, 2, 41, t, 900);
      b.Note(bass, 2, 41, t + 960, 900);
      for (int tone : c.Held) b.Note(piano, 3, 65 + tone, t, 1900);
      for (int tone : c.Stab) b.Note(piano, 3, 65 + tone, t, 100);
      for (int beat = 0; beat < 4; ++beat)
        for (int tone : c.Block) b.Note(piano, 3, 65 + tone, t + beat * 480, 440);
    }
    const TInterpretResult r = Interpret(b.Bytes());
    ASSERT_EQ(r.Result, 1);
    std::vector<uint16_t> written;  // a chord is written once, where it starts
    for (int w = 0; w < 16; ++w)
      if (r.Chords[w]) written.push_back(r.Chords[w]);
    EXPECT_EQ(written, std::vector<uint16_t>{c.Want});
  }
}

TEST(ChordInterpreterRun, LeadingEmptyBarsGiveLeadingZeroWords) {
  const TInterpretResult a = Interpret(test::ProgressionSong(8, 0));
  const TInterpretResult b = Interpret(test::ProgressionSong(8, 3));
  ASSERT_EQ(a.Result, 1);
  ASSERT_EQ(b.Result, 1);
  EXPECT_EQ(b.Cam.xCAMMIDIFileBarOffset, 3);
  for (int w = 0; w < 12; ++w) EXPECT_EQ(b.Chords[w], 0);
  EXPECT_EQ(BarChords(b, 8, 3), BarChords(a, 8, 0));
}

TEST(ChordInterpreterRun, PresetsAndTheDialog) {
  struct TCase {
    uint8_t Preset;
    int Res, Method, Slash, Bass;
    bool Sus, Sevenths, NoThird;
  };
  const TCase cases[] = {{0, 1, 0, 1, 2, true, true, false},    {1, 1, 1, 1, 1, true, true, false},
                         {2, 1, 0, 0, 2, true, true, false},    {3, 2, 1, 0, 0, false, false, true},
                         {4, 1, 1, 2, 1, false, false, false},  {5, 1, 0, 2, 2, true, true, false},
                         {6, 1, 1, 2, 0, true, true, false},    {7, 1, 0, 2, 0, false, false, false},
                         {8, 1, 1, 0, 1, true, true, false}};
  for (const TCase& c : cases) {
    TCAM cam = ChordWizardDefaults();
    cam.CAMSettingsFindBassNoteThroughoutPattern = true;
    ApplyChordWizardPresetTo(cam, c.Preset);
    EXPECT_EQ(cam.CAMResolutionType, c.Res) << int(c.Preset);
    EXPECT_EQ(cam.CAMChordMethodJazzPop, c.Method) << int(c.Preset);
    EXPECT_EQ(cam.CAMSettingsSlashAllowed, c.Slash) << int(c.Preset);
    EXPECT_EQ(cam.CAMSettingsBass_Root_ChordTones_Walking, c.Bass) << int(c.Preset);
    EXPECT_EQ(cam.AllowSUSChords, c.Sus) << int(c.Preset);
    EXPECT_EQ(cam.Allow7thChords, c.Sevenths) << int(c.Preset);
    EXPECT_EQ(cam.CAMSettingsAllowChordsWithNoThird, c.NoThird) << int(c.Preset);
    // The solo piano presets leave "lowest bass note is delayed" alone.
    EXPECT_EQ(cam.CAMSettingsFindBassNoteThroughoutPattern, c.Preset >= 7) << int(c.Preset);
  }
  // Cancel: result 0, every word zero.
  const std::vector<uint8_t> data = test::ProgressionSong(4);
  TInterpretRequest r;
  bool shown = false;
  r.Dialog = [&](TCAM& cam) {
    shown = true;
    EXPECT_EQ(ChannelText(cam.CAMBassChannels), "2");  // the detected settings
    return false;
  };
  const TInterpretResult cancelled = InterpretChordsFromMidi(data.data(), int32_t(data.size()), r);
  EXPECT_TRUE(shown);
  EXPECT_EQ(cancelled.Result, 0);
  EXPECT_TRUE(std::all_of(cancelled.Chords.begin(), cancelled.Chords.end(), [](uint16_t w) { return w == 0; }));
  // "Rock": at most one chord a bar, no sevenths, no slash chords.
  const TInterpretResult rock = Interpret(test::ProgressionSong(8), 3);
  ASSERT_EQ(rock.Result, 1);
  int chords = 0;
  for (int w = 0; w < rock.BeatCount; ++w) {
    const uint16_t c = rock.Chords[w];
    if (!c) continue;
    ++chords;
    EXPECT_EQ(w % 4, 0) << w;
    EXPECT_EQ((c & 0xFF) / 18, 0) << w;
    EXPECT_TRUE((c >> 8) == 1 || (c >> 8) == 16) << w << " type " << (c >> 8);
  }
  EXPECT_GE(chords, 1);
  // On plain triads it names each bar's triad.
  TSmfBuilder triads(480);
  const int bass = triads.AddTrack(), piano = triads.AddTrack();
  const int roots[4] = {0, 9, 2, 7};
  const bool minor[4] = {false, true, true, false};
  for (int bar = 0; bar < 4; ++bar) {
    const int64_t t = bar * 1920;
    triads.Note(bass, 2, 36 + roots[bar], t, 900);
    triads.Note(bass, 2, 36 + roots[bar], t + 960, 900);
    for (int beat = 0; beat < 4; ++beat)
      for (int tone : {0, minor[bar] ? 3 : 4, 7}) triads.Note(piano, 3, 60 + (roots[bar] + tone) % 12, t + beat * 480, 440);
  }
  const TInterpretResult plain = Interpret(triads.Bytes(), 3);
  EXPECT_EQ(BarChords(plain, 4), (std::vector<uint16_t>{Code(1, 1), Code(10, 16), Code(3, 16), Code(8, 1)}));
}

TEST(ChordInterpreterRun, ChannelTexts) {
  struct TCase {
    const char* Text;
    std::string Read;
  };
  for (TCase c : {TCase{"1-3,10", "1,2,3,10"}, TCase{"3-1", "0"}, TCase{"0", "0"}, TCase{"1-16", "1-16"},
                  TCase{" 2,3 ", "2,3"}, TCase{"-3", "0"}, TCase{"x,4,17,2-2", "2,4"}, TCase{"", "0"}}) {
    EXPECT_EQ(ChannelText(ReadChannelText(c.Text)), c.Read) << c.Text;
  }
}

TEST(ChordInterpreterRun, BrokenDataGivesNothingAndNoCrash) {
  const std::vector<uint8_t> good = test::ProgressionSong(4);
  std::vector<uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
  std::vector<uint8_t> garbled = good;
  for (size_t i = 14; i < garbled.size(); i += 7) garbled[i] = uint8_t(garbled[i] * 31 + 17);
  std::vector<uint8_t> hugeLength = good;
  hugeLength[18] = 0x7F;  // first track claims ~2 GB
  std::vector<uint8_t> notMidi = {'M', 'x', 'y', 'z', 0, 0, 0, 6, 0, 1, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
  std::vector<uint8_t> oversized(kMaxInterpreterMidiBytes + 1, 0);
  std::copy(good.begin(), good.end(), oversized.begin());
  struct TCase {
    const char* Name;
    const std::vector<uint8_t>* Data;
    bool MayGiveChords;
  };
  for (TCase c : {TCase{"truncated", &truncated, false}, TCase{"garbled", &garbled, true},
                  TCase{"huge chunk length", &hugeLength, false}, TCase{"not MIDI", &notMidi, false},
                  TCase{"oversized", &oversized, false}}) {
    SCOPED_TRACE(c.Name);
    const TInterpretResult r = Interpret(*c.Data);
    if (!c.MayGiveChords) {
      EXPECT_EQ(r.Result, 0);
      EXPECT_FALSE(r.Error.empty());
    }
  }
}

TEST(ChordInterpreterRun, ALongSongReportsTheLastBarItRead) {
  // 40,000 events: the reader keeps 30,000; chords stop at the last bar read.
  TSmfBuilder b(120);
  const int bass = b.AddTrack(), piano = b.AddTrack();
  const int bars = 900;
  for (int bar = 0; bar < bars; ++bar) {
    const int64_t t = bar * 480;
    b.Note(bass, 2, 36, t, 400);
    b.Note(bass, 2, 43, t + 240, 200);
    for (int beat = 0; beat < 4; ++beat)
      for (int n : {60, 64, 67}) b.Note(piano, 3, n, t + beat * 120, 100);
  }
  // 2 x 900 + 12 x 900 = 12,600 notes; sustain pedal changes make it 40,000 events.
  for (int i = 0; i < 27400; ++i) b.Event(piano, 200 + i * 15, {0xB2, 64, uint8_t(i % 2 ? 0 : 127)});
  const TInterpretResult r = Interpret(b.Bytes());
  ASSERT_EQ(r.Result, 1);
  EXPECT_TRUE(r.Truncated);
  EXPECT_GT(r.LastBarRead, 10);
  EXPECT_LT(r.LastBarRead, bars);
  EXPECT_EQ(r.ValidWords, r.LastBarRead * 4);
  EXPECT_EQ(r.Chords[0], Code(1, 1));
}

// --- real songs ------------------------------------------------------------------

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

TEST(ChordInterpreterRealSongs, DebianMidiFilesGiveChords) {
  const char* files[] = {"/usr/share/games/openttd/baseset/openmsx/city_blues_redfarn.mid",
                         "/usr/share/games/openttd/baseset/openmsx/tttheme2.mid",
                         "/usr/share/planetblupi/music/music001.mid", "/usr/share/planetblupi/music/music005.mid"};
  for (const char* path : files) {
    SCOPED_TRACE(path);
    const std::vector<uint8_t> data = ReadFile(path);
    if (data.empty()) GTEST_SKIP() << path << " is not installed (scripts/setup)";
    const TInterpretResult r = Interpret(data);
    ASSERT_EQ(r.Result, 1);
    int chords = 0;
    for (int i = 0; i < r.BeatCount; ++i) chords += r.Chords[i] != 0;
    EXPECT_GT(chords, 4);
  }
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

int RootPitchClass(int code) {
  static const int sharps[5] = {1, 3, 6, 8, 10};
  const int r = code % 18;
  return r >= 13 ? sharps[r - 13] : r - 1;
}

int ThirdOfType(int type) {
  switch (type) {
    case 16: case 19: case 32: case 33: case 23: case 18: return 3;
    case 184: case 128: return 5;
    default: return 4;
  }
}

// A brass quintet in 2/2 with transposing parts, exported to MIDI by the
// notation program: most bars' chords are made of the notes that sound there.
TEST(ChordInterpreterRealSongs, BrassQuintetChordsAreMadeOfTheirBarsNotes) {
  const std::vector<uint8_t> data = ReadFile(VX_FIXTURES_DIR "/chords/brassed_up.mid");
  ASSERT_FALSE(data.empty());
  const TInterpretResult r = Interpret(data);
  ASSERT_EQ(r.Result, 1);
  // The pitch classes sounding in each bar of the import grid.
  TInterpreter in;
  in.ImportSong(data.data(), int32_t(data.size()), 1);
  std::vector<int> barStart = {0, 0};
  for (int b = 1; b < 2000; ++b) barStart.push_back(barStart.back() + in.BeatsPerBar[b] * 120);
  auto barOfTick = [&](int32_t t) { return int(std::upper_bound(barStart.begin() + 1, barStart.end(), t) - barStart.begin()) - 1; };
  std::map<int, std::set<int>> sounding;
  for (uint16_t i = 0; i < in.Imported().CommittedCount; ++i) {
    const TEventRec14& e = in.Imported().At(i);
    if (!IsNoteEvent(e) || (e.Status & 0x0F) == 9) continue;
    for (int b = barOfTick(e.Time); b <= barOfTick(e.Time + e.Duration - 1); ++b) sounding[b].insert(e.Data1 % 12);
  }
  // Words are beats; the running chord of each bar is the last code at or before its beats.
  int bars = 0, fitting = 0, emptyWithChord = 0;
  for (int w = 0; w < r.BeatCount; ++w) {
    const uint16_t code = r.Chords[w];
    if (!code) continue;
    const int bar = barOfTick(w * 120);
    const int root = RootPitchClass(code & 0xFF);
    const int third = (root + ThirdOfType(code >> 8)) % 12;
    const std::set<int>& pcs = sounding[bar];
    if (pcs.empty()) {
      ++emptyWithChord;
      continue;
    }
    ++bars;
    fitting += pcs.count(root) && pcs.count(third);

  }
  ASSERT_GE(bars, 15);
  // 12 of 15 in the concert key (Ab; the trumpet's track says Bb): the three
  // that miss are Eb chords whose third is not played (all four parts are
  // single lines, so only the tuba counts as bass and chording).
  EXPECT_GE(fitting * 100, bars * 80) << fitting << " of " << bars;
  std::printf("brass quintet: %d of %d chords fit their bar\n", fitting, bars);
  // The first bar's default chord aside, no chord where nothing sounds.
  EXPECT_LE(emptyWithChord, 1);
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// --- the slot walk and the writing of chords ------------------------------------

// A chord change on every beat (bass on the root, a triad above) in a meter.
std::vector<uint8_t> EveryBeatSong(int beatsPerBar, int bars) {
  TSmfBuilder b(120);
  const int bass = b.AddTrack(), piano = b.AddTrack();
  b.Meter(bass, 0, beatsPerBar, 2);
  const int roots[4] = {0, 5, 7, 9};
  for (int beat = 0; beat < beatsPerBar * bars; ++beat) {
    const int r = roots[beat % 4];
    b.Note(bass, 2, 36 + r, beat * 120, 110);
    for (int tone : {0, r == 9 ? 3 : 4, 7}) b.Note(piano, 3, 60 + (r + tone) % 12, beat * 120, 110);
  }
  return b.Bytes();
}

TEST(ChordInterpreterWalk, TwoBeatSlotsFollowTheBar) {
  struct TCase {
    int Beats;
    std::vector<int> Starts;  // slot starts within the first two bars
  };
  for (const TCase& c : {TCase{4, {0, 2, 4, 6}}, TCase{3, {0, 2, 3, 5}}}) {
    SCOPED_TRACE(c.Beats);
    const std::vector<uint8_t> data = EveryBeatSong(c.Beats, 6);
    TInterpreter in;
    in.ImportSong(data.data(), int32_t(data.size()), 1);
    in.AnalyseImportedSong();
    ApplyChordWizardPresetTo(in.Cam, 6);  // "Pop Ballad": 2 beats, bass part type root
    in.ImportSong(data.data(), int32_t(data.size()), 2);
    in.InterpretSlots();
    std::vector<int> decided;
    for (int p = 0; p < 2 * c.Beats; ++p)
      if (in.ResClass[p]) decided.push_back(p);
    EXPECT_EQ(decided, c.Starts);
  }
  // A walking bass keeps the chord through a tie in mid-bar: the bass on
  // beat 3 is the fifth of the chord of beats 1-2.
  const std::vector<uint8_t> data = EveryBeatSong(4, 6);
  TInterpreter in;
  in.ImportSong(data.data(), int32_t(data.size()), 1);
  in.AnalyseImportedSong();
  ASSERT_EQ(in.Cam.CAMSettingsBass_Root_ChordTones_Walking, 2);
  in.ImportSong(data.data(), int32_t(data.size()), 2);
  in.InterpretSlots();
  std::vector<int> decided;
  for (int p = 0; p < 8; ++p)
    if (in.ResClass[p]) decided.push_back(p);
  EXPECT_EQ(decided, (std::vector<int>{0, 4}));
}

TEST(ChordInterpreterWalk, WritingChordsIntoBars) {
  TInterpreter in;
  in.Cam.CAMMIDIFIleKeyNum = 1;
  in.Cam.xCAMMIDIFileBarOffset = 0;
  in.Cam.CAMHNStartBar = 1;
  in.Cam.CAMHNNumBars = 3;
  std::fill(std::begin(in.BeatsPerBar), std::end(in.BeatsPerBar), 4);
  // Bar 1: C on beats 1 and 3 (the same chord twice); bar 2: G on beat 3
  // after empty beats; bar 3: Am7 on beat 1, C/E on beat 2.
  auto put = [&](int p, int root, int cls, int slash = 0) {
    in.ResRoot[p] = int8_t(root);
    in.ResClass[p] = int8_t(cls);
    in.ResSlash[p] = int8_t(slash);
  };
  put(0, 0, 1);
  put(2, 0, 1);
  put(6, 7, 1);
  put(8, 9, 5);
  put(9, 0, 1, 4);
  in.WriteInterpretedChords();
  auto slot = [&](int bar, int beat) {
    const TBarSlot& s = in.Slots[bar][beat - 1];
    return std::vector<int>{s.Root, s.Type, s.Slash};
  };
  EXPECT_EQ(slot(1, 1), (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(slot(1, 3), (std::vector<int>{0, 0, 0})) << "written once";
  EXPECT_EQ(slot(2, 1), (std::vector<int>{1, 1, 0})) << "the running chord repeated on beat 1";
  EXPECT_EQ(slot(2, 3), (std::vector<int>{8, 1, 0}));
  EXPECT_EQ(slot(3, 1), (std::vector<int>{10, 19, 0}));
  EXPECT_EQ(slot(3, 2), (std::vector<int>{1, 1, 4}));

  // A minor key without a chord on bar 1 starts on its minor tonic.
  TInterpreter minor;
  minor.Cam.CAMMIDIFIleKeyNum = 27;  // Am
  minor.Cam.CAMHNNumBars = 2;
  minor.WriteInterpretedChords();
  EXPECT_EQ(minor.Slots[1][0].Root, 10);
  EXPECT_EQ(minor.Slots[1][0].Type, 16);
  TInterpreter flats;
  flats.Cam.CAMMIDIFIleKeyNum = 18;  // Cm: tonic Eb + 9 = C
  flats.Cam.CAMHNNumBars = 2;
  flats.WriteInterpretedChords();
  EXPECT_EQ(flats.Slots[1][0].Root, 1);
  EXPECT_EQ(flats.Slots[1][0].Type, 16);
}

TEST(ChordInterpreterWalk, RootSpellingFollowsTheKey) {
  struct TCase {
    int Key, Pc, Code;
  };
  for (TCase c : {TCase{1, 6, 15}, TCase{1, 1, 2}, TCase{3, 1, 13}, TCase{5, 3, 14}, TCase{6, 6, 15}, TCase{12, 10, 17},
                  TCase{29, 10, 17}, TCase{29, 3, 4}, TCase{4, 6, 7}}) {
    EXPECT_EQ(TInterpreter::RootSpelling(c.Key, c.Pc), c.Code) << KeyName(c.Key) << " pc " << c.Pc;
  }
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// --- the "Rock" preset on songs with one clear chord a bar -----------------------

struct TRockBar {
  int Root;
  bool Minor;
};

// A rock song: a bass on the root, the third or the fifth of the bar's chord
// (in turn), a rhythm part whose chord is played in one of several ways (held
// from beat 1, stabs on the off-beats, pushed an eighth ahead of the bar line,
// entering on the "and" of 1, broken over the bar), a meter of 4/4 or 3/4 at
// 480 ticks a quarter. With oneChannel the bass and the chords are one part.
std::vector<uint8_t> RockSong(int beats, const std::vector<TRockBar>& bars, bool oneChannel = false) {
  TSmfBuilder b(480);
  const int meta = b.AddTrack(), bass = b.AddTrack(), guitar = b.AddTrack();
  const int bassChannel = oneChannel ? 3 : 2;
  b.Meter(meta, 0, beats, 2);
  b.Tempo(meta, 0, 120);
  const int64_t barTicks = beats * 480;
  for (size_t i = 0; i < bars.size(); ++i) {
    const TRockBar& c = bars[i];
    const int64_t t = int64_t(i) * barTicks;
    const std::vector<int> tones = {c.Root, c.Root + (c.Minor ? 3 : 4), c.Root + 7};
    auto pitch = [](int pc) { return 55 + (pc % 12 + 12 - 7) % 12; };  // G3 .. F#4
    const int low = 36 + tones[i % 3] % 12;
    b.Note(bass, bassChannel, low, t, 440);
    b.Note(bass, bassChannel, low, t + 480, barTicks - 520);
    switch (i % 5) {
      case 0:  // held from beat 1
        for (int pc : tones) b.Note(guitar, 3, pitch(pc), t, barTicks - 40);
        break;
      case 1:  // stabs on beats 2 and 4 (2 and 3 in 3/4)
        for (int beat = 1; beat < beats; beat += beats == 4 ? 2 : 1)
          for (int pc : tones) b.Note(guitar, 3, pitch(pc), t + beat * 480, 200);
        break;
      case 2:  // pushed: the chord arrives an eighth before the bar line
        for (int pc : tones) b.Note(guitar, 3, pitch(pc), t - 240, barTicks + 200);
        break;
      case 3:  // on the "and" of 1
        for (int pc : tones) b.Note(guitar, 3, pitch(pc), t + 240, barTicks - 280);
        break;
      default:  // broken: root, third, fifth, third in eighths from beat 2
        for (int k = 0; k < 2 * (beats - 1); ++k)
          b.Note(guitar, 3, pitch(tones[k % 4 == 3 ? 1 : k % 4]), t + 480 + k * 240, 220);
        break;
    }
  }
  return b.Bytes();
}

// "Rock" (one chord a bar, no slash chords, no sevenths): every bar names its
// own triad on its own root, whichever chord tone the bass plays; no beat
// after the first repeats or changes it.
TEST(ChordInterpreterRock, EveryBarNamesItsOwnChord) {
  const std::vector<TRockBar> progression = {{0, false}, {7, false}, {9, true},  {5, false}, {2, true},
                                             {4, true},  {7, false}, {0, false}, {5, false}, {9, true},
                                             {4, true},  {2, true},  {10, false}, {5, false}, {7, false},
                                             {0, false}, {9, true},  {2, true},  {7, false}, {0, false}};
  for (bool oneChannel : {false, true})
    for (int beats : {4, 3}) {
      SCOPED_TRACE(std::to_string(beats) + " beats a bar" + (oneChannel ? ", bass and chords on one channel" : ""));
      const TInterpretResult r = Interpret(RockSong(beats, progression, oneChannel), 3);
      ASSERT_EQ(r.Result, 1);
      for (size_t bar = 0; bar < progression.size(); ++bar) {
        const TRockBar& c = progression[bar];
        const uint16_t want = Code(TInterpreter::RootSpelling(1, c.Root), c.Minor ? 16 : 1);
        EXPECT_EQ(r.Chords[bar * beats], want) << "bar " << bar + 1 << ", bass on chord tone " << bar % 3
                                               << ", rhythm " << bar % 5;
        for (int k = 1; k < beats; ++k) EXPECT_EQ(r.Chords[bar * beats + k], 0) << "bar " << bar + 1 << " beat " << k + 1;
      }
    }
}

// A piano piece on one channel whose left hand holds inverted triads (F A C
// over C, A C E over C): Dm F Am C in each four bars.
TEST(ChordInterpreterRock, InvertedTriadsOfARealSong) {
  const std::vector<uint8_t> data = ReadFile("/usr/share/games/openttd/baseset/openmsx/relax_song.mid");
  if (data.empty()) GTEST_SKIP() << "openttd-openmsx is not installed (scripts/setup)";
  const TInterpretResult r = Interpret(data, 3);
  ASSERT_EQ(r.Result, 1);
  ASSERT_EQ(r.Cam.xCAMMIDIFileBarOffset, 0);
  const std::vector<uint16_t> cycle = {Code(3, 16), Code(6, 1), Code(10, 16), Code(1, 1)};
  for (int bar = 0; bar < 12; ++bar) EXPECT_EQ(r.Chords[bar * 4], cycle[bar % 4]) << "bar " << bar + 1;
}

}  // namespace
}  // namespace vx

// The program's side of the chord detection exchange: the project and
// song-grid files field by field, results read back into bars, meters,
// tempos, chords and key, the first-bar cases, and results that are refused
// whole with the song left as it was.
#include "chords/chordscope_exchange.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <tuple>

#include "chords/chordscope/chordscope_files.h"
#include "core/dialog_globals.h"
#include "core/note_names.h"
#include "core/song_texts.h"
#include "settings/main_options.h"
#include "song/chord_codes.h"
#include "song/generation_settings.h"
#include "song/song_audio_format.h"
#include "tests/chords/chord_song_fixture.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

namespace cs = chordscope;

// Gives the first of the two values that ParseChordText fills in, the form the tests store in
// SongChords, and drops the second.
uint16_t Code(const char* text) {
  uint16_t a = 0, b = 0;
  ParseChordText(text, a, b);
  return a;
}

// Import tests build a record with Results, store it with Put where the detection would leave its
// own, and import it. The dialog for a tiny first bar is replaced by a hook that counts its calls
// in asked and returns answer.
class ChordscopeExchangeTest : public test::ChordSongTest {
 protected:
  void SetUp() override {
    ChordSongTest::SetUp();
    // A project or grid file left by an earlier test would otherwise be read as this test's.
    std::error_code ec;
    std::filesystem::remove_all(ChordscopeFolder(), ec);
    Song.TimeVars->EndTick = MeasureToTick(5) - 1;  // 4 bars
    Song.TimeVars->AudioEndTick = 0;
    SongTitle = "Small";
    SongKeySig = 0;
    SongSampleRate = 44100;
    BarNumberOffset = 0;
    SetMainOptionsDefaults(MainOptions);
    asked = 0;
    ChordscopeHooks.RunTinyBarDialog = [](double, double) {
      ++asked;
      return answer;
    };
  }
  void TearDown() override {
    // The hook and both maps are global and outlive the test, so they are put back before the next
    // one starts.
    ChordscopeHooks.RunTinyBarDialog = nullptr;
    ResetTempoMap();
    ResetMeterMap();
    ChordSongTest::TearDown();
  }
  // A results record of bars (numerator, denominator, ms) with one chord per bar.
  static cs::TRecord Results(const std::vector<std::tuple<int, int, double>>& bars) {
    cs::TRecord p(cs::kProjectSize);
    p.SetInt(cs::kKindAt, 2);
    p.SetInt(cs::kResultsMarkAt, -1);
    p.SetInt(cs::kNumeratorAt, 4);
    p.SetInt(cs::kDenominatorAt, 4);
    p.SetInt(cs::kKeyRootAt, 4);  // Eb
    p.SetInt(cs::kBarCountAt, static_cast<int32_t>(bars.size()));
    double start = 0;
    for (size_t i = 0; i < bars.size(); ++i) {
      const auto [num, den, ms] = bars[i];
      const int32_t b = static_cast<int32_t>(i + 1);
      const size_t at = cs::TRecord::BarAt(b);
      // Eighths in the bar, at most 12: 4/4 gives 8, 3/4 gives 6 and 1/4 gives 2.
      const int eighths = std::min(12, static_cast<int>(std::lround(4.0 / den * num * 2)));
      p.SetInt(at + cs::kBarNumeratorAt, num);
      p.SetInt(at + cs::kBarDenominatorAt, den);
      p.SetInt(at + cs::kEighthCountAt, std::max(1, eighths));
      p.SetReal(at + cs::kBarLengthAt, ms);
      // Beats a minute from the bar's length: 3/4 in 1,500 ms is 3 x 240000 / (4 x 1500) = 120. A
      // length of 0 gives tempo 0 instead of a division by zero.
      p.SetReal(at + cs::kBarTempoAt, ms > 0 ? num * 240000.0 / (den * ms) : 0);
      p.SetInt(at + cs::kBarMarkAt, -1);
      for (int e = 0; e < eighths; ++e) p.SetReal(at + cs::kEighthStartsAt + 8 * e, start + e * ms / eighths);
      // The root code is b % 12 + 1, so neighbouring bars differ: bar 1 has root 2 and bar 2 has
      // root 3, which the tests below look for.
      p.SetCell(b, 0, cs::TChordCell{static_cast<uint8_t>(b % 12 + 1), cs::kTypeMajor, 0, 0, 0});
      start += ms;
    }
    return p;
  }
  // SetUp removed the folder, so it is created first. A failed ASSERT leaves only Put; the calling
  // test runs on.
  static void Put(const cs::TRecord& p) {
    std::filesystem::create_directories(ChordscopeFolder());
    std::string error;
    ASSERT_TRUE(cs::WriteRecordFile(ChordscopeProjectFile(), p, error)) << error;
  }
  // The given bars followed by moreBars plain 4/4 bars of 2,000 ms.
  static std::vector<std::tuple<int, int, double>> Bars(std::initializer_list<std::tuple<int, int, double>> first,
                                                        int moreBars) {
    std::vector<std::tuple<int, int, double>> out(first);
    for (int i = 0; i < moreBars; ++i) out.emplace_back(4, 4, 2000.0);
    return out;
  }
  // Static because the hook's lambda captures nothing and so cannot reach members of a test
  // object. SetUp resets asked but not answer, so a test that expects the dialog sets answer
  // itself.
  static inline int asked = 0;
  static inline int answer = 0;
};

TEST_F(ChordscopeExchangeTest, ProjectFileFieldByField) {
  TempoHead->Tempo = 100;
  RecalcTempoMapMs();
  ChaseTempoToTick(0);
  SongChords[0] = Code("C");
  // There are four slots to a bar: slot 4 is beat 1 of bar 2 and slot 5 its beat 2, which is
  // eighth 2 in the record's cells.
  SongChords[4] = Code("G7");
  SongChords[5] = Code("Am/E");
  ChordMarks[4][0] = 1;
  ChordMarks[4][1] = 2;
  UpdateLastChordSlot();
  PartMarkers[0] = 1;
  PartMarkers[2] = 2;
  UpdateLastPartMarkerBar(100);
  const std::string dir = test::MakeTempDir("csp_write");
  test::WriteFileBytes(dir + "a.wav", "RIFF");
  std::string error;
  ASSERT_TRUE(WriteChordscopeProject(dir + "a.wav", true, error)) << error;
  cs::TRecord p(cs::kProjectSize), g(cs::kSongGridSize);
  ASSERT_EQ(cs::ReadRecordFile(ChordscopeProjectFile(), p), cs::kProjectSize);
  ASSERT_EQ(std::filesystem::file_size(ChordscopeProjectFile()), cs::kProjectSize);
  ASSERT_EQ(cs::ReadRecordFile(ChordscopeSongGridFile(), g), cs::kSongGridSize);
  // Offsets are written out as numbers here, so a wrong field constant shared by writer and reader
  // would still show.
  EXPECT_EQ(p.Int(0), 2);
  EXPECT_EQ(p.Int(4), -1);
  EXPECT_EQ(p.ShortString(8), dir + "a.wav");
  EXPECT_EQ(p.ShortString(520), "Small");
  EXPECT_EQ(p.Int(792), 0);
  EXPECT_DOUBLE_EQ(p.Real(808), 100.0);
  EXPECT_EQ(p.Int(816), 4);
  EXPECT_EQ(p.Int(820), 4);
  EXPECT_EQ(p.Int(824), 1) << "C";
  EXPECT_EQ(p.Int(828), 4);
  EXPECT_EQ(p.Int(832), 0);
  for (int32_t b = 1; b <= 4; ++b) {
    const size_t at = 836 + 384 * static_cast<size_t>(b - 1);
    EXPECT_EQ(p.Int(at), b - 1);
    EXPECT_EQ(p.Int(at + 4), 4);
    EXPECT_EQ(p.Int(at + 8), 4);
    EXPECT_EQ(p.Int(at + 12), 8);
    EXPECT_NEAR(p.Real(at + 16), 100.0, 1e-9);
    // At 100 BPM a beat is 600 ms and a bar 2,400 ms. An eighth is 300 ms, so the one with index 3
    // starts 900 ms into its bar.
    EXPECT_NEAR(p.Real(at + 24), 2400.0, 1e-9);
    EXPECT_EQ(p.Int(at + 32), -1);
    EXPECT_NEAR(p.Real(at + 192 + 8 * 3), (b - 1) * 2400.0 + 900.0, 1e-9);
    EXPECT_EQ(p.Int(769216 + 4 * b) & 0x700, 0x700);
    // Bar starts in frames at 44,100 a second: 2,400 ms are 105,840 frames.
    EXPECT_EQ(g.Int(12 + 4 * (b - 1)), (b - 1) * 2400 * 441 / 10);
  }
  EXPECT_EQ(p.Int(769216 + 4) & 0x7F, 1);
  // The low seven bits of a bar's flags carry its part marker. PartMarkers counts bars from 0 and
  // the flags from 1, so PartMarkers[2] appears at 4 x 3 = 12.
  EXPECT_EQ(p.Int(769216 + 12) & 0x7F, 2);
  const cs::TChordCell c = p.Cell(1, 0), g7 = p.Cell(2, 0), am = p.Cell(2, 2);
  EXPECT_EQ(std::vector<int>({c.Root, c.Type}), std::vector<int>({1, ChordType(Code("C"))}));
  // The last two numbers are the two ChordMarks set on slot 4 above, written as push and hold.
  EXPECT_EQ(std::vector<int>({g7.Root, g7.Type, g7.Bass, g7.Push, g7.Hold}), std::vector<int>({8, 64, 0, 1, 2}));
  EXPECT_EQ(am.Root, 10);
  EXPECT_EQ(cs::PitchClassOfRoot(am.Bass), 4) << "the bass spelled as E";
  EXPECT_EQ(g.Int(0), 3);
  EXPECT_DOUBLE_EQ(g.Real(4), 100.0);

  // Without the song's bars: no grid, no bars, no mark; one chord writes no cells.
  ClearSongChordArrays();
  SongChords[0] = Code("C");
  UpdateLastChordSlot();
  ASSERT_TRUE(WriteChordscopeProject(dir + "a.wav", false, error));
  cs::ReadRecordFile(ChordscopeProjectFile(), p);
  // The first call wrote this file, so the second must remove it, or the old grid would still lie
  // beside the new project.
  EXPECT_FALSE(std::filesystem::exists(ChordscopeSongGridFile()));
  EXPECT_EQ(p.Int(4), 0);
  EXPECT_EQ(p.Int(828), 0);
  EXPECT_DOUBLE_EQ(p.Real(808), 100.0) << "a tempo other than 120";
  EXPECT_EQ(p.Cell(1, 0).Root, 0);
  EXPECT_EQ(p.Int(769216 + 4) & 0x700, 0);
}

TEST_F(ChordscopeExchangeTest, ResultsBuildBarsTempoChordsAndKey) {
  Put(Results(Bars({{4, 4, 2000.0}, {4, 4, 2000.0}, {3, 4, 1500.0}}, 1)));
  std::string why;
  ASSERT_EQ(ImportChordscopeResults(false, false, why), TChordscopeImport::Imported) << why;
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(NumeratorAtMeasure(2), 4);
  EXPECT_EQ(NumeratorAtMeasure(3), 3);
  EXPECT_EQ(NumeratorAtMeasure(4), 4);
  EXPECT_NEAR(TempoHead->Tempo, 120.0, 1e-9);
  // Bar 4 starts after two bars of 2,000 ms and the 3/4 bar of 1,500 ms, at 5,500 ms.
  EXPECT_NEAR(MsAtTick(MeasureToTick(4)), 2000.0 + 2000.0 + 1500.0, 0.5);
  // The results name key root 4, Eb, whose signature has three flats.
  EXPECT_EQ(SongKeySig, -3);
  EXPECT_EQ(ChordRoot(SongChords[TickToBeatNumber(MeasureToTick(2))]), 3);
  EXPECT_EQ(PartMarkers[0], 1);
}

// The first-bar cases: each row is the detected first bar, the answer given
// to the dialog, and what the song's start becomes.
TEST_F(ChordscopeExchangeTest, FirstBarCases) {
  struct Case {
    int num, den;
    double ms;
    int answer;
    int wantNum, wantDen;
    double wantFirstTempo;
    int wantBars;  // measures before the song's 17th bar line... bars in the map
  };
  const Case cases[] = {
      {1, 4, 10.0, 4, 1, 4, 2000.0, 17},   // 15 ms at 1/4 is 4,000 BPM, entered as 2,000
      {4, 4, 500.0, 0, 1, 4, 120.0, 17},   // q = 8: one quarter at bar 2's tempo
      {1, 4, 500.0, 2, 4, 4, 120.0, 16},   // the first bar goes
      {1, 4, 500.0, 3, 4, 4, 4 * 240000.0 / (4 * 2500.0), 16},  // combined into bar 2
      {1, 4, 500.0, 1, 4, 4, 120.0, 17},   // silence makes a whole first bar
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ms << " ms, answer " << c.answer);
    // Each row needs a fresh start, as the import of the row before has rewritten both maps.
    ResetTempoMap();
    ResetMeterMap();
    answer = c.answer;
    asked = 0;
    // One odd first bar and 16 whole ones make 17; the rows that want 16 lose the first bar by
    // deleting or combining it.
    Put(Results(Bars({{c.num, c.den, c.ms}}, 16)));
    std::string why;
    ASSERT_EQ(ImportChordscopeResults(false, false, why), TChordscopeImport::Imported) << why;
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(MainOptions.GetByte(MainOpt::TinyBarChoice), c.answer);
    EXPECT_EQ(MeterHead->Numerator, c.wantNum);
    EXPECT_EQ(MeterHead->Denominator, c.wantDen);
    EXPECT_NEAR(TempoHead->Tempo, c.wantFirstTempo, 0.01);
    // With the first bar gone the next bar line is at 2,000 ms; combined into bar 2 it is at 500 +
    // 2000 = 2,500 ms, which gives the 96 BPM of that row.
    if (c.wantBars == 16) EXPECT_NEAR(MsAtTick(MeasureToTick(2)), c.answer == 3 ? 2500.0 : 2000.0, 0.5);
    if (c.answer == 4) {
      // 15 ms of 1/4 is 4,000 BPM; at the 2,000 BPM entered the quarter lasts 30 ms.
      EXPECT_NEAR(MsAtTick(MeasureToTick(2)), 30.0, 0.5);
      EXPECT_NEAR(MsAtTick(MeasureToTick(3)) - MsAtTick(MeasureToTick(2)), 1995.0, 0.5) << "bar 2 gives 5 ms";
    }
  }
  // With the box unticked the saved choice is used without asking.
  MainOptions.SetBool(MainOpt::TinyBarAlwaysShow, false);
  // Choice 2 deletes the first bar, as in the third row above, so the 4/4 of the next bar becomes
  // the song's first meter.
  MainOptions.SetByte(MainOpt::TinyBarChoice, 2);
  asked = 0;
  Put(Results(Bars({{1, 4, 500.0}}, 16)));
  std::string why;
  ASSERT_EQ(ImportChordscopeResults(false, false, why), TChordscopeImport::Imported);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(MeterHead->Numerator, 4) << "bar 1 deleted";
}

TEST_F(ChordscopeExchangeTest, SongBarsKeptTakeOnlyChords) {
  InsertTempo(MeasureToTick(3), false, 90.0);  // one tempo change at a bar line
  SongChords[0] = Code("F");
  UpdateLastChordSlot();
  // A first bar of 3/4 in 700 ms would change both meter and tempo if the results' bars were
  // taken.
  Put(Results(Bars({{3, 4, 700.0}}, 3)));
  std::string why;
  ASSERT_EQ(ImportChordscopeResults(true, true, why), TChordscopeImport::Imported) << why;
  EXPECT_EQ(MeterHead->Numerator, 4) << "the meter stays";
  // The two records are the one at the song's start and the 90 BPM inserted at bar 3.
  EXPECT_EQ(CountTempoRecords(), 2) << "the tempo map stays";
  EXPECT_NE(SongChords[0], Code("F"));
  EXPECT_EQ(ChordRoot(SongChords[4]), 3);
}

// Faulty results change nothing and say why, naming the file.
TEST_F(ChordscopeExchangeTest, FaultyResultsLeaveTheSongAlone) {
  // Each row starts from a good record and spoils one thing, so the refusal can only come from
  // that fault.
  struct Case {
    const char* name;
    std::function<void(cs::TRecord&)> spoil;
    bool shortFile, noFile;
  };
  const Case cases[] = {
      {"no file", [](cs::TRecord&) {}, false, true},
      {"short file", [](cs::TRecord&) {}, true, false},
      {"no mark", [](cs::TRecord& p) { p.SetInt(cs::kResultsMarkAt, 0); }, false, false},
      {"no bars", [](cs::TRecord& p) { p.SetInt(cs::kBarCountAt, 0); }, false, false},
      {"2,002 bars", [](cs::TRecord& p) { p.SetInt(cs::kBarCountAt, 2002); }, false, false},
      {"bar of 0 ms", [](cs::TRecord& p) { p.SetReal(cs::TRecord::BarAt(3) + cs::kBarLengthAt, 0.0); }, false, false},
      {"tempo NaN", [](cs::TRecord& p) { p.SetReal(cs::TRecord::BarAt(2) + cs::kBarTempoAt, std::nan("")); }, false, false},
      {"meter 3/5", [](cs::TRecord& p) { p.SetInt(cs::TRecord::BarAt(2) + cs::kBarDenominatorAt, 5); }, false, false},
      {"13 eighths", [](cs::TRecord& p) { p.SetInt(cs::TRecord::BarAt(2) + cs::kEighthCountAt, 13); }, false, false},
  };
  // The tempo, key and chord set here differ from what Results holds (120 BPM and three flats), so
  // even a partial import would show.
  TempoHead->Tempo = 97;
  RecalcTempoMapMs();
  SongChords[2] = Code("D");
  UpdateLastChordSlot();
  SongKeySig = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    // The file of the row before has to go, or the "no file" row would find it.
    std::filesystem::remove(ChordscopeProjectFile(), ec);
    cs::TRecord p = Results(Bars({}, 4));
    c.spoil(p);
    if (!c.noFile) Put(p);
    // Written after Put, so it replaces the whole record with 5,000 bytes, far less than a project
    // file holds.
    if (c.shortFile) test::WriteFileBytes(ChordscopeProjectFile(), std::string(5000, '\0'));
    std::string why;
    EXPECT_EQ(ImportChordscopeResults(false, false, why), TChordscopeImport::Refused);
    EXPECT_NE(why.find("CSPVX.BIN"), std::string::npos) << why;
    EXPECT_DOUBLE_EQ(TempoHead->Tempo, 97.0);
    EXPECT_EQ(SongChords[2], Code("D"));
    EXPECT_EQ(SongKeySig, 2);
    EXPECT_EQ(asked, 0);
  }
}

}  // namespace
}  // namespace vx

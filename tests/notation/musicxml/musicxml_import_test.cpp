// MusicXML import: the hand-written fixture and its timewise twin, a table
// of the reader's edge cases and limits, bad files that leave the song as it
// was, and files that try to reach other files or blow up entities.
#include <unistd.h>

#include <cmath>
#include <functional>

#include "core/message_catalogue.h"
#include "notation/engine/staff_object.h"
#include "platform/paths.h"
#include "settings/main_options.h"
#include "core/dialog_globals.h"
#include "notation/engine/pitch_spelling.h"
#include "song/bar_changes.h"
#include "song/chord_codes.h"
#include "song/generation_settings.h"
#include "song/load_loss.h"
#include "song/song_chords.h"
#include "tests/notation/musicxml/musicxml_fixture.h"

namespace vx::test {
namespace {

constexpr int QN = 480;  // song ticks per quarter note

// This suite adds no state of its own. The expected values in its tests are song ticks, status
// bytes with the channel minus 1 in the low nibble, and velocities where a MusicXML dynamics of
// 100 stands for 90.
class MusicXmlImport : public MusicXmlTest {};

TEST_F(MusicXmlImport, FixtureSong_PartsBecomeTracksWithEverythingTheyCarry) {
  std::string err;
  ASSERT_TRUE(ImportAll(FixturePath("song.xml"), &err)) << err;
  EXPECT_EQ(SongTitle, "Fixture Song");
  EXPECT_EQ(SongComposer, "A. Composer, B. Writer");
  EXPECT_EQ(SongCopyright, "(c) 2026");
  EXPECT_EQ(TrackNames[1], "Melody");
  EXPECT_EQ(TrackNames[2], "Piano");
  EXPECT_EQ(Song.TrackVars->Channel[1], 1);
  EXPECT_EQ(Song.TrackVars->Patch[1], 40);
  // MusicXML gives volume as a percentage, the mixer uses 0..127: 78.74 percent of 127 is 99.9998,
  // which rounds to 100.
  EXPECT_EQ(Song.MixerTable.Volume[1], 100);  // 78.74 of 100
  // Written as the formula because rounding decides the value: 0.7 as a double lies slightly below
  // seven tenths, so the product stays just short of -31.5, lround gives -31 and the pan is 33.
  EXPECT_EQ(Song.MixerTable.Pan[1], 64 + std::lround(-45 * 0.7));  // -45 degrees
  EXPECT_EQ(Song.MixerTable.Volume[2], 100);
  // Ties joined into one note; the chord note starts with the note before it.
  const std::vector<TNote> melody = {{0, 0x90, 72, 90, QN},     {QN, 0x90, 74, 90, QN},
                                     {2 * QN, 0x90, 76, 90, 5 * QN}, {6 * QN, 0x90, 67, 90, QN},
                                     {7 * QN, 0x90, 78, 90, 2 * QN}};
  // The joined E lasts from 2 * QN to 7 * QN, so the chord note at 6 * QN starts inside it, not at
  // its beginning.
  EXPECT_EQ(SortedNotesOf(1), melody);
  // Staff 1 on MIDI channel 9, staff 2 on 8; the unpitched note only moves on;
  // a dynamics of 120 gives velocity 108 from then on.
  const std::vector<TNote> piano = {{0, 0x97, 48, 90, 3 * QN}, {0, 0x98, 60, 90, 3 * QN}, {3 * QN, 0x98, 64, 108, 3 * QN}};
  // Channel 8 shows as status 0x97 and channel 9 as 0x98. The last velocity is 120 * 90 / 100 =
  // 108; the notes before that dynamics keep 90.
  EXPECT_EQ(SortedNotesOf(2), piano);
  EXPECT_EQ(HandSplitting, 1);
  // Lyrics and the words text; the rehearsal letter became a symbol.
  const std::vector<std::string> texts = {"0:[Text=1=1=-10]Intro", "0:Hel-", std::to_string(QN) + ":lo"};
  // The words text and the first syllable share tick 0. Both lists are sorted before the
  // comparison, so the order of texts at one tick is left open.
  std::vector<std::string> got = TextsOf(1);
  std::sort(got.begin(), got.end());
  std::vector<std::string> want = texts;
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
  const std::vector<std::string> symbols = SymbolsOf(1);
  // Finds the sequence as an unbroken run anywhere in the symbol list. A symbol is an 89 entry
  // followed by its 90 entries, so a foreign entry in between fails the check, while other symbols
  // before or after it do not.
  auto has = [&](const std::vector<std::string>& seq) { return std::search(symbols.begin(), symbols.end(), seq.begin(), seq.end()) != symbols.end(); };
  EXPECT_TRUE(has({"0:89=9", "0:90=32", "0:90=1"})) << ::testing::PrintToString(symbols);    // rehearsal A above
  EXPECT_TRUE(has({"0:89=3", "0:90=0"})) << ::testing::PrintToString(symbols);               // staccato
  // Slur from the D to the E: one quarter plus a sixteenth.
  EXPECT_TRUE(has({"480:89=0", "480:90=0", "480:90=" + std::to_string((QN + QN / 4) / 120), "480:90=" + std::to_string((QN + QN / 4) % 120), "480:90=0"}))
      << ::testing::PrintToString(symbols);
  // A length takes two entries, the whole steps of 120 ticks and the remainder: two quarters are
  // 960, so 8 and 0. The slur above has 600 ticks, so 5 and 0. Tick 3360 is 7 * QN, where the
  // melody's last note starts.
  EXPECT_TRUE(has({"3360:89=1", "3360:90=0", "3360:90=8", "3360:90=0"})) << ::testing::PrintToString(symbols);  // crescendo, 2 quarters
  // Meter, key, tempo and chord.
  EXPECT_EQ(NumeratorAtMeasure(1), 3);
  EXPECT_EQ(MeasureToTick(2), 3 * QN);
  EXPECT_EQ(GetBarChange(1).KeySigChange, 1);
  EXPECT_NEAR(TempoHead->Tempo, 96.0, 1e-9);
  // The expected code comes from the song's own chord parser, so the test holds no chord number
  // that a change of the encoding would make stale.
  uint16_t cm7 = 0, unused = 0;
  ASSERT_TRUE(ParseChordText("Cm7", cm7, unused));
  EXPECT_EQ(SongChords[0], cm7);
  // Slots count from 0, so a last slot of 0 means that the chord checked above is the one chord of
  // the song.
  EXPECT_EQ(LastChordSlot, 0);
}

TEST_F(MusicXmlImport, TimewiseTwin_GivesTheSameSong) {
  std::string err;
  ASSERT_TRUE(ImportAll(FixturePath("song.xml"), &err)) << err;
  // Copies of the first result, taken before the second import writes the same tracks.
  const auto melody = NotesOf(1), piano = NotesOf(2);
  const auto texts = TextsOf(1), symbols = SymbolsOf(1);
  // gtest runs SetUp once for each test, so it is called again by hand between the two imports.
  // Without it, results of the first could pass for results of the second.
  SetUp();
  ASSERT_TRUE(ImportAll(FixturePath("song_timewise.xml"), &err)) << err;
  EXPECT_EQ(NotesOf(1), melody);
  EXPECT_EQ(NotesOf(2), piano);
  EXPECT_EQ(TextsOf(1), texts);
  EXPECT_EQ(SymbolsOf(1), symbols);
  EXPECT_EQ(TrackNames[2], "Piano");
  // A timewise score nests the parts inside the measures. Its import is expected to leave this
  // part-by-part file in the temp folder.
  EXPECT_TRUE(std::filesystem::exists(TempFolderPath() + "Temp_PartWise.xml"));
}

// One row of the edge-case table: the name goes into the failure trace, the document is imported
// whole, and the check then looks at the result.
struct TEdgeCase {
  const char* Name;
  std::string Xml;
  // Runs after the import has succeeded. The argument carries the lists and the drop counters;
  // notes, titles, tempos and chords are read from the global song.
  std::function<void(const TXmlImportData&)> Check;
};

// Builds a pitched note with extra placed after the duration. A <chord/> given there comes last in
// the element, although MusicXML puts it first, so the cases rely on children being found by name.
// Octaves are not checked, which lets the pitch-range case ask for 11 and -2.
std::string Note(const std::string& step, int octave, int duration, const std::string& extra = "") {
  return "<note><pitch><step>" + step + "</step><octave>" + std::to_string(octave) + "</octave></pitch><duration>" +
         std::to_string(duration) + "</duration>" + extra + "</note>";
}
std::string Attr(const std::string& inner) { return "<attributes>" + inner + "</attributes>"; }
std::string M(const std::string& inner, int n = 1) { return "<measure number=\"" + std::to_string(n) + "\">" + inner + "</measure>"; }

TEST_F(MusicXmlImport, EdgeCases_Table) {
  // With one division per quarter, a duration in the cases below is simply a number of quarters.
  const std::string div1 = Attr("<divisions>1</divisions>");
  // Ticks are duration / divisions * QN: with 2.5 divisions, a duration of 5 gives 960 ticks and 2
  // gives 384. In the tablature case string 6 sounds on channel 16, status 0x9F, so string 7 would
  // need channel 17 and is dropped.
  std::vector<TEdgeCase> cases = {
      {"missing divisions read as 1", MusicXmlTest::OnePart(M(Note("C", 4, 2) + Note("D", 4, 1))),
       [](const TXmlImportData&) { EXPECT_EQ(NotesOf(1), (std::vector<TNote>{{0, 0x90, 60, 90, 2 * QN}, {2 * QN, 0x90, 62, 90, QN}})); }},
      {"pickup measure keeps positions running", MusicXmlTest::OnePart("<measure number=\"0\" implicit=\"yes\">" + div1 + Note("G", 4, 1) + "</measure>" + M(Note("C", 5, 4))),
       [](const TXmlImportData&) { EXPECT_EQ(NotesOf(1), (std::vector<TNote>{{0, 0x90, 67, 90, QN}, {QN, 0x90, 72, 90, 4 * QN}})); }},
      {"decimal durations and divisions", MusicXmlTest::OnePart(M(Attr("<divisions>2.5</divisions>") + Note("C", 4, 5) + Note("E", 4, 2))),
       [](const TXmlImportData&) { EXPECT_EQ(NotesOf(1), (std::vector<TNote>{{0, 0x90, 60, 90, 2 * QN}, {2 * QN, 0x90, 64, 90, 384}})); }},
      {"tempo 0 or less skipped, decimals kept",
       MusicXmlTest::OnePart(M(div1 + "<sound tempo=\"0\"/><sound tempo=\"-3\"/><sound tempo=\"abc\"/><sound tempo=\"72.5\"/>" + Note("C", 4, 1))),
       [](const TXmlImportData& d) {
         // Asserted first because the drop count below makes sense only if exactly one of the four
         // tempos got through.
         ASSERT_EQ(d.Parts[0].Tempos.size(), 1u);
         EXPECT_NEAR(TempoHead->Tempo, 72.5, 1e-9);
         // The three unusable tempos, 0, -3 and the text abc, are counted one by one.
         EXPECT_EQ(d.DroppedItems, 3);
       }},
      {"meters with 0 beats or a beat type not a power of two skipped",
       MusicXmlTest::OnePart(M(Attr("<divisions>1</divisions><time><beats>0</beats><beat-type>4</beat-type></time><time><beats>3</beats><beat-type>5</beat-type></time><time><beats>3</beats><beat-type>0</beat-type></time><time><beats>6</beats><beat-type>8</beat-type></time>") + Note("C", 4, 1))),
       [](const TXmlImportData& d) {
         // Of 0/4, 3/5, 3/0 and 6/8 in one attributes element just the last is kept, so a bad
         // meter does not take its good neighbours with it.
         ASSERT_EQ(d.Parts[0].Times.size(), 1u);
         EXPECT_EQ(NumeratorAtMeasure(1), 6);
       }},
      {"pitch outside 0..127 dropped", MusicXmlTest::OnePart(M(div1 + Note("C", 11, 1) + Note("C", -2, 1) + Note("C", 4, 1))),
       [](const TXmlImportData& d) {
         // C11 would be (11 + 1) * 12 = 144 and C-2 would be -12, both outside the MIDI range. The
         // two dropped notes still move the position on, so the C4 starts at 2 * QN and not at 0.
         EXPECT_EQ(NotesOf(1), (std::vector<TNote>{{2 * QN, 0x90, 60, 90, QN}}));
         EXPECT_EQ(d.DroppedItems, 2);
       }},
      {"tablature strings on channels, a string past channel 16 dropped",
       MusicXmlTest::OnePart(M(Attr("<divisions>1</divisions><staff-details><staff-lines>6</staff-lines></staff-details>") +
                               Note("E", 2, 1, "<notations><technical><string>6</string><fret>0</fret></technical></notations>") +
                               Note("F", 2, 1, "<notations><technical><string>7</string><fret>1</fret></technical></notations>"))),
       [](const TXmlImportData&) { EXPECT_EQ(NotesOf(1), (std::vector<TNote>{{0, 0x9F, 40, 90, QN}})); }},
      {"dynamics 100 gives 90, 150 and more 127; a sound in a direction gives only its tempo",
       MusicXmlTest::OnePart(M(div1 + "<sound dynamics=\"100\"/>" + Note("C", 4, 1) + "<direction><direction-type><words>x</words></direction-type><sound dynamics=\"10\" tempo=\"90\"/></direction>" +
                               Note("D", 4, 1) + "<sound dynamics=\"150\"/>" + Note("E", 4, 1))),
       [](const TXmlImportData&) {
         const auto n = NotesOf(1);
         ASSERT_EQ(n.size(), 3u);
         EXPECT_EQ(n[0].Vel, 90);
         // The dynamics of 10 inside the direction would have given velocity 9; 90 shows that it
         // was passed over.
         EXPECT_EQ(n[1].Vel, 90);
         // 150 * 90 / 100 is 135, which is held at the MIDI maximum of 127.
         EXPECT_EQ(n[2].Vel, 127);
         // The score has a single tempo, yet it is the second entry, after the head of the list.
         // The assertion guards the two reads through next below.
         ASSERT_NE(TempoHead->next, nullptr);
         EXPECT_EQ(TempoHead->next->Time, QN);
         EXPECT_NEAR(TempoHead->next->Tempo, 90.0, 1e-9);
       }},
      {"dynamics 0 still sounds (velocity 1, not a note-off)",
       MusicXmlTest::OnePart(M(div1 + "<sound dynamics=\"0\"/>" + Note("C", 4, 1))),
       [](const TXmlImportData&) { EXPECT_EQ(NotesOf(1), (std::vector<TNote>{{0, 0x90, 60, 1, QN}})); }},
      {"chord note starts where the note before started, its duration sets the position",
       MusicXmlTest::OnePart(M(div1 + Note("C", 4, 2) + Note("E", 4, 1, "<chord/>") + Note("G", 4, 1))),
       [](const TXmlImportData&) {
         // The chord note E puts the running position at its own end, 0 + QN. The G therefore
         // starts there and overlaps the C, which lasts until 2 * QN.
         EXPECT_EQ(SortedNotesOf(1), (std::vector<TNote>{{0, 0x90, 60, 90, 2 * QN}, {0, 0x90, 64, 90, QN}, {QN, 0x90, 67, 90, QN}}));
       }},
      {"harmony without text tries the kind, then its suffix", MusicXmlTest::OnePart(M(div1 + "<harmony><root><root-step>D</root-step><root-alter>-1</root-alter></root><kind>dominant</kind><bass><bass-step>F</bass-step></bass></harmony>" + Note("C", 4, 1))),
       [](const TXmlImportData&) {
         uint16_t want = 0, unused = 0;
         // The text the reader has to arrive at: D with an alter of -1 is Db, the kind dominant
         // becomes the suffix 7 and the bass adds /F.
         ASSERT_TRUE(ParseChordText("Db7/F", want, unused));
         EXPECT_EQ(SongChords[0], want);
       }},
      {"part list matched by order, not by id",
       "<score-partwise><part-list><score-part id=\"B\"><part-name>First</part-name></score-part><score-part id=\"A\"><part-name>Second</part-name></score-part></part-list>"
       "<part id=\"A\">" + M(div1 + Note("C", 4, 1)) + "</part><part id=\"B\">" + M(div1 + Note("D", 4, 1)) + "</part></score-partwise>",
       [](const TXmlImportData&) {
         // The first part in the body has the id A but takes the name of the first list entry,
         // whose id is B.
         EXPECT_EQ(TrackNames[1], "First");
         EXPECT_EQ(NotesOf(1)[0].Pitch, 60);
       }},
      {"movement title outside work is not the title", "<score-partwise><movement-title>Not me</movement-title><part-list/><part id=\"X\">" + M(div1 + Note("C", 4, 1)) + "</part></score-partwise>",
       [](const TXmlImportData&) {
         // The loop sets this title before the import, so a score without a work title leaves the
         // song's title as it was.
         EXPECT_EQ(SongTitle, "Before");
         EXPECT_EQ(TrackNames[1], "X");  // the part's id names it
       }},
      {"element names compared without regard to case", "<Score-Partwise><PART id=\"P\"><Measure><Attributes><Divisions>1</Divisions></Attributes><NOTE><Pitch><Step>A</Step><Octave>4</Octave></Pitch><Duration>1</Duration></NOTE></Measure></PART></Score-Partwise>",
       [](const TXmlImportData&) { EXPECT_EQ(NotesOf(1), (std::vector<TNote>{{0, 0x90, 69, 90, QN}})); }},
      {"standard guitar tuning matched", MusicXmlTest::OnePart(M(Attr("<divisions>1</divisions><staff-details><staff-lines>6</staff-lines>"
                                                                   "<staff-tuning line=\"1\"><tuning-step>E</tuning-step><tuning-octave>2</tuning-octave></staff-tuning>"
                                                                   "<staff-tuning line=\"2\"><tuning-step>A</tuning-step><tuning-octave>2</tuning-octave></staff-tuning>"
                                                                   "<staff-tuning line=\"3\"><tuning-step>D</tuning-step><tuning-octave>3</tuning-octave></staff-tuning>"
                                                                   "<staff-tuning line=\"4\"><tuning-step>G</tuning-step><tuning-octave>3</tuning-octave></staff-tuning>"
                                                                   "<staff-tuning line=\"5\"><tuning-step>B</tuning-step><tuning-octave>3</tuning-octave></staff-tuning>"
                                                                   "<staff-tuning line=\"6\"><tuning-step>E</tuning-step><tuning-octave>4</tuning-octave></staff-tuning>"
                                                                   "<capo>2</capo></staff-details>") + Note("E", 2, 1, "<notations><technical><string>6</string></technical></notations>"))),
       [](const TXmlImportData&) {
         EXPECT_EQ(MainOptions.GetByte(MainOpt::GuitarTuningType), 1);
         EXPECT_EQ(MainOptions.GetShortInt(MainOpt::GuitarCapoFret), 2);
         // E2 is pitch 40 and the capo on fret 2 adds 2.
         EXPECT_EQ(NotesOf(1)[0].Pitch, 42);  // the capo raises the note
       }},
      {"grace note without duration has length 0, unpitched notes only advance",
       MusicXmlTest::OnePart(M(div1 + "<note><grace/><pitch><step>D</step><octave>4</octave></pitch></note>" +
                               "<note><unpitched><display-step>E</display-step><display-octave>4</display-octave></unpitched><duration>1</duration></note>" + Note("C", 4, 1))),
       [](const TXmlImportData&) { EXPECT_EQ(NotesOf(1), (std::vector<TNote>{{0, 0x90, 62, 90, 0}, {QN, 0x90, 60, 90, QN}})); }},
  };
  // Past 48 parts the rest are left out and counted.
  std::string many = "<score-partwise><part-list/>";
  // The part list is empty, so the 50 parts are counted from the body alone.
  for (int i = 1; i <= 50; ++i) many += "<part id=\"P" + std::to_string(i) + "\">" + M(div1 + Note("C", 4, 1)) + "</part>";
  // Added after the table because its text is built in a loop. 50 parts less the 48 kept leaves 2
  // dropped, and the note on track 48 shows that the last part within the limit is still read in
  // full.
  cases.push_back({"past 48 parts", many + "</score-partwise>", [](const TXmlImportData& d) {
                     EXPECT_EQ(d.Parts.size(), 48u);
                     EXPECT_EQ(d.DroppedParts, 2);
                     EXPECT_EQ(NotesOf(48).size(), 1u);
                   }});
  for (const TEdgeCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case needs a fresh song, since the checks read global state that the case before has
    // filled.
    SetUp();
    // Set after SetUp and before the import, so that the title check can tell an untouched title
    // from one that was written.
    SongTitle = "Before";
    TXmlImportData data;
    std::string err;
    // A failed import ends the whole test here, so the cases after it do not run.
    ASSERT_TRUE(ImportAll(Write("case.xml", c.Xml), &err, &data)) << err;
    // An ASSERT inside a check leaves just that lambda; the loop then goes on with the next case.
    c.Check(data);
  }
}

// A short first measure (marked implicit or not) is a pickup: bar 1 of its
// own length, the bar-number offset -1 and the chorus from the first full bar
// to the last, so the score's barlines, meter and key changes and chords fall
// where it has them. A first measure as long as its bar is no pickup.
TEST_F(MusicXmlImport, PickupMeasure_BecomesAShortFirstBar) {
  // One first measure with the bar 1 it should turn into.
  struct TCase {
    const char* Name;
    int Beats, BeatType;
    const char* Implicit;    // the first measure's implicit attribute
    int PickupDuration;      // in sixteenths (divisions 4)
    int Num1, Den1;          // bar 1's meter
    int32_t Bar2;            // tick of bar 2
  };
  // Bar 1's meter follows from the pickup's length in sixteenths: 4 of them make 1/4, 2 in 6/8
  // make 1/8, and 3, which fill no whole beat of 4/4, make 3/16 or 360 ticks. The last row fills
  // its bar, so the implicit mark alone must not shorten it.
  const TCase cases[] = {
      {"one beat of 4/4, implicit", 4, 4, " implicit=\"yes\"", 4, 1, 4, QN},
      {"two beats of 3/4, not marked", 3, 4, "", 8, 2, 4, 2 * QN},
      {"one eighth of 6/8", 6, 8, " implicit=\"yes\"", 2, 1, 8, QN / 2},
      {"a dotted eighth of 4/4", 4, 4, " implicit=\"yes\"", 3, 3, 16, 3 * QN / 4},
      {"a full bar marked implicit", 4, 4, " implicit=\"yes\"", 16, 4, 4, 4 * QN},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    SetUp();
    // 4/4 gives 16 sixteenths and 6/8 gives 6 * 16 / 8 = 12.
    const int full = c.Beats * 16 / c.BeatType;  // sixteenths in a bar
    const std::string time = "<time><beats>" + std::to_string(c.Beats) + "</beats><beat-type>" +
                             std::to_string(c.BeatType) + "</beat-type></time>";
    // The divisions of 4 are stated here once; the later measures do not repeat them and depend on
    // the value carrying over.
    const std::string first = "<measure number=\"0\"" + std::string(c.Implicit) + ">" +
                              Attr("<divisions>4</divisions><key><fifths>-3</fifths></key>" + time) +
                              Note("B", 4, c.PickupDuration) + "</measure>";
    // Bar 1 of the score, then bar 2 in 2/4 and D major with two chords, the
    // second on its beat 2 by an offset.
    const std::string bars = M(Note("C", 5, full)) +
                             M(Attr("<key><fifths>2</fifths></key><time><beats>2</beats><beat-type>4</beat-type></time>") +
                                   "<harmony><root><root-step>D</root-step></root><kind>major</kind></harmony>"
                                   "<harmony><root><root-step>A</root-step></root><kind>dominant</kind><offset>4</offset></harmony>" +
                                   Note("D", 5, 8),
                               2) +
                             M(Note("E", 5, 8), 3);
    TXmlImportData data;
    std::string err;
    ASSERT_TRUE(ImportAll(Write("pickup.xml", OnePart(first + bars)), &err, &data)) << err;
    // Takes the lists the import has just filled, so it has to come after it and before the checks
    // of the bar offset and the chorus.
    SetSongFormOfScore(data);
    // True when bar 2 comes earlier than a full bar of the score's meter would end: 240 against
    // 1440 ticks for the 6/8 row, but 1920 against 1920 for the full bar.
    const bool pickup = c.Bar2 < 4 * QN * c.Beats / c.BeatType;
    const int shift = pickup ? 1 : 0;
    EXPECT_EQ(NumeratorAtMeasure(1), c.Num1);
    // A beat is a whole note divided by the denominator: 1920 / 16 = 120 ticks for the 3/16 bar.
    EXPECT_EQ(TicksPerBeatAtMeasure(1), 4 * QN / c.Den1);
    EXPECT_EQ(MeasureToTick(2), c.Bar2);
    // The notes keep their ticks; the score's bar 2 starts a bar of its own.
    const int32_t bar2 = c.Bar2 + full * QN / 4;
    // The pickup note and the C come first, so index 2 is the D that opens the score's bar 2. In
    // the 6/8 row that is tick 240 + 12 * 480 / 4 = 1680.
    EXPECT_EQ(NotesOf(1)[2].Tick, bar2);
    const uint16_t changeBar = TickToMeasure(bar2);
    // Going from tick to bar and back returns the same tick only if a barline falls exactly there;
    // a tick inside a bar would come back as that bar's start.
    EXPECT_EQ(MeasureToTick(changeBar), bar2);
    EXPECT_EQ(changeBar, 3);
    EXPECT_EQ(NumeratorAtMeasure(changeBar), 2);
    // The bar before the change has the score's meter again, so the short meter must end with bar
    // 1.
    EXPECT_EQ(NumeratorAtMeasure(changeBar - 1), c.Beats);
    EXPECT_EQ(GetBarChange(changeBar).KeySigChange, 2);
    // The first measure's key is the key of the song, while the D major that comes later is stored
    // as a change at its bar.
    EXPECT_EQ(SongKeySig, -3);
    EXPECT_NE(SongChords[ChordSlotOfTime(bar2)], 0);
    // Both harmonies stand before the note. The offset of 4 at 4 divisions moves the second one a
    // quarter later, to beat 2.
    EXPECT_NE(SongChords[ChordSlotOfTime(bar2 + QN)], 0);
    EXPECT_EQ(BarNumberOffset, -shift);
    EXPECT_EQ(SongGenerationSettings.ChorusBeginBar(), 1 + shift);
    // Each case writes four measures, so the last bar is 4 with or without a pickup; just the
    // chorus start moves.
    EXPECT_EQ(SongGenerationSettings.ChorusEndBar(), 4);
  }
  // The offset is global and would otherwise stay at the last case's value for the tests that
  // follow.
  BarNumberOffset = 0;
}

TEST_F(MusicXmlImport, NoteCapacity_ItemsPastTheListAreDroppedAndCounted) {
  std::string notes;
  // Ten notes more than the list holds: 20000 are kept, 10 are counted as dropped, and the import
  // still succeeds.
  for (int i = 0; i < 20010; ++i) notes += "<note><pitch><step>C</step><octave>4</octave></pitch><duration>1</duration></note>";
  TXmlImportData data;
  std::string err;
  ASSERT_TRUE(ImportAll(Write("big.xml", OnePart(M(notes))), &err, &data)) << err;
  EXPECT_EQ(data.Parts[0].Notes.size(), kMaxXmlNoteItems);
  EXPECT_EQ(data.DroppedItems, 10);
}

// The song before a failed or cancelled import: a note, a title and a composer.
class MusicXmlImportKeepsSong : public MusicXmlTest {
 protected:
  // The base class prepares its state first and the old song is put on top of it. Cleared is
  // static and outlives a test, so it is reset here as well.
  void SetUp() override {
    MusicXmlTest::SetUp();
    InsertEvent(1, 0x90, 50, 80, 0, 100, false);
    SongTitle = "Old title";
    SongComposer = "Old composer";
    TrackNames[1] = "Old track";
    Cleared = false;
  }
  // Holds the values SetUp wrote. The flag is part of it because a call to the clear function
  // would mean that the old song was given up before the import was certain.
  void ExpectUnchanged() {
    EXPECT_EQ(NotesOf(1), (std::vector<TNote>{{0, 0x90, 50, 80, 100}}));
    EXPECT_EQ(SongTitle, "Old title");
    EXPECT_EQ(SongComposer, "Old composer");
    EXPECT_EQ(TrackNames[1], "Old track");
    EXPECT_FALSE(Cleared);
  }
  // Static so that Clear, which has no object and is passed by address, can set it.
  static inline bool Cleared = false;
  static void Clear() { Cleared = true; }
  // Static so that the hook lambda can add to it without capturing the test object.
  static inline std::vector<std::string> Errors;
};

TEST_F(MusicXmlImportKeepsSong, BadFiles_NameTheFileAndLineAndChangeNothing) {
  // The dialog answers yes, so a bad file that got past the reader would go on to change the song
  // and be noticed.
  MusicXmlImportHooks.RunLoadXmlDialog = [](int) { return true; };
  MusicXmlImportHooks.ShowImportError = [](const std::string& t) { Errors.push_back(t); };
  const std::string whole = ReadText(FixturePath("song.xml"));
  struct TBad {
    const char* Name;
    // The row for binary.xml passes its length of 8 because the text begins with a zero byte and
    // would be empty as a plain C string.
    std::string Text;
    std::string Expect;  // in the message
  } bad[] = {{"truncated.xml", whole.substr(0, whole.size() / 2), "truncated.xml, line "},
             {"malformed.xml", "<score-partwise>\n<part id=\"P1\">\n<measure></part>\n</score-partwise>", "malformed.xml, line "},
             {"empty.xml", "", "empty.xml"},
             {"binary.xml", std::string("\0\1\2\3MThd", 8), "binary.xml"},
             {"noparts.xml", "<score-partwise><part-list/></score-partwise>", PS(6067)}};
  for (const TBad& b : bad) {
    SCOPED_TRACE(b.Name);
    Errors.clear();
    Flashes.clear();
    EXPECT_FALSE(ImportMusicXML(Write(b.Name, b.Text), false, &Clear));
    ExpectUnchanged();
    // A message may come through the error hook or as a flash, so both are joined before the
    // search.
    std::string said;
    for (const auto& e : Errors) said += e;
    for (const auto& f : Flashes) said += f;
    EXPECT_NE(said.find(b.Expect), std::string::npos) << said;
  }
}

TEST_F(MusicXmlImportKeepsSong, CancelInTheLoadDialog_KeepsTitleComposerAndTracks) {
  // The hook receives the part count, so the score has been read by this time. Even then its title
  // and composer must not have reached the song.
  MusicXmlImportHooks.RunLoadXmlDialog = [](int parts) {
    EXPECT_EQ(parts, 2);
    return false;
  };
  EXPECT_FALSE(ImportMusicXML(FixturePath("song.xml"), false, &Clear));
  ExpectUnchanged();
}

TEST_F(MusicXmlImportKeepsSong, ImportPlacesPartsOnTheFirstEmptyTrack) {
  MusicXmlImportHooks.RunLoadXmlDialog = [](int) {
    // Track 1 holds the old note, so both parts are offered track 2.
    EXPECT_EQ(XmlImport.XmlPartDestTrack[1], 2);
    EXPECT_EQ(XmlImport.XmlPartDestTrack[2], 2);
    // Plays the user who picks the first part only. The five notes checked on track 2 are the
    // Melody's alone.
    XmlImport.XmlPartLoad[1] = 1;
    return true;
  };
  // An import into the song passes no clear function, and the old note on track 1 has to survive.
  EXPECT_TRUE(ImportMusicXML(FixturePath("song.xml"), true, nullptr));
  EXPECT_EQ(NotesOf(1), (std::vector<TNote>{{0, 0x90, 50, 80, 100}}));
  EXPECT_EQ(NotesOf(2).size(), 5u);
  EXPECT_EQ(TrackNames[2], "Melody");
}

// A score opened as the song whose parts past 48 were left out marks the
// song with its file (a save over it then asks); one imported into the song
// leaves no mark, and neither does a score that fits.
TEST_F(MusicXmlImportKeepsSong, PartsLeftOutMarkTheSongOpenedFromTheScore) {
  MusicXmlImportHooks.RunLoadXmlDialog = [](int) { return true; };
  std::string many = "<score-partwise><part-list/>";
  for (int i = 1; i <= 50; ++i)
    many += "<part id=\"P" + std::to_string(i) + "\"><measure number=\"1\"><attributes><divisions>1</divisions>"
            "</attributes><note><pitch><step>C</step><octave>4</octave></pitch><duration>1</duration></note></measure></part>";
  many += "</score-partwise>";
  const std::string big = Write("fifty.xml", many);
  const struct {
    const char* name;
    std::string file;
    bool import;
    bool marked;
  } cases[] = {
      {"50 parts opened", big, false, true},
      {"50 parts imported", big, true, false},
      {"2 parts opened", FixturePath("song.xml"), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The mark is global, so one left by the case before would be taken for this case's own.
    ClearLoadLoss();
    ASSERT_TRUE(ImportMusicXML(c.file, c.import, c.import ? nullptr : &Clear));
    // Asks with the path the score came from, since the mark belongs to that file.
    EXPECT_EQ(SaveWouldLoseLoadedData(c.file), c.marked) << SongLoadLoss.What;
    // 50 parts less the limit of 48 are the 2 the text has to name.
    if (c.marked) EXPECT_NE(SongLoadLoss.What.find("2 parts"), std::string::npos) << SongLoadLoss.What;
  }
  ClearLoadLoss();
}

TEST_F(MusicXmlImport, Security_NoEntityDtdOrOtherFileIsEverRead) {
  // The marker text exists in this file alone, so finding part of it in a title, a track name or a
  // message would prove that the file was read.
  const std::string secret = Write("secret.txt", "TOP-SECRET");
  Write("evil.dtd", "<!ENTITY leak SYSTEM \"file://" + secret + "\">");
  // The part name uses the entity too, so a leak could show in the track name as well as in the
  // title.
  const std::string part = "<part-list><score-part id=\"P1\"><part-name>&leak;</part-name></score-part></part-list><part id=\"P1\">" +
                           M("<note><pitch><step>C</step><octave>4</octave></pitch><duration>1</duration></note>") + "</part>";
  const std::string cases[] = {
      // An external entity in the internal subset.
      "<?xml version=\"1.0\"?><!DOCTYPE score-partwise [<!ENTITY leak SYSTEM \"file://" + secret + "\">]>"
      "<score-partwise><work><work-title>&leak;</work-title></work>" + part + "</score-partwise>",
      // An external DTD that would define the entity.
      "<?xml version=\"1.0\"?><!DOCTYPE score-partwise SYSTEM \"file://" + (dir / "evil.dtd").string() + "\">"
      "<score-partwise><work><work-title>&leak;</work-title></work>" + part + "</score-partwise>",
      // A parameter entity that would pull in the file.
      "<?xml version=\"1.0\"?><!DOCTYPE score-partwise [<!ENTITY % p SYSTEM \"file://" + (dir / "evil.dtd").string() + "\"> %p;]>"
      "<score-partwise><work><work-title>&leak;</work-title></work>" + part + "</score-partwise>",
  };
  for (const std::string& xml : cases) {
    SetUp();
    SongTitle.clear();
    std::string err;
    // The result is ignored on purpose: a document may be refused or imported without the entity,
    // as long as the marker appears nowhere.
    ImportAll(Write("evil.xml", xml), &err);
    EXPECT_EQ(SongTitle.find("SECRET"), std::string::npos);
    EXPECT_EQ(TrackNames[1].find("SECRET"), std::string::npos);
    EXPECT_EQ(err.find("SECRET"), std::string::npos);
  }
  // Nested entities are neither expanded nor allowed to grow without bound.
  std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE s [<!ENTITY l0 \"hahahahahahahahahahahaha\">";
  // Each entity holds ten references to the one before, so l12 fully expanded would be 10 to the
  // power of 12 copies of l0.
  for (int i = 1; i <= 12; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) laughs += "&l" + std::to_string(i - 1) + ";";
    laughs += "\">";
  }
  laughs += "]><score-partwise><work><work-title>&l12;</work-title></work>" + part + "</score-partwise>";
  SetUp();
  SongTitle.clear();
  std::string err;
  ImportAll(Write("laughs.xml", laughs), &err);
  // Leaves room for an empty title or a short unexpanded reference, but not for l1, which is
  // already ten copies of l0.
  EXPECT_LT(SongTitle.size(), 100u);
}

}  // namespace
}  // namespace vx::test

// MusicXML export: the files validate against the MusicXML DTD and schema
// (dotted tuplets, ties, beams, every chord kind, lyrics, texts, wedges,
// slurs, articulations, tablature in two parts, "&" and "<" in texts), the
// chord kinds follow the tension rules, a written score reads back as the
// same notes, the capture buffers stop at capacity, out-of-order items are
// still written, and a failed write keeps what was there.
#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "editing/meter_edits.h"
#include "notation/engine/staff_object.h"
#include "notation/musicxml/musicxml_render.h"
#include "settings/main_options.h"
#include "song/chord_codes.h"
#include "song/song_chords.h"
#include "tests/notation/musicxml/musicxml_fixture.h"

namespace vx::test {
namespace {

// Ticks in a quarter note, the same 480 the fixture's song runs at, so Q / 2 is an eighth and 4 *
// Q a 4/4 bar. The divisions check in the read-back test relies on it too.
constexpr int Q = 480;

// Returns only the first of the two codes the parser fills. A text that does not parse is reported
// with EXPECT, since ASSERT cannot be used in a function that returns a value, and the caller goes
// on with what a holds.
uint16_t Chord(const std::string& text) {
  uint16_t a = 0, b = 0;
  EXPECT_TRUE(ParseChordText(text, a, b)) << text;
  return a;
}

class MusicXmlExport : public MusicXmlTest {
 protected:
  // Some tests call this again halfway through to get a fresh song. The test folder's name depends
  // only on the process and the test, so a score exported before the second call can still be read
  // after it.
  void SetUp() override {
    MusicXmlTest::SetUp();
    // The fixture's TearDown clears the export hooks, so the plain drawing has to be set again for
    // each test. Tests that need another drawing replace it afterwards.
    MusicXmlExportHooks.RenderTrackForMusicXml = &RenderTrackForMusicXmlPlain;
    for (int t = 1; t <= kSongTrackCount; ++t) SetTrackClefs(t, true, false), SetTrackTabType(t, 0);
    // No track is selected to begin with: a test must set XmlSaveSelected for each track it wants
    // in the score.
    for (uint8_t& s : MusicxmlExportVars.XmlSaveSelected) s = 0;
  }
  // A text event has no length: its Dur holds the text's place in the pool. The event is therefore
  // inserted with 0 and Dur is filled in afterwards.
  EvPntr Lyric(int t, int32_t tick, std::string text) {
    EvPntr e = InsertEvent(t, kTextEventType, 0, 0, tick, 0, false);
    e->Dur = AddPoolText(text);
    return e;
  }
  // Writes one symbol as controllers at a single tick: the first value goes to controller 89, the
  // rest to 90. The values are inserted last to first, so {3, 0} inserts 90=0 and then 89=3.
  void Symbol(int t, int32_t tick, std::vector<uint8_t> values) {
    for (auto it = values.rbegin(); it != values.rend(); ++it)
      InsertEvent(t, 0xB0, it == values.rend() - 1 ? 89 : 90, *it, tick, 0, false);
  }
  // Returns the path even when the export fails, which is only recorded. Calls without a name
  // overwrite the same out.xml, so read one result before exporting the next.
  std::string Export(const std::string& name = "out.xml") {
    const std::string path = (dir / name).string();
    EXPECT_TRUE(ExportMusicXML(path));
    return path;
  }
  // Checks against the DTD and then the schema, as a file can satisfy one and break the other. A
  // failure prints the whole score.
  void ExpectValid(const std::string& path) {
    EXPECT_EQ(XmllintProblems(path, true), "") << ReadText(path);
    EXPECT_EQ(XmllintProblems(path, false), "") << ReadText(path);
  }
};

// A drawing that hands over dotted tuplets with beams, a tie over the bar and
// a triplet rest, as the notation engine would.
EvPntr DrawnA = nullptr, DrawnB = nullptr, DrawnC = nullptr;
// Reads the events from DrawnA, DrawnB and DrawnC, so a test must set these before it exports.
// Together the calls fill three 4/4 bars without a gap, from tick 0 to 5760.
void TupletDrawing(int t, bool& tab) {
  tab = false;
  // Hands over a group of one note. As used here, tupletEnd is 1 at the start of a tuplet, 0
  // inside it and 2 at its end, while beam is 1 to start, 2 to continue and 3 to end. The same
  // beam value goes to each of the note's beams.
  auto group = [t](int32_t time, EvPntr e, int value, int dots, int tuplet, int tupletEnd, int beams, uint8_t beam, bool tied) {
    NoteRec n;
    // Fields not set below must read as zero, because the record is handed over whole.
    std::memset(static_cast<void*>(&n), 0, sizeof n);
    n.GridTime = time;
    n.NoteIsTreble = true;
    n.SeqPtr = e;
    n.NoteNumber = e->ByteB;
    n.NumDots = static_cast<uint8_t>(dots);
    n.TopNumber = static_cast<uint8_t>(tuplet);
    n.TupletStartEnd = static_cast<uint8_t>(tupletEnd);
    n.NumBeams = static_cast<uint8_t>(beams);
    for (int k = 0; k < beams; ++k) n.GroupStartContinueEnd[k] = beam;
    n.TiedToPrevious = tied;
    AddXmlNoteGroup(t, n, value);
  };
  // A dotted eighth triplet (240 ticks) and a sixteenth triplet (80 + 80), then quarters.
  group(0, DrawnA, 8, 1, 3, 1, 1, 1, false);
  // DrawnB is one event of 160 ticks drawn as two sixteenth triplets of 80. The second is tied to
  // the first, which gives one of the two tie starts expected in part P1.
  group(240, DrawnB, 16, 0, 3, 0, 2, 2, false);
  group(320, DrawnB, 16, 0, 3, 2, 2, 3, true);
  // The triplet rest lasts from 400 to 480 and completes the first beat: 240 + 80 + 80 + 80 = 480.
  // The quarter and half rests then fill the bar up to 1920.
  AddXmlRest(t, true, 400, 3, 0, 16);
  AddXmlRest(t, true, 480, 0, 0, 4);
  AddXmlRest(t, true, 960, 0, 0, 2);
  // DrawnC lasts 3840 ticks, two whole bars, so it is drawn as two whole notes tied over the bar
  // line at 3840.
  group(1920, DrawnC, 1, 0, 0, 0, 0, 0, false);
  group(3840, DrawnC, 1, 0, 0, 0, 0, 0, true);
}

TEST_F(MusicXmlExport, EverythingTheWriterWrites_Validates) {
  SongTitle = "Rock & <Roll>";
  SongKeySig = -2;
  // Track 1: drawn tuplets and ties, lyrics, texts, symbols.
  DrawnA = InsertEvent(1, 0x90, 70, 90, 0, 240, false);
  DrawnB = InsertEvent(1, 0x90, 63, 90, 240, 160, false);
  DrawnC = InsertEvent(1, 0x90, 60, 90, 1920, 3840, false);
  Lyric(1, 0, "Hel-");
  Lyric(1, 240, "lo & <you>,");
  Symbol(1, 0, {3, 0});  // staccato on the first note
  TrackNames[1] = "Lead <1>";
  // Track 2: plain drawing with slur, wedge, words, a rehearsal letter and every chord kind.
  for (int i = 0; i < 8; ++i) InsertEvent(2, 0x90, static_cast<uint8_t>(60 + i), 90, i * Q, Q, false);
  // Held for two bars under the eight quarters, so this track has overlapping notes and one that
  // crosses a bar line.
  InsertEvent(2, 0x90, 48, 90, 0, 8 * Q, false);
  Symbol(2, 0, {0, 0, 4, 0, 0});   // slur over the first bar
  Symbol(2, Q, {1, 0, 8, 0});      // crescendo
  Symbol(2, 0, {9, 32, 2});        // rehearsal letter B
  const std::string words = "[Text=1=2=-32]Soft & <slow>";
  EvPntr w = InsertEvent(2, kTextEventType, 0, 0, 2 * Q, 0, false);
  w->Dur = AddTaggedPoolText(1, 2, -32, "Soft & <slow>");
  // Lyrics with no note within 20 120ths of a beat (80 ticks here) go as words.
  Lyric(2, 3 * Q + 80, "near");
  // The note at 3 * Q is 81 ticks back and the next one 399 ahead, so this text is out of reach
  // and becomes words. The one at 80 ticks stays a lyric, which is why "near" is not among the
  // words expected below.
  Lyric(2, 3 * Q + 81, "away");
  SetTrackClefs(2, true, true);
  const char* kinds[] = {"C", "Cm", "Caug", "Cdim", "C7", "CMaj7", "Cm7", "C7+", "Cm7b5", "CmMaj7", "C6", "Cm6",
                         "C9", "CMaj9", "Cm9", "Cm11", "C13", "CMaj13", "Cm13", "C2", "Csus", "C5", "C7b9", "C7#9",
                         "C9#11", "C13b9", "Bb/D", "F#m7/E", "C7sus", "Cmaug"};
  int slot = 0;
  for (const char* k : kinds) SongChords[slot++] = Chord(k);
  // The slots were filled directly in the array, so the last used slot has to be worked out again
  // before the export.
  UpdateLastChordSlot();
  // Track 3: tablature, written as two parts.
  InsertEvent(3, 0x90, 40, 90, 0, Q, false);
  // Pitches 40 and 64 are the open low and high E strings of a guitar in standard tuning, hence
  // the two frets "0" expected in the tablature part.
  InsertEvent(3, 0x90, 64, 90, Q, Q, false);
  SetTrackClefs(3, true, true);
  SetTrackTabType(3, 1);
  // Track 3 now gives a staff part and a tablature part, so three selected tracks make four parts
  // and the tablature is P4.
  MusicxmlExportVars.XmlTabAsTwoParts = 1;
  MusicxmlExportVars.XmlSaveSelected[1] = MusicxmlExportVars.XmlSaveSelected[2] = MusicxmlExportVars.XmlSaveSelected[3] = 1;
  MusicXmlExportHooks.RenderTrackForMusicXml = [](int t, bool& tab) {
    if (t == 1) TupletDrawing(t, tab);
    else RenderTrackForMusicXmlPlain(t, tab);
  };
  const std::string path = Export();
  ExpectValid(path);
  EXPECT_EQ(XPathTexts(path, "//work-title"), std::vector<std::string>{"Rock & <Roll>"});
  EXPECT_EQ(XPathTexts(path, "//score-part/part-name"),
            (std::vector<std::string>{"Lead <1>", "Track 2", "Track 3", "Track 3 " + PS(6056)}));
  EXPECT_EQ(XPathTexts(path, "//part").size(), 4u);
  // The hyphen turns into the syllabic value and is not part of the text. The spaces and the
  // trailing comma of the second lyric are dropped too.
  EXPECT_EQ(XPathTexts(path, "//part[@id='P1']//lyric/text"), (std::vector<std::string>{"Hel", "lo&<you>"}));
  EXPECT_EQ(XPathTexts(path, "//part[@id='P1']//lyric/syllabic"), (std::vector<std::string>{"begin", "end"}));
  EXPECT_EQ(XPathTexts(path, "//part[@id='P1']//note[dot]/time-modification/actual-notes"), std::vector<std::string>{"3"});
  EXPECT_EQ(XPathTexts(path, "//part[@id='P1']//tie[@type='start']").size(), 2u);
  EXPECT_EQ(XPathTexts(path, "//part[@id='P1']//staccato").size(), 1u);
  // A slur is a start and a stop element, so one slur counts as two; the same holds for the wedge.
  EXPECT_EQ(XPathTexts(path, "//part[@id='P2']//slur").size(), 2u);
  EXPECT_EQ(XPathTexts(path, "//part[@id='P2']//wedge").size(), 2u);
  EXPECT_EQ(XPathTexts(path, "//part[@id='P2']//words"), (std::vector<std::string>{"Soft & <slow>", "away"}));
  EXPECT_EQ(XPathTexts(path, "//part[@id='P2']//rehearsal"), std::vector<std::string>{"B"});
  EXPECT_EQ(XPathTexts(path, "//part[@id='P4']//technical/fret"), (std::vector<std::string>{"0", "0"}));
  EXPECT_EQ(XPathTexts(path, "//part[@id='P4']//clef/sign"), std::vector<std::string>{"TAB"});
  EXPECT_EQ(XPathTexts(path, "//part[@id='P4']//staff-tuning").size(), 6u);
  EXPECT_TRUE(XPathTexts(path, "//kind[. = '']").empty());
  // The harmony of each part comes before the note at its time.
  EXPECT_EQ(XPathTexts(path, "//part[@id='P2']/measure[1]/note[1]/preceding-sibling::harmony").size(), 1u);
}

// A chord with a kind of its own is written without degrees. Others take the nearest kind plus
// changes: C7b9 is a dominant with a ninth added and lowered by one, C7sus a dominant with the
// third taken out and a fourth added.
TEST_F(MusicXmlExport, ChordKinds_FollowTheTensionRules) {
  struct TCase {
    const char* Chord;
    const char* Kind;
    std::vector<std::string> Degrees;  // value,alter,type
  } cases[] = {{"Cm7", "minor-seventh", {}},           {"C7b9", "dominant", {"9,-1,add"}},
               {"Csus", "suspended-fourth", {}},       {"C5", "power", {}},
               {"Cm6", "minor-sixth", {}},             {"C", "major", {}},
               {"CMaj7", "major-seventh", {}},         {"C9", "dominant-ninth", {}},
               {"C13", "dominant-13th", {}},           {"Cm7b5", "half-diminished", {}},
               {"C7sus", "dominant", {"3,0,subtract", "4,0,add"}}};
  InsertEvent(1, 0x90, 60, 90, 0, Q, false);
  MusicxmlExportVars.XmlSaveSelected[1] = 1;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Chord);
    ClearSongChordArrays();
    SongChords[0] = Chord(c.Chord);
    UpdateLastChordSlot();
    const std::string path = Export();
    EXPECT_EQ(XPathTexts(path, "//harmony/kind"), std::vector<std::string>{c.Kind});
    std::vector<std::string> degrees;
    const auto v = XPathTexts(path, "//degree/degree-value"), a = XPathTexts(path, "//degree/degree-alter"),
               t = XPathTexts(path, "//degree/degree-type");
    // The three lists come from separate queries and are matched by position, which works because
    // each degree holds one value, one alter and one type.
    for (size_t i = 0; i < v.size(); ++i) degrees.push_back(v[i] + "," + a[i] + "," + t[i]);
    EXPECT_EQ(degrees, c.Degrees);
  }
}

TEST_F(MusicXmlExport, WrittenScoreReadsBackAsTheSameNotes) {
  SongTitle = PS(474);  // "Untitled" writes no work
  // The pair at 2 * Q lasts to 5 * Q and the last note from 7 * Q to 12 * Q, so both cross a bar
  // line and are written in tied pieces. The reader has to join these again to give the original
  // lengths.
  const std::vector<TNote> notes = {{0, 0x90, 60, 90, Q},         {Q, 0x90, 62, 90, Q / 2},   {3 * Q / 2, 0x90, 64, 90, Q / 2},
                                    {2 * Q, 0x90, 65, 90, 3 * Q}, {2 * Q, 0x90, 69, 90, 3 * Q}, {6 * Q, 0x90, 72, 90, Q / 4},
                                    {7 * Q, 0x90, 59, 90, 5 * Q}};
  for (const TNote& n : notes) InsertEvent(1, n.Status, n.Pitch, n.Vel, n.Tick, n.Dur, false);
  MusicxmlExportVars.XmlSaveSelected[1] = 1;
  const std::string path = Export("back.xml");
  ExpectValid(path);
  EXPECT_TRUE(XPathTexts(path, "//work").empty());
  EXPECT_EQ(XPathTexts(path, "//divisions")[0], "480");
  // Starts an empty song, so the notes compared below can only come from the file.
  SetUp();
  std::string err;
  ASSERT_TRUE(ImportAll(path, &err)) << err;
  std::vector<TNote> back = NotesOf(1), want = notes;
  auto order = [](const TNote& a, const TNote& b) { return std::tie(a.Tick, a.Pitch) < std::tie(b.Tick, b.Pitch); };
  std::sort(back.begin(), back.end(), order);
  std::sort(want.begin(), want.end(), order);
  EXPECT_EQ(back, want);
}

// A song that opens with a pickup (a lead-in bar shorter than the bars after
// it) is written with an implicit measure 0 in the time of the bars after it,
// and reads back as the same bars; without the lead-in the short bar is a
// bar of its own meter.
TEST_F(MusicXmlExport, PickupIsWrittenAsAnImplicitMeasureAndReadsBack) {
  SongTitle = PS(474);
  // Bar 1 is a single quarter and bar 2 starts at Q in 4/4, which puts bar 3 at 5 * Q. Each of the
  // notes below fills one bar exactly.
  ASSERT_TRUE(InsertMeter(1, 1, 4, false));
  ASSERT_TRUE(InsertMeter(2, 4, 4, false));
  const std::vector<TNote> notes = {{0, 0x90, 67, 90, Q}, {Q, 0x90, 72, 90, 4 * Q}, {5 * Q, 0x90, 74, 90, 4 * Q}};
  for (const TNote& n : notes) InsertEvent(1, n.Status, n.Pitch, n.Vel, n.Tick, n.Dur, false);
  MusicxmlExportVars.XmlSaveSelected[1] = 1;
  // The offset of -1 numbers the first bar 0 and makes it a lead-in. It is set back right after
  // the export, so the second export of the same song shows the short bar as an ordinary 1/4 bar.
  BarNumberOffset = -1;
  const std::string path = Export("pickup.xml");
  BarNumberOffset = 0;
  ExpectValid(path);
  EXPECT_EQ(XPathTexts(path, "//measure[1]/@implicit"), std::vector<std::string>{"yes"});
  EXPECT_EQ(XPathTexts(path, "//measure/@number"), (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(XPathTexts(path, "//measure[1]//time/beats"), std::vector<std::string>{"4"});
  EXPECT_TRUE(XPathTexts(path, "//measure[2]//time").empty());
  const std::string plain = Export("plain.xml");
  EXPECT_TRUE(XPathTexts(plain, "//measure/@implicit").empty());
  EXPECT_EQ(XPathTexts(plain, "//measure[1]//time/beats"), std::vector<std::string>{"1"});

  SetUp();
  TXmlImportData data;
  std::string err;
  ASSERT_TRUE(ImportAll(path, &err, &data)) << err;
  // Needs the data that ImportAll read, and must run before the checks on the bar offset and the
  // meters.
  SetSongFormOfScore(data);
  EXPECT_EQ(BarNumberOffset, -1);
  EXPECT_EQ(MeasureToTick(2), Q);
  EXPECT_EQ(NumeratorAtMeasure(1), 1);
  EXPECT_EQ(NumeratorAtMeasure(2), 4);
  EXPECT_EQ(SortedNotesOf(1), notes);
  BarNumberOffset = 0;
}

TEST_F(MusicXmlExport, CaptureStopsAtCapacity_AndOutOfOrderItemsAreStillWritten) {
  NoteRec n;
  std::memset(static_cast<void*>(&n), 0, sizeof n);
  // Five more than fit: the buffer stays at its capacity and the surplus is counted in
  // XmlCaptureDropped.
  for (size_t i = 0; i < kXmlNoteGroupCapacity + 5; ++i) AddXmlNoteGroup(1, n, 4);
  EXPECT_EQ(XmlCaptureVars.XmlCapture[1].NoteGroups.size(), kXmlNoteGroupCapacity);
  EXPECT_EQ(XmlCaptureVars.XmlCaptureDropped, 5);
  XmlCaptureVars.XmlSaveSymbols = 0;
  AddXmlMark(1, true, false, 0, 0, nullptr, xmCrescendo, 0);
  EXPECT_TRUE(XmlCaptureVars.XmlCapture[1].Marks.empty());
  ClearXmlCapture();

  // A drawing that hands its bars over backwards.
  EvPntr a = InsertEvent(1, 0x90, 60, 90, 0, 4 * Q, false);
  EvPntr b = InsertEvent(1, 0x90, 64, 90, 4 * Q, 4 * Q, false);
  // Static, because the lambda below captures nothing and can reach only variables that outlive
  // this scope's stack.
  static EvPntr A, B;
  A = a, B = b;
  MusicXmlExportHooks.RenderTrackForMusicXml = [](int t, bool& tab) {
    tab = false;
    NoteRec r;
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    r.NoteIsTreble = true;
    // Bar 2 is handed over first, yet the score must list C before E and have just two measures.
    r.GridTime = 4 * Q, r.SeqPtr = B, r.NoteNumber = 64;
    AddXmlNoteGroup(t, r, 1);
    r.GridTime = 0, r.SeqPtr = A, r.NoteNumber = 60;
    AddXmlNoteGroup(t, r, 1);
  };
  MusicxmlExportVars.XmlSaveSelected[1] = 1;
  const std::string path = Export();
  ExpectValid(path);
  EXPECT_EQ(XPathTexts(path, "//note/pitch/step"), (std::vector<std::string>{"C", "E"}));
  EXPECT_EQ(XPathTexts(path, "//measure").size(), 2u);
}

TEST_F(MusicXmlExport, WriteFailure_KeepsTheOldFileAndFails) {
  InsertEvent(1, 0x90, 60, 90, 0, Q, false);
  MusicxmlExportVars.XmlSaveSelected[1] = 1;
  // The folder does not exist: the export must fail and must not create it.
  EXPECT_FALSE(ExportMusicXML((dir / "missing" / "out.xml").string()));
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  // A target that cannot be replaced stays as it was.
  std::filesystem::create_directories(dir / "taken.xml");
  // The target is a folder with a file in it, so it can neither be opened for writing nor replaced
  // by a file.
  std::ofstream(dir / "taken.xml" / "inside") << "old";
  EXPECT_FALSE(ExportMusicXML((dir / "taken.xml").string()));
  EXPECT_EQ(ReadText((dir / "taken.xml" / "inside").string()), "old");
  EXPECT_FALSE(Flashes.empty());
}

TEST_F(MusicXmlExport, EmptyTrackAndTwoStaves_EveryPartHasAMeasureAndClosedClefs) {
  // Track 1 has a bass clef and no notes, yet its part must still hold one measure, with the F
  // clef in it.
  SetTrackClefs(1, false, true);
  SetTrackClefs(2, true, true);
  InsertEvent(2, 0x90, 72, 90, 0, Q, false);
  InsertEvent(2, 0x90, 40, 90, 0, 2 * Q, false);
  MusicxmlExportVars.XmlSaveSelected[1] = MusicxmlExportVars.XmlSaveSelected[2] = 1;
  const std::string path = Export();
  ExpectValid(path);
  EXPECT_EQ(XPathTexts(path, "//part[@id='P1']/measure").size(), 1u);
  EXPECT_EQ(XPathTexts(path, "//part[@id='P1']//clef/sign"), std::vector<std::string>{"F"});
  EXPECT_EQ(XPathTexts(path, "//part[@id='P2']//staves"), std::vector<std::string>{"2"});
  // Rests are left out of the query, so the result shows the split alone: pitch 72 on staff 1 and
  // pitch 40 on staff 2.
  EXPECT_EQ(XPathTexts(path, "//part[@id='P2']//note[not(rest)]/staff"), (std::vector<std::string>{"1", "2"}));
}

}  // namespace
}  // namespace vx::test

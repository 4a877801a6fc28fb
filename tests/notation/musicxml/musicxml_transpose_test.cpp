// Transposing instruments and compressed scores: parts are read at sounding
// pitch (keys and chords too) with the written transposition kept per track,
// written back with "transpose" and written notes and read back the same;
// musescore3's brass band demo, plain and compressed, agrees note for note
// with musescore3's MIDI of the same score; damaged compressed containers
// and containers that name paths outside are refused or read in memory only.
#include <zlib.h>

#include <cstdio>
#include <map>
#include <regex>

#include "song/bar_changes.h"
#include "song/chord_codes.h"
#include "song/song_chords.h"
#include "notation/musicxml/musicxml_render.h"
#include "notation/musicxml/mxl_container.h"
#include "tests/notation/musicxml/musicxml_fixture.h"

namespace vx::test {
namespace {

class MusicXmlTranspose : public MusicXmlTest {
 protected:
  // One part with a written key of C, a written C chord and the written note.
  static std::string TransposedPart(const std::string& transpose, const std::string& note) {
    return OnePart("<measure number=\"1\"><attributes><divisions>1</divisions><key><fifths>0</fifths></key>"
                   "<time><beats>4</beats><beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef>" +
                   transpose + "</attributes><harmony><root><root-step>C</root-step></root><kind>major</kind></harmony>" +
                   note + "</measure>");
  }
};

std::string WrittenNote(const std::string& step, int octave, int quarters = 4) {
  return "<note><pitch><step>" + step + "</step><octave>" + std::to_string(octave) + "</octave></pitch><duration>" +
         std::to_string(quarters) + "</duration><type>" + (quarters == 4 ? "whole" : "half") + "</type></note>";
}

TEST_F(MusicXmlTranspose, TransposingPartsAreStoredAtSoundingPitchWithTheirWrittenTransposition) {
  struct TCase {
    const char* Name;
    std::string Transpose;
    std::string Step;
    int Octave;
    int Sounding;        // MIDI note stored
    int Written;         // the track's written transposition
    int ConcertKey;      // fifths of the sounding key (written key C)
    int ChordRootClass;  // pitch class of the sounding chord (written chord C)
    int Dropped;
  } cases[] = {
      {"B-flat trumpet", "<transpose><diatonic>-1</diatonic><chromatic>-2</chromatic></transpose>", "D", 5, 72, 2, -2, 10, 0},
      {"horn in F", "<transpose><diatonic>-4</diatonic><chromatic>-7</chromatic></transpose>", "G", 4, 60, 7, -1, 5, 0},
      {"guitar, an octave down", "<transpose><diatonic>0</diatonic><chromatic>0</chromatic><octave-change>-1</octave-change></transpose>",
       "E", 4, 52, 12, 0, 0, 0},
      {"piccolo, an octave up", "<transpose><chromatic>0</chromatic><octave-change>1</octave-change></transpose>", "C", 6, 96, -12, 0, 0, 0},
      {"baritone sax", "<transpose><diatonic>-5</diatonic><chromatic>-9</chromatic><octave-change>-1</octave-change></transpose>",
       "A", 4, 48, 21, -3, 3, 0},
      {"second staff only", "<transpose number=\"2\"><chromatic>-12</chromatic></transpose>", "C", 4, 60, 0, 0, 0, 0},
      {"beyond any instrument", "<transpose><chromatic>-60</chromatic></transpose>", "C", 4, 60, 0, 0, 0, 1},
      {"concert pitch", "", "C", 4, 60, 0, 0, 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    SetUp();
    std::string err;
    TXmlImportData data;
    ASSERT_TRUE(ImportAll(Write("t.xml", TransposedPart(c.Transpose, WrittenNote(c.Step, c.Octave))), &err, &data)) << err;
    ASSERT_EQ(NotesOf(1).size(), 1u);
    EXPECT_EQ(NotesOf(1)[0].Pitch, c.Sounding);
    EXPECT_EQ(TrackWrittenTranspose[1], c.Written);
    EXPECT_EQ(GetBarChange(1).KeySigChange, c.ConcertKey);
    ASSERT_NE(SongChords[0], 0);
    EXPECT_EQ(RootPitchClasses[ChordRoot(SongChords[0])], c.ChordRootClass);
    EXPECT_EQ(data.DroppedItems, c.Dropped);
  }
}

// A B-flat trumpet beside a trombone at concert pitch: the trumpet's part is
// written a tone up in D major with "transpose", the trombone's in C; read
// back, both give the same notes and settings.
TEST_F(MusicXmlTranspose, ExportWritesTheWrittenPartWithTransposeAndReadsBackTheSame) {
  const std::string score =
      "<?xml version=\"1.0\"?><score-partwise version=\"3.0\"><part-list>"
      "<score-part id=\"P1\"><part-name>Trumpet</part-name></score-part>"
      "<score-part id=\"P2\"><part-name>Trombone</part-name></score-part></part-list>"
      "<part id=\"P1\"><measure number=\"1\"><attributes><divisions>1</divisions><key><fifths>2</fifths></key>"
      "<time><beats>4</beats><beat-type>4</beat-type></time>"
      "<transpose><diatonic>-1</diatonic><chromatic>-2</chromatic></transpose></attributes>"
      "<harmony><root><root-step>D</root-step></root><kind>major</kind></harmony>" +
      WrittenNote("D", 5, 2) + WrittenNote("F", 5, 2) +
      "</measure></part><part id=\"P2\"><measure number=\"1\"><attributes><divisions>1</divisions><key><fifths>0</fifths></key>"
      "<time><beats>4</beats><beat-type>4</beat-type></time></attributes>"
      "<harmony><root><root-step>C</root-step></root><kind>major</kind></harmony>" +
      WrittenNote("C", 3) + "</measure></part></score-partwise>";
  // F sharp in the trumpet's D major: the written F is F sharp only with an
  // alter, so the score spells it.
  std::string withSharp = score;
  withSharp.replace(withSharp.find("<step>F</step>"), 14, "<step>F</step><alter>1</alter>");
  std::string err;
  ASSERT_TRUE(ImportAll(Write("band.xml", withSharp), &err)) << err;
  const auto trumpet = NotesOf(1), trombone = NotesOf(2);
  ASSERT_EQ(trumpet.size(), 2u);
  EXPECT_EQ(trumpet[0].Pitch, 72);  // written D5 sounds C5
  EXPECT_EQ(trumpet[1].Pitch, 76);  // written F#5 sounds E5
  EXPECT_EQ(TrackWrittenTranspose[1], 2);
  EXPECT_EQ(TrackWrittenTranspose[2], 0);
  EXPECT_EQ(GetBarChange(1).KeySigChange, 0);  // both parts say C major sounding
  ASSERT_NE(SongChords[0], 0);
  EXPECT_EQ(RootPitchClasses[ChordRoot(SongChords[0])], 0);  // and a C chord

  MusicXmlExportHooks.RenderTrackForMusicXml = &RenderTrackForMusicXmlPlain;
  for (uint8_t& s : MusicxmlExportVars.XmlSaveSelected) s = 0;
  MusicxmlExportVars.XmlSaveSelected[1] = MusicxmlExportVars.XmlSaveSelected[2] = 1;
  for (int t = 1; t <= 2; ++t) SetTrackClefs(t, true, false), SetTrackTabType(t, 0);
  const std::string out = (dir / "out.xml").string();
  ASSERT_TRUE(ExportMusicXML(out));
  EXPECT_EQ(XmllintProblems(out, false), "");
  EXPECT_EQ(XPathTexts(out, "//part[@id='P1']//transpose/chromatic"), std::vector<std::string>{"-2"});
  EXPECT_TRUE(XPathTexts(out, "//part[@id='P2']//transpose").empty());
  EXPECT_EQ(XPathTexts(out, "//part[@id='P1']//key/fifths"), std::vector<std::string>{"2"});
  EXPECT_EQ(XPathTexts(out, "//part[@id='P2']//key/fifths"), std::vector<std::string>{"0"});
  EXPECT_EQ(XPathTexts(out, "//part[@id='P1']//note/pitch/step"), (std::vector<std::string>{"D", "F"}));
  EXPECT_EQ(XPathTexts(out, "//part[@id='P1']//note/pitch/alter"), std::vector<std::string>{"1"});
  EXPECT_EQ(XPathTexts(out, "//part[@id='P1']//note/pitch/octave"), (std::vector<std::string>{"5", "5"}));
  EXPECT_EQ(XPathTexts(out, "//part[@id='P2']//note/pitch/step"), std::vector<std::string>{"C"});
  EXPECT_EQ(XPathTexts(out, "//part[@id='P1']//harmony/root/root-step"), std::vector<std::string>{"D"});
  EXPECT_EQ(XPathTexts(out, "//part[@id='P2']//harmony/root/root-step"), std::vector<std::string>{"C"});

  SetUp();
  ASSERT_TRUE(ImportAll(out, &err)) << err;
  EXPECT_EQ(NotesOf(1), trumpet);
  EXPECT_EQ(NotesOf(2), trombone);
  EXPECT_EQ(TrackWrittenTranspose[1], 2);
  EXPECT_EQ(TrackWrittenTranspose[2], 0);
  EXPECT_EQ(GetBarChange(1).KeySigChange, 0);
  EXPECT_EQ(RootPitchClasses[ChordRoot(SongChords[0])], 0);
}

std::string RunCommand(const std::string& command) {
  std::string out;
  if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

using TOnsets = std::vector<std::pair<double, int>>;  // start in quarter notes, pitch

// The note-ons of each track of a MIDI file, by track number.
std::map<int, TOnsets> MidiOnsets(const std::string& path) {
  const std::string csv = RunCommand("midicsv '" + path + "'");
  std::map<int, TOnsets> out;
  int division = 480;
  std::smatch m;
  if (std::regex_search(csv, m, std::regex(R"(Header, \d+, \d+, (\d+))"))) division = std::stoi(m[1]);
  const std::regex on(R"((\d+), (\d+), Note_on_c, \d+, (\d+), (\d+))");
  for (auto it = std::sregex_iterator(csv.begin(), csv.end(), on); it != std::sregex_iterator(); ++it)
    if (std::stoi((*it)[4]) > 0) out[std::stoi((*it)[1])].emplace_back(std::stod((*it)[2]) / division, std::stoi((*it)[3]));
  for (auto& [track, notes] : out) std::sort(notes.begin(), notes.end());
  return out;
}

TOnsets TrackOnsets(int t) {
  TOnsets out;
  for (const TNote& n : NotesOf(t)) out.emplace_back(double(n.Tick) / Song.TempoVars->PPQ, n.Pitch);
  std::sort(out.begin(), out.end());
  return out;
}

// musescore3 wrote the score as MusicXML, compressed MusicXML and MIDI
// (tests/fixtures/musicxml/make_brassed_up.sh): part k is MIDI track k + 1.
TEST_F(MusicXmlTranspose, BrassBandDemo_PlainAndCompressed_AgreeWithItsMidiNoteForNote) {
  const auto midi = MidiOnsets(FixturePath("brassed_up.mid"));
  ASSERT_EQ(midi.size(), 4u) << "midicsv is part of scripts/setup";
  for (const char* name : {"brassed_up.musicxml", "brassed_up.mxl"}) {
    SCOPED_TRACE(name);
    SetUp();
    std::string err;
    TXmlImportData data;
    ASSERT_TRUE(ImportAll(FixturePath(name), &err, &data)) << err;
    ASSERT_EQ(data.Parts.size(), 4u);
    EXPECT_EQ(TrackNames[1], "B\u266d Trumpet");
    EXPECT_EQ(TrackWrittenTranspose[1], 2);
    for (int t = 2; t <= 4; ++t) EXPECT_EQ(TrackWrittenTranspose[t], 0) << "track " << t;
    for (int k = 1; k <= 4; ++k) {
      ASSERT_TRUE(midi.count(k + 1));
      EXPECT_EQ(TrackOnsets(k), midi.at(k + 1)) << "part " << k;
    }
    // The trumpet's written B-flat major is the band's sounding A-flat major.
    for (int k = 1; k <= 4; ++k) {
      ASSERT_FALSE(data.Parts[k - 1].Keys.empty());
      EXPECT_EQ(data.Parts[k - 1].Keys[0].Fifths, -4) << "part " << k;
    }
    EXPECT_EQ(GetBarChange(1).KeySigChange, -4);
  }
}

// A zip container built by hand, so that each fault can be put in on purpose.
struct TZipEntry {
  std::string Name;
  std::string Data;
  bool Deflate = false;
  uint16_t Flags = 0;
  int Method = -1;           // the method field written (-1: from Deflate)
  int64_t DeclaredSize = -1; // the unpacked size written (-1: the real one)
  bool BadCrc = false;
};

std::string Deflated(const std::string& data) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string BuildZip(const std::vector<TZipEntry>& entries) {
  std::string file, directory;
  auto put = [](std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  for (const TZipEntry& e : entries) {
    const std::string packed = e.Deflate ? Deflated(e.Data) : e.Data;
    const uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(e.Data.data()), static_cast<uInt>(e.Data.size()))) ^
                         (e.BadCrc ? 1u : 0u);
    const uint32_t method = e.Method >= 0 ? static_cast<uint32_t>(e.Method) : (e.Deflate ? 8 : 0);
    const uint32_t size = e.DeclaredSize >= 0 ? static_cast<uint32_t>(e.DeclaredSize) : static_cast<uint32_t>(e.Data.size());
    const uint32_t offset = static_cast<uint32_t>(file.size());
    put(file, 0x04034b50, 4), put(file, 20, 2), put(file, e.Flags, 2), put(file, method, 2), put(file, 0, 4);
    put(file, crc, 4), put(file, static_cast<uint32_t>(packed.size()), 4), put(file, size, 4);
    put(file, static_cast<uint32_t>(e.Name.size()), 2), put(file, 0, 2);
    file += e.Name + packed;
    put(directory, 0x02014b50, 4), put(directory, 20, 2), put(directory, 20, 2), put(directory, e.Flags, 2);
    put(directory, method, 2), put(directory, 0, 4), put(directory, crc, 4);
    put(directory, static_cast<uint32_t>(packed.size()), 4), put(directory, size, 4);
    put(directory, static_cast<uint32_t>(e.Name.size()), 2), put(directory, 0, 2), put(directory, 0, 2);
    put(directory, 0, 2), put(directory, 0, 2), put(directory, 0, 4), put(directory, offset, 4);
    directory += e.Name;
  }
  const uint32_t dirOffset = static_cast<uint32_t>(file.size());
  file += directory;
  put(file, 0x06054b50, 4), put(file, 0, 2), put(file, 0, 2);
  put(file, static_cast<uint32_t>(entries.size()), 2), put(file, static_cast<uint32_t>(entries.size()), 2);
  put(file, static_cast<uint32_t>(directory.size()), 4), put(file, dirOffset, 4), put(file, 0, 2);
  return file;
}

std::string ContainerXml(const std::string& scoreName) {
  return "<?xml version=\"1.0\"?><container><rootfiles><rootfile full-path=\"" + scoreName +
         "\" media-type=\"application/vnd.recordare.musicxml+xml\"/></rootfiles></container>";
}

TEST_F(MusicXmlTranspose, CompressedContainers_DamagedOnesAreRefusedWithTheFileNamed_NothingIsWrittenOut) {
  const std::string score = ReadText(FixturePath("song.xml"));
  std::string err;
  ASSERT_TRUE(ImportAll(FixturePath("song.xml"), &err)) << err;
  const auto melody = NotesOf(1), piano = NotesOf(2);

  // A score named with a path that climbs out of any folder is read from
  // memory all the same, and nothing appears on the disk.
  const std::filesystem::path outside = dir.parent_path() / "escape.xml";
  std::filesystem::remove(outside);
  for (const bool deflate : {false, true}) {
    SCOPED_TRACE(deflate ? "deflated" : "stored");
    SetUp();
    const std::string path =
        Write("good.mxl", BuildZip({{"META-INF/container.xml", ContainerXml("../escape.xml"), deflate},
                                    {"../escape.xml", score, deflate}}));
    ASSERT_TRUE(ImportAll(path, &err)) << err;
    EXPECT_EQ(NotesOf(1), melody);
    EXPECT_EQ(NotesOf(2), piano);
    EXPECT_FALSE(std::filesystem::exists(outside));
  }

  const std::string real = ReadText(FixturePath("brassed_up.mxl"));
  std::string flipped = real;
  flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x55);
  const std::string bomb(4 * 1024 * 1024, 'a');
  struct TCase {
    const char* Name;
    std::string Bytes;
    const char* Reason;
  } cases[] = {
      {"empty", "", "too short"},
      {"plain text", score, "table of contents is missing"},
      {"cut in half", real.substr(0, real.size() / 2), "table of contents is missing"},
      {"a byte changed inside", flipped, "is damaged"},
      {"no container.xml", BuildZip({{"score.xml", score}}), "no META-INF/container.xml"},
      {"container.xml names a missing score", BuildZip({{"META-INF/container.xml", ContainerXml("gone.xml")}, {"score.xml", score}}),
       "\"gone.xml\""},
      {"container.xml names nothing", BuildZip({{"META-INF/container.xml", "<container><rootfiles/></container>"}}), "names no score"},
      {"container.xml not XML", BuildZip({{"META-INF/container.xml", "<container"}}), "META-INF/container.xml cannot be read"},
      {"encrypted", BuildZip({{"META-INF/container.xml", ContainerXml("s.xml")}, {"s.xml", score, false, 1}}), "encrypted"},
      {"unknown packing", BuildZip({{"META-INF/container.xml", ContainerXml("s.xml")}, {"s.xml", score, false, 0, 12}}),
       "packed in a way"},
      {"declared larger than a score may be",
       BuildZip({{"META-INF/container.xml", ContainerXml("s.xml")}, {"s.xml", score, false, 0, -1, int64_t{1} << 31}}), "too large"},
      {"unpacks to more than it declares",
       BuildZip({{"META-INF/container.xml", ContainerXml("s.xml")}, {"s.xml", bomb, true, 0, -1, 1000}}), "is damaged"},
      {"wrong checksum", BuildZip({{"META-INF/container.xml", ContainerXml("s.xml")}, {"s.xml", score, true, 0, -1, -1, true}}),
       "is damaged"},
      {"score is not XML", BuildZip({{"META-INF/container.xml", ContainerXml("s.xml")}, {"s.xml", "<score-partwise"}}), "line"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TXmlImportData data;
    std::string error;
    EXPECT_FALSE(ReadMusicXmlFile(Write("bad.mxl", c.Bytes), data, error));
    EXPECT_NE(error.find("bad.mxl"), std::string::npos) << error;
    EXPECT_NE(error.find(c.Reason), std::string::npos) << error;
  }
  // A container under another name is recognised by its first bytes.
  SetUp();
  ASSERT_TRUE(ImportAll(Write("packed.xml", BuildZip({{"META-INF/container.xml", ContainerXml("s.xml")}, {"s.xml", score, true}})),
                        &err))
      << err;
  EXPECT_EQ(NotesOf(1), melody);
  // A timewise score in a container goes through the stylesheet as a plain one does.
  SetUp();
  ASSERT_TRUE(ImportAll(Write("timewise.mxl", BuildZip({{"META-INF/container.xml", ContainerXml("t.xml")},
                                                        {"t.xml", ReadText(FixturePath("song_timewise.xml")), true}})),
                        &err))
      << err;
  EXPECT_EQ(NotesOf(1), melody);
  EXPECT_EQ(NotesOf(2), piano);
}

}  // namespace
}  // namespace vx::test

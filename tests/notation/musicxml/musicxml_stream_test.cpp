// The streamed read of a score (one measure held at a time) against the read
// of the whole parsed tree: documents whose encoding, entities, namespaces,
// comments and stray elements could make the two parsers differ give the
// same lists; malformed documents fail both ways, the stream's message naming
// the file and the line; a file over the size limit is refused unread.
#include <unistd.h>

#include <sstream>

#include "notation/musicxml/xml_document.h"
#include "tests/notation/musicxml/musicxml_fixture.h"

namespace vx::test {
namespace {

// Everything the reader put in the lists and the part tables, as text.
std::string ListsDump(const TXmlImportData& d) {
  // Two reads count as equal when these texts match. A field that is not printed here cannot make
  // a test fail, so a field added to the lists needs adding here too. The int() casts make
  // byte-sized values print as numbers and not as characters.
  std::ostringstream o;
  o << d.Title << '|' << d.HasTitle << '|' << d.Composer << '|' << d.HasComposer << '|' << d.Copyright << '|'
    << d.HasCopyright << '|' << d.DroppedItems << '|' << d.DroppedParts << "\n";
  for (size_t k = 0; k < d.Parts.size(); ++k) {
    const TXmlPartLists& p = d.Parts[k];
    // The lists count parts from 0, the global tables from 1. As those tables are shared by both
    // reads, the dump has to be taken before the next read resets them.
    const XmlPartInfoRec& info = XmlImport.XmlPartInfo[k + 1];
    o << "part '" << XmlImport.XmlPartName[k + 1] << "' " << int(info.Channel) << ' ' << int(info.Program) << ' '
      << int(info.Volume) << ' ' << info.Pan << " capo " << XmlImport.XmlPartCapo[k + 1] << ' ' << XmlImport.XmlPartTuningOffset[k + 1]
      << " split " << p.HandSplitting << " written " << int(p.WrittenTranspose) << " tuning " << p.Tuning.Found << ' '
      << int(p.Tuning.Type) << "\n";
    for (const XmlNoteItem& n : p.Notes)
      o << " n " << n.Start << ' ' << n.Length << ' ' << int(n.Pitch) << ' ' << int(n.Channel) << ' ' << int(n.Velocity)
        << " '" << n.Text << "' " << int(n.Tie) << int(n.IsDirection) << int(n.IsRehearsal) << int(n.Visible) << ' '
        << int(n.Placement) << "\n";
    for (const XmlHarmonyItem& h : p.Harmonies) {
      o << " h " << h.Start << ' ' << h.Root << ' ' << h.Kind << " '" << h.KindText << "' " << h.Bass << ' '
        << int(h.Shift);
      // Just the first DegreeCount entries are compared; what lies behind them in the arrays has
      // no meaning.
      for (int i = 0; i < h.DegreeCount; ++i) o << ' ' << h.DegreeType[i] << ':' << h.DegreeValue[i];
      o << "\n";
    }
    for (const XmlSymbolItem& s : p.Symbols)
      o << " s " << int(s.Kind) << ' ' << int(s.Staff) << ' ' << s.StartTick << ' ' << s.EndTick << "\n";
    for (const XmlTempoItem& t : p.Tempos) o << " t " << t.Start << ' ' << t.BPM << "\n";
    for (const XmlTimeItem& t : p.Times) o << " m " << t.Start << ' ' << int(t.Beats) << '/' << int(t.BeatType) << "\n";
    for (const XmlKeyItem& k2 : p.Keys) o << " k " << k2.Start << ' ' << int(k2.Fifths) << "\n";
  }
  return o.str();
}

class MusicXmlStream : public MusicXmlTest {
 protected:
  // The read of the whole tree: true with the lists' dump, false with the error.
  static bool TreeRead(const std::string& xml, std::string& out) {
    // Both reads fill the same global part tables. Without the reset, a value one of them failed
    // to set could be left over from the other and hide a difference.
    ResetXmlPartTables(false);
    std::string err;
    // Parsed under the name that StreamRead gives its file, so that messages from the two reads
    // can be compared as they are.
    TXmlDocPtr doc = ParseXmlBytes(xml.data(), xml.size(), "case.xml", err);
    TXmlImportData data;
    // A document that did not parse never reaches the reader. The comma expression stores the
    // error in out and then returns false.
    if (!doc || !ReadMusicXmlDocument(doc.get(), data, err)) return out = err, false;
    out = ListsDump(data);
    return true;
  }
  // The streamed read of the same bytes as a file; a failed read keeps no part.
  bool StreamRead(const std::string& xml, std::string& out) {
    ResetXmlPartTables(false);
    std::string err;
    TXmlImportData data;
    if (!ReadMusicXmlFile(Write("case.xml", xml), data, err)) {
      // An error may come late, after whole parts have been read, and those must be gone again: a
      // caller should not find half a score in the lists.
      EXPECT_TRUE(data.Parts.empty());
      return out = err, false;
    }
    out = ListsDump(data);
    return true;
  }
};

// One measure with something for most of the lists: key, meter, chord, tempo, words, lyric and
// slur. The notes last 2 / 2 and 4 / 2 quarters and so fill the 3/4 bar. The two-byte letter in
// the lyric matters for the encoding cases. There is no newline in the text, and the line numbers
// in the malformed cases count on that.
const std::string kMeasure =
    "<measure number=\"1\"><attributes><divisions>2</divisions><key><fifths>-1</fifths></key><time><beats>3</beats>"
    "<beat-type>4</beat-type></time></attributes><harmony><root><root-step>F</root-step></root><kind text=\"maj7\">"
    "major-seventh</kind></harmony><direction placement=\"above\"><direction-type><words>Slowly</words></direction-type>"
    "<sound tempo=\"66\"/></direction><note><pitch><step>F</step><octave>4</octave></pitch><duration>2</duration>"
    "<lyric><syllabic>begin</syllabic><text>Caf\xC3\xA9</text></lyric><notations><slur type=\"start\"/></notations></note>"
    "<note><pitch><step>A</step><octave>4</octave></pitch><duration>4</duration><notations><slur type=\"stop\"/>"
    "</notations></note></measure>";

TEST_F(MusicXmlStream, AwkwardDocuments_StreamAndTreeGiveTheSameLists) {
  const std::string part = "<part id=\"P1\">" + kMeasure + "</part>";
  // Gives the part a name, channel and program, so that the comparison covers the part tables and
  // not just the lists.
  const std::string list = "<part-list><score-part id=\"P1\"><part-name>Flute</part-name><midi-instrument id=\"I\">"
                           "<midi-channel>3</midi-channel><midi-program>74</midi-program></midi-instrument></score-part></part-list>";
  std::string manyParts = "<score-partwise>";
  // Two parts over the limit of 48, which brings the dropped-part counter into the comparison.
  for (int i = 0; i < 50; ++i) manyParts += "<part id=\"P" + std::to_string(i) + "\">" + kMeasure + "</part>";
  manyParts += "</score-partwise>";
  // The rows hold no expected result: the test asks that the two reads agree, while what a score
  // should turn into is checked by the import tests.
  const struct {
    const char* Name;
    std::string Xml;
  } cases[] = {
      {"plain", "<score-partwise>" + list + part + "</score-partwise>"},
      {"byte order mark and declaration", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise>" + list + part +
                                              "</score-partwise>"},
      {"declared Latin-1, bytes are UTF-8", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><score-partwise>" + list + part +
                                                "</score-partwise>"},
      {"declared UTF-16, bytes are UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><score-partwise>" + part + "</score-partwise>"},
      {"external DTD (not loaded) and entities only it defines",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 3.1 Partwise//EN\" "
       "\"http://www.musicxml.org/dtds/partwise.dtd\">\n<score-partwise><work><work-title>A&nbsp;B</work-title></work>" +
           list + part + "</score-partwise>"},
      {"internal entities kept unexpanded, in text and attributes",
       "<!DOCTYPE s [<!ENTITY e \"vv\"><!ENTITY x \"<words>in</words>\">]><score-partwise><work><work-title>a&e;b&amp;&#65;"
       "</work-title></work><part id=\"Q&e;\"><measure><direction><direction-type>&x;<words>W&e;</words></direction-type>"
       "</direction></measure>" + kMeasure + "</part></score-partwise>"},
      {"namespaces, prefixes and an undeclared prefix",
       "<p:score-partwise xmlns:p=\"urn:x\"><p:part id=\"P1\">" + kMeasure + "</p:part><q:work><work-title>T</work-title>"
       "</q:work></p:score-partwise>"},
      {"CDATA, comments, instructions and text between elements",
       "<score-partwise><!-- c -->text<?pi x?><work><work-title><![CDATA[A<B]]></work-title></work>" + list +
           "<part id=\"P1\"><!-- c -->" + kMeasure + "stray<![CDATA[x]]></part></score-partwise>\n<!-- end -->\n"},
      {"measures outside a part or deeper inside one are not read",
       "<score-partwise><measure>" + kMeasure + "</measure><part id=\"P1\"><group>" + kMeasure + "</group>" + kMeasure +
           "</part><identification>" + kMeasure + "<creator>C</creator></identification></score-partwise>"},
      {"empty parts and a part without measures", "<score-partwise><part id=\"E\"/><part id=\"F\"><print/></part>" + part +
                                                      "</score-partwise>"},
      {"element names in capitals", "<SCORE-PARTWISE><PART ID=\"P1\"><MEASURE><ATTRIBUTES><DIVISIONS>1</DIVISIONS></ATTRIBUTES>"
                                    "<NOTE><PITCH><STEP>A</STEP><OCTAVE>4</OCTAVE></PITCH><DURATION>1</DURATION></NOTE></MEASURE>"
                                    "</PART></SCORE-PARTWISE>"},
      {"past 48 parts", manyParts},
      {"no part at all", "<score-partwise>" + list + "</score-partwise>"},
      {"an empty root", "<score-partwise/>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string tree, stream;
    const bool treeOk = TreeRead(c.Xml, tree);
    const bool streamOk = StreamRead(c.Xml, stream);
    // Agreement is enough here, so a document that both reads refuse would pass this line.
    EXPECT_EQ(streamOk, treeOk);
    // After a failure the strings hold the error messages, so a case that fails both ways must
    // also give the same message.
    EXPECT_EQ(stream, tree);
  }
}

TEST_F(MusicXmlStream, MalformedDocuments_FailBothWays_TheStreamNamesFileAndLine) {
  const std::string part = "<part id=\"P1\">" + kMeasure + "</part>";
  const struct {
    const char* Name;
    std::string Xml;
    int Line;  // the line the stream names (0: any; inside an entity the parser counts the entity's own lines)
  } cases[] = {
      {"Latin-1 bytes", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<score-partwise><work><work-title>Caf\xE9"
                        "</work-title></work>" + part + "</score-partwise>", 2},
      {"an encoding nobody knows", "<?xml version=\"1.0\" encoding=\"no-such-encoding\"?><score-partwise>" + part +
                                       "</score-partwise>", 1},
      {"UTF-16", std::string("\xFF\xFE<\0s\0/\0>\0", 10), 1},
      {"an entity never declared", "<score-partwise>\n" + part + "\n<work><work-title>&nope;</work-title></work></score-partwise>", 3},
      {"an entity the internal subset lacks", "<!DOCTYPE s [<!ENTITY e \"v\">]>\n<score-partwise>\n\n&nope;" + part +
                                                  "</score-partwise>", 4},
      {"an entity whose text is not well formed", "<!DOCTYPE s [<!ENTITY x \"<a>\">]>\n<score-partwise>" + part +
                                                      "\n<work>&x;</work></score-partwise>", 0},
      {"entities that refer to each other", "<!DOCTYPE s [<!ENTITY x \"&y;\"><!ENTITY y \"&x;\">]>\n<score-partwise>" + part +
                                                "<work>&x;</work></score-partwise>", 0},
      {"an attribute twice", "<score-partwise>\n" + part + "\n<part id=\"a\" id=\"b\"/></score-partwise>", 3},
      {"a control character", "<score-partwise>\n\n" + part + "<work>\x01</work></score-partwise>", 3},
      {"a second root", "<score-partwise>" + part + "</score-partwise>\n<again/>", 2},
      {"a tag left open late in the file", "<score-partwise>\n" + part + "\n" + part + "\n<part id=\"x\">\n<measure></part>\n"
                                           "</score-partwise>", 5},
      {"cut short", "<score-partwise>\n" + part + "\n" + part.substr(0, part.size() / 2), 0},
      {"no element", "<!-- nothing -->", 0},
      {"empty", "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string tree, stream;
    // Of the tree read just the failure is checked; its message may differ from the stream's.
    EXPECT_FALSE(TreeRead(c.Xml, tree));
    EXPECT_FALSE(StreamRead(c.Xml, stream));
    // rfind with position 0 looks at the start of the string alone, so the message has to begin
    // with the file's name. This holds for the rows without a fixed line too.
    EXPECT_EQ(stream.rfind("case.xml", 0), 0u) << stream;
    if (c.Line > 0) {
      EXPECT_NE(stream.find("case.xml, line " + std::to_string(c.Line) + ": "), std::string::npos) << stream;
    }
  }
}

TEST_F(MusicXmlStream, FileOverTheLimit_RefusedBeforeAnythingIsRead) {
  // A sparse file: its size is past the limit without its bytes on the disk.
  const std::string path = Write("huge.xml", "<score-partwise>");
  // Extends the file to one byte past the limit, the smallest size that has to be refused. The
  // bytes added read as zeros.
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kMaxXmlFileBytes) + 1), 0);
  TXmlImportData data;
  std::string err;
  EXPECT_FALSE(ReadMusicXmlFile(path, data, err));
  // The exact text matters: the content is an unclosed tag followed by zeros, so a read that had
  // started would have ended in a parser message with a line number instead.
  EXPECT_EQ(err, "huge.xml: the file is too large to be a score.");
  EXPECT_FALSE(ReadMusicXmlFile((dir / "missing.xml").string(), data, err));
  EXPECT_EQ(err, "missing.xml: the file cannot be read.");
  // A directory exists but has no content to read as a file. Here just the reason is looked for,
  // not the name in front of it.
  EXPECT_FALSE(ReadMusicXmlFile(dir.string(), data, err));
  EXPECT_NE(err.find("cannot be read"), std::string::npos) << err;
}

}  // namespace
}  // namespace vx::test

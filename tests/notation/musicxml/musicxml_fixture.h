#pragma once
// MusicXML tests: a fresh song (the song-file fixture) at 480 per quarter
// note, scores written as files of the test's folder, the song's notes in a
// comparable form, and xmllint validation against the MusicXML schema and
// DTD kept in the shared data folder (no network).
#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/tension_map.h"
#include "engine/vxseq32.h"
#include "notation/engine/musicxml_capture.h"
#include "notation/engine/notation_settings.h"
#include "notation/musicxml/musicxml_export.h"
#include "notation/musicxml/musicxml_import.h"
#include "settings/ini_variables.h"
#include "song/track_settings.h"
#include "tests/songfiles/seq_fixture.h"
#include "vx_test_paths.h"

namespace vx::test {

struct TNote {
  int32_t Tick;
  uint8_t Status, Pitch, Vel;
  uint16_t Dur;
  bool operator==(const TNote&) const = default;
};

inline std::vector<TNote> NotesOf(int t) {
  std::vector<TNote> out;
  for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
    if ((e->EventType & 0xF0) == 0x90) out.push_back({e->TimeStamp, e->EventType, e->ByteB, e->ByteC, e->Dur});
  return out;
}

// The notes ordered by time and pitch (events of one time may come in either order).
inline std::vector<TNote> SortedNotesOf(int t) {
  std::vector<TNote> n = NotesOf(t);
  std::sort(n.begin(), n.end(), [](const TNote& a, const TNote& b) { return std::tie(a.Tick, a.Pitch) < std::tie(b.Tick, b.Pitch); });
  return n;
}

inline std::vector<std::string> TextsOf(int t) {
  std::vector<std::string> out;
  for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
    if (e->EventType == kTextEventType) {
      const char* s = GetPoolText(e->Dur);
      out.push_back(std::to_string(e->TimeStamp) + ":" + (s ? s : ""));
    }
  return out;
}

// Controllers 89 and 90 of a track as "tick:controller=value".
inline std::vector<std::string> SymbolsOf(int t) {
  std::vector<std::string> out;
  for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
    if ((e->EventType & 0xF0) == 0xB0 && (e->ByteB == 89 || e->ByteB == 90))
      out.push_back(std::to_string(e->TimeStamp) + ":" + std::to_string(e->ByteB) + "=" + std::to_string(e->ByteC));
  return out;
}

// The texts an XPath finds in a file (parsed without any DTD or network).
inline std::vector<std::string> XPathTexts(const std::string& path, const std::string& expr) {
  std::vector<std::string> out;
  xmlDoc* doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET);
  if (!doc) return out;
  xmlXPathContext* ctx = xmlXPathNewContext(doc);
  xmlXPathObject* r = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expr.c_str()), ctx);
  if (r && r->nodesetval)
    for (int i = 0; i < r->nodesetval->nodeNr; ++i) {
      xmlChar* s = xmlNodeGetContent(r->nodesetval->nodeTab[i]);
      out.emplace_back(s ? reinterpret_cast<const char*>(s) : "");
      xmlFree(s);
    }
  xmlXPathFreeObject(r);
  xmlXPathFreeContext(ctx);
  xmlFreeDoc(doc);
  return out;
}

inline std::string FixturePath(const std::string& name) { return std::string(VX_FIXTURES_DIR) + "/musicxml/" + name; }
inline std::string SchemaFolder() { return "/work/shared/data/musicxml/"; }

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// xmllint's verdict on a file: empty when valid, else what it said.
inline std::string XmllintProblems(const std::string& path, bool dtd) {
  const std::string log = path + (dtd ? ".dtd.log" : ".xsd.log");
  const std::string cmd = "XML_CATALOG_FILES=" + SchemaFolder() + "catalog.xml xmllint --noout --nonet " +
                          (dtd ? std::string("--valid ") : "--schema " + SchemaFolder() + "musicxml.xsd ") + "'" + path +
                          "' >'" + log + "' 2>&1";
  const int rc = std::system(cmd.c_str());
  return rc == 0 ? std::string() : ReadText(log);
}

class MusicXmlTest : public SeqTest {
 protected:
  void SetUp() override {
    SeqTest::SetUp();
    ASSERT_TRUE(AllocTensionMap());
    InitDLLTensionMap(TensionMap);
    dir = std::filesystem::temp_directory_path() /
          ("vx_musicxml_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    XmlImport.XmlLoadNotes = XmlImport.XmlLoadChords = XmlImport.XmlLoadTextEvents = XmlImport.XmlLoadSymbols = XmlImport.XmlLoadLyrics = 1;
    MusicxmlExportVars.XmlSaveNotes = MusicxmlExportVars.XmlSaveChords = MusicxmlExportVars.XmlSaveLyrics = MusicxmlExportVars.XmlSaveTextEvents = XmlCaptureVars.XmlSaveSymbols = 1;
    MusicxmlExportVars.XmlLyricsAsText = MusicxmlExportVars.XmlTabAsTwoParts = 0;
    HandSplitting = 0;
    Song.TrackVars->CurrentTrack = 1;
    ClearXmlCapture();
    std::fill(std::begin(TrackWrittenTranspose), std::end(TrackWrittenTranspose), int8_t{0});
  }
  void TearDown() override {
    std::fill(std::begin(TrackWrittenTranspose), std::end(TrackWrittenTranspose), int8_t{0});
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    MusicXmlImportHooks = TMusicXmlImportHooks{};
    MusicXmlExportHooks = TMusicXmlExportHooks{};
  }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // Reads a file and applies every part to its own track; false with the error.
  bool ImportAll(const std::string& path, std::string* error = nullptr, TXmlImportData* out = nullptr) {
    ResetXmlPartTables(false);
    TXmlImportData data;
    std::string err;
    if (!ReadMusicXmlFile(path, data, err)) {
      if (error) *error = err;
      return false;
    }
    for (size_t k = 1; k <= data.Parts.size(); ++k) XmlImport.XmlPartLoad[k] = 1;
    ApplyMusicXmlImport(data);
    if (out) *out = data;
    return true;
  }
  // A one-part partwise score around the given measures.
  static std::string OnePart(const std::string& measures, const std::string& partList = "") {
    return "<?xml version=\"1.0\"?><score-partwise version=\"3.0\"><part-list>" +
           (partList.empty() ? std::string("<score-part id=\"P1\"><part-name>One</part-name></score-part>") : partList) +
           "</part-list><part id=\"P1\">" + measures + "</part></score-partwise>";
  }
  std::filesystem::path dir;
};

}  // namespace vx::test

// Real scores read the same as they always have: musescore3's five demo
// scores (compressed, as musescore3 wrote them, and unpacked into plain
// files), the brass band fixture plain and compressed, and the hand-written
// song with its timewise twin are imported and the song they make is dumped
// to text: every event of every track, track settings, tempo and meter maps,
// keys, chords and what was dropped. Each dump is compared with the one kept
// in tests/fixtures/musicxml/imported/ (VXW_REMAKE_GOLDENS=1 writes them
// again; review the difference before committing).
#include <cstdlib>
#include <sstream>

#include "song/meter_map.h"
#include "song/tempo_map.h"
#include "song/text_pool.h"
#include "settings/main_options.h"
#include "song/bar_changes.h"
#include "song/mixer_table.h"
#include "song/song_chords.h"
#include "notation/musicxml/mxl_container.h"
#include "tests/notation/musicxml/musicxml_fixture.h"

namespace vx::test {
namespace {

std::string SongDump(const TXmlImportData& data) {
  std::ostringstream out;
  out << "title " << SongTitle << "\ncomposer " << SongComposer << "\ncopyright " << SongCopyright << "\n";
  out << "parts " << data.Parts.size() << " dropped items " << data.DroppedItems << " dropped parts "
      << data.DroppedParts << "\n";
  for (size_t k = 0; k < data.Parts.size(); ++k) {
    const TXmlPartLists& p = data.Parts[k];
    out << "part " << k + 1 << ": notes " << p.Notes.size() << " harmonies " << p.Harmonies.size() << " symbols "
        << p.Symbols.size() << " tempos " << p.Tempos.size() << " times " << p.Times.size() << " keys "
        << p.Keys.size() << " written " << int(p.WrittenTranspose) << " capo " << XmlImport.XmlPartCapo[k + 1]
        << " tuning offset " << XmlImport.XmlPartTuningOffset[k + 1] << "\n";
  }
  out << "hand splitting " << int(HandSplitting) << " tuning " << int(MainOptions.GetByte(MainOpt::GuitarTuningType))
      << " capo " << int(MainOptions.GetShortInt(MainOpt::GuitarCapoFret)) << "\n";
  for (int t = 1; t <= kSongTrackCount; ++t) {
    if (!Song.TrackEventHeads[t] && TrackNames[t].empty()) continue;
    out << "track " << t << " '" << TrackNames[t] << "' channel " << int(Song.TrackVars->Channel[t]) << " patch "
        << int(Song.TrackVars->Patch[t]) << " volume " << int(Song.MixerTable.Volume[t]) << " pan " << int(Song.MixerTable.Pan[t])
        << " play " << int(Song.TrackVars->PlayState[t]) << " type " << int(Song.TrackVars->TrackType[t]) << " written "
        << int(TrackWrittenTranspose[t]) << "\n";
    for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next) {
      out << ' ' << e->TimeStamp << ' ' << int(e->EventType) << ' ' << int(e->ByteB) << ' ' << int(e->ByteC) << ' '
          << e->Dur;
      if (e->EventType == kTextEventType) {
        const char* s = GetPoolText(e->Dur);
        out << " \"" << (s ? s : "") << '"';
      }
      out << "\n";
    }
  }
  for (TempoRec* r = TempoHead; r; r = r->next) out << "tempo " << r->Time << ' ' << r->Tempo << "\n";
  for (MeterRec* m = MeterHead; m; m = m->next)
    out << "meter " << m->Measure << ' ' << m->Time << ' ' << int(m->Numerator) << '/' << int(m->Denominator) << "\n";
  for (int32_t bar = 1; bar <= SongLastMeasure(); ++bar) {
    const int key = GetBarChange(bar).KeySigChange;
    if (key >= -7 && key <= 7) out << "key " << bar << ' ' << key << "\n";
  }
  for (int32_t s = 0; s < kChordSlotCount; ++s)
    if (SongChords[s]) out << "chord " << s << ' ' << SongChords[s] << "\n";
  out << "last chord slot " << LastChordSlot << "\n";
  return out.str();
}

class MusicXmlImportGolden : public MusicXmlTest {
 protected:
  // Imports a file and compares its dump with the golden one (or writes it).
  void Check(const std::string& path, const std::string& golden) {
    SCOPED_TRACE(path);
    SetUp();
    TXmlImportData data;
    std::string err;
    ASSERT_TRUE(ImportAll(path, &err, &data)) << err;
    const std::string dump = SongDump(data);
    const std::string goldenPath = FixturePath("imported/" + golden + ".txt");
    if (std::getenv("VXW_REMAKE_GOLDENS")) {
      std::filesystem::create_directories(std::filesystem::path(goldenPath).parent_path());
      std::ofstream(goldenPath, std::ios::binary) << dump;
      return;
    }
    ASSERT_TRUE(std::filesystem::exists(goldenPath)) << goldenPath;
    const std::string want = ReadText(goldenPath);
    if (dump == want) return;
    // The first line that differs, rather than two whole dumps.
    std::istringstream a(dump), b(want);
    std::string la, lb;
    int line = 0;
    while (true) {
      ++line;
      const bool ga = static_cast<bool>(std::getline(a, la)), gb = static_cast<bool>(std::getline(b, lb));
      if (!ga || !gb || la != lb) {
        ADD_FAILURE() << golden << " line " << line << ": got \"" << (ga ? la : "<end>") << "\", want \""
                      << (gb ? lb : "<end>") << "\"";
        return;
      }
    }
  }
};

TEST_F(MusicXmlImportGolden, DemoScores_CompressedAndPlain_GiveTheSongTheyAlwaysGave) {
  for (const char* name : {"Brassed_Up", "Dynamic_Strings", "Fugue_1", "Reunion", "Unclaimed_Gift"}) {
    const std::string mxl = FixturePath(std::string("demos/") + name + ".mxl");
    Check(mxl, name);
    // The same score as a plain file.
    std::vector<uint8_t> score;
    std::string inner, err;
    ASSERT_TRUE(ReadMxlScore(mxl, score, inner, err)) << err;
    Check(Write(std::string(name) + ".musicxml", std::string(score.begin(), score.end())), name);
  }
}

TEST_F(MusicXmlImportGolden, Fixtures_GiveTheSongTheyAlwaysGave) {
  Check(FixturePath("brassed_up.musicxml"), "brassed_up");
  Check(FixturePath("brassed_up.mxl"), "brassed_up_mxl");
  Check(FixturePath("song.xml"), "song");
  Check(FixturePath("song_timewise.xml"), "song_timewise");
}

}  // namespace
}  // namespace vx::test

// Feeds arbitrary bytes to the MusicXML importer as the program reads a score:
// the file streamed (a zip container unpacked first, a timewise score sent
// through the stylesheet), every part read into the working lists, and every
// part applied to the song (the parts the load dialog would offer, all chosen).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_files.h"

#include "core/song_texts.h"
#include "core/tension_map.h"
#include "notation/musicxml/musicxml_import.h"
#include "song/bar_changes.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "song/song_chords.h"
#include "song/tempo_map.h"
#include "song/text_pool.h"
#include "song/wave_event.h"
#include "tests/support/error_box_stub.h"

using namespace vx;

namespace {

void FreshSong() {
  ResetEventLists();
  ClearTextPool();
  Song.TempoVars->PPQ = 480;
  ResetTempoMap();
  ResetMeterMap();
  ClearSongChordArrays();
  ClearBarChanges();
  ResetSongTexts();
  InitMixerTable();
  for (int s = 1; s <= kTrackSlotCount; ++s) Song.TrackVars->TrackType[s] = 1;
}

const std::string& ScorePath() {
  static const std::string path = vx_fuzz::FuzzHome() + "score.xml";
  return path;
}

bool Init() {
  ScorePath();  // the private home is set before any program folder is asked for
  if (!AllocateSharedRecords() || !InitTempoMap() || !InitMeterMap() || !InitTextPool() || !AllocTensionMap())
    std::abort();
  SetErrorBoxHook([](const std::string&, const std::string&) {});
  FreshSong();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Init();
  (void)ready;
  if (!vx_fuzz::WriteFuzzFile(ScorePath(), data, size)) return 0;
  std::string error;
  FreshSong();
  ResetXmlPartTables(false);
  TXmlImportData parts;
  if (ReadMusicXmlFile(ScorePath(), parts, error)) {
    for (size_t k = 1; k <= parts.Parts.size(); ++k) XmlImport.XmlPartLoad[k] = 1;
    ApplyMusicXmlImport(parts);
  }
  FreshSong();
  return 0;
}

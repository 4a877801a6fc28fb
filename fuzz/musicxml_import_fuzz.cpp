// Feeds arbitrary bytes to the MusicXML importer: the safe parse, the reading
// of every part into the working lists, and the applying of every part to
// the song (the parts the load dialog would offer, all chosen).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/error_box_hook.h"
#include "core/event_list.h"
#include "core/meter_map.h"
#include "core/shared_globals.h"
#include "core/song_texts.h"
#include "core/tempo_map.h"
#include "core/tension_map.h"
#include "core/text_pool.h"
#include "notation/musicxml/musicxml_import.h"
#include "notation/musicxml/xml_document.h"
#include "song/bar_changes.h"
#include "song/mixer_table.h"
#include "song/song_chords.h"
#include "song/wave_event.h"

using namespace vx;

namespace {

void FreshSong() {
  ResetEventLists();
  ClearTextPool();
  TempoVars->PPQ = 480;
  ResetTempoMap();
  ResetMeterMap();
  ClearSongChordArrays();
  ClearBarChanges();
  ResetSongTexts();
  InitMixerTable();
  for (int s = 1; s <= kTrackSlotCount; ++s) TrackVars->TrackType[s] = 1;
}

bool Init() {
  if (!AllocateSharedRecords() || !InitTempoMap() || !InitMeterMap() || !InitTextPool() || !AllocTensionMap())
    std::abort();
  InstallWaveEventHooks();
  SetErrorBoxHook([](const std::string&, const std::string&) {});
  FreshSong();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Init();
  (void)ready;
  std::string error;
  TXmlDocPtr doc = ParseXmlBytes(reinterpret_cast<const char*>(data), size, "fuzz.xml", error);
  if (!doc) return 0;
  FreshSong();
  ResetXmlPartTables(false);
  TXmlImportData parts;
  if (ReadMusicXmlDocument(doc.get(), parts, error)) {
    for (size_t k = 1; k <= parts.Parts.size(); ++k) XmlPartLoad[k] = 1;
    ApplyMusicXmlImport(parts);
  }
  FreshSong();
  return 0;
}

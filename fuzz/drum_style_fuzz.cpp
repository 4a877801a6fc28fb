// Arbitrary text as an audio drum style's description (NAME_TEMPO_STYLE.TXT)
// read in place of the current style; a description that reads plans the
// drum bars of a 24-bar song with part markers, an ending and a count-in.
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz_files.h"
#include "fuzz_song.h"

#include "editing/drums/styles/drum_plan.h"
#include "editing/drums/styles/drum_style.h"
#include "accompaniment/generator_options.h"
#include "settings/main_options.h"
#include "song/song_chords.h"

using namespace vx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TAudioDrumOptions options;
  static const std::string path = [] {
    const std::string drums = vx_fuzz::FuzzHome() + "Drums/";
    std::filesystem::create_directories(drums + "Fuzz");
    SetGenOptText(TGeneratorOption::DrumsFolder, drums);
    SetGenOptText(TGeneratorOption::GeneratorFolder, vx_fuzz::FuzzHome());
    options.Enabled = true;
    DrumPlanVars.AudioDrumOptions = &options;
    return drums + "Fuzz/FUZZ_100_STYLE.TXT";
  }();
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  if (!vx_fuzz::WriteFuzzFile(path, data + 1, size - 1)) return 0;
  vx_fuzz::FreshSong(480);
  ClearSongChordArrays();
  MainOptions.SetBool(MainOpt::StraightFeel, flags & 1);
  MainOptions.SetBool(MainOpt::DrumEnding, flags & 2);
  MainOptions.SetBool(MainOpt::DrumLeadInBars, flags & 4);
  MainOptions.SetBool(MainOpt::SimpleDrumsAllSongs, flags & 8);
  if (!ReadDrumStyleFile(path)) return 0;
  SeedAudioDrumRandom(flags);
  DrumPlanVars.LeadInBarOffset = (flags >> 4) % 3;
  for (int bar : {1, 9, 17}) PartMarkers[size_t(bar - 1)] = static_cast<uint8_t>(1 + bar % 2);
  UpdateLastPartMarkerBar(kPartMarkerCount - 1);
  DrumPlanVars.DrumBarCount = 24;
  DrumPlanVars.LastPlannedBar = (flags & 2) ? 22 : 24;
  PlanDrumBars(nullptr);
  ClearSongChordArrays();
  return 0;
}

// The accompaniment program's list files over arbitrary bytes, the first byte
// choosing which: the band-style list (each line parsed and its style looked
// up), the style-patch table behind that lookup, and an instrument preset's
// description and sample list. (The preset itself is a plug-in group record,
// read by the plug-in state target.)
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_files.h"

#include "accompaniment/generator_bridge.h"
#include "accompaniment/generator_options.h"
#include "accompaniment/instrument_presets.h"
#include "accompaniment/style_list.h"

using namespace vx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string hn = [] {
    const std::string h = vx_fuzz::FuzzHome() + "HN/";
    std::filesystem::create_directories(h + "STYLES");
    std::filesystem::create_directories(h + "Drums/Rock");
    std::filesystem::create_directories(h + "DX Settings");
    GenBridge.HNFolder = h;
    SetGenOptText(TGeneratorOption::GeneratorFolder, h);
    SetGenOptText(TGeneratorOption::DrumsFolder, h + "Drums/");
    for (const char* s : {"STYLES/BRISKSTD.STY", "SWING.STY", "STYLES/WALTZ.STY"})
      vx_fuzz::WriteFuzzFile(h + s, reinterpret_cast<const uint8_t*>("x"), 1);
    return h;
  }();
  if (size < 1) return 0;
  const uint8_t kind = data[0] % 4;
  ++data;
  --size;
  if (kind == 0 || kind == 1) {
    static const char kList[] = "$$Pop\nBRISKSTD$Brisk Pop\nSWING$Swing\n$$END\nWALTZ$Waltz\nMISSING$Gone\n";
    const std::string list = hn + "Vivosets.txt", table = hn + "STYLES/StylePatches.bin";
    std::filesystem::remove(table);
    if (kind == 0) {
      if (!vx_fuzz::WriteFuzzFile(list, data, size)) return 0;
    } else if (!vx_fuzz::WriteFuzzFile(list, reinterpret_cast<const uint8_t*>(kList), sizeof kList - 1) ||
               !vx_fuzz::WriteFuzzFile(table, data, size)) {
      return 0;
    }
    ResetStylePatchTable();
    LoadStyleList(0, true);
    for (const std::string& line : StyleListVars.StyleList) {
      const TStyleLine l = ParseStyleLine(line);
      if (l.Kind == TStyleLineKind::Style) (void)StyleAvailable(l.StyleFile, vx_fuzz::FuzzHome());
    }
  } else {
    const std::string preset = hn + "DX Settings/ORRERY 12 Strings.tgs";
    const std::string companion = kind == 2 ? hn + "DX Settings/ORRERY 12 Strings.txt"
                                            : hn + "DX Settings/ORRERY 12 Strings info.txt";
    if (!vx_fuzz::WriteFuzzFile(companion, data, size)) return 0;
    if (kind == 2) (void)ReadPresetDescription(preset);
    else (void)MissingPresetSamples(preset, hn);
    std::filesystem::remove(companion);
  }
  return 0;
}

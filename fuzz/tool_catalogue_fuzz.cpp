// Arbitrary text as an outside tool's catalogue file ("P^*.INI"), loaded as
// the start-up loads the folder, in English and in another language.
#include <cstdint>
#include <string>

#include "fuzz_files.h"

#include "editing/audio_tools/tool_catalogue.h"

using namespace vx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = vx_fuzz::FuzzHome();
  if (size < 1) return 0;
  const uint8_t language = data[0] & 1 ? 0 : 3;
  if (!vx_fuzz::WriteFuzzFile(folder + (language ? "P^FUZZ.INC" : "P^FUZZ.INI"), data + 1, size - 1)) return 0;
  LoadToolCatalogue(folder, language);
  for (const TToolEntry& t : ToolCatalogueVars.ToolCatalogue) (void)ToolVariantName(t.ExePath);
  return 0;
}

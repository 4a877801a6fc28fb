// Arbitrary bytes as the chord short-form file KVSHORTC.TXT: the table keeps
// to its slots and its texts to their length.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/chord_aliases.h"
#include "core/folders.h"
#include "fuzz_files.h"
#include "platform/paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    vx_fuzz::FuzzHome();
    vx::InitFolders();
    return vx::ProgramFolderPath() + "KVSHORTC.TXT";
  }();
  if (!vx_fuzz::WriteFuzzFile(path, data, size)) return 0;
  vx::LoadChordAliases();
  const vx::TChordAliasTable& t = vx::ChordAliases;
  if (t.Count < 0 || t.Count > vx::kChordAliasSlots) std::abort();
  for (int i = 0; i < vx::kChordAliasSlots; ++i)
    if (t.Typed[i].size() > vx::kChordAliasChars || t.Meaning[i].size() > vx::kChordAliasChars) std::abort();
  return 0;
}

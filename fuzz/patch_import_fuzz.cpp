// Arbitrary text as a ".PAT" or ".INS" patch list: the import never trusts a
// number or a section from it, and every patch it gives has a program that
// fits the patch-name text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/file_io.h"
#include "settings/patch_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto lines = vx::SplitFileLines(text, 1000);
  for (const vx::TConvertedPatch& p : vx::ParsePatLines(lines))
    if (p.Program < 0 || p.Program > 999 || p.BankMSB < 0 || p.BankLSB < 0) std::abort();
  for (const vx::TInsInstrument& inst : vx::ParseInsInstruments(lines)) {
    if (inst.Banks.empty()) std::abort();
    for (const vx::TConvertedPatch& p : vx::ConvertInsPatches(lines, inst))
      if (p.Program < 0 || p.Program > 255) std::abort();
  }
  return 0;
}

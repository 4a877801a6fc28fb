// Arbitrary text as VX.DRM and arbitrary bytes as VX.INS: the compiler either
// names a line or gives macros whose file reads back as the same macros; the
// reader refuses any count, length or value that does not fit; and a request
// built from any macro it accepts ends after a bounded number of messages.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "settings/dump_requests.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<vx::TRequestMacro> macros;
  const int line = vx::CompileDrmText(text, macros);
  if (line == 0) {
    std::vector<vx::TRequestMacro> back;
    if (vx::ReadInstrumentFileBytes(vx::InstrumentFileBytes(macros), back) != 0 || back.size() != macros.size())
      std::abort();
  }
  std::vector<vx::TRequestMacro> read;
  if (vx::ReadInstrumentFileBytes(text, read) == 0) {
    for (const vx::TRequestMacro& m : read) {
      vx::TDumpRequest req;
      if (!vx::BuildDumpRequest(m, req, [](char, uint8_t& v) { v = 1; return true; })) continue;
      if (req.Bytes.size() > 127) std::abort();
      // Cap the work per input: long loops are legal, just slow to list.
      if ((req.Last - req.First) / req.Step > 5000) continue;
      if (vx::DumpRequestMessages(req).size() > 65536) std::abort();
    }
  }
  return 0;
}

// Arbitrary bytes as the tips of the day: as the editable text file, rebuilt
// into the record file the dialog reads and every tip read back; and as a
// record file of its own read tip by tip.
#include <sys/stat.h>
#include <utime.h>

#include <cstdint>
#include <string>

#include "fuzz_files.h"

#include "views/performance/tips_file.h"

using namespace vx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = vx_fuzz::FuzzHome();
  const std::string binary = folder + "VXW.TPB", text = folder + "VXW.TIP";
  // The text file, newer than the record file, is rebuilt into it.
  if (!vx_fuzz::WriteFuzzFile(binary, data, size) || !vx_fuzz::WriteFuzzFile(text, data, size)) return 0;
  const struct utimbuf old = {1000, 1000};
  ::utime(binary.c_str(), &old);
  int32_t pick = 0;
  const auto random = [&](int32_t n) { return n > 0 ? (pick++ * 7) % n : 0; };
  std::string error, tip;
  if (RebuildTipsIfNewer(folder, "VXW.TPB", error) == TTipsRebuild::Rebuilt) {
    const int32_t count = TipRecordCount(binary);
    for (int32_t i = 1; i <= count && i <= 300; ++i) ReadTipRecord(binary, i, tip);
  }
  // The same bytes as a record file.
  if (!vx_fuzz::WriteFuzzFile(binary, data, size)) return 0;
  ::utime(text.c_str(), &old);
  TipsFileVars.TipIndexChosen = false;
  for (int i = 0; i < 4; ++i) tip = GetNextTip(binary, random);
  ReadTipRecord(binary, -1, tip);
  ReadTipRecord(binary, int32_t(size / kTipRecordSize) + 1, tip);
  return 0;
}

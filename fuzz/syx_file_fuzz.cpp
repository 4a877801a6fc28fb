// Arbitrary bytes as a ".SYX" file loaded into a sysex bank, as the librarian
// and the sysex event dialog load one: a file they take is stored in the
// bank's file and reads back unchanged, and shows as text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/folders.h"
#include "fuzz_files.h"
#include "platform/file_io.h"
#include "settings/song_file_settings.h"
#include "settings/sysex_data.h"
#include "settings/sysex_librarian.h"
#include "tests/support/error_box_stub.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    vx_fuzz::FuzzHome();
    vx::InitFolders();
    vx::SetErrorBoxHook([](const std::string&, const std::string&) {});
    return vx_fuzz::FuzzHome() + "in.SYX";
  }();
  if (!vx_fuzz::WriteFuzzFile(path, data, size)) return 0;
  std::string text;
  const vx::TFileRead r = vx::ReadWholeFile(path, text, static_cast<size_t>(vx::kMaxSysexPayload));
  if (!r.Opened || r.Error || r.TooLarge || text.empty() || static_cast<uint8_t>(text[0]) != 0xF0) return 0;
  const std::vector<uint8_t> bytes(text.begin(), text.end());
  const int slot = 1 + static_cast<int>(size % vx::kSysexBankCount);
  if (vx::WriteSysexBank(slot, bytes) != 0) return 0;
  std::vector<uint8_t> back;
  if (!vx::ReadSysexBank(slot, back) || back != bytes || vx::SongFileVars.SysexBanks[slot].Size != static_cast<int32_t>(size))
    std::abort();
  vx::SysexToHexText(back, true, true);
  vx::ClearSysexBank(slot);
  return 0;
}

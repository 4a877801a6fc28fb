// Arbitrary bytes as the patch-name text Patches.INI, compiled into the cache
// and loaded (first byte even), or as the cache PATCHES.BIN itself (odd). The
// lists loaded stay within their limits.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/folders.h"
#include "fuzz_files.h"
#include "settings/patch_names.h"
#include "tests/support/error_box_stub.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    vx_fuzz::FuzzHome();
    vx::InitFolders();
    vx::SetErrorBoxHook([](const std::string&, const std::string&) {});
    return true;
  }();
  (void)ready;
  if (size < 1) return 0;
  const std::string cache = vx::PatchCacheFileName();
  if (data[0] & 1) {
    if (!vx_fuzz::WriteFuzzFile(cache, data + 1, size - 1)) return 0;
  } else {
    const std::string text = vx::SettingsFolder + "fuzz_patches.txt";
    if (!vx_fuzz::WriteFuzzFile(text, data + 1, size - 1)) return 0;
    if (!vx::CompilePatchText(text, cache)) return 0;
  }
  vx::LoadPatchNameCache();
  if (vx::PatchNameVars.PatchListCount > vx::kMaxPatchLists) std::abort();
  for (int i = 1; i <= vx::PatchNameVars.PatchListCount; ++i) {
    const vx::TPatchList& l = vx::PatchNameVars.PatchLists[static_cast<size_t>(i)];
    if (l.Last > vx::kMaxPatchPosition) std::abort();
    if (l.Base != vx::kEmptyPatchListBase && l.Entries.size() <= l.Last) std::abort();
    vx::AddRecentPatch(static_cast<uint8_t>(i), l.Last);
  }
  vx::ChooseStartupPatchList();
  vx::RecentPatchEntries();
  vx::ClearPatchLists();
  return 0;
}

#pragma once
// Patch-name lists: names of MIDI program numbers, per bank, one list per
// instrument. The user edits "Patches.INI" in the settings folder; it is
// compiled into the cache "PATCHES.BIN" whenever the text is newer, and the
// cache is loaded at start-up.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vx {

constexpr int kMaxPatchLists = 200;
constexpr int kMaxPatchPosition = 2000;
constexpr int kMaxRecentPatches = 20;
constexpr size_t kPatchNameChars = 32;
constexpr uint8_t kEmptyPatchListBase = 129;  // a list without patch lines
constexpr uint32_t kPatchCacheHeaderSize = 37;
extern const char kPatchCacheMagic[11];  // "PatchesBI2"

struct TPatchEntry {
  uint8_t Program = 0;  // 0..127, sent as the program change
  uint8_t BankMSB = 0;  // controller 0
  uint8_t BankLSB = 0;  // controller 32
  std::string Name;
};

struct TPatchList {
  std::string Name;
  uint16_t Last = 0;                      // highest entry position in use
  uint8_t Base = kEmptyPatchListBase;     // first position in use and display base (0 or 1)
  std::vector<TPatchEntry> Entries;       // positions 0..Last; below Base unused
};

struct TRecentPatch {
  uint8_t List = 0;   // from 1
  int32_t Entry = 0;  // position Base..Last in that list
};

struct TPatchNameState {
  // Lists 1..PatchListCount (element 0 unused).
  std::array<TPatchList, kMaxPatchLists + 1> PatchLists{};
  uint8_t PatchListCount = 0;
  // The list each track 1..48 uses; 0 = the default list.
  std::array<uint8_t, 49> TrackPatchList{};
  bool AlwaysShowBank0Names = true;
  // Most recent first; elements 1..RecentPatchCount.
  std::array<TRecentPatch, kMaxRecentPatches + 1> RecentPatches{};
  uint8_t RecentPatchCount = 0;
  // The instrument chosen for the song (0 = none): the first list named
  // "General MIDI", chosen at start-up; the Master Tune dialog names its
  // test patches from it.
  uint8_t SongPatchList = 0;
};
extern TPatchNameState PatchNameVars;

// File names in the settings folder (a language letter follows "Patches" /
// "PATCHES" when a translated text exists). Existing files are found without
// regard to case.
std::string PatchTextFileName();
std::string PatchCacheFileName();
std::string PatchBackupFileName();

// Compiles the text into the cache when the cache is missing or older and
// confirms the conversion in a box (on a first start too).
void LoadPatchNameFile();
// Compiles one text file into a cache file; false after the failure was
// reported (syntax errors give their line number). The output stays behind
// on failure, as the compiler's own scratch file.
bool CompilePatchText(const std::string& textPath, const std::string& outPath);
// Reads the cache into PatchLists (every earlier list is forgotten).
void LoadPatchNameCache();
// Puts (list, entry) at the front of RecentPatches.
void AddRecentPatch(uint8_t list, int32_t entry);
// The recent patches oldest first, as (list, entry).
std::vector<std::pair<int, int>> RecentPatchEntries();
// The name of a list (from 1); empty when there is no such list.
std::string PatchListName(int index);
// Index of the first loaded list of that exact name; 0 when none.
int FindPatchListByName(const std::string& name);
// Start-up after the cache is loaded: the first list named "General MIDI"
// becomes the song's and, when none is set yet, the default list.
void ChooseStartupPatchList();
// Start-up after the settings file: a first recent patch when there is none.
void SeedRecentPatches();
// Lets the settings file read and write the patch settings through these lists.
void InstallPatchNameHooks();
// Forgets every list and recent patch, and the tracks' list choices.
void ClearPatchLists();

}  // namespace vx

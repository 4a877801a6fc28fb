/*
 * Compiles the user's patch-name text into a binary cache and reads that cache back into
 * PatchNameVars, on which the list lookups and the recent patches work. LoadPatchNameFile decides
 * whether a rebuild is due; CompilePatchText feeds lines to TPatchCompiler, which appends
 * fixed-size list headers and variable-length entries to one string. ParsePatchCache reads the
 * same layout, so writer and reader must change together. Recent patches are checked against the
 * loaded lists, so LoadPatchNameCache has to run before any are added.
 */
#include "settings/patch_names.h"

#include <algorithm>

#include <dirent.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/error_box_hook.h"
#include "song/event_text_lines.h"
#include "settings/track_services.h"
#include "core/file_system.h"
#include "core/folders.h"
#include "core/language_setting.h"
#include "core/message_catalogue.h"
#include "core/song_file_io.h"
#include "platform/file_io.h"
#include "settings/ini_variables.h"
#include "settings/settings_hooks.h"
#include "platform/static_init.h"

namespace vx {

const char kPatchCacheMagic[11] = "PatchesBI2";

VX_CONSTINIT TPatchNameState PatchNameVars;
namespace {

constexpr size_t kLineChars = 80;
// In a list record byte 0 stays zero, the name starts at byte 1, bytes 34 and 35 hold Last and
// byte 36 holds Base. CloseList and ParsePatchCache use these offsets as plain numbers.
constexpr size_t kListHeaderSize = 37;
const char* const kScratchName = "PAT$TMP.BIN";

bool PatchCacheIsSound(const std::string& path);

// The file of that name in the folder, matched without regard to case; the
// name as given when there is none.
std::string FindNoCase(const std::string& folder, const std::string& name) {
  std::string wanted = name;
  for (char& c : wanted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  DIR* d = opendir(folder.c_str());
  if (!d) return folder + name;
  std::string found;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    std::string up = n;
    for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (up == wanted) {
      found = n;
      break;
    }
  }
  closedir(d);
  return folder + (found.empty() ? name : found);
}

// The language letter used in the file names: none for English or when the
// translated text is missing.
std::string LanguageSuffix() {
  if (LanguageCode == 0) return {};
  std::string letter(1, LanguageLetter(LanguageCode));
  EnsureFoldersInitialised();
  // The text file alone decides: cache and backup take the letter only while the translated text
  // exists, so the three names stay a matching set.
  return FileExistsFF(FindNoCase(SettingsFolder, "Patches" + letter + ".INI")) ? letter : std::string();
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

void ShowPatchBox(const std::string& text) { ShowErrorBox(text, std::string()); }

void SyntaxError(int line) { ShowPatchBox(PS(785) + " " + std::to_string(line)); }

// Up to three decimal digits at pos; -1 when there is none.
int ReadNumber(const std::string& s, size_t& pos) {
  // pos is left on the first character not taken. "1234=X" reads 123 and stops at the 4, where
  // PatchLine expects ',' or '=', so it ends as a syntax error.
  int value = -1;
  for (int i = 0; i < 3 && pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos])); ++i, ++pos)
    value = (value < 0 ? 0 : value * 10) + (s[pos] - '0');
  return value;
}

// Low byte first on every machine: 300 becomes 0x2C, 0x01. Both bytes must already exist in out.
void PutU16(std::string& out, size_t at, uint16_t v) {
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>(v >> 8);
}

// The compiler's state while it reads the text.
struct TPatchCompiler {
  std::string Out;
  int32_t ListCount = 0;
  size_t HeaderAt = 0;  // offset of the open list's header record
  bool ListOpen = false;
  int Base = kEmptyPatchListBase;
  int Last = 0;
  int BankMSB = 0, BankLSB = 0;
  bool OneBased = false;
  bool ForcePending = false;

  // Last and Base are known only after a list's final entry, so the header is appended unfinished
  // and patched here. A list without entries gets Last 0 and Base 129, which the parser takes as
  // empty.
  void CloseList() {
    if (!ListOpen) return;
    PutU16(Out, HeaderAt + 34, static_cast<uint16_t>(Last));
    Out[HeaderAt + 36] = static_cast<char>(Base);
  }

  bool ListHeader(const std::string& s, int line) {
    size_t close = s.find(']');
    // With '[' at 0, a bracket at 33 or before leaves at most 32 name characters. They fit bytes 1
    // to 32 and byte 33 stays zero.
    if (close == std::string::npos || close >= 34) {
      SyntaxError(line);
      return false;
    }
    // The previous header must be patched while HeaderAt, Last and Base still describe that list.
    CloseList();
    std::string name = s.substr(1, close - 1);
    HeaderAt = Out.size();
    std::string rec(kListHeaderSize, '\0');
    std::memcpy(&rec[1], name.data(), name.size());
    rec[36] = static_cast<char>(kEmptyPatchListBase);
    Out += rec;
    ++ListCount;
    ListOpen = true;
    Base = kEmptyPatchListBase;
    Last = 0;
    BankMSB = BankLSB = 0;
    // FORCEONEBASED applies to one list: the next header takes the pending flag and clears it.
    OneBased = ForcePending;
    ForcePending = false;
    return true;
  }

  // Takes lines such as "(Bank=12)" and "(BankLSB=5)", with the keyword in exactly this case. Once
  // a list has entries, the value holds for later patch lines that give no bank themselves, until
  // another bank line or list header.
  bool BankLine(const std::string& s, int line) {
    bool lsb = s.compare(1, 7, "BankLSB") == 0;
    size_t from;
    if (lsb)
      from = 8;
    else if (s.compare(1, 4, "Bank") == 0)
      from = 5;
    else {
      SyntaxError(line);
      return false;
    }
    // Collects the digits among the four characters after the keyword: "(Bank=12)" looks at '=',
    // '1', '2' and ')' and gives 12.
    int value = -1;
    for (size_t i = from; i < from + 4 && i < s.size(); ++i)
      if (std::isdigit(static_cast<unsigned char>(s[i]))) value = (value < 0 ? 0 : value * 10) + (s[i] - '0');
    if (value < 0 || value > 127) {
      SyntaxError(line);
      return false;
    }
    if (ListOpen && Base != kEmptyPatchListBase) (lsb ? BankLSB : BankMSB) = value;
    return true;
  }

  // Reads number[,MSB[,LSB]]=name and appends the name, a zero byte, the program and two bank
  // bytes. An omitted bank number is -1 and falls back to the current bank: "5,,3=Pad" takes its
  // MSB from BankMSB and has LSB 3.
  bool PatchLine(const std::string& s, int line) {
    size_t pos = 0;
    int n = ReadNumber(s, pos);
    int m = -1, l = -1;
    if (pos < s.size() && s[pos] == ',') {
      ++pos;
      m = ReadNumber(s, pos);
      if (pos < s.size() && s[pos] == ',') {
        ++pos;
        l = ReadNumber(s, pos);
      }
    }
    // A patch line outside any list would be misread as list data.
    if (pos >= s.size() || s[pos] != '=' || m > 127 || l > 127 || !ListOpen) {
      SyntaxError(line);
      return false;
    }
    std::string name = s.substr(pos + 1, kPatchNameChars);
    // A forced list is written from 0 but shown from 1: "0=" becomes number 1 with Base 1, hence
    // program 0. Without the flag the first line's own number, 0 or 1, sets Base.
    int number = OneBased ? n + 1 : n;
    bool first = Base == kEmptyPatchListBase;
    if (first) {
      if (number != 0 && number != 1) {
        SyntaxError(line);
        return false;
      }
      Base = OneBased ? 1 : number;
    }
    // A number below the list's base has no program of its own. One above
    // Base + 127 is kept: the loader warns about it and keeps its name.
    if (number < Base) {
      SyntaxError(line);
      return false;
    }
    // Positions count lines, not program numbers, so one program can appear under several banks.
    // With Base 1, three lines end at Last 3.
    Last = first ? Base : Last + 1;
    if (Last > kMaxPatchPosition) {
      ShowPatchBox(PS(4133) + " (" + std::to_string(kMaxPatchPosition) + " " + PS(4134) + ")");
      SyntaxError(line);
      return false;
    }
    Out += name;
    Out += '\0';
    // The program is stored relative to Base. The cap at 255 keeps an oversized number above 127,
    // where the loader notices it; 300 with Base 0 would otherwise wrap to 44.
    Out += static_cast<char>(std::min(number - Base, 255));
    Out += static_cast<char>(m >= 0 ? m : BankMSB);
    Out += static_cast<char>(l >= 0 ? l : BankLSB);
    return true;
  }
};

void ResetList(TPatchList& list) { list = TPatchList{}; }

// Shell sort of positions Base..Last on the program number alone.
void SortPatchList(TPatchList& list) {
  if (list.Base == kEmptyPatchListBase) return;
  const int first = list.Base;
  const int size = list.Last - list.Base + 1;
  int gap = size;
  // Each gap is repeated until a pass swaps nothing, and the last gap is 1, so the range ends
  // fully ordered; five entries use gaps 2 and 1. Wider gaps can reorder entries with equal
  // programs, so nothing may rely on their order.
  while (gap > 1) {
    gap /= 2;
    bool swapped = true;
    while (swapped) {
      swapped = false;
      for (int i = first; i <= first + size - gap - 1; ++i) {
        auto& a = list.Entries[static_cast<size_t>(i)];
        auto& b = list.Entries[static_cast<size_t>(i + gap)];
        if (b.Program < a.Program) {
          std::swap(a, b);
          swapped = true;
        }
      }
    }
  }
}

}  // namespace

std::string PatchTextFileName() {
  EnsureFoldersInitialised();
  return FindNoCase(SettingsFolder, "Patches" + LanguageSuffix() + ".INI");
}

std::string PatchCacheFileName() {
  EnsureFoldersInitialised();
  return FindNoCase(SettingsFolder, "PATCHES" + LanguageSuffix() + ".BIN");
}

std::string PatchBackupFileName() {
  EnsureFoldersInitialised();
  return FindNoCase(SettingsFolder, "PATCHES" + LanguageSuffix() + ".BAK");
}

// Builds the image in memory and writes it once. The list count is filled in after the last line,
// so output left by a syntax error still has a count of 0. Such an error also replaces outPath, so
// it should not be the live cache.
bool CompilePatchText(const std::string& textPath, const std::string& outPath) {
  std::string text;
  if (!ReadWholeFile(textPath, text).Ok()) {
    DosError(2);
    return false;
  }
  TPatchCompiler c;
  c.Out.assign(kPatchCacheHeaderSize, '\0');
  std::memcpy(&c.Out[0], kPatchCacheMagic, 10);
  size_t start = 0;
  int line = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string s = text.substr(start, end - start);
    start = end + 1;
    ++line;
    if (!s.empty() && s.back() == '\r') s.pop_back();
    // The cut comes before the leading blanks are removed, so indentation uses up part of the 80
    // characters.
    if (s.size() > kLineChars) s.resize(kLineChars);
    size_t lead = 0;
    while (lead < s.size() && static_cast<unsigned char>(s[lead]) <= 32) ++lead;
    s.erase(0, lead);
    if (s.empty()) s = " ";
    if (s == " " || s[0] == '\'' || s[0] == '/' || s[0] == ';') continue;
    bool ok = true;
    // The first character picks the reader, so PatchLine can count on at least one digit. Other
    // text, apart from FORCEONEBASED, is ignored.
    if (std::isdigit(static_cast<unsigned char>(s[0])))
      ok = c.PatchLine(s, line);
    else if (s[0] == '(')
      ok = c.BankLine(s, line);
    else if (s[0] == '[')
      ok = c.ListHeader(s, line);
    else if (Upper(s.substr(0, 13)) == "FORCEONEBASED")
      c.ForcePending = true;
    if (!ok) {
      WriteFileReplacing(outPath, c.Out);
      return false;
    }
  }
  if (c.ListCount == 0) {
    ShowPatchBox(PS(786));
    WriteFileReplacing(outPath, c.Out);
    return false;
  }
  c.CloseList();
  for (int i = 0; i < 4; ++i) c.Out[10 + i] = static_cast<char>((static_cast<uint32_t>(c.ListCount) >> (8 * i)) & 0xFF);
  if (!WriteFileReplacing(outPath, c.Out)) {
    DosError(101);
    return false;
  }
  return true;
}

void LoadPatchNameFile() {
  std::string textPath = PatchTextFileName();
  if (!FileExistsFF(textPath)) return;
  int32_t textDate = GetFileDate(textPath);
  std::string cachePath = PatchCacheFileName();
  // A damaged cache is built again from the text, whatever its date.
  if (FileExistsFF(cachePath) && GetFileDate(cachePath) >= textDate && PatchCacheIsSound(cachePath)) return;
  if (SettingsHooks.ShowModelessMessage) SettingsHooks.ShowModelessMessage(PS(787));
  // Compiling to a scratch file leaves the present cache untouched when the text has an error.
  // Only after success does the old cache become the backup and the scratch file take its name.
  std::string scratch = SettingsFolder + kScratchName;
  bool ok = CompilePatchText(textPath, scratch);
  if (ok) {
    std::string backup = PatchBackupFileName();
    EraseFile(backup);
    if (FileExistsFF(cachePath)) std::rename(cachePath.c_str(), backup.c_str());
    ok = std::rename(scratch.c_str(), cachePath.c_str()) == 0;
    if (!ok) DosError(IOCodeFromErrno(errno, true));
  }
  if (SettingsHooks.HideModelessMessage) SettingsHooks.HideModelessMessage();
  if (ok) ShowPatchBox(PS(788));
}

// The track choices, the song's list and the recent patches refer to lists by index, so they are
// reset with the lists. LoadPatchNameCache resets only the lists and their count.
void ClearPatchLists() {
  for (auto& list : PatchNameVars.PatchLists) ResetList(list);
  PatchNameVars.PatchListCount = 0;
  PatchNameVars.TrackPatchList.fill(0);
  PatchNameVars.RecentPatches.fill(TRecentPatch{});
  PatchNameVars.RecentPatchCount = 0;
  PatchNameVars.SongPatchList = 0;
}

namespace {

// Reads a cache image into lists 1..count. With report, problems are shown
// as the loader shows them; false when the image is damaged (the lists read
// before the damage are kept).
bool ParsePatchCache(const std::string& data, std::array<TPatchList, kMaxPatchLists + 1>& lists, uint8_t& listCount,
                     bool report) {
  listCount = 0;
  if (data.size() < 10 || data.compare(0, 10, kPatchCacheMagic) != 0) {
    if (report) ShowErrorBox(PS(1685), SettingsBoxCaption);
    return false;
  }
  auto byteAt = [&](size_t at) { return static_cast<uint8_t>(data[at]); };
  if (data.size() < kPatchCacheHeaderSize) {
    if (report) DosError(100);
    return false;
  }
  int32_t count = static_cast<int32_t>(byteAt(10) | (byteAt(11) << 8) | (byteAt(12) << 16) |
                                       (static_cast<uint32_t>(byteAt(13)) << 24));
  if (count < 0) count = 0;
  // The clamp keeps n inside the array and the count within a byte.
  if (count > kMaxPatchLists) count = kMaxPatchLists;
  size_t pos = kPatchCacheHeaderSize;
  for (int n = 1; n <= count; ++n) {
    TPatchList list;
    bool readError = pos + kListHeaderSize > data.size();
    if (!readError) {
      const char* name = data.data() + pos + 1;
      list.Name.assign(name, strnlen(name, kPatchNameChars));
      list.Last = static_cast<uint16_t>(byteAt(pos + 34) | (byteAt(pos + 35) << 8));
      list.Base = byteAt(pos + 36);
      pos += kListHeaderSize;
      // A list never reaches beyond the compiler's limit; anything else is damage.
      if (list.Base != kEmptyPatchListBase && (list.Base > 1 || list.Last < list.Base || list.Last > kMaxPatchPosition))
        readError = true;
    }
    if (!readError && list.Base != kEmptyPatchListBase) {
      // Entries are indexed by position, so a list with Base 1 also gets an unused element 0.
      list.Entries.resize(static_cast<size_t>(list.Last) + 1);
      bool warned = false;
      for (int p = list.Base; p <= list.Last; ++p) {
        // The zero byte ends the name and three bytes follow it, so end + 4 may equal the data
        // size but not pass it. The check must precede the reads below.
        size_t end = data.find('\0', pos);
        if (end == std::string::npos || end - pos > kPatchNameChars || end + 4 > data.size()) {
          readError = true;
          break;
        }
        TPatchEntry& e = list.Entries[static_cast<size_t>(p)];
        e.Name = data.substr(pos, end - pos);
        // Named before sorting, so the number is the place in file order: a nameless third line in
        // a list with Base 0 becomes "2".
        if (e.Name.empty()) e.Name = std::to_string(p);
        e.Program = byteAt(end + 1);
        e.BankMSB = byteAt(end + 2);
        e.BankLSB = byteAt(end + 3);
        pos = end + 4;
        if (e.Program > 127 && !warned && report) {
          warned = true;
          ShowErrorBox(PS(3749) + " " + list.Name + " " + PS(3750) + " " + PS(3751) + " " +
                           std::to_string(list.Base + 127) + " " + PS(3752),
                       SettingsBoxCaption);
        }
      }
    } else if (!readError) {
      list.Last = 0;
    }
    if (readError) {
      if (report) DosError(100);
      return false;
    }
    // Reached only by a complete list, and listCount grows only here, so a damaged file leaves
    // just the lists before the damage.
    SortPatchList(list);
    lists[static_cast<size_t>(n)] = std::move(list);
    listCount = static_cast<uint8_t>(n);
  }
  return true;
}

bool PatchCacheIsSound(const std::string& path) {
  std::string data;
  if (!ReadWholeFile(path, data).Ok()) return false;
  // Static storage keeps the 201 lists off the stack, but two threads must not run this at once.
  // The loop below empties them again.
  static std::array<TPatchList, kMaxPatchLists + 1> scratch;
  uint8_t count = 0;
  bool ok = ParsePatchCache(data, scratch, count, false);
  for (auto& l : scratch) l = TPatchList{};
  return ok;
}

}  // namespace

void LoadPatchNameCache() {
  for (auto& list : PatchNameVars.PatchLists) ResetList(list);
  PatchNameVars.PatchListCount = 0;
  std::string data;
  if (!ReadWholeFile(PatchCacheFileName(), data).Ok()) return;
  ParsePatchCache(data, PatchNameVars.PatchLists, PatchNameVars.PatchListCount, true);
}

void AddRecentPatch(uint8_t list, int32_t entry) {
  if (list == 0 || list > PatchNameVars.PatchListCount) return;
  const TPatchList& l = PatchNameVars.PatchLists[list];
  if (l.Base == kEmptyPatchListBase || entry < l.Base || entry > l.Last) return;
  const int count = PatchNameVars.RecentPatchCount;
  auto at = [](int i) -> TRecentPatch& { return PatchNameVars.RecentPatches[static_cast<size_t>(i)]; };
  int found = 0;
  for (int i = 1; i <= count && found == 0; ++i)
    if (at(i).List == list && at(i).Entry == entry) found = i;
  // With A, B, C held and B added, closing the gap gives A, C, C; the shift and the final store
  // give B, A, C, with the count still 3. The spare C in element 4 lies past the count.
  if (found > 1 && found < count) {
    for (int i = found; i < count; ++i) at(i) = at(i + 1);
  } else if (found != 0) {
    at(found) = TRecentPatch{};
  }
  if (found != 1) {
    // With 20 held the shift starts at 19, so the oldest is overwritten and i + 1 stays within the
    // array.
    const int move = count < kMaxRecentPatches - 1 ? count : kMaxRecentPatches - 1;
    for (int i = move; i >= 1; --i) at(i + 1) = at(i);
  }
  at(1) = TRecentPatch{list, entry};
  if (found == 0 && count < kMaxRecentPatches) ++PatchNameVars.RecentPatchCount;
}

int FindPatchListByName(const std::string& name) {
  for (int i = 1; i <= PatchNameVars.PatchListCount; ++i)
    if (PatchNameVars.PatchLists[static_cast<size_t>(i)].Name == name) return i;
  return 0;
}

void ChooseStartupPatchList() {
  int gm = FindPatchListByName("General MIDI");
  // Without such a list the index is 0, so the song has none and an unset default stays unset.
  PatchNameVars.SongPatchList = static_cast<uint8_t>(gm);
  if (Ini.DefaultPatchList == 0) Ini.DefaultPatchList = gm;
}

void SeedRecentPatches() {
  // An empty first list has Base 129, which AddRecentPatch turns away, so there may still be no
  // recent patch.
  if (PatchNameVars.RecentPatchCount == 0 && PatchNameVars.PatchListCount > 0) AddRecentPatch(1, PatchNameVars.PatchLists[1].Base);
}

// Passing these pairs to AddRecentPatch in turn restores the same order, since each call puts its
// pair in front.
std::vector<std::pair<int, int>> RecentPatchEntries() {
  std::vector<std::pair<int, int>> out;
  for (int i = PatchNameVars.RecentPatchCount; i >= 1; --i)
    out.emplace_back(PatchNameVars.RecentPatches[static_cast<size_t>(i)].List, PatchNameVars.RecentPatches[static_cast<size_t>(i)].Entry);
  return out;
}

std::string PatchListName(int index) {
  return index >= 1 && index <= PatchNameVars.PatchListCount ? PatchNameVars.PatchLists[static_cast<size_t>(index)].Name : std::string();
}

void InstallPatchNameHooks() {
  GetPatchNumberBaseHook = [](int track) -> int32_t { return GetPatchNumberBase(track); };
}

}  // namespace vx

/*
 * Holds the drum grid, moves it to and from its file format, keeps the list of pattern files and
 * renders the grid as note events. Both file readers go through ReadInto, which fills the one set
 * of cells and substitutions that editor and fill share; only the resolution and random parameters
 * exist once for each. RenderDrumGrid plays those shared cells with the fill's parameters, so a
 * fill from a file has to call ReadFillDrumGrid first.
 */
#include "views/midi/drum_grid.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <optional>
#include <random>
#include <sys/stat.h>

#include "core/error_box_hook.h"
#include "core/folders.h"
#include "core/message_catalogue.h"
#include "core/song_file_io.h"
#include "core/text_helpers.h"
#include "core/ui_services.h"
#include "platform/file_io.h"
#include "settings/config_file.h"
#include "song/event_list.h"
#include "song/shared_globals.h"
#include "views/midi/bar_window_core.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TDrumGridState DrumGridVars;
const uint8_t kDefaultDrumNotes[kDrumRows] = {69, 70, 39, 54, 65, 62, 63, 48, 45, 41, 49, 51, 56, 37, 46, 42, 38, 36};

namespace {

// Zeroed cells would mean velocity 0, not empty, so the grid is cleared once during static
// initialisation.
[[maybe_unused]] const bool kGridCleared = (ClearDrumGrid(), true);

std::optional<uint32_t> g_fixedSeed;
std::mt19937 g_random;

int RandomIn(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g_random); }

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool EndsWithUpper(const std::string& path, const char* ext) {
  const std::string up = UpperCaseChars(path);
  const size_t n = std::strlen(ext);
  return up.size() >= n && up.compare(up.size() - n, n, ext) == 0;
}

// The bytes are parsed into a local image and copied to DrumGridVars only after the checks pass,
// so a refused file leaves the grid as it was. A file over 1 MiB gets the same message as one with
// bad content.
bool ReadInto(const std::string& path, uint8_t& resolution, DrumRandomRec& random) {
  std::string bytes;
  const TFileRead r = ReadWholeFile(path, bytes, 1 << 20);
  if (!r.Opened || r.Error != 0) {
    DosError(r.Error ? r.Error : 2);
    return false;
  }
  // The hourglass shows while the grid is taken in; the caller puts the cursor back.
  SetWaitCursor(true);
  TDrumGridImage image;
  std::string error;
  if (r.TooLarge || !ParseDrumGridBytes(bytes, image, error)) {
    ShowErrorBox(r.TooLarge ? PS(1101) : error, "");
    return false;
  }
  resolution = image.Resolution;
  std::memcpy(DrumGridVars.DrumGridCells, image.Cells, sizeof DrumGridVars.DrumGridCells);
  std::memcpy(DrumGridVars.DrumGridSubstitutions, image.Substitutions, sizeof DrumGridVars.DrumGridSubstitutions);
  random = image.Random;
  return true;
}

// Low byte first. The unsigned casts stop a byte of 0x80 or more from sign-extending: 0x88, 0xFF
// gives 0xFF88, which is -120.
int16_t ReadInt16(const std::string& b, size_t at) {
  return static_cast<int16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}

void PutInt16(std::string& b, int16_t v) {
  b.push_back(static_cast<char>(v & 0xFF));
  b.push_back(static_cast<char>((v >> 8) & 0xFF));
}

bool FileInfo(const std::string& path, off_t& size, time_t& mtime) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size = st.st_size;
  mtime = st.st_mtime;
  return true;
}

// A bare file name: no folder part and not "." or "..".
bool BareName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos;
}

}  // namespace

void ClearDrumGrid() {
  std::memset(DrumGridVars.DrumGridCells, 0xFF, sizeof DrumGridVars.DrumGridCells);
  std::memset(DrumGridVars.DrumGridSubstitutions, 0, sizeof DrumGridVars.DrumGridSubstitutions);
}

// Byte layout: magic 0..7, resolution 8, cells 9..296, substitutions 297..1160, random parameters
// 1161..1165. Bytes beyond that are ignored. The caller's image is assigned only at the end, so it
// is unchanged on failure.
bool ParseDrumGridBytes(const std::string& b, TDrumGridImage& image, std::string& error) {
  if (b.size() < 8 || b.compare(0, 8, kDrumGridMagic) != 0) {
    error = PS(1101);
    return false;
  }
  if (b.size() < kDrumGridFileSize) {
    error = DosErrorText(100);  // read past the end of the file
    return false;
  }
  TDrumGridImage in;
  in.Resolution = static_cast<uint8_t>(b[8]);
  bool ok = in.Resolution == 3 || in.Resolution == 4;
  size_t at = 9;
  for (int r = 0; r < kDrumRows; ++r)
    for (int s = 0; s < kDrumSteps; ++s) {
      in.Cells[r][s] = static_cast<int8_t>(b[at++]);
      ok = ok && in.Cells[r][s] >= -1;
    }
  for (int r = 0; r < kDrumRows; ++r)
    for (int s = 0; s < kDrumSteps; ++s)
      for (int k = 0; k < 3; ++k) in.Substitutions[r][s][k] = static_cast<uint8_t>(b[at++]);
  for (int r = 0; r < kDrumRows; ++r)
    for (int s = 0; s < kDrumSteps; ++s) {
      const uint8_t* sub = in.Substitutions[r][s];
      ok = ok && sub[0] <= 100 && sub[1] <= 17 && sub[2] <= 127;
    }
  in.Random.MinStartTimeOffset = ReadInt16(b, 1161);
  in.Random.MaxStartTimeOffset = ReadInt16(b, 1163);
  in.Random.VelPercentage = static_cast<uint8_t>(b[1165]);
  ok = ok && in.Random.MinStartTimeOffset >= -120 && in.Random.MinStartTimeOffset <= 0 &&
       in.Random.MaxStartTimeOffset >= 0 && in.Random.MaxStartTimeOffset <= 120 && in.Random.VelPercentage <= 100;
  if (!ok) {
    error = PS(1101);
    return false;
  }
  image = in;
  return true;
}

// Must write the fields in the order ParseDrumGridBytes reads them. Values are not checked here;
// one out of range gives a file the parser refuses.
std::string DrumGridBytes(const TDrumGridImage& image) {
  std::string b(kDrumGridMagic);
  b.push_back(static_cast<char>(image.Resolution));
  for (int r = 0; r < kDrumRows; ++r)
    for (int s = 0; s < kDrumSteps; ++s) b.push_back(static_cast<char>(image.Cells[r][s]));
  for (int r = 0; r < kDrumRows; ++r)
    for (int s = 0; s < kDrumSteps; ++s)
      for (int k = 0; k < 3; ++k) b.push_back(static_cast<char>(image.Substitutions[r][s][k]));
  PutInt16(b, image.Random.MinStartTimeOffset);
  PutInt16(b, image.Random.MaxStartTimeOffset);
  b.push_back(static_cast<char>(image.Random.VelPercentage));
  return b;
}

TDrumGridImage EditorDrumGridImage() {
  TDrumGridImage image;
  image.Resolution = DrumGridVars.GridResolution;
  std::memcpy(image.Cells, DrumGridVars.DrumGridCells, sizeof image.Cells);
  std::memcpy(image.Substitutions, DrumGridVars.DrumGridSubstitutions, sizeof image.Substitutions);
  image.Random = DrumGridVars.GridRandomParams;
  return image;
}

bool ReadDrumGridFile(const std::string& path) { return ReadInto(path, DrumGridVars.GridResolution, DrumGridVars.GridRandomParams); }
bool ReadFillDrumGrid(const std::string& path) { return ReadInto(path, DrumGridVars.FillResolution, DrumGridVars.FillRandomParams); }

bool WriteDrumGridFile(const std::string& path) {
  if (WriteFileReplacing(path, DrumGridBytes(EditorDrumGridImage()))) return true;
  DosError(errno ? errno : 5);
  return false;
}

// ---- Pattern list ---------------------------------------------------------------

std::string DrumPatternFolder() { return ProgramFolder + kDrumFolderName + "/"; }

bool IsDrumGridPath(const std::string& path) { return EndsWithUpper(path, ".DG"); }

void LoadDrumPatternList(bool rebuild) {
  const std::string listFile = ProgramFolder + kDrumListName;
  // A list file that can be read settles the matter even when it holds no paths: the list is then
  // empty and the folder is not scanned.
  if (!rebuild) {
    std::vector<std::string> lines;
    if (ReadFileLines(listFile, lines, 4096).Ok()) {
      DrumGridVars.DrumPatternList.clear();
      for (const std::string& l : lines)
        if (!l.empty()) DrumGridVars.DrumPatternList.push_back(l);
      return;
    }
  }
  DrumGridVars.DrumPatternList.clear();
  const std::string folder = DrumPatternFolder();
  if (DIR* d = opendir(folder.c_str())) {
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (EndsWithUpper(name, ".DG") || EndsWithUpper(name, ".DP")) names.push_back(name);
    }
    closedir(d);
    // The file system's order is arbitrary here; a sorted list reads the same every time.
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) DrumGridVars.DrumPatternList.push_back(folder + n);
  }
  if (DrumGridVars.DrumPatternList.empty()) return;
  std::string text;
  for (const std::string& p : DrumGridVars.DrumPatternList) text += p + "\n";
  WriteFileReplacing(listFile, text);
}

// With onlyGrids and a grid path the result counts grids alone, otherwise it is the place in the
// full list. For A.DP, B.DG, C.DG, the path C.DG gives 2 with onlyGrids and 3 without. Case is
// ignored.
int DrumListIndexOf(const std::string& path, bool onlyGrids) {
  const std::string want = UpperCaseChars(path);
  int grids = 0;
  for (size_t i = 0; i < DrumGridVars.DrumPatternList.size(); ++i) {
    const bool grid = IsDrumGridPath(DrumGridVars.DrumPatternList[i]);
    if (grid) ++grids;
    if (UpperCaseChars(DrumGridVars.DrumPatternList[i]) != want) continue;
    if (onlyGrids && IsDrumGridPath(path)) return grids;
    return static_cast<int>(i) + 1;
  }
  return 1;
}

// The reverse step, from the n-th grid to its place in the full list: with A.DP, B.DG, C.DG, 2
// gives 3.
int DrumListGridEntry(int n) {
  int grids = 0;
  for (size_t i = 0; i < DrumGridVars.DrumPatternList.size(); ++i)
    if (IsDrumGridPath(DrumGridVars.DrumPatternList[i]) && ++grids == n) return static_cast<int>(i) + 1;
  return 1;
}

// The two name files are paired line by line; lines beyond the end of the shorter one are ignored.
void CleanupDrumPatternFiles() {
  if (!AskYesNoQuestion(PS(3718))) return;
  std::vector<std::string> oldNames, newNames;
  if (!ReadFileLines(ProgramFolder + "OLDDRUMNAMES.TXT", oldNames, 4096).Ok() ||
      !ReadFileLines(ProgramFolder + "NEWDRUMNAMES.TXT", newNames, 4096).Ok())
    return;
  const std::string folder = DrumPatternFolder();
  for (size_t i = 0; i < oldNames.size() && i < newNames.size(); ++i) {
    if (!BareName(oldNames[i]) || !BareName(newNames[i])) continue;
    // Names that differ only in case can be the same file on a case-insensitive volume, where
    // removing the old name would remove the only copy.
    if (UpperCaseChars(oldNames[i]) == UpperCaseChars(newNames[i])) continue;
    off_t oldSize = 0, newSize = 0;
    time_t oldTime = 0, newTime = 0;
    const std::string oldPath = folder + oldNames[i], newPath = folder + newNames[i];
    if (!FileInfo(oldPath, oldSize, oldTime) || !FileInfo(newPath, newSize, newTime)) continue;
    // Equal size and modification time are the test for a duplicate; the contents are not
    // compared.
    if (oldSize == newSize && oldTime == newTime) std::remove(oldPath.c_str());
  }
}

// ---- Rendering --------------------------------------------------------------------

int DrumStepOfColumn(int column, int resolution) {
  // Each completed group of four columns takes one step off: at resolution 3, columns 1 to 5 give
  // steps 0, 1, 2, 2, 3 and column 16 gives 11.
  return resolution == 3 ? column - column / 4 - 1 : column - 1;
}

// The seed stays set and each render starts over from it, so identical input renders identically.
void SeedDrumRandom(uint32_t seed) { g_fixedSeed = seed; }

// Goes through bars, then columns, then rows, so unshifted notes come out in time order; the
// events are chained and merged into the track in one go. Returns 0 and changes nothing without a
// valid current track or a bar to fill.
int32_t RenderDrumGrid(int32_t startTick, int32_t bars, int32_t limitTick, int numerator) {
  const int track = Song.TrackVars ? Song.TrackVars->CurrentTrack : 0;
  if (track < 1 || track > kSongTrackCount || bars < 1) return 0;
  g_random.seed(g_fixedSeed ? *g_fixedSeed
                            : static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  const int32_t ppq = Song.TempoVars && Song.TempoVars->PPQ > 0 ? Song.TempoVars->PPQ : 120;
  if (numerator < 1) numerator = 4;
  // Numerator 3 gives 12 columns. Numerator 5 gives the full 16, and the last quarter note of the
  // bar stays silent.
  const int columns = std::min(kDrumSteps, 4 * numerator);
  const int resolution = DrumGridVars.FillResolution == 3 ? 3 : 4;
  // At 120 ticks per quarter note a step is 30 ticks at resolution 4 and 40 at resolution 3.
  const int32_t stepTicks = static_cast<int32_t>(std::lround(static_cast<double>(ppq) / resolution));
  const int32_t timeScale = static_cast<int32_t>(std::lround(ppq / 120.0));
  const DrumRandomRec& random = DrumGridVars.FillRandomParams;
  const bool randomTime = random.MinStartTimeOffset != 0 || random.MaxStartTimeOffset != 0;
  // The notes are built in time order on the scratch list and merged in one pass.
  const EvPntr takeHead = ScratchHead, takeTail = ScratchTail, takeCursor = ScratchCursor;
  EvPntr first = nullptr, last = nullptr;
  int32_t previous = 0, count = 0;
  // Kept in 64 bits because the start of a later bar can pass the 32-bit range before the test
  // against limitTick ends the loop.
  int64_t t0 = startTick;
  for (int k = 0; k < bars && t0 <= limitTick; ++k) {
    for (int g = 1; g <= columns; ++g) {
      const int32_t offset = DrumStepOfColumn(g, resolution) * stepTicks;
      for (int r = 0; r < kDrumRows; ++r) {
        if (DrumGridVars.DrumGridCells[r][g - 1] == -1) continue;
        // The limit applies to the grid time, before the random shift, so a shifted note may land
        // after it. Passing the test also means the sum fits the 32-bit cast below.
        if (t0 + offset > limitTick) continue;
        int32_t time = static_cast<int32_t>(t0 + offset);
        const uint8_t* sub = DrumGridVars.DrumGridSubstitutions[r][g - 1];
        uint8_t note = ConfigVars.DefaultDrumMap[r];
        int velocity = DrumGridVars.DrumGridCells[r][g - 1];
        if (sub[0] != 0 && RandomIn(1, 101) <= sub[0]) {
          // Stored drum numbers count from the bottom row: 0 means row 17 and 17 means row 0.
          note = ConfigVars.DefaultDrumMap[std::clamp(17 - sub[1], 0, kDrumRows - 1)];
          velocity = sub[2];
        }
        if (random.VelPercentage != 0) {
          // Velocity 100 at 10 percent draws from 90..110; velocity 120 draws from 108..127,
          // capped at the top.
          const int w = static_cast<int>(std::lround(random.VelPercentage / 100.0 * velocity));
          velocity = RandomIn(std::max(velocity - w, 0), std::min(velocity + w, 127));
        }
        if (randomTime) {
          const int32_t lo = std::max(time + random.MinStartTimeOffset * timeScale, 0);
          const int32_t hi = std::min(time + random.MaxStartTimeOffset * timeScale, 16777215);
          // The inner max keeps the range valid for the distribution. Events are appended, so a
          // draw earlier than the previous one is raised to it to keep the chain in time order:
          // after 130, a draw of 125 becomes 130.
          time = std::max(RandomIn(lo, std::max(lo, hi)), previous);
          previous = time;
        }
        // A MIDI note-on with velocity 0 acts as a note-off, so such a cell or draw writes
        // nothing.
        if (velocity <= 0) continue;
        EvPntr e = nullptr;
        AllocEvRec(e, kEvRecSize);
        // A failed allocation gives up the rest of this column only; later columns are still
        // tried, and the notes already chained are merged.
        if (!e) break;
        e->EventType = 0x99;
        e->ByteB = note & 0x7F;
        e->ByteC = static_cast<uint8_t>(velocity);
        e->TimeStamp = time;
        e->Dur = 20;
        e->next = nullptr;
        if (last) last->next = e;
        else first = e;
        last = e;
        ++count;
      }
    }
    t0 += static_cast<int64_t>(ppq) * numerator;
  }
  if (count > 0) {
    ScratchHead = ScratchCursor = first;
    ScratchTail = last;
    MergeScratchIntoTrack(track, false);
    Song.TrackVars->EventCount[track] += count;
    TotalEventCount += count;
    Song.TrackVars->PlayState[track] = 2;
    RecountMidiTracks();
    UpdateSongEnd();
  }
  ScratchHead = takeHead;
  ScratchTail = takeTail;
  ScratchCursor = takeCursor;
  return count;
}

}  // namespace vx

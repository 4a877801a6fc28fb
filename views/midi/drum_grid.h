#pragma once
// The drum grid: a one-bar pattern of 18 drum rows by 16 steps, each cell a
// velocity or empty, with a per-cell substitution and pattern-wide random
// timing and velocity; its ".DG" file; the list of pattern files in the
// program's "MidiDrums" folder; the cleanup of duplicated pattern files; and
// the renderer that writes a grid into a track.
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

constexpr int kDrumRows = 18;
constexpr int kDrumSteps = 16;
constexpr size_t kDrumGridFileSize = 1166;
constexpr const char* kDrumGridMagic = "DGFFDG10";
constexpr const char* kDrumFolderName = "MidiDrums";
constexpr const char* kDrumListName = "DRUMSLIST.TXT";
constexpr const char* kDefaultDrumPatternName = "ROCK.DP";

#pragma pack(push, 1)
struct DrumRandomRec {
  int16_t MinStartTimeOffset;  // -120..0, in 1/120 of a quarter note
  int16_t MaxStartTimeOffset;  // 0..120
  uint8_t VelPercentage;       // 0..100
};
#pragma pack(pop)
static_assert(sizeof(DrumRandomRec) == 5);

struct TDrumGridState {
  // Shared by the editor and the fill command: row 0 (top) .. 17, steps 1..16 at [row][step - 1].
  int8_t DrumGridCells[kDrumRows][kDrumSteps]{};                 // -1 empty, 0..127 velocity
  uint8_t DrumGridSubstitutions[kDrumRows][kDrumSteps][3]{};     // percentage, drum number - 1, velocity
  // The editor's and the fill command's copies of the resolution (4 = 16 steps, 3 = triplets).
  uint8_t GridResolution = 4, FillResolution = 4;
  DrumRandomRec GridRandomParams{}, FillRandomParams{};
  // Full paths of the pattern files (".DG" and ".DP").
  std::vector<std::string> DrumPatternList{};
};
extern TDrumGridState DrumGridVars;

// The default notes of the rows 0..17.
extern const uint8_t kDefaultDrumNotes[kDrumRows];

// All cells empty, no substitutions.
void ClearDrumGrid();

// One whole ".DG" image, as read or to be written.
struct TDrumGridImage {
  uint8_t Resolution = 4;
  int8_t Cells[kDrumRows][kDrumSteps] = {};
  uint8_t Substitutions[kDrumRows][kDrumSteps][3] = {};
  DrumRandomRec Random{};
};
// Parses a file's bytes: the magic, the resolution (3 or 4), cells in -1..127,
// substitutions (percentage <= 100, drum 0..17, velocity <= 127) and the
// random parameters within their ranges. False with the message id (1101)
// or, for a file shorter than a grid, an I/O error text in `error`.
bool ParseDrumGridBytes(const std::string& bytes, TDrumGridImage& image, std::string& error);
std::string DrumGridBytes(const TDrumGridImage& image);
// The editor's grid (cells, substitutions, GridResolution, GridRandomParams) as an image.
TDrumGridImage EditorDrumGridImage();

// Read a ".DG" file whole or not at all: on any fault the message is shown,
// nothing changes and the result is false.
bool ReadDrumGridFile(const std::string& path);   // into the editor's resolution and random parameters
bool ReadFillDrumGrid(const std::string& path);   // into the fill command's
// Writes the editor's grid; false (after the I/O error box) when it failed,
// leaving any old file as it was.
bool WriteDrumGridFile(const std::string& path);

// The pattern files: from DRUMSLIST.TXT unless rebuild (or the list is
// missing), else from the folder (then saved to DRUMSLIST.TXT when not empty).
void LoadDrumPatternList(bool rebuild);
std::string DrumPatternFolder();
bool IsDrumGridPath(const std::string& path);
// 1-based positions for the pattern combo boxes (1 when absent).
int DrumListIndexOf(const std::string& path, bool onlyGrids);
int DrumListGridEntry(int n);
// Removes older pattern files that duplicate newer ones under longer names
// (after the question). Only bare file names inside the pattern folder are
// touched; a line with a folder part or ".." is skipped.
void CleanupDrumPatternFiles();

// The step of column g (1..16) at a resolution: g - 1 at 4; at 3 the fourth
// column of each group falls on the third's step.
int DrumStepOfColumn(int column, int resolution);

// Writes the grid (fill resolution and random parameters, substitutions) into
// the current track: bars repetitions from startTick, each min(16, 4 x
// numerator) columns and numerator quarter notes long (the numerator of the
// caller's meter counts quarter notes), no note whose own time lies past
// limitTick. Returns the number of notes written.
int32_t RenderDrumGrid(int32_t startTick, int32_t bars, int32_t limitTick, int numerator);
// Seeds the renderer's random numbers (the renderer seeds from the clock otherwise).
void SeedDrumRandom(uint32_t seed);

}  // namespace vx

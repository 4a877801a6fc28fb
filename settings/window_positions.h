#pragma once
// Window-position files (".RWS"): where each window was and whether it was
// shown, so that a layout can be saved and restored.
#include <array>
#include <cstdint>
#include <string>

namespace vx {

// A window placement: length, flags, show command, minimised and maximised
// positions and the normal rectangle; eleven 32-bit values.
struct TWindowPlacement {
  int32_t Length = 0;
  int32_t Flags = 0;
  int32_t ShowCmd = 0;
  int32_t MinX = 0, MinY = 0;
  int32_t MaxX = 0, MaxY = 0;
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};
static_assert(sizeof(TWindowPlacement) == 44);

constexpr int kWindowPlacementCount = 36;
// Keys of the windows by record index ("TRACKVIEW=" is 0, "PIANO3=" is 35).
extern const char* const kWindowKeys[kWindowPlacementCount];

extern std::array<TWindowPlacement, kWindowPlacementCount> WindowPlacements;
// Left, top, width and height of the big lyrics window; the smallest integer
// in the first two means it has not been placed yet.
extern std::array<int32_t, 4> BigLyricsBounds;
// The three extra values every window line carries.
extern std::array<int32_t, 3> WindowLineExtras;
extern uint8_t VUMetersVisible;

void WriteWindowPositions(const std::string& fileName);
void ReadWindowPositions(const std::string& fileName);

// One window line: the key and the 14 values, cut to 75 characters after the key.
std::string WindowLine(const std::string& key, const TWindowPlacement& placement);
// When the line starts with the key (in upper case), reads 11 values into the
// placement and 3 into WindowLineExtras; true when it did.
bool ReadIniIntList(const std::string& line, const std::string& key, TWindowPlacement& placement);
// Reads the integer at position pos (1-based) up to the next blank (15
// characters at most), moves pos past one blank, and stores it into target
// only when the text is a valid integer.
void ReadNextInt(const std::string& line, size_t& pos, int32_t& target);

}  // namespace vx

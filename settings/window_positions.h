#pragma once
// Window-position files (".RWS"): where each window was and whether it was
// shown, so that a layout can be saved and restored.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vx {

// A window's placement: the restored position and size, the state (0 normal,
// 1 minimised, 2 maximised), the track a per-track window shows, whether it
// was the active window, and the minimised position and size. Eleven 32-bit
// values in this order, as the window-setup files and the song settings keep
// them (the files' writers of old named the same positions after the
// system's placement structure: show command = Width, minimised y = State,
// maximised x = Track).
struct WindowPlacementRec {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  int32_t State = 0;
  int32_t Track = 0;
  int32_t Active = 0;
  int32_t IconLeft = 0, IconTop = 0, IconWidth = 0, IconHeight = 0;
};
static_assert(sizeof(WindowPlacementRec) == 44);
static_assert(offsetof(WindowPlacementRec, State) == 16 && offsetof(WindowPlacementRec, IconHeight) == 40);

constexpr int kWindowPlacementCount = 36;

// The tool bars' settings file in the settings folder.
inline const char* ToolbarIniName() { return "VXToolB14.Ini"; }

// Keys of the windows by record index ("TRACKVIEW=" is 0, "PIANO3=" is 35).
extern const char* const kWindowKeys[kWindowPlacementCount];

struct TWindowPositions {
  std::array<WindowPlacementRec, kWindowPlacementCount> WindowPlacements{};
  // Left, top, width and height of the big lyrics window; the smallest integer
  // in the first two means it has not been placed yet.
  std::array<int32_t, 4> BigLyricsBounds = {INT32_MIN, INT32_MIN, 495, 128};
  // The three extra values every window line carries.
  std::array<int32_t, 3> WindowLineExtras{};
  uint8_t VUMetersVisible = 0;
};
extern TWindowPositions WinPos;

void WriteWindowPositions(const std::string& fileName);
void ReadWindowPositions(const std::string& fileName);

// One window line: the key and the 14 values, cut to 75 characters after the key.
std::string WindowLine(const std::string& key, const WindowPlacementRec& placement);
// When the line starts with the key (in upper case), reads 11 values into the
// placement and 3 into WindowLineExtras; true when it did.
bool ReadIniIntList(const std::string& line, const std::string& key, WindowPlacementRec& placement);
// Reads the integer at position pos (1-based) up to the next blank (15
// characters at most), moves pos past one blank, and stores it into target
// only when the text is a valid integer.
void ReadNextInt(const std::string& line, size_t& pos, int32_t& target);

}  // namespace vx

#pragma once
// The drum grid editor's logic, without the window: the focused cell and its
// moves (hidden columns skipped at resolution 3), typing velocities, and
// playing the one-bar pattern on track 48 with everything it changes put
// back afterwards.
#include <cstdint>
#include <string>

namespace vx {

// Columns 4, 8, 12 and 16 are not shown at resolution 3.
bool DrumColumnHidden(int column, int resolution);

struct TDrumGridFocus {
  int Row = 0;     // 0..17, top to bottom
  int Col = 1;     // 1..16
  bool StartedEditingCell = true;

  void Left(int resolution);
  void Right(int resolution);
  void Up();
  void Down();
  void Next(int resolution);      // Tab, Enter
  void Previous(int resolution);  // Shift+Tab, Shift+Enter
  // Digit entry: a fresh cell starts from 0; 100 or more ignores the digit; at most 127.
  void Digit(int digit);
  // A value below 10 becomes blank, otherwise it loses its last digit.
  void Backspace();
  // Keypad + and -: one step within -1..127.
  void Step(int delta);
  void Set(int value);
  int Value() const;
  // A click on a hidden column at resolution 3 is refused.
  bool Focus(int row, int col, int resolution);
};

// The saved state of a pattern play.
struct TPatternPlayState {
  bool Active = false;
  int32_t Position = 0, EndTick = 0, CurrentTrack = 1;
  uint16_t LoopCount = 0;
  uint8_t PlayState = 0, TrackType = 1, Volume = 0, SongLoop = 0;
  bool SoloMode = false, SoloCurrentTrack = false, LoopButtonOn = false, Modified = false;
  bool Solo[49] = {};  // the engine solos by these flags; kept for tracks 1..48
};

struct TDrumGridEdit {
  // The editor's state that outlives its window.
  bool DrumGridEditorOpen = false;
  bool DrumGridModified = false;
  std::string DrumGridFileName{};
  TPatternPlayState PatternPlayState{};
};
extern TDrumGridEdit DrumEdit;

// Builds track 48 from the grid (steps at the editor's resolution, no
// substitution or randomness) and sets the song up to loop it; false with
// message 1116 when track 48 holds events, false when the grid is empty.
// Only track 48 is soloed while it plays. The caller then starts playback.
bool BeginPatternPlay();
// After the clock stopped: track 48 erased and the song put back exactly.
void EndPatternPlay();

// "[" and "]": the tempo one BPM down or up within 5..500.
void SetTempoFromKeys(double bpm);

}  // namespace vx

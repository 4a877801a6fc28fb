#pragma once
// The copies of the song's chord arrays that an undo level keeps: chords,
// marks, instrument flags and part markers, each with its count of used
// entries and a held flag. The undo history saves them when a level opens,
// exchanges them with the song on undo and redo, and frees them with the level.
#include <cstdint>

namespace vx {

constexpr int kUndoChordLevels = 101;  // levels 0..100

struct TUndoChordCopy {
  uint8_t* Data = nullptr;  // a whole array's bytes
  int32_t Count = 0;        // used entries: LastChordSlot + 1 (LastPartMarkerBar + 1)
  bool Held = false;
};

struct TUndoLevelChords {
  TUndoChordCopy Chords, Marks, Flags, PartMarkers;
};

struct TChordUndoCopiesVars {
  TUndoLevelChords UndoLevelChords[kUndoChordLevels]{};
  // Set by a command that leaves the part markers alone before it opens its
  // undo level: the level keeps no copy of them (cleared by the level's save).
  bool NextChordLevelSkipsPartMarkers = false;
};
extern TChordUndoCopiesVars ChordUndoCopiesVars;

// Fills the level's four copies in order; false when memory ran out (the
// copies made so far stay, each with its count and held flag).
// Without markers the level keeps no copy of the part markers, so its Undo
// leaves them as they are.
bool SaveUndoLevelChords(int level, bool markers = true);
// Exchanges every copy the level holds with the song's array; the level then
// holds what the song had, and the "last" values follow the restored data.
void ExchangeUndoLevelChords(int level);
// Frees the level's chord, mark and flag copies.
void FreeUndoLevelChords(int level);
void FreeUndoLevelPartMarkers(int level);
// Moves a level's copies to another level (whose copies must be free).
void MoveUndoLevelChords(int from, int to);

// Registers the chords with the undo history as one of its song parts (once,
// at start-up): every level saves the copies, Undo and Redo exchange them,
// and a Cut empties the chord clipboard before refilling it.
void InstallChordUndoPart();

}  // namespace vx

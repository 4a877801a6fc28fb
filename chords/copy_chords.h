#pragma once
// Copying or moving the chords of a bar range to another bar, a number of
// times, without the clipboard: the settings the Copy Chords dialog keeps
// between uses and the copy itself.
#include <cstdint>

#include "platform/messages.h"

namespace vx {

struct TCopyChordsOptions {
  // Internal bar numbers (1 = the song's first bar).
  uint16_t CopyChordsFromBar = 1;
  uint16_t CopyChordsThruBar = 1000;
  uint16_t CopyChordsToBar = 1;
  uint8_t CopyChordsRepetitions = 1;
  bool CopyChordsMove = false;

  // The chord sheet; NullWindow while it does not exist.
  HWND ChordsWindowHandle = NullWindow;
};
extern TCopyChordsOptions CopyChordsOpts;

constexpr uint32_t kCopyChordsUndoCommand = 254;
constexpr int kCopyChordsUndoText = 3591;

// Copies (or moves) the chords, marks and flags of bars From..Thru to the To
// bar, Repetitions times (a move writes once); repetitions that would end past
// slot 10,000 are skipped. Then refreshes the chord sheet and the editing
// windows and marks the song modified. False when the range holds no slot.
bool CopyChordsBetweenBars();

// The undo level of the copy (the generic command with its own caption);
// false when the history refuses it. Without part markers the level leaves
// them out, so its Undo keeps markers set after the copy.
bool OpenCopyChordsUndoLevel(bool partMarkers = true);

}  // namespace vx

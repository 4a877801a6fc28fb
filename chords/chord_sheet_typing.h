#pragma once
// What the chord sheet does with typed keys, without a window: which keys
// start or extend the typed text, how one cell's text splits into the chords
// of its two beats with their pushes, rests and instrument flags, writing
// them into the song's chord arrays, and the repeat command that copies a run
// of bars to the cursor.
#include <cstdint>
#include <string>

namespace vx {

constexpr size_t kMaxChordEntryChars = 50;

// Key codes the sheet reads (Windows virtual-key numbers; the window maps
// its keys onto them).
namespace SheetKey {
constexpr int32_t Back = 8, Enter = 13, PageUp = 33, PageDown = 34, Home = 36, Left = 37, Up = 38, Right = 39,
                  Down = 40, Delete = 46, M = 77, F5 = 116, Plus = 187, Comma = 188, Period = 190, Slash = 191,
                  Backslash = 220, PadPlus = 107, PadMinus = 109;
}

// One key as typed text: appends its character to text (at most 50
// characters), starting typing for the starting characters. startedBoxed
// is set when "|" or "\" started it. False when the key types nothing.
bool TypeChordSheetKey(int32_t key, bool shift, bool& typing, std::string& text, bool& startedBoxed);

// One beat's part of a cell entry.
struct TChordEntryPart {
  uint8_t Push = 0;  // leading "^" count
  uint8_t Rest = 0;  // "." count: 1 rest, 2 shot, 3 hold
  uint8_t Flags[5] = {};  // b d p g s after the last "."
  std::string Chord;  // what remains for the chord parser
};
// Splits a cell entry at its first "," and reads each part's marks.
void SplitChordEntry(const std::string& text, TChordEntryPart& first, TChordEntryPart& second);

// Writes a chord entry at the beat group starting at cursorTime; the sheet
// shows chords transposed by visualTranspose, so they are stored back
// untransposed. False, writing nothing, when the text does not parse (after
// the parser's beep) or the slot lies past 10,000.
bool WriteChordEntry(const std::string& text, int32_t cursorTime, int32_t visualTranspose);

enum class TRepeatResult { NotRepeat, Refused, Ran };
// "K" or "k", a bar count N (8 when missing or below 1) and, after a ",", a
// source bar as shown (lead-in bars counted): copies the chords and part
// markers of N bars over those from the cursor, as one undo level. Refused
// (nothing changed) when the undo history refuses the level.
TRepeatResult RunChordRepeatCommand(const std::string& text, int32_t cursorTime, int32_t& barsCopied);

// Boxed section texts: text events of the track tagged as section texts.
// Deletes those at the tick; true when there was one.
bool DeleteBoxedTextsAt(int track, int32_t tick);
enum class TBoxedTextResult { Inserted, Deleted, NothingToDelete, AudioTrack };
// A section text at the tick replaces the track's boxed texts there; an
// empty text only deletes them. Audio tracks take none.
TBoxedTextResult WriteBoxedSectionText(const std::string& text, int32_t tick, int track);

}  // namespace vx

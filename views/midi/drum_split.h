#pragma once
// Splitting the notes of the current track onto other tracks by note number:
// Auto-Fill (every note number found to the next empty track) or Custom (a
// table of up to 48 rows of note sets, each to the next empty track in turn
// or to a fixed track); the custom table's ".CSS" preset file.
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

constexpr int kSplitRows = 48;
constexpr size_t kSplitPresetSize = 7257;
constexpr size_t kSplitPresetMagicSize = 16;

struct TDrumSplitState {
  uint8_t SplitNoteSets[kSplitRows][128] = {};  // [row - 1][note]: 1 when the note belongs to the row
  uint8_t SplitAutoTracks[kSplitRows] = {};     // [row - 1]: 0 none left
  uint8_t SplitHardTracks[kSplitRows] = {};     // [row - 1]: 1..48, 0 none
  uint8_t SplitWriteEmpty = 0;
  uint8_t SplitMap[128] = {};                   // per note: destination track, 0 stays
  bool SplitAutoMode = true;
};
extern TDrumSplitState DrumSplitVars;

// The drum name of notes 27..87; empty for others.
std::string DrumNoteName(int note);
// The drum name for 27..87, else the note name with octave.
std::string SoundNameOfNote(int note);

// A row's text: comma-separated numbers; reading stops at the first piece that
// is empty or not a number, numbers outside 0..127 are left out.
std::vector<int> ParseSplitNoteList(const std::string& text);
std::string SplitNoteListText(const uint8_t notes[128]);

// The preset file: 16 bytes of magic ("SCS_0101" in UTF-16LE), the note sets,
// the automatic and hard tracks, the empty-track switch, 1,000 reserved bytes.
std::string SplitPresetBytes();
// All or nothing: false (nothing changed) for a wrong magic (message 2709 via
// `error`) or a short file (an I/O error text).
bool ParseSplitPresetBytes(const std::string& bytes, std::string& error);
bool WriteSplitPresetFile(const std::string& path);
bool LoadSplitPresetFile(const std::string& path);
// The default preset in the settings folder.
std::string DefaultSplitPresetPath();

// SplitMap from the rows (each row to its hard track, else its automatic
// track; a later row wins).
void BuildSplitMapFromRows();
// Custom mode without "write empty": rows whose notes do not occur in the
// current track leave their empty track to the next row.
void PrepareCustomSplitMap();
// The split of the current track; with checkOnly only whether any note of
// SplitMap occurs in it. Auto mode running out of empty tracks shows message 2703.
bool SplitTrackNotes(bool autoMode, bool checkOnly);
// The command after the dialog: one undo level over all tracks (message 4017),
// the audio tracks' undo copies, then the split. False when the level was refused.
bool SplitWithUndo();

}  // namespace vx

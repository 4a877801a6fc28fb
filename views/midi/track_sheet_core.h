#pragma once
// The logic of the track sheet, without the window: the text of each cell
// of the 48 track rows, the commit of a typed value, the keypad steps, and
// the selection of a dragged range of tracks. Columns: 0 number, 1 type,
// 2 play state, 3 name, 4 channel, 5 transpose, 6 velocity offset, 7 port,
// 8 program, 9 bank, 10 bank LSB, 11 loop count, 12 events.
#include <cstdint>
#include <string>

namespace vx {

constexpr int kTrackSheetColumns = 13;

// What a change needs afterwards.
enum class TSheetChange { Nothing, Value, Name, Program };

std::string TrackSheetCellText(int track, int col);
// The text the in-place editor starts with (the shown program for column 8).
std::string TrackSheetEditText(int track, int col);
// Whether the column of the track is edited in place.
bool TrackSheetCellEditable(int track, int col);
// A typed value; a text that is not a number or out of range changes nothing.
TSheetChange CommitTrackSheetCell(int track, int col, const std::string& text);
// Keypad + (delta 1) or - (-1), wrapping; ctrl steps banks by 8.
TSheetChange StepTrackSheetCell(int track, int col, int delta, bool ctrl);
// Double click on the type: 1 MIDI -> 2 mono audio -> 3 stereo audio -> 1,
// only for a track without events while the clock is stopped (the mixer
// values follow the new type).
TSheetChange CycleTrackType(int track);
// Double click on the play state: 0 or 1 becomes 2, 2 becomes 1.
TSheetChange TogglePlayState(int track);
// Tracks from..thru (either order, clamped to 1..48) selected, all others not.
void SelectTrackRange(int from, int thru);
// Sends the track's program (and banks) to its port.
void SendTrackProgram(int track);
// Audio tracks whose port lies above 16 get port 1 (and their partner slot).
void FixAudioTrackPorts();

}  // namespace vx

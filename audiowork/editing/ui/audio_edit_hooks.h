#pragma once
// What the audio edit window reaches above its own layer: the song-wide time
// edits, the main window's clipboard commands, change notices to the other
// windows and the Tracks window's colours and click-track lines. The
// program's start-up installs every slot; an empty slot leaves its command
// disabled (or its notice unsent).
#include <cstdint>
#include <string>
#include <vector>

class QMenu;
class QWidget;

namespace vx {

// The commands of the window's Click Track submenu, in menu order.
enum class TAudioEditClickCommand {
  Align,               // the align dialog
  Choose,              // choose the click track
  MoveNearest,         // move the nearest click to the right press
  InsertBeat,          // a beat click at the right press
  InsertBar,           // a bar click at the right press
  DeleteNearest,       // delete the click nearest the right press
  MakeNthBar,          // the right press becomes the Nth bar
  InferredToDefinite,  // the inferred bar nearest the right press becomes definite
  ConvertInferred,     // inferred bars of From..Thru (or all) become definite
  RemoveAll,           // every click
  RemoveAllInferred,   // every inferred bar click
};

struct TAudioEditClickLine {
  int32_t Tick;
  int Kind;  // 0 beat, 1 definite bar, 2 inferred bar
  std::string Label;  // bar + "," + beat
};

struct TAudioEditHooks {
  // Deletes the From..Thru section of the selected tracks (time stays as
  // silence), with undo, then saves the recovery song and sends the notices.
  void (*DeleteFromThru)() = nullptr;
  // Runs a main window command by its item name ("MenuCut", "MenuCopy",
  // "MenuPaste", "MenuOneTrackPaste").
  void (*RunMainCommand)(const char* name) = nullptr;
  // WM_USER+10 to the main window (1 data, 2 From/Thru changed), the Tracks,
  // Bars and chord windows' redraws; a From/Thru change also recomputes the
  // bars the range covers.
  void (*NotifyChange)(int change) = nullptr;
  // The track selection or the current track changed in the window: current
  // (0 keeps the current track) becomes the current track, the track left
  // getting back its own selection, and the windows that show them follow
  // (the track sheet, the Mixer, the Bars and Tracks windows, the main window
  // and the edit windows other than window).
  void (*TrackSelectionChanged)(int32_t current, uint32_t window) = nullptr;
  // A highlighted range joins the recent From/Thru ranges.
  void (*RangeChosen)() = nullptr;
  // A new highlight clears the notation window's highlighted note range.
  void (*ClearNotationPitchRange)() = nullptr;
  // The position displays after a move of the song position (WM_USER+4).
  void (*PositionChanged)() = nullptr;
  // Waveform and background colours of track t (Windows colour values).
  uint32_t (*WaveColour)(int track) = nullptr;
  uint32_t (*BackColour)(int track) = nullptr;
  // The click track's lines between two ticks (empty when none is shown).
  std::vector<TAudioEditClickLine> (*ClickTrackLines)(int32_t from, int32_t thru) = nullptr;
  // Mute and solo changes of a track: the Tracks window and mixer follow.
  void (*TrackStatusChanged)(int32_t track) = nullptr;
  // The time-stretch dialog of a track.
  void (*RunTimeStretch)(int32_t track) = nullptr;
  // The drop of a dragged range: with ask, the drag-drop dialog lets the user
  // change the drop time, the edit type (1 move and overwrite, 2 move and
  // merge, 3 copy and overwrite, 4 copy and merge) and the events and nodes
  // boxes; without, mode is kept and the boxes are read. False on Cancel.
  bool (*ChooseDrop)(bool ask, int32_t& time, uint8_t& mode, bool& events, bool& nodes) = nullptr;
  // Moves or copies From..Thru of track to dropFrom on it; true when dropped.
  bool (*DropRange)(int32_t track, uint8_t mode, int32_t dropFrom, bool events, bool nodes) = nullptr;
  // A click-track command acting at the tick of the window's last right
  // press; the window (owner of any dialog) is redrawn by its own notice.
  void (*ClickTrackCommand)(TAudioEditClickCommand command, int32_t rightPressTick, QWidget* window) = nullptr;
  // The "Auto-realign after each edit" option the click edits obey.
  bool* AutoRealignToClickTrack = nullptr;
  // Fills the window's Audio Effects submenu with the outside tools.
  void (*FillAudioEffectsMenu)(QMenu* menu) = nullptr;
};
extern TAudioEditHooks AudioEditHooks;

}  // namespace vx

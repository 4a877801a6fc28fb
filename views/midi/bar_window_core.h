#pragma once
// The logic of the bars window, without the window: the window's own meter
// and event cursors, which bars of which tracks hold events, the bars that
// hold From and Thru, the range and track selection a drag makes, and the
// current-track moves of the keys. The window itself (views/midi/ui/bar_window)
// only draws and reads the mouse and keys.
#include <cstdint>

#include "core/shared_records.h"

namespace vx {

constexpr int kBarColumns = 150;   // columns drawn at most
constexpr int kMaxBarNumber = 32700;

struct TBarWindowState {
  // Window state kept beside the window (one window exists while the program runs).
  uint8_t BarOccupancy[kSongTrackCount][kBarColumns] = {};  // [track - 1][column - 1]
  int32_t FirstVisibleTrack = 1, LastVisibleTrack = 1;
  uint16_t FirstVisibleBar = 1;
  int32_t VisibleBars = 50, DrawnBars = 50;
  uint16_t BarsCurrentMeasure = 1;
  uint16_t FromBarNumber = 0, ThruBarNumber = 0;
  // The window's cursor into the meter map and what it loaded.
  MeterRec* BarMeterCursor = nullptr;
  uint16_t BarMeterMeasure = 1;
  int32_t BarMeterTime = 0, BarTicksPerBeat = 120;
  EvPntr BarEventCursors[kTrackSlotCount + 1] = {};
  // Shared with the track sheet and the Tracks window: the current track as it
  // was before the last change, and the selected flag that moving the current
  // track writes into the track it leaves.
  int32_t PreviousCurrentTrack = 1;
  uint8_t TrackSelectState = 0;
};
extern TBarWindowState BarWin;

// What the bars window tells the rest of the program (the program's start-up
// fills these; an empty slot sends nothing).
struct TBarWindowHooks {
  // The current track changed: the track sheet, the main window, the mixer,
  // the chord sheet and the control surface follow.
  void (*CurrentTrackChanged)() = nullptr;
  // A drag changed From/Thru or the selected tracks: the track sheet, the
  // Tracks window, the main window's displays and the chord sheet follow.
  void (*RangeChanged)() = nullptr;
  // "/" deselected every track: the windows that show the selection redraw.
  void (*TracksDeselected)() = nullptr;
  // A drum tool changed the song: the track sheet, the bars window, the
  // Tracks window, the Mixer and the main window's event windows redraw.
  void (*SongChanged)() = nullptr;
  // A click in the bars window: the From/Thru region loses its pitch range
  // (the notation's highlighted notes), so the range is whole bars again.
  void (*ClearRegionPitchRange)() = nullptr;
};
extern TBarWindowHooks BarWindowHooks;

// Meter cursor of the window (never moves the song's own meter cursor).
void ChaseBarMeterToMeasure(int32_t measure);
void ChaseBarMeterToTick(int32_t tick);
void AdvanceBarMeter(int32_t measure);
// The numerator of the record the window's cursor is on (4 without a map).
uint8_t BarMeterNumerator();
// Length in ticks of a bar of the record the cursor is on.
int32_t BarLengthTicks();
// First tick of a bar, with the cursor chased to the bar.
int32_t BarFirstTick(int32_t bar);
// The bar that holds a tick (chases the cursor to the tick).
int32_t BarOfTick(int32_t tick);

void ResetBarCursors(int32_t tick);
bool TrackHasEventsInBar(int32_t bar, int track);
// BarOccupancy for the visible tracks and drawn columns from FirstVisibleBar.
void FillBarOccupancy();

// FromBarNumber and ThruBarNumber from FromValue and ThruValue.
void CalcFromThruBars();

// A drag over bar `bar` from the clicked bar (first tick dragOrigin, length
// dragOriginSize) sets FromValue/ThruValue; bars above 32,700 become
// firstVisible, below 1 become 1. The engine is kept off meanwhile.
void SetFromThruFromDrag(int32_t bar, int32_t dragOrigin, int32_t dragOriginSize, int32_t firstVisible);
// Tracks originRow..row (either order, row clamped to 1..48) selected, all others not.
void SelectDraggedTracks(int originRow, int row);

// After the current track changed (mouse or keys): shift/ctrl choose the
// selected flag the track being left gets. True when the track changed (the
// notifications are then due).
bool ApplyCurrentTrackChange(bool shift, bool ctrl);
// Up (-1) or Down (+1): the current track moves within 1..48; true when it moved.
bool StepCurrentTrack(int delta, bool shift, bool ctrl);

}  // namespace vx

#pragma once
// The operations on the song's marker list: insert, delete, sort, the
// searches the windows and file writers use, the marker part of the song
// clipboard and the per-level copies the undo history keeps. Markers are
// numbered from 1. Main thread only.
#include <cstdint>
#include <string>

#include "song/marker_list.h"

namespace vx {

constexpr int kMaxMarkerNameLength = 31;
constexpr int kMarkerCopyLevels = 101;  // 0 the clipboard, 1..100 the undo levels

// Level 0 is MarkerClipboard; levels 1..100 belong to the undo levels.
extern TMarkerRec* MarkerCopies[kMarkerCopyLevels];
extern int32_t MarkerCopyCounts[kMarkerCopyLevels];
extern bool MarkerCopyOwned[kMarkerCopyLevels];  // index 0 unused
extern TMarkerRec* MarkerClipboard;
// The 1-based index the last search examined.
extern int32_t CurrentMarkerIndex;

// Allocates the clipboard block (zero-filled) once; the program's start-up calls it.
void InitMarkerCopies();

void ClearMarkers();
// The file readers' insert: in time order after markers of the same tick (the
// file order is kept), the name cut to 31 bytes; false when the list is full.
bool AddMarker(int32_t tick, const std::string& name);
// The user's insert: before markers of the same tick; a full list ignores it.
// With refuseDuplicate a marker already at tick refuses the new one. False
// when nothing was inserted.
bool InsertMarker(const std::string& name, int32_t tick, bool refuseDuplicate = false);
// Removes marker index; an index outside the list does nothing.
void DeleteMarker(int32_t index);
// Restores time order after a time was edited in place (a diminishing-gap
// exchange sort).
void SortMarkers();

// The first marker with time >= tick; the count when every marker lies
// before; 1 for an empty list. Sets CurrentMarkerIndex.
int32_t FindMarkerAtOrAfter(int32_t tick);
// next: the first marker after tick, count + 1 when none; else the last marker
// before tick, 0 when none; 0 for an empty list. Sets CurrentMarkerIndex.
int32_t FindMarkerBeforeOrAfter(bool next, int32_t tick);
// The n-th marker in measure bar (the last one in it when fewer), -1 when none.
int32_t FindNthMarkerInBar(uint16_t bar, int32_t n);
int32_t CountMarkersInBar(uint16_t bar);
// Where marker index lies in its measure, 0..100.
int32_t MarkerPositionInBar(int32_t index);

// Tick and name of the 1-based index.
int32_t MarkerTick(int32_t index);
std::string MarkerName(int32_t index);
void SetMarkerName(int32_t index, const std::string& name);

// Copies source markers from sourceIndex on that lie in from..thru into dest.
// Kind 1 counts into MarkerCopyCounts[0] and makes the times relative to from;
// kind 2 counts into MarkerCopyCounts[undoLevel]. False when sourceCount is 0.
bool CopyMarkerRange(int kind, int32_t from, int32_t thru, int32_t sourceCount, int32_t& sourceIndex,
                     TMarkerRec* dest, const TMarkerRec* source, int undoLevel = 0);
void ClearClipboardMarkers();
// Frees an undo level's block when it owns it and clears its slot.
void FreeMarkerCopy(int level);
void CopyMarkersToClipboard(int32_t fromTick, int32_t thruTick);
// songEndTick bounds the markers that close the gap.
void CutMarkersToClipboard(int32_t fromTick, int32_t thruTick, bool closeGap, int32_t songEndTick);
void ShiftMarkers(int32_t delta, int32_t from, int32_t thru);
// Mode 3 inserts time first.
void PasteMarkersFromClipboard(int32_t at, uint16_t copies, int mode);

// The marker section around tick: from the last marker at or before it up to
// the tick before the next marker (or the later end tick).
void GetMarkerSectionAt(int32_t tick, int32_t songEnd, int32_t audioEnd, int32_t& fromTick, int32_t& thruTick);

}  // namespace vx

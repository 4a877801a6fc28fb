#pragma once
// The workers of Copy, Cut and Paste on the song: MIDI events move between
// the track slots and the song clipboard here; tempo changes go to the tempo
// clipboard, and markers, chord symbols and part markers to their owners'
// clipboards through SongClipboardHooks. Main thread only; the transport is
// stopped (the runners check).
#include <cstdint>

#include "core/shared_records.h"
#include "core/song_limits.h"

namespace vx {

// The clipboards of data that subsystems above this one own. The program's
// start-up fills the slots; an empty slot leaves that kind of data out.
struct TSongClipboardHooks {
  void (*CopyMarkers)(int32_t from, int32_t thru) = nullptr;
  void (*CutMarkers)(int32_t from, int32_t thru, bool closeGap) = nullptr;
  void (*PasteMarkers)(int32_t at, int32_t repetitions, uint8_t mode) = nullptr;
  void (*ClearMarkers)() = nullptr;
  void (*CopyChords)(int32_t from, int32_t thru) = nullptr;
  void (*CutChords)(int32_t from, int32_t thru, bool closeGap) = nullptr;
  void (*PasteChords)(int32_t at, int32_t repetitions, uint8_t mode) = nullptr;
  void (*ClearChords)() = nullptr;
  void (*CopyPartMarkers)(int32_t from, int32_t thru) = nullptr;
  void (*CutPartMarkers)(int32_t from, int32_t thru, bool closeGap) = nullptr;
  void (*PastePartMarkers)(int32_t at, int32_t repetitions) = nullptr;
  // The markers and chords the clipboard holds (0 when none or unknown).
  int32_t (*ClipboardMarkerCount)() = nullptr;
  int32_t (*ClipboardChordCount)() = nullptr;
  // The clipboard holds part markers (a paste puts them back whenever it does).
  bool (*ClipboardHoldsPartMarkers)() = nullptr;
  // The desktop clipboard: announce the song clipboard (or that it is empty),
  // and read a Standard MIDI File from it into the song clipboard.
  void (*PublishSongClipboard)(bool holdsData) = nullptr;
  bool (*ReadOutsideClipboard)() = nullptr;
};
extern TSongClipboardHooks SongClipboardHooks;

// Set by a paste that read its clipboard from outside (emptied after it).
extern bool ClipboardFromOutside;

// Empties the event clipboard, the tempo copy and the owners' clipboards.
void EmptyWholeSongClipboard();
// True when the clipboard holds no events, tempo changes, markers or chords.
bool SongClipboardIsEmpty();
// True when any clipboard slot 1..48 holds events of kind 1 (MIDI) / 2, 3 (audio).
bool ClipboardHoldsMidiEvents();
bool ClipboardHoldsAudioEvents();
// Clipboard slots 1..48 holding events.
int32_t CountClipboardSlotsWithEvents();

// Copies count repetitions of the chain srcFirst..srcLast (times relative)
// from startTick, one `length` apart, onto the end of the chain
// destFirst..destLast; node controllers only with includeNodes; nothing past
// limit (when limit > 0). MovedEventCount and TotalEventCount count the
// copies. True when any event was copied.
bool RepeatCopyChain(int64_t startTick, int32_t count, int64_t length, bool includeNodes, int32_t limit,
                     EvPntr srcFirst, EvPntr srcLast, EvPntr& destFirst, EvPntr& destLast);
// One copy of every event at startTick (track duplication and merging).
bool RepeatCopyChainNoNodes(int64_t startTick, EvPntr srcFirst, EvPntr srcLast, EvPntr& destFirst,
                            EvPntr& destLast);

// The selected MIDI slots' events of from..thru into the emptied clipboard.
void CopyMidiRangeToClipboard(int32_t from, int32_t thru, bool useFilter, bool includeEvents, bool includeNodes);
// As the copy, but the events leave the tracks; closeGap pulls later events back.
void CutMidiRangeToClipboard(int32_t from, int32_t thru, bool closeGap, bool includeEvents, bool includeNodes,
                             bool useFilter);
// Pastes the clipboard's MIDI at atTick, repetitions times; false when a
// one-track paste was refused. Times past 16,777,215 are not pasted (the
// paste then flashes "incomplete").
bool PasteMidiClipboard(int32_t atTick, int32_t repetitions, bool oneTrack, int32_t limit, uint8_t mode);
// The last tick a paste of repetitions covers (ClipboardThru - ClipboardFrom + 1 each).
int64_t PasteEndTick(int32_t atTick, int32_t repetitions);

// The slide offset in ticks of an amount in the given units, measured from
// the current tick (milliseconds go forward in both directions).
int32_t SlideOffsetTicks(int32_t amount, uint8_t units);
// Slides the selected MIDI tracks' events of from..thru by offset ticks.
void SlideSelectedTracks(int32_t offset, int32_t from, int32_t thru, bool useFilter);

}  // namespace vx

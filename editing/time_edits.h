#pragma once
// Edits of the song's time line: inserting blank bars or silence, deleting a
// section or whole bars. Every kind of song data after the edit point moves:
// MIDI events, audio regions (cut at the edit point on whole samples into new
// files), tempo and meter changes, chords and part markers. An edit that
// fails (disk full while copying audio) changes nothing: its undo level is
// dropped and the recovery song written when the song holds audio.
// Main thread only.
#include <cstdint>

#include "song/controller_state.h"

namespace vx {

// Bar is a measure number (1 = the song's first bar).
bool InsertBlankBars(int32_t bar, int32_t numBars, bool adjustNotes);
bool DeleteBars(int32_t bar, int32_t numBars, bool preserveControllers, bool adjustNotes);
// Silence of ms milliseconds at tick on every track.
bool InsertAudioSilence(int32_t tick, bool saveUndo, bool adjustNotes, double ms);
// Silence of ms milliseconds at tick on the one track (slot 1-96); tempo
// and chords stay.
bool InsertAudioSilenceInTrack(int32_t tick, bool saveUndo, bool adjustNotes, double ms, int32_t track);
// The span of ms milliseconds from fromTick removed from one slot, quietly
// (no progress window, no recovery song): the later part moves in when
// closeGap, else the span stays as silence. Tempo, meter and chords stay.
bool DeleteTimeSectionQuiet(int32_t fromTick, bool saveUndo, bool preserveControllers, double ms, bool adjustNotes,
                            bool closeGap, int32_t track);
// The span of ms milliseconds from fromTick; with selectedOnly only the
// selected tracks lose their data (their time stays as silence) and tempo and
// meter stay.
bool DeleteTimeSection(int32_t fromTick, bool saveUndo, bool preserveControllers, double ms, bool adjustNotes,
                       bool selectedOnly, bool useFilter);

// Notes of the MIDI tracks (every one with allTracks, else the selected
// ones; only onlyTrack when it is not -1) that start within fromTick ..
// thruTick (and pass the data filter with useFilter) move towards the grid
// point nearest them counted from target, by strengthPercent of the way;
// with moveEnds their lengths go onto the grid the same way.
void SnapNotesToBoundary(int32_t fromTick, int32_t thruTick, int32_t grid, int onlyTrack, int32_t target,
                         bool allTracks, bool useFilter, bool moveEnds, bool moveStarts, int strengthPercent);
// Notes that start before tick and sound past it end at tick (on the
// selected MIDI tracks only with selectedOnly).
void TrimNotesAtTick(int32_t tick, bool selectedOnly = false, int onlyTrack = -1);

}  // namespace vx

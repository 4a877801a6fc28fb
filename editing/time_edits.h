#pragma once
// Edits of the song's time line: inserting blank bars or silence, deleting a
// section or whole bars. Every kind of song data after the edit point moves:
// MIDI events, audio regions (cut at the edit point on whole samples into new
// files), tempo and meter changes, chords and part markers. An edit that
// fails (disk full while copying audio) changes nothing: its undo level is
// dropped and the recovery song written when the song holds audio.
// Main thread only.
#include <cstdint>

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

// Notes of the MIDI tracks (the selected ones with selectedOnly) that start
// within 15 ticks before boundary move onto it (the grid of a sixteenth, full
// strength).
void SnapNotesBeforeBoundary(int32_t boundary, int32_t target, bool selectedOnly = false, int onlyTrack = -1);
// Notes that start before tick and sound past it end at tick (on the
// selected MIDI tracks only with selectedOnly).
void TrimNotesAtTick(int32_t tick, bool selectedOnly = false, int onlyTrack = -1);

// The controller state of a deleted span, so that what was in force at its
// end carries on where it was: per slot and channel the last program, the
// last value of every controller but 87 and the last pitch wheel (a value
// above 127 meaning none). The channel is the track's channel setting when
// one is set, else the event's own. withPatch starts each channel at the
// track's patch; selectedOnly takes only the selected tracks' slots.
void CaptureControllerState(int32_t fromTick, int32_t thruTick, bool withPatch, bool selectedOnly = false,
                            int onlySlot = -1);
// Inserts the captured programs, controllers and pitch wheels at tick.
void InsertCapturedControllerState(int32_t tick);

}  // namespace vx

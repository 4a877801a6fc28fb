#pragma once
// Spelling of notes for the staff: which letter a note is written on (by a
// forced accidental on the event, the chord in force, or the key signature),
// its diatonic staff step, its name text, and back from steps to notes.
// Pitch class = note mod 12 (0 = C), octave = note div 12 (note 60 is in
// octave 5). Key signatures are -7..7 (flats negative); accidentals -1 flat,
// 0 none, +1 sharp.
#include <cstdint>
#include <string>

#include "core/score_bits.h"
#include "core/shared_records.h"

namespace vx {

int32_t DefaultAccidentalOfNote(int32_t note, int32_t keySig);
int32_t KeySigAccidentalOfNote(int32_t note, int32_t keySig);
// 1 when a white key's letter is not altered by the key, 0 when it is (the
// note needs a natural) and for black keys.
int32_t NoteUnalteredByKeySig(int32_t note, int32_t keySig);
// The accidental a note is spelled with: the chord's spelling when a chord is
// given, else the key's; a forced Flat or Sharp on the event overrides.
int32_t AccidentalOfNote(int32_t note, uint16_t chord, const EvRec* e, int32_t keySig);
// Diatonic staff step, 0 = E above middle C (bottom line of the treble staff).
int8_t StaffPositionOfNote(int32_t note, uint16_t chord, const EvRec* e, int32_t keySig);
// White-key note of a diatonic step counted from middle C (step 0 = 60), 0..127.
int32_t WhiteNoteOfStep(int32_t step);
int32_t NoteOfHalfStep(int32_t offset);
// A note under a visual transposition: out-of-range results fall back to the
// untransposed pitch moved by whole octaves.
int32_t EngravedNoteNumber(int32_t note, int32_t staffTranspose);
// Pitch name and octave as one text ("C#5", "B#5 "), at least 4 characters.
std::string SpelledNoteName(int32_t note, uint16_t chord, const EvRec* e, int32_t keySig);
// The root part of a chord name ("F#m7" -> "F#").
std::string ChordRootText(const std::string& chordName);

// Index into SongChords of a tick: its beat number from the song start.
int32_t ChordSlotOfTime(int32_t tick);

}  // namespace vx

#pragma once
// Note names as the event editors show them, spelled by the song's key, and a
// few small number helpers the editors share.
#include <cstdint>
#include <string>

namespace vx {

// The song's key: negative = flats, positive = sharps, 0 = C.
extern int8_t SongKeySig;

// Name and octave, at least 4 characters ("C#5 ", "Eb5 ", "C 10").
std::string NoteNameWithOctave(uint8_t note);
std::string NoteLetter(uint8_t note);
std::string NoteOctave(uint8_t note);
// "C" 0, "D" 2, "E" 4, "F" 5, "G" 7, "A" 9, "B" 11 (any case); anything else 0.
int32_t NoteLetterToPitchClass(const std::string& text);
// The note of a name as NoteNameWithOctave writes it (either spelling, any
// case, blanks ignored); -1 when the text is no note name of 0..127.
int32_t NoteNameToNumber(const std::string& text);

std::string IntToStrPadded(int64_t value, int width, char fill);
int32_t MulRound(int32_t a, int32_t b);
int32_t DivMod(int32_t a, int32_t b);
int32_t AddInts(int32_t a, int32_t b);

}  // namespace vx

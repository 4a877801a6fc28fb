#pragma once
// Chord symbols as 16-bit codes: the high byte is the chord type, the low byte
// the root (0..17) plus 18 times the slash-bass interval (0..11 semitones up
// from the root; 0 = no slash). Code 0 is "no chord". Here are the root and
// type vocabularies, typed chord text to codes and back, transposition of codes
// and key signatures, and the sharp-or-flat choice for a note under a chord.
//
// Texts are single-byte (ASCII; the alias table holds the system code page);
// anything outside the vocabulary is refused, so every code the parser gives
// has a named type (or 0 and 1), a root of 0..17 and a bass interval of 0..11.
#include <array>
#include <cstdint>
#include <string>

namespace vx {

constexpr int kChordRootCount = 18;
constexpr int kChordTypeCount = 256;
constexpr size_t kChordTextChars = 16;

// Root index to name (index 0 is a single blank: no root) and to pitch class.
extern const std::array<const char*, kChordRootCount> ChordRootNames;
extern const std::array<uint8_t, kChordRootCount> RootPitchClasses;
// Chord type to name; unnamed types are empty, as are types 0 and 1.
extern const std::array<const char*, kChordTypeCount> ChordTypeNames;
// Per context root (row) and pitch class, the root index that spells it.
extern const uint8_t RootSpellings[kChordRootCount][12];

// Set while chord text is read from an imported file: invalid text is then
// refused without a beep.
extern bool SuppressChordBeep;

uint16_t EncodeChord(uint8_t type, uint8_t root, uint8_t bassInterval);
inline uint8_t ChordRoot(uint16_t code) { return static_cast<uint8_t>((code & 0xFF) % 18); }
inline uint8_t ChordBassInterval(uint16_t code) { return static_cast<uint8_t>((code & 0xFF) / 18); }
inline uint8_t ChordType(uint16_t code) { return static_cast<uint8_t>(code >> 8); }

// Reads one chord cell: a chord, or two separated by "," (the chord on the
// slot and the one on the next slot). True with both codes on success (an
// empty part gives 0); false with both codes 0 when either part is invalid,
// after one ChordErrorBeep per invalid part.
bool ParseChordText(const std::string& text, uint16_t& first, uint16_t& second);
// The display text of a code, at most 16 characters; code 0 gives " ".
std::string ChordToText(uint16_t code);

// The code moved by semitones, its new root spelled for the key the song's key
// signature (-7..7) becomes; type and bass interval stay.
uint16_t TransposeChord(uint16_t code, int32_t semitones, int32_t keySig);
int32_t TransposeKeySignature(int32_t semitones, int32_t keySig);
// Root index of the major tonic of a key signature (Cb major reads as B).
uint8_t KeyTonicRoot(int32_t keySig);
// Root moved from one tonic to another, spelled by the new tonic's row.
uint8_t SpellPitchInKey(uint8_t fromRoot, uint8_t toRoot, uint8_t root);
// Whether a black-key note under the chord is written flat (-1) or sharp (+1);
// 0 when the chord gives no preference. Reads SongKeySig and TensionMap.
int32_t ChordAccidentalOfNote(int32_t note, uint16_t code);

void ChordErrorBeep();

}  // namespace vx

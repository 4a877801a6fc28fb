#include "notation/engine/pitch_spelling.h"

#include <algorithm>

#include "notation/engine/notation_model.h"
#include "song/chord_codes.h"
#include "song/meter_map.h"

namespace vx {
namespace {

int PitchClass(int32_t note) { return ((note % 12) + 12) % 12; }
int Octave(int32_t note) { return note >= 0 ? note / 12 : -((-note + 11) / 12); }

constexpr int kFlatOrderBlack[7] = {10, 3, 8, 1, 6, 11, 4};   // Bb Eb Ab Db Gb Cb Fb
constexpr int kSharpOrderBlack[7] = {6, 1, 8, 3, 10, 5, 0};   // F# C# G# D# A# E# B#
constexpr int kFlatOrderWhite[7] = {11, 4, 9, 2, 7, 0, 5};    // B E A D G C F
constexpr int kSharpOrderWhite[7] = {5, 0, 7, 2, 9, 4, 11};   // F C G D A E B

bool InFirst(const int (&order)[7], int count, int pc) {
  count = std::clamp(count, 0, 7);
  return std::find(order, order + count, pc) != order + count;
}

}  // namespace

int32_t DefaultAccidentalOfNote(int32_t note, int32_t keySig) {
  switch (PitchClass(note)) {
    case 1:
    case 6: return keySig < 0 ? -1 : 1;
    case 3:
    case 8:
    case 10: return keySig < 1 ? -1 : 1;
    default: return 0;
  }
}

int32_t KeySigAccidentalOfNote(int32_t note, int32_t keySig) {
  if (DefaultAccidentalOfNote(note, keySig) == 0) return 0;
  const int pc = PitchClass(note);
  if (keySig < 0 && InFirst(kFlatOrderBlack, -keySig, pc)) return -1;
  if (keySig > 0 && InFirst(kSharpOrderBlack, keySig, pc)) return 1;
  return 0;
}

int32_t NoteUnalteredByKeySig(int32_t note, int32_t keySig) {
  if (DefaultAccidentalOfNote(note, keySig) != 0) return 0;
  const int pc = PitchClass(note);
  if (keySig < 0) return InFirst(kFlatOrderWhite, -keySig, pc) ? 0 : 1;
  if (keySig > 0) return InFirst(kSharpOrderWhite, keySig, pc) ? 0 : 1;
  return 1;
}

int32_t AccidentalOfNote(int32_t note, uint16_t chord, const EvRec* e, int32_t keySig) {
  int32_t acc = chord != 0 ? ChordAccidentalOfNote(note, chord) : DefaultAccidentalOfNote(note, keySig);
  if (e) {
    const uint8_t forced = GetForcedAccidental(e);
    if (forced == faFlat) acc = -1;
    else if (forced == faSharp) acc = 1;
  }
  return acc;
}

int8_t StaffPositionOfNote(int32_t note, uint16_t chord, const EvRec* e, int32_t keySig) {
  const int acc = AccidentalOfNote(note, chord, e, keySig);
  int letter = 0;
  switch (PitchClass(note)) {
    case 0: letter = acc > 0 ? -1 : 0; break;
    case 1: letter = acc < 0 ? 1 : 0; break;
    case 2: letter = 1; break;
    case 3: letter = acc > 0 ? 1 : 2; break;
    case 4: letter = acc < 0 ? 3 : 2; break;
    case 5: letter = acc > 0 ? 2 : 3; break;
    case 6: letter = acc < 0 ? 4 : 3; break;
    case 7: letter = 4; break;
    case 8: letter = acc > 0 ? 4 : 5; break;
    case 9: letter = 5; break;
    case 10: letter = acc > 0 ? 5 : 6; break;
    default: letter = acc < 0 ? 7 : 6; break;
  }
  return static_cast<int8_t>((Octave(note) - 5) * 7 + letter - 2);
}

int32_t WhiteNoteOfStep(int32_t step) {
  static constexpr int kWhite[7] = {0, 2, 4, 5, 7, 9, 11};
  const int32_t n = step + 35;
  if (n < 0) return 0;
  const int32_t octave = n / 7;
  return std::min(127, 12 * octave + kWhite[n - 7 * octave]);
}

int32_t NoteOfHalfStep(int32_t offset) { return std::clamp(offset + 60, 0, 127); }

int32_t EngravedNoteNumber(int32_t note, int32_t staffTranspose) {
  const int32_t b = std::min(note, 127);
  int32_t r = staffTranspose != 0 ? b + staffTranspose : b;
  if (r > 127) r = b + 12 * ((127 - b) / 12);
  if (r < 0) r = b - 12 * (b / 12);
  return r;
}

std::string SpelledNoteName(int32_t note, uint16_t chord, const EvRec* e, int32_t keySig) {
  const int acc = AccidentalOfNote(note, chord, e, keySig);
  const char* name = "";
  switch (PitchClass(note)) {
    case 0: name = acc > 0 ? "B#" : "C "; break;
    case 1: name = acc < 0 ? "Db" : "C#"; break;
    case 2: name = "D "; break;
    case 3: name = acc > 0 ? "D#" : "Eb"; break;
    case 4: name = acc < 0 ? "Fb" : "E "; break;
    case 5: name = acc > 0 ? "E#" : "F "; break;
    case 6: name = acc < 0 ? "Gb" : "F#"; break;
    case 7: name = "G "; break;
    case 8: name = acc > 0 ? "G#" : "Ab"; break;
    case 9: name = "A "; break;
    case 10: name = acc > 0 ? "A#" : "Bb"; break;
    default: name = acc < 0 ? "Cb" : "B "; break;
  }
  std::string text = std::string(name) + std::to_string(Octave(note));
  if (text.size() < 4) text += ' ';
  return text;
}

std::string ChordRootText(const std::string& chordName) {
  if (chordName.size() < 2) return chordName;
  for (size_t i = 1; i < chordName.size(); ++i)
    if (chordName[i] != '#' && chordName[i] != 'b') return chordName.substr(0, i);
  return chordName;
}

int32_t ChordSlotOfTime(int32_t tick) { return TickToBeatNumber(tick); }

}  // namespace vx

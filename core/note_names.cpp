/*
 * Turns note numbers into names spelled by SongKeySig and reads such names back. A name joins the
 * pitch class (note modulo 12) and the octave (note divided by 12, starting at 0), so note 60 is
 * "C 5 ". The blanks that pad a name are dropped again by the parser.
 */
#include "core/note_names.h"

#include <cctype>

namespace vx {

int8_t SongKeySig = 0;

namespace {

const char* NameOfPitchClass(int pc) {
  static const char* const kSharp[12] = {"C ", "C#", "D ", "D#", "E ", "F ", "F#", "G ", "G#", "A ", "A#", "B "};
  static const char* const kFlat[12] = {"C ", "Db", "D ", "Eb", "E ", "F ", "Gb", "G ", "Ab", "A ", "Bb", "B "};
  bool flat = false;
  if (pc == 1 || pc == 6) flat = SongKeySig < 0;
  // These three black keys are flat in C as well, while the two above need a flat key: with key 0,
  // pitch class 1 is C# but 3 is Eb.
  if (pc == 3 || pc == 8 || pc == 10) flat = SongKeySig <= 0;
  return flat ? kFlat[pc] : kSharp[pc];
}

}  // namespace

std::string NoteNameWithOctave(uint8_t note) {
  const int octave = note / 12;
  std::string s = NameOfPitchClass(note - 12 * octave);
  s += std::to_string(octave);
  if (s.size() < 4) s += ' ';
  return s;
}

std::string NoteLetter(uint8_t note) { return std::string(1, NameOfPitchClass(note % 12)[0]); }

std::string NoteOctave(uint8_t note) { return std::to_string(note / 12); }

int32_t NoteLetterToPitchClass(const std::string& text) {
  if (text.size() != 1) return 0;
  switch (std::toupper(static_cast<unsigned char>(text[0]))) {
    case 'C': return 0;
    case 'D': return 2;
    case 'E': return 4;
    case 'F': return 5;
    case 'G': return 7;
    case 'A': return 9;
    case 'B': return 11;
    default: return 0;
  }
}

int32_t NoteNameToNumber(const std::string& text) {
  std::string s;
  for (char c : text)
    if (c != ' ') s += c;
  if (s.size() < 2) return -1;
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  if (letter < 'A' || letter > 'G') return -1;
  int32_t pc = NoteLetterToPitchClass(std::string(1, letter));
  size_t i = 1;
  // The letter is already taken, so in "bb3" the first b names the note and the second lowers it:
  // 36 + 11 - 1 = 46.
  if (s[i] == '#') {
    ++pc;
    ++i;
  } else if (s[i] == 'b') {
    --pc;
    ++i;
  }
  // One or two octave digits must remain, which also keeps the sum below far from overflow.
  if (i >= s.size() || i + 2 < s.size()) return -1;
  int32_t octave = 0;
  for (; i < s.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return -1;
    octave = octave * 10 + (s[i] - '0');
  }
  const int32_t n = octave * 12 + pc;
  // "G10" is 127 and passes, while "G#10" gives 128 and is refused.
  return n >= 0 && n <= 127 ? n : -1;
}

std::string IntToStrPadded(int64_t value, int width, char fill) {
  std::string s = std::to_string(value);
  if (static_cast<int>(s.size()) < width) s.insert(0, width - s.size(), fill);
  return s;
}

int32_t MulRound(int32_t a, int32_t b) { return a * b; }

int32_t DivMod(int32_t a, int32_t b) { return b == 0 ? 0 : a / b; }

int32_t AddInts(int32_t a, int32_t b) { return a + b; }

}  // namespace vx

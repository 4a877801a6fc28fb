/*
 * Works out the piano keyboard's note range, key rectangles, colours and key names. BigPianoRange
 * or AutoRangeOfNotes gives a lowest note and an octave count, LayoutKeys turns these into
 * rectangles indexed by note number, and KeyAtPoint searches the same rectangles for a mouse
 * position. The colour and name functions work on pitch classes relative to a tonic or a chord
 * root.
 */
#include "views/performance/big_piano_keys.h"

#include <algorithm>
#include <cmath>

#include "settings/main_options.h"
#include "song/chord_codes.h"
#include "song/song_chords.h"

namespace vx {

namespace {

// White key number within the octave; a black key has that of the white key on its left.
constexpr int kWhiteIndex[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
constexpr const char* kDegreeNames[12] = {"1", "2b", "2", "3b", "3", "4", "4#", "5", "6b", "6", "7b", "7"};

int RoundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }
// Keeps negative values in 0 to 11: -1 gives 11.
int Mod12(int v) { return ((v % 12) + 12) % 12; }

}  // namespace

const std::array<uint32_t, 12> PitchClassColours = {0x0000FF, 0xFF00FF, 0x00D9D9, 0x969696, 0xFF8080, 0x0000AA,
                                                    0xFF0000, 0x006CD9, 0x800080, 0x009300, 0x808080, 0xFFC08C};

// Sizes are designed for an octave 210 wide, seven white keys of 30: in an octave of 140 pixels,
// WA(30) is 20.
int32_t TKeyLayout::WA(int32_t w) const { return RoundHalfEven(WidthOfOctave * w / 210.0); }
int32_t TKeyLayout::HA(int32_t h) const { return RoundHalfEven(KeyHeight * h / 160.0); }

bool IsWhiteKey(int note) {
  static constexpr bool kWhite[12] = {true, false, true, false, true, true, false, true, false, true, false, true};
  return kWhite[Mod12(note)];
}

int MaxOctavesFrom(int lowest) { return std::clamp((120 - lowest) / 12, 1, 10); }

void BigPianoRange(const TMainOptionsRec& options, int& lowest, int& octaves) {
  const bool automatic = options.GetBool(BigPianoOpt::AutoSetRange);
  lowest = options.GetByte(automatic ? BigPianoOpt::AutoLowestNote : BigPianoOpt::BigPianoLowestNote);
  lowest = std::clamp(lowest, 0, 120);
  octaves = options.GetByte(automatic ? BigPianoOpt::AutoOctaves : BigPianoOpt::BigPianoOctaves);
  // A range past note 127 would lay out keys no array holds.
  octaves = std::clamp(octaves, 1, std::max(1, (128 - lowest) / 12));
}

// Widens to whole octaves: notes 50 to 76 give lowest 48 and 3 octaves. With low above high the
// outputs stay untouched.
bool AutoRangeOfNotes(int low, int high, int& lowest, int& octaves) {
  if (low > high) return false;
  lowest = (low / 12) * 12;
  octaves = ((high / 12) * 12 - lowest) / 12 + 1;
  return true;
}

// Key colours follow the offset from lowest, so lowest has to be a multiple of 12 to agree with
// KeyAtPoint, which goes by note number.
void LayoutKeys(TKeyLayout& k, int lowest, int octaves, int32_t left, int32_t top, int32_t width, int32_t keyHeight) {
  k.Outer.fill(TKeyRect{});
  k.Lit.fill(TKeyRect{});
  k.Lowest = lowest;
  k.Highest = lowest + 12 * octaves - 1;
  k.KeyHeight = keyHeight;
  k.WidthOfOctave = octaves > 0 ? width / octaves : 0;
  const int32_t bottom = top + keyHeight;
  for (int i = 0; i < 12 * octaves; ++i) {
    const int s = i % 12, n = lowest + i;
    if (!IsWhiteKey(s) || n < 0 || n > 127) continue;
    // White keys counted from the left edge: offset 14 gives 7 + 1 = 8.
    const int w = (i / 12) * 7 + kWhiteIndex[s];
    const int32_t x = left + w * k.WA(30);
    k.Outer[static_cast<size_t>(n)] = {x, top, x + k.WA(30), bottom};
    k.Lit[static_cast<size_t>(n)] = {x + k.WA(2), top + k.HA(90), x + k.WA(30) - k.WA(2), bottom - k.HA(2)};
    const int wk = w % 7;
    // These white keys have a black one on their right, laid 12 units to each side of the shared
    // edge.
    if ((wk == 0 || wk == 1 || wk == 3 || wk == 4 || wk == 5) && n + 1 <= 127 && i + 1 < 12 * octaves) {
      const int32_t l = x + k.WA(30) - k.WA(12), r = x + k.WA(30) + k.WA(12), b = top + k.HA(88);
      k.Outer[static_cast<size_t>(n + 1)] = {l, top, r, b};
      k.Lit[static_cast<size_t>(n + 1)] = {l + k.WA(2), top + k.HA(6), r - k.WA(2), b - k.HA(2)};
    }
  }
}

int KeyAtPoint(const TKeyLayout& k, int32_t x, int32_t y) {
  // Black keys are tried first because they overlap the white rectangles.
  for (bool black : {true, false})
    for (int n = 0; n < 128; ++n)
      if (IsWhiteKey(n) != black && k.Outer[static_cast<size_t>(n)].Contains(x, y)) return n;
  return -1;
}

int FoldIntoRange(int n, int lowest, int highest) {
  // Moves by whole octaves: 100 with highest 83 drops two, to 76.
  if (n > highest) n -= 12 * (1 + (n - highest) / 12);
  if (n < lowest) n += 12 * (1 + (lowest - n) / 12);
  return n;
}

int GuideCategory(int note, int tonicPc) {
  const int d = Mod12(note + 24 - tonicPc);
  // 1 is the tonic, 2 another note of its major scale, 0 a note outside.
  if (d == 0) return 1;
  return d == 2 || d == 4 || d == 5 || d == 7 || d == 9 || d == 11 ? 2 : 0;
}

bool OutOfScale(int note, int tonicPc) {
  const int d = Mod12(note + 24 - tonicPc);
  return d == 1 || d == 3 || d == 6 || d == 8 || d == 10;
}

int PitchClassColourIndex(int mode, int note, int tonicPc, int chordRootPc) {
  switch (mode) {
    case 1: return Mod12(note);
    case 2: return Mod12(note + 24 - tonicPc);
    case 3: return Mod12(note + 24 - chordRootPc);
    default: return -1;
  }
}

std::string BigPianoNoteName(int mode, int note, int tonicRoot, int chordRootPc) {
  switch (mode) {
    case 1: {
      const int row = std::clamp(tonicRoot, 0, kChordRootCount - 1);
      return ChordRootNames[RootSpellings[row][Mod12(note)]];
    }
    // tonicRoot is an index into the root tables, not a pitch class, so it is translated first.
    case 2: return kDegreeNames[Mod12(note + 24 - RootPitchClasses[std::clamp(tonicRoot, 0, kChordRootCount - 1)])];
    case 3: return kDegreeNames[Mod12(note + 24 - chordRootPc)];
    default: return {};
  }
}

int ChordRootPitchClassAtBeat(int32_t beat, int tonicPc) {
  // The last chord with a root at or before the beat wins; until one appears the tonic stands.
  int pc = tonicPc;
  const int32_t last = std::clamp<int32_t>(beat, 0, kLastChordSlotIndex);
  for (int32_t s = 0; s <= last; ++s)
    if (SongChords[s] != 0 && ChordRoot(SongChords[s]) != 0) pc = RootPitchClasses[ChordRoot(SongChords[s])];
  return pc;
}

bool RecalcSmallKeyboardRange(int clientWidth, int windowWidth, TSmallKeyboardRange& r) {
  int lowest = r.Lowest;
  // Widths that match no case keep the present lowest note.
  if (clientWidth >= 1260) lowest = 0;
  else if (windowWidth < 1260 && clientWidth >= 1120) lowest = 12;
  else if (windowWidth < 1120) lowest = 24;
  const int margin = clientWidth >= 1400 ? 140 : 0;
  if (lowest == r.Lowest && margin == r.MarginLeft) return false;
  r.Lowest = lowest;
  r.MarginLeft = margin;
  r.Octaves = 10 - lowest / 12;
  return true;
}

void BigPianoPresetSize(int screenWidth, int percent, int32_t& width, int32_t& height) {
  const int w = screenWidth - 5;
  // The full height is a fifth of the width: a 1925 screen gives 1920 by 384, and 50 percent 960
  // by 192.
  const int h = RoundHalfEven(w / 5.0);
  width = w * percent / 100;
  height = h * percent / 100;
}

int KeyNameFontBase(int32_t h) { return h <= 80 ? 12 : (h - 80) / 10 + 12; }

}  // namespace vx

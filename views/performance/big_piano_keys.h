#pragma once
// The big piano's arithmetic, without windows: its keyboard range (manual or
// found from a track's notes), the key rectangles of the 210 x 160 unit
// octave, folding of notes into the range, guide notes and out-of-scale
// notes of the song's key, pitch-class colours and the names written into
// keys (absolute, by key degree or by the degree of the chord in force).
#include <array>
#include <cstdint>
#include <string>

namespace vx {

class TMainOptionsRec;

// Option offsets of the big piano window and its options dialog.
namespace BigPianoOpt {
constexpr uint32_t BigPianoNoteNames = 447;   // 0 none, 1 absolute, 2 key degree, 3 chord degree
constexpr uint32_t BigPianoNoteColors = 448;  // as the note names
constexpr uint32_t AutoLowestNote = 450;
constexpr uint32_t AutoOctaves = 452;
constexpr uint32_t ShowOutOfScaleNotes = 458;
constexpr uint32_t BigPianoLeft = 459;  // int32
constexpr uint32_t BigPianoTop = 463;   // int32
constexpr uint32_t BigPianoFoldNotes = 467;
constexpr uint32_t ShowGuideNotes = 468;
constexpr uint32_t GuideNotesFor = 469;  // 0 none, 1 root, 2 chord tones, 3 scale tones
constexpr uint32_t BigPianoWidth = 18142;       // int32
constexpr uint32_t SendNotesToNotation = 18146;
constexpr uint32_t BigPianoHeightOpt = 18147;   // int32
constexpr uint32_t AutoSetRange = 18151;
constexpr uint32_t BigPianoOctaves = 18152;
constexpr uint32_t BigPianoLowestNote = 18153;
}  // namespace BigPianoOpt

// A key's rectangle by its edges; right and bottom lie outside it.
struct TKeyRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool Empty() const { return Right <= Left || Bottom <= Top; }
  bool Contains(int32_t x, int32_t y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
  bool operator==(const TKeyRect&) const = default;
};

struct TKeyLayout {
  std::array<TKeyRect, 128> Outer{};  // the whole key (hit-testing)
  std::array<TKeyRect, 128> Lit{};    // the area lit when it sounds
  int32_t WidthOfOctave = 0;
  int32_t KeyHeight = 0;
  int32_t Lowest = 0, Highest = -1;
  // Scaled units: an octave is 210 wide, a key 160 high (halves round to even).
  int32_t WA(int32_t w) const;
  int32_t HA(int32_t h) const;
};

bool IsWhiteKey(int note);

// The largest octave count a lowest note allows: (120 - lowest) div 12, 1..10.
int MaxOctavesFrom(int lowest);
// The window's range from the options: the automatic pair when AutoSetRange
// is on, else the manual pair.
void BigPianoRange(const TMainOptionsRec& options, int& lowest, int& octaves);
// The automatic range of a track whose notes run from low to high: from the C
// at or below low to the B of high's octave. False (nothing found) when low > high.
bool AutoRangeOfNotes(int low, int high, int& lowest, int& octaves);

// Lays the keys of octaves octaves from lowest out across width pixels from
// left, keyHeight high from top.
void LayoutKeys(TKeyLayout& layout, int lowest, int octaves, int32_t left, int32_t top, int32_t width,
                int32_t keyHeight);
// The key under a point: black keys first; -1 when none.
int KeyAtPoint(const TKeyLayout& layout, int32_t x, int32_t y);

// A note outside lowest..highest moved into it by octaves.
int FoldIntoRange(int note, int lowest, int highest);

// Guide category of a note in the key whose tonic has pitch class tonicPc:
// 1 the tonic, 2 another note of the major scale, 0 none.
int GuideCategory(int note, int tonicPc);
bool OutOfScale(int note, int tonicPc);

// The pitch-class colours, 0x00BBGGRR.
extern const std::array<uint32_t, 12> PitchClassColours;
// The colour index of a note (-1 when colouring is off): mode 1 absolute,
// 2 relative to the key's tonic, 3 relative to the chord's root.
int PitchClassColourIndex(int mode, int note, int tonicPc, int chordRootPc);

// The text written into a key: mode 1 the note's name spelled for the key
// whose tonic root index is tonicRoot, 2 its degree in the key, 3 its degree
// above the chord's root; empty for mode 0.
std::string BigPianoNoteName(int mode, int note, int tonicRoot, int chordRootPc);

// The root pitch class of the chord in force at a beat (0..10000): the last
// chord of the song's chord slots up to it, else the key's tonic.
int ChordRootPitchClassAtBeat(int32_t beat, int tonicPc);

// The small picture keyboard's range from the main window's sizes: a client
// area of 1260 pixels or more starts at note 0, a window under 1260 with a
// client of 1120 or more at 12, a window under 1120 at 24 (else it stays);
// a client of 1400 or more leaves a 140-pixel margin. True when it changed.
struct TSmallKeyboardRange {
  int Lowest = 0, Octaves = 10, MarginLeft = 0;
};
bool RecalcSmallKeyboardRange(int clientWidth, int windowWidth, TSmallKeyboardRange& range);

// The window's size for a screen width: the default (the screen less 5
// pixels wide, a fifth of that high) times percent div 100.
void BigPianoPresetSize(int screenWidth, int percent, int32_t& width, int32_t& height);

// The base height of the key-name font for a keyboard height option.
int KeyNameFontBase(int32_t heightOption);

}  // namespace vx

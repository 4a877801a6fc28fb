#pragma once
// The guitar fretboard without windows: the table of instruments, where a
// note lies on the strings, the board's geometry, note names inside notes and
// the extent of pitch-bend bars.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

// Fretboard options in MainOptions (the fretboard index is MainOpt::GuitarTuningType,
// the custom tuning MainOpt::GuitarOpenStrings, the capo MainOpt::GuitarCapoFret).
namespace GuitarOpt {
constexpr uint32_t IndexFinger = 42;       // index finger one fret below the position
constexpr uint32_t AeolianGuides = 43;     // guide notes at the Aeolian position
constexpr uint32_t PhrygianGuides = 44;    // guide notes at the Phrygian position
constexpr uint32_t GuideStringLine = 45;   // string line drawn through guide notes
constexpr uint32_t NoteNames = 46;         // 0 none, 1 root, 2 chord tones, 3 scale tones
constexpr uint32_t AutoPosition = 49;      // 0 none, 1 Aeolian, 2 Phrygian
constexpr uint32_t AutoSwitchPosition = 50;
constexpr uint32_t AutoOctave = 52;
constexpr uint32_t ShowOutOfRange = 57;
constexpr uint32_t CustomStrings = 1527;   // 4..6 strings of the custom fretboard
}  // namespace GuitarOpt

constexpr int kFretboardCount = 18;
constexpr int kBanjoFretboard = 4;
constexpr int kCustomFretboard = 17;
constexpr int kFretCells = 25;  // frets 0..24
constexpr int kMaxGuitarStrings = 6;

struct TFretboardEntry {
  int32_t MessageId;
  const char* Name;
  int Strings;                     // 0 for the custom board: the option decides
  std::array<uint8_t, 6> Tuning;   // open notes from string 1, the highest
  std::array<uint8_t, 6> Spans;    // frets each string covers in one hand position
};
extern const std::array<TFretboardEntry, kFretboardCount> Fretboards;

// The board in use, derived from the settings on every use.
struct TFretboard {
  int Index = 0;
  int Strings = 6;
  std::array<int, 7> Open{};  // open note of strings 1..6; index 0 unused
  bool Banjo = false;
  int Capo = 0;
  // The note at fret 0 as the board names it (the banjo's short string + 5).
  int NamedOpen(int s) const { return Banjo && s == 5 ? Open[5] + 5 : Open[s]; }
};

// Placement options: the hand position (-1 "All"), the index finger, whether
// out-of-range notes are folded in, the octave shift and the notation transpose.
struct TPlacement {
  int Position = -1;
  bool IndexFinger = false;
  bool ShowOutOfRange = false;
  int Octave = 0;
  int Transpose = 0;
};

// The fretboard index clamped to the table.
int FretboardIndex(int stored);
// String count of an index (the custom count, 4..6, for the custom board).
int FretboardStrings(int index, int customCount);
// The board from the settings: GuitarTuning, MainOptions +837, +1527 and the capo.
TFretboard CurrentFretboard();
TPlacement CurrentPlacement(int position);

bool FretAllowed(const TFretboard& b, const TPlacement& p, int fret, int string, bool freeNote);

struct TFretCell {
  int String;
  int Fret;
  bool operator==(const TFretCell&) const = default;
};
// Every cell a note on a channel shows on: channels 11..10+strings name their
// string, any other channel leaves the note free to lie on several strings.
std::vector<TFretCell> PlaceGuitarNote(const TFretboard& b, const TPlacement& p, int channel, int note);

struct TRectI {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
};

struct TFretGeometry {
  int Top = 0, Bottom = 80, Width = 550, Height = 81;
  int Spacing = 0, Margin = 0;
  std::array<int, kFretCells> FretX{};
  std::array<TRectI, kFretCells + 1> PositionCells{};  // [0] is "All", [f + 1] fret f
  std::array<int, 7> StringY{};
  std::array<std::array<TRectI, kFretCells>, 7> NoteRect{};
  std::array<std::array<TRectI, kFretCells>, 7> NoteRegion{};
  std::array<TRectI, 8> Inlays{};
  TRectI Capo;
  int YPixels = 80;  // the height to store back as the board's pixel height
};
// The board laid out for a pixel width and height basis (at least 550 x 80).
TFretGeometry LayOutFretboard(const TFretboard& b, int xPixels, int yPixels);
// Text of a position cell: "All" for -1, "-" for some frets, else the number.
std::string PositionCellText(int position, const std::string& allText);

// Two-character note name ("C ", "C#", "Db"): flats when keySig < 0.
std::string GuitarNoteLetter(int note, int keySig);
// Name written inside a note, chosen by the key root index (1..17).
std::string NoteNameInNote(int note, int keyRootIndex);
// A note whose interval above the key's root is 1, 3, 6, 8 or 10 semitones.
bool IsNonScaleNote(int note, int keyRootIndex);

// The fret a bend bar reaches from fret j: semitones = 2 x bend / 8191.
int BendBarEndFret(int fret, int bend);
// The bar's x extent for a note at fret j.
std::pair<int, int> BendBarSpan(const TFretGeometry& g, int fret, int bend);

// Octave choice: the playable range of a hand position P (-1 counts as 0)
// on the board, from the lowest string's open note + P (one lower with the
// index finger) to string 1's open note + P + 3 (+ 4 without it).
std::pair<int, int> PositionRange(const TFretboard& b, int position, bool indexFinger);
// Weighted scores of the octave shifts -5..5 (index k + 5) for the notes:
// 2 for every note the shift brings into the range, weighted 70, 70, 100,
// 80, 90, 100, 90, 70, 70, 70, 70 percent.
std::array<int, 11> OctaveScores(const std::vector<int>& notes, int low, int high);
// The octave setting the scores choose: the best shift (ties to the
// smaller one), negated; the current octave when no shift scores.
int ChooseGuitarOctave(const std::array<int, 11>& scores, int currentOctave);

// Moving a note to another string (the view's "Nt+" and "Nt-"). The string
// a note is on now: channels 11..16 name strings 1..6; any other channel takes
// the first string whose frets at the hand position (its span, from the
// table) hold the note, string 1 for notes at or above string 1's range, else
// the lowest string.
int CurrentStringOfNote(const TFretboard& b, int position, int channel, int note);
// Strings whose open note lies at most 23 below the note and not above it.
std::vector<int> StringsThatPlay(const TFretboard& b, int note);
struct TStringChoice {
  int String = 0;   // 1..6, 0 when no string plays the note
  int Message = 0;  // 5342 too low, 5343 too high (when String is 0)
};
// The string a note moves to: a lone note steps to the next playable string
// (ahead) or the previous one, wrapping round; a note of a chord keeps its string.
TStringChoice ChooseNoteString(const TFretboard& b, int position, int channel, int note, bool lone, bool ahead);

// Guide notes: marks per string 1..6 and fret 0..24 (0 none, 1 chord tone,
// 2 other scale tone), drawn at the Aeolian and Phrygian hand positions of
// the song's key on a standard-tuned guitar.
using TGuideMarks = std::array<std::array<uint8_t, kFretCells>, 7>;
struct TGuideOptions {
  bool Aeolian = false;
  bool Phrygian = false;
  bool IndexFinger = false;
};
// Hand positions of the key whose root has pitch class p (0..11).
int AeolianPosition(int rootPitchClass);
int PhrygianPosition(int rootPitchClass);
// True for the standard tuning 64 59 55 50 45 40 on six strings.
bool StandardGuitarTuning(const TFretboard& b);
TGuideMarks GuideNoteMarks(const TFretboard& b, int keyRootIndex, const TGuideOptions& o);
bool AnyGuideMark(const TGuideMarks& m);
// Whether a guide mark shows its name: note-names setting 1 the key's root,
// 2 chord tones (marks of 1), 3 every mark.
bool GuideNameShown(int noteNamesSetting, int mark, bool isRoot);
// The automatic hand position: setting 1 Aeolian, 2 Phrygian, else the current one.
int AutoGuidePosition(int autoSetting, int keyRootIndex, int currentPosition);
// Keeps the automatic position on a shown guide position: 1 without Aeolian
// guides becomes 2, 2 without Phrygian guides becomes 1 (unchanged while
// neither is shown).
int ValidAutoPosition(int autoSetting, bool aeolianShown, bool phrygianShown);

}  // namespace vx

/*
 * Models a fretted instrument: where a MIDI note falls on the strings, where things are drawn, and
 * which scale shapes are marked. CurrentFretboard and CurrentPlacement copy the global settings
 * into plain structs, and the other routines work from their arguments and constant tables, so a
 * caller takes these snapshots first. PlaceGuitarNote turns a note into string and fret cells,
 * filtered by FretAllowed; LayOutFretboard gives the pixel rectangles for such cells. Strings
 * count from 1, the highest-numbered index being 6, and fret 0 is the open string.
 */
#include "views/performance/fretboard.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "notation/engine/notation_settings.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "song/chord_codes.h"

namespace vx {

// Pitches and spans are listed from string 1, so string s is at index s - 1. In the Guitar row the
// spans after the first are the distances to the string before: 64 - 59 = 5, 59 - 55 = 4. The
// Custom row is empty because its string count and tuning come from the settings.
const std::array<TFretboardEntry, kFretboardCount> Fretboards = {{
    {2352, "Guitar", 6, {64, 59, 55, 50, 45, 40}, {5, 5, 4, 5, 5, 5}},
    {2353, "Bass", 4, {43, 38, 33, 28, 0, 0}, {5, 5, 5, 5, 0, 0}},
    {2354, "Ukulele", 4, {69, 64, 60, 67, 0, 0}, {5, 5, 4, 5, 0, 0}},
    {2355, "Mandolin", 4, {76, 69, 62, 55, 0, 0}, {7, 7, 7, 7, 0, 0}},
    {2356, "Banjo", 5, {62, 59, 55, 50, 62, 0}, {5, 5, 4, 5, 5, 0}},
    {2617, "Violin", 4, {76, 69, 62, 55, 0, 0}, {7, 7, 7, 7, 0, 0}},
    {2618, "Guitar-DropD", 6, {64, 59, 55, 50, 45, 38}, {5, 5, 4, 5, 5, 7}},
    {2619, "Guitar-DADGAD", 6, {62, 57, 55, 50, 45, 38}, {7, 5, 2, 5, 5, 7}},
    {2620, "Guitar-OpenG", 6, {62, 59, 55, 50, 43, 38}, {5, 3, 4, 5, 7, 5}},
    {2621, "Guitar-DblDropD", 6, {62, 59, 55, 50, 45, 38}, {5, 5, 4, 5, 7, 5}},
    {2622, "Guitar-E tuning", 6, {64, 59, 56, 52, 47, 40}, {5, 5, 3, 4, 5, 7}},
    {2623, "Guitar-High Strung", 6, {64, 59, 55, 62, 57, 52}, {5, 5, 4, 5, 5, 5}},
    {2624, "Guitar-DropD HighStrung", 6, {64, 59, 55, 62, 57, 50}, {5, 5, 4, 5, 5, 7}},
    {2625, "Guitar-DADGAD HighStrung", 6, {62, 57, 55, 62, 57, 50}, {7, 5, 2, 5, 5, 7}},
    {2626, "Guitar-OpenG HS", 6, {62, 59, 55, 62, 55, 50}, {5, 3, 4, 5, 7, 5}},
    {2627, "Guitar-Dbl DropD HS", 6, {62, 59, 55, 62, 57, 50}, {5, 5, 4, 5, 7, 5}},
    {2628, "Guitar-E tuning HS", 6, {64, 59, 56, 64, 59, 52}, {5, 5, 3, 4, 5, 7}},
    {2629, "Custom", 0, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
}};

namespace {

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

// Sign-keeping remainder, as the Pascal mod.
int PascalMod(int a, int b) { return a % b; }

}  // namespace

int FretboardIndex(int stored) { return stored < 0 || stored >= kFretboardCount ? 0 : stored; }

int FretboardStrings(int index, int customCount) {
  index = FretboardIndex(index);
  if (index == kCustomFretboard) return std::clamp(customCount, 4, 6);
  return Fretboards[static_cast<size_t>(index)].Strings;
}

TFretboard CurrentFretboard() {
  TFretboard b;
  b.Index = FretboardIndex(MainOptions.GetByte(MainOpt::GuitarTuningType));
  b.Strings = FretboardStrings(b.Index, MainOptions.GetByte(GuitarOpt::CustomStrings));
  b.Banjo = b.Index == kBanjoFretboard;
  // The open pitches come from GuitarTuning for every tuning type, not from the Fretboards table.
  // The cap keeps them valid MIDI notes.
  for (int s = 1; s <= 6; ++s) b.Open[static_cast<size_t>(s)] = std::min<int>(GuitarTuning[static_cast<size_t>(s)], 127);
  // The byte is read as signed, so a stored 255 means -1 and ends up as no capo.
  b.Capo = std::max<int>(0, static_cast<int8_t>(MainOptions.GetByte(MainOpt::GuitarCapoFret)));
  return b;
}

TPlacement CurrentPlacement(int position) {
  TPlacement p;
  p.Position = position;
  p.IndexFinger = MainOptions.GetBool(GuitarOpt::IndexFinger);
  p.ShowOutOfRange = MainOptions.GetBool(GuitarOpt::ShowOutOfRange);
  p.Octave = Ini.GuitarOctave;
  p.Transpose = NotationSet.NotationTranspose;
  return p;
}

// Decides whether a cell may show a note. A free note, one whose channel names no string, must
// also lie in the hand's window at the position; position -1 lifts that window. The capo and the
// short banjo string limit named notes too.
bool FretAllowed(const TFretboard& b, const TPlacement& p, int f, int s, bool freeNote) {
  if (s < 1 || s > 6 || f < 0 || f >= kFretCells) return false;
  const int P = p.Position;
  const bool I = p.IndexFinger;
  if (freeNote && P != -1) {
    // With the index finger reaching one fret below the position, a string five or more semitones
    // under its neighbour gives up its top fret, since the neighbour now plays that pitch.
    // Standard guitar at position 5: string 2 stops at fret 8, because its fret 9 (68) is string
    // 1's fret 4.
    const int c = (I && P != 0 && s > 1 && b.Open[static_cast<size_t>(s - 1)] - b.Open[static_cast<size_t>(s)] > 4) ? 1 : 0;
    // String 6 has no lower limit and string 1 no upper limit, so notes beyond the window at
    // either end still find a place.
    if (s != 6 && f + ((I && P != 0) ? 1 : 0) < P) return false;
    if (s != 1 && f >= P + (b.Open[static_cast<size_t>(s - 1)] - b.Open[static_cast<size_t>(s)]) - c) return false;
    // Where the next string is less than five semitones lower, the stretch fret would double a
    // pitch. At position 5, string 2's fret 4 is 63, which string 3 already plays at fret 8.
    if (s <= 5 && I && b.Open[static_cast<size_t>(s)] - b.Open[static_cast<size_t>(s + 1)] < 5 && f == P - 1) return false;
  }
  const bool shortString = b.Banjo && s == 5;
  if (b.Capo > 0 && !shortString && f < b.Capo) return false;
  if (shortString && f < 5) return false;
  return true;
}

std::vector<TFretCell> PlaceGuitarNote(const TFretboard& b, const TPlacement& p, int channel, int note) {
  std::vector<TFretCell> out;
  if (note < 0 || note > 127 || b.Strings < 1 || b.Strings > 6) return out;
  // Channels 11 and up name a string directly: channel 13 is string 3. Zero means the note is free
  // to go on any string that allows it.
  int named = (channel >= 11 && channel <= 10 + b.Strings) ? channel - 10 : 0;
  const int shift = b.Capo + p.Transpose;
  if (shift != 0) {
    // Only the part within an octave is applied, with its sign: a shift of -14 moves the note by
    // -2.
    note += PascalMod(shift, 12);
    // The shift can push a named note off its string, so it moves one string over: to the next
    // higher number when below the open pitch, to the next lower when beyond fret 24.
    if (named) {
      if (note < b.Open[static_cast<size_t>(named)]) named = std::min(6, named + 1);
      else if (note > b.Open[static_cast<size_t>(named)] + 24) named = std::max(1, named - 1);
    }
  }
  // The shift adds at most 11, so up to 138 is kept here; the octave setting may still bring it
  // back into range.
  note = std::clamp(note, 0, 127 + 11);
  int n = note - 12 * p.Octave;
  // When the octave setting overshoots, the furthest octave that fits is used instead. Note 100
  // with octave -3 would be 136, so it becomes 100 + 24 = 124; note 30 with octave 3 becomes 6.
  if (n > 127) n = note + 12 * ((127 - note) / 12);
  if (n < 0) n = note - 12 * (note / 12);
  // Folds a free note by octaves toward the range from the last string's open pitch to fret 24 of
  // string 1. On a standard guitar that is 40 to 88, so 36 is shown as 48.
  if (!named && (p.ShowOutOfRange || p.Position == -1)) {
    const int top = b.Open[1] + 24;
    const int low = b.Open[static_cast<size_t>(b.Strings)];
    while (n > top && n - 12 >= 0) n -= 12;
    while (n < low && n + 12 <= 127) n += 12;
  }
  if (n < 0 || n > 127) return out;
  const int first = named ? named : 1;
  const int last = named ? named : b.Strings;
  for (int s = first; s <= last; ++s) {
    const int t = b.Open[static_cast<size_t>(s)];
    if (n < t || n > t + 24) continue;
    const int f = n - t;
    if (FretAllowed(b, p, f, s, named == 0)) out.push_back({s, f});
  }
  return out;
}

// Computes every rectangle in one pass along the neck. At the smallest size, 550 by 80, a
// six-string board has a height of 81, a margin of 5 and a spacing of 14, which puts the strings
// at 5, 19, 33, 47, 61 and 75.
TFretGeometry LayOutFretboard(const TFretboard& b, int xPixels, int yPixels) {
  TFretGeometry g;
  // At least two strings, or the spacing below would divide by zero.
  const int strings = std::clamp(b.Strings, 2, 6);
  g.Top = 0;
  g.Bottom = std::max(yPixels, 80);
  g.Width = std::max(xPixels, 550);
  int scale = RoundEven(1.3 * g.Width);
  g.Height = g.Bottom - g.Top + 1;
  g.Margin = g.Height / 15;
  g.Spacing = RoundEven(static_cast<double>(g.Height - 2 * g.Margin) / (strings - 1));
  // Strings the instrument lacks keep this far-off value.
  for (int& y : g.StringY) y = 10000;
  for (int s = 1; s <= strings; ++s) g.StringY[static_cast<size_t>(s)] = g.Top + g.Margin + (s - 1) * g.Spacing;
  const int rowTop = g.StringY[static_cast<size_t>(strings)] + g.Margin + 2;
  const int rowBottom = rowTop + 13;
  g.PositionCells[0] = {0, rowTop, 21, rowBottom};
  static constexpr int kInlayFrets[8] = {3, 5, 7, 9, 12, 15, 17, 19};
  const auto mid = [&](int a, int c) { return (g.StringY[static_cast<size_t>(a)] + g.StringY[static_cast<size_t>(c)]) / 2; };
  const int clipTop = g.Top + 1;
  const int clipBottom = g.Top + g.Height - 1;
  int x = 45;
  // Each fret takes the same fraction of the length that remains, so frets narrow up the neck. For
  // width 550 the scale is 715: fret 1 is 40 wide, leaving 675, and fret 2 is 38.
  int fretWidth = RoundEven(scale / 17.835);
  for (int i = 0; i < kFretCells; ++i) {
    // This is the right edge of the fret's cell; BendBarSpan depends on that.
    g.FretX[static_cast<size_t>(i)] = x;
    g.PositionCells[static_cast<size_t>(i + 1)] = {i == 0 ? x - 22 : x - fretWidth, rowTop, x, rowBottom};
    const int half = RoundEven(g.Spacing / 2.0);
    const double noteDiv = i == 0 ? 2.0 : 2.25;
    const int noteHalf = RoundEven(g.Spacing / noteDiv);
    for (int s = 1; s <= strings; ++s) {
      const int y = g.StringY[static_cast<size_t>(s)];
      TRectI region{x - fretWidth, y - (half - 1), x, y + half - 1};
      TRectI note{x - fretWidth + 1, y - (noteHalf - 1), x - 1, y + noteHalf - 1};
      if (i == 0) {
        // The open-string cell is held off the left edge, where position cell 0 sits.
        region.Left = std::max(region.Left, 20);
        note.Left = std::max(note.Left, 20);
      }
      // Outer strings lie close to the edge: with a spacing of 14, string 1's note would start at
      // 0 and is cut to 1.
      note.Top = std::clamp(note.Top, clipTop, clipBottom);
      note.Bottom = std::clamp(note.Bottom, clipTop, clipBottom);
      // The short fifth string begins at fret 5, so its open note gets a small box just right of
      // the cell's centre. The region keeps its full size.
      if (b.Banjo && s == 5 && i == 5) {
        const int cx = x - RoundEven((fretWidth - 2) / 2.0) - 4;
        note = {cx + 5, y - 4, cx + 15, y + 7};
      }
      g.NoteRegion[static_cast<size_t>(s)][static_cast<size_t>(i)] = region;
      g.NoteRect[static_cast<size_t>(s)][static_cast<size_t>(i)] = note;
    }
    const int centre = x - RoundEven((fretWidth - 2) / 2.0);
    for (int k = 0; k < 8; ++k) {
      if (kInlayFrets[k] != i) continue;
      const int w = i < 12 ? 12 : 10;
      int lowString = strings;
      // The fifth string only begins at fret 5, so these inlays are centred on the four long
      // strings.
      if (b.Banjo && (i == 3 || i == 5)) lowString = 4;
      g.Inlays[static_cast<size_t>(k)] = {centre - w / 2, mid(1, 2), centre - w / 2 + w, mid(lowString - 1, lowString)};
    }
    if (b.Capo > 0 && i == b.Capo) {
      // On a banjo the capo ends above the fifth string, matching FretAllowed, which exempts that
      // string from the capo.
      const int bottom = b.Banjo ? g.StringY[5] - 5 : g.Bottom;
      g.Capo = {centre - 9, g.Top, centre + 10, bottom};
    }
    // The width is taken before the scale shrinks, so fret 1 gets the same width as the fret 0
    // cell; swapping these lines would shift every fret.
    fretWidth = RoundEven(scale / 17.835);
    x += fretWidth;
    scale -= fretWidth;
  }
  // The requested width gives way to the real end of fret 24.
  g.Width = g.FretX[24] + 1;
  g.YPixels = g.Height - 1;
  return g;
}

std::string PositionCellText(int position, const std::string& allText) {
  if (position < 0) return allText;
  switch (position) {
    case 2: case 4: case 6: case 8: case 11: case 13: case 14: case 16: case 18: case 23: return "-";
    default: return std::to_string(position);
  }
}

std::string GuitarNoteLetter(int note, int keySig) {
  static const char* kSharps[12] = {"C ", "C#", "D ", "D#", "E ", "F ", "F#", "G ", "G#", "A ", "A#", "B "};
  static const char* kFlats[12] = {"C ", "Db", "D ", "Eb", "E ", "F ", "Gb", "G ", "Ab", "A ", "Bb", "B "};
  // The second modulo keeps negative notes in 0..11: -1 gives 11.
  const int pc = ((note % 12) + 12) % 12;
  return keySig < 0 ? kFlats[pc] : kSharps[pc];
}

// The key picks a spelling row. Pitch class 6 reads F# for key index 1 but Gb for index 2, and
// pitch class 1 reads Db for index 1 but C# for index 3.
std::string NoteNameInNote(int note, int keyRootIndex) {
  static const char* kRows[5][12] = {
      {"C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"},
      {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"},
      {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#", "A", "Bb", "B"},
      {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "Bb", "B"},
      {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"},
  };
  int row = 1;
  switch (keyRootIndex) {
    case 1: case 8: row = 0; break;
    case 3: row = 2; break;
    case 5: case 10: row = 3; break;
    default: row = keyRootIndex >= 12 ? 4 : 1; break;
  }
  return kRows[row][((note % 12) + 12) % 12];
}

// Measures the note against the major scale on the key's root; 1, 3, 6, 8 and 10 semitones fall
// outside it. An index outside the table counts from C.
bool IsNonScaleNote(int note, int keyRootIndex) {
  const int root = keyRootIndex >= 0 && keyRootIndex < kChordRootCount ? RootPitchClasses[static_cast<size_t>(keyRootIndex)] : 0;
  const int interval = (((note - root) % 12) + 12) % 12;
  return interval == 1 || interval == 3 || interval == 6 || interval == 8 || interval == 10;
}

// A full bend of 8191 is two semitones. Downward, one more fret is taken off because FretX holds
// right edges: the bar must begin at the left edge of the fret reached. Fret 5 bent by -4096 gives
// 5 - 1 - 1 = 3.
int BendBarEndFret(int fret, int bend) {
  const double semis = 2.0 * bend / 8191.0;
  const int whole = static_cast<int>(std::trunc(semis));
  if (bend >= 0) return std::min(24, fret + whole);
  return std::max(0, fret + whole - 1);
}

// Returns the left and right x of the bar. Whole semitones follow the fret edges and the remainder
// is a share of the next fret's width. Fret 5 bent up by 6143, about 1.5 semitones, runs from the
// edge of fret 5 to halfway through fret 7. A bend of 0 gives an empty span.
std::pair<int, int> BendBarSpan(const TFretGeometry& g, int fret, int bend) {
  fret = std::clamp(fret, 0, 24);
  const double semis = 2.0 * bend / 8191.0;
  const double frac = std::fabs(semis - std::trunc(semis));
  const int w = BendBarEndFret(fret, bend);
  const auto X = [&g](int f) { return g.FretX[static_cast<size_t>(std::clamp(f, 0, 24))]; };
  if (bend >= 0) {
    const int next = w < 24 ? X(w + 1) - X(w) : 0;
    return {X(fret), X(w) + static_cast<int>(std::lround(frac * next))};
  }
  const int prev = w > 0 ? X(w) - X(w - 1) : 0;
  return {X(w) - static_cast<int>(std::lround(frac * prev)), X(fret)};
}

// The hand covers five frets either way; the index finger option slides them down by one. Standard
// guitar at position 5 gives 45 to 73 without it and 44 to 72 with it.
std::pair<int, int> PositionRange(const TFretboard& b, int position, bool indexFinger) {
  const int p = std::max(0, position);
  int low = std::max(0, b.Open[static_cast<size_t>(std::clamp(b.Strings, 1, 6))] + p);
  if (p > 0 && indexFinger) low -= 1;
  const int high = b.Open[1] + p + 3 + (indexFinger ? 0 : 1);
  return {low, high};
}

// Entry k + 5 scores a shift of k octaves: two points for each note that lands in the range, then
// a weight. Ten fitting notes score 20 unshifted but 18 one octave up, so staying put is favoured.
std::array<int, 11> OctaveScores(const std::vector<int>& notes, int low, int high) {
  static constexpr int kWeights[11] = {70, 70, 100, 80, 90, 100, 90, 70, 70, 70, 70};
  std::array<int, 11> raw{};
  for (int note : notes)
    for (int k = -5; k <= 5; ++k)
      if (note + 12 * k >= low && note + 12 * k <= high) raw[static_cast<size_t>(k + 5)] += 2;
  std::array<int, 11> out{};
  for (size_t i = 0; i < out.size(); ++i) out[i] = RoundEven(raw[i] * kWeights[i] / 100.0);
  return out;
}

int ChooseGuitarOctave(const std::array<int, 11>& scores, int currentOctave) {
  // Scores count octaves added, while PlaceGuitarNote subtracts its octave setting, hence the sign
  // changes here and at the return: a best shift of -2 gives octave 2. Equal scores go to the
  // smaller shift, and when nothing qualifies the current octave stays.
  int best = -currentOctave;
  int bestScore = 1;
  bool found = false;
  for (int k = -5; k <= 5; ++k) {
    const int sc = scores[static_cast<size_t>(k + 5)];
    if (sc > bestScore || (sc == bestScore && std::abs(k) < std::abs(best))) {
      best = k;
      bestScore = sc;
      found = true;
    }
  }
  return found ? std::clamp(-best, -3, 3) : currentOctave;
}

// Takes the string from the channel if it names one, else the first string whose span at this
// position holds the note. On a standard guitar at position 0, note 60 misses string 1 and falls
// in string 2's 59 to 64. Notes above the spans go to string 1, others to the last string.
int CurrentStringOfNote(const TFretboard& b, int position, int channel, int note) {
  if (channel >= 11 && channel <= 16) return channel - 10;
  const int strings = std::clamp(b.Strings, 1, 6);
  const int p = std::max(0, position);
  const auto& spans = Fretboards[static_cast<size_t>(FretboardIndex(b.Index))].Spans;
  for (int s = 1; s <= strings; ++s) {
    const int low = b.Open[static_cast<size_t>(s)] + p;
    if (note >= low && note <= low + spans[static_cast<size_t>(s - 1)]) return s;
  }
  if (note >= b.Open[1] + p) return 1;
  return strings;
}

std::vector<int> StringsThatPlay(const TFretboard& b, int note) {
  std::vector<int> out;
  for (int s = 1; s <= std::clamp(b.Strings, 1, 6); ++s) {
    const int open = b.Open[static_cast<size_t>(s)];
    if (open <= note && note - open <= 23) out.push_back(s);
  }
  return out;
}

// Moves a lone note to the next string that can play it, wrapping round; a note that is not alone
// keeps its current string. It relies on StringsThatPlay listing strings in ascending order. Note
// 64 on a standard guitar fits strings 1 to 5, so going ahead from 5 returns to 1.
TStringChoice ChooseNoteString(const TFretboard& b, int position, int channel, int note, bool lone, bool ahead) {
  TStringChoice c;
  const std::vector<int> playable = StringsThatPlay(b, note);
  if (playable.empty()) {
    int lowest = 127;
    for (int s = 1; s <= std::clamp(b.Strings, 1, 6); ++s) lowest = std::min(lowest, b.Open[static_cast<size_t>(s)]);
    c.Message = note < lowest ? 5342 : 5343;
    return c;
  }
  const int current = CurrentStringOfNote(b, position, channel, note);
  if (!lone) {
    c.String = current;
    return c;
  }
  if (ahead) {
    c.String = playable.front();
    for (int s : playable)
      if (s > current) {
        c.String = s;
        break;
      }
  } else {
    c.String = playable.back();
    for (auto it = playable.rbegin(); it != playable.rend(); ++it)
      if (*it < current) {
        c.String = *it;
        break;
      }
  }
  return c;
}

// The result lies in 3..14, as does PhrygianPosition's, so the six pattern columns stay on the
// neck. Pitch class 0 gives 5, and 10 gives 3.
int AeolianPosition(int p) {
  p = ((p % 12) + 12) % 12;
  return p < 10 ? p + 5 : p - 7;
}

int PhrygianPosition(int p) {
  p = ((p % 12) + 12) % 12;
  return p < 3 ? p + 12 : p;
}

bool StandardGuitarTuning(const TFretboard& b) {
  static constexpr int kStandard[6] = {64, 59, 55, 50, 45, 40};
  if (b.Strings != 6) return false;
  for (int s = 1; s <= 6; ++s)
    if (b.Open[static_cast<size_t>(s)] != kStandard[s - 1]) return false;
  return true;
}

namespace {

// Rows string 1..6, columns frets position-1 .. position+4.
constexpr uint8_t kAeolianPattern[6][6] = {{0, 1, 0, 2, 1, 0}, {0, 1, 2, 0, 1, 0}, {2, 1, 0, 2, 0, 0},
                                           {0, 1, 0, 1, 0, 0}, {0, 2, 0, 1, 2, 0}, {0, 1, 0, 2, 1, 0}};
// For pitch class 0 at position 12, string 1 marks E and G as 1 and F as 2.
constexpr uint8_t kPhrygianPattern[6][6] = {{0, 1, 2, 0, 1, 0}, {0, 2, 1, 0, 2, 0}, {0, 1, 0, 1, 0, 0},
                                            {0, 2, 0, 1, 2, 0}, {0, 1, 0, 2, 1, 0}, {0, 1, 2, 0, 1, 0}};

void SetMark(TGuideMarks& m, int s, int f, uint8_t v, bool onlyEmpty) {
  if (s < 1 || s > 6 || f < 0 || f >= kFretCells) return;
  uint8_t& cell = m[static_cast<size_t>(s)][static_cast<size_t>(f)];
  if (onlyEmpty && cell != 0) return;
  cell = v;
}

}  // namespace

// Builds the marks from fixed finger shapes, which hold only in standard tuning; another tuning or
// an unknown key leaves the grid empty. In a major key, 1 marks the root, third and fifth and 2
// the other scale notes.
TGuideMarks GuideNoteMarks(const TFretboard& b, int keyRootIndex, const TGuideOptions& o) {
  TGuideMarks m{};
  if (!StandardGuitarTuning(b) || keyRootIndex < 1 || keyRootIndex >= kChordRootCount) return m;
  const int pc = RootPitchClasses[static_cast<size_t>(keyRootIndex)];
  const bool major = keyRootIndex <= 16;
  if (o.Aeolian) {
    const int pos = AeolianPosition(pc);
    for (int s = 1; s <= 6; ++s)
      for (int c = 0; c < 6; ++c)
        if (kAeolianPattern[s - 1][c]) SetMark(m, s, pos - 1 + c, kAeolianPattern[s - 1][c], false);
    if (!o.IndexFinger) {
      // Without the index finger the stretch below the position goes: the
      // note moves to the next string up the neck.
      SetMark(m, 3, pos - 1, 0, false);
      // The replacement has the same pitch: for pitch class 0, string 3 fret 4 and string 4 fret 9
      // are both 59.
      SetMark(m, 4, pos + 4, kAeolianPattern[2][0], false);
    }
    // The patterns give the sixth above the root a 1; major keys lower it to 2. For pitch class 0
    // these cells are the A notes 69, 57 and 45.
    if (major) {
      SetMark(m, 1, pos, 2, false);
      SetMark(m, 4, pos + 2, 2, false);
      SetMark(m, 6, pos, 2, false);
    }
  }
  if (o.Phrygian) {
    const int pos = PhrygianPosition(pc);
    // Built apart so that the major-key changes touch this shape alone; the merge then fills only
    // empty cells and leaves Aeolian marks as they are.
    TGuideMarks ph{};
    for (int s = 1; s <= 6; ++s)
      for (int c = 0; c < 6; ++c)
        if (kPhrygianPattern[s - 1][c]) SetMark(ph, s, pos - 1 + c, kPhrygianPattern[s - 1][c], false);
    if (major) {
      SetMark(ph, 3, pos + 2, 2, false);
      SetMark(ph, 5, pos, 2, false);
    }
    for (int s = 1; s <= 6; ++s)
      for (int f = 0; f < kFretCells; ++f)
        if (ph[static_cast<size_t>(s)][static_cast<size_t>(f)])
          SetMark(m, s, f, ph[static_cast<size_t>(s)][static_cast<size_t>(f)], true);
  }
  return m;
}

bool AnyGuideMark(const TGuideMarks& m) {
  for (const auto& row : m)
    for (uint8_t v : row)
      if (v) return true;
  return false;
}

bool GuideNameShown(int setting, int mark, bool isRoot) {
  switch (setting) {
    case 1: return isRoot;
    case 2: return mark == 1;
    case 3: return mark != 0;
    default: return false;
  }
}

int AutoGuidePosition(int autoSetting, int keyRootIndex, int currentPosition) {
  if (keyRootIndex < 1 || keyRootIndex >= kChordRootCount) return currentPosition;
  const int pc = RootPitchClasses[static_cast<size_t>(keyRootIndex)];
  if (autoSetting == 1) return AeolianPosition(pc);
  if (autoSetting == 2) return PhrygianPosition(pc);
  return currentPosition;
}

// If the chosen shape is hidden while the other is shown, the setting switches to the other; with
// both hidden it is kept.
int ValidAutoPosition(int autoSetting, bool aeolianShown, bool phrygianShown) {
  if (!aeolianShown && !phrygianShown) return autoSetting;
  if (autoSetting == 1 && !aeolianShown) return 2;
  if (autoSetting == 2 && !phrygianShown) return 1;
  return autoSetting;
}

}  // namespace vx

#pragma once
// The music font of the staff drawing. The drawing code speaks in the
// character codes of its music font (heads with their stems and flags,
// rests, accidentals, clefs, digits, the five-line staff "=", the ledger
// line "_"); this table turns each code into glyphs of Emmentaler, found by
// their glyph names, and into the pen strokes (stems, staff and ledger
// lines, repeat bars) that a glyph of the old font carried in one character.
// Every size is in staff spaces, so the whole staff geometry follows from
// one staff space. The font file is loaded privately, never installed.
#include <QPainterPath>
#include <QRawFont>
#include <QRectF>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class QPainter;

namespace vx {

// Strokes drawn with pens beside (or instead of) a glyph.
enum class TGlyphStroke : uint8_t {
  None,
  StemUp,      // a stem rising from the right edge of the head
  StemDown,    // a stem falling from the left edge of the head
  StaffLines,  // the five lines of "="
  LedgerLine,  // one line a little wider than a head
  RepeatBars,  // thick and thin bar with two dots
};

struct TMusicGlyphRow {
  uint16_t Code;
  const char* Glyph;  // Emmentaler glyph name; nil for a stroke-only code
  const char* Flag;   // flag glyph at the stem's end, or nil
  TGlyphStroke Stroke;
  double Scale;       // 1 = normal size; grace forms are smaller
  double Dx, Dy;      // offset of the glyph from the code's origin, staff spaces
};

// Codes besides plain characters.
constexpr uint16_t kGlyphHalfRest = 0x1B8;  // the half rest (the whole rest's code with its own glyph)
constexpr uint16_t kGlyphStaccato = 225;
constexpr uint16_t kGlyphStaccatissimo = 226;
constexpr uint16_t kGlyphNoteHead = 208;  // filled head without stem (also used for metrics)
constexpr uint16_t kGlyphHollowHead = 0xFB;

extern const TMusicGlyphRow MusicGlyphRows[];
extern const int kMusicGlyphRowCount;
const TMusicGlyphRow* MusicGlyphRow(uint16_t code);

// Stem length and pen widths in staff spaces.
constexpr double kStemLengthSpaces = 3.5;
constexpr double kStemWidthSpaces = 0.12;
constexpr double kStaffLineWidthSpaces = 0.1;
constexpr double kLedgerExtraSpaces = 0.35;  // a ledger line sticks out this far on each side

class TMusicFont {
 public:
  // The Emmentaler file of the installed lilypond-fonts package ("" when none).
  static std::string DefaultFontFile();
  static constexpr const char* kFontFileName = "emmentaler-20.otf";
  static constexpr const char* kFontPackage = "lilypond-fonts";
  // The jazz music face with the same glyph names, beside the standard one
  // ("" when it is not installed).
  static std::string JazzFontFile();
  static constexpr const char* kJazzFontFileName = "lilyjazz-20.otf";

  // Loads a font file and resolves every glyph of the table by its name;
  // false (with the message text) when the file cannot be read or a name is
  // missing from it.
  bool Load(const std::string& path, std::string& error);
  bool Loaded() const { return loaded_; }
  const std::string& FileName() const { return file_; }

  // Glyph index of a glyph name (0 when the font lacks it).
  uint32_t GlyphIndex(const char* name) const;
  // The outline of a glyph with its origin at (0,0), y down, one staff space = 1.
  QPainterPath GlyphPath(const char* name) const;
  // The box a code covers around its origin, in staff spaces (y down).
  QRectF CodeBox(uint16_t code) const;
  double CodeWidth(uint16_t code) const;

  // Draws a code with its origin at (x, y): heads sit with their centre on
  // y, clefs on their line, rests and accidentals as the font places them.
  void DrawCode(QPainter& p, uint16_t code, double x, double y, double staffSpace) const;
  // Draws one named glyph scaled to a staff space.
  void DrawGlyph(QPainter& p, const char* name, double x, double y, double staffSpace, double scale = 1.0) const;

 private:
  struct TResolved {
    std::string Name;
    uint32_t Index = 0;
    QPainterPath Path;
    double Advance = 0;
  };
  const TResolved* Find(const char* name) const;
  bool loaded_ = false;
  std::string file_;
  QRawFont raw_;
  std::vector<TResolved> glyphs_;
};

// The process's music font, loaded on first use from DefaultFontFile().
// Nil when it cannot be loaded; the message is then in error.
// The jazz music face, loaded once; nil when it is not installed or lacks a glyph.
const TMusicFont* SharedJazzMusicFont();
// The jazz music face can be used ("Use Jazz Music Font" has an effect).
bool JazzFontAvailable();
const TMusicFont* SharedMusicFont(std::string* error = nullptr);
// The text of message 444 with the file and package it needs.
std::string MusicFontMissingText(const std::string& detail);

}  // namespace vx

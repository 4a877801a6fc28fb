/*
 * Turns the drawing code's character codes into glyph outlines and pen strokes, and measures and
 * paints them. MusicGlyphRows says what each code consists of; Load resolves the glyph names used
 * there once and keeps the outlines in units of one staff space. The measuring and drawing methods
 * look up the row, then the outline by name, and scale by the row's Scale; drawing also scales by
 * the caller's staff space. Load has to succeed first, otherwise lookups find nothing and glyphs
 * are skipped. The two shared fonts are loaded once per process and then only read.
 */
#include "notation/engine/ui/music_glyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <QDir>
#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "core/message_catalogue.h"

namespace vx {

namespace {

constexpr double kNoScale = 1.0;
constexpr double kGraceScale = 0.65;
// The font draws four staff spaces to the em; outlines are taken at 400
// pixels and scaled down, so one staff space is one unit.
constexpr double kLoadPixelSize = 400.0;
// 100 pixels make one staff space, so an outline 131 pixels wide becomes 1.31 units.
constexpr double kPixelsPerSpaceAtLoad = kLoadPixelSize / 4.0;

using S = TGlyphStroke;

}  // namespace

// Columns are code, glyph, flag, stroke, scale, Dx and Dy. Codes must be unique, since the lookup
// returns the first match. Every glyph or flag name entered here becomes a requirement: Load
// rejects a font, the jazz face included, that lacks one of them. With y running down, the -1 of
// the whole rest lifts it by one staff space.
const TMusicGlyphRow MusicGlyphRows[] = {
    // Heads with their stems and flags: stem up (or none), then stem down.
    {'w', "noteheads.s0", nullptr, S::None, kNoScale, 0, 0},
    {'h', "noteheads.s1", nullptr, S::StemUp, kNoScale, 0, 0},
    {'q', "noteheads.s2", nullptr, S::StemUp, kNoScale, 0, 0},
    {'e', "noteheads.s2", "flags.u3", S::StemUp, kNoScale, 0, 0},
    {'x', "noteheads.s2", "flags.u4", S::StemUp, kNoScale, 0, 0},
    {'r', "noteheads.s2", "flags.u5", S::StemUp, kNoScale, 0, 0},
    {0xC7, "noteheads.s2", "flags.u6", S::StemUp, kNoScale, 0, 0},
    {0x8D, "noteheads.s2", "flags.u7", S::StemUp, kNoScale, 0, 0},
    {'H', "noteheads.s1", nullptr, S::StemDown, kNoScale, 0, 0},
    {'Q', "noteheads.s2", nullptr, S::StemDown, kNoScale, 0, 0},
    {'E', "noteheads.s2", "flags.d3", S::StemDown, kNoScale, 0, 0},
    {'X', "noteheads.s2", "flags.d4", S::StemDown, kNoScale, 0, 0},
    {'R', "noteheads.s2", "flags.d5", S::StemDown, kNoScale, 0, 0},
    {0xF0, "noteheads.s2", "flags.d6", S::StemDown, kNoScale, 0, 0},
    {0x82, "noteheads.s2", "flags.d7", S::StemDown, kNoScale, 0, 0},
    {kGlyphNoteHead, "noteheads.s2", nullptr, S::None, kNoScale, 0, 0},
    {kGlyphHollowHead, "noteheads.s1", nullptr, S::None, kNoScale, 0, 0},
    // Grace notes: small heads with a slashed flag.
    {0xAA, "noteheads.s2", "flags.ugrace", S::StemUp, kGraceScale, 0, 0},
    {0xEE, "noteheads.s2", "flags.dgrace", S::StemDown, kGraceScale, 0, 0},
    // Rests: whole (hangs from the fourth line), half (sits on the middle line), then shorter ones.
    {0xB8, "rests.0", nullptr, S::None, kNoScale, 0, -1},
    {kGlyphHalfRest, "rests.1", nullptr, S::None, kNoScale, 0, 0},
    {0xCF, "rests.2", nullptr, S::None, kNoScale, 0, 0},
    {0xE5, "rests.3", nullptr, S::None, kNoScale, 0, 0},
    {0xC6, "rests.4", nullptr, S::None, kNoScale, 0, 0},
    {0xA9, "rests.5", nullptr, S::None, kNoScale, 0, 0},
    {0xF5, "rests.6", nullptr, S::None, kNoScale, 0, 0},
    {0xE6, "rests.7", nullptr, S::None, kNoScale, 0, 0},
    // Ledger line, dot, accidentals and their grace forms.
    {'_', nullptr, nullptr, S::LedgerLine, kNoScale, 0, 0},
    {'.', "dots.dot", nullptr, S::None, kNoScale, 0, 0},
    {'#', "accidentals.sharp", nullptr, S::None, kNoScale, 0, 0},
    {'b', "accidentals.flat", nullptr, S::None, kNoScale, 0, 0},
    {'n', "accidentals.natural", nullptr, S::None, kNoScale, 0, 0},
    {'I', "accidentals.sharp", nullptr, S::None, kGraceScale, 0, 0},
    {'i', "accidentals.flat", nullptr, S::None, kGraceScale, 0, 0},
    {0xEA, "accidentals.natural", nullptr, S::None, kGraceScale, 0, 0},
    // Clefs on their lines (G on the second line, F on the fourth), the staff.
    {'&', "clefs.G", nullptr, S::None, kNoScale, 0, 0},
    {'?', "clefs.F", nullptr, S::None, kNoScale, 0, 0},
    {'=', nullptr, nullptr, S::StaffLines, kNoScale, 0, 0},
    // Digits of time signatures and bar numbers (standing on their origin).
    {'0', "zero", nullptr, S::None, kNoScale, 0, 0},
    {'1', "one", nullptr, S::None, kNoScale, 0, 0},
    {'2', "two", nullptr, S::None, kNoScale, 0, 0},
    {'3', "three", nullptr, S::None, kNoScale, 0, 0},
    {'4', "four", nullptr, S::None, kNoScale, 0, 0},
    {'5', "five", nullptr, S::None, kNoScale, 0, 0},
    {'6', "six", nullptr, S::None, kNoScale, 0, 0},
    {'7', "seven", nullptr, S::None, kNoScale, 0, 0},
    {'8', "eight", nullptr, S::None, kNoScale, 0, 0},
    {'9', "nine", nullptr, S::None, kNoScale, 0, 0},
    // Repeat sign: bars drawn with pens, the two dots from the font.
    {'{', "dots.dot", nullptr, S::RepeatBars, kNoScale, 0, 0},
    // Articulations.
    {kGlyphStaccato, "scripts.staccato", nullptr, S::None, kNoScale, 0, 0},
    {kGlyphStaccatissimo, "scripts.ustaccatissimo", nullptr, S::None, kNoScale, 0, 0},
    {'>', "scripts.sforzato", nullptr, S::None, kNoScale, 0, 0},
    {'-', "scripts.tenuto", nullptr, S::None, kNoScale, 0, 0},
    {'^', "scripts.umarcato", nullptr, S::None, kNoScale, 0, 0},
};
// Other units see the array only as an extern of unknown length and cannot take its size
// themselves.
const int kMusicGlyphRowCount = static_cast<int>(sizeof(MusicGlyphRows) / sizeof(MusicGlyphRows[0]));

// Gives nil for a code without a row; the callers then draw nothing or report an empty size.
const TMusicGlyphRow* MusicGlyphRow(uint16_t code) {
  for (const TMusicGlyphRow& r : MusicGlyphRows)
    if (r.Code == code) return &r;
  return nullptr;
}

std::string TMusicFont::DefaultFontFile() {
  // The package keeps its fonts under a folder named after its version.
  const QDir base(QStringLiteral("/usr/share/lilypond"));
  // Folder names come in descending text order, and the first folder that really holds the file
  // wins. Folders without it are passed over.
  const QStringList versions = base.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed);
  for (const QString& v : versions) {
    const QString f = base.filePath(v + QStringLiteral("/fonts/otf/") + QString::fromLatin1(kFontFileName));
    if (QFileInfo::exists(f)) return f.toStdString();
  }
  return {};
}

// Looks only in the folder where the standard font was found, so without the standard font there
// is no jazz font either.
std::string TMusicFont::JazzFontFile() {
  const std::string standard = DefaultFontFile();
  if (standard.empty()) return {};
  const QString f = QFileInfo(QString::fromStdString(standard)).absoluteDir().filePath(QString::fromLatin1(kJazzFontFileName));
  return QFileInfo::exists(f) ? f.toStdString() : std::string();
}

// Works in two stages: FreeType translates glyph names to indexes, then QRawFont delivers the
// outlines for those indexes from the same file. The old state is cleared first, so after any
// failure Loaded() is false and no glyph is found, while FileName() still tells which file was
// tried. The error text is written only on failure.
bool TMusicFont::Load(const std::string& path, std::string& error) {
  loaded_ = false;
  glyphs_.clear();
  file_ = path;
  if (path.empty() || !QFileInfo::exists(QString::fromStdString(path))) {
    error = MusicFontMissingText(path.empty() ? std::string(kFontFileName) : path);
    return false;
  }
  // Glyph names through FreeType: the font's code points are private-use and unstable.
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) {
    error = MusicFontMissingText(path);
    return false;
  }
  FT_Face face = nullptr;
  // The order matters: the face may be asked for glyph names only once it has been opened.
  const bool opened = FT_New_Face(lib, path.c_str(), 0, &face) == 0 && FT_HAS_GLYPH_NAMES(face);
  std::vector<std::pair<std::string, uint32_t>> names;
  std::string missing;
  if (opened) {
    // Collects each name once, although "noteheads.s2" for instance stands in many rows. Index 0
    // is FreeType's answer for an unknown name; if several are unknown, the last one ends up in
    // the message.
    auto resolve = [&](const char* n) {
      if (!n) return;
      for (const auto& e : names)
        if (e.first == n) return;
      const FT_UInt idx = FT_Get_Name_Index(face, const_cast<FT_String*>(n));
      if (idx == 0) missing = n;
      names.emplace_back(n, idx);
    };
    for (const TMusicGlyphRow& r : MusicGlyphRows) {
      resolve(r.Glyph);
      resolve(r.Flag);
    }
  }
  // Runs on the failure paths too: a face that opened but has no glyph names must still be closed,
  // and before its library.
  if (face) FT_Done_Face(face);
  FT_Done_FreeType(lib);
  if (!opened || !missing.empty()) {
    error = MusicFontMissingText(path + (missing.empty() ? "" : " (" + missing + ")"));
    return false;
  }
  // Hinting would fit the outlines to the pixel grid of the load size, which is of no use once
  // they are scaled to other sizes.
  raw_ = QRawFont(QString::fromStdString(path), kLoadPixelSize, QFont::PreferNoHinting);
  if (!raw_.isValid()) {
    error = MusicFontMissingText(path);
    return false;
  }
  for (const auto& [name, index] : names) {
    TResolved g;
    g.Name = name;
    g.Index = index;
    QTransform t;
    t.scale(1.0 / kPixelsPerSpaceAtLoad, 1.0 / kPixelsPerSpaceAtLoad);
    g.Path = t.map(raw_.pathForGlyph(index));
    const QList<QPointF> adv = raw_.advancesForGlyphIndexes(QList<quint32>{index});
    // Without an advance from the font, the right edge of the outline serves as the width.
    g.Advance = adv.isEmpty() ? g.Path.boundingRect().right() : adv.first().x() / kPixelsPerSpaceAtLoad;
    glyphs_.push_back(std::move(g));
  }
  loaded_ = true;
  return true;
}

// A nil name is allowed and finds nothing, which is how rows with strokes only pass through the
// callers. The pointer holds until the next Load.
const TMusicFont::TResolved* TMusicFont::Find(const char* name) const {
  if (!name) return nullptr;
  for (const TResolved& g : glyphs_)
    if (g.Name == name) return &g;
  return nullptr;
}

uint32_t TMusicFont::GlyphIndex(const char* name) const {
  const TResolved* g = Find(name);
  return g ? g->Index : 0;
}

QPainterPath TMusicFont::GlyphPath(const char* name) const {
  const TResolved* g = Find(name);
  return g ? g->Path : QPainterPath();
}

// Scales and shifts the glyph's box, then widens it by the stem or replaces it for the staff,
// ledger line and repeat sign. A flag is not measured by its outline.
QRectF TMusicFont::CodeBox(uint16_t code) const {
  const TMusicGlyphRow* r = MusicGlyphRow(code);
  if (!r) return {};
  QRectF box;
  if (const TResolved* g = Find(r->Glyph)) {
    const QRectF b = g->Path.boundingRect();
    box = QRectF(b.left() * r->Scale + r->Dx, b.top() * r->Scale + r->Dy, b.width() * r->Scale, b.height() * r->Scale);
  }
  const double headW = box.isNull() ? 0 : box.right();
  switch (r->Stroke) {
    // A head reaching to 1.3 at normal size gives a box 1.9 wide that rises to -3.5. The extra 0.6
    // on the right is added with or without a flag.
    case S::StemUp: box |= QRectF(0, -kStemLengthSpaces * r->Scale, headW + 0.6 * r->Scale, kStemLengthSpaces * r->Scale); break;
    case S::StemDown: box |= QRectF(0, 0, headW, kStemLengthSpaces * r->Scale); break;
    case S::StaffLines: box = QRectF(0, -4, 4, 4); break;
    case S::LedgerLine: box = QRectF(0, -kStaffLineWidthSpaces / 2, 1.31 + 2 * kLedgerExtraSpaces, kStaffLineWidthSpaces); break;
    case S::RepeatBars: box = QRectF(0, -4, 1.2, 4); break;
    case S::None: break;
  }
  return box;
}

double TMusicFont::CodeWidth(uint16_t code) const {
  const TMusicGlyphRow* r = MusicGlyphRow(code);
  if (!r) return 0;
  // The repeat sign is left out because its glyph is only one of the dots; it takes the box width
  // of 1.2 instead. A grace head with an advance of 1.31 counts 1.31 * 0.65, about 0.85.
  if (const TResolved* g = Find(r->Glyph); g && r->Stroke != S::RepeatBars) return g->Advance * r->Scale;
  return CodeBox(code).width();
}

void TMusicFont::DrawGlyph(QPainter& p, const char* name, double x, double y, double staffSpace, double scale) const {
  const TResolved* g = Find(name);
  if (!g) return;
  QTransform t;
  t.translate(x, y);
  // Set after the translation, but applied to the points before it, so x and y stay in the
  // painter's units. A staff space of 8 at scale 0.65 makes one outline unit 5.2 long.
  t.scale(staffSpace * scale, staffSpace * scale);
  p.fillPath(t.map(g->Path), p.pen().color());
}

// Strokes and glyphs take the colour of the painter's pen but are filled shapes, so the pen's own
// width plays no part. Staff, ledger line and repeat sign are finished inside the switch; the
// other codes go on to the glyph and its stem.
void TMusicFont::DrawCode(QPainter& p, uint16_t code, double x, double y, double ss) const {
  const TMusicGlyphRow* r = MusicGlyphRow(code);
  if (!r) return;
  const QColor colour = p.pen().color();
  const double sc = r->Scale;
  // Lines never get thinner than 1. At a staff space of 8 the stem would be 0.96 and becomes 1; at
  // 20 it is 2.4.
  const double stemW = std::max(1.0, kStemWidthSpaces * ss);
  const double lineW = std::max(1.0, kStaffLineWidthSpaces * ss);
  switch (r->Stroke) {
    case S::StaffLines:
      // The origin is the bottom line; the others follow upwards. With a staff space of 8 they lie
      // at y, y - 8 and so on to y - 32, and are 32 long.
      for (int i = 0; i < 5; ++i) p.fillRect(QRectF(x, y - i * ss - lineW / 2, 4 * ss, lineW), colour);
      return;
    case S::LedgerLine:
      p.fillRect(QRectF(x, y - lineW / 2, (1.31 + 2 * kLedgerExtraSpaces) * ss, lineW), colour);
      return;
    case S::RepeatBars: {
      // Thick bar, thin bar, then the dots in the second and third spaces.
      p.fillRect(QRectF(x, y - 4 * ss, 0.5 * ss, 4 * ss), colour);
      p.fillRect(QRectF(x + 0.75 * ss, y - 4 * ss, stemW, 4 * ss), colour);
      DrawGlyph(p, r->Glyph, x + 1.05 * ss, y - 1.5 * ss, ss);
      DrawGlyph(p, r->Glyph, x + 1.05 * ss, y - 2.5 * ss, ss);
      return;
    }
    default: break;
  }
  // The row's offset grows with the staff space but not with the row's scale.
  DrawGlyph(p, r->Glyph, x + r->Dx * ss, y + r->Dy * ss, ss, sc);
  const TResolved* head = Find(r->Glyph);
  const double headW = head ? head->Advance * sc * ss : 0;
  const double len = kStemLengthSpaces * sc * ss;
  if (r->Stroke == S::StemUp) {
    // Rounds the stem's right edge to a whole coordinate. With x = 10, a head 10.48 wide and a
    // stem of 1, the edge 20.48 becomes 20 and the stem runs from 19 to 20.
    const double sx = std::round(x + headW) - stemW;
    // Stops 0.15 staff spaces short of the head's centre. With a staff space of 8 and normal size
    // it reaches from y - 28 to y - 1.2.
    p.fillRect(QRectF(sx, y - len, stemW, len - 0.15 * ss), colour);
    // A grace flag starts at the right edge of the stem, a normal one at its left edge.
    if (r->Flag) DrawGlyph(p, r->Flag, sx + (r->Scale < 1 ? stemW : 0), y - len, ss, sc);
  } else if (r->Stroke == S::StemDown) {
    // Mirrors the upward stem, but at the head's left edge and without rounding, with the flag at
    // the lower end.
    p.fillRect(QRectF(x, y + 0.15 * ss, stemW, len - 0.15 * ss), colour);
    if (r->Flag) DrawGlyph(p, r->Flag, x, y + len, ss, sc);
  }
}

std::string MusicFontMissingText(const std::string& detail) {
  return PS(444) + ": " + detail + " (" + TMusicFont::kFontPackage + ")";
}

// The first call loads the font, and callers on other threads wait for it. A failure is final for
// the process: later calls do not try again but return nil and the same message. On success the
// caller's error text is set to empty. The font stays owned here and must not be deleted.
const TMusicFont* SharedMusicFont(std::string* error) {
  static std::once_flag once;
  static std::unique_ptr<TMusicFont> font;
  static std::string loadError;
  std::call_once(once, [] {
    auto f = std::make_unique<TMusicFont>();
    if (f->Load(TMusicFont::DefaultFontFile(), loadError)) font = std::move(f);
  });
  if (error) *error = loadError;
  return font.get();
}

const TMusicFont* SharedJazzMusicFont() {
  static std::once_flag once;
  static std::unique_ptr<TMusicFont> font;
  std::call_once(once, [] {
    // The same single attempt as for the standard font, but the message is dropped, so callers
    // learn only that there is no jazz face.
    const std::string file = TMusicFont::JazzFontFile();
    std::string error;
    auto f = std::make_unique<TMusicFont>();
    if (!file.empty() && f->Load(file, error)) font = std::move(f);
  });
  return font.get();
}

// Asking is enough to load the font on the first call.
bool JazzFontAvailable() { return SharedJazzMusicFont() != nullptr; }

}  // namespace vx

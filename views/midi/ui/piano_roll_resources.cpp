/*
 * Reads the piano roll's cursor and note drawings from XPM files and hands them out by number. The
 * cursor lookups turn an id into a table slot and share one table, which the first call for a
 * cursor or its loaded flag fills completely; a drawing that fails then keeps its system shape for
 * the rest of the run. The note glyphs come from a separate strip, read at its own first use. Both
 * hold pixmaps, so the QGuiApplication must exist before the first such call.
 */
#include "views/midi/ui/piano_roll_resources.h"

#include <QFile>
#include <algorithm>
#include <QImage>
#include <QStringList>

#include "platform/paths.h"

namespace vx {

namespace {

constexpr int kFirstCursor = crPnoPencil, kCursorCount = 6;
constexpr int kGlyphW = 30, kGlyphH = 25;

// Indexed by id minus kFirstCursor, in step with kStandIns: crPnoLine is 14, so slot 4. Reordering
// one list or the enum alone mismatches them.
const char* const kCursorNames[kCursorCount] = {"PNO_ROLL_PENCIL",         "PNO_ROLL_CROSSHAIR",
                                                "PNO_ROLL_CROSSHAIR_XOR",  "PNO_ROLL_CROSSHAIR_PLUS",
                                                "PNO_ROLL_LINE",           "PNO_ROLL_RIGHT_ARROW"};
// Shapes that stand in for a drawing that cannot be read.
const Qt::CursorShape kStandIns[kCursorCount] = {Qt::PointingHandCursor, Qt::CrossCursor, Qt::CrossCursor,
                                                 Qt::CrossCursor,        Qt::CrossCursor, Qt::SizeHorCursor};

QString ResourcePath(const char* name) {
  return QString::fromStdString(ResourceFolderPath()) + QStringLiteral("PianoRoll/") + QString::fromLatin1(name) +
         QStringLiteral(".xpm");
}

// The hot spot an XPM names after its size and colours ("32 32 3 1 2 29");
// the centre when it names none.
QPoint XpmHotSpot(const QString& path, const QSize& size) {
  QFile f(path);
  if (f.open(QIODevice::ReadOnly)) {
    const QString text = QString::fromLatin1(f.read(4096));
    const int open = text.indexOf('"');
    const int close = open < 0 ? -1 : text.indexOf('"', open + 1);
    if (close > open) {
      const QStringList v = text.mid(open + 1, close - open - 1).split(' ', Qt::SkipEmptyParts);
      bool okX = false, okY = false;
      // Fields 0 to 3 are width, height, colour count and characters per pixel. A hot spot outside
      // the image falls through to the centre.
      if (v.size() >= 6) {
        const QPoint hot(v[4].toInt(&okX), v[5].toInt(&okY));
        if (okX && okY && QRect(QPoint(0, 0), size).contains(hot)) return hot;
      }
    }
  }
  return QPoint(size.width() / 2, size.height() / 2);
}

struct TCursors {
  QCursor Cursor[kCursorCount];
  bool Loaded[kCursorCount] = {};
  TCursors() {
    for (int k = 0; k < kCursorCount; ++k) {
      const QString path = ResourcePath(kCursorNames[k]);
      const QPixmap pix(path, "XPM");
      Loaded[k] = !pix.isNull();
      if (Loaded[k]) {
        const QPoint hot = XpmHotSpot(path, pix.size());
        Cursor[k] = QCursor(pix, hot.x(), hot.y());
      } else {
        Cursor[k] = QCursor(kStandIns[k]);
      }
    }
  }
};

// Loaded at the first use in a run and kept.
const TCursors& Cursors() {
  static const TCursors cursors;
  return cursors;
}

// Out-of-range ids land on the nearest end, 9 on slot 0 and 99 on slot 5, so the array lookups
// stay in bounds.
int CursorSlot(int id) { return std::clamp(id, kFirstCursor, kFirstCursor + kCursorCount - 1) - kFirstCursor; }

}  // namespace

const char* PianoRollCursorName(int id) { return kCursorNames[CursorSlot(id)]; }

const QCursor& PianoRollCursor(int id) { return Cursors().Cursor[CursorSlot(id)]; }

bool PianoRollCursorLoaded(int id) { return Cursors().Loaded[CursorSlot(id)]; }

QPixmap NoteDurImage(int index) {
  static const QPixmap strip(ResourcePath("NoteDurImgLst"), "XPM");
  // Index 2 needs a strip at least 90 pixels wide and copies columns 60 to 89.
  if (strip.isNull() || index < 0 || (index + 1) * kGlyphW > strip.width()) return QPixmap();
  return strip.copy(index * kGlyphW, 0, kGlyphW, std::min(kGlyphH, strip.height()));
}

}  // namespace vx

#pragma once
// The piano roll's own cursors and note glyphs: drawings in the program's
// resource folder (PianoRoll/*.xpm), loaded once per run.
#include <QCursor>
#include <QPixmap>

namespace vx {

// Screen cursor numbers of the six cursors.
enum TPnoCursor {
  crPnoPencil = 10,
  crPnoCrosshair = 11,
  crPnoCrosshairXor = 12,
  crPnoCrosshairPlus = 13,
  crPnoLine = 14,
  crPnoRightArrow = 15,
};

// "PNO_ROLL_PENCIL" for crPnoPencil, and so on.
const char* PianoRollCursorName(int id);
// The cursor registered under a number. When its drawing cannot be read a
// system shape of the same use stands in, so the window always has a cursor.
const QCursor& PianoRollCursor(int id);
// True when the cursor came from its drawing.
bool PianoRollCursorLoaded(int id);
// Image `index` (0..18, as the duration menu's items) of the note glyph
// list, 30 x 25 pixels; a null pixmap when the list cannot be read.
QPixmap NoteDurImage(int index);

}  // namespace vx

#pragma once
// Drawing of the piano roll's panes from the event list and the view
// variables: the bar and beat grid, the note pane, the keyboard and the time
// rulers. Each pane is drawn whole on every paint.
#include <QColor>
#include <QSize>
#include <set>

#include "views/midi/piano_roll_core.h"

class QPainter;

namespace vx {

inline const QColor kBeatGrey(127, 127, 127);
inline const QColor kNoteGrey(159, 159, 159);
inline const QColor kFineGrey(191, 191, 191);
inline const QColor kRowGrey(223, 223, 223);
inline const QColor kBlackKeyGrey(239, 239, 239);

enum class TGridPane { Notes, NoteRuler, CtrlRuler, Lane };

bool IsAccidental(int pitch);
// "C 5" for pitch 60.
std::string NoteName(int pitch);

void PaintGrid(QPainter& p, TPianoRollCore& roll, QSize size, TGridPane pane);
// lit: notes the playing song sounds now (drawn lime).
void PaintNotesPane(QPainter& p, TPianoRollCore& roll, QSize size, const std::set<const EvRec*>& lit);
void PaintKeyboard(QPainter& p, TPianoRollCore& roll, QSize size);
// A drag of the lane's selected bars: their value and time offsets.
struct TLaneDragPreview {
  int32_t ValXPose = 0;
  int32_t StampOffset = 0;
};
// The lane: three guide lines and the grid, then a bar per shown event of
// the view (velocities of notes, or the display's events with their hold
// lines), its middle line red when selected. With a drag, the preview of
// where the drag puts the selected bars instead, without hold lines.
void PaintCtrlLane(QPainter& p, TPianoRollCore& roll, QSize size, const TLaneDragPreview* drag = nullptr);
void PaintTimeRuler(QPainter& p, TPianoRollCore& roll, QSize size, TGridPane pane);
// The chord strip: the chord that starts on each beat shown, at the beat.
void PaintChordStrip(QPainter& p, TPianoRollCore& roll, QSize size);

}  // namespace vx

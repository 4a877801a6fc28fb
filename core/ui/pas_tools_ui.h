#pragma once
// The text and screen tools of the painted controls: wrapping a text at
// blanks to a width, a label's line count, the screen's work area.
#include <QRect>
#include <string>

class QFontMetrics;
class QLabel;

namespace vx {

// Walks the text: at each blank, when the text of the line up to it is wider
// than Width, the previous blank of the line becomes a line feed. Existing
// line feeds start new lines; a word wider than Width stays on its line.
// Returns the number of lines.
int WrapTextToWidth(const QFontMetrics& Canvas, std::string& Text, int Width);
// The same count for the label's caption with its font and width.
int LabelLineCount(const QLabel& Label);
// Left 0, top 0 and the size of the primary screen's work area.
QRect GetWorkArea();

}  // namespace vx

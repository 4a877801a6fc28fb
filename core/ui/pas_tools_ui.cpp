/*
 * Measures text with font metrics to break it at blanks, and reports the size of the primary
 * screen's usable area.
 */
#include "core/ui/pas_tools_ui.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace vx {

namespace {

int TextWidth(const QFontMetrics& m, const std::string& text, size_t from, size_t to) {
  return m.horizontalAdvance(QString::fromStdString(text.substr(from, to - from)));
}

}  // namespace

int WrapTextToWidth(const QFontMetrics& Canvas, std::string& Text, int Width) {
  int lines = 1;
  size_t lineStart = 0;
  size_t lastBlank = std::string::npos;  // the line's latest blank
  for (size_t i = 0; i <= Text.size(); ++i) {
    // A blank is assumed after the end, so the last word is measured too: with room for 7 equally
    // wide characters, "aa bb cc" breaks at its second blank and gives 2 lines.
    const char c = i < Text.size() ? Text[i] : ' ';
    if (c == '\n') {
      ++lines;
      lineStart = i + 1;
      lastBlank = std::string::npos;
      continue;
    }
    if (c != ' ') continue;
    if (TextWidth(Canvas, Text, lineStart, i) > Width && lastBlank != std::string::npos) {
      Text[lastBlank] = '\n';
      ++lines;
      lineStart = lastBlank + 1;
    }
    lastBlank = i;
  }
  return lines;
}

int LabelLineCount(const QLabel& Label) {
  // A copy is wrapped; the label keeps its own text.
  std::string text = Label.text().toStdString();
  return WrapTextToWidth(QFontMetrics(Label.font()), text, Label.width());
}

QRect GetWorkArea() {
  QScreen* s = QGuiApplication::primaryScreen();
  const QRect area = s ? s->availableGeometry() : QRect(0, 0, 1280, 800);
  return QRect(0, 0, area.width(), area.height());
}

}  // namespace vx

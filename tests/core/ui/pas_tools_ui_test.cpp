#include "core/ui/pas_tools_ui.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>

#include "tests/core/ui/ui_test_helpers.h"

namespace vx::test {
namespace {

class PasToolsUi : public UiTest {};

// Lines break at the last blank that keeps a line within the width; a word
// wider than the width stays whole; line feeds already there count.
TEST_F(PasToolsUi, WrapTextToWidthBreaksAtBlanks) {
  const QFontMetrics m(QApplication::font());
  const int word = m.horizontalAdvance("wwww");
  const int two = m.horizontalAdvance("wwww wwww");
  struct Case {
    std::string text;
    int width;
    int lines;
    std::string wrapped;
  } cases[] = {
      {"wwwwwwwwwwwwwwwwwwww", 1, 1, "wwwwwwwwwwwwwwwwwwww"},
      {"wwww wwww wwww", two, 2, "wwww wwww\nwwww"},
      {"wwww wwww wwww", word, 3, "wwww\nwwww\nwwww"},
      {"wwww\nwwww wwww", two, 2, "wwww\nwwww wwww"},
      {"wwww wwww", two * 4, 1, "wwww wwww"},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(WrapTextToWidth(m, c.text, c.width), c.lines);
    EXPECT_EQ(c.text, c.wrapped);
  }
  QLabel label(QString("wwww wwww wwww"));
  label.resize(two, 20);
  EXPECT_EQ(LabelLineCount(label), 2);
}

}  // namespace
}  // namespace vx::test

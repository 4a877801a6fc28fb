// The split dialog's hints: each column heading, mode, option and button
// carries its own text from the catalogue.
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "views/midi/ui/drum_tool_dialogs.h"

namespace vx {
namespace {

TEST(SplitDrumsDialog, ShowsTheHintOfEachControl) {
  ASSERT_TRUE(AllocateSharedRecords());
  TSplitDrumsDlg d(nullptr);
  const struct {
    const char* control;
    int hint;
  } cases[] = {{"RadioButton1", 4870}, {"RadioButton2", 4870}, {"Label4", 4871}, {"Label1", 4872}, {"Label2", 4873},
               {"CheckBox2", 4874},    {"Button2", 4875},      {"Button3", 4876}, {"OKButton", 4877}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    ASSERT_TRUE(CatalogueHasId(static_cast<uint16_t>(c.hint)));
    // The dialog's own controls, not the rows' (which reuse some names).
    QWidget* w = d.findChild<QWidget*>(c.control, Qt::FindDirectChildrenOnly);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->toolTip().toStdString(), PSHint(c.hint));
  }
  // The OK button's longer caption fits, and Cancel stays beside it.
  auto* ok = d.findChild<QPushButton*>("OKButton");
  auto* cancel = d.findChild<QPushButton*>("CancelButton");
  EXPECT_GE(ok->width(), ok->sizeHint().width());
  EXPECT_LE(ok->geometry().right(), cancel->x());
}

}  // namespace
}  // namespace vx

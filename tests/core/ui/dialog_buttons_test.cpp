/*
 * Checks the row of OK, Cancel and Help buttons that dialogs share: how it is laid out and what
 * its buttons do. One helper places the row at given coordinates, the other just makes the
 * buttons, and both return the three pointers. The clicks go to a form that is shown without
 * blocking, so its result and visibility can be read right after.
 */
#include "core/ui/dialog_buttons.h"

#include <QPushButton>

#include "core/ui/controls_by_tag.h"
#include "core/ui/vx_form.h"
#include "tests/core/ui/ui_test_helpers.h"

namespace vx {
namespace {

class DialogButtonsTest : public test::UiTest {};

TEST_F(DialogButtonsTest, PlacedRowIsTaggedNamedAndSpaced) {
  TVXForm form;
  const TOkCancelHelpButtons b =
      PlaceOkCancelHelpButtons(&form, {"OKBtn", "CancelBtn", "HelpBtn"}, QStringLiteral("&Help"), 20, 50, 80, 95);
  const QPushButton* row[3] = {b.OK, b.Cancel, b.Help};
  const char* names[3] = {"OKBtn", "CancelBtn", "HelpBtn"};
  const char* captions[3] = {"OK", "Cancel", "&Help"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(row[i]->parent(), &form);
    EXPECT_EQ(row[i]->objectName(), QString::fromLatin1(names[i]));
    EXPECT_EQ(row[i]->text(), QString::fromLatin1(captions[i]));
    EXPECT_EQ(GetTag(row[i]), i + 1);
    // The last number passed is the step from one left edge to the next: 20, 115 and 210, which
    // leaves 15 between buttons 80 wide. The height of 25 is the helper's own.
    EXPECT_EQ(row[i]->geometry(), QRect(20 + 95 * i, 50, 80, 25));
  }
  EXPECT_TRUE(b.OK->isDefault());
  EXPECT_FALSE(b.Cancel->isDefault());
}

// OK accepts, Cancel rejects, Help answers with the no-help box and leaves
// the dialog open.
TEST_F(DialogButtonsTest, ButtonsCloseTheDialogOrSayThereIsNoHelp) {
  for (int which = 0; which < 2; ++which) {
    TVXForm form;
    const TOkCancelHelpButtons b = MakeOkCancelHelpButtons(&form, {"OK", "Cancel", "Help"}, QStringLiteral("Help"));
    form.show();
    test::Click(which == 0 ? b.OK : b.Cancel);
    EXPECT_EQ(form.result(), which == 0 ? QDialog::Accepted : QDialog::Rejected);
    EXPECT_FALSE(form.isVisible());
  }
  TVXForm form;
  const TOkCancelHelpButtons b = MakeOkCancelHelpButtons(&form, {"OK", "Cancel", "Help"}, QStringLiteral("Help"));
  form.show();
  QString said;
  // The box runs inside the click on Help, so its answer has to be ready before the click.
  test::AnswerNextModal([&](QDialog* box) {
    said = test::BoxText(box);
    box->accept();
  });
  test::Click(b.Help);
  EXPECT_EQ(said, QStringLiteral("No help is installed with this program."));
  EXPECT_TRUE(form.isVisible());
}

}  // namespace
}  // namespace vx

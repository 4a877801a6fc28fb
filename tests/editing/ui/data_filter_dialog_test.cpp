/*
 * Drives the modal data filter dialog through its control tags and checks what ends up in the
 * filter records. A handler is armed with AnswerNextModal before RunDataFilterDialog, since that
 * call returns only once the dialog is closed. The handler types into fields and clicks buttons,
 * where tag 1 confirms and tag 2 cancels. Tag 256, hidden in the second filter, tells which of the
 * two filters is on screen.
 */
#include "editing/ui/data_filter_dialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <cstring>
#include <functional>

#include "core/message_catalogue.h"
#include "core/note_names.h"
#include "core/ui/controls_by_tag.h"
#include "tests/core/ui/ui_test_helpers.h"
#include "tests/support/screenshot.h"

namespace vx {
namespace {

class DataFilterDialogTest : public test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    InitDataFilters();
  }
  // The tag must belong to a line edit, as the cast result is used unchecked. The text replaces
  // what the field held.
  static void Type(QWidget* form, int tag, const char* text) {
    qobject_cast<QLineEdit*>(FindComponentByTag(form, tag))->setText(text);
  }
  static QString Field(QWidget* form, int tag) {
    return qobject_cast<QLineEdit*>(FindComponentByTag(form, tag))->text();
  }
  static void ClickTag(QWidget* form, int tag) { qobject_cast<QAbstractButton*>(FindComponentByTag(form, tag))->click(); }
};

TEST_F(DataFilterDialogTest, ShowsTheRecordAndStoresTheEditedRangesOnOK) {
  FilterVars.DataFilter->NoteMin = 48;
  // The record keeps the note's name beside its number, so both are set together.
  SetFilterText(FilterVars.DataFilter->NoteMinStr, NoteNumberToName(48));
  FilterVars.DataFilter->Sysex = false;
  test::AnswerNextModal([](QDialog* dlg) {
    EXPECT_EQ(Field(dlg, 223), "C 4 ");
    EXPECT_EQ(Field(dlg, 248), "8191");
    EXPECT_FALSE(qobject_cast<TDATAFILTER*>(dlg)->SysexCheckBox->isChecked());
    EXPECT_FALSE(FindComponentByTag(dlg, 256)->isHidden());
    test::SaveScreenshot(dlg, "data_filter_dialog");
    // Notes are accepted as names or numbers. C 4 is 48, so C 3 is 36 and d#3 is 39; the 72 typed
    // next is stored with the name C 6.
    Type(dlg, 223, "d#3");
    Type(dlg, 224, "72");
    Type(dlg, 226, "90");
    Type(dlg, 247, "-100");
    Type(dlg, 254, "10");
    ClickTag(dlg, 230);  // controllers off
    ClickTag(dlg, 1);
  });
  ASSERT_TRUE(RunDataFilterDialog(0, false));
  EXPECT_EQ(FilterVars.DataFilter->NoteMin, 39);
  EXPECT_EQ(FilterVars.DataFilter->NoteMax, 72);
  EXPECT_EQ(GetFilterText(FilterVars.DataFilter->NoteMaxStr), "C 6 ");
  EXPECT_EQ(FilterVars.DataFilter->NoteVelMax, 90);
  EXPECT_EQ(FilterVars.DataFilter->WheelMin, -100);
  EXPECT_EQ(FilterVars.DataFilter->MIDIChMin, 10);
  EXPECT_FALSE(FilterVars.DataFilter->Control);
  EXPECT_TRUE(FilterVars.DataFilter->Note);
  EXPECT_FALSE(FilterVars.SecondFilterEnabled);
}

TEST_F(DataFilterDialogTest, ABadFieldKeepsTheDialogOpenAndChangesNothing) {
  struct Case {
    int tag;
    const char* text;
    int message;
  } cases[] = {{223, "H5", 35}, {224, "128", 32}, {226, "128", 32}, {254, "0", 32}, {248, "9000", 32}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    InitDataFilters();
    const FilterRec before = *FilterVars.DataFilter;
    std::string boxText;
    bool stayedOpen = false;
    test::AnswerNextModal([&](QDialog* dlg) {
      Type(dlg, c.tag, c.text);
      // Armed before the click on tag 1, because the message box opens and closes within that
      // click.
      test::AnswerNextModal([&](QDialog* box) {
        boxText = test::BoxText(box).toStdString();
        box->done(IDOK);
      });
      ClickTag(dlg, 1);
      // Read before tag 2 closes the dialog, otherwise it would be false in every case.
      stayedOpen = dlg->isVisible();
      ClickTag(dlg, 2);
    });
    EXPECT_FALSE(RunDataFilterDialog(0, false));
    EXPECT_TRUE(stayedOpen);
    EXPECT_NE(boxText.find(PS(c.message)), std::string::npos) << boxText;
    // A byte comparison of the whole record, so a change to any field would show.
    EXPECT_EQ(std::memcmp(&before, FilterVars.DataFilter, sizeof(FilterRec)), 0);
  }
}

TEST_F(DataFilterDialogTest, CancellingTheSecondFilterGoesBackToTheFirst) {
  int shown = 0;
  // One handler serves four dialogs in a row: first filter, second, first again, second. Each hook
  // answers a single modal, so the step arms itself again before the click that opens the next
  // dialog.
  std::function<void(QDialog*)> step = [&](QDialog* dlg) {
    ++shown;
    const bool second = FindComponentByTag(dlg, 256)->isHidden();
    if (shown == 1) {
      EXPECT_FALSE(second);
      ClickTag(dlg, 256);  // use the secondary filter
      test::AnswerNextModal(step);
      ClickTag(dlg, 1);
    } else if (shown == 2) {
      EXPECT_TRUE(second);
      test::AnswerNextModal(step);
      ClickTag(dlg, 2);  // back to the main filter
    } else if (shown == 3) {
      EXPECT_FALSE(second);
      test::AnswerNextModal(step);
      ClickTag(dlg, 1);
    } else {
      EXPECT_TRUE(second);
      ClickTag(dlg, 222);  // notes on in the second filter
      ClickTag(dlg, 1);
    }
  };
  test::AnswerNextModal(step);
  ASSERT_TRUE(RunDataFilterDialog(0, false));
  EXPECT_EQ(shown, 4);
  EXPECT_TRUE(FilterVars.SecondFilterEnabled);
  EXPECT_TRUE(FilterVars.SecondDataFilter->Note);
  EXPECT_FALSE(FilterVars.SecondDataFilter->Control);
}

}  // namespace
}  // namespace vx

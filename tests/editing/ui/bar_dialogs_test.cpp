// The Insert Bars and Delete Bars dialog: what it proposes from From and
// Thru, what it accepts, and the settings it keeps.
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>

#include "core/dialog_globals.h"
#include "editing/ui/bar_dialogs.h"
#include "song/meter_map.h"
#include "tests/core/ui/ui_test_helpers.h"
#include "tests/song/song_maps_fixture.h"
#include "core/message_catalogue.h"

namespace vx {
namespace {

class BarDialogsTest : public test::SongMapsTest {
 protected:
  void SetUp() override {
    SongMapsTest::SetUp();
    Song.TempoVars->PPQ = 480;
    // The offset is a global that one test sets to 2. It is cleared here and in TearDown, so it is
    // also reset when a test stops early.
    BarNumberOffset = 0;
    SetModalTimeout(3000);
  }
  void TearDown() override {
    SetModalHook({});
    BarNumberOffset = 0;
  }
};

TEST_F(BarDialogsTest, EveryControlShowsItsHint) {
  // The dialog is built in insert mode, yet the delete controls are checked too: findChild also
  // finds hidden widgets.
  TInsertOrDeleteBarsDlg d(nullptr, true);
  // A label and its edit field share one hint, as InsertLabel and Edit1 do with 4514.
  const struct {
    const char* control;
    int hint;
  } cases[] = {{"GroupBox1", 4513}, {"InsertLabel", 4514},  {"Edit1", 4514},       {"NumberOfBarsToInsertLabel", 4515},
               {"Edit2", 4515},     {"CheckBox3", 4516},    {"GroupBox2", 4517},   {"FromBarLabel", 4518},
               {"Edit3", 4518},     {"NumberOfBarsToDeleteLabel", 4519},           {"Edit4", 4519},
               {"CheckBox1", 4520}, {"CheckBox2", 4521}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    ASSERT_TRUE(CatalogueHasId(static_cast<uint16_t>(c.hint)));
    auto* w = d.findChild<QWidget*>(c.control);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->toolTip().toStdString(), PSHint(c.hint));
  }
}

TEST_F(BarDialogsTest, ProposesTheBarsOfFromAndThru) {
  struct Case {
    int32_t fromBar, thruBar;
    bool insert;
    const char *bar, *count;
    bool insertShown;
  };
  // From bar 5 to bar 8 proposes 4 bars in both modes. From 1 to 2000, the insert count falls back
  // to 1, while the delete count stops at 1000.
  for (const Case& c : {Case{5, 8, true, "5", "4", true}, Case{5, 8, false, "5", "4", false},
                        Case{1, 2000, true, "1", "1", true}, Case{1, 2000, false, "1", "1000", false}}) {
    SCOPED_TRACE(std::to_string(c.thruBar) + (c.insert ? " insert" : " delete"));
    FromValue = MeasureToTick(c.fromBar);
    // Thru is the start of the bar after the last one, so bars 5 to 8 end at the start of bar 9.
    ThruValue = MeasureToTick(c.thruBar + 1);
    TInsertOrDeleteBarsDlg d(nullptr, c.insert);
    // isVisibleTo tells whether the group would show along with the dialog, which is never opened
    // here.
    EXPECT_EQ(d.GroupBox1->isVisibleTo(&d), c.insertShown);
    EXPECT_EQ(d.GroupBox2->isVisibleTo(&d), !c.insertShown);
    EXPECT_EQ((c.insert ? d.Edit1 : d.Edit3)->text(), c.bar);
    EXPECT_EQ((c.insert ? d.Edit2 : d.Edit4)->text(), c.count);
    EXPECT_EQ(d.windowTitle(), c.insert ? "Insert Bars" : "Delete Bars");
  }
}

TEST_F(BarDialogsTest, AcceptsBarsAndCountsInRange) {
  // With an offset of 2, measure 3 is shown as bar 5, and the 9 typed below is stored as 7.
  BarNumberOffset = 2;
  FromValue = MeasureToTick(3);
  ThruValue = MeasureToTick(5);
  TInsertOrDeleteBarsDlg d(nullptr, false);
  EXPECT_EQ(d.Edit3->text(), "5");
  d.Edit4->setText("1001");
  // The hook must be set before accept, because the refusal of 1001 opens a message box that has
  // to be closed.
  test::AnswerNextModal([](QDialog* box) { box->reject(); });
  d.accept();
  EXPECT_NE(d.result(), QDialog::Accepted);
  d.Edit3->setText("9");
  d.Edit4->setText("3");
  d.CheckBox1->setChecked(false);
  d.accept();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(DeleteFromBar, 7);
  EXPECT_EQ(DeleteBarCount, 3);
  EXPECT_FALSE(BarDialogsVars.PreserveControllersOnDelete);
  // The setting outlives the dialog, so the false just stored is put back to true for later tests.
  BarDialogsVars.PreserveControllersOnDelete = true;
}

}  // namespace
}  // namespace vx

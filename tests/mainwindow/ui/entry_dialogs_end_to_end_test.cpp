// The position and punch dialogs as a user meets them: the program's own
// start-up offscreen, Go to Time, Go to Marker and Punch In from the menus.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>

#include "core/dialog_globals.h"
#include "core/shared_globals.h"
#include "core/ui/controls_by_tag.h"
#include "settings/main_options.h"
#include "settings/position_displays.h"
#include "song/marker_edit.h"
#include "tests/mainwindow/ui/program_fixture.h"

namespace vx {
namespace {

class EntryDialogsEndToEnd : public test::ProgramTest {
 protected:
  QAction* Item(const char* name) {
    QAction* a = form->menuBar()->findChild<QAction*>(name);
    if (!a)
      for (QAction* x : form->findChildren<QAction*>())
        if (x->objectName() == name) a = x;
    return a;
  }
  void Trigger(const char* name) {
    QAction* a = Item(name);
    ASSERT_NE(a, nullptr) << name;
    ASSERT_TRUE(a->isEnabled()) << name;
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  static void Type(QDialog* d, int tag, const char* text) {
    auto* e = qobject_cast<QLineEdit*>(FindComponentByTag(d, tag));
    ASSERT_NE(e, nullptr) << tag;
    e->setText(QString::fromUtf8(text));
  }
};

TEST_F(EntryDialogsEndToEnd, GoToTimeMarkerAndPunchIn) {
  ASSERT_TRUE(StartUp());

  // Go to Time: bar 3 beat 2 moves the position and its display.
  answers.push_back([](QDialog* d) {
    Type(d, 205, "3");
    Type(d, 207, "2");
    Type(d, 209, "0");
    d->accept();
  });
  Trigger("MenuGotoTime");
  const int32_t ppq = TempoVars->PPQ;
  EXPECT_EQ(TimeVars->CurrentTick.load(), 2 * 4 * ppq + ppq);
  EXPECT_EQ(PositionDisplays.Now.substr(0, 4), "3:02") << PositionDisplays.Now;

  // Go to Marker: no markers gives the box; with markers the chosen one is the position.
  AnswerBox(QMessageBox::Ok);
  Trigger("MenuGoToMarker");
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), "There are no markers in this song");
  ASSERT_TRUE(AddMarker(4 * ppq, "Verse"));
  ASSERT_TRUE(AddMarker(16 * ppq, "Chorus"));
  answers.push_back([](QDialog* d) { d->accept(); });  // the marker at or after the position
  Trigger("MenuGoToMarker");
  EXPECT_EQ(TimeVars->CurrentTick.load(), 16 * ppq);
  EXPECT_EQ(PositionDisplays.Now.substr(0, 4), "5:01") << PositionDisplays.Now;

  // Punch In: the range and the options are stored, the menu item is ticked.
  answers.push_back([](QDialog* d) {
    d->findChild<QCheckBox*>("Enabled")->setChecked(true);
    Type(d, 205, "2");
    Type(d, 207, "1");
    Type(d, 209, "0");
    Type(d, 211, "4");
    Type(d, 213, "4");
    Type(d, 215, "0");
    d->findChild<QLineEdit*>("Memo1")->setText("1");
    d->findChild<QComboBox*>("TimesCombo")->setCurrentIndex(1);
    d->accept();
  });
  Trigger("MenuPunchIn");
  EXPECT_TRUE(Switches->PunchOn.load());
  EXPECT_EQ(TimeVars->PunchIn, 4 * ppq);
  EXPECT_EQ(TimeVars->PunchOut, 3 * 4 * ppq + 3 * ppq);
  EXPECT_EQ(MainOptions.GetByte(MainOpt::PreRollBars), 1);
  EXPECT_EQ(MainOptions.GetByte(MainOpt::PunchFromFromThru), 1);
  EXPECT_TRUE(Item("MenuPunchIn")->isChecked());
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx

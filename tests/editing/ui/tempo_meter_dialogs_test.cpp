// The tempo event, tempo fill and meter event dialogs: which values they take
// and refuse, their linked boxes, and Cancel over bad fields.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "platform/language_module.h"
#include "core/ui/controls_by_tag.h"
#include "editing/meter_edits.h"
#include "editing/ui/meter_windows.h"
#include "editing/ui/tempo_dialogs.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "tests/core/ui/ui_test_helpers.h"
#include "tests/song/song_maps_fixture.h"

namespace vx {
namespace {

// Drives the tempo event, tempo fill and meter event dialogs by typing into fields found by tag
// and calling accept(), then reads the dialog result and the globals the dialogs store into. SetUp
// fixes 480 ticks per quarter and a range of one 4/4 bar, so tick numbers can be worked out by
// hand. A modal hook counts and rejects the boxes that open during a check, which keeps a refused
// accept() from blocking. Tests that go through a Run function or the meter window's own add and
// change screen drop that hook first and queue an answer for the dialog itself.
class TempoMeterDialogsTest : public test::SongMapsTest {
 protected:
  void SetUp() override {
    SongMapsTest::SetUp();
    Song.TempoVars->PPQ = 480;
    Song.TimeVars->CurrentTick = 0;
    DialogFrom = 0;
    // Last tick of the first 4/4 bar: 4 * 480 - 1.
    DialogThru = 1919;
    BarNumberOffset = 0;
    ShowSMPTE = false;
    // Error boxes are closed as they come.
    SetModalHook([this](QDialog* d) {
      ++boxes;
      // The reject is posted with a zero timer, so it runs from an event loop and not inside the
      // hook. With the box as context object, Qt drops the call if the box is destroyed first.
      QTimer::singleShot(0, d, [d] { d->reject(); });
    });
  }
  // The hook captures this, so it has to go before the fixture is destroyed.
  void TearDown() override { SetModalHook({}); }
  static void Type(QWidget* d, int tag, const char* text) {
    // The tag must belong to a QLineEdit, because the cast result is used unchecked.
    qobject_cast<QLineEdit*>(FindComponentByTag(d, tag))->setText(QString::fromUtf8(text));
  }
  // Runs on through a whole test, so checks compare it with a value read just before.
  int boxes = 0;
};

TEST_F(TempoMeterDialogsTest, TempoEventTakesEightTo2000Bpm) {
  struct Case {
    const char* typed;
    bool accepted;
  };
  // 7 and 2001 lie one step outside the two limits, 95.5 shows that fractions are taken, and "x"
  // is no number at all.
  for (const Case& c : {Case{"7", false}, Case{"8", true}, Case{"2000", true}, Case{"2001", false},
                        Case{"95.5", true}, Case{"x", false}}) {
    SCOPED_TRACE(c.typed);
    TTEMPOEVENT d(nullptr, false, true, false);
    Type(&d, 107, c.typed);
    d.accept();
    EXPECT_EQ(d.result() == QDialog::Accepted, c.accepted);
    // std::stod throws on "x", so the typed text is converted for accepted rows only.
    if (c.accepted) EXPECT_DOUBLE_EQ(d.Tempo, std::stod(c.typed));
  }
}

TEST_F(TempoMeterDialogsTest, TempoEventTimeAndHiddenBoxes) {
  TTEMPOEVENT fresh(nullptr, false, true, true);
  // A new tempo's time row is labelled as every time row is.
  auto* timeLabel = qobject_cast<QLabel*>(FindComponentByTag(&fresh, 204));
  ASSERT_NE(timeLabel, nullptr);
  EXPECT_EQ(timeLabel->text().toStdString(), "&Time:");
  EXPECT_TRUE(fresh.CheckBox1->isHidden());
  EXPECT_TRUE(fresh.CheckBox3->isHidden());
  // The tempo's ten decimals overflow the field: its start (the whole number) is what shows.
  EXPECT_EQ(fresh.MemoID107->cursorPosition(), 0);
  // Bars and beats count from 1 and ticks from 0: 3:2:10 is two whole bars (3840), one beat (480)
  // and 10 ticks, which makes 4330.
  Type(&fresh, 205, "3");
  Type(&fresh, 207, "2");
  Type(&fresh, 209, "10");
  fresh.accept();
  EXPECT_EQ(DialogFrom, 2 * 1920 + 480 + 10);

  TTEMPOEVENT change(nullptr, false, false, false);
  EXPECT_FALSE(change.CheckBox1->isHidden());
  EXPECT_FALSE(change.CheckBox1->isEnabled());  // no audio track holds data
  EXPECT_TRUE(change.FromPanel()->isHidden());
}

TEST_F(TempoMeterDialogsTest, LinkedBoxesNeverStretchWithoutAdjusting) {
  TTEMPOEVENT d(nullptr, false, false, true);
  // setChecked signals only a change of state, so both boxes are cleared first to make the next
  // tick a real transition.
  d.CheckBox1->setChecked(false);
  d.CheckBox2->setChecked(false);
  d.CheckBox1->setChecked(true);
  EXPECT_TRUE(d.CheckBox2->isChecked());
  d.CheckBox2->setChecked(false);
  EXPECT_FALSE(d.CheckBox1->isChecked());
  // Ticking the first box brings the second along again, so the third box has two ticks to clear.
  d.CheckBox1->setChecked(true);
  d.CheckBox3->setChecked(true);
  EXPECT_FALSE(d.CheckBox1->isChecked());
  EXPECT_FALSE(d.CheckBox2->isChecked());
  d.CheckBox2->setChecked(true);
  EXPECT_FALSE(d.CheckBox3->isChecked());
}

TEST_F(TempoMeterDialogsTest, FillTakesOneTo500AndThruNotBeforeFrom) {
  struct Case {
    const char *start, *end, *thruMeasure;
    bool accepted;
  };
  // The accepted column judges the tempos alone. In the last row they are fine, but Thru 1:1:0 is
  // tick 0 and lies before From at 1920. The other rows put Thru at 2:1:0, equal to From, which is
  // allowed.
  for (const Case& c : {Case{"0", "100", "2", false}, Case{"1", "500", "2", true}, Case{"100", "501", "2", false},
                        Case{"100", "104", "1", true}}) {
    SCOPED_TRACE(std::string(c.start) + " " + c.end);
    // Set again for each row, so every dialog opens on bar 2 whatever the row before left behind.
    DialogFrom = 1920;
    DialogThru = 3839;
    TFILLTEMPO d(nullptr);
    Type(&d, 101, c.start);
    Type(&d, 102, c.end);
    Type(&d, 211, c.thruMeasure);
    Type(&d, 213, "1");
    Type(&d, 215, "0");
    const int before = boxes;
    d.accept();
    const bool thruBefore = std::string(c.thruMeasure) == "1";
    EXPECT_EQ(d.result() == QDialog::Accepted, c.accepted && !thruBefore);
    if (thruBefore) EXPECT_EQ(boxes, before + 1);  // "Thru can't be less than From."
    if (d.result() == QDialog::Accepted) {
      EXPECT_EQ(TempoDlgs.FillStartTempo, std::stoi(c.start));
      EXPECT_EQ(FillFrom, 1920);
      EXPECT_EQ(FillThru, 1920);
    }
  }
}

TEST_F(TempoMeterDialogsTest, CancelClosesOverBadFields) {
  // RunFillTempoDialog opens the dialog modally itself, and the fixture's hook would reject it
  // before any field is typed.
  SetModalHook({});
  test::AnswerNextModal([](QDialog* d) {
    // 0 is below the lowest fill tempo, so OK would be refused here; the button with tag 2 has to
    // close the dialog without checking the fields.
    qobject_cast<QLineEdit*>(FindComponentByTag(d, 101))->setText("0");
    qobject_cast<QAbstractButton*>(FindComponentByTag(d, 2))->click();
  });
  int32_t from = 0, thru = 0, start = 0, end = 0;
  EXPECT_FALSE(RunFillTempoDialog(from, thru, start, end));
  test::AnswerNextModal([](QDialog* d) {
    qobject_cast<QLineEdit*>(FindComponentByTag(d, 107))->setText("1");
    qobject_cast<QAbstractButton*>(FindComponentByTag(d, 2))->click();
  });
  // A cancelled tempo dialog returns the tempo in force, not the typed 1.
  EXPECT_DOUBLE_EQ(RunTempoEventDialog(), Song.TempoVars->BPM);
}

TEST_F(TempoMeterDialogsTest, MeterEventTakesNumerator1To99AndAMeasure) {
  struct Case {
    const char *measure, *numerator;
    bool accepted;
  };
  for (const Case& c : {Case{"5", "0", false}, Case{"5", "1", true}, Case{"5", "99", true}, Case{"5", "100", false},
                        Case{"0", "3", false}, Case{"65535", "3", true}}) {
    SCOPED_TRACE(std::string(c.measure) + " " + c.numerator);
    TMETEREVENT d(nullptr, true);
    Type(&d, 101, c.measure);
    Type(&d, 103, c.numerator);
    // Index 3 of the list stands for the denominator 8, as the check on MeterDialogDenominator
    // confirms.
    qobject_cast<QComboBox*>(FindComponentByTag(&d, 105))->setCurrentIndex(3);
    d.accept();
    EXPECT_EQ(d.result() == QDialog::Accepted, c.accepted);
    if (c.accepted) {
      EXPECT_EQ(MeterWins.MeterDialogMeasure, std::stoi(c.measure));
      EXPECT_EQ(MeterWins.MeterDialogDenominator, 8);
    }
  }
}

TEST_F(TempoMeterDialogsTest, MeterDialogAndWindowShowTheirHints) {
  TMETEREVENT d(nullptr, true);
  TMeterWindow w;
  const struct {
    QWidget* control;
    int hint;
  } cases[] = {{FindComponentByTag(&d, 101), 4643}, {FindComponentByTag(&d, 103), 4644},
               {FindComponentByTag(&d, 105), 4645}, {w.PB1, 5069},
               {w.PB2, 5070},                       {w.PB3, 5071}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hint);
    ASSERT_NE(c.control, nullptr);
    // Both sides of the next comparison depend on the same catalogue number, so its presence is
    // checked first; a missing text could otherwise match itself.
    ASSERT_TRUE(CatalogueHasId(static_cast<uint16_t>(c.hint)));
    EXPECT_EQ(c.control->toolTip().toStdString(), PSHint(c.hint));
    // A field's label says the same.
    for (QLabel* l : d.findChildren<QLabel*>())
      if (l->buddy() == c.control) EXPECT_EQ(l->toolTip().toStdString(), PSHint(c.hint)) << l->text().toStdString();
  }
  // A language module re-captions the three labels.
  auto module = TLanguageModule::FromText("226\t<226>\n201\t<201>\n202\t<202>\n");
  // The dialog picks up its captions while it is constructed, so the module is set just around the
  // constructor. The pointer is cleared at once because LanguageDLL does not own the module.
  LanguageDLL = module.get();
  TMETEREVENT translated(nullptr, true);
  LanguageDLL = nullptr;
  for (const auto& [tag, id] : {std::pair{101, 226}, std::pair{103, 201}, std::pair{105, 202}}) {
    ASSERT_TRUE(CatalogueHasId(static_cast<uint16_t>(id)));
    QLabel* label = nullptr;
    // The caption is found through its buddy, the field it names, so the test also proves that the
    // two are linked.
    for (QLabel* l : translated.findChildren<QLabel*>())
      if (l->buddy() == FindComponentByTag(&translated, tag)) label = l;
    ASSERT_NE(label, nullptr) << tag;
    EXPECT_EQ(label->text().toStdString(), "<" + std::to_string(id) + ">");
  }
}

TEST_F(TempoMeterDialogsTest, MeterWindowInsertsChangesAndDeletes) {
  TMeterWindow w;
  EXPECT_EQ(w.LB1->count(), 1);
  SetModalHook({});
  test::AnswerNextModal([](QDialog* d) {
    qobject_cast<QLineEdit*>(FindComponentByTag(d, 101))->setText("5");
    qobject_cast<QLineEdit*>(FindComponentByTag(d, 103))->setText("3");
    qobject_cast<QAbstractButton*>(FindComponentByTag(d, 1))->click();
  });
  w.MeterAddEditScreen(true);
  ASSERT_EQ(w.LB1->count(), 2);
  EXPECT_EQ(w.LB1->item(1)->text().toStdString(), "    5  3/4 ");
  // Bar 5 starts after four 4/4 bars: 4 * 1920 = 7680.
  EXPECT_EQ(MeterTail->Time, 7680);
  EXPECT_EQ(w.LB1->currentRow(), 1);
  test::AnswerNextModal([](QDialog* d) {
    // A change hides the measure field, so the meter stays at bar 5 and only 3/4 turns into 6/8.
    EXPECT_TRUE(FindComponentByTag(d, 101)->isHidden());
    qobject_cast<QLineEdit*>(FindComponentByTag(d, 103))->setText("6");
    qobject_cast<QComboBox*>(FindComponentByTag(d, 105))->setCurrentIndex(3);
    qobject_cast<QAbstractButton*>(FindComponentByTag(d, 1))->click();
  });
  w.MeterAddEditScreen(false);
  EXPECT_EQ(w.LB1->item(1)->text().toStdString(), "    5  6/8 ");
  w.LB1->setCurrentRow(1);
  w.DeleteCurrentMeter();
  EXPECT_EQ(w.LB1->count(), 1);
  w.DeleteCurrentMeter();  // the last meter stays
  EXPECT_EQ(CountMeterEvents(), 1);
}

}  // namespace
}  // namespace vx

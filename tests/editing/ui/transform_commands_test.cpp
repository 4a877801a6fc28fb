// The command pattern as the menus run it: dialogs answered as a user would,
// the data filter's Cancel, a refused undo level, Fill's controller number
// with Cancel going back to the Fill dialog, and the undo captions.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <deque>
#include <functional>

#include "core/dialog_globals.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/modal_run.h"
#include "editing/transform_options.h"
#include "editing/ui/entry_dialogs.h"
#include "editing/ui/transform_commands.h"
#include "editing/ui/transform_dialogs.h"
#include "tests/core/ui/ui_test_helpers.h"
#include "tests/editing/editing_fixture.h"

namespace vx {
namespace {

// Runs the transform commands from start to end, with queued functions standing in for the user.
// Each modal dialog that opens has its class name put in seen and takes the next function from
// answers, or is rejected when the queue is empty. The order of answers must therefore match the
// order in which a command opens its dialogs. Results are read from the events of track slot 1,
// the stored options and the undo history, whose level and caption show whether a command went
// through.
class TransformCommandsTest : public test::EditingTest {
 protected:
  void SetUp() override {
    EditingTest::SetUp();
    Song.TempoVars->PPQ = 480;
    ResetTransformOptions();
    FromValue = 0;
    ThruValue = 1919;
    BarNumberOffset = 0;
    ShowSMPTE = false;
    // Gives the undo code a limit of 100 levels, far above what one test saves. The lambda
    // captures nothing, so it does not depend on the fixture's lifetime.
    UndoHooks.MaxUndoLevels = [] { return static_cast<uint8_t>(100); };
    SetModalHook([this](QDialog* d) {
      QTimer::singleShot(0, d, [this, d] {
        seen.push_back(d->metaObject()->className());
        if (answers.empty()) {
          d->reject();
          return;
        }
        // The answer is taken off the queue before it runs, because its click may open the next
        // dialog within the same call, and that dialog must find its own answer at the front.
        auto a = std::move(answers.front());
        answers.pop_front();
        a(d);
      });
    });
  }
  void TearDown() override {
    // Cleared before the base class tears down, since the hook refers to this fixture's queue.
    SetModalHook({});
    EditingTest::TearDown();
  }
  static void Type(QWidget* d, int tag, const char* text) {
    qobject_cast<QLineEdit*>(FindComponentByTag(d, tag))->setText(QString::fromUtf8(text));
  }
  std::deque<std::function<void(QDialog*)>> answers;
  std::vector<std::string> seen;
};

TEST_F(TransformCommandsTest, FillAsksTheControllerAndCancelShowsTheFillDialogAgain) {
  answers.push_back([](QDialog* d) {
    auto* f = qobject_cast<TFILL*>(d);
    f->Controller->click();
    // Values 0 to 9 over ticks 0 to 9 make a ramp that rises by one per tick, so the event at tick
    // n carries the value n.
    Type(f, 104, "0");
    Type(f, 105, "9");
    Type(f, 213, "1");  // Thru 1:1:9
    Type(f, 215, "9");
    f->OK->click();
  });
  answers.push_back([](QDialog* d) { d->reject(); });  // the controller number: Cancel
  answers.push_back([](QDialog* d) {
    // The range typed before is still there.
    EXPECT_EQ(qobject_cast<QLineEdit*>(FindComponentByTag(d, 215))->text().toStdString(), "9");
    qobject_cast<TFILL*>(d)->OK->click();
  });
  answers.push_back([](QDialog* d) {
    auto* n = qobject_cast<TINTEGEREDIT*>(d);
    n->MemoID217->setText("10");
    n->OKButton->click();
  });
  RunFillCommand();
  EXPECT_EQ(seen, (std::vector<std::string>{"vx::TFILL", "vx::TINTEGEREDIT", "vx::TFILL", "vx::TINTEGEREDIT"}));
  // One event for each tick from 0 to 9, both ends included. The cancelled first pass added none,
  // or the count would be higher.
  ASSERT_EQ(Song.TrackVars->EventCount[1], 10);
  EXPECT_EQ(Slot(1).front(), (test::Ev{0, 0xB0, 10, 0, 0}));
  EXPECT_EQ(Slot(1).back(), (test::Ev{9, 0xB0, 10, 9, 0}));
  EXPECT_EQ(TransformOpts.FillController, 10);
  EXPECT_TRUE(UndoAvailable);
  EXPECT_NE(UndoVars.UndoHistory->GetCommandString(UndoVars.UndoHistory->Head).find("Fill"), std::string::npos);
}

TEST_F(TransformCommandsTest, CancelInTheDataFilterOrARunningClockChangesNothing) {
  // Tick 59 is a prime number and so off any grid coarser than one tick; a quantize at full
  // strength would move the note.
  Add(1, 59, 0x90, 60);
  answers.push_back([](QDialog* d) {
    auto* q = qobject_cast<TQUANTIZE*>(d);
    q->UseDataFilter->setChecked(true);
    q->OK->click();
  });
  answers.push_back([](QDialog* d) { d->reject(); });  // the data filter dialog
  RunQuantizeCommand();
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(std::get<0>(Slot(1)[0]), 59);
  EXPECT_FALSE(UndoAvailable);
  // With the clock running the commands return before opening a dialog, so seen keeps its two
  // entries from the first run.
  Song.Switches->ClockRunning = true;
  RunQuantizeCommand();  // no dialog at all
  RunRandomizeCommand();
  Song.Switches->ClockRunning = false;
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(TransformCommandsTest, EachRunnerSavesOneLevelWithItsCaption) {
  struct Case {
    void (*run)();
    std::function<void(QDialog*)> answer;
    const char* caption;
  };
  auto ok = [](QDialog* d) { d->findChild<QPushButton*>("OK")->click(); };
  const Case cases[] = {
      {RunQuantizeCommand, ok, "(Quantize)"},
      {RunTransposeCommand, [](QDialog* d) { Type(d, 101, "2"); d->findChild<QPushButton*>("OK")->click(); }, "(Pitch Transpose)"},
      {RunChangeVelocitiesCommand, ok, "(Change Velocities)"},
      {RunVelocityDynamicsCommand, ok, "(Velocity Dynamics)"},
      {RunRandomizeCommand, ok, "(Randomize)"},
      {RunRechannelCommand, ok, "(Rechannel)"},
      {RunExtractChannelsCommand, ok, "(Extract Channels)"},
      {RunLengthCommand, ok, "(Length)"},
      {RunEliminateOverlapCommand, ok, "(Eliminate Note Overlap)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    // Puts a fresh note in the slot each round, so the command has an event to work on.
    Add(1, 59, 0x90, 60);
    // Read again in each round because the levels pile up: every command must raise Head by
    // exactly one.
    const uint8_t before = UndoVars.UndoHistory->Head;
    answers.push_back(c.answer);
    c.run();
    EXPECT_EQ(UndoVars.UndoHistory->Head, before + 1);
    EXPECT_EQ(UndoVars.UndoHistory->GetCommandString(UndoVars.UndoHistory->Head), c.caption);
  }
}

}  // namespace
}  // namespace vx

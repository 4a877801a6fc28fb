/*
 * Runs dialogs that are built in code, both Txplatform forms and the ready-made TPopUpDialog
 * prompts, and checks what they return and what they write to the bound variables. A test queues
 * one step for each dialog it expects and then makes the blocking call; the modal hook hands each
 * dialog to the next step, which inspects it, edits it and closes it. Form controls write to their
 * variables on OK and leave them alone on Cancel, while the picker writes its byte at once. A
 * dialog without a queued step fails the test.
 */
#include "core/ui/code_built_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTimer>
#include <QTreeWidget>
#include <deque>
#include <functional>

#include "core/ui/modal_run.h"
#include "tests/core/ui/ui_test_helpers.h"

namespace vx::test {
namespace {

// Answers the modal dialogs in the order they come.
class CodeBuiltDialogs : public UiTest {
 protected:
  // The steps have to be queued before the blocking call, because the hook takes them while that
  // call is still running.
  void SetUp() override {
    UiTest::SetUp();
    SetModalHook([this](QDialog* d) {
      // The dialog may be gone by the time the step is due, and the guard then reads as null.
      QPointer<QDialog> guard(d);
      // A delay of 0 runs the step from the dialog's event loop, after the hook has returned. With
      // d as the context, Qt drops the call if the dialog is destroyed first.
      QTimer::singleShot(0, d, [this, guard] {
        if (!guard) return;
        ASSERT_FALSE(steps.empty()) << "an unexpected dialog";
        auto step = std::move(steps.front());
        // The step leaves the queue before it runs, because its click can open another dialog, and
        // that one must find the following step at the front.
        steps.pop_front();
        step(guard);
      });
    });
  }
  // Compares the caption without its mnemonic marks, on a copy, so the button keeps them. Gives
  // null when no caption matches.
  static QPushButton* Button(QDialog* d, const char* text) {
    for (QPushButton* b : d->findChildren<QPushButton*>())
      if (b->text().remove('&') == text) return b;
    return nullptr;
  }
  std::deque<std::function<void(QDialog*)>> steps;
};

// The variables behind the controls. combo starts at 7, beyond the three items, to show that the
// box selects the last one while the variable keeps 7 until OK.
struct Bound {
  int32_t i = 5;
  float f = 1.5f;
  std::string s = "text";
  bool b = false;
  int32_t combo = 7;
};

// The form gets the addresses of v's fields, so v must outlive x; the tests declare it first for
// that reason. The object names are what the steps find the controls by.
void Build(Txplatform& x, Bound& v) {
  x.AddEdit(10, 10, 80, 22, &v.i)->setObjectName("int");
  x.AddEdit(10, 40, 80, 22, &v.f)->setObjectName("flt");
  x.AddEdit(10, 70, 80, 22, &v.s)->setObjectName("str");
  x.AddCheckBox("Box", 10, 100, 0, 0, &v.b);
  x.AddComboBox(10, 130, 80, 22, &v.combo, {"a", "b", "c"})->setObjectName("combo");
  x.AddButton("OK", 10, 160, 60, 22, kMrOK);
  x.AddButton("Cancel", 80, 160, 60, 22, kMrCancel);
}

// Gives each bound control a value different from its start, so that a write on Cancel or a
// missing write on OK would show.
void Edit(QDialog* d) {
  d->findChild<QLineEdit*>("int")->setText("42");
  d->findChild<QLineEdit*>("flt")->setText("2.25");
  d->findChild<QLineEdit*>("str")->setText("new");
  d->findChild<QCheckBox*>()->setChecked(true);
  d->findChild<QComboBox*>("combo")->setCurrentIndex(0);
}

// Cancel and the close box must act alike: both give kMrCancel and leave all five variables as
// they were.
TEST_F(CodeBuiltDialogs, CancelKeepsTheVariablesAndOKWritesThem) {
  for (const char* press : {"Cancel", "close box", "OK"}) {
    Bound v;
    Txplatform x(nullptr, "Bound", 100, 100, 200, 200);
    Build(x, v);
    steps.push_back([&](QDialog* d) {
      EXPECT_EQ(d->findChild<QComboBox*>("combo")->currentIndex(), 2) << "7 selects the last of 3 items";
      EXPECT_EQ(d->findChild<QLineEdit*>("int")->text(), "5");
      Edit(d);
      if (std::string(press) == "close box") d->reject();
      else Click(Button(d, press));
    });
    // Returns once the step has closed the dialog, so the step's references to locals of this pass
    // are still valid when it runs.
    const int r = x.showForm(true);
    if (std::string(press) == "OK") {
      EXPECT_EQ(r, kMrOK);
      EXPECT_EQ(v.i, 42);
      EXPECT_FLOAT_EQ(v.f, 2.25f);
      EXPECT_EQ(v.s, "new");
      EXPECT_TRUE(v.b);
      EXPECT_EQ(v.combo, 0);
    } else {
      EXPECT_EQ(r, kMrCancel) << press;
      EXPECT_EQ(v.i, 5) << press;
      EXPECT_FLOAT_EQ(v.f, 1.5f) << press;
      EXPECT_EQ(v.s, "text") << press;
      EXPECT_FALSE(v.b) << press;
      EXPECT_EQ(v.combo, 7) << press;
    }
  }
}

// The two fields treat a bad text differently. "12x" puts INT32_MAX into the integer, while "abc"
// leaves the float at 1.5 and is named in a message box. The form closes with kMrOK all the same.
TEST_F(CodeBuiltDialogs, BadNumbersAreSaidAndDoNotRaise) {
  Bound v;
  v.combo = -2;
  Txplatform x(nullptr, "Bound", 100, 100, 200, 200);
  Build(x, v);
  std::string said;
  steps.push_back([&](QDialog* d) {
    EXPECT_EQ(d->findChild<QComboBox*>("combo")->currentIndex(), 0) << "-2 selects the first item";
    d->findChild<QLineEdit*>("int")->setText("12x");
    d->findChild<QLineEdit*>("flt")->setText("abc");
    Click(Button(d, "OK"));
  });
  // Answers the message box about "abc"; it comes as a dialog of its own and so uses up a step.
  steps.push_back([&](QDialog* d) {
    said = BoxText(d).toStdString();
    d->accept();
  });
  EXPECT_EQ(x.showForm(true), kMrOK);
  EXPECT_EQ(v.i, INT32_MAX);
  EXPECT_FLOAT_EQ(v.f, 1.5f);
  EXPECT_NE(said.find("abc"), std::string::npos) << said;
}

// Three dialogs come in the first run: the prompt, the box that refuses 11, and the prompt again
// with the typed text kept.
TEST_F(CodeBuiltDialogs, PopIntegerKeepsAskingUntilTheValueIsInRange) {
  int32_t value = 3;
  std::string said;
  steps.push_back([](QDialog* d) {
    // Without a place of its own the prompt stands in the middle of the work
    // area (to the rounding of odd sizes).
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(std::abs(d->geometry().center().x() - area.center().x()), 2);
    EXPECT_LE(std::abs(d->geometry().center().y() - area.center().y()), 2);
    d->findChild<QLineEdit*>("PopIntegerEdit")->setText("11");
    Click(Button(d, "OK"));
  });
  steps.push_back([&](QDialog* d) {
    said = BoxText(d).toStdString();
    d->accept();
  });
  steps.push_back([](QDialog* d) {
    EXPECT_EQ(d->findChild<QLineEdit*>("PopIntegerEdit")->text(), "11") << "the dialog shows again";
    Click(Button(d, "Cancel"));
  });
  EXPECT_EQ(TPopUpDialog::runPopInteger("", "Bars", 1, 10, value), kMrCancel);
  EXPECT_EQ(value, 3) << "Cancel puts the old value back";
  EXPECT_EQ(said, "The value must be from 1 to 10; you typed 11.");
  // The upper limit 10 is accepted without a box; a box would find the queue empty and fail.
  steps.push_back([](QDialog* d) {
    d->findChild<QLineEdit*>("PopIntegerEdit")->setText("10");
    Click(Button(d, "OK"));
  });
  EXPECT_EQ(TPopUpDialog::runPopInteger("", "Bars", 1, 10, value), kMrOK);
  EXPECT_EQ(value, 10);
  EXPECT_TRUE(steps.empty());
}

TEST_F(CodeBuiltDialogs, YesNoAndTheKeys) {
  steps.push_back([](QDialog* d) { Click(Button(d, "Yes")); });
  EXPECT_EQ(TPopUpDialog::runYesNo("Render", "Continue?"), kMrYes);
  // Escape answers No and Return answers Yes, without a button being clicked.
  steps.push_back([](QDialog* d) { PressKey(d, Qt::Key_Escape); });
  EXPECT_EQ(TPopUpDialog::runYesNo("Render", "Continue?"), kMrNo);
  steps.push_back([](QDialog* d) { PressKey(d, Qt::Key_Return); });
  EXPECT_EQ(TPopUpDialog::runYesNo("Render", "Continue?"), kMrYes);
}

// A left click steps by 1 and a right click by 5. From 126 the value goes to 127, stays there when
// 5 more are asked for, and then drops to 122. That makes two changes and two notifications. The
// byte follows at once, without showForm or OK.
TEST_F(CodeBuiltDialogs, PickerStepsAndClampsOnItsByte) {
  uint8_t vol = 126;
  int notified = 0;
  Txplatform x(nullptr, "Picker", 100, 100, 200, 100);
  TIntPicker* p = x.AddIntPicker(10, 10, 90, 24, 0, 127, [&](TIntPicker*) { ++notified; }, &vol);
  ASSERT_EQ(p->value, 126);
  // The press alone makes the step; no release is sent.
  const auto press = [&](const QRect& r, Qt::MouseButton b) {
    const QPointF pos = r.center();
    QMouseEvent e(QEvent::MouseButtonPress, pos, p->mapToGlobal(pos), b, b, Qt::NoModifier);
    QApplication::sendEvent(p, &e);
  };
  press(p->rUp, Qt::LeftButton);
  EXPECT_EQ(vol, 127);
  press(p->rUp, Qt::RightButton);
  EXPECT_EQ(vol, 127) << "a five-step click stays at the maximum";
  press(p->rDown, Qt::RightButton);
  EXPECT_EQ(vol, 122);
  EXPECT_EQ(notified, 2) << "only changes notify";
}

// The part is cut to at most 1, so 1.5 fills the bar. doneRight counts from the bar's own left
// edge: a quarter of 200 is 50, without the offset of 10 in the host.
TEST_F(CodeBuiltDialogs, ProgressBarClampsAndShowsItsPart) {
  QWidget host;
  host.resize(300, 50);
  TxProgressBar bar(&host, 10, 10, 200, 20);
  bar.SetPercent(1.5f);
  EXPECT_FLOAT_EQ(bar.percent, 1.0f);
  EXPECT_EQ(bar.doneRight, 200);
  bar.SetPercent(0);
  EXPECT_EQ(bar.doneRight, 0);
  bar.SetPercent(0.25f);
  EXPECT_EQ(bar.doneRight, 50);
}

// A bound list view: its columns and rows, numeric sorting by header clicks,
// and the selected row written back on OK but not on Cancel.
TEST_F(CodeBuiltDialogs, ListViewSortsByNumbersAndBindsItsSelection) {
  // Clicks a column header. The events go to the viewport, which is where a header view takes its
  // mouse input, and the section's position keeps the click right for whichever column is asked
  // for.
  const auto header = [](TxListView* v, int column) {
    QHeaderView* h = v->header();
    const QPointF pos(h->sectionViewportPosition(column) + 5, h->height() / 2.0);
    const QPointF global = h->viewport()->mapToGlobal(pos);
    QMouseEvent press(QEvent::MouseButtonPress, pos, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(h->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, pos, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(h->viewport(), &release);
  };
  // Joins one column's cells from top to bottom in their present order, which makes the sort order
  // comparable as a single text.
  const auto column = [](TxListView* v, int c) {
    QStringList out;
    for (int i = 0; i < v->topLevelItemCount(); ++i) out << v->topLevelItem(i)->text(c);
    return out.join(' ').toStdString();
  };
  for (const char* press : {"Cancel", "OK"}) {
    int32_t row = 1;
    Txplatform x(nullptr, "Picks", 100, 100, 320, 220);
    TxListView* v = x.AddListView(10, 10, 300, 150, &row);
    v->AddColumns("Bar,Pattern,Candidates", 90);
    for (const char* r : {"1,12,9", "2,3,10", "3,x,2", "4,7,-1"}) v->AddRow(r);
    x.AddButton("OK", 10, 180, 60, 22, kMrOK);
    x.AddButton("Cancel", 80, 180, 60, 22, kMrCancel);
    steps.push_back([&](QDialog* d) {
      ASSERT_EQ(v->columnCount(), 3);
      EXPECT_EQ(v->headerItem()->text(2), "Candidates");
      EXPECT_EQ(v->columnWidth(1), 90);
      EXPECT_EQ(v->SelectedRow(), 1) << "the variable's row is selected";
      EXPECT_EQ(v->topLevelItem(1)->text(0), "2");
      header(v, 2);
      EXPECT_EQ(column(v, 2), "-1 2 9 10") << "numbers, not text";
      header(v, 2);
      EXPECT_EQ(column(v, 2), "10 9 2 -1") << "the same column again reverses";
      // The direction is still descending from the click before: 12, 7, 3, and then x as 0. Bar 2,
      // which was selected as row 1, holds the 3 and now stands at position 2.
      header(v, 1);
      EXPECT_EQ(column(v, 1), "12 7 3 x") << "another column keeps the direction; text counts as 0";
      EXPECT_EQ(v->SelectedRow(), 2) << "the selection follows its row (bar 2)";
      v->setCurrentItem(v->topLevelItem(3));
      Click(Button(d, press));
    });
    x.showForm(true);
    // The number written is the position in the sorted view, not the order of adding. Bar 3 was
    // added third, at index 2, but stands last after the sort, so OK writes 3.
    EXPECT_EQ(row, std::string(press) == "OK" ? 3 : 1) << press;
    EXPECT_EQ(v->topLevelItem(3)->text(0), "3");
  }
  // Without columns a row makes its own; an empty view leaves the variable at -1.
  int32_t none = 5;
  Txplatform y(nullptr, "Empty", 100, 100, 200, 120);
  TxListView* e = y.AddListView(10, 10, 180, 60, &none);
  y.AddButton("OK", 10, 80, 60, 22, kMrOK);
  steps.push_back([&](QDialog* d) { Click(Button(d, "OK")); });
  y.showForm(true);
  EXPECT_EQ(none, -1);
  // AddRow returns the new item, and its third cell is there although AddColumns was not called.
  EXPECT_EQ(e->AddRow("a,b,c")->text(2), "c");
}

}  // namespace
}  // namespace vx::test

// The first-bar dialog's wordings and its answer however it closes, and the
// "Run Chordscope" launcher's choice.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "chords/ui/chordscope_dialog.h"
#include "chords/ui/tiny_bar_dialog.h"
#include "settings/main_options.h"
#include "song/event_list.h"
#include "tests/core/ui/ui_test_helpers.h"

namespace vx {
namespace {

class ChordscopeDialogsTest : public test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The dialogs read their saved choices from the global MainOptions, so each test starts from
    // the defaults; the first test depends on the default choice 1 being checked.
    SetMainOptionsDefaults(MainOptions);
  }
};

TEST_F(ChordscopeDialogsTest, FirstBarWordingsFollowTheLengths) {
  struct Case {
    double first, second;
    const char *caption, *label, *button1;
  };
  // The two lengths are compared: 2100 against 2000 is larger and 300 against 2000 is smaller. 150
  // against 2000 is smaller too, but there the tiny wording wins, so that case must be chosen
  // ahead of the plain smaller one.
  const Case cases[] = {
      {2100, 2000, "Bar 1 is larger", "Bar 1 is larger in size than Bar 2", "Trim the start of Bar 1 to make equal to 2nd bar"},
      {300, 2000, "Bar 1 is smaller", "Bar 1 is smaller in size than Bar 2",
       "Insert silence at the beginning to make a full first bar"},
      {150, 2000, "First Bar of Song is Tiny", "The first bar of the song is very small. This would result in a huge tempo. ",
       "Insert silence at the beginning to make a full first bar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    // The answer has to be queued first, because RunTinyBarDialog does not return until its dialog
    // closes; the lambda runs while that call is still waiting.
    test::AnswerNextModal([&](QDialog* d) {
      auto* t = qobject_cast<TTinyBarDialog*>(d);
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(t->windowTitle().toStdString(), c.caption);
      EXPECT_EQ(t->Label1->text().toStdString(), c.label);
      EXPECT_EQ(t->RadioButton1->text().toStdString(), c.button1);
      EXPECT_TRUE(t->RadioButton1->isChecked()) << "the saved choice (1)";
      EXPECT_TRUE(t->CheckBox1->isChecked());
      t->Button1->click();
    });
    EXPECT_EQ(RunTinyBarDialog(c.first, c.second), 1);
  }
}

TEST_F(ChordscopeDialogsTest, FirstBarAnswerAlsoFromTheCloseButton) {
  // Each button is paired with the code it must return. The codes do not follow the button
  // numbers: RadioButton4 gives 0 and RadioButton5 gives 4.
  const std::pair<QRadioButton* TTinyBarDialog::*, int> choices[] = {
      {&TTinyBarDialog::RadioButton2, 2}, {&TTinyBarDialog::RadioButton3, 3},
      {&TTinyBarDialog::RadioButton4, 0}, {&TTinyBarDialog::RadioButton5, 4}};
  for (const auto& [button, code] : choices) {
    SCOPED_TRACE(code);
    // The init-capture copies the member pointer, since a C++17 lambda cannot portably capture a
    // structured binding by name.
    test::AnswerNextModal([button = button](QDialog* d) {
      auto* t = qobject_cast<TTinyBarDialog*>(d);
      (t->*button)->setChecked(true);
      t->CheckBox1->setChecked(false);
      t->close();  // the system close button
    });
    EXPECT_EQ(RunTinyBarDialog(500, 2000), code);
    // From the second pass on the option is already false, yet the dialog must still open, or the
    // returned code could not follow the button just checked.
    EXPECT_FALSE(MainOptions.GetBool(MainOpt::TinyBarAlwaysShow));
  }
  // The saved choice is the one checked next time.
  MainOptions.SetByte(MainOpt::TinyBarChoice, 3);
  test::AnswerNextModal([](QDialog* d) {
    EXPECT_TRUE(qobject_cast<TTinyBarDialog*>(d)->RadioButton3->isChecked());
    d->close();
  });
  EXPECT_EQ(RunTinyBarDialog(500, 2000), 3);
}

TEST_F(ChordscopeDialogsTest, LauncherRemembersTheChoiceAndStartsUnlessCancelled) {
  // The launcher hook below is a lambda without captures, so what it records must be static.
  // Statics outlive one run of the test, hence the resets that follow.
  static int started = 0;
  static bool lastOpen = false;
  started = 0;
  StartChordscope = [](bool open) {
    ++started;
    lastOpen = open;
  };
  const int32_t savedCount = TotalEventCount;
  // Any count above zero makes the song non-empty, which lets the last choice decide the button;
  // the real count is put back at the end.
  TotalEventCount = 10;
  ChordscopeLastChoice = 0;
  test::AnswerNextModal([](QDialog* d) {
    auto* c = qobject_cast<TCSPDlg*>(d);
    EXPECT_TRUE(c->RadioButton1->isChecked());
    c->RadioButton2->setChecked(true);
    c->findChild<QPushButton*>("OKButton")->click();
  });
  RunChordscopeDialog();
  EXPECT_EQ(started, 1);
  EXPECT_FALSE(lastOpen);
  // The stored choice counts from 0: RadioButton1 is 0 and RadioButton2 is 1. The hook's flag was
  // false for RadioButton2.
  EXPECT_EQ(ChordscopeLastChoice, 1);
  // Cancel records the choice shown but starts nothing.
  test::AnswerNextModal([](QDialog* d) {
    auto* c = qobject_cast<TCSPDlg*>(d);
    EXPECT_TRUE(c->RadioButton2->isChecked()) << "the last choice";
    c->RadioButton1->setChecked(true);
    c->findChild<QPushButton*>("CancelButton")->click();
  });
  RunChordscopeDialog();
  EXPECT_EQ(started, 1);
  EXPECT_EQ(ChordscopeLastChoice, 0);
  // An empty song opens with "Open Audio File..." whatever was chosen last.
  ChordscopeLastChoice = 1;
  TotalEventCount = 0;
  test::AnswerNextModal([](QDialog* d) {
    EXPECT_TRUE(qobject_cast<TCSPDlg*>(d)->RadioButton1->isChecked());
    d->reject();
  });
  RunChordscopeDialog();
  TotalEventCount = savedCount;
  // The hook is cleared so that a later test cannot call this one's lambda.
  StartChordscope = nullptr;
}

}  // namespace
}  // namespace vx

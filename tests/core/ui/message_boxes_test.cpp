/*
 * Checks the program's message boxes through real modal dialogs of two kinds: Qt's QMessageBox and
 * the program's own TMsgBoxDlg. A test arms a handler with AnswerNextModal, then calls the
 * blocking function; the handler inspects the open box and answers it, and the return value is
 * checked once the call comes back. SilentMessageBoxes decides which kind the common functions
 * show, false giving the system box and true the own one, while some functions use the own box
 * regardless. Flags and hooks are global, so tests that change them have to put them back.
 */
#include "core/ui/message_boxes.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QMessageBox>
#include <QPushButton>

#include "core/dialog_globals.h"
#include "core/error_box_hook.h"
#include "core/ui_services.h"
#include "core/message_catalogue.h"
#include "tests/core/ui/ui_test_helpers.h"
#include "core/ui/ui_services_install.h"
#include "tests/support/error_box_stub.h"

namespace vx {
namespace {

using test::AnswerNextModal;
using test::BoxText;
using test::Click;
using test::PressKey;

class MessageBoxTest : public test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    SilentMessageBoxes = false;
    SetProgramCaption("Tessera");
  }
  void TearDown() override {
    // Reset here as well, since a test that sets the flag and then stops at a failed ASSERT would
    // leave it on for others.
    SilentMessageBoxes = false;
    UiTest::TearDown();
  }
};

QMessageBox* System(QDialog* d) { return qobject_cast<QMessageBox*>(d); }
TMsgBoxDlg* Own(QDialog* d) { return qobject_cast<TMsgBoxDlg*>(d); }

// The system-style box: which buttons, which default, and what each answer returns.
TEST_F(MessageBoxTest, SystemBoxButtonsDefaultsAndResults) {
  enum Action { ClickFirst, ClickSecond, ClickThird, Enter, Escape, EscapeThenFirst };
  struct Case {
    const char* name;
    // Called only after the handler is armed, because it blocks until the box closes. The int()
    // casts bring differing return types together: OKCancelMessageBox compares as 1 or 0,
    // AskYesNoCancel as an ID code.
    std::function<int()> ask;
    std::vector<QString> buttons;
    // Indexes buttons in Yes, No, Cancel order, not in screen order. MB_DEFBUTTON2 gives 1, so
    // Enter answers No and the result is 0.
    int defaultIndex;
    Action action;
    int expected;
  };
  // Escape means something different in each set: it gives IDOK when OK is the sole button, the
  // cancel answer when there is a Cancel, and nothing at all for Yes and No.
  const std::vector<Case> cases = {
      {"OK clicked", [] { return OKMessageBox("Saved."); }, {"OK"}, 0, ClickFirst, IDOK},
      {"OK by Escape", [] { return OKMessageBox("Saved."); }, {"OK"}, 0, Escape, IDOK},
      {"OKCancel OK", [] { return int(OKCancelMessageBox("Go?")); }, {"OK", "Cancel"}, 0, Enter, 1},
      {"OKCancel Escape", [] { return int(OKCancelMessageBox("Go?")); }, {"OK", "Cancel"}, 0, Escape, 0},
      {"YesNo Yes", [] { return int(YesNoMessageBox("Keep?")); }, {"&Yes", "&No"}, 0, Enter, 1},
      {"YesNo No", [] { return int(YesNoMessageBox("Keep?")); }, {"&Yes", "&No"}, 0, ClickSecond, 0},
      {"YesNo ignores Escape", [] { return int(YesNoMessageBox("Keep?")); }, {"&Yes", "&No"}, 0,
       EscapeThenFirst, 1},
      {"YesNoEx default No", [] { return int(YesNoMessageBoxEx("Erase?", MB_DEFBUTTON2)); },
       {"&Yes", "&No"}, 1, Enter, 0},
      {"YesNoCancel No", [] { return AskYesNoCancel("Save?"); }, {"&Yes", "&No", "Cancel"}, 0,
       ClickSecond, IDNO},
      {"YesNoCancel Escape", [] { return AskYesNoCancel("Save?"); }, {"&Yes", "&No", "Cancel"}, 0,
       Escape, IDCANCEL},
      {"YesNoCancel Cancel", [] { return int(AskYesNoCancelString("Save?")); },
       {"&Yes", "&No", "Cancel"}, 0, ClickThird, IDCANCEL},
      {"Error box", [] { return ErrorMessageBox("Disk full"); }, {"OK"}, 0, ClickFirst, IDOK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool seen = false;
    AnswerNextModal([&](QDialog* d) {
      QMessageBox* box = System(d);
      ASSERT_NE(box, nullptr);
      // Proves that a box really opened; the expected value alone could come back without one.
      seen = true;
      // Buttons in Yes, No, Cancel order by their role, whatever the style's order.
      QList<QAbstractButton*> order;
      for (auto sb : {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel})
        if (QAbstractButton* b = box->button(sb)) order << b;
      ASSERT_EQ(order.size(), static_cast<qsizetype>(c.buttons.size()));
      for (size_t i = 0; i < c.buttons.size(); ++i) EXPECT_EQ(order[i]->text(), c.buttons[i]);
      EXPECT_EQ(box->defaultButton(), order[c.defaultIndex]);
      switch (c.action) {
        case ClickFirst: Click(order[0]); break;
        case ClickSecond: Click(order[1]); break;
        case ClickThird: Click(order[2]); break;
        case Enter: PressKey(box, Qt::Key_Return); break;
        case Escape: PressKey(box, Qt::Key_Escape); break;
        case EscapeThenFirst:
          PressKey(box, Qt::Key_Escape);
          // Closing the window is tried too: a Yes/No system box has to stay up until one of its
          // buttons answers it.
          box->close();
          EXPECT_TRUE(box->isVisible());
          Click(order[0]);
          break;
      }
    });
    EXPECT_EQ(c.ask(), c.expected);
    EXPECT_TRUE(seen);
  }
}

// A short question under a long program caption: the box is wide enough
// for its whole title.
TEST_F(MessageBoxTest, ShortQuestionBoxIsAsWideAsItsTitle) {
  SetProgramCaption("Tessera Studio Sequencer - untitled song of the evening");
  int titleWidth = 0, boxWidth = 0;
  AnswerNextModal([&](QDialog* d) {
    titleWidth = d->fontMetrics().horizontalAdvance(d->windowTitle());
    boxWidth = d->width();
    Click(System(d)->button(QMessageBox::Yes));
  });
  EXPECT_TRUE(YesNoMessageBox("Keep Take?"));
  // Makes sure the long caption reached the box; with a short title the width check would prove
  // little.
  EXPECT_GT(titleWidth, 200);
  EXPECT_GE(boxWidth, titleWidth + 100);
}

TEST_F(MessageBoxTest, SystemBoxShowsTextCaptionAndIcon) {
  AnswerNextModal([](QDialog* d) {
    EXPECT_EQ(BoxText(d), "Keep the take?");
    EXPECT_EQ(d->windowTitle(), "Tessera");
    EXPECT_EQ(System(d)->icon(), QMessageBox::Question);
    Click(System(d)->button(QMessageBox::Yes));
  });
  EXPECT_TRUE(YesNoMessageBox("Keep the take?"));

  AnswerNextModal([](QDialog* d) {
    EXPECT_EQ(d->windowTitle(), QString::fromStdString(PS(28)));
    PressKey(d, Qt::Key_Return);
  });
  ErrorStringMessageBox("Disk full");

  AnswerNextModal([](QDialog* d) {
    EXPECT_EQ(BoxText(d), "-2147483648");
    EXPECT_EQ(d->windowTitle(), "");
    PressKey(d, Qt::Key_Return);
  });
  NumberMessageBox(INT32_MIN);

  AnswerNextModal([](QDialog* d) {
    // Two decimals, right-aligned in nine characters: 3.14159 becomes five spaces and "3.14".
    EXPECT_EQ(BoxText(d), "     3.14");
    PressKey(d, Qt::Key_Return);
  });
  RealNumberMessageBox(3.14159);
}

// The own box: which buttons show, where, captioned how, and the result of each answer.
TEST_F(MessageBoxTest, OwnBoxLayoutAndResults) {
  // Turns the same functions over to TMsgBoxDlg for the whole test; TearDown turns it off again.
  SilentMessageBoxes = true;
  enum Action { ClickOK, ClickCancel, ClickCancel2, Enter, Escape, CloseButton, EscapeThenOK };
  struct Case {
    const char* name;
    std::function<int()> ask;
    bool cancelShown, cancel2Shown;
    // Positions are checked for hidden buttons too. OK alone stands at 158, two buttons at 161 and
    // 234, three at 82, 155 and 231.
    int okX, cancelX, cancel2X;
    QString okText, cancelText;
    // A pointer to member, because the table is built before any box exists; it is applied to the
    // open box with ->*.
    QPushButton* TMsgBoxDlg::*defaultButton;
    Action action;
    int expected;
  };
  const QString ok = QString::fromStdString(PS(270)), cancel = QString::fromStdString(PS(271));
  // Closing the window is an answer here, unlike with the system Yes/No box: it gives IDCANCEL
  // even when only OK shows, and 0 for Yes/No. Escape is still ignored by a Yes/No box.
  const std::vector<Case> cases = {
      {"OK centred", [] { return OKMessageBox("Done."); }, false, false, 158, 234, 310, ok, cancel,
       &TMsgBoxDlg::OK, ClickOK, IDOK},
      {"OK closed", [] { return OKMessageBox("Done."); }, false, false, 158, 234, 310, ok, cancel,
       &TMsgBoxDlg::OK, CloseButton, IDCANCEL},
      {"OKCancel Cancel", [] { return int(OKCancelMessageBox("Go?")); }, true, false, 161, 234, 310, ok,
       cancel, &TMsgBoxDlg::OK, ClickCancel, 0},
      {"OKCancel closed", [] { return int(OKCancelMessageBox("Go?")); }, true, false, 161, 234, 310, ok,
       cancel, &TMsgBoxDlg::OK, CloseButton, 0},
      {"OKCancel Enter", [] { return int(OKCancelMessageBox("Go?")); }, true, false, 161, 234, 310, ok,
       cancel, &TMsgBoxDlg::OK, Enter, 1},
      {"YesNo Enter", [] { return int(YesNoMessageBox("Keep?")); }, true, false, 161, 234, 310, "&Yes",
       "&No", &TMsgBoxDlg::OK, Enter, 1},
      {"YesNo closed", [] { return int(YesNoMessageBox("Keep?")); }, true, false, 161, 234, 310, "&Yes",
       "&No", &TMsgBoxDlg::OK, CloseButton, 0},
      {"YesNo ignores Escape", [] { return int(YesNoMessageBox("Keep?")); }, true, false, 161, 234, 310,
       "&Yes", "&No", &TMsgBoxDlg::OK, EscapeThenOK, 1},
      {"YesNoEx default No", [] { return int(YesNoMessageBoxEx("Erase?", MB_DEFBUTTON2)); }, true, false,
       161, 234, 310, "&Yes", "&No", &TMsgBoxDlg::Cancel, Enter, 0},
      {"YesNoCancel No", [] { return AskYesNoCancel("Save?"); }, true, true, 82, 155, 231, "&Yes", "&No",
       &TMsgBoxDlg::OK, ClickCancel, IDNO},
      {"YesNoCancel Cancel", [] { return AskYesNoCancel("Save?"); }, true, true, 82, 155, 231, "&Yes",
       "&No", &TMsgBoxDlg::OK, ClickCancel2, IDCANCEL},
      {"YesNoCancel Escape", [] { return AskYesNoCancel("Save?"); }, true, true, 82, 155, 231, "&Yes",
       "&No", &TMsgBoxDlg::OK, Escape, IDCANCEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool seen = false;
    AnswerNextModal([&](QDialog* d) {
      TMsgBoxDlg* box = Own(d);
      ASSERT_NE(box, nullptr);
      seen = true;
      EXPECT_EQ(box->size(), QSize(379, 188));
      EXPECT_TRUE(box->CheckBox1->isHidden());
      // With the check box hidden the group box takes over its 21 pixels: 112 + 21 = 133.
      // NeverAskBoxReportsTheCheckBoxWithEitherAnswer checks the plain 112.
      EXPECT_EQ(box->GroupBox1->height(), 112 + 21);
      EXPECT_EQ(box->Cancel->isVisible(), c.cancelShown);
      EXPECT_EQ(box->Cancel2->isVisible(), c.cancel2Shown);
      EXPECT_EQ(box->OK->x(), c.okX);
      EXPECT_EQ(box->Cancel->x(), c.cancelX);
      EXPECT_EQ(box->Cancel2->x(), c.cancel2X);
      EXPECT_EQ(box->OK->text(), c.okText);
      EXPECT_EQ(box->Cancel->text(), c.cancelText);
      EXPECT_TRUE((box->*c.defaultButton)->isDefault());
      switch (c.action) {
        case ClickOK: Click(box->OK); break;
        case ClickCancel: Click(box->Cancel); break;
        case ClickCancel2: Click(box->Cancel2); break;
        case Enter: PressKey(box, Qt::Key_Return); break;
        case Escape: PressKey(box, Qt::Key_Escape); break;
        case CloseButton: box->close(); break;
        case EscapeThenOK:
          PressKey(box, Qt::Key_Escape);
          EXPECT_TRUE(box->isVisible());
          Click(box->OK);
          break;
      }
    });
    EXPECT_EQ(c.ask(), c.expected);
    EXPECT_TRUE(seen);
  }
}

// SilentMessageBoxes is false when each call is made, so the own box comes from the function
// itself and not from the flag.
TEST_F(MessageBoxTest, YesNoCancelMessageBoxAlwaysUsesTheOwnBox) {
  for (int button : {IDYES, IDNO, IDCANCEL}) {
    AnswerNextModal([button](QDialog* d) {
      TMsgBoxDlg* box = Own(d);
      ASSERT_NE(box, nullptr);
      // With three buttons Cancel carries No, and Cancel2 is the real cancel.
      Click(button == IDYES ? box->OK : button == IDNO ? box->Cancel : box->Cancel2);
    });
    // The result only separates Yes from the rest, so No and Cancel look the same to a caller that
    // reads it.
    EXPECT_EQ(YesNoCancelMessageBox("Save changes?"), button == IDYES);
    EXPECT_FALSE(SilentMessageBoxes);
  }
}

TEST_F(MessageBoxTest, TwoButtonBoxLaysItsButtonsEdgeToEdge) {
  for (bool first : {true, false}) {
    AnswerNextModal([first](QDialog* d) {
      TMsgBoxDlg* box = Own(d);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->OK->text(), "Keep both");
      EXPECT_EQ(box->Cancel->text(), "Replace");
      // OK covers x from 5 to 184 and Cancel from 194 to 373: two equal widths with a gap of 10.
      EXPECT_EQ(box->OK->geometry(), QRect(5, 155, 179, 21));
      EXPECT_EQ(box->Cancel->geometry(), QRect(194, 155, 179, 21));
      Click(first ? box->OK : box->Cancel);
    });
    EXPECT_EQ(TwoButtonMessageBox("Same name", "Keep both", "Replace"), first);
    // Must be off again once the call returns, since it is global and would carry over to the next
    // box.
    EXPECT_FALSE(CallerButtonCaptions);
  }
}

TEST_F(MessageBoxTest, NeverAskBoxReportsTheCheckBoxWithEitherAnswer) {
  for (bool yes : {true, false}) {
    AnswerNextModal([yes](QDialog* d) {
      TMsgBoxDlg* box = Own(d);
      ASSERT_NE(box, nullptr);
      EXPECT_TRUE(box->CheckBox1->isVisible());
      EXPECT_EQ(box->CheckBox1->geometry(), QRect(165, 127, 202, 21));
      EXPECT_EQ(box->GroupBox1->height(), 112);
      // Ticked before either answer, so never must be 1 after No as well as after Yes.
      Click(box->CheckBox1);
      Click(yes ? box->OK : box->Cancel);
    });
    uint8_t never = 0;
    EXPECT_EQ(YesNoNeverAskBox("Send sysex now?", never), yes);
    EXPECT_EQ(never, 1);
  }
}

TEST_F(MessageBoxTest, AnswerableBoxTakesOnlyZeroOrOne) {
  EXPECT_FALSE(AnswerOpenAnswerableBox(1));  // nothing open
  for (int answer : {1, 0}) {
    AnswerNextModal([answer](QDialog* d) {
      // The pointer is set while the box is open, and the check after the call expects it back at
      // null.
      EXPECT_EQ(OpenAnswerableBox, d);
      // A value other than 0 or 1 is turned down and the box stays open, so a valid answer can
      // still follow.
      EXPECT_FALSE(AnswerOpenAnswerableBox(5));
      EXPECT_TRUE(d->isVisible());
      EXPECT_TRUE(AnswerOpenAnswerableBox(answer));
    });
    EXPECT_EQ(RemoteAnswerableYesNoBox("Keep the take?", 0), answer == 1);
    EXPECT_EQ(OpenAnswerableBox, nullptr);
  }
}

TEST_F(MessageBoxTest, TranslatedOwnBoxTakesCataloguedCaptions) {
  SilentMessageBoxes = true;
  TranslateDialogTexts = true;
  AnswerNextModal([](QDialog* d) {
    TMsgBoxDlg* box = Own(d);
    EXPECT_EQ(box->OK->text(), QString::fromStdString(PS(4013)));
    EXPECT_EQ(box->Cancel->text(), QString::fromStdString(PS(4014)));
    EXPECT_EQ(box->Cancel2->text(), QString::fromStdString(PS(4015)));
    EXPECT_EQ(box->CheckBox1->toolTip(), QString::fromStdString(PSHint(5036)));
    Click(box->OK);
  });
  uint8_t never = 0;
  EXPECT_TRUE(YesNoNeverAskBox("Q", never));
  // Set back by hand, because this fixture's TearDown does not touch the flag.
  TranslateDialogTexts = false;
}

TEST_F(MessageBoxTest, BoxesOfLogicCodeShowAsBoxes) {
  // Connects the hooks through which logic code asks for boxes, so both calls below need it first.
  InstallUiServices();
  AnswerNextModal([](QDialog* d) {
    EXPECT_EQ(BoxText(d), "Cannot write file");
    EXPECT_EQ(d->windowTitle(), "Error");
    PressKey(d, Qt::Key_Return);
  });
  ShowErrorBox("Cannot write file", "Error");
  SetErrorBoxHook(nullptr);

  std::vector<QString> texts;
  AnswerNextModal([&](QDialog* d) {
    texts.push_back(BoxText(d));
    // Two boxes follow one another in a single call, so the second answer is armed before Enter
    // closes the first.
    AnswerNextModal([&](QDialog* d2) {
      texts.push_back(BoxText(d2));
      PressKey(d2, Qt::Key_Return);
    });
    PressKey(d, Qt::Key_Return);
  });
  InvalidSMPTEFramesHook(kInvalidSMPTEFramesText, -12.5);
  InvalidSMPTEFramesHook = nullptr;
  // Text first, then the number in the same nine-character format: three spaces and "-12.50".
  EXPECT_EQ(texts, (std::vector<QString>{"Invalid SMPTE Frames", "   -12.50"}));
}

TEST_F(MessageBoxTest, ProgramCaptionKeepsFiftyCharacters) {
  SetProgramCaption(std::string(60, 'x'));
  // A caption of 60 characters is cut to 50 instead of being refused.
  EXPECT_EQ(ProgramCaption(), std::string(50, 'x'));
}

}  // namespace
}  // namespace vx

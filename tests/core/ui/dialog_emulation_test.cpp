/*
 * Checks a set of dialog calls in the Windows manner that work on Qt controls found by their tag.
 * A test builds an EmulationForm, sends messages or calls the helpers with a tag, and reads the
 * controls directly to see the effect. The later tests cover integer validation with its box and
 * beep, controls made at run time, and the caption rules of the message boxes. Boxes block, so
 * each answer is arranged before the call that opens the box.
 */
#include "core/ui/dialog_emulation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include "core/dialog_utils.h"
#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/panel.h"
#include "platform/beep.h"
#include "tests/core/ui/ui_test_helpers.h"

namespace vx {
namespace {

// A form with one control of each kind, tagged 10 and up.
class EmulationForm : public QDialog {
 public:
  // The tags run from 10 to 20 in the order of creation and the tests use them as plain numbers,
  // so a new control must not shift them. inner sits inside sub, not directly on the form, to test
  // the search through nested controls.
  EmulationForm() {
    check = Add<QCheckBox>(10);
    radio = Add<QRadioButton>(11);
    edit = Add<QLineEdit>(12);
    memo = Add<QPlainTextEdit>(13);
    list = Add<QListWidget>(14);
    combo = Add<QComboBox>(15);
    label = Add<QLabel>(16);
    panel = Add<TPanel>(17);
    button = Add<QPushButton>(18);
    group = Add<QGroupBox>(19);
    sub = Add<QWidget>(20);
    inner = new QLineEdit(sub);
    SetTag(inner, 21);
  }
  // The form is the parent and deletes the control; the tag is how the tested calls find it.
  template <typename T>
  T* Add(int tag) {
    auto* w = new T(this);
    SetTag(w, tag);
    return w;
  }
  QCheckBox* check;
  QRadioButton* radio;
  QLineEdit* edit;
  QPlainTextEdit* memo;
  QListWidget* list;
  QComboBox* combo;
  QLabel* label;
  TPanel* panel;
  QPushButton* button;
  QGroupBox* group;
  QWidget* sub;
  QLineEdit* inner;
};

// Carries a pointer as a message argument. The tests also pass buffers through it for the call to
// write into; that is allowed because those arrays are not const themselves.
intptr_t Text(const char16_t* s) { return reinterpret_cast<intptr_t>(s); }

class DialogEmulationTest : public test::UiTest {};

// The pointer or index argument comes before the number argument here, so the check state is the
// last one: 0, 1 sets the box.
TEST_F(DialogEmulationTest, CheckAndTextMessages) {
  EmulationForm f;
  int clicks = 0;
  // Qt emits clicked for a user's click but not for setChecked, so the count stays at 0 when a
  // message changes the state.
  QObject::connect(f.check, &QCheckBox::clicked, [&] { ++clicks; });
  EXPECT_EQ(SendDlgItemMessageByTag(&f, 10, BM_SETCHECK, 0, 1), 0);
  EXPECT_TRUE(f.check->isChecked());
  EXPECT_EQ(SendDlgItemMessageByTag(&f, 10, BM_GETCHECK, 0, 0), 1);
  SendDlgItemMessageByTag(&f, 10, BM_SETCHECK, 0, 2);
  EXPECT_FALSE(f.check->isChecked());
  EXPECT_EQ(clicks, 0);  // no click handler runs
  SetDlgItemCheck(&f, 11, true);
  uint8_t b = 0;
  // The return value tells whether the state could be read; the state itself goes into b.
  EXPECT_TRUE(GetDlgItemCheck(&f, 11, b));
  EXPECT_EQ(b, 1);

  for (int tag : {10, 12, 16, 17, 18}) SendDlgItemMessageByTag(&f, tag, WM_SETTEXT, Text(u"Caption"), 0);
  SendDlgItemMessageByTag(&f, 13, WM_SETTEXT, Text(u"memo text"), 0);
  EXPECT_EQ(f.check->text(), "Caption");
  EXPECT_EQ(f.edit->text(), "Caption");
  EXPECT_EQ(f.label->text(), "Caption");
  EXPECT_EQ(f.panel->Caption(), "Caption");
  EXPECT_EQ(f.button->text(), "Caption");
  EXPECT_EQ(f.memo->toPlainText(), "memo text");

  // WM_GETTEXT fills at most size - 1 characters and a terminator.
  char16_t buf[16];
  // The filler shows that the terminator after the copied text was written by the call.
  std::fill(std::begin(buf), std::end(buf), u'#');
  SendDlgItemMessageByTag(&f, 12, WM_GETTEXT, Text(buf), 4);
  EXPECT_EQ(std::u16string(buf), u"Cap");
  SendDlgItemMessageByTag(&f, 13, WM_GETTEXT, Text(buf), 16);
  EXPECT_EQ(std::u16string(buf), u"memo text");

  // Missing controls and pairs the control does not take give 0.
  EXPECT_EQ(SendDlgItemMessageByTag(&f, 99, BM_GETCHECK, 0, 0), 0);
  EXPECT_EQ(SendDlgItemMessageByTag(&f, 16, LB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(SendDlgItemMessageByTag(&f, 14, CB_GETCURSEL, 0, 0), 0);
}

TEST_F(DialogEmulationTest, ListBoxMessages) {
  EmulationForm f;
  for (const char16_t* s : {u"alpha", u"gamma"}) SendDlgItemMessageByTag(&f, 14, LB_ADDSTRING, Text(s), 0);
  // Index 1 puts beta between the two, and the -1 on the next line appends, which gives alpha,
  // beta, gamma, omega.
  SendDlgItemMessageByTag(&f, 14, LB_INSERTSTRING, Text(u"beta"), 1);
  SendDlgItemMessageByTag(&f, 14, LB_INSERTSTRING, Text(u"omega"), -1);
  EXPECT_EQ(SendDlgItemMessageByTag(&f, 14, LB_GETCOUNT, 0, 0), 4);
  char16_t buf[32];
  // The result is the length of the text, 4 for "beta".
  EXPECT_EQ(SendDlgItemMessageByTag(&f, 14, LB_GETTEXT, Text(buf), 1), 4);
  EXPECT_EQ(std::u16string(buf), u"beta");
  EXPECT_EQ(SendDlgItemMessageByTag(&f, 14, LB_FINDSTRING, Text(u"gamma"), 0), 2);
  EXPECT_EQ(SendDlgItemMessageByTag(&f, 14, LB_FINDSTRING, Text(u"delta"), 0), -1);
  // Index 3 is omega, so three items remain and the last one is at index 2.
  SendDlgItemMessageByTag(&f, 14, LB_DELETESTRING, 0, 3);
  EXPECT_EQ(SendDlgItemMessageByTag(&f, 14, LB_GETCOUNT, 0, 0), 3);

  // Nothing selected: the last item.
  EXPECT_EQ(GetDlgListIndex(&f, 14), 2);
  SetDlgListIndex(&f, 14, 1);
  EXPECT_EQ(SendDlgItemMessageByTag(&f, 14, LB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(GetDlgListIndex(&f, 14), 1);
  f.list->setSelectionMode(QAbstractItemView::MultiSelection);
  // The item comes first and the on or off state second. The list was switched to multiple
  // selection for this.
  SendDlgItemMessageByTag(&f, 14, LB_SETSEL, 2, 1);
  EXPECT_TRUE(f.list->item(2)->isSelected());
  SendDlgItemMessageByTag(&f, 14, LB_SETSEL, 2, 0);
  EXPECT_FALSE(f.list->item(2)->isSelected());

  ClearDlgList(&f, 14);
  EXPECT_EQ(f.list->count(), 0);
  // An empty list gives 0 as well, so an index of 0 does not prove that there is an item.
  EXPECT_EQ(GetDlgListIndex(&f, 14), 0);
  // Of the 300 characters the list gets the first 255.
  AddDlgListString(&f, 14, std::u16string(300, u'x'));
  EXPECT_EQ(f.list->item(0)->text().size(), 255);
}

TEST_F(DialogEmulationTest, ComboBoxMessages) {
  EmulationForm f;
  AddComboString(&f, 15, u"one");
  AddComboStringCopy(&f, 15, u"three");
  SendDlgItemMessageByTag(&f, 15, CB_INSERTSTRING, Text(u"two"), 1);
  ASSERT_EQ(f.combo->count(), 3);
  char16_t buf[16];
  EXPECT_EQ(SendDlgItemMessageByTag(&f, 15, CB_GETLBTEXT, Text(buf), 1), 3);
  EXPECT_EQ(std::u16string(buf), u"two");
  SetDlgComboIndex(&f, 15, 2);
  EXPECT_EQ(GetDlgComboIndex(&f, 15), 2);
  // Deletes "one" at index 0, and "two" moves up into its place.
  SendDlgItemMessageByTag(&f, 15, CB_DELETESTRING, 0, 0);
  EXPECT_EQ(f.combo->itemText(0), "two");
  SendDlgItemMessageByTag(&f, 15, CB_RESETCONTENT, 0, 0);
  EXPECT_EQ(f.combo->count(), 0);
  // Adds two items whose texts are the catalogue messages 270 and 271: the count comes first, then
  // the first message number.
  AddComboMessages(&f, 15, 2, 270);
  ASSERT_EQ(f.combo->count(), 2);
  EXPECT_EQ(f.combo->itemText(0).toStdString(), PS(270));
  EXPECT_EQ(f.combo->itemText(1).toStdString(), PS(271));
}

TEST_F(DialogEmulationTest, TextCallsByTag) {
  EmulationForm f;
  SetDlgItemString(&f, 19, "Group");
  SetDlgItemInt(&f, 12, -42);
  // This call takes the text before the tag, the others here the tag before the text.
  SetDlgItemTextP(&f, u"Panel", 17);
  SetDlgItemTextByTag(&f, 13, u"Memo");
  EXPECT_EQ(f.group->title(), "Group");
  EXPECT_EQ(f.edit->text(), "-42");
  std::string s;
  EXPECT_TRUE(GetDlgControlText(f.panel, s));
  EXPECT_EQ(s, "Panel");

  char16_t buf[8];
  EXPECT_EQ(GetDlgItemTextByTag(&f, 13, buf, 8), 4);
  EXPECT_EQ(std::u16string(buf), u"Memo");
  // The size includes the terminator: 3 leaves room for "Gr", and the result 2 counts the
  // characters without it.
  EXPECT_EQ(GetDlgItemTextEmulated(&f, 19, buf, 3), 2);
  EXPECT_EQ(std::u16string(buf), u"Gr");
  EXPECT_EQ(GetDlgItemString(&f, 12, s, 20), 3);
  EXPECT_EQ(s, "-42");
  // Only forms answer; a control inside one gives an empty text.
  EXPECT_EQ(GetDlgItemTextByTag(f.sub, 21, buf, 8), 0);
  // The buffer still held "Gr", so the 0 here shows that the call empties it even when it finds no
  // form.
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(FindFormByHandle(&f), &f);
  EXPECT_EQ(FindFormByHandle(f.sub), nullptr);
  // The same nested control is found when the search starts from the form.
  EXPECT_EQ(GetDlgItemHandleOfWindow(&f, 21), f.inner);
  EnableDlgItem(&f, 18, false);
  EXPECT_FALSE(f.button->isEnabled());
}

// A refused entry leaves the old value 7 in place and stores the control's tag in
// LastBadControlId. Only the out-of-range entry beeps, and its box names the limits and the typed
// number in the caption.
TEST_F(DialogEmulationTest, ValidateIntegerControl_ReportsAndKeepsOldValue) {
  EmulationForm f;
  struct {
    const char* text;
    bool ok;
    int32_t value;
    const char* boxText;
    bool beep;
  } cases[] = {
      {"42", true, 42, nullptr, false},
      {"200", false, 7, "Value entered was out of range ", true},
      {"12a", false, 7, "Incorrect entry", false},
      {"", false, 7, "Incorrect entry", false},
  };
  for (const auto& c : cases) {
    f.edit->setText(c.text);
    int32_t value = 7;
    // Cleared on each pass, so that a 12 found afterwards comes from this entry.
    LastBadControlId = 0;
    QString shown, caption;
    if (c.boxText)
      test::AnswerNextModal([&](QDialog* d) {
        shown = test::BoxText(d);
        caption = d->windowTitle();
        d->done(1);
      });
    // The counter runs on from call to call, so the test compares the difference.
    const uint32_t beeps = MessageBeepCount();
    EXPECT_EQ(ValidateIntegerControl(&f, 12, value, 1, 100), c.ok) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(MessageBeepCount() - beeps, c.beep ? 1u : 0u) << c.text;
    if (c.boxText) {
      EXPECT_EQ(shown.toStdString(), c.boxText);
      EXPECT_EQ(LastBadControlId, 12);
    }
    if (std::string(c.text) == "200")
      EXPECT_EQ(caption.toStdString(), "Acceptable range = 1 to 100. You entered 200");
  }
}

TEST_F(DialogEmulationTest, RunTimeControls_CarryTagHintAndClick) {
  QWidget owner;
  TPanel* panel = nullptr;
  QPushButton* button = nullptr;
  int panelClicks = 0, buttonClicks = 0;
  // The new control comes back through the reference argument. The last number is the message used
  // as the hint: 270 gives the panel a tool tip, and 0 leaves the button without one.
  CreatePanelButton(&owner, panel, 501, [&] { ++panelClicks; }, "C4", 10, 20, 30, 40, 255, 270);
  CreateButtonControl(&owner, button, 502, [&] { ++buttonClicks; }, "D4", 50, 20, 30, 40, 255, 0);
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(FindComponentByTag(&owner, 501), panel);
  EXPECT_EQ(panel->geometry(), QRect(10, 20, 30, 40));
  EXPECT_EQ(panel->Caption(), "C4");
  EXPECT_FALSE(panel->toolTip().isEmpty());
  EXPECT_TRUE(button->toolTip().isEmpty());
  EXPECT_FALSE(button->isDefault());
  // The button takes no focus and is not the default, so clicking it leaves the keyboard where it
  // was.
  EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
  test::Click(panel);
  test::Click(button);
  EXPECT_EQ(panelClicks, 1);
  EXPECT_EQ(buttonClicks, 1);
}

TEST_F(DialogEmulationTest, MessageBoxes_CaptionRules) {
  QString caption, text;
  // Serves for one box at a time and is registered again before each call; the two strings hold
  // what the latest box showed.
  auto capture = [&](QDialog* d) {
    caption = d->windowTitle();
    text = test::BoxText(d);
    d->done(1);
  };
  test::AnswerNextModal(capture);
  // A caption of just two characters is not used as it stands. The result 1 is the code that
  // capture closes the box with.
  EXPECT_EQ(ShowDlgMessage(nullptr, "Body", "ab", 0x30), 1);
  EXPECT_EQ(text, "Body");
  EXPECT_NE(caption, "ab");
  test::AnswerNextModal(capture);
  // An empty caption and an empty text are each shown as a single blank.
  WarningMessageBox(nullptr, "", "");
  EXPECT_EQ(caption, " ");
  EXPECT_EQ(text, " ");
  test::AnswerNextModal(capture);
  // The string passed here becomes the body; the caption is a catalogue message.
  PauseMessageTitled(nullptr, "Paused");
  EXPECT_EQ(caption.toStdString(), PS(5706));
  EXPECT_EQ(text, "Paused");
}

}  // namespace
}  // namespace vx

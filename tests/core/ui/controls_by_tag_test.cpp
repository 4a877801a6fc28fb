/*
 * Checks the functions that reach a form's controls by tag, name or handle, and those that read
 * typed numbers and notes out of them. The controls are made on a form under chosen tags, then
 * changed through caption and text calls or emulated window messages, and read back through their
 * Qt interface. The typed-input tests also check how an error is told: in a modal box, in the
 * alert pop-up, or by the error number alone. An answer to a box must be arranged before the call
 * that opens it, because that call blocks.
 */
#include "core/ui/controls_by_tag.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "core/message_catalogue.h"
#include "core/typed_input.h"
#include "core/ui/panel.h"
#include "core/ui/vx_form.h"
#include "tests/core/ui/ui_test_helpers.h"

namespace vx {
namespace {

// The form becomes the Qt parent and so deletes the control. Several controls may share a tag;
// some of the tests depend on that.
template <typename W>
W* Add(QWidget* form, int tag, const char* name = "") {
  auto* w = new W(form);
  SetTag(w, tag);
  w->setObjectName(name);
  return w;
}

class ControlsByTagTest : public test::UiTest {
 protected:
  // Built anew for each test as a member of the fixture, before SetUp runs.
  TVXForm form;
};

TEST_F(ControlsByTagTest, CaptionsAndTextsReachTheRightKinds) {
  auto* label1 = Add<QLabel>(&form, 5);
  auto* label2 = Add<QLabel>(&form, 5);
  auto* memo = Add<QPlainTextEdit>(&form, 5);
  auto* check = Add<QCheckBox>(&form, 5);
  auto* group = Add<QGroupBox>(&form, 5);
  auto* button = Add<QPushButton>(&form, 5);
  auto* edit = Add<QLineEdit>(&form, 5);
  auto* list = Add<QListWidget>(&form, 5);
  auto* other = Add<QLabel>(&form, 6);
  other->setText("untouched");

  // One call reaches all seven kinds that have a caption or a text and passes over the list. The
  // accented letter is two bytes in UTF-8 and has to arrive as one character.
  SetCaptionByTag(&form, 5, "Fr\xC3\xA9quence");
  for (QString s : {label1->text(), label2->text(), memo->toPlainText(), check->text(), group->title(),
                    button->text(), edit->text()})
    EXPECT_EQ(s, QString::fromUtf8("Fr\xC3\xA9quence"));
  EXPECT_EQ(list->count(), 0);
  EXPECT_EQ(other->text(), "untouched");

  // The caption set above is still on the button and the check box, which is how the checks below
  // see that this narrower call left them alone.
  SetTextByTag("abc", &form, 5);  // memos, edits and labels only
  EXPECT_EQ(label2->text(), "abc");
  EXPECT_EQ(memo->toPlainText(), "abc");
  EXPECT_EQ(edit->text(), "abc");
  EXPECT_NE(button->text(), "abc");
  EXPECT_NE(check->text(), "abc");

  SetIntByTag(-42, &form, 5);
  EXPECT_EQ(edit->text(), "-42");

  std::string text;
  EXPECT_TRUE(GetControlText(group, text));
  // The group box still has the caption from the first call, because SetTextByTag passed it over.
  EXPECT_EQ(text, "Fr\xC3\xA9quence");
  EXPECT_FALSE(GetControlText(list, text));
}

// With a tag used twice, FindComponentByTag gives the first control and GetHandleByTag the last.
// The search goes into nested controls, names are case-sensitive, and the form does not count as
// one of its own components.
TEST_F(ControlsByTagTest, FindByTagNameAndHandle) {
  auto* first = Add<QLineEdit>(&form, 9, "first");
  auto* inner = new QGroupBox(&form);
  auto* second = Add<QLineEdit>(inner, 9, "second");
  EXPECT_EQ(FindComponentByTag(&form, 9), first);
  EXPECT_EQ(GetHandleByTag(&form, 9), second);  // the last one
  EXPECT_EQ(FindComponentByTag(&form, 77), nullptr);
  EXPECT_EQ(GetHandleByTag(&form, 77), nullptr);
  EXPECT_EQ(FindComponentByName(&form, "second"), second);
  EXPECT_EQ(FindComponentByName(&form, "Second"), nullptr);
  EXPECT_EQ(FindComponentByHandle(&form, second), second);
  EXPECT_EQ(FindComponentByHandle(&form, &form), nullptr);
}

// The message's number argument comes before its pointer argument here. DlgItemMessage takes
// UTF-16 text and DlgItemMessageEx takes char text.
TEST_F(ControlsByTagTest, WindowMessageEmulation) {
  auto* check = Add<QCheckBox>(&form, 10);
  auto* radio = Add<QRadioButton>(&form, 11);
  auto* edit = Add<QLineEdit>(&form, 12);
  auto* memo = Add<QPlainTextEdit>(&form, 13);
  auto* panel = Add<TPanel>(&form, 14);
  auto* list = Add<QListWidget>(&form, 15);
  auto* combo = Add<QComboBox>(&form, 16);
  // The selection messages below switch single items on and off, and in this mode an item can be
  // switched without touching the others.
  list->setSelectionMode(QAbstractItemView::MultiSelection);

  EXPECT_EQ(DlgItemMessage(&form, 10, BM_SETCHECK, 1, 0), 0);
  EXPECT_TRUE(check->isChecked());
  EXPECT_EQ(DlgItemMessage(&form, 10, BM_GETCHECK, 0, 0), 1);
  DlgItemMessage(&form, 11, BM_SETCHECK, 1, 0);
  EXPECT_EQ(DlgItemMessage(&form, 11, BM_GETCHECK, 0, 0), 1);
  // A check value of 2 clears the box; it does not count as checked.
  DlgItemMessage(&form, 10, BM_SETCHECK, 2, 0);
  EXPECT_FALSE(check->isChecked());
  EXPECT_EQ(DlgItemMessage(&form, 99, BM_GETCHECK, 0, 0), 0);  // no such tag
  (void)radio;

  const std::u16string hello = u"Hello world";
  DlgItemMessage(&form, 12, WM_SETTEXT, 0, reinterpret_cast<intptr_t>(hello.c_str()));
  DlgItemMessage(&form, 13, WM_SETTEXT, 0, reinterpret_cast<intptr_t>(hello.c_str()));
  DlgItemMessage(&form, 14, WM_SETTEXT, 0, reinterpret_cast<intptr_t>(hello.c_str()));
  EXPECT_EQ(edit->text(), "Hello world");
  EXPECT_EQ(memo->toPlainText(), "Hello world");
  EXPECT_EQ(panel->Caption(), "Hello world");
  char16_t wbuf[16];
  // The size counts characters without the terminator: 5 copies "Hello" and writes a sixth unit,
  // so the buffer needs one more than the size. The result is 0, not the length.
  EXPECT_EQ(DlgItemMessage(&form, 12, WM_GETTEXT, 5, reinterpret_cast<intptr_t>(wbuf)), 0);
  EXPECT_EQ(std::u16string(wbuf), u"Hello");
  char abuf[16];
  DlgItemMessageEx(&form, 13, WM_GETTEXT, 7, reinterpret_cast<intptr_t>(abuf));
  EXPECT_STREQ(abuf, "Hello w");

  DlgItemMessageEx(&form, 15, LB_ADDSTRING, 0, reinterpret_cast<intptr_t>("Piano"));
  DlgItemMessage(&form, 15, LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(u"Strings"));
  DlgItemMessage(&form, 15, LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(u"Brass"));
  EXPECT_EQ(list->count(), 3);
  // The search compares whole texts without regard to case: "strings" finds item 1, but the
  // beginning "Str" finds nothing and gives -1.
  EXPECT_EQ(DlgItemMessage(&form, 15, LB_FINDSTRING, 0, reinterpret_cast<intptr_t>(u"strings")), 1);
  EXPECT_EQ(DlgItemMessage(&form, 15, LB_FINDSTRING, 0, reinterpret_cast<intptr_t>(u"Str")), -1);
  DlgItemMessage(&form, 15, LB_SETCURSEL, 2, 0);
  EXPECT_EQ(DlgItemMessage(&form, 15, LB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(DlgItemMessage(&form, 15, LB_GETTEXT, 1, reinterpret_cast<intptr_t>(wbuf)), 7);
  EXPECT_EQ(std::u16string(wbuf), u"Strings");
  // The first number is on or off and the second is the item, so this selects item 0.
  DlgItemMessage(&form, 15, LB_SETSEL, 1, 0);
  EXPECT_TRUE(list->item(0)->isSelected());
  DlgItemMessage(&form, 15, LB_SETSEL, 0, 0);
  EXPECT_FALSE(list->item(0)->isSelected());
  // -1 takes away both the current row and the selection.
  DlgItemMessage(&form, 15, LB_SETCURSEL, static_cast<uintptr_t>(-1), 0);
  EXPECT_EQ(DlgItemMessage(&form, 15, LB_GETCURSEL, 0, 0), -1);
  EXPECT_TRUE(list->selectedItems().isEmpty());
  DlgItemMessage(&form, 15, LB_RESETCONTENT, 0, 0);
  EXPECT_EQ(list->count(), 0);

  DlgItemMessageEx(&form, 16, CB_ADDSTRING, 0, reinterpret_cast<intptr_t>("Port 1"));
  DlgItemMessageEx(&form, 16, CB_ADDSTRING, 0, reinterpret_cast<intptr_t>("Port 2"));
  DlgItemMessageEx(&form, 16, CB_SETCURSEL, 1, 0);
  EXPECT_EQ(combo->currentIndex(), 1);
  EXPECT_EQ(DlgItemMessageEx(&form, 16, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(DlgItemMessageEx(&form, 16, CB_GETLBTEXT, 0, reinterpret_cast<intptr_t>(abuf)), 6);
  EXPECT_STREQ(abuf, "Port 1");
  // A message the control's kind does not take.
  EXPECT_EQ(DlgItemMessage(&form, 16, LB_GETCURSEL, 0, 0), 0);

  // A null pointer adds an empty item instead of being skipped, so the next text lands at index 1.
  ListBoxAddPChar(list, nullptr);
  ListBoxAddPChar(list, "Bass");
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->item(0)->text(), "");
  ListAddPChar(combo, "Port 3");
  EXPECT_EQ(combo->itemText(2), "Port 3");
}

// Filled by RecordAlert, which stands in for the pop-up: the length of the text and the time in
// milliseconds.
std::vector<std::pair<int, int>> g_alerts;
std::string g_alertText;
void RecordAlert(const std::string& text, int32_t ms) {
  g_alertText = text;
  g_alerts.push_back({static_cast<int>(text.size()), ms});
}

// An invalid text is reported in a box, an out-of-range one in the alert pop-up. Any error moves
// the focus to the edit, while a valid text leaves it on the other control. An empty text is
// reported too, although its value is 0 and not the default 4.
TEST_F(ControlsByTagTest, TypedIntegersReportAndFocus) {
  auto* other = Add<QLineEdit>(&form, 1);
  auto* edit = Add<QLineEdit>(&form, 20);
  form.show();
  other->setFocus();
  SetShowAlertHandler(&RecordAlert);

  struct Case {
    const char* text;
    int32_t value, error;
    int messageId;  // shown in a box; 0: none; -1: the range message in the alert pop-up
  } cases[] = {{"", 0, 3, 31}, {"-5", 4, 2, -1}, {"12a", 4, 1, 31}, {" 9 ", 9, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    edit->setText(c.text);
    other->setFocus();
    g_alerts.clear();
    QString shown;
    QString caption;
    // An answer is arranged just for the rows that expect a box, so it cannot be left over for a
    // later row.
    if (c.messageId > 0)
      test::AnswerNextModal([&](QDialog* d) {
        shown = test::BoxText(d);
        caption = d->windowTitle();
        test::PressKey(d, Qt::Key_Return);
      });
    int32_t err = -1;
    EXPECT_EQ(GetEditInt(edit, 0, 10, err, 4), c.value);
    EXPECT_EQ(err, c.error);
    if (c.messageId > 0) {
      EXPECT_EQ(shown.toStdString(), PS(c.messageId));
      EXPECT_EQ(caption.toStdString(), PS(30));
    }
    if (c.messageId == -1) {
      ASSERT_EQ(g_alerts.size(), 1u);
      EXPECT_EQ(g_alertText, RangeMessage(0, 10));
      // The range message is asked to stay for 7 seconds.
      EXPECT_EQ(g_alerts[0].second, 7000);
    } else {
      EXPECT_TRUE(g_alerts.empty());
    }
    EXPECT_EQ(form.focusWidget(), c.error ? static_cast<QWidget*>(edit) : other);
  }
  SetShowAlertHandler(nullptr);

  // By tag, the range message comes in a box and the whole text counts.
  edit->setText("00000000000017");
  QString shown;
  test::AnswerNextModal([&](QDialog* d) {
    shown = test::BoxText(d);
    test::PressKey(d, Qt::Key_Return);
  });
  int32_t err = 0;
  EXPECT_EQ(GetIntByTag(&form, 20, 1, 16, err, 3), 3);
  EXPECT_EQ(err, 2);
  EXPECT_EQ(shown.toStdString(), RangeMessage(1, 16));
  // The text has 14 characters. A cut to 12 would leave nothing but zeros, and 0 lies outside 1 to
  // 16, so getting 16 shows that the whole text was read.
  edit->setText("00000000000016");
  EXPECT_EQ(GetIntByTag(&form, 20, 1, 16, err, 3), 16);
  EXPECT_EQ(err, 0);
}

// A real out of range is told in a box, unlike the integer read by GetEditInt, and 2001 gives back
// the default 120.
TEST_F(ControlsByTagTest, RealsAndNotesByControl) {
  auto* edit = Add<QLineEdit>(&form, 30);
  edit->setText("2001");
  QString shown;
  test::AnswerNextModal([&](QDialog* d) {
    shown = test::BoxText(d);
    test::PressKey(d, Qt::Key_Return);
  });
  int32_t err = 0;
  EXPECT_DOUBLE_EQ(GetEditReal(edit, err, 8, 2000, 120), 120);
  EXPECT_EQ(err, 2);
  EXPECT_EQ(shown.toStdString(), RangeMessage(8, 2000));

  edit->setText("c#4");
  std::string text;
  // c#4 is 4 * 12 + 1 = 49.
  EXPECT_EQ(GetNoteByTag(&form, 30, err, 60, text), 49);
  EXPECT_EQ(text, "c#4");
  edit->setText("x4");
  // No answer is arranged here, so this call must not open a box; GetNoteByTag, on the same text,
  // does.
  EXPECT_EQ(GetEventNoteByTag(&form, 30, err, 60, text), 60);  // no message
  EXPECT_EQ(err, 1);
  test::AnswerNextModal([&](QDialog* d) {
    shown = test::BoxText(d);
    test::PressKey(d, Qt::Key_Return);
  });
  EXPECT_EQ(GetNoteByTag(&form, 30, err, 60, text), 60);
  EXPECT_EQ(shown.toStdString(), PS(35));

  edit->setText("12x");
  // The byte reader is silent as well and tells the bad text by the error number alone.
  EXPECT_EQ(GetByteByTag(&form, 30, 0, 127, err, 0), 0);
  EXPECT_EQ(err, 1);
}

}  // namespace
}  // namespace vx

/*
 * Answers dialog-API style calls on Qt widgets: a control is looked up by its tag under the given
 * window, and its Qt class decides how it is read or changed. List, combo and check box helpers
 * are thin wrappers that send a message through SendDlgItemMessageByTag, which handles some
 * messages itself and passes the rest to DlgItemMessage. Text travels as zero-terminated UTF-16,
 * in buffers the caller owns. The rest makes panels and buttons at run time, shows message boxes
 * and checks typed numbers.
 */
#include "core/ui/dialog_emulation.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>

#include "core/dialog_utils.h"
#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/message_boxes.h"
#include "core/ui/panel.h"
#include "platform/beep.h"

namespace vx {

namespace {

QString FromWide(const char16_t* p) { return p ? QString::fromUtf16(p) : QString(); }
QString FromWide(const std::u16string& s) { return QString::fromStdU16String(s); }

// Copies at most room - 1 characters and a terminator; returns the count copied.
int32_t CopyTextOut(char16_t* buffer, int32_t room, const QString& text) {
  // Nothing is written in this case, not even a terminator.
  if (!buffer || room <= 0) return 0;
  const std::u16string u = text.toStdU16String();
  // The room counts UTF-16 units including the terminator: with room 5, "Guitar" is stored as
  // "Guit" plus the zero, and the result is 4.
  const int32_t n = std::min<int32_t>(static_cast<int32_t>(u.size()), room - 1);
  std::copy_n(u.data(), n, buffer);
  buffer[n] = 0;
  return n;
}

QString EmulatedMemoText(const QWidget* w) {
  if (auto* p = qobject_cast<const QPlainTextEdit*>(w)) return p->toPlainText();
  if (auto* t = qobject_cast<const QTextEdit*>(w)) return t->toPlainText();
  return {};
}
bool IsEmulatedMemo(const QWidget* w) { return qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w); }

// Index for an insert: -1 (and anything past the end) appends.
int InsertRow(intptr_t index, int count) {
  return index < 0 || index > count ? count : static_cast<int>(index);
}

// Calls the handler on a left click released inside the watched widget.
class TClickFilter : public QObject {
 public:
  // The filter is a child of the widget it watches, so it is deleted with it and needs no owner of
  // its own.
  TClickFilter(QWidget* target, std::function<void()> fn) : QObject(target), fn_(std::move(fn)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease) {
      auto* me = static_cast<QMouseEvent*>(event);
      auto* w = static_cast<QWidget*>(watched);
      // Qt sends the release to the widget that got the press even when the mouse has left it, so
      // the rectangle test lets the user cancel by dragging off. An empty handler is skipped.
      if (me->button() == Qt::LeftButton && w->rect().contains(me->position().toPoint()) && fn_) fn_();
    }
    // Returning false lets the widget handle the event as usual.
    return false;
  }

 private:
  std::function<void()> fn_;
};

void SetHint(QWidget* w, int hintId) {
  if (hintId != 0 && hintId != 65535) w->setToolTip(QString::fromStdString(PSHint(hintId)));
}

}  // namespace

QWidget* FindID(QWidget* control, int id) { return control ? FindComponentByTag(control, id) : nullptr; }

QWidget* GetDlgItemByTag(QWidget* control, int id) { return FindID(control, id); }

QWidget* GetDlgItemHandleOfWindow(QWidget* hwnd, int id) { return FindID(hwnd, id); }

QWidget* FindFormByHandle(QWidget* hwnd) { return hwnd && hwnd->isWindow() ? hwnd : nullptr; }

bool GetDlgControlText(const QWidget* control, std::string& text) {
  if (auto* p = qobject_cast<const TPanel*>(control)) {
    text = p->Caption().toStdString();
    return true;
  }
  return GetControlText(control, text);
}

void SetDlgItemTextByTag(QWidget* hwnd, int id, const std::u16string& text) {
  // An unknown tag gives nullptr, which fails each cast below, so the call changes nothing. The
  // same goes for a control of another kind, such as a combo box.
  QWidget* w = FindID(hwnd, id);
  const QString s = FromWide(text);
  if (auto* b = qobject_cast<QAbstractButton*>(w))
    b->setText(s);
  else if (auto* g = qobject_cast<QGroupBox*>(w))
    g->setTitle(s);
  else if (auto* l = qobject_cast<QLabel*>(w))
    l->setText(s);
  else if (auto* p = qobject_cast<TPanel*>(w))
    p->SetCaption(s);
  else if (auto* e = qobject_cast<QLineEdit*>(w))
    e->setText(s);
  else if (auto* m = qobject_cast<QPlainTextEdit*>(w))
    m->setPlainText(s);
  else if (auto* t = qobject_cast<QTextEdit*>(w))
    t->setPlainText(s);
}

void SetDlgItemString(QWidget* hwnd, int id, const std::string& text) {
  SetDlgItemTextByTag(hwnd, id, QString::fromStdString(text).toStdU16String());
}

void SetDlgItemTextP(QWidget* hwnd, const char16_t* text, int id) {
  SetDlgItemTextByTag(hwnd, id, text ? std::u16string(text) : std::u16string());
}

void SetDlgItemInt(QWidget* hwnd, int id, int32_t value) { SetDlgItemString(hwnd, id, std::to_string(value)); }

int32_t GetDlgItemTextByTag(QWidget* hwnd, int id, char16_t* buffer, int32_t size) {
  std::string text;
  // Unlike the setters, which accept any container, this reads only from a top-level window; for a
  // panel the text stays empty and the buffer gets just a terminator.
  if (FindFormByHandle(hwnd)) GetDlgControlText(FindID(hwnd, id), text);
  return CopyTextOut(buffer, size, QString::fromStdString(text));
}

int32_t GetDlgItemTextEmulated(QWidget* hwnd, int id, char16_t* buffer, int32_t size) {
  return GetDlgItemTextByTag(hwnd, id, buffer, size);
}

int32_t GetDlgItemString(QWidget* hwnd, int id, std::string& text, int32_t size) {
  // At least one unit is allocated even for a size of 0 or less, in which case nothing is copied
  // and the result is 0.
  std::u16string buf(static_cast<size_t>(std::max(size, 1)), u'\0');
  const int32_t n = GetDlgItemTextByTag(hwnd, id, buf.data(), size);
  // n leaves out the terminator, so this cuts off the zeros behind the text: "Bass" read with size
  // 10 gives n = 4.
  text = QString::fromStdU16String(buf.substr(0, static_cast<size_t>(n))).toStdString();
  return n;
}

void EnableDlgItem(QWidget* hwnd, int id, bool on) {
  if (QWidget* w = FindID(hwnd, id)) w->setEnabled(on);
}

intptr_t SendDlgItemMessageByTag(QWidget* hwnd, int id, uint32_t msg, intptr_t buffer, intptr_t parameter) {
  QWidget* w = FindID(hwnd, id);
  if (!w) return 0;
  // The cast alone reads nothing. For messages that carry a number in `buffer` the pointer is
  // meaningless and must not be followed.
  auto* text = reinterpret_cast<char16_t*>(buffer);
  if (msg == WM_GETTEXT) {
    // The buffer holds `parameter` characters with the terminator.
    if (auto* e = qobject_cast<QLineEdit*>(w))
      CopyTextOut(text, static_cast<int32_t>(parameter), e->text());
    else if (IsEmulatedMemo(w))
      CopyTextOut(text, static_cast<int32_t>(parameter), EmulatedMemoText(w));
    // The text goes out through the buffer and not the result, which is 0 even after a copy. A
    // control that is neither an edit nor a memo leaves the buffer untouched.
    return 0;
  }
  if (auto* lb = qobject_cast<QListWidget*>(w)) {
    switch (msg) {
      case LB_INSERTSTRING:
        lb->insertItem(InsertRow(parameter, lb->count()), FromWide(text));
        return 0;
      case LB_DELETESTRING:
        // takeItem hands the item over to the caller, hence the delete; for a row out of range it
        // returns nullptr, which delete ignores.
        delete lb->takeItem(static_cast<int>(parameter));
        return 0;
      case LB_GETCOUNT:
        return lb->count();
      default:
        break;
    }
  }
  if (auto* cb = qobject_cast<QComboBox*>(w)) {
    switch (msg) {
      case CB_DELETESTRING:
        if (parameter >= 0 && parameter < cb->count()) cb->removeItem(static_cast<int>(parameter));
        return 0;
      case CB_INSERTSTRING:
        cb->insertItem(InsertRow(parameter, cb->count()), FromWide(text));
        return 0;
      case CB_RESETCONTENT:
        cb->clear();
        return 0;
      default:
        break;
    }
  }
  // The last two arguments change places here: the index or flag goes before the text pointer, as
  // wParam and lParam do in the window system. SetDlgListIndex with 2 thus arrives as 2, then 0.
  return DlgItemMessage(hwnd, id, msg, static_cast<uintptr_t>(parameter), buffer);
}

void AddComboString(QWidget* hwnd, int id, const std::u16string& text) {
  SendDlgItemMessageByTag(hwnd, id, CB_ADDSTRING, reinterpret_cast<intptr_t>(text.c_str()), 0);
}

void AddComboStringCopy(QWidget* hwnd, int id, const std::u16string& text) {
  // A shorter text passes unchanged and a longer one keeps its first 255 units. The temporary
  // lives until the call returns, so the pointer taken from it holds that long.
  AddComboString(hwnd, id, text.substr(0, 255));
}

void AddComboStringIfEmulated(QWidget* hwnd, int id, const std::u16string& text) {
  AddComboStringCopy(hwnd, id, text);
}

void AddComboMessages(QWidget* hwnd, int id, int count, int firstId) {
  // In a combo box that starts empty and is not sorted, row i shows message firstId + i, so the
  // row can be turned back into a message number.
  for (int i = 0; i < count; ++i)
    AddComboString(hwnd, id, QString::fromStdString(PS(firstId + i)).toStdU16String());
}

void SetDlgComboIndex(QWidget* hwnd, int id, int32_t index) {
  SendDlgItemMessageByTag(hwnd, id, CB_SETCURSEL, 0, index);
}

int32_t GetDlgComboIndex(QWidget* hwnd, int id) {
  return static_cast<int32_t>(SendDlgItemMessageByTag(hwnd, id, CB_GETCURSEL, 0, 0));
}

void AddDlgListString(QWidget* hwnd, int id, const std::u16string& text) {
  // Kept in a named variable because the message gets only a raw pointer into it.
  const std::u16string copy = text.substr(0, 255);
  SendDlgItemMessageByTag(hwnd, id, LB_ADDSTRING, reinterpret_cast<intptr_t>(copy.c_str()), 0);
}

void ClearDlgList(QWidget* hwnd, int id) { SendDlgItemMessageByTag(hwnd, id, LB_RESETCONTENT, 0, 0); }

void SetDlgListIndex(QWidget* hwnd, int id, int32_t index) {
  SendDlgItemMessageByTag(hwnd, id, LB_SETCURSEL, 0, index);
}

int32_t GetDlgListIndex(QWidget* hwnd, int id) {
  int32_t i = static_cast<int32_t>(SendDlgItemMessageByTag(hwnd, id, LB_GETCURSEL, 0, 0));
  // With five rows and none current this gives 4. An empty list gives 0 - 1 = -1, raised to 0, so
  // a result of 0 does not prove that there is a row.
  if (i < 0) i = std::max<int32_t>(0, static_cast<int32_t>(SendDlgItemMessageByTag(hwnd, id, LB_GETCOUNT, 0, 0)) - 1);
  return i;
}

void SetDlgItemCheck(QWidget* hwnd, int id, bool on) {
  SendDlgItemMessageByTag(hwnd, id, BM_SETCHECK, 0, on ? 1 : 0);
}

bool GetDlgItemCheck(QWidget* hwnd, int id, uint8_t& value) {
  // Any nonzero state counts as checked, and a missing control reads as unchecked because its
  // message returns 0.
  value = SendDlgItemMessageByTag(hwnd, id, BM_GETCHECK, 0, 0) != 0 ? 1 : 0;
  return value != 0;
}

void CreatePanelButton(QWidget* owner, TPanel*& panel, int tag, std::function<void()> onClick,
                       const QString& caption, int left, int top, int width, int height, uint8_t /*unused*/,
                       int hintId) {
  panel = new TPanel(owner);
  // A click must not take the keyboard focus from the field the user is in.
  panel->setFocusPolicy(Qt::NoFocus);
  panel->setGeometry(left, top, width, height);
  panel->SetCaption(caption);
  panel->setFrameShape(QFrame::NoFrame);
  SetTag(panel, tag);
  SetHint(panel, hintId);
  panel->installEventFilter(new TClickFilter(panel, std::move(onClick)));
  // A child made after its parent is already on screen stays hidden until it is shown explicitly.
  panel->show();
}

void CreateButtonControl(QWidget* owner, QPushButton*& button, int tag, std::function<void()> onClick,
                         const QString& caption, int left, int top, int width, int height, uint8_t /*unused*/,
                         int hintId) {
  button = new QPushButton(caption, owner);
  button->setFocusPolicy(Qt::NoFocus);
  button->setDefault(false);
  button->setAutoDefault(false);
  button->setGeometry(left, top, width, height);
  SetTag(button, tag);
  SetHint(button, hintId);
  // Calling an empty std::function throws, so a button without a handler is left unconnected. With
  // the button as context, the connection and its copy of the handler end with it.
  if (onClick) QObject::connect(button, &QPushButton::clicked, button, [fn = std::move(onClick)] { fn(); });
  button->show();
}

int32_t ShowDlgMessage(QWidget* /*hwnd*/, const std::string& text, const std::string& caption, uint32_t /*flags*/) {
  // The length is taken after the conversion to UTF-16, so it counts characters rather than UTF-8
  // bytes: "Öl" has 3 bytes but only 2 characters, and is dropped.
  CaptionedOKMessageBox(QString::fromStdString(caption).size() < 3 ? std::string() : caption, text);
  return 1;
}

void WarningMessageBox(QWidget* hwnd, const std::string& caption, const std::string& text) {
  ShowMessageBox(hwnd ? hwnd : ActiveBoxOwner(), text.empty() ? " " : text, caption.empty() ? " " : caption,
                 MB_ICONEXCLAMATION | MB_OK);
}

void PauseMessageTitled(QWidget* hwnd, const std::string& text) { WarningMessageBox(hwnd, PS(5706), text); }

void MessageBeepOK() { MessageBeep(0); }

bool ValidateIntegerControl(QWidget* hwnd, int id, int32_t& value, int32_t minimum, int32_t maximum) {
  std::string text;
  GetDlgControlText(FindID(hwnd, id), text);
  text = QString::fromStdString(text).left(19).toStdString();
  int32_t v = 0;
  if (!TryStrToInt(text, v)) {
    LastBadControlId = id;
    ShowDlgMessage(hwnd, "Incorrect entry", "Invalid # was typed in ", 0);
    return false;
  }
  // Both limits are allowed values. With 1 to 16, an entry of 20 beeps and the box names the range
  // and the number typed.
  if (v < minimum || v > maximum) {
    LastBadControlId = id;
    MessageBeep(0);
    ShowDlgMessage(hwnd, "Value entered was out of range ",
                   "Acceptable range = " + std::to_string(minimum) + " to " + std::to_string(maximum) +
                       ". You entered " + text,
                   0);
    return false;
  }
  // Written only after both checks, so a refused entry leaves the caller's number as it was.
  value = v;
  return true;
}

}  // namespace vx

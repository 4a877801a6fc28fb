/*
 * Reads and writes dialog controls that are found by a number stored on them, so callers need no
 * pointers to the widgets. Lookups go through Controls, which lists the widgets below a form, and
 * GetTag; setters then change all matches, while readers and the message functions take the first
 * one. Typed numbers pass from FieldText through the rules of typed_input, after which the reader
 * shows a message and moves the focus as its kind demands. The two DlgItemMessage functions share
 * ItemMessage and differ in the TTextCodec they hand it. The alert handler is the one piece of
 * state kept between calls.
 */
#include "core/ui/controls_by_tag.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QVariant>
#include <cstdio>
#include <cstring>

#include "core/language_text.h"
#include "core/message_catalogue.h"
#include "core/typed_input.h"
#include "core/ui/message_boxes.h"
#include "core/ui/panel.h"

namespace vx {

namespace {

const char* const kTagProperty = "tag";

// Null until SetShowAlertHandler is called; ReportInt tests it before each use.
TShowAlertFn g_showAlert = nullptr;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The two editor classes have no common text interface in Qt, so both must be tried here and in
// the two functions below.
bool IsMemo(const QWidget* w) {
  return qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w);
}
bool IsCheckOrRadio(const QWidget* w) {
  return qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w);
}

QString MemoText(const QWidget* w) {
  if (auto* p = qobject_cast<const QPlainTextEdit*>(w)) return p->toPlainText();
  if (auto* t = qobject_cast<const QTextEdit*>(w)) return t->toPlainText();
  return {};
}
void SetMemoText(QWidget* w, const QString& s) {
  if (auto* p = qobject_cast<QPlainTextEdit*>(w)) p->setPlainText(s);
  if (auto* t = qobject_cast<QTextEdit*>(w)) t->setPlainText(s);
}

// Caption of a check box, radio button, group box, button, label or edit.
bool SetCaption(QWidget* w, const QString& s) {
  // Check boxes, radio buttons and push buttons all derive from QAbstractButton, so this one
  // branch covers them.
  if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    b->setText(s);
  } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
    g->setTitle(s);
  } else if (auto* l = qobject_cast<QLabel*>(w)) {
    l->setText(s);
  } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
    e->setText(s);
  } else {
    return false;
  }
  return true;
}

// The text of an edit, memo or label; false for other kinds.
bool SetEditMemoLabelText(QWidget* w, const QString& s) {
  if (IsMemo(w)) {
    SetMemoText(w, s);
    return true;
  }
  if (auto* e = qobject_cast<QLineEdit*>(w)) {
    e->setText(s);
    return true;
  }
  if (auto* l = qobject_cast<QLabel*>(w)) {
    l->setText(s);
    return true;
  }
  // Buttons and group boxes end here unchanged, which is how SetTextByTag differs from
  // SetCaptionByTag when controls of several kinds share a tag.
  return false;
}

QList<QWidget*> Controls(QWidget* form) {
  if (!form) return {};
  // The search goes down through nested containers and leaves out the form itself. A null form
  // gives an empty list, so the setters do nothing and the finders return nullptr.
  return form->findChildren<QWidget*>();
}

// The text an integer reader takes from a control: that of an edit or a memo.
std::string FieldText(const QWidget* w) {
  if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text().toStdString();
  if (IsMemo(w)) return MemoText(w).toStdString();
  // A null control fails the casts and ends here too, so a tag that matches nothing is read as an
  // empty text.
  return {};
}

void DataEntryBox(const std::string& text) {
  ShowMessageBox(ActiveBoxOwner(), text, PS(30), MB_OK);
}

void Focus(QWidget* w) {
  if (w) w->setFocus(Qt::OtherFocusReason);
}

// Speaks up for two kinds of message and stays silent for other outcomes, which the caller learns
// from the error code. The alert is used when the caller allows it and a handler is installed;
// otherwise a range error goes into a box.
void ReportInt(const TIntInput& r, int32_t minimum, int32_t maximum, bool rangeInAlert) {
  if (r.Message == TInputMessage::InvalidChar) {
    DataEntryBox(PS(31));
  } else if (r.Message == TInputMessage::Range) {
    std::string msg = RangeMessage(minimum, maximum);
    if (rangeInAlert && g_showAlert)
      g_showAlert(msg, 7000);
    else
      DataEntryBox(msg);
  }
}

// Copies at most max characters of s and a terminator into buf.
template <typename Ch, typename Str>
void CopyOut(Ch* buf, const Str& s, size_t max) {
  if (!buf) return;
  // max leaves out the terminator, so the buffer needs room for max + 1 units: "Hello" with max 3
  // writes H, e, l and a zero.
  size_t n = std::min<size_t>(static_cast<size_t>(s.size()), max);
  for (size_t i = 0; i < n; ++i) buf[i] = static_cast<Ch>(s[i]);
  buf[n] = 0;
}

// Both message forms differ only in how texts cross the border: UTF-16, or
// the system's ANSI code page (edit and memo texts read out in the language's).
struct TTextCodec {
  bool wide;
  QString In(intptr_t p) const {
    if (!p) return {};
    if (wide) return QString::fromUtf16(reinterpret_cast<const char16_t*>(p));
    return QString::fromStdU16String(CodePageToWide(reinterpret_cast<const char*>(p), SystemCodePage));
  }
  // Copies at most max characters and a terminator; returns the length copied.
  intptr_t Out(intptr_t p, const QString& s, size_t max, bool languagePage = false) const {
    std::u16string u = s.toStdU16String();
    if (wide) {
      CopyOut(reinterpret_cast<char16_t*>(p), u, max);
      return static_cast<intptr_t>(std::min(u.size(), max));
    }
    std::string a = languagePage ? WideToAnsiForLanguage(u) : WideToCodePage(u, SystemCodePage);
    CopyOut(reinterpret_cast<char*>(p), a, max);
    return static_cast<intptr_t>(std::min(a.size(), max));
  }
};

// Works from the general to the particular: check state, then texts, then list and combo box
// messages. A message that its control's kind does not handle falls through to the final 0.
intptr_t ItemMessage(QWidget* form, int tag, uint32_t msg, uintptr_t wParam, intptr_t lParam,
                     const TTextCodec& codec) {
  QWidget* w = FindComponentByTag(form, tag);
  if (!w) return 0;
  // The list and combo messages carry no buffer size, so this bound is too large to cut a text;
  // the caller must provide enough room for the item and its terminator.
  const size_t unlimited = static_cast<size_t>(-1) / 4;

  if (IsCheckOrRadio(w)) {
    auto* b = qobject_cast<QAbstractButton*>(w);
    if (msg == BM_SETCHECK) {
      // Any wParam other than 1 asks for the unchecked state.
      b->setChecked(wParam == 1);
      return 0;
    }
    if (msg == BM_GETCHECK) return b->isChecked() ? 1 : 0;
  }
  if (msg == WM_SETTEXT) {
    QString s = codec.In(lParam);
    if (IsMemo(w)) {
      SetMemoText(w, s);
      return 0;
    }
    if (auto* p = qobject_cast<TPanel*>(w)) {
      p->SetCaption(s);
      return 0;
    }
    // Radio buttons are kept out on purpose of the condition: their caption stays as it is, and so
    // does that of a group box, which is not listed.
    if (qobject_cast<QCheckBox*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QLabel*>(w) ||
        (qobject_cast<QAbstractButton*>(w) && !qobject_cast<QRadioButton*>(w))) {
      SetCaption(w, s);
      return 0;
    }
  }
  if (msg == WM_GETTEXT) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
      // The copied length is dropped: the result is 0 and the text is found in the buffer. An
      // 8-bit text leaves in the language's code page, unlike the list and combo items below.
      codec.Out(lParam, e->text(), wParam, true);
      return 0;
    }
    if (IsMemo(w)) {
      codec.Out(lParam, MemoText(w), wParam, true);
      return 0;
    }
  }
  if (auto* lb = qobject_cast<QListWidget*>(w)) {
    switch (msg) {
      case LB_ADDSTRING:
        lb->addItem(codec.In(lParam));
        return 0;
      case LB_RESETCONTENT:
        lb->clear();
        return 0;
      case LB_SETSEL:
        // The row is in lParam and the state in wParam. A row outside the list gives no item and
        // is ignored.
        if (auto* item = lb->item(static_cast<int>(lParam))) item->setSelected(wParam == 1);
        return 0;
      case LB_SETCURSEL:
        // wParam is unsigned, so -1 arrives as its largest value and the signed cast restores it.
        // In the wide form, -1 also clears the selection explicitly.
        if (codec.wide && static_cast<intptr_t>(wParam) == -1) {
          lb->clearSelection();
          lb->setCurrentRow(-1);
        } else {
          lb->setCurrentRow(static_cast<int>(static_cast<intptr_t>(wParam)));
        }
        return 0;
      case LB_GETCURSEL:
        return lb->currentRow();
      case LB_GETTEXT:
        // A row that does not exist returns 0 and leaves the buffer untouched.
        if (auto* item = lb->item(static_cast<int>(wParam)))
          return codec.Out(lParam, item->text(), unlimited);
        return 0;
      case LB_FINDSTRING: {
        QString s = codec.In(lParam);
        // Compares whole texts without regard to case, from the first row on: "piano" finds
        // "Piano", but "pia" does not. wParam plays no part.
        for (int i = 0; i < lb->count(); ++i)
          if (lb->item(i)->text().compare(s, Qt::CaseInsensitive) == 0) return i;
        return -1;
      }
      default:
        break;
    }
  }
  if (auto* cb = qobject_cast<QComboBox*>(w)) {
    switch (msg) {
      case CB_ADDSTRING:
        cb->addItem(codec.In(lParam));
        return 0;
      case CB_GETCURSEL:
        return cb->currentIndex();
      case CB_GETLBTEXT:
        // An index at or beyond the count leaves the buffer as it was.
        if (static_cast<int>(wParam) < cb->count())
          return codec.Out(lParam, cb->itemText(static_cast<int>(wParam)), unlimited);
        return 0;
      case CB_SETCURSEL:
        cb->setCurrentIndex(static_cast<int>(static_cast<intptr_t>(wParam)));
        return 0;
      default:
        break;
    }
  }
  return 0;
}

}  // namespace

int GetTag(const QObject* control) {
  if (!control) return 0;
  QVariant v = control->property(kTagProperty);
  // A control without the property answers 0, so a search for tag 0 also matches controls that
  // were never tagged.
  return v.isValid() ? v.toInt() : 0;
}

void SetTag(QObject* control, int tag) {
  if (control) control->setProperty(kTagProperty, tag);
}

void SetCaptionByTag(QWidget* form, int tag, const std::string& text) {
  QString s = Q(text);
  for (QWidget* w : Controls(form)) {
    if (GetTag(w) != tag) continue;
    // SetCaption does not know memos, so they are handled apart.
    if (IsMemo(w))
      SetMemoText(w, s);
    else
      SetCaption(w, s);
  }
}

void SetTextByTag(const std::string& text, QWidget* form, int tag) {
  QString s = Q(text);
  for (QWidget* w : Controls(form))
    if (GetTag(w) == tag) SetEditMemoLabelText(w, s);
}

void SetIntByTag(int32_t number, QWidget* form, int tag) {
  SetTextByTag(std::to_string(number), form, tag);
}

QWidget* FindComponentByTag(QWidget* owner, int tag) {
  for (QWidget* w : Controls(owner))
    if (GetTag(w) == tag) return w;
  return nullptr;
}

QWidget* FindComponentByName(QWidget* form, const std::string& name) {
  QString n = Q(name);
  for (QWidget* w : Controls(form))
    if (w->objectName() == n) return w;
  return nullptr;
}

QWidget* GetHandleByTag(QWidget* form, int tag) {
  QWidget* last = nullptr;
  for (QWidget* w : Controls(form))
    if (GetTag(w) == tag) last = w;
  // Runs through the whole list to keep the last match, whereas FindComponentByTag stops at the
  // first; with a shared tag the two return different controls.
  return last;
}

QWidget* FindComponentByHandle(QWidget* form, const QWidget* handle) {
  QWidget* last = nullptr;
  // The handle is compared as a pointer and not dereferenced.
  for (QWidget* w : Controls(form))
    if (w == handle) last = w;
  return last;
}

bool GetControlText(const QWidget* control, std::string& text) {
  // Cleared before any test, so a false return leaves no earlier text behind.
  text.clear();
  if (!control) return false;
  if (auto* b = qobject_cast<const QAbstractButton*>(control))
    text = b->text().toStdString();
  else if (auto* g = qobject_cast<const QGroupBox*>(control))
    text = g->title().toStdString();
  else if (auto* l = qobject_cast<const QLabel*>(control))
    text = l->text().toStdString();
  else if (auto* e = qobject_cast<const QLineEdit*>(control))
    text = e->text().toStdString();
  else if (IsMemo(control))
    text = MemoText(control).toStdString();
  else
    return false;
  return true;
}

void ListBoxAddPChar(QListWidget* listBox, const char* text) {
  if (listBox) listBox->addItem(text ? QString::fromUtf8(text) : QString());
}

void ListAddPChar(QComboBox* comboBox, const char* text) {
  if (comboBox) comboBox->addItem(QString::fromUtf8(text ? text : ""));
}

int32_t ParseIntInRange(const std::string& text, int32_t minimum, int32_t maximum, int32_t& error,
                        int32_t def) {
  TIntInput r = ApplyIntRules(text, minimum, maximum, def);
  ReportInt(r, minimum, maximum, false);
  error = r.Error;
  return r.Value;
}

bool ReadEditInRange(QLineEdit* edit, int32_t minimum, int32_t maximum, int& value) {
  int32_t error = 0;
  // The current value goes in as the default, so an input error hands the same number back. The
  // edit must not be null.
  value = ParseIntInRange(edit->text().toStdString(), minimum, maximum, error, value);
  if (error != 0) {
    edit->setFocus();
    edit->selectAll();
  }
  return error == 0;
}

int32_t GetEditInt(QWidget* control, int32_t minimum, int32_t maximum, int32_t& error, int32_t def) {
  TIntInput r = ApplyIntRules(FieldText(control), minimum, maximum, def);
  // Passing true makes this the reader whose range errors may go to the alert pop-up.
  ReportInt(r, minimum, maximum, true);
  if (r.Error != InputNoError) Focus(control);
  error = r.Error;
  return r.Value;
}

int32_t GetIntByTag(QWidget* form, int tag, int32_t minimum, int32_t maximum, int32_t& error,
                    int32_t def) {
  QWidget* w = FindComponentByTag(form, tag);
  // A missing control counts as an empty field here, and Focus below ignores the null pointer.
  TIntInput r = ApplyIntRules(FieldText(w), minimum, maximum, def, false);
  ReportInt(r, minimum, maximum, false);
  if (r.Error != InputNoError) Focus(w);
  error = r.Error;
  return r.Value;
}

int32_t GetByteByTag(QWidget* form, int tag, int32_t minimum, int32_t maximum, int32_t& error,
                     int32_t def) {
  // Nothing is shown and the focus stays put; the caller has to look at error.
  return ApplyByteRules(FieldText(FindComponentByTag(form, tag)), minimum, maximum, error, def);
}

double GetEditReal(QWidget* control, int32_t& error, double minimum, double maximum, double def) {
  TRealInput r = ApplyRealRules(FieldText(control), minimum, maximum, def);
  if (r.Message == TInputMessage::InvalidChar) {
    DataEntryBox(PS(31));
  } else if (r.Message == TInputMessage::Range) {
    char lo[64], hi[64];
    // The limits appear without decimals, so 20.0 and 300.0 end the message with "20", the word
    // for "and", and "300.".
    std::snprintf(lo, sizeof lo, "%.0f", minimum);
    std::snprintf(hi, sizeof hi, "%.0f", maximum);
    DataEntryBox(PS(32) + " " + PS(33) + " " + lo + " " + PS(34) + " " + hi + ".");
  }
  if (r.Error != InputNoError) Focus(control);
  error = r.Error;
  return r.Value;
}

int32_t GetNoteByTag(QWidget* form, int tag, int32_t& error, int32_t def, std::string& text) {
  QWidget* w = FindComponentByTag(form, tag);
  int32_t n = ParseNoteText(FieldText(w), error, def, text);
  // Other error codes pass to the caller without a box or a change of focus.
  if (error == InputInvalidChar) {
    DataEntryBox(PS(35));
    Focus(w);
  }
  return n;
}

int32_t GetEventNoteByTag(QWidget* form, int tag, int32_t& error, int32_t def, std::string& text) {
  // The same parsing as GetNoteByTag, but an invalid note is reported through error alone.
  return ParseNoteText(FieldText(FindComponentByTag(form, tag)), error, def, text);
}

// Passing null brings back the message box for range errors.
void SetShowAlertHandler(TShowAlertFn fn) { g_showAlert = fn; }

intptr_t DlgItemMessage(QWidget* form, int tag, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  return ItemMessage(form, tag, msg, wParam, lParam, TTextCodec{true});
}

intptr_t DlgItemMessageEx(QWidget* form, int tag, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  return ItemMessage(form, tag, msg, wParam, lParam, TTextCodec{false});
}

}  // namespace vx

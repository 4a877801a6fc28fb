#pragma once
// Dialog controls addressed by number: every control that the code reads or
// re-captions carries a tag (the Qt property "tag", an int; 1, 2 and 3 mark
// OK, Cancel and Help). A form's controls are visited in creation order.
//
// The control kinds the helpers tell apart: check box (QCheckBox), radio
// button (QRadioButton), group box (QGroupBox), button (other QAbstractButton),
// label (QLabel), edit (QLineEdit), memo (QPlainTextEdit, QTextEdit), panel
// (TPanel), list box (QListWidget) and combo box (QComboBox).
#include <cstdint>
#include <string>

class QObject;
class QWidget;
class QListWidget;
class QComboBox;
class QLineEdit;

namespace vx {

// The tag of a control; 0 when it has none.
int GetTag(const QObject* control);
void SetTag(QObject* control, int tag);

// Captions, texts and numbers by tag (every control with the tag).
void SetCaptionByTag(QWidget* form, int tag, const std::string& text);
void SetTextByTag(const std::string& text, QWidget* form, int tag);
void SetIntByTag(int32_t number, QWidget* form, int tag);

// The first control with the tag, or nullptr.
QWidget* FindComponentByTag(QWidget* owner, int tag);
// The first control whose object name equals the text exactly, or nullptr.
QWidget* FindComponentByName(QWidget* form, const std::string& name);
// The last control with the tag, standing for its window handle; nullptr when none.
QWidget* GetHandleByTag(QWidget* form, int tag);
// The last control of the form that is the given window, or nullptr.
QWidget* FindComponentByHandle(QWidget* form, const QWidget* handle);
// The caption of a check box, radio button, group box, button, label, edit or
// memo; false (and an empty text) for other controls.
bool GetControlText(const QWidget* control, std::string& text);

void ListBoxAddPChar(QListWidget* listBox, const char* text);  // nullptr adds an empty item
void ListAddPChar(QComboBox* comboBox, const char* text);

// Typed input by control and tag. Each sets error (0 none, 1 invalid
// character, 2 out of range, 3 empty, or the position where a conversion
// stopped) and returns the value or, on error, the default.
// Reports in message boxes captioned "Data Entry Error".
int32_t ParseIntInRange(const std::string& text, int32_t minimum, int32_t maximum, int32_t& error,
                        int32_t def);
// An edit's value within minimum..maximum into value; false after ParseIntInRange's
// message (value kept, the edit focused with its text selected) when invalid.
bool ReadEditInRange(QLineEdit* edit, int32_t minimum, int32_t maximum, int& value);
// Errors 1 and 3 in a message box, error 2 in the alert pop-up for 7 s; focus on the control.
int32_t GetEditInt(QWidget* control, int32_t minimum, int32_t maximum, int32_t& error, int32_t def);
// The text of the first control with the tag, without the 12-character cut;
// messages in boxes, focus on the control.
int32_t GetIntByTag(QWidget* form, int tag, int32_t minimum, int32_t maximum, int32_t& error,
                    int32_t def);
// At most 6 characters, digits and "-" only, no message.
int32_t GetByteByTag(QWidget* form, int tag, int32_t minimum, int32_t maximum, int32_t& error,
                     int32_t def);
double GetEditReal(QWidget* control, int32_t& error, double minimum, double maximum, double def);
// A note name of the first control with the tag; error 1 shows "An invalid
// Note String was typed." and focuses the control.
int32_t GetNoteByTag(QWidget* form, int tag, int32_t& error, int32_t def, std::string& text);
int32_t GetEventNoteByTag(QWidget* form, int tag, int32_t& error, int32_t def, std::string& text);

// The alert pop-up that shows a range error of GetEditInt. Until one is
// installed, the message goes into a box instead.
using TShowAlertFn = void (*)(const std::string& text, int32_t ms);
void SetShowAlertHandler(TShowAlertFn fn);

// Window-message style access to the first control with the tag; 0 for a
// missing control or a message the control's kind does not take.
// DlgItemMessage passes texts as zero-terminated UTF-16 (char16_t*);
// DlgItemMessageEx as zero-terminated 8-bit texts in the system code page.
// A WM_GETTEXT buffer holds wParam characters and a terminator.
constexpr uint32_t WM_SETTEXT = 12;
constexpr uint32_t WM_GETTEXT = 13;
constexpr uint32_t BM_GETCHECK = 240;
constexpr uint32_t BM_SETCHECK = 241;
constexpr uint32_t CB_ADDSTRING = 323;
constexpr uint32_t CB_GETCURSEL = 327;
constexpr uint32_t CB_GETLBTEXT = 328;
constexpr uint32_t CB_SETCURSEL = 334;
constexpr uint32_t LB_ADDSTRING = 384;
constexpr uint32_t LB_RESETCONTENT = 388;
constexpr uint32_t LB_SETSEL = 389;
constexpr uint32_t LB_SETCURSEL = 390;
constexpr uint32_t LB_GETCURSEL = 392;
constexpr uint32_t LB_GETTEXT = 393;
constexpr uint32_t LB_FINDSTRING = 399;

intptr_t DlgItemMessage(QWidget* form, int tag, uint32_t msg, uintptr_t wParam, intptr_t lParam);
intptr_t DlgItemMessageEx(QWidget* form, int tag, uint32_t msg, uintptr_t wParam, intptr_t lParam);

}  // namespace vx

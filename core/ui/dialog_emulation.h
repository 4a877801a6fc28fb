#pragma once
// Dialog calls in the style of the window system's dialog API, answered by the
// program's own forms: the window is a form (or a panel of one) and the
// control id is the control's tag. Texts passed as buffers are zero-terminated
// UTF-16 (char16_t), as with DlgItemMessage of core/ui/controls_by_tag.h,
// which answers the messages the two share.
#include <QString>
#include <cstdint>
#include <functional>
#include <string>

class QPushButton;
class QWidget;

namespace vx {

class TPanel;

// The emulation is always on.
inline bool UseVclDialogs() { return true; }

// The first control of the window with the tag, or nullptr.
QWidget* FindID(QWidget* control, int id);
QWidget* GetDlgItemByTag(QWidget* control, int id);
QWidget* GetDlgItemHandleOfWindow(QWidget* hwnd, int id);
// The window itself when it is a form (a top-level window), else nullptr.
QWidget* FindFormByHandle(QWidget* hwnd);

// The caption of a check box, radio button, group box, button, label, panel
// or edit, or the text of a memo; false for other controls.
bool GetDlgControlText(const QWidget* control, std::string& text);
void SetDlgItemTextByTag(QWidget* hwnd, int id, const std::u16string& text);
void SetDlgItemString(QWidget* hwnd, int id, const std::string& text);
void SetDlgItemTextP(QWidget* hwnd, const char16_t* text, int id);
void SetDlgItemInt(QWidget* hwnd, int id, int32_t value);
// Copies at most size - 1 characters and a terminator into the buffer (empty
// when the window is no form); returns the length of the control's text.
int32_t GetDlgItemTextByTag(QWidget* hwnd, int id, char16_t* buffer, int32_t size);
int32_t GetDlgItemTextEmulated(QWidget* hwnd, int id, char16_t* buffer, int32_t size);
int32_t GetDlgItemString(QWidget* hwnd, int id, std::string& text, int32_t size);
void EnableDlgItem(QWidget* hwnd, int id, bool on);

// Message numbers beyond those of controls_by_tag.h.
constexpr uint32_t CB_DELETESTRING = 324;
constexpr uint32_t CB_INSERTSTRING = 330;
constexpr uint32_t CB_RESETCONTENT = 331;
constexpr uint32_t LB_INSERTSTRING = 385;
constexpr uint32_t LB_DELETESTRING = 386;
constexpr uint32_t LB_GETCOUNT = 395;

// Answers a dialog message by the control's kind; 0 for any other pair.
// `buffer` is a text pointer, or the item number of LB_SETSEL; `parameter`
// the index, flag or buffer size. A WM_GETTEXT buffer holds `parameter`
// characters with the terminator.
intptr_t SendDlgItemMessageByTag(QWidget* hwnd, int id, uint32_t msg, intptr_t buffer, intptr_t parameter);

void AddComboString(QWidget* hwnd, int id, const std::u16string& text);
// The same through a 255-character copy.
void AddComboStringCopy(QWidget* hwnd, int id, const std::u16string& text);
void AddComboStringIfEmulated(QWidget* hwnd, int id, const std::u16string& text);
// Adds the texts of count messages from firstId on, in order.
void AddComboMessages(QWidget* hwnd, int id, int count, int firstId);
void SetDlgComboIndex(QWidget* hwnd, int id, int32_t index);
int32_t GetDlgComboIndex(QWidget* hwnd, int id);
void AddDlgListString(QWidget* hwnd, int id, const std::u16string& text);
void ClearDlgList(QWidget* hwnd, int id);
void SetDlgListIndex(QWidget* hwnd, int id, int32_t index);
// The current item; without one the last item (0 for an empty list).
int32_t GetDlgListIndex(QWidget* hwnd, int id);
void SetDlgItemCheck(QWidget* hwnd, int id, bool on);
// The check state, also stored into value (1 or 0).
bool GetDlgItemCheck(QWidget* hwnd, int id, uint8_t& value);

// Controls made at run time. The byte argument is unused (callers pass 255);
// a hint id of 0 or 65,535 gives no hint.
void CreatePanelButton(QWidget* owner, TPanel*& panel, int tag, std::function<void()> onClick,
                       const QString& caption, int left, int top, int width, int height, uint8_t unused,
                       int hintId);
void CreateButtonControl(QWidget* owner, QPushButton*& button, int tag, std::function<void()> onClick,
                         const QString& caption, int left, int top, int width, int height, uint8_t unused,
                         int hintId);

// The program's captioned box (a caption shorter than 3 characters is left
// empty); the flags are ignored; 1.
int32_t ShowDlgMessage(QWidget* hwnd, const std::string& text, const std::string& caption, uint32_t flags);
// A warning box with OK; an empty caption or text becomes a single space.
void WarningMessageBox(QWidget* hwnd, const std::string& caption, const std::string& text);
void PauseMessageTitled(QWidget* hwnd, const std::string& text);
void MessageBeepOK();

// Reads the control's number (at most 19 characters) into value when it is
// one within minimum..maximum; otherwise reports it, keeps the old value,
// sets LastBadControlId and returns false.
bool ValidateIntegerControl(QWidget* hwnd, int id, int32_t& value, int32_t minimum, int32_t maximum);

}  // namespace vx

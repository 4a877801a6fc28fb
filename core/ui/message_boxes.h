#pragma once
// Every modal notice and question of the program. Two boxes stand behind the
// family: the system-style box (QMessageBox) and the program's own box
// TMsgBoxDlg, used when SilentMessageBoxes is on, when the caller names the
// buttons, for "never ask again" questions and for questions a remote partner
// program may answer. Texts are UTF-8; results are 1 OK, 2 Cancel, 6 Yes, 7 No.
//
// All boxes run through RunModal (core/ui/modal_run.h), where tests answer them.
#include <cstdint>
#include <string>

#include "core/ui/vx_form.h"

class QCheckBox;
class QGroupBox;
class QPlainTextEdit;
class QPushButton;

namespace vx {

constexpr uint32_t MB_OK = 0x0;
constexpr uint32_t MB_OKCANCEL = 0x1;
constexpr uint32_t MB_YESNOCANCEL = 0x3;
constexpr uint32_t MB_YESNO = 0x4;
constexpr uint32_t MB_ICONHAND = 0x10;
constexpr uint32_t MB_ICONQUESTION = 0x20;
constexpr uint32_t MB_ICONEXCLAMATION = 0x30;
constexpr uint32_t MB_ICONASTERISK = 0x40;
constexpr uint32_t MB_DEFBUTTON2 = 0x100;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// The program's own box. Its buttons carry modal results in the property
// "modalResult"; the box closes with the result of the button pressed, and
// with 2 from its close button.
class TMsgBoxDlg : public TVXForm {
  Q_OBJECT
 public:
  explicit TMsgBoxDlg(QWidget* owner = nullptr);

  QPushButton* OK;
  QPushButton* Cancel;
  QCheckBox* CheckBox1;
  QPushButton* Cancel2;
  QGroupBox* GroupBox1;
  QPlainTextEdit* Text;

  static int ModalResultOf(const QPushButton* button);
  static void SetModalResult(QPushButton* button, int result);
  // Makes the button the one that Enter presses and that has the focus.
  void SetDefaultButton(QPushButton* button);

  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  void FormCreate();
  void FormShow();
};

// Globals of the box family.
extern bool CallerButtonCaptions;
extern std::string YesButtonCaption;
extern std::string NoButtonCaption;
// The box that ShowAnswerableBox shows, nullptr otherwise.
extern TMsgBoxDlg* OpenAnswerableBox;

// The caption of every box that names none (at most 50 characters).
void SetProgramCaption(const std::string& caption);
const std::string& ProgramCaption();

// Owners: the active window of the program, and the top child of the main window.
QWidget* ActiveBoxOwner();
QWidget* TopChildBoxOwner();

// The cores.
int ShowMessageBox(QWidget* owner, const std::string& text, const std::string& caption, uint32_t flags);
int ShowNeverAskBox(QWidget* owner, const std::string& text, const std::string& caption, uint32_t flags,
                    uint8_t& neverAsk);
int ShowAnswerableBox(QWidget* owner, const std::string& text, const std::string& caption, uint32_t flags);

// The remote-control interface answers the open answerable box through this,
// after it has checked the sender: 1 answers Yes, 0 No; other answers and calls
// while no such box is open are ignored. True when the box was answered.
bool AnswerOpenAnswerableBox(int32_t answer);

// The family.
bool YesNoNeverAskBox(const std::string& text, uint8_t& neverAsk);
bool YesNoMessageBox(const std::string& text);
bool YesNoMessageBoxEx(const std::string& text, uint32_t extraFlags);
bool TwoButtonMessageBox(const std::string& text, const std::string& firstCaption,
                         const std::string& secondCaption);
bool RemoteAnswerableYesNoBox(const std::string& text, uint32_t extraFlags);
int AskYesNoCancel(const std::string& text);
uint8_t AskYesNoCancelString(const std::string& text);
bool YesNoCancelMessageBox(const std::string& text);
bool OKCancelMessageBox(const std::string& text);
bool OKCancelStringMessageBox(const std::string& text);
int OKMessageBox(const std::string& text);
void OKStringMessageBox(const std::string& text);
int ErrorMessageBox(const std::string& text);
void ErrorStringMessageBox(const std::string& text);
void CaptionedOKMessageBox(const std::string& caption, const std::string& text);
void NumberMessageBox(int32_t number);
void RealNumberMessageBox(double number);

struct TUiServices;
// Fills the question and error-box slots of the UI services with boxes of
// this family, and shows the invalid SMPTE frames notice as one. Part of
// InstallUiServices.
void FillBoxServices(TUiServices& services);

}  // namespace vx

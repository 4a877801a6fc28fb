/*
 * Shows the program's message and question boxes and returns the answer as IDOK, IDCANCEL, IDYES
 * or IDNO. The short functions near the end choose owner, caption and flags and mostly go through
 * ShowMessageBox, which uses a QMessageBox unless SilentMessageBoxes or CallerButtonCaptions is
 * set; then it builds a TMsgBoxDlg. The never-ask and answerable boxes use TMsgBoxDlg directly.
 * Its buttons carry their answers as properties, so ArrangeOwnBox must give them their meaning
 * after construction and before RunModal.
 */
#include "core/ui/message_boxes.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <cmath>
#include <cstdio>

#include "core/dialog_globals.h"
#include "core/error_box_hook.h"
#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/modal_run.h"
#include "core/ui_services.h"

namespace vx {

// While true, ShowMessageBox takes the own box and FormShow puts the two captions below on its
// first two buttons.
bool CallerButtonCaptions = false;
std::string YesButtonCaption;
std::string NoButtonCaption;
// Set only while ShowAnswerableBox runs its box, which lives on that function's stack; null at
// other times.
TMsgBoxDlg* OpenAnswerableBox = nullptr;

namespace {

std::string g_programCaption;

const char* const kModalResult = "modalResult";

// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int RoundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }

QString QBoxText(const std::string& s) { return QString::fromStdString(s); }

// Room in a title bar beside its text: the icon, the close button, margins.
constexpr int kTitleBarButtonsWidth = 120;

// The system-style box: Escape and the close button answer Cancel where the
// box has a Cancel button, OK in an OK box, and nothing in a Yes/No box.
class TSystemBox : public QMessageBox {
 public:
  TSystemBox(QWidget* owner, uint32_t flags) : QMessageBox(owner), flags_(flags) {}
  // The low four bits name the button set and are compared as a whole, so a box that also has
  // Cancel does not match.
  bool YesNoOnly() const { return (flags_ & 0xF) == MB_YESNO; }

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (YesNoOnly() && e->key() == Qt::Key_Escape) {
      e->accept();
      return;
    }
    QMessageBox::keyPressEvent(e);
  }
  void closeEvent(QCloseEvent* e) override {
    if (YesNoOnly()) {
      e->ignore();
      return;
    }
    QMessageBox::closeEvent(e);
  }

 private:
  uint32_t flags_;
};

int SystemMessageBox(QWidget* owner, const std::string& text, const std::string& caption,
                     uint32_t flags) {
  TSystemBox box(owner, flags);
  box.setWindowTitle(QBoxText(caption));
  box.setText(QBoxText(text));
  // Bits 4 to 7 choose the icon and bits 0 to 3 the buttons: 0x24 is a question icon with Yes and
  // No, 0x23 the same icon with Yes, No and Cancel.
  switch (flags & 0xF0) {
    case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  // The list keeps the buttons in order, which the combined set below cannot; the default button
  // is picked from it by position.
  QList<QMessageBox::StandardButton> buttons;
  switch (flags & 0xF) {
    case MB_OKCANCEL: buttons = {QMessageBox::Ok, QMessageBox::Cancel}; break;
    case MB_YESNOCANCEL: buttons = {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}; break;
    case MB_YESNO: buttons = {QMessageBox::Yes, QMessageBox::No}; break;
    default: buttons = {QMessageBox::Ok}; break;
  }
  QMessageBox::StandardButtons set;
  for (auto b : buttons) set |= b;
  box.setStandardButtons(set);
  // The buttons read the catalogue's captions, as the own box's do.
  const std::pair<QMessageBox::StandardButton, int> captions[] = {
      {QMessageBox::Ok, 270}, {QMessageBox::Cancel, 271}, {QMessageBox::Yes, 4013}, {QMessageBox::No, 4014}};
  for (const auto& [which, id] : captions)
    if (QAbstractButton* b = box.button(which)) b->setText(QBoxText(PS(id)));
  // The size check keeps the index in range when the box has only an OK button.
  const int def = (flags & MB_DEFBUTTON2) && buttons.size() > 1 ? 1 : 0;
  box.setDefaultButton(buttons[def]);
  // A short question ("Keep Take?") would make a box narrower than its title,
  // which the title bar then cuts: the box is kept as wide as the title and
  // the title bar's buttons.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    const int titleWidth = box.fontMetrics().horizontalAdvance(box.windowTitle()) + kTitleBarButtonsWidth;
    // A row of no height across all columns widens the box without making it taller.
    grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
  }

  RunModal(&box);
  switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    // Reached when no button was clicked, for example when the box was closed from code.
    default: return (flags & 0xF) == MB_OK ? IDOK : IDCANCEL;
  }
}

// Steps shared by the own boxes: default button, buttons by flags, captions.
void ArrangeOwnBox(TMsgBoxDlg& dlg, const std::string& text, const std::string& caption,
                   uint32_t flags) {
  dlg.Text->setPlainText(QBoxText(text));
  dlg.setWindowTitle(QBoxText(caption));
  // The second button is dlg.Cancel whatever it comes to mean below, so in a Yes/No box this makes
  // No the default.
  if (flags & MB_DEFBUTTON2) dlg.SetDefaultButton(dlg.Cancel);
  dlg.Cancel->setVisible(true);
  const int formWidth = dlg.width();
  // A plain OK box: the single button is centred. With a form width of 379 and a button width of
  // 62, 189.5 - 31 = 158.5 is rounded to 158.
  if (flags == 0) {
    dlg.Cancel->setVisible(false);
    dlg.OK->move(RoundHalfEven(formWidth / 2.0 - dlg.OK->width() / 2.0), dlg.OK->y());
  }
  // Tests one bit, which 0x24 has and 0x23 lacks; the three-button case is handled separately
  // below.
  if (flags & MB_YESNO) {
    TMsgBoxDlg::SetModalResult(dlg.OK, IDYES);
    TMsgBoxDlg::SetModalResult(dlg.Cancel, IDNO);
  }
  if ((flags & 3) == 3) {
    TMsgBoxDlg::SetModalResult(dlg.OK, IDYES);
    TMsgBoxDlg::SetModalResult(dlg.Cancel, IDNO);
    dlg.Cancel2->setVisible(true);
    const int groupRight = dlg.Cancel2->x() + dlg.Cancel2->width();
    // Centres the three buttons as a group. In design sizes OK starts at 161 and Cancel2 ends at
    // 375, a width of 214; 189.5 - 107 = 82.5 is rounded to 82, so each button moves left by 79.
    const int shift = dlg.OK->x() - RoundHalfEven(formWidth / 2.0 - (groupRight - dlg.OK->x()) / 2.0);
    for (QPushButton* b : {dlg.OK, dlg.Cancel, dlg.Cancel2}) b->move(b->x() - shift, b->y());
  }
  // Only buttons that still mean OK or Cancel are renamed here; Yes and No keep the texts from the
  // constructor or FormCreate.
  if (TMsgBoxDlg::ModalResultOf(dlg.OK) == IDOK) dlg.OK->setText(QBoxText(PS(270)));
  if (TMsgBoxDlg::ModalResultOf(dlg.Cancel) == IDCANCEL) dlg.Cancel->setText(QBoxText(PS(271)));
}

// The text area takes the place of the hidden check box.
void HideNeverAsk(TMsgBoxDlg& dlg) {
  // With the design height of 21 the group box grows from 112 to 133 and the text from 92 to 113,
  // which still ends above the buttons.
  const int h = dlg.CheckBox1->height();
  dlg.CheckBox1->setVisible(false);
  dlg.GroupBox1->resize(dlg.GroupBox1->width(), dlg.GroupBox1->height() + h);
  dlg.Text->resize(dlg.Text->width(), dlg.Text->height() + h);
}

// Any other result, 0 included, counts as OK. TMsgBoxDlg::reject therefore passes IDCANCEL
// explicitly.
int MapOwnResult(int r) {
  if (r == IDNO || r == IDYES || r == IDCANCEL) return r;
  return IDOK;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, int x, int y, int w,
                        int h, int result) {
  auto* b = new QPushButton(QString::fromUtf8(caption), parent);
  b->setObjectName(QString::fromUtf8(name));
  b->setGeometry(x, y, w, h);
  TMsgBoxDlg::SetModalResult(b, result);
  return b;
}

}  // namespace

TMsgBoxDlg::TMsgBoxDlg(QWidget* owner) : TVXForm(owner) {
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  resize(379, 188);

  OK = MakeButton(this, "OK", "&Yes", 161, 155, 62, 21, IDOK);
  Cancel = MakeButton(this, "Cancel", "&No", 234, 155, 65, 21, IDCANCEL);
  SetTag(Cancel, 2);
  CheckBox1 = new QCheckBox(QStringLiteral("Ne&ver ask this again."), this);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  CheckBox1->setGeometry(165, 127, 202, 21);
  Cancel2 = MakeButton(this, "Cancel2", "&Cancel", 310, 154, 65, 21, IDCANCEL);
  SetTag(Cancel2, 2);
  Cancel2->setVisible(false);
  GroupBox1 = new QGroupBox(this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(8, 8, 361, 112);
  Text = new QPlainTextEdit(GroupBox1);
  Text->setObjectName(QStringLiteral("Text"));
  Text->setGeometry(6, 14, 349, 92);
  Text->setFrameShape(QFrame::NoFrame);
  Text->setReadOnly(true);
  // Keeps the keyboard focus on the buttons, so that Enter and Tab work on them rather than on the
  // text.
  Text->setFocusPolicy(Qt::NoFocus);
  QPalette pal = Text->palette();
  // Gives the read-only text the colour of the buttons, so that it does not look like an input
  // field.
  pal.setColor(QPalette::Base, pal.color(QPalette::Button));
  Text->setPalette(pal);
  QFont bold = Text->font();
  bold.setBold(true);
  Text->setFont(bold);

  // The result is read at the moment of the click, not here, which lets ArrangeOwnBox change it
  // after construction.
  for (QPushButton* b : {OK, Cancel, Cancel2})
    connect(b, &QPushButton::clicked, this, [this, b] { done(ModalResultOf(b)); });
  SetDefaultButton(OK);
  // Has to come last, as it sets texts on widgets created above.
  FormCreate();
}

// A null button, or one that was given no result, reads as 0.
int TMsgBoxDlg::ModalResultOf(const QPushButton* button) {
  return button ? button->property(kModalResult).toInt() : 0;
}

void TMsgBoxDlg::SetModalResult(QPushButton* button, int result) {
  button->setProperty(kModalResult, result);
}

void TMsgBoxDlg::SetDefaultButton(QPushButton* button) {
  for (QPushButton* b : {OK, Cancel, Cancel2}) b->setDefault(b == button);
  button->setFocus(Qt::OtherFocusReason);
}

void TMsgBoxDlg::FormCreate() {
  // Without translation the English captions from the constructor stay.
  if (TranslateDialogTexts) {
    CheckBox1->setText(QBoxText(PS(4012)));
    OK->setText(QBoxText(PS(4013)));
    Cancel->setText(QBoxText(PS(4014)));
    Cancel2->setText(QBoxText(PS(4015)));
  }
  CheckBox1->setToolTip(QBoxText(PSHint(5036)));
  // Centred across the primary screen, at a fixed distance from its top.
  if (QScreen* s = QGuiApplication::primaryScreen()) move(s->geometry().width() / 2 - width() / 2, 154);
}

void TMsgBoxDlg::FormShow() {
  if (!CallerButtonCaptions) return;
  OK->setText(QBoxText(YesButtonCaption));
  Cancel->setText(QBoxText(NoButtonCaption));
  // Two long captions share the width of the box: at 379 each button is 179 wide, the first
  // starting at 5 and the second at 194.
  const int w = width() / 2 - 10;
  OK->setGeometry(5, OK->y(), w, OK->height());
  Cancel->setGeometry(OK->x() + OK->width() + 10, Cancel->y(), w, Cancel->height());
}

void TMsgBoxDlg::showEvent(QShowEvent* event) {
  // Scaling comes first because FormShow works out the button widths from the final width of the
  // box.
  ApplyDesignScaling();
  FormShow();
  TVXForm::showEvent(event);
  // Gives the focus to the default button again now that the box is being shown, passing over a
  // hidden one.
  for (QPushButton* b : {OK, Cancel, Cancel2})
    if (b->isDefault() && b->isVisible()) b->setFocus(Qt::OtherFocusReason);
}

// QDialog's own reject would end with 0, which MapOwnResult turns into OK; closing the box must
// not count as agreement.
void TMsgBoxDlg::reject() { done(IDCANCEL); }

void TMsgBoxDlg::keyPressEvent(QKeyEvent* event) {
  // Escape is handled when the key comes up, and only in a box with Cancel.
  if (event->key() == Qt::Key_Escape) {
    // Passing the key on would let QDialog close the box at once, even one without a Cancel
    // button.
    event->accept();
    return;
  }
  TVXForm::keyPressEvent(event);
}

void TMsgBoxDlg::keyReleaseEvent(QKeyEvent* event) {
  // Cancel2 is shown only in a Yes/No/Cancel box; elsewhere Escape does nothing.
  if (event->key() == Qt::Key_Escape && !Cancel2->isHidden()) {
    done(IDCANCEL);
    return;
  }
  TVXForm::keyReleaseEvent(event);
}

void SetProgramCaption(const std::string& caption) {
  // Cutting as a QString counts UTF-16 units, not bytes, so accented letters are not split in the
  // middle.
  g_programCaption = QString::fromStdString(caption).left(50).toStdString();
}
const std::string& ProgramCaption() { return g_programCaption; }

QWidget* ActiveBoxOwner() { return QApplication::activeWindow(); }

// Gives the active window when it is the main window or has it among its parents, else the main
// window itself, and null when there is no main window.
QWidget* TopChildBoxOwner() {
  QWidget* main = MainFormWidget();
  if (!main) return nullptr;
  // The window on top among the main window's own windows is the active one.
  for (QWidget* w = QApplication::activeWindow(); w; w = w->parentWidget())
    if (w == main) return QApplication::activeWindow();
  return main;
}

int ShowMessageBox(QWidget* owner, const std::string& text, const std::string& caption, uint32_t flags) {
  if (!SilentMessageBoxes && !CallerButtonCaptions) return SystemMessageBox(owner, text, caption, flags);
  // The own box gets no owner; the owner parameter matters only to the system box above.
  TMsgBoxDlg dlg(nullptr);
  HideNeverAsk(dlg);
  ArrangeOwnBox(dlg, text, caption, flags);
  return MapOwnResult(RunModal(&dlg));
}

int ShowNeverAskBox(QWidget* /*owner*/, const std::string& text, const std::string& caption,
                    uint32_t flags, uint8_t& neverAsk) {
  TMsgBoxDlg dlg(nullptr);
  ArrangeOwnBox(dlg, text, caption, flags);
  const int r = RunModal(&dlg);
  // Written whatever the answer was, so a caller sees the tick after No as well. The box still
  // exists here, which makes the check box readable.
  neverAsk = dlg.CheckBox1->isChecked() ? 1 : 0;
  return MapOwnResult(r);
}

int ShowAnswerableBox(QWidget* /*owner*/, const std::string& text, const std::string& caption,
                      uint32_t flags) {
  TMsgBoxDlg dlg(nullptr);
  OpenAnswerableBox = &dlg;
  HideNeverAsk(dlg);
  ArrangeOwnBox(dlg, text, caption, flags);
  const int r = RunModal(&dlg);
  // Cleared before the box is destroyed on return, so that AnswerOpenAnswerableBox cannot reach a
  // dead box.
  OpenAnswerableBox = nullptr;
  return MapOwnResult(r);
}

// Ends the open box from code: 1 answers Yes and 0 answers No. Other numbers, or no open box,
// change nothing and give false.
bool AnswerOpenAnswerableBox(int32_t answer) {
  if (!OpenAnswerableBox || (answer != 0 && answer != 1)) return false;
  OpenAnswerableBox->done(answer == 1 ? IDYES : IDNO);
  return true;
}

bool YesNoNeverAskBox(const std::string& text, uint8_t& neverAsk) {
  return ShowNeverAskBox(ActiveBoxOwner(), text, ProgramCaption(), 0x24, neverAsk) == IDYES;
}

bool YesNoMessageBox(const std::string& text) {
  return ShowMessageBox(TopChildBoxOwner(), text, ProgramCaption(), 0x24) == IDYES;
}

bool YesNoMessageBoxEx(const std::string& text, uint32_t extraFlags) {
  // Extra flags are added to the question flags: MB_DEFBUTTON2 gives 0x124 and makes No the
  // default. Bits above the low 16 are dropped.
  return ShowMessageBox(TopChildBoxOwner(), text, ProgramCaption(), 0x24 | (extraFlags & 0xFFFF)) == IDYES;
}

bool TwoButtonMessageBox(const std::string& text, const std::string& firstCaption,
                         const std::string& secondCaption) {
  // Has to be set before the box is built and cleared afterwards, or later boxes would show these
  // captions too. The first caption stands for Yes, hence the comparison below.
  CallerButtonCaptions = true;
  YesButtonCaption = firstCaption;
  NoButtonCaption = secondCaption;
  const int r = ShowMessageBox(TopChildBoxOwner(), text, ProgramCaption(), 0x24);
  CallerButtonCaptions = false;
  return r == IDYES;
}

bool RemoteAnswerableYesNoBox(const std::string& text, uint32_t extraFlags) {
  return ShowAnswerableBox(TopChildBoxOwner(), text, ProgramCaption(), 0x24 | (extraFlags & 0xFFFF)) ==
         IDYES;
}

int AskYesNoCancel(const std::string& text) {
  // Returns IDYES, IDNO or IDCANCEL, so the caller can tell No from Cancel.
  return ShowMessageBox(TopChildBoxOwner(), text, ProgramCaption(), 0x23);
}

uint8_t AskYesNoCancelString(const std::string& text) {
  // The possible answers 2, 6 and 7 fit in a byte.
  return static_cast<uint8_t>(AskYesNoCancel(text));
}

bool YesNoCancelMessageBox(const std::string& text) {
  const bool saved = SilentMessageBoxes;
  // Forces the own box instead of the system one. The former value is put back afterwards, since
  // the caller may have set it already. No and Cancel both give false.
  SilentMessageBoxes = true;
  const int r = ShowMessageBox(TopChildBoxOwner(), text, ProgramCaption(), 0x23);
  SilentMessageBoxes = saved;
  return r == IDYES;
}

bool OKCancelMessageBox(const std::string& text) {
  // Escape and the close button count as Cancel here and give false.
  return ShowMessageBox(ActiveBoxOwner(), text, ProgramCaption(), MB_OKCANCEL) == IDOK;
}

bool OKCancelStringMessageBox(const std::string& text) { return OKCancelMessageBox(text); }

int OKMessageBox(const std::string& text) {
  return ShowMessageBox(ActiveBoxOwner(), text, ProgramCaption(), MB_OK);
}

void OKStringMessageBox(const std::string& text) { OKMessageBox(text); }

int ErrorMessageBox(const std::string& text) {
  // The caption is message 28 instead of the program's own caption.
  return ShowMessageBox(ActiveBoxOwner(), text, PS(28), MB_OK);
}

void ErrorStringMessageBox(const std::string& text) { ErrorMessageBox(text); }

void CaptionedOKMessageBox(const std::string& caption, const std::string& text) {
  ShowMessageBox(ActiveBoxOwner(), text, caption, MB_OK);
}

void NumberMessageBox(int32_t number) {
  ShowMessageBox(ActiveBoxOwner(), std::to_string(number), std::string(), MB_OK);
}

// Fills the service table so that code holding it can ask questions without knowing about widgets.
// The SMPTE hook is a separate global installed at the same time; it shows the text first and the
// number in a second box.
void FillBoxServices(TUiServices& services) {
  services.AskYesNo = [](const std::string& text) { return YesNoMessageBox(text); };
  services.AskYesNoCancel = [](const std::string& text) { return AskYesNoCancel(text); };
  services.ErrorBox = [](const std::string& text, const std::string& caption) {
    ShowMessageBox(ActiveBoxOwner(), text, caption, MB_OK);
  };
  services.OKBox = [](const std::string& text) { OKMessageBox(text); };
  InvalidSMPTEFramesHook = [](const char* text, double count) {
    OKMessageBox(text);
    RealNumberMessageBox(count);
  };
}

void RealNumberMessageBox(double number) {
  char buf[64];
  // Two decimals, padded on the left to nine places: 29.97 comes out with four spaces before it. A
  // text too long for the buffer is cut, not overrun.
  std::snprintf(buf, sizeof buf, "%9.2f", number);
  ShowMessageBox(ActiveBoxOwner(), buf, std::string(), MB_OK);
}

}  // namespace vx

/*
 * Shows a modal message box with caller-named buttons and turns the press into a number. The
 * height is worked out first from which rows are shown, then the group box, the message and the
 * buttons are placed by hand on a fixed-size form. Each choice button stores its number in the
 * dialog's Answer and accepts; Cancel and Escape store 0 and reject. The overload taking a list
 * pads it to four captions and forwards to the main function.
 */
#include "core/ui/custom_choice_dialog.h"

#include <QDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "core/ui/vx_form.h"

namespace vx {

namespace {

constexpr int kWidth = 600, kHeight = 331, kButtonHeight = 32, kGap = 10;

// Escape answers 0 when the key comes up, whatever the default choice.
class TCustomChoiceDlg : public TVXForm {
 public:
  using TVXForm::TVXForm;
  // Counts only after an accepted run: a rejected one returns 0 without reading it.
  int Answer = 1;

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Escape) {
      e->accept();  // not the dialog's own Escape: the answer is set on key up
      return;
    }
    TVXForm::keyPressEvent(e);
  }
  void keyReleaseEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Escape) {
      Answer = 0;
      reject();
      return;
    }
    TVXForm::keyReleaseEvent(e);
  }
};

}  // namespace

// Each hidden row takes 32 + 10 = 42 pixels off the full height: with choices 1 and 2 alone, 331 -
// 3 * 42 = 205.
int CustomChoiceHeight(bool showCancel, bool choice3, bool choice4) {
  int h = kHeight;
  if (!showCancel) h -= kButtonHeight + kGap;
  if (!choice4) h -= kButtonHeight + kGap;
  if (!choice3) h -= kButtonHeight + kGap;
  return h;
}

int CustomChoiceDialog(const std::string& text, const std::string& choice1, const std::string& choice2,
                       const std::string& choice3, const std::string& choice4, bool showCancel, int defaultChoice,
                       QWidget* owner) {
  // Lives on the stack and is the parent of the widgets made below, so they go with it and need no
  // delete.
  TCustomChoiceDlg d(owner ? owner : ActiveBoxOwner());
  d.setObjectName("CustomChoiceDialog");
  d.setWindowTitle(QString::fromStdString(ProgramCaption()));
  d.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  const bool has3 = !choice3.empty(), has4 = !choice4.empty();
  const int height = CustomChoiceHeight(showCancel, has3, has4);
  d.setFixedSize(kWidth, height);
  auto* group = new QGroupBox(&d);
  group->setObjectName("GroupBox1");
  group->setGeometry(kGap, kGap, kWidth - 2 * kGap, 120);
  auto* message = new QPlainTextEdit(QString::fromStdString(text), group);
  message->setObjectName("Text");
  message->setReadOnly(true);
  message->setFrameShape(QFrame::NoFrame);
  message->setGeometry(6, 6, kWidth - 2 * kGap - 12, 108);
  QFont bold = message->font();
  bold.setBold(true);
  message->setFont(bold);
  const std::string captions[4] = {choice1, choice2, choice3, choice4};
  QPushButton* buttons[4] = {};
  int y = 140;
  for (int i = 0; i < 4; ++i) {
    auto* b = new QPushButton(QString::fromStdString(captions[i]), &d);
    b->setObjectName(QString("Choice%1").arg(i + 1));
    b->setGeometry(kGap, y, kWidth - 2 * kGap, kButtonHeight);
    // A hidden button does not move y on, so choice 4 without choice 3 takes the third row (y =
    // 224) and still answers 4.
    const bool shown = i < 2 || (i == 2 ? has3 : has4);
    b->setVisible(shown);
    if (shown) y += kButtonHeight + kGap;
    const int n = i + 1;
    // n is captured by value because the loop moves on; d can be held by reference because the
    // connection ends with the dialog.
    QObject::connect(b, &QPushButton::clicked, &d, [&d, n] {
      d.Answer = n;
      d.accept();
    });
    buttons[i] = b;
  }
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), &d);
  cancel->setObjectName("CancelButton");
  cancel->setGeometry(kGap, height - kButtonHeight - kGap, 120, kButtonHeight);
  cancel->setVisible(showCancel);
  QObject::connect(cancel, &QPushButton::clicked, &d, [&d] {
    d.Answer = 0;
    d.reject();
  });
  const bool shown[4] = {true, true, has3, has4};
  // A default outside 1..4, or one whose button is hidden, falls back to choice 1: 3 with an empty
  // third caption gives 1.
  const int def = defaultChoice >= 1 && defaultChoice <= 4 && shown[defaultChoice - 1] ? defaultChoice : 1;
  // Auto-default would let whichever choice has the focus take Enter over from the default button.
  for (int i = 0; i < 4; ++i) buttons[i]->setAutoDefault(false);
  buttons[def - 1]->setDefault(true);
  buttons[def - 1]->setFocus();
  // Centred on the screen.
  if (const QScreen* screen = d.screen())
    d.move(screen->geometry().width() / 2 - kWidth / 2, std::max(0, screen->geometry().height() / 2 - height / 2));
  const int r = RunModal(&d);
  if (r != QDialog::Accepted) return 0;
  return d.Answer;
}

int CustomChoiceDialog(const std::string& text, const std::vector<std::string>& buttons, QWidget* owner) {
  // Missing entries become empty captions, which hide choices 3 and 4; entries after the fourth
  // are ignored.
  auto at = [&](size_t i) { return i < buttons.size() ? buttons[i] : std::string(); };
  return CustomChoiceDialog(text, at(0), at(1), at(2), at(3), false, 1, owner);
}

}  // namespace vx

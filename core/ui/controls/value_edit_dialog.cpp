/*
 * Asks the user for one whole number in a modal dialog and hands back either that number or the
 * one passed in. The Run functions all go through RunValueDialog, which sets the range, start
 * value and text before the dialog runs. OK leads to done, which checks the text by one of two
 * rules and refuses to close when it fails; the accepted number travels back in TheVal.
 * ReadValueEdit applies the CheckValueText rule to an edit field supplied by its caller. Message
 * texts and captions come from the catalogue, with built-in English texts to fall back on.
 */
#include "core/ui/controls/value_edit_dialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QGuiApplication>

#include "core/message_catalogue.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "platform/beep.h"

namespace vx {

namespace {

QString Msg(int id, const char* fallback) {
  // The catalogue answers "1" for an id it does not hold.
  const std::string s = PS(id);
  // A held message whose text really is "1" must survive, so the id is looked up before "1" counts
  // as missing.
  const bool missing = s.empty() || (s == "1" && !MessageIdHeld(static_cast<uint16_t>(id)));
  return QString::fromStdString(missing ? std::string(fallback) : s);
}

bool AllowedCharacter(QChar c, int index) { return c == ' ' || c.isDigit() || (c == '-' && index == 0); }

}  // namespace

TValueTextCheck CheckValueText(const QString& text, int minVal, int maxVal, int& value) {
  const QString t = text.trimmed();
  // The index counts in the trimmed text, so "  -5" passes with its "-" at 0, while "5-" fails at
  // index 1.
  for (int i = 0; i < t.size(); ++i)
    if (!AllowedCharacter(t[i], i)) return TValueTextCheck::BadCharacter;
  bool ok = false;
  const int v = t.toInt(&ok);
  // An empty text, a lone "-", "1 2" and a number too large for int pass the loop and are turned
  // away here.
  if (!ok) return TValueTextCheck::BadCharacter;
  if (v < minVal || v > maxVal) return TValueTextCheck::OutOfRange;
  // Written on success alone, so the caller's old number survives a failed check.
  value = v;
  return TValueTextCheck::Ok;
}

TValueTextCheck CheckKnobValueText(const QString& text, int minVal, int maxVal, int& value) {
  const QString t = text.trimmed();
  int result = value;
  bool whole = true;
  for (int i = 0; i < t.size(); ++i) {
    if (!AllowedCharacter(t[i], i)) return TValueTextCheck::BadCharacter;
    // The whole text is converted after each accepted character.
    bool ok = false;
    // Since t is the whole text, "500" against 0..127 is out of range at its first character,
    // while "500x" does not convert and goes on to fail at the x.
    const int v = t.toInt(&ok);
    whole = ok;
    if (!ok) continue;
    if (v < minVal || v > maxVal) return TValueTextCheck::OutOfRange;
    result = v;
  }
  // An empty text skips the loop, so whole is still true and value is written back unchanged.
  if (!whole) return TValueTextCheck::NotANumber;
  value = result;
  return TValueTextCheck::Ok;
}

QString ValueBadCharacterText() { return Msg(31, "An invalid character was typed."); }

QString ValueOutOfRangeText(int minVal, int maxVal) {
  return Msg(32, "Number is out of range.") + " " + Msg(33, "The number should be between") + " " +
         QString::number(minVal) + " " + Msg(34, "and") + " " + QString::number(maxVal) + ".";
}

bool ReadValueEdit(QWidget* owner, QLineEdit* edit, int minVal, int maxVal, int& value) {
  const TValueTextCheck check = CheckValueText(edit->text(), minVal, maxVal, value);
  if (check == TValueTextCheck::Ok) return true;
  MessageBeep(0);
  const QString text = check == TValueTextCheck::OutOfRange ? ValueOutOfRangeText(minVal, maxVal) : ValueBadCharacterText();
  ShowMessageBox(owner, text.toStdString(), PS(30), MB_OK);
  edit->setFocus();
  // With everything selected, the next typed character replaces the rejected text.
  edit->selectAll();
  return false;
}

TLkbmValueEditDlg::TLkbmValueEditDlg(QWidget* owner, TRule rule) : TVXForm(owner), rule_(rule) {
  setObjectName(rule == TRule::RotaryKnob ? "BtnBottomDlg" : "LkbmValueEditDlg");
  setWindowTitle(QStringLiteral("Enter Value"));
  setFixedSize(236, 92);
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName("Edit1");
  Edit1->setGeometry(12, 12, 212, 24);
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setObjectName("OKBtn");
  OKBtn->setProperty("tag", 1);
  // Enter in the field then acts as a click on OK and runs the same check in done.
  OKBtn->setDefault(true);
  OKBtn->setGeometry(12, 52, 64, 26);
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  CancelBtn->setObjectName("CancelBtn");
  CancelBtn->setProperty("tag", 2);
  CancelBtn->setGeometry(86, 52, 64, 26);
  HelpBtn = new QPushButton(QStringLiteral("Help"), this);
  HelpBtn->setObjectName("HelpBtn");
  HelpBtn->setProperty("tag", 3);
  HelpBtn->setGeometry(160, 52, 64, 26);
  connect(OKBtn, &QPushButton::clicked, this, [this] { done(Accepted); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { done(Rejected); });
  connect(HelpBtn, &QPushButton::clicked, this, [] { OKMessageBox("No help is installed with this program."); });
  // Centres by subtracting half the dialog from the middle of the screen: on a 1920 x 1080 screen
  // at the origin, (959, 539) less (117, 45) puts the corner at (842, 494).
  if (QScreen* s = QGuiApplication::primaryScreen()) move(s->geometry().center() - rect().center());
}

bool TLkbmValueEditDlg::ValidateEdit1Text() {
  // Starts from the current number because the knob rule accepts an empty text and leaves v as it
  // was.
  int v = TheVal;
  const TValueTextCheck check = rule_ == TRule::RotaryKnob ? CheckKnobValueText(Edit1->text(), TheMinVal, TheMaxVal, v)
                                                           : CheckValueText(Edit1->text(), TheMinVal, TheMaxVal, v);
  if (check == TValueTextCheck::Ok) {
    TheVal = v;
    return true;
  }
  // NotANumber arises under the knob rule, as for "1 2": no beep or box, the field is just
  // selected again.
  if (check != TValueTextCheck::NotANumber) {
    MessageBeep(0);
    const QString text = check == TValueTextCheck::BadCharacter ? ValueBadCharacterText()
                                                                : ValueOutOfRangeText(TheMinVal, TheMaxVal);
    ShowMessageBox(this, text.toStdString(), Msg(30, "Data Entry Error").toStdString(), MB_OK);
  }
  Edit1->setFocus();
  Edit1->selectAll();
  return false;
}

void TLkbmValueEditDlg::done(int result) {
  // Returning without the base call keeps the dialog open. Cancel skips the check, so a bad text
  // does not block leaving.
  if (result == Accepted && !ValidateEdit1Text()) return;
  TVXForm::done(result);
}

namespace {

int RunValueDialog(TLkbmValueEditDlg::TRule rule, QWidget* owner, int helpContext, int value, int minVal, int maxVal,
                   const QString& caption, bool* accepted = nullptr) {
  TLkbmValueEditDlg dlg(owner, rule);
  dlg.setProperty("helpContext", helpContext);
  dlg.TheVal = value;
  dlg.TheMinVal = minVal;
  dlg.TheMaxVal = maxVal;
  dlg.setWindowTitle(caption);
  // Set before the text, so the start number is held to the limit too; ten characters fit
  // 2147483647 or -999999999.
  if (rule == TLkbmValueEditDlg::TRule::RotaryKnob) dlg.Edit1->setMaxLength(10);
  dlg.Edit1->setText(QString::number(value));
  dlg.Edit1->selectAll();
  TranslateOKCancelHelp(&dlg);
  const bool ok = RunModal(&dlg) == QDialog::Accepted;
  if (accepted) *accepted = ok;
  // A cancel yields the number passed in, so a caller may store the result either way and needs
  // accepted only to tell the two apart.
  return ok ? dlg.TheVal : value;
}

}  // namespace

int RunBmpSliderEditDlg(QWidget* owner, int helpContext, int value, int minVal, int maxVal, const QString& caption) {
  return RunValueDialog(TLkbmValueEditDlg::TRule::Controls, owner, helpContext, value, minVal, maxVal, caption);
}
int RunBmpKnobEditDlg(QWidget* owner, int helpContext, int value, int minVal, int maxVal, const QString& caption) {
  return RunValueDialog(TLkbmValueEditDlg::TRule::Controls, owner, helpContext, value, minVal, maxVal, caption);
}
int RunTextSliderEditDlg(QWidget* owner, int helpContext, int value, int minVal, int maxVal, const QString& caption) {
  return RunValueDialog(TLkbmValueEditDlg::TRule::Controls, owner, helpContext, value, minVal, maxVal, caption);
}
int RunRotaryKnobEditDlg(QWidget* owner, int helpContext, int value, int minVal, int maxVal, const QString& caption,
                         bool* accepted) {
  return RunValueDialog(TLkbmValueEditDlg::TRule::RotaryKnob, owner, helpContext, value, minVal, maxVal, caption,
                        accepted);
}

QString BmpEditCaption(int minVal, int maxVal) {
  return Msg(754, "Enter Setting") + " (" + QString::number(minVal) + " - " + QString::number(maxVal) + ")";
}

QString TextSliderEditCaption(int minVal, int maxVal) {
  return Msg(982, "Enter Setting") + " (" + QString::number(minVal) + " " + Msg(4019, "to") + " " +
         QString::number(maxVal) + ")";
}

QString RotaryKnobEditCaption(int minVal, int maxVal) {
  // The cut is made on the finished caption, so an overlong one loses the end of the range first.
  return (Msg(982, "Enter Setting") + " (" + QString::number(minVal) + " - " + QString::number(maxVal) + ")").left(70);
}

int OwnerHelpContext(const QWidget* control) {
  // The search starts at the parent, so a property on the control itself is not consulted. A
  // context that is set to 0 ends the search as well.
  for (const QWidget* w = control ? control->parentWidget() : nullptr; w; w = w->parentWidget()) {
    const QVariant v = w->property("helpContext");
    if (v.isValid()) return v.toInt();
  }
  return 0;
}

}  // namespace vx

/*
 * Fits dialogs laid out in fixed pixels to the running desktop: at first show a form is measured
 * by its font, given the interface font of the language, and scaled to the height of the default
 * font. showEvent drives this through ApplyDesignScaling, which takes its ratio from
 * FormScaleFactor and hands it to ScaleBy; facility names are then put into the captions at each
 * show. Other functions choose between message texts and built-in English, and convert between
 * TLogFontRec and QFont. The Japanese face and its flag are shared state, so SetJapaneseFontName
 * has to run before the forms that depend on it.
 */
#include "core/ui/vx_form.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QToolTip>
#include <algorithm>
#include <QFontDialog>
#include <QFontInfo>
#include <QPointer>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/dialog_globals.h"
#include "core/facility_names.h"
#include "core/ui/facility_captions.h"
#include "core/language_text.h"
#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/modal_run.h"
#include "platform/language_module.h"

namespace vx {

namespace {

// A QPointer turns null when the main window is destroyed, so MainFormWidget() then returns null
// instead of a dangling pointer.
QPointer<QWidget> g_mainForm;

// The Japanese face: its Shift-JIS bytes and the same name for Qt.
const char kJapaneseFaceSjis[] = "\x82\x6C\x82\x72\x20\x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E";
const char kJapaneseFaceUtf8[] = "\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF";

// nearbyint follows the current rounding mode, by default nearest with ties to even: 2.5 gives 2
// and 3.5 gives 4.
int FormRoundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }

// The product is formed in double, so it cannot overflow int before the division; 100 * 13 / 11
// gives 118.
int MulDivRound(int v, int m, int d) { return FormRoundHalfEven(static_cast<double>(v) * m / d); }

int FontPixelHeight(const QFont& f) {
  // pixelSize() is -1 for a font sized in points; QFontInfo then supplies the pixel height of the
  // matched font.
  if (f.pixelSize() > 0) return f.pixelSize();
  return QFontInfo(f).pixelSize();
}

}  // namespace

// Enlarging uses the plain ratio; shrinking expresses both heights as percentages of 13 and caps
// the numerator at 111. Designed 11 on 13 gives 13/11, designed 16 on 13 gives 100/123, and
// designed 16 on 15 gives 111/123 because 115 is capped. m and d are written only when the result
// is true.
bool FormScaleFactor(int designed, int actual, int& m, int& d) {
  if (designed <= 0 || actual <= 0 || designed == actual) return false;
  if (designed < actual) {
    m = actual;
    d = designed;
  } else {
    m = std::min(111, FormRoundHalfEven(actual / 13.0 * 100));
    d = FormRoundHalfEven(designed / 13.0 * 100);
  }
  return true;
}

TVXForm::TVXForm(QWidget* owner) : QDialog(owner) {
  // The designed font of the program's forms.
  QFont f(QStringLiteral("MS Sans Serif"));
  f.setStyleHint(QFont::SansSerif);
  // A size in pixels, not points, keeps the designed height independent of screen resolution;
  // ApplyDesignScaling reads it back as the height the layout was drawn for.
  f.setPixelSize(11);
  setFont(f);
}

int TVXForm::DefaultFontCharHeight() { return QFontInfo(QApplication::font()).pixelSize(); }

void TVXForm::showEvent(QShowEvent* event) {
  // QDialog::showEvent may position the dialog, so its final size has to be set first.
  ApplyDesignScaling();
  AddLinuxFacilityNames(this);
  QDialog::showEvent(event);
}

void AddLinuxFacilityNames(QWidget* form) {
  const auto named = [](const QString& text) {
    return QString::fromStdString(WithLinuxFacilityNames(text.toStdString()));
  };
  const auto relabel = [&named](const QString& text, const auto& set) {
    if (text.isEmpty()) return;
    const QString shown = named(text);
    // This runs at every show, so setting only changed captions spares the other controls a layout
    // update.
    if (shown != text) set(shown);
  };
  relabel(form->windowTitle(), [form](const QString& t) { form->setWindowTitle(t); });
  for (QLabel* l : form->findChildren<QLabel*>()) relabel(l->text(), [l](const QString& t) { l->setText(t); });
  for (QAbstractButton* b : form->findChildren<QAbstractButton*>())
    relabel(b->text(), [b](const QString& t) { b->setText(t); });
  for (QGroupBox* g : form->findChildren<QGroupBox*>()) relabel(g->title(), [g](const QString& t) { g->setTitle(t); });
  for (QTabWidget* tabs : form->findChildren<QTabWidget*>())
    for (int i = 0; i < tabs->count(); ++i)
      relabel(tabs->tabText(i), [tabs, i](const QString& t) { tabs->setTabText(i, t); });
}

void ApplyHintWindowFont() {
  if (ActiveLanguageCode != 10) return;
  QFont f(JapaneseFontPresent ? QString::fromUtf8(kJapaneseFaceUtf8) : QStringLiteral("System"));
  f.setPointSize(9);
  f.setBold(false);
  f.setItalic(false);
  f.setUnderline(false);
  f.setStrikeOut(false);
  QToolTip::setFont(f);
}

namespace {

// Without the 3-D look (the "Dialogs use Ctl3D Effects" preference off) the
// form's panels, lists and group boxes are drawn with a plain line instead
// of a bevel.
void DropThreeDLook(QWidget* form) {
  for (QFrame* f : form->findChildren<QFrame*>()) {
    const QFrame::Shape shape = f->frameShape();
    // QLabel is a QFrame too, so labels pass here; line shapes such as HLine keep their shape and
    // lose only the shadow.
    if (shape == QFrame::StyledPanel || shape == QFrame::Panel || shape == QFrame::WinPanel) f->setFrameShape(QFrame::Box);
    if (f->frameShadow() != QFrame::Plain) f->setFrameShadow(QFrame::Plain);
  }
  // QGroupBox does not derive from QFrame and needs its own pass.
  for (QGroupBox* g : form->findChildren<QGroupBox*>()) {
    g->setFlat(true);
    g->setStyleSheet(QStringLiteral("QGroupBox { border: 1px solid palette(dark); margin-top: 0.5em; }"
                                    "QGroupBox::title { subcontrol-origin: margin; left: 6px; padding: 0 2px; }"));
  }
}

}  // namespace

void TVXForm::ApplyDesignScaling() {
  if (scalingApplied_) return;
  // Set before any work: a form can be shown many times, and a second run would scale the scaled
  // geometry again.
  scalingApplied_ = true;
  if (!Use3DControls) DropThreeDLook(this);
  QFont f = font();
  // Measured before a Japanese font can replace f, because the layout was drawn for the old one.
  const int designed = std::abs(FontPixelHeight(f));

  if (ActiveLanguageCode == 10 && this != MainFormWidget()) {
    f = QFont(JapaneseFontPresent ? QString::fromUtf8(kJapaneseFaceUtf8) : QStringLiteral("System"));
    f.setPointSize(9);
    f.setBold(false);
    f.setItalic(false);
    f.setUnderline(false);
    f.setStrikeOut(false);
  }
  // Cyrillic and other scripts need no character set of their own: texts are Unicode.

  const int actual = DefaultFontCharHeight();
  int m = 0, d = 0;
  // scaled_ holds back only the resizing; the font chosen above is still set. ScaleBy has to run
  // before setFont, as it compares child fonts with the form's old size. When scaling applies, the
  // pixel size replaces the 9 points.
  if (!scaled_ && FormScaleFactor(designed, actual, m, d)) {
    ScaleBy(m, d);
    f.setPixelSize(actual);
  }
  setFont(f);
}

void TVXForm::ScaleBy(int m, int d) {
  if (m <= 0 || d <= 0) return;
  const int formPixels = FontPixelHeight(font());
  for (QWidget* w : findChildren<QWidget*>()) {
    // Child windows are placed in screen coordinates, not inside this form.
    if (w->isWindow()) continue;
    QRect g = w->geometry();
    w->setGeometry(MulDivRound(g.x(), m, d), MulDivRound(g.y(), m, d), MulDivRound(g.width(), m, d),
                   MulDivRound(g.height(), m, d));
    if (w->testAttribute(Qt::WA_SetFont)) {
      QFont cf = w->font();
      // A size equal to the form's may be inherited, with only the weight set on the child, for
      // example. Setting it here would pin it and stop it following the form's new font.
      if (cf.pixelSize() > 0 && cf.pixelSize() != formPixels) {
        cf.setPixelSize(MulDivRound(cf.pixelSize(), m, d));
        w->setFont(cf);
      }
    }
  }
  const QSize scaled(MulDivRound(width(), m, d), MulDivRound(height(), m, d));
  // A form of fixed size keeps it fixed at the new size (resize alone is held by the limits).
  if (minimumSize() == maximumSize())
    setFixedSize(scaled);
  else
    resize(scaled);
}

void SetMainFormWidget(QWidget* mainForm) { g_mainForm = mainForm; }
QWidget* MainFormWidget() { return g_mainForm.data(); }

void TranslateOKCancelHelp(QWidget* form) {
  if (!TranslateStandardButtons) return;
  SetCaptionByTag(form, 1, PS(270));
  SetCaptionByTag(form, 2, PS(271));
  SetCaptionByTag(form, 3, PS(272));
}

QString DesignedText(int id, const char* english) {
  std::string text;
  // Lookup serves only as a test that the module holds the id; its text is discarded and PS
  // supplies the one shown.
  if (LanguageDLL && (LanguageDLL->Lookup(static_cast<uint16_t>(id), text) || CatalogueHasId(static_cast<uint16_t>(id))))
    return QString::fromStdString(PS(id));
  return QString::fromUtf8(english);
}

QString LanguageCaption(int id, const char* english) {
  // Unlike DesignedText, this does not test whether the id is known.
  if (LanguageDLL) return QString::fromStdString(PS(id));
  return QString::fromUtf8(english);
}

void CatalogueHint(QWidget* w, int id, bool formatted) {
  if (w && (CatalogueHasId(static_cast<uint16_t>(id)) || LanguageDLL))
    w->setToolTip(QString::fromStdString(formatted ? PSHint(id) : PS(id)));
}

void SetJapaneseFontName(QWidget* /*window*/) {
  JapaneseFontName = kJapaneseFaceSjis;
  JapaneseFontPresent = true;
}

std::string GetJapaneseFontName() { return JapaneseFontName; }

QString JapaneseFontFamily() { return QString::fromUtf8(kJapaneseFaceUtf8); }

QFont JapaneseInterfaceFont(int points) {
  TLogFontRec face{};
  // The record is zeroed and one byte is held back, so a long name still ends in a null. Height
  // and weight stay 0, which FontFromLogFont reads as "not given".
  std::memcpy(face.lfFaceName, JapaneseFontName.data(), std::min(JapaneseFontName.size(), sizeof face.lfFaceName - 1));
  QFont f = JapaneseFontName.empty() ? QFont(JapaneseFontFamily()) : FontFromLogFont(face);
  f.setPointSize(points);
  f.setBold(false);
  f.setItalic(false);
  return f;
}

QFont FontFromLogFont(const TLogFontRec& lf) {
  char face[33] = {};
  std::memcpy(face, lf.lfFaceName, sizeof lf.lfFaceName);
  // The Shift-JIS face needs an exact byte match, since decoding those bytes in the locale's
  // encoding would not give the family name Qt knows.
  QString family = std::strcmp(face, kJapaneseFaceSjis) == 0 ? QString::fromUtf8(kJapaneseFaceUtf8)
                                                              : QString::fromLocal8Bit(face);
  QFont f(family);
  // The sign is dropped, so -16 and 16 both give 16 pixels; 0 leaves Qt's default size.
  if (lf.lfHeight != 0) f.setPixelSize(std::abs(lf.lfHeight));
  // Zero or less leaves the default weight; the clamp keeps the rest within the 1 to 1000 that Qt
  // accepts.
  if (lf.lfWeight > 0) f.setWeight(static_cast<QFont::Weight>(std::clamp(lf.lfWeight, 1, 1000)));
  f.setItalic(lf.lfItalic != 0);
  f.setUnderline(lf.lfUnderline != 0);
  f.setStrikeOut(lf.lfStrikeOut != 0);
  return f;
}

void LogFontFromFont(const QFont& qf, TLogFontRec& lf) {
  // A negative height means character height in the LOGFONT convention, as opposed to cell height.
  lf.lfHeight = -FontPixelHeight(qf);
  lf.lfWeight = static_cast<int32_t>(qf.weight());
  lf.lfItalic = qf.italic() ? 1 : 0;
  lf.lfUnderline = qf.underline() ? 1 : 0;
  lf.lfStrikeOut = qf.strikeOut() ? 1 : 0;
  QByteArray face = qf.family().toLocal8Bit().left(31);
  std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
  std::memcpy(lf.lfFaceName, face.constData(), static_cast<size_t>(face.size()));
}

bool ChooseFontDialog(TLogFontRec& font, bool noSize) {
  // This default stays in the record even when the dialog is cancelled; nothing else is changed
  // then.
  if (font.lfFaceName[0] == 0) std::strcpy(font.lfFaceName, "Times New Roman");
  QFontDialog dlg(FontFromLogFont(font), QApplication::activeWindow());
  dlg.setOption(QFontDialog::DontUseNativeDialog, true);
  if (RunModal(&dlg) != QDialog::Accepted) return false;
  // Saved first, because LogFontFromFont overwrites the height.
  const int32_t height = font.lfHeight;
  LogFontFromFont(dlg.selectedFont(), font);
  if (noSize) font.lfHeight = height;
  return true;
}

}  // namespace vx

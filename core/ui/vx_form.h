#pragma once
// TVXForm, the base of the program's windows and dialogs: the user-interface
// font of the chosen language, rescaling of forms designed for another system
// font size, the flat look when the 3-D look is switched off, and the
// program's own look of track bars (TVXTrackBar children).
//
// Forms are laid out with fixed geometry in designed pixels. The font rules
// run once, when the form is first shown (or on ApplyDesignScaling), after the
// form and its descendants have created their controls.
#include <QDialog>
#include <string>

#include "core/log_font.h"

namespace vx {

class TVXForm : public QDialog {
  Q_OBJECT
 public:
  explicit TVXForm(QWidget* owner = nullptr);

  // Framework scaling: forms with it on are left alone by the font rules.
  bool Scaled() const { return scaled_; }
  void SetScaled(bool on) { scaled_ = on; }

  // Runs the language font and rescaling rules once; later calls do nothing.
  void ApplyDesignScaling();
  bool DesignScalingApplied() const { return scalingApplied_; }

  // Scales the client size, every child's geometry and every child font set
  // on its own by m / d (rounded to nearest).
  void ScaleBy(int m, int d);

  // The character height of the default font in pixels (what a form designed
  // at that height needs no rescaling for).
  static int DefaultFontCharHeight();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool scaled_ = false;
  bool scalingApplied_ = false;
};

// The scale factor m / d of a form designed at character height `designed`
// shown where the default font measures `actual`; false when it is left as is.
bool FormScaleFactor(int designed, int actual, int& m, int& d);

// The main window registers itself: it keeps its own font, and message boxes
// that belong to the top child window are owned by it.
void SetMainFormWidget(QWidget* mainForm);
QWidget* MainFormWidget();

// The program's hints: under the Japanese interface (language 10) they are
// drawn in the Japanese face at 9 points, plain; other languages keep the
// system's hint font.
void ApplyHintWindowFont();

// Captions tag 1, 2 and 3 with "OK", "Cancel" and "Help" from the catalogue
// when TranslateStandardButtons is on.
void TranslateOKCancelHelp(QWidget* form);

// A control's designed English text, or the text of its message id when a
// language module is loaded and it or the program's catalogue holds that id.
QString DesignedText(int id, const char* english);
// The text of message id while a language module is loaded, else the English.
QString LanguageCaption(int id, const char* english);
// Message id's hint (formatted) or text as w's tooltip, when the catalogue or a
// loaded language module holds it.
void CatalogueHint(QWidget* w, int id, bool formatted = true);

// Stores the Japanese face and marks it present (the main window at start-up).
void SetJapaneseFontName(QWidget* window);
// The Japanese face as its Shift-JIS bytes.
std::string GetJapaneseFontName();
// The Japanese face as a font family name.
QString JapaneseFontFamily();
// The Japanese interface font, regular, at the size in points.
QFont JapaneseInterfaceFont(int points);

// Runs the font dialog on a font description; an empty face starts as
// "Times New Roman". With noSize the height stays as it was. True when the
// user chose a font, which is then in the record.
bool ChooseFontDialog(TLogFontRec& font, bool noSize);

// Conversions between a font description and a Qt font.
QFont FontFromLogFont(const TLogFontRec& font);
void LogFontFromFont(const QFont& qfont, TLogFontRec& font);

}  // namespace vx

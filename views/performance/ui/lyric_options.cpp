/*
 * Edits the colours, font and switches that lyrics windows draw with, writing to the settings as
 * the user works. A change in a colour list or a preset button leads to UpdateColors(), which
 * copies the lists into Ini and notifies the main window; the font buttons change the font
 * settings, have the shared font rebuilt and save at once. The filling_ flag keeps list changes
 * made by code from triggering UpdateColors() halfway. FrameCreate() records the list positions
 * that CancelRoutine() goes back to, and the dialog saves the settings on OK.
 */
#include "views/performance/ui/lyric_options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstring>

#include "core/language_setting.h"
#include "core/ui/dialog_buttons.h"
#include "core/message_catalogue.h"
#include "core/window_handles.h"
#include "platform/messages.h"
#include "settings/ini_settings.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "views/performance/ui/lyrics_window.h"

namespace vx {

// Colours carry red in the low byte, so 0x000080 is Maroon and 0x800000 Navy. A position here is
// also a combo index and a Preset() argument, so reordering the rows would change the presets. Two
// colours occur twice: 0xC0C0C0 at 8 and 15, 0x808080 at 7 and 16.
const std::array<TLyricColorEntry, 18> kLyricColors = {{
    {1303, "Black", 0x000000},   {1304, "Maroon", 0x000080}, {1305, "Green", 0x008000},
    {1306, "Olive", 0x008080},   {1307, "Navy", 0x800000},   {1308, "Purple", 0x800080},
    {1309, "Teal", 0x808000},    {1310, "Gray", 0x808080},   {1311, "Silver", 0xC0C0C0},
    {1312, "Red", 0x0000FF},     {1313, "Lime", 0x00FF00},   {1314, "Yellow", 0x00FFFF},
    {1315, "Blue", 0xFF0000},    {1316, "Fuchsia", 0xFF00FF}, {1317, "Aqua", 0xFFFF00},
    {1318, "Light Gray", 0xC0C0C0}, {1319, "Dark Gray", 0x808080}, {1320, "White", 0xFFFFFF},
}};

// The loop runs on after a match, which is what makes the last one win: 0xC0C0C0 matches at 8 and
// again at 15, so a stored Silver is shown as Light Gray.
int ColorToComboIndex(int32_t color) {
  int found = -1;
  for (int i = 0; i < static_cast<int>(kLyricColors.size()); ++i)
    if (kLyricColors[i].Color == color) found = i;
  return found;
}

// Changes the settings alone; the font in use stays until TLyricsWindow::RecreateLyricFont() is
// called.
void DefaultLyricFont() {
  LyricFontName = "Liberation Serif";
  Ini.LyricFontHeight = -31;
  Ini.LyricFontWeight = 700;
  Ini.LyricFontItalic = 0;
  Ini.LyricFontCharSet = LanguageCode == 18 ? 204 : 0;
  // A Japanese interface takes its own face at the window's default size.
  if (LanguageCode == 10) {
    LyricFontName = JapaneseUIFontFace.substr(0, 31);
    // TLyricsWindow::LyricFont() reads a zero height as 31 pixels and a zero weight as normal, so
    // this face is not bold.
    Ini.LyricFontHeight = 0;
    Ini.LyricFontWeight = 0;
    Ini.LyricFontCharSet = 128;
  }
}

namespace {

QString Text(int id, const char* english) { return DesignedText(id, english); }

void TellLyricsWindows() {
  if (MainWindowHandle != NullWindow) SendMessage(MainWindowHandle, WM_USER + 10, 1, 0);
}

}  // namespace

TLyricOptionsFrame::TLyricOptionsFrame(QWidget* parent) : QFrame(parent) {
  setObjectName("LyricOptionsFrame1");
  setProperty("helpContext", kLyricOptionsHelpContext);
  if (LanguageCode == 10) {
    QFont japanese(QString::fromStdString(JapaneseUIFontFace.substr(0, 31)));
    japanese.setPointSize(9);
    setFont(japanese);
  }
  auto* grid = new QGridLayout(this);
  auto combo = [this](const char* name) {
    auto* c = new QComboBox(this);
    c->setObjectName(name);
    for (const TLyricColorEntry& e : kLyricColors) c->addItem(Text(e.Id, e.Name));
    return c;
  };
  TextColorStat = new QLabel(Text(1324, "Text Color:"), this);
  HighlightColorStat = new QLabel(Text(1325, "Highlight Color:"), this);
  BackgroundColorStat = new QLabel(Text(1302, "Background Color:"), this);
  TextCombo = combo("TextCombo");
  HighlightCombo = combo("HighlightCombo");
  BackgroundCombo = combo("BackgroundCombo");
  grid->addWidget(TextColorStat, 0, 0);
  grid->addWidget(TextCombo, 0, 1);
  grid->addWidget(HighlightColorStat, 1, 0);
  grid->addWidget(HighlightCombo, 1, 1);
  grid->addWidget(BackgroundColorStat, 2, 0);
  grid->addWidget(BackgroundCombo, 2, 1);
  auto button = [this](const char* name, int id, const char* english) {
    auto* b = new QPushButton(Text(id, english), this);
    b->setObjectName(name);
    // Push buttons in a QDialog are auto-default from the start; without this, Enter could press a
    // preset or font button.
    b->setAutoDefault(false);
    return b;
  };
  pDefault = button("pDefault", 1301, "&Default");
  YellowonRed = button("YellowonRed", 1326, "&Yellow on Red");
  BlackonGray = button("BlackonGray", 1327, "&Black on Gray");
  BlackonTeal = button("BlackonTeal", 1328, "Black on &Teal");
  ChooseFont = button("ChooseFont", 1329, "Choose &Font...");
  UseDefaultFont = button("UseDefaultFont", 1330, "Use &Default Font");
  grid->addWidget(pDefault, 0, 2);
  grid->addWidget(YellowonRed, 1, 2);
  grid->addWidget(BlackonGray, 2, 2);
  grid->addWidget(BlackonTeal, 3, 2);
  grid->addWidget(ChooseFont, 4, 0);
  grid->addWidget(UseDefaultFont, 4, 1);
  ChordCheckBox = new QCheckBox(Text(1337, "Display &Chord Symbols"), this);
  ChordCheckBox->setObjectName("ChordCheckBox");
  ScrollCheckBox = new QCheckBox(Text(2372, "&Lyrics scroll before bottom line"), this);
  ScrollCheckBox->setObjectName("ScrollCheckBox");
  grid->addWidget(ChordCheckBox, 5, 0, 1, 3);
  grid->addWidget(ScrollCheckBox, 6, 0, 1, 3);
  for (QWidget* w : {static_cast<QWidget*>(TextColorStat), static_cast<QWidget*>(HighlightColorStat),
                     static_cast<QWidget*>(BackgroundColorStat), static_cast<QWidget*>(TextCombo),
                     static_cast<QWidget*>(HighlightCombo), static_cast<QWidget*>(BackgroundCombo)})
    w->setToolTip(QString::fromStdString(PSHint(4586)));
  for (QPushButton* b : {pDefault, YellowonRed, BlackonGray, BlackonTeal})
    b->setToolTip(QString::fromStdString(PSHint(4587)));
  ChooseFont->setToolTip(QString::fromStdString(PSHint(4588)));
  UseDefaultFont->setToolTip(QString::fromStdString(PSHint(4589)));
  ChordCheckBox->setToolTip(QString::fromStdString(PSHint(4590)));
  ScrollCheckBox->setToolTip(QString::fromStdString(PSHint(4591)));

  for (QComboBox* c : {TextCombo, HighlightCombo, BackgroundCombo})
    connect(c, &QComboBox::currentIndexChanged, this, [this] {
      if (!filling_) UpdateColors();
    });
  // The arguments are text, background, highlight, unlike the order of the lists on screen: 0, 17,
  // 12 is black on white with a blue highlight; 11, 9, 0 below is yellow on red with a black one.
  connect(pDefault, &QPushButton::clicked, this, [this] { Preset(0, 17, 12); });
  connect(YellowonRed, &QPushButton::clicked, this, [this] { Preset(11, 9, 0); });
  connect(BlackonGray, &QPushButton::clicked, this, [this] { Preset(0, 15, 9); });
  connect(BlackonTeal, &QPushButton::clicked, this, [this] { Preset(0, 6, 9); });
  connect(ChooseFont, &QPushButton::clicked, this, [this] { ChooseLyricFont(); });
  connect(UseDefaultFont, &QPushButton::clicked, this, [this] { UseDefaultLyricFont(); });
  FrameCreate();
}

void TLyricOptionsFrame::FrameCreate() {
  // A newly filled list stands at entry 0, Black. Without the flag, a change of the first list
  // would run UpdateColors() and store that Black over the highlight and background colours before
  // they are read.
  filling_ = true;
  TextCombo->setCurrentIndex(ColorToComboIndex(Ini.LyricTextColor));
  HighlightCombo->setCurrentIndex(ColorToComboIndex(Ini.LyricHighlightColor));
  BackgroundCombo->setCurrentIndex(ColorToComboIndex(Ini.LyricBackgroundColor));
  filling_ = false;
  OldTextSetting = TextCombo->currentIndex();
  OldHighlightSetting = HighlightCombo->currentIndex();
  OldBackgroundSetting = BackgroundCombo->currentIndex();
  ChordCheckBox->setChecked(MainOptions.GetBool(MainOpt::ShowChordsInLyricsWindow));
  ScrollCheckBox->setChecked(MainOptions.GetBool(MainOpt::LyricsScrollByPage));
}

void TLyricOptionsFrame::UpdateColors() {
  const int32_t oldBackground = Ini.LyricBackgroundColor;
  // A list without a selection has index -1 and leaves its setting alone, so a colour outside the
  // table is not overwritten.
  auto apply = [](QComboBox* c, int32_t& color) {
    const int i = c->currentIndex();
    if (i >= 0 && i < static_cast<int>(kLyricColors.size())) color = kLyricColors[i].Color;
  };
  apply(TextCombo, Ini.LyricTextColor);
  apply(HighlightCombo, Ini.LyricHighlightColor);
  apply(BackgroundCombo, Ini.LyricBackgroundColor);
  // The window the dialog was opened from is repainted directly on a new background; LyricsWindow
  // is null where the frame has no such owner.
  if (Ini.LyricBackgroundColor != oldBackground && LyricsWindow) LyricsWindow->update();
  // The check boxes have no handler of their own; their state is stored by whichever call of
  // UpdateColors() comes next.
  MainOptions.SetBool(MainOpt::ShowChordsInLyricsWindow, ChordCheckBox->isChecked());
  MainOptions.SetBool(MainOpt::LyricsScrollByPage, ScrollCheckBox->isChecked());
  TellLyricsWindows();
}

// Puts the lists back with the flag set, so the colours return in one UpdateColors() call instead
// of passing through mixtures of old and new.
void TLyricOptionsFrame::CancelRoutine() {
  filling_ = true;
  TextCombo->setCurrentIndex(OldTextSetting);
  BackgroundCombo->setCurrentIndex(OldBackgroundSetting);
  HighlightCombo->setCurrentIndex(OldHighlightSetting);
  filling_ = false;
  UpdateColors();
}

void TLyricOptionsFrame::Preset(int text, int background, int highlight) {
  filling_ = true;
  TextCombo->setCurrentIndex(text);
  BackgroundCombo->setCurrentIndex(background);
  HighlightCombo->setCurrentIndex(highlight);
  filling_ = false;
  UpdateColors();
}

void TLyricOptionsFrame::ChooseLyricFont() {
  TLogFontRec lf{};
  lf.lfHeight = Ini.LyricFontHeight;
  lf.lfWeight = Ini.LyricFontWeight;
  lf.lfItalic = Ini.LyricFontItalic;
  lf.lfCharSet = Ini.LyricFontCharSet;
  // The record starts zeroed and the copy stops one short of the field, so the name stays
  // terminated even when it is cut.
  std::strncpy(lf.lfFaceName, LyricFontName.c_str(), sizeof lf.lfFaceName - 1);
  if (!ChooseFontDialog(lf, false)) return;
  // The length is bounded by strnlen in case the returned name fills the whole field without a
  // terminator.
  LyricFontName = std::string(lf.lfFaceName, strnlen(lf.lfFaceName, sizeof lf.lfFaceName));
  Ini.LyricFontHeight = lf.lfHeight;
  Ini.LyricFontWeight = lf.lfWeight;
  Ini.LyricFontItalic = lf.lfItalic;
  Ini.LyricFontCharSet = lf.lfCharSet;
  // Comes after the settings, because the new font is built from them. Saving follows at once,
  // which is why Cancel does not undo a font.
  TLyricsWindow::RecreateLyricFont();
  TellLyricsWindows();
  WriteIniSettings();
}

void TLyricOptionsFrame::UseDefaultLyricFont() {
  DefaultLyricFont();
  TLyricsWindow::RecreateLyricFont();
  TellLyricsWindows();
  WriteIniSettings();
}

TLyricOptionsDialog::TLyricOptionsDialog(QWidget* owner) : TVXForm(owner) {
  setObjectName("LYRICOPTIONS");
  setProperty("helpContext", kLyricOptionsHelpContext);
  setWindowTitle(Text(1335, "Lyric Window Options"));
  auto* v = new QVBoxLayout(this);
  LyricOptionsFrame1 = new TLyricOptionsFrame(this);
  // Null when the owner is some other widget; UpdateColors() tests for that.
  LyricOptionsFrame1->LyricsWindow = qobject_cast<TLyricsWindow*>(owner);
  v->addWidget(LyricOptionsFrame1);
  auto* row = new QHBoxLayout;
  OK = new QPushButton(tr("OK"), this);
  OK->setObjectName("OK");
  Cancel = new QPushButton(tr("Cancel"), this);
  Cancel->setObjectName("Cancel");
  Help = new QPushButton(tr("Help"), this);
  Help->setObjectName("Help");
  OK->setProperty("tag", 1);
  Cancel->setProperty("tag", 2);
  Help->setProperty("tag", 3);
  row->addStretch(1);
  row->addWidget(OK);
  row->addWidget(Cancel);
  row->addWidget(Help);
  v->addLayout(row);
  TranslateOKCancelHelp(this);
  connect(OK, &QPushButton::clicked, this, [this] {
    // Picks up check boxes changed since the last colour change, so it has to run before the
    // settings are saved.
    LyricOptionsFrame1->UpdateColors();
    WriteIniSettings();
    accept();
  });
  connect(Cancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(Help, &QPushButton::clicked, this, [this] { ShowNoHelp(this); });
}

// Restoring the colours here, not in the button's handler, covers whatever other route ends in
// reject().
void TLyricOptionsDialog::reject() {
  LyricOptionsFrame1->CancelRoutine();
  TVXForm::reject();
}

}  // namespace vx

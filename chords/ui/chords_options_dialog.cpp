/*
 * Holds the chord sheet's font handling and the dialog for its window options. The font lives in
 * MainOptions as a choice number plus a font record; the functions here rebuild that record from
 * the choice or from a font dialog, then notify the main window and save the settings. In the
 * options dialog, font and section check box changes take effect at once, while the numbers and
 * the auto-interpret choice are stored in done() after OK.
 */
#include "chords/ui/chords_options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/modal_run.h"
#include "core/window_handles.h"
#include "settings/config_file.h"
#include "settings/ini_settings.h"
#include "settings/main_options.h"

namespace vx {

namespace {

// Clears the whole field and copies at most one byte less than its size, so the name always ends
// in a zero byte; a longer name is cut.
void StoreFace(TLogFontRec& f, const std::string& face) {
  std::memset(f.lfFaceName, 0, sizeof f.lfFaceName);
  std::memcpy(f.lfFaceName, face.data(), std::min<size_t>(face.size(), sizeof f.lfFaceName - 1));
}

// Must be called after the new record is in MainOptions, since it writes the settings files
// straight away. A later Cancel in the options dialog does not take a font change back.
void FontChanged() {
  if (MainWindowHandle != NullWindow) PostMessage(MainWindowHandle, WM_USER + 10, 1, 0);
  WriteIniSettings();
  WriteConfigFile();
}

}  // namespace

// Choices 0 to 2 match the first three items of FontCombo. Another value means the custom font,
// whose name is read from the stored record; strnlen stops at the field's end if no zero byte is
// found.
std::string ChordFontFaceName(uint8_t choice) {
  switch (choice) {
    case 0: return "Comic Sans MS";
    case 1: return "KV Text";
    case 2: return "Arial";
    default: {
      const TLogFontRec f = MainOptions.GetLogFont(MainOpt::ChordsLogFont);
      return std::string(f.lfFaceName, strnlen(f.lfFaceName, sizeof f.lfFaceName));
    }
  }
}

void ApplyChordFontChoice() {
  // Starts from the stored record, so the font height survives a change of typeface while the
  // style fields are reset. For a custom choice, ChordFontFaceName returns the name already in
  // this record, and the face stays the same.
  TLogFontRec f = MainOptions.GetLogFont(MainOpt::ChordsLogFont);
  f.lfQuality = 4;  // antialiased
  f.lfOutPrecision = 0;
  f.lfClipPrecision = 0;
  f.lfPitchAndFamily = 2;  // variable pitch
  f.lfEscapement = f.lfOrientation = 0;
  f.lfWeight = 700;
  f.lfItalic = f.lfUnderline = f.lfStrikeOut = 0;
  f.lfCharSet = 0;
  StoreFace(f, ChordFontFaceName(MainOptions.GetByte(MainOpt::ChordsFontChoice)));
  MainOptions.SetLogFont(MainOpt::ChordsLogFont, f);
  FontChanged();
}

// Converts the stored record to a QFont, lets the user change it and converts the answer back.
// Cancel returns false before anything is stored.
bool ChooseChordFont(QWidget* owner) {
  (void)owner;
  TLogFontRec f = MainOptions.GetLogFont(MainOpt::ChordsLogFont);
  QFont initial(QString::fromLatin1(f.lfFaceName, static_cast<int>(strnlen(f.lfFaceName, sizeof f.lfFaceName))));
  // The sign of lfHeight only tells how the height is measured, so its absolute value serves as
  // the pixel size: -16 opens the dialog at 16 pixels. A height of 0 keeps Qt's default size.
  if (f.lfHeight != 0) initial.setPixelSize(std::abs(f.lfHeight));
  // QFont is given only bold or not bold, so a weight of 600 comes back as 700 and a weight of 500
  // as 400.
  initial.setBold(f.lfWeight >= 600);
  initial.setItalic(f.lfItalic != 0);
  initial.setUnderline(f.lfUnderline != 0);
  initial.setStrikeOut(f.lfStrikeOut != 0);
  QFontDialog dialog(initial, nullptr);
  dialog.setObjectName(QStringLiteral("ChordFontDialog"));
  if (RunModal(&dialog) != QDialog::Accepted) return false;
  const QFont chosen = dialog.selectedFont();
  StoreFace(f, chosen.family().toLatin1().toStdString());
  // A QFont sized in points reports a pixel size of -1, and the points are then converted at 96
  // dots per inch: 12 points give 12 * 96 / 72 = 16, stored as -16. If neither size is set, the
  // old height stays.
  if (chosen.pixelSize() > 0) f.lfHeight = -chosen.pixelSize();
  else if (chosen.pointSize() > 0) f.lfHeight = -std::max(1, chosen.pointSize() * 96 / 72);
  f.lfWeight = chosen.bold() ? 700 : 400;
  f.lfItalic = chosen.italic() ? 1 : 0;
  f.lfUnderline = chosen.underline() ? 1 : 0;
  f.lfStrikeOut = chosen.strikeOut() ? 1 : 0;
  MainOptions.SetLogFont(MainOpt::ChordsLogFont, f);
  FontChanged();
  return true;
}

TChordsWinOptDlg::TChordsWinOptDlg(QWidget* owner) : TVXForm(owner) {
  setObjectName(QStringLiteral("ChordsWinOptDlg"));
  setWindowTitle(QString::fromStdString(PS(2009)));
  auto* grid = new QGridLayout(this);
  BarsPerLineLabel = new QLabel(DesignedText(2006, "&Bars Per Line:"), this);
  BarsPerLineEdit = new QLineEdit(this);
  BarsPerLineEdit->setObjectName(QStringLiteral("BarsPerLineEdit"));
  BarsPerLineLabel->setBuddy(BarsPerLineEdit);
  LinesPerScreenLabel = new QLabel(DesignedText(2007, "Visible &Lines Per Screen:"), this);
  LinesPerScreenEdit = new QLineEdit(this);
  LinesPerScreenEdit->setObjectName(QStringLiteral("LinesPerScreenEdit"));
  LinesPerScreenLabel->setBuddy(LinesPerScreenEdit);
  FontCombo = new QComboBox(this);
  FontCombo->setObjectName(QStringLiteral("FontCombo"));
  // The order must match the cases in ChordFontFaceName; index 3 is the custom font, which the
  // handlers below test for by number.
  FontCombo->addItems({QStringLiteral("Comic Sans MS"), QStringLiteral("KV Text"), QStringLiteral("Arial"),
                       QString::fromStdString(PS(5953))});
  ChooseFont = new QPushButton(DesignedText(2008, "Choose &Font..."), this);
  ChooseFont->setObjectName(QStringLiteral("ChooseFont"));
  GroupBox1 = new QGroupBox(DesignedText(2010, "Auto Interpret Chords (if loading a file with no chords)"), this);
  AutoInterpretCombo = new QComboBox(GroupBox1);
  AutoInterpretCombo->setObjectName(QStringLiteral("AutoInterpretCombo"));
  AutoInterpretCombo->addItems({QString::fromStdString(PS(2011)), QString::fromStdString(PS(2012)),
                                QString::fromStdString(PS(2013))});
  (new QVBoxLayout(GroupBox1))->addWidget(AutoInterpretCombo);
  CheckBox1 = new QCheckBox(DesignedText(3987, "&New line for every section (part marker)"), this);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  Label1 = new QLabel(DesignedText(3988, "E&xtra space between sections (pixels):"), this);
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Label1->setBuddy(Edit1);
  ScrollAheadCheckbox = new QCheckBox(tr("&Scroll Ahead Enabled"), this);
  ScrollAheadCheckbox->setVisible(false);
  ScrollAheadCheckbox->setEnabled(false);
  OK = new QPushButton(tr("OK"), this);
  OK->setObjectName(QStringLiteral("OK"));
  OK->setDefault(true);
  SetTag(OK, 1);
  Cancel = new QPushButton(tr("Cancel"), this);
  Cancel->setObjectName(QStringLiteral("Cancel"));
  SetTag(Cancel, 2);
  Help = new QPushButton(tr("Help"), this);
  Help->setObjectName(QStringLiteral("Help"));
  SetTag(Help, 3);
  TranslateOKCancelHelp(this);
  setProperty("helpContext", 49356);
  grid->addWidget(BarsPerLineLabel, 0, 0);
  grid->addWidget(BarsPerLineEdit, 0, 1);
  grid->addWidget(LinesPerScreenLabel, 1, 0);
  grid->addWidget(LinesPerScreenEdit, 1, 1);
  grid->addWidget(FontCombo, 2, 0);
  grid->addWidget(ChooseFont, 2, 1);
  grid->addWidget(GroupBox1, 3, 0, 1, 2);
  grid->addWidget(CheckBox1, 4, 0, 1, 2);
  grid->addWidget(Label1, 5, 0);
  grid->addWidget(Edit1, 5, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(OK);
  buttons->addWidget(Cancel);
  buttons->addWidget(Help);
  grid->addLayout(buttons, 6, 0, 1, 2);

  const auto hint = [](int id, std::initializer_list<QWidget*> controls) {
    for (QWidget* w : controls) w->setToolTip(QString::fromStdString(PSHint(id)));
  };
  hint(4314, {BarsPerLineLabel, BarsPerLineEdit});
  hint(4315, {LinesPerScreenLabel, LinesPerScreenEdit});
  hint(4316, {ChooseFont});
  hint(4317, {CheckBox1});
  hint(4318, {Label1, Edit1});
  hint(4319, {GroupBox1});
  hint(4320, {AutoInterpretCombo});

  // Opening: the stored settings; a choice past the list reads as Custom.
  BarsPerLineEdit->setText(QString::number(MainOptions.GetInt32(MainOpt::ChordsBarsPerLine)));
  LinesPerScreenEdit->setText(QString::number(MainOptions.GetInt32(MainOpt::ChordsLinesPerScreen)));
  AutoInterpretCombo->setCurrentIndex(std::min<int>(MainOptions.GetByte(MainOpt::AutoInterpretChords), 2));
  // A stored choice of 7, for example, becomes 3. The limited value is written back on opening, so
  // it stays even if the dialog is cancelled.
  const uint8_t choice = std::min<uint8_t>(MainOptions.GetByte(MainOpt::ChordsFontChoice), 3);
  MainOptions.SetByte(MainOpt::ChordsFontChoice, choice);
  FontCombo->setCurrentIndex(choice);
  Edit1->setText(QString::number(MainOptions.GetSmallInt(MainOpt::ChordsSectionSpace)));
  CheckBox1->setChecked(MainOptions.GetBool(MainOpt::ChordsNewLinePerSection));
  // The extra space applies between sections, so its edit is usable only while each section starts
  // a new line; the toggled handler below keeps this up to date.
  Label1->setEnabled(CheckBox1->isChecked());
  Edit1->setEnabled(CheckBox1->isChecked());

  connect(FontCombo, &QComboBox::activated, this, [this](int index) {
    // Stored before ApplyChordFontChoice runs, because that function reads the choice from
    // MainOptions and takes no argument.
    MainOptions.SetByte(MainOpt::ChordsFontChoice, static_cast<uint8_t>(index));
    if (index == 3) ChooseChordFont(this);
    else ApplyChordFontChoice();
  });
  connect(ChooseFont, &QPushButton::clicked, this, [this] {
    ChooseChordFont(this);
    MainOptions.SetByte(MainOpt::ChordsFontChoice, 3);
    // setCurrentIndex does not emit activated, so this does not run the FontCombo handler and open
    // a second font dialog.
    FontCombo->setCurrentIndex(3);
  });
  // The check box counts at once: a later Cancel keeps it.
  connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) {
    MainOptions.SetBool(MainOpt::ChordsNewLinePerSection, on);
    Label1->setEnabled(on);
    Edit1->setEnabled(on);
  });
  connect(OK, &QPushButton::clicked, this, &QDialog::accept);
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(Help, &QPushButton::clicked, this, [this] { ShowNoHelp(this); });
}

void TChordsWinOptDlg::done(int result) {
  if (result == QDialog::Accepted) {
    int32_t error = 0;
    const int32_t lines = GetEditInt(LinesPerScreenEdit, 2, 30, error, MainOptions.GetInt32(MainOpt::ChordsLinesPerScreen));
    if (error == 0) {
      MainOptions.SetInt32(MainOpt::ChordsLinesPerScreen, lines);
      const int32_t bars = GetEditInt(BarsPerLineEdit, 1, 8, error, MainOptions.GetInt32(MainOpt::ChordsBarsPerLine));
      if (error == 0) {
        MainOptions.SetInt32(MainOpt::ChordsBarsPerLine, bars);
        MainOptions.SetByte(MainOpt::AutoInterpretChords, static_cast<uint8_t>(AutoInterpretCombo->currentIndex()));
        const int32_t space = GetEditInt(Edit1, 0, 100, error, MainOptions.GetSmallInt(MainOpt::ChordsSectionSpace));
        // The value lies between 0 and 100 here, so the cast to 16 bits loses nothing.
        if (error == 0) MainOptions.SetSmallInt(MainOpt::ChordsSectionSpace, static_cast<int16_t>(space));
      }
    }
  }
  TVXForm::done(result);
}

// The result of RunModal is not needed, because done() and the handlers have stored the settings
// by the time it returns.
void RunChordsWinOptions(QWidget* owner) {
  TChordsWinOptDlg dialog(owner);
  RunModal(&dialog);
}

}  // namespace vx

/*
 * Lets the user edit the settings of a print run in two modal forms: the options themselves and
 * the left and right margins. The options form fills its controls from the shared globals
 * (PrintSet, NotationVars, MainOptions and the song texts), and ValidateDialog writes them back
 * there, so the print code finds its input in those globals and gets only a yes or no from
 * ShowPrintOptions. The print, preview and PDF buttons set the output target in PrintSet and then
 * accept, which leads to done(), where validation runs unless validated_ is already set. Controls
 * and reading code are tied together by numeric tags, so a tag must be changed in both places.
 */
#include "notation/windows/ui/print_options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/note_names.h"
#include "core/song_texts.h"
#include "core/text_helpers.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/file_dialogs.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "core/window_handles.h"
#include "notation/engine/notation_model.h"
#include "notation/engine/notation_settings.h"
#include "notation/engine/print_settings.h"
#include "platform/messages.h"
#include "settings/config_file.h"
#include "settings/main_options.h"
#include "settings/program_start.h"
#include "song/shared_globals.h"
#include "platform/static_init.h"

namespace vx {

// Button1Click gets its printer names through this variable, so assigning another function changes
// which queues it can find.
std::function<std::vector<std::string>()> ListPrinterNames = [] {
  std::vector<std::string> names;
  for (const QString& n : QPrinterInfo::availablePrinterNames()) names.push_back(n.toStdString());
  return names;
};
// Lives outside the dialog, so the printer name remembered by Button1Click survives the closing of
// the form, which is a local object in ShowPrintOptions.
VX_CONSTINIT TPrintOptionsDialogVars PrintOptionsDialogVars;

namespace {

QString Caption(int id) { return QString::fromStdString(PS(id)); }

// The PDF's file dialog is titled for what it does: the button's caption
// less its leading "OK - ".
std::string PdfSaveTitle() {
  std::string t = PS(5519);
  // The caption is cut only when the separator starts within the first five characters. With "OK -
  // Save" it starts at 2 and the title begins at 2 + 3 = 5, giving "Save"; a dash further along
  // belongs to the text and stays.
  const size_t dash = t.find(" - ");
  return dash != std::string::npos && dash <= 4 ? t.substr(dash + 3) : t;
}

// Bars are stored without this offset and shown with it: the constructor adds it to both bar
// fields and ValidateDialog subtracts it again.
int32_t BarOffset() { return MainOptions.GetSmallInt(MainOpt::BarNumberOffset); }

// The tag is what ValidateDialog later uses to find the edit, as most of these edits have no
// member pointer of their own.
QLineEdit* TaggedEdit(QWidget* owner, const char* name, int tag, int hintId) {
  auto* e = new QLineEdit(owner);
  e->setObjectName(name);
  SetTag(e, tag);
  e->setToolTip(QString::fromStdString(PSHint(hintId)));
  return e;
}

QCheckBox* TaggedCheck(QWidget* owner, const char* name, int tag, int captionId, int hintId, bool checked) {
  auto* c = new QCheckBox(Caption(captionId), owner);
  c->setObjectName(name);
  SetTag(c, tag);
  c->setToolTip(QString::fromStdString(PSHint(hintId)));
  c->setChecked(checked);
  return c;
}

// A tag or hint id of 0 means none and is left unset. Qt makes push buttons in a dialog
// auto-default, so that Enter presses the focused one; turning this off leaves Enter to the button
// marked as default.
QPushButton* Button(QWidget* owner, const char* name, const QString& text, int tag, int hintId) {
  auto* b = new QPushButton(text, owner);
  b->setObjectName(name);
  if (tag) SetTag(b, tag);
  if (hintId) b->setToolTip(QString::fromStdString(PSHint(hintId)));
  b->setAutoDefault(false);
  return b;
}

}  // namespace

// The help context is stored as a property on the owner, not on the button. Without withAction the
// button does nothing until the caller connects it.
QPushButton* MakeHelpButton(QWidget* owner, int helpContext, bool withAction) {
  QPushButton* b = Button(owner, "Help", Caption(272), 3, 0);
  owner->setProperty("helpContext", helpContext);
  if (withAction)
    QObject::connect(b, &QPushButton::clicked, owner, [owner] { ShowNoHelp(owner); });
  return b;
}

namespace {

// The song's file name without folder and extension, or "Untitled".
std::string SongBaseName() {
  // stem() drops only the last extension, so "Waltz.v2.abc" gives "Waltz.v2", to which
  // Button1Click adds ".pdf" as the proposed name.
  if (CurrentSongFile.empty()) return PS(2296);
  return std::filesystem::path(CurrentSongFile).stem().string();
}

}  // namespace

// Builds the whole form from the current globals; nothing is written back here. The check boxes
// and number fields share one grid, followed by the size row and the button row.
TPrintOptions::TPrintOptions(QWidget* owner) : TVXForm(owner) {
  setObjectName("PrintOptions");
  setWindowTitle(Caption(419));
  auto* grid = new QGridLayout;
  IncludeTrebleClefStat = TaggedCheck(this, "IncludeTrebleClefStat", 101, 400, 4777, NotationVars.PrintIncludeTrebleClef);
  IncludeBassClefStat = TaggedCheck(this, "IncludeBassClefStat", 102, 401, 4777, NotationVars.PrintIncludeBassClef);
  ClefSignStat = TaggedCheck(this, "ClefSignStat", 103, 402, 4778, PrintSet.ClefEveryLine != 0);
  KeySignatureStat = TaggedCheck(this, "KeySignatureStat", 104, 403, 4779, PrintSet.KeySigEveryLine != 0);
  BarNumbers = TaggedCheck(this, "BarNumbers", 105, 404, 4796, true);  // neither loaded nor read
  FirstBarIsLeadIn = TaggedCheck(this, "FirstBarIsLeadIn", 109, 405, 4783, NotationVars.PrintFirstBarIsLeadIn);
  ChordSymbols = TaggedCheck(this, "ChordSymbols", 119, 484, 4787, PrintSet.PrintChordSymbols != 0);
  IncludeNotes = TaggedCheck(this, "IncludeNotes", 120, 485, 4785, PrintSet.PrintIncludeNotes != 0);
  int row = 0;
  for (QCheckBox* c : {IncludeTrebleClefStat, IncludeBassClefStat, ClefSignStat, KeySignatureStat, BarNumbers,
                       FirstBarIsLeadIn, ChordSymbols, IncludeNotes})
    grid->addWidget(c, row++, 0, 1, 2);

  // One row of the table below: the edit's object name and tag, its label's tag, the caption and
  // hint ids, and the starting text.
  struct Field {
    const char* name;
    int tag, labelTag, captionId, hintId;
    std::string text;
  };
  // Labels carry negative tags and edits positive ones, so a lookup such as
  // FindComponentByTag(this, 111) can't land on a label. The positive tags are the ones
  // ValidateDialog reads by.
  const Field fields[] = {
      {"EditID106", 106, -1, 408, 4780, std::to_string(NotationVars.PrintFromBar + BarOffset())},
      {"EditID107", 107, -2, 409, 4780, std::to_string(PrintSet.PrintThruBar + BarOffset())},
      {"EditID108", 108, -3, 410, 4781, std::to_string(PrintSet.PrintBarsPerLine)},
      {"EditID116", 116, -4, 411, 4786, std::to_string(PrintSet.PrintStavesPerPage)},
      {"EditID117", 117, -5, 412, 4788, std::to_string(PrintBarNumberOffset)},
      {"EditID118", 118, -6, 413, 4789, NoteNameWithOctave(ClefSplit)},
      {"EditID111", 111, -7, 414, 4790, SongTitle},
      {"EditID112", 112, -8, 475, 4791, SongComposer},
      {"EditID113", 113, -9, 415, 4792, SongStyle},
      {"EditID114", 114, -10, 416, 4793, SongCopyright},
  };
  // The row count starts again because the fields stand beside the check boxes, in columns 2 and 3
  // of the same grid.
  row = 0;
  for (const Field& f : fields) {
    auto* label = new QLabel(Caption(f.captionId), this);
    SetTag(label, f.labelTag);
    QLineEdit* e = TaggedEdit(this, f.name, f.tag, f.hintId);
    e->setText(QString::fromStdString(f.text).trimmed());
    // With a buddy set, a mnemonic in the label's caption moves the focus to the edit.
    label->setBuddy(e);
    grid->addWidget(label, row, 2);
    grid->addWidget(e, row++, 3);
  }
  static_cast<QLineEdit*>(FindComponentByTag(this, 111))->setMaxLength(kSongTitleLength);
  static_cast<QLineEdit*>(FindComponentByTag(this, 112))->setMaxLength(kSongComposerLength);
  static_cast<QLineEdit*>(FindComponentByTag(this, 113))->setMaxLength(kSongStyleLength);
  static_cast<QLineEdit*>(FindComponentByTag(this, 114))->setMaxLength(55);
  // Starting values for the comparison in ValidateDialog that decides whether the song counts as
  // modified.
  titleAtOpen_ = SongTitle;
  copyrightAtOpen_ = SongCopyright;

  auto* sizeRow = new QHBoxLayout;
  auto* fontLabel = new QLabel(Caption(1905) + ":", this);
  fontLabel->setObjectName("FontSizeLabel");
  PrintFontSizeEdit = new QLineEdit(QString::number(MainOptions.GetSmallInt(MainOpt::PrintFontPercent)), this);
  PrintFontSizeEdit->setObjectName("PrintFontSizeEdit");
  PrintFontSizeEdit->setToolTip(QString::fromStdString(PSHint(4794)));
  auto* copiesLabel = new QLabel(Caption(3932), this);
  copiesLabel->setObjectName("NumCopiesLabel");
  // A stored count below 1 is shown as 1, the lowest value ValidateDialog accepts for this field.
  NumCopiesEdit = new QLineEdit(QString::number(std::max<int16_t>(MainOptions.GetSmallInt(MainOpt::PrintCopies), 1)), this);
  NumCopiesEdit->setObjectName("NumCopiesEdit");
  NumCopiesEdit->setToolTip(QString::fromStdString(PSHint(4795)));
  sizeRow->addWidget(fontLabel);
  sizeRow->addWidget(PrintFontSizeEdit);
  sizeRow->addWidget(new QLabel(QStringLiteral("%"), this));
  sizeRow->addWidget(copiesLabel);
  sizeRow->addWidget(NumCopiesEdit);
  BarNumCombo = new QComboBox(this);
  BarNumCombo->setObjectName("BarNumCombo");
  BarNumCombo->setToolTip(QString::fromStdString(PSHint(4784)));
  for (int id = 2678; id <= 2681; ++id) BarNumCombo->addItem(Caption(id));
  // Entry 0 means no bar numbers, and entries 1 to 3 stand for modes 0 to 2. A stored mode of 1
  // selects entry 2, and a mode above 2 is held to entry 3, so the index stays within the four
  // entries.
  BarNumCombo->setCurrentIndex(PrintSet.ShowBarNumbers ? std::min<int>(MainOptions.GetByte(MainOpt::BarNumberMode), 2) + 1 : 0);
  sizeRow->addWidget(BarNumCombo);

  auto* buttons = new QHBoxLayout;
  Margins = Button(this, "Margins", Caption(406), 110, 4782);
  SetupPrinter = Button(this, "SetupPrinter", Caption(407), 115, 4797);
  OKPrintPreview = Button(this, "OKPrintPreview", Caption(1903), 0, 4798);
  OKPrint = Button(this, "OKPrint", Caption(417), 1, 4799);
  // Enter therefore acts as the print button, since Button() turned auto-default off for the
  // others.
  OKPrint->setDefault(true);
  Button1 = Button(this, "Button1", Caption(5519), 0, 5520);
  Close = Button(this, "Close", Caption(418), 4, 4800);
  Cancel = Button(this, "Cancel", Caption(271), 2, 0);
  Help = MakeHelpButton(this, 49257);
  for (QPushButton* b : {Margins, SetupPrinter, OKPrintPreview, OKPrint, Button1, Close, Cancel, Help}) buttons->addWidget(b);
  connect(OKPrint, &QPushButton::clicked, this, [this] { OKPrintClick(); });
  connect(OKPrintPreview, &QPushButton::clicked, this, [this] { OKPrintPreviewClick(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Close, &QPushButton::clicked, this, [this] { CloseClick(); });
  connect(Cancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(SetupPrinter, &QPushButton::clicked, this, [this] { SetupPrinterClick(); });
  connect(Margins, &QPushButton::clicked, this, [this] { MarginsClick(); });

  auto* outer = new QVBoxLayout(this);
  outer->addLayout(grid);
  outer->addLayout(sizeRow);
  outer->addLayout(buttons);
}

// Reads the controls into the globals and returns true only when every check has passed. On false
// the form stays open, as the callers return without closing it.
bool TPrintOptions::ValidateDialog() {
  // Each field is stored as soon as it reads; the first bad one stops the
  // reading with its message, the fields before it keep their new values.
  int32_t error = 0;
  // With an offset of 4, stored bar 1 is shown as 5; the accepted range is then 5 to 32004, and an
  // entry of 5 is stored as 5 - 4 = 1. The stored range is thus 1 to 32000 whatever the offset.
  const int32_t off = BarOffset();
  const int32_t from = GetIntByTag(this, 106, off + 1, off + 32000, error, NotationVars.PrintFromBar + off);
  if (error) return false;
  NotationVars.PrintFromBar = from - off;
  const int32_t thru = GetIntByTag(this, 107, off + 1, off + 32000, error, PrintSet.PrintThruBar + off);
  if (error) return false;
  PrintSet.PrintThruBar = thru - off;
  const int32_t bars = GetIntByTag(this, 108, 1, 8, error, PrintSet.PrintBarsPerLine);
  if (error) return false;
  // The narrowing casts here and below rely on the ranges just checked: 8 and 20 fit a byte, 400
  // and 1000 fit 16 bits.
  PrintSet.PrintBarsPerLine = static_cast<uint8_t>(bars);
  const int32_t staves = GetIntByTag(this, 116, 2, 20, error, PrintSet.PrintStavesPerPage);
  if (error) return false;
  PrintSet.PrintStavesPerPage = static_cast<uint8_t>(staves);
  const int32_t barOffset = GetIntByTag(this, 117, -1000, 0, error, PrintBarNumberOffset);
  if (error) return false;
  PrintBarNumberOffset = barOffset;
  const int32_t font = GetEditInt(PrintFontSizeEdit, 25, 400, error, MainOptions.GetSmallInt(MainOpt::PrintFontPercent));
  if (error) return false;
  MainOptions.SetSmallInt(MainOpt::PrintFontPercent, static_cast<int16_t>(font));
  const int32_t copies = GetEditInt(NumCopiesEdit, 1, 1000, error, MainOptions.GetSmallInt(MainOpt::PrintCopies));
  if (error) return false;
  MainOptions.SetSmallInt(MainOpt::PrintCopies, static_cast<int16_t>(copies));
  std::string noteText;
  const int32_t split = GetNoteByTag(this, 118, error, ClefSplit, noteText);
  if (error) return false;
  ClefSplit = static_cast<uint8_t>(split);
  // Compared only now because both ends must have been read. Equal values pass and print a single
  // bar range, such as 5 to 5.
  if (NotationVars.PrintFromBar > PrintSet.PrintThruBar) {
    ErrorMessageBox(PS(471));
    return false;
  }
  // The clefs are stored before they are checked.
  NotationVars.PrintIncludeBassClef = IncludeBassClefStat->isChecked();
  NotationVars.PrintIncludeTrebleClef = IncludeTrebleClefStat->isChecked();
  // With tablature on, both clefs are required; without it, the next check asks for at least one.
  if (NotationSet.ShowTablatureSetting && (!NotationVars.PrintIncludeBassClef || !NotationVars.PrintIncludeTrebleClef)) {
    ErrorMessageBox(PS(1433) + "\n\n" + PS(1434) + "\n\n" + PS(1435));
    return false;
  }
  if (!NotationSet.ShowTablatureSetting && !NotationVars.PrintIncludeBassClef && !NotationVars.PrintIncludeTrebleClef) {
    ErrorMessageBox(PS(472));
    return false;
  }
  // From here on nothing can fail, so these settings and the song texts change only when the whole
  // form was accepted, unlike the number fields above.
  PrintSet.ShowBarNumbers = BarNumCombo->currentIndex() != 0 ? 1 : 0;
  // The reverse of the constructor's mapping: entry 3 stores mode 2. With entry 0 the stored mode
  // is left alone, so it is still there when numbers are switched on again.
  if (PrintSet.ShowBarNumbers) MainOptions.SetByte(MainOpt::BarNumberMode, static_cast<uint8_t>(BarNumCombo->currentIndex() - 1));
  PrintSet.PrintChordSymbols = ChordSymbols->isChecked();
  PrintSet.PrintIncludeNotes = IncludeNotes->isChecked();
  PrintSet.ClefEveryLine = ClefSignStat->isChecked();
  PrintSet.KeySigEveryLine = KeySignatureStat->isChecked();
  NotationVars.PrintFirstBarIsLeadIn = FirstBarIsLeadIn->isChecked();
  // Reads the edit with the given tag and cuts its text to max.
  auto text = [this](int tag, size_t max) {
    std::string t;
    GetControlText(FindComponentByTag(this, tag), t);
    return t.substr(0, max);
  };
  SongTitle = text(111, kSongTitleLength);
  SongComposer = text(112, kSongComposerLength);
  SongStyle = text(113, kSongStyleLength);
  SongCopyright = text(114, 55);
  // Must run before the two AtOpen_ values are renewed below, or the comparison would find no
  // difference. Renewing them makes a later validation compare with the texts stored by this one.
  if (SongTitle != titleAtOpen_ || SongCopyright != copyrightAtOpen_) Song.SongModified = true;
  titleAtOpen_ = SongTitle;
  copyrightAtOpen_ = SongCopyright;
  StorePrintSettingsInSong();
  // Sent after all globals are written, so a handler that reads them finds the new values. Skipped
  // while there is no main window.
  if (MainWindowHandle != NullWindow) SendMessage(MainWindowHandle, WM_USER + 106, 0, 0);
  validated_ = true;
  return true;
}

// Clears the preview flag and the PDF name left by an earlier run, so that the output goes to the
// printer. Validation is left to done(), which accept() calls.
void TPrintOptions::OKPrintClick() {
  PrintSet.PrintToPreview = false;
  PrintSet.PrintToPdfFile.clear();
  accept();
}

// Validates before touching the output target, so a bad field leaves the earlier target in place.
void TPrintOptions::OKPrintPreviewClick() {
  if (!ValidateDialog()) return;
  PrintSet.PrintToPreview = true;
  PrintSet.PrintToPdfFile.clear();
  validated_ = true;
  accept();
}

// Has two outcomes: a matching print queue becomes the selected printer, or a file name is asked
// for and put in PrintToPdfFile, which was emptied first.
void TPrintOptions::Button1Click() {
  if (!ValidateDialog()) return;
  PrintSet.PrintToPreview = false;
  PrintSet.PrintToPdfFile.clear();
  // A PDF print queue is used when the system has one; the user's printer is
  // remembered once, so several such queues never lose it.
  std::string pdfQueue;
  for (const std::string& name : ListPrinterNames()) {
    std::string upper = name;
    // Only the upper-case copy is searched, while the name itself is kept as the system spells it.
    // toupper needs an unsigned char, as a negative char value is undefined for it. With several
    // matches the last one wins.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    if (upper.find("PDF995") != std::string::npos) pdfQueue = name;
  }
  if (!pdfQueue.empty()) {
    if (!PrintOptionsDialogVars.PrinterWasSwitched) {
      PrintOptionsDialogVars.PreviousPrinterName = PrintSet.SelectedPrinterName;
      PrintOptionsDialogVars.PrinterWasSwitched = true;
    }
    PrintSet.SelectedPrinterName = pdfQueue;
    validated_ = true;
    accept();
    return;
  }
  // Without a PDF queue the musician is told so and the PDF is written to a file instead.
  ShowFlashMessage(7000, PS(5494));
  std::string fileName;
  const std::string chosen =
      SaveFileDialogEx(SongBaseName() + ".pdf", "PDF", {"PDF"}, "PDF Files (*.pdf)|*.pdf", PdfSaveTitle(), this, true, fileName);
  // No file chosen: the options form stays open and PrintToPdfFile remains empty.
  if (chosen.empty()) return;
  PrintSet.PrintToPdfFile = chosen;
  validated_ = true;
  accept();
}

// Keeps the entries without printing. The result is Rejected, so ShowPrintOptions returns false,
// and the qualified call goes straight to QDialog::done, past the override below.
void TPrintOptions::CloseClick() {
  if (ValidateDialog()) QDialog::done(QDialog::Rejected);
}

// Only the printer's name is taken over from the system dialog; the QPrinter is local and goes
// away with its other settings. The name is stored at once, so cancelling the options afterwards
// doesn't undo the choice.
void TPrintOptions::SetupPrinterClick() {
  QPrinter printer;
  if (!PrintSet.SelectedPrinterName.empty()) printer.setPrinterName(QString::fromStdString(PrintSet.SelectedPrinterName));
  QPrintDialog dialog(&printer, this);
  if (RunModal(&dialog) == QDialog::Accepted) PrintSet.SelectedPrinterName = printer.printerName().toStdString();
}

// The result isn't needed here, because the margins form stores its values itself in its own
// done().
void TPrintOptions::MarginsClick() {
  TPRINTMARGINS margins(this);
  RunModal(&margins);
}

// accept() and reject() both end up here. Returning without calling the base keeps the form open,
// which is how a failed validation holds the user in it. Cancel passes through without validating.
void TPrintOptions::done(int r) {
  // Closing with OK validates first (the preview and PDF buttons validated already).
  if (r == QDialog::Accepted && !validated_ && !ValidateDialog()) return;
  // Cleared so that another run of the same object validates afresh.
  validated_ = false;
  TVXForm::done(r);
}

TPRINTMARGINS::TPRINTMARGINS(QWidget* owner) : TVXForm(owner) {
  setObjectName("PRINTMARGINS");
  setWindowTitle(Caption(423));
  auto* grid = new QGridLayout(this);
  // Adds one margin line (label, edit, unit) at grid row r and returns the edit, which done()
  // reads through the member pointer.
  auto row = [&](int labelTag, int captionId, int tag, const char* name, double value, int hintId, int r) {
    auto* label = new QLabel(Caption(captionId) + ":", this);
    SetTag(label, labelTag);
    auto* e = new QLineEdit(QString::fromStdString(RealToStr(value)), this);
    e->setObjectName(name);
    SetTag(e, tag);
    e->setToolTip(QString::fromStdString(PSHint(hintId)));
    grid->addWidget(label, r, 0);
    grid->addWidget(e, r, 1);
    grid->addWidget(new QLabel(Caption(422), this), r, 2);
    return e;
  };
  EditID101 = row(-1, 420, 101, "EditID101", PrintLeftMargin, 4594, 0);
  EditID102 = row(-2, 421, 102, "EditID102", PrintRightMargin, 4595, 1);
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton(Caption(270), this);
  ok->setObjectName("OKButton");
  ok->setDefault(true);
  auto* cancel = new QPushButton(Caption(271), this);
  cancel->setObjectName("CancelButton");
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addWidget(MakeHelpButton(this, 49257));
  grid->addLayout(buttons, 2, 0, 1, 3);
}

void TPRINTMARGINS::done(int r) {
  if (r == QDialog::Accepted) {
    int32_t error = 0;
    const double left = GetEditReal(EditID101, error, 0, 2, PrintLeftMargin);
    if (error) return;
    const double right = GetEditReal(EditID102, error, 0, 2, PrintRightMargin);
    if (error) return;
    PrintLeftMargin = left;
    PrintRightMargin = right;
    MainOptions.SetReal48(MainOpt::PrintLeftMargin, left);
    MainOptions.SetReal48(MainOpt::PrintRightMargin, right);
  }
  TVXForm::done(r);
}

// True for printing, preview and PDF alike; the caller tells them apart by PrintToPreview and
// PrintToPdfFile in PrintSet. False for both Cancel and Close, although Close has stored the
// settings.
bool ShowPrintOptions(QWidget* owner) {
  TPrintOptions dialog(owner);
  return RunModal(&dialog) == QDialog::Accepted;
}

}  // namespace vx

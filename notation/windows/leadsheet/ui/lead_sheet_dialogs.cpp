#include "notation/windows/leadsheet/ui/lead_sheet_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/log_font.h"
#include "core/message_catalogue.h"
#include "core/shared_globals.h"
#include "core/text_helpers.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/modal_run.h"
#include "notation/engine/notation_settings.h"
#include "notation/engine/print_settings.h"
#include "notation/windows/ui/notation_print.h"
#include "settings/main_options.h"
#include "song/lead_sheet_options.h"

namespace vx {

namespace {

QString Caption(int id) { return QString::fromStdString(PS(id)); }

QPushButton* Button(QWidget* owner, const char* name, const QString& text) {
  auto* b = new QPushButton(text, owner);
  b->setObjectName(name);
  b->setAutoDefault(false);
  return b;
}

void ApplyMemoFont(QPlainTextEdit* memo, const TLogFontRec& f, bool keepStyles) {
  QFont font = memo->font();
  const std::string face(f.lfFaceName, strnlen(f.lfFaceName, sizeof f.lfFaceName));
  if (!face.empty()) font.setFamily(QString::fromStdString(face));
  if (f.lfHeight != 0) font.setPixelSize(std::abs(f.lfHeight));
  // Styles are added, never taken away, while the dialog is open.
  font.setBold((keepStyles && font.bold()) || f.lfWeight == 700);
  font.setItalic((keepStyles && font.italic()) || f.lfItalic != 0);
  font.setUnderline((keepStyles && font.underline()) || f.lfUnderline != 0);
  font.setStrikeOut((keepStyles && font.strikeOut()) || f.lfStrikeOut != 0);
  memo->setFont(font);
}

}  // namespace

// ---------------------------------------------------------------- memo

TLeadSheetMemoDlg::TLeadSheetMemoDlg(QWidget* owner) : TVXForm(owner) {
  setObjectName("LeadSheetMemoDlg");
  setWindowTitle(QStringLiteral("Lead Sheet Memo (Extra verses of lyrics  etc. appended to leadsheet)"));
  auto* outer = new QVBoxLayout(this);
  Button1 = Button(this, "Button1", Caption(3949));
  Button1->setToolTip(QString::fromStdString(PSHint(4542)));
  Label1 = new QLabel(Caption(3950), this);
  Label1->setObjectName("Label1");
  Label1->setAlignment(Qt::AlignCenter);
  Label1->setToolTip(QString::fromStdString(PSHint(4544)));
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setMinimumSize(633, 201);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setPlainText(QString::fromStdString(GetLeadSheetMemoForSave()));
  ApplyMemoFont(Memo1, MainOptions.GetLogFont(kLeadSheetMemoFontOffset), false);
  Label2 = new QLabel(Caption(3951), this);
  Label2->setObjectName("Label2");
  Label2->setAlignment(Qt::AlignCenter);
  auto* buttons = new QHBoxLayout;
  OK = Button(this, "OK", Caption(270));
  OK->setDefault(true);
  Cancel = Button(this, "Cancel", Caption(271));
  buttons->addStretch(1);
  buttons->addWidget(OK);
  buttons->addWidget(Cancel);
  buttons->addStretch(1);
  outer->addWidget(Button1, 0, Qt::AlignHCenter);
  outer->addWidget(Label1);
  outer->addWidget(Memo1, 1);
  outer->addWidget(Label2);
  outer->addLayout(buttons);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(OK, &QPushButton::clicked, this, &QDialog::accept);
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TLeadSheetMemoDlg::Button1Click() {
  TLogFontRec f = MainOptions.GetLogFont(kLeadSheetMemoFontOffset);
  if (f.lfFaceName[0] == 0) std::strncpy(f.lfFaceName, "Times New Roman", sizeof f.lfFaceName - 1);
  if (!ChooseFontDialog(f, false)) return;
  f.lfPitchAndFamily = 0;
  f.lfCharSet = 1;
  MainOptions.SetLogFont(kLeadSheetMemoFontOffset, f);
  ApplyMemoFont(Memo1, f, true);
}

void TLeadSheetMemoDlg::done(int r) {
  // Only OK changes the memo; a changed memo marks the song modified.
  if (r == QDialog::Accepted) {
    const std::string text = Memo1->toPlainText().toStdString();
    if (text != GetLeadSheetMemoForSave()) {
      SetLeadSheetMemo(text);
      SongModified = true;
    }
  }
  TVXForm::done(r);
}

void RunLeadSheetMemoDialog(QWidget* owner) {
  TLeadSheetMemoDlg dialog(owner);
  RunModal(&dialog);
}

// ---------------------------------------------------------------- options

const TLeadSheetPreset LeadSheetPresets[9] = {{1716, 0, 0},  {1717, 17, 10}, {1718, 25, 8}, {1719, 25, 6}, {1720, 33, 6},
                                              {1721, 33, 4}, {1722, 41, 4},  {1723, 41, 2}, {1724, 61, 2}};

double LeadSheetFontPercent(uint8_t size) { return size / 33.0 * 100.0; }

uint8_t LeadSheetFontSizeOfPercent(double percent) {
  // Halves round to even, as the options record's reals do.
  return static_cast<uint8_t>(std::nearbyint(percent / 100.0 * 33.0));
}

namespace {

std::string FontPercentText(uint8_t size) {
  const double p = LeadSheetFontPercent(size);
  if (p < 50) return "50";
  if (p > 300) return "300";
  return RealToStr(p);
}

}  // namespace

TLeadSheetOptionsForm::TLeadSheetOptionsForm(QWidget* owner) : TVXForm(owner) {
  setObjectName("LeadSheetOptions");
  setWindowTitle(Caption(1715));
  auto* grid = new QGridLayout;
  auto edit = [&](const char* name, int tag, int labelCaption, const std::string& text, int row) {
    auto* label = new QLabel(Caption(labelCaption), this);
    auto* e = new QLineEdit(QString::fromStdString(text), this);
    e->setObjectName(name);
    if (tag) SetTag(e, tag);
    label->setBuddy(e);
    grid->addWidget(label, row, 0);
    grid->addWidget(e, row, 1);
    return e;
  };
  EditID108 = edit("EditID108", 108, 410, std::to_string(PrintBarsPerLine), 0);
  EditID116 = edit("EditID116", 116, 1713,
                   std::to_string(std::clamp<int>(MainOptions.GetByte(MainOpt::LeadSheetStavesPerPage), 2, 20)), 1);
  FontSizeEdit = edit("FontSizeEdit", 0, 1714, FontPercentText(LeadSheetFontSize), 2);
  ShowTitleCheckBox = new QCheckBox(Caption(1712), this);
  ShowTitleCheckBox->setObjectName("ShowTitleCheckBox");
  ShowTitleCheckBox->setChecked(MainOptions.GetByte(0) != 0);
  grid->addWidget(ShowTitleCheckBox, 3, 0, 1, 2);
  SizeCombo = new QComboBox(this);
  SizeCombo->setObjectName("SizeCombo");
  for (const TLeadSheetPreset& p : LeadSheetPresets) SizeCombo->addItem(Caption(p.Message));
  SizeCombo->setCurrentIndex(0);
  for (int i = 1; i < 9; ++i)
    if (LeadSheetPresets[i].FontSize == LeadSheetFontSize &&
        LeadSheetPresets[i].Staves == MainOptions.GetByte(MainOpt::LeadSheetStavesPerPage)) {
      SizeCombo->setCurrentIndex(i);
      break;
    }
  connect(SizeCombo, &QComboBox::activated, this, [this](int i) { SizeComboChange(i); });
  grid->addWidget(SizeCombo, 4, 0, 1, 2);
  auto* buttons = new QHBoxLayout;
  Margins = Button(this, "Margins", Caption(406));
  OK = Button(this, "OK", Caption(270));
  OK->setDefault(true);
  Cancel = Button(this, "Cancel", Caption(271));
  buttons->addWidget(Margins);
  buttons->addStretch(1);
  buttons->addWidget(OK);
  buttons->addWidget(Cancel);
  connect(Margins, &QPushButton::clicked, this, [this] {
    TLSMARGINS margins(this);
    RunModal(&margins);
  });
  connect(OK, &QPushButton::clicked, this, &QDialog::accept);
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(grid);
  outer->addLayout(buttons);
}

void TLeadSheetOptionsForm::SizeComboChange(int index) {
  if (index < 1 || index > 8) return;
  // A preset is stored at once (Cancel keeps it).
  LeadSheetFontSize = LeadSheetPresets[index].FontSize;
  MainOptions.SetByte(MainOpt::LeadSheetStavesPerPage, LeadSheetPresets[index].Staves);
  EditID116->setText(QString::number(LeadSheetPresets[index].Staves));
  FontSizeEdit->setText(QString::fromStdString(RealToStr(LeadSheetFontPercent(LeadSheetFontSize))));
}

bool TLeadSheetOptionsForm::ValidateDialog() {
  int32_t error = 0;
  const int32_t bars = GetIntByTag(this, 108, 1, 8, error, PrintBarsPerLine);
  if (error) return false;
  PrintBarsPerLine = static_cast<uint8_t>(bars);
  const int32_t staves = GetIntByTag(this, 116, 2, 20, error, MainOptions.GetByte(MainOpt::LeadSheetStavesPerPage));
  if (error) return false;
  MainOptions.SetByte(MainOpt::LeadSheetStavesPerPage, static_cast<uint8_t>(staves));
  const double percent = GetEditReal(FontSizeEdit, error, 50, 300, LeadSheetFontPercent(LeadSheetFontSize));
  if (error) return false;
  LeadSheetFontSize = LeadSheetFontSizeOfPercent(percent);
  MainOptions.SetByte(0, ShowTitleCheckBox->isChecked() ? 1 : 0);
  StorePrintSettingsInSong();
  return true;
}

void TLeadSheetOptionsForm::done(int r) {
  if (r == QDialog::Accepted && !ValidateDialog()) return;
  TVXForm::done(r);
}

bool RunLeadSheetOptions(QWidget* owner) {
  TLeadSheetOptionsForm dialog(owner);
  return RunModal(&dialog) == QDialog::Accepted;
}

// ---------------------------------------------------------------- margins

TLSMARGINS::TLSMARGINS(QWidget* owner) : TVXForm(owner) {
  setObjectName("LSMARGINS");
  setWindowTitle(Caption(423));
  auto* grid = new QGridLayout(this);
  auto row = [&](const char* name, int tag, const QString& label, const std::string& text, int r) {
    auto* l = new QLabel(label, this);
    auto* e = new QLineEdit(QString::fromStdString(text), this);
    e->setObjectName(name);
    SetTag(e, tag);
    e->setToolTip(QString::fromStdString(PSHint(tag == 105 ? 4564 : 4563)));
    grid->addWidget(l, r, 0);
    grid->addWidget(e, r, 1);
    return e;
  };
  auto real = [](uint32_t off) { return RealToStr(MainOptions.GetReal48(off)); };
  EditID101 = row("EditID101", 101, Caption(420) + ":", real(MainOpt::PrintLayout1), 0);
  EditID102 = row("EditID102", 102, Caption(421) + ":", real(MainOpt::PrintLayout2), 1);
  EditID105 = row("EditID105", 105, Caption(2403), std::to_string(MainOptions.GetSmallInt(MainOpt::Value29)), 2);
  EditID103 = row("EditID103", 103, Caption(2404), real(MainOpt::PrintLayout4), 3);
  EditID104 = row("EditID104", 104, Caption(2405), real(MainOpt::PrintLayout3), 4);
  auto* ok = Button(this, "OK", Caption(270));
  ok->setDefault(true);
  auto* cancel = Button(this, "Cancel", Caption(271));
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  grid->addWidget(ok, 5, 0);
  grid->addWidget(cancel, 5, 1);
}

void TLSMARGINS::done(int r) {
  if (r == QDialog::Accepted) {
    // Read in order; each good value is stored, the first wrong one keeps the dialog open.
    int32_t error = 0;
    const std::pair<QLineEdit*, uint32_t> reals[] = {{EditID101, MainOpt::PrintLayout1},
                                                     {EditID102, MainOpt::PrintLayout2},
                                                     {EditID103, MainOpt::PrintLayout4},
                                                     {EditID104, MainOpt::PrintLayout3}};
    for (auto [edit, off] : reals) {
      const double v = GetEditReal(edit, error, 0, 2, MainOptions.GetReal48(off));
      if (error) return;
      MainOptions.SetReal48(off, v);
    }
    const int32_t distance = GetEditInt(EditID105, 0, 150, error, MainOptions.GetSmallInt(MainOpt::Value29));
    if (error) return;
    MainOptions.SetSmallInt(MainOpt::Value29, static_cast<int16_t>(distance));
  }
  TVXForm::done(r);
}

}  // namespace vx

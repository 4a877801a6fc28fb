/*
 * Puts Qt windows behind the dialog hooks of the codec routines. InstallCodecDialogs fills a table
 * of callbacks, and a call through one builds its dialog on the stack, runs it modally and
 * destroys it. The format chooser reports two list positions, kept in globals so that the next
 * chooser opens on the same entries. The two WMA dialogs encode from inside their Encode handlers:
 * names and tags travel through CodecVars and the tag strings, and the outcome is read from there
 * too, since the callbacks that run these dialogs return nothing.
 */
#include "audio/converter/ui/codec_forms.h"

#include <QDesktopServices>
#include <QFormLayout>
#include <QUrl>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <utility>

#include "audio/converter/codec_calls.h"
#include "audio/converter/converter_host.h"
#include "audio/converter/converter_messages.h"
#include "audio/converter/converter_services.h"
#include "core/open_url.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "platform/media/media_codec_list.h"

namespace vx::conv {

// Positions in the lists as shown, not codec identifiers: with the MP3 filter on, codec 0 is the
// first MP3 entry, which may stand further down the full list. Whoever resolves them has to apply
// the same filter.
int ChosenCodecIndex = 0, ChosenFormatIndex = 0;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Collects pointers to the encoder entries, not copies, so the list behind ListWaveEncoders must
// outlive the result. Order is kept, because the chooser uses a position here as the codec index.
// 0x55 is the wave format tag of MP3.
std::vector<const media::TCodecEntry*> CodecList(bool mp3Only) {
  std::vector<const media::TCodecEntry*> list;
  for (const auto& e : media::ListWaveEncoders())
    if (!mp3Only || e.FormatTag == 0x55) list.push_back(&e);
  return list;
}

// The filter setting the remembered indices belong to; an index taken from one list means nothing
// in the other.
bool g_lastListMp3Only = false;

// Adds eight entries, strings 4400 to 4407, and preselects the last. The box position goes to
// WMAEncode unchanged as the quality, so string 4405 is quality 5; reordering the entries would
// change what gets encoded.
void FillQualities(QComboBox* box) {
  for (int id = 4400; id <= 4407; ++id) box->addItem(Q(PS(id)));
  box->setCurrentIndex(7);
}

}  // namespace

// ---- Format chooser ----

TACMFormatDialog::TACMFormatDialog(const std::string& title, bool mp3Only, QWidget* owner)
    : QDialog(owner), mp3Only_(mp3Only) {
  setWindowTitle(Q(title));
  setObjectName("TACMFormatDialog");
  auto* v = new QVBoxLayout(this);
  Label1 = new QLabel("Format", this);
  ComboBox1 = new QComboBox(this);
  Label2 = new QLabel("Attributes", this);
  ComboBox2 = new QComboBox(this);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox2->setObjectName("ComboBox2");
  v->addWidget(Label1);
  v->addWidget(ComboBox1);
  v->addWidget(Label2);
  v->addWidget(ComboBox2);
  auto* h = new QHBoxLayout;
  OKButton = new QPushButton("&OK", this);
  CancelButton = new QPushButton("&Cancel", this);
  OKButton->setDefault(true);
  h->addStretch();
  h->addWidget(OKButton);
  h->addWidget(CancelButton);
  v->addLayout(h);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  // A list built with the other setting starts from the first entries.
  if (g_lastListMp3Only != mp3Only) ChosenCodecIndex = ChosenFormatIndex = 0;
  // Stored after the comparison above, which needs the setting of the previous chooser.
  g_lastListMp3Only = mp3Only;
  for (const auto* e : CodecList(mp3Only)) ComboBox1->addItem(Q(e->TagName));
  // The encoder list can be shorter than the remembered position; fall back to the first codec.
  if (ChosenCodecIndex >= ComboBox1->count()) ChosenCodecIndex = 0;
  ComboBox1->setCurrentIndex(ChosenCodecIndex);
  // Saved first because ComboBox1Change sets ChosenFormatIndex to 0. With codec 1 and format 3
  // remembered, the call fills the formats of codec 1 and selects 0, then 3 is restored if there
  // are at least four formats; otherwise the first stays selected.
  int format = ChosenFormatIndex;
  ComboBox1Change();
  if (format < ComboBox2->count()) ComboBox2->setCurrentIndex(format);
  ChosenFormatIndex = ComboBox2->currentIndex();
  // Connected last, so that filling the boxes above does not run the handlers and overwrite the
  // remembered choice.
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });
  connect(ComboBox2, &QComboBox::currentIndexChanged, this, [this] { ComboBox2Change(); });
}

// Rebuilds the format list for the selected codec and goes back to its first format, since a
// format position has no meaning under another codec.
void TACMFormatDialog::ComboBox1Change() {
  ChosenCodecIndex = ComboBox1->currentIndex();
  // Clearing and refilling changes the current index several times; blocked signals keep
  // ComboBox2Change from running on those passing values.
  ComboBox2->blockSignals(true);
  ComboBox2->clear();
  auto list = CodecList(mp3Only_);
  // The index is -1 when no codec is listed; the check keeps it from becoming a huge size_t.
  if (ChosenCodecIndex >= 0 && ChosenCodecIndex < static_cast<int>(list.size()))
    for (const auto& f : list[static_cast<size_t>(ChosenCodecIndex)]->Formats) ComboBox2->addItem(Q(f.Name));
  ComboBox2->setCurrentIndex(0);
  ComboBox2->blockSignals(false);
  ChosenFormatIndex = 0;
}

void TACMFormatDialog::ComboBox2Change() { ChosenFormatIndex = ComboBox2->currentIndex(); }

void ApplyConverterLanguageFont(QWidget* w) {
  if (ConvHost.XLanguage != 10) return;
  QFont f = w->font();
  f.setFamily(ConvHost.xfontname.empty() ? QStringLiteral("Noto Sans CJK JP") : Q(ConvHost.xfontname));
  f.setBold(false);
  f.setItalic(false);
  f.setUnderline(false);
  f.setStrikeOut(false);
  // QFont needs a point size above zero, so an unset or negative size becomes 9.
  f.setPointSize(ConvHost.xfontsize > 0 ? ConvHost.xfontsize : 9);
  // Child widgets without a font of their own inherit this one, so a single call covers a whole
  // dialog.
  w->setFont(f);
}

// ---- WMA dialog ----

TWMAForm::TWMAForm(QWidget* owner) : QDialog(owner) {
  setObjectName("TWMAForm");
  setWindowTitle(Q(PS(4391)));
  auto* v = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  InputFileEdit = new QLineEdit(this);
  OutputFileEdit = new QLineEdit(this);
  TrackTitleEdit = new QLineEdit(this);
  AuthorEdit = new QLineEdit(this);
  CopyrightEdit = new QLineEdit(this);
  DescriptionEdit = new QLineEdit(this);
  QualityCombobox = new QComboBox(this);
  InputFileEdit->setObjectName("InputFileEdit");
  OutputFileEdit->setObjectName("OutputFileEdit");
  TrackTitleEdit->setObjectName("TrackTitleEdit");
  AuthorEdit->setObjectName("AuthorEdit");
  CopyrightEdit->setObjectName("CopyrightEdit");
  DescriptionEdit->setObjectName("DescriptionEdit");
  QualityCombobox->setObjectName("QualityCombobox");
  form->addRow(Q(PS(4392)), InputFileEdit);
  form->addRow(Q(PS(4393)), OutputFileEdit);
  form->addRow(Q(PS(4394)), QualityCombobox);
  form->addRow(Q(PS(4395)), TrackTitleEdit);
  form->addRow(Q(PS(4397)), AuthorEdit);
  form->addRow(Q(PS(4396)), CopyrightEdit);
  form->addRow(Q(PS(4398)), DescriptionEdit);
  v->addLayout(form);
  NowLaunchingLabel = new QLabel(this);
  NowLaunchingLabel->setObjectName("NowLaunchingLabel");
  NowLaunchingLabel->setWordWrap(true);
  NowLaunchingLabel->hide();
  v->addWidget(NowLaunchingLabel);
  auto* h = new QHBoxLayout;
  EncodeButton = new QPushButton(Q(PS(4399)), this);
  CancelButton = new QPushButton(Q(PS(3013)), this);
  HelpButton = new QPushButton(Q(PS(3012)), this);
  CloseButton = new QPushButton(Q(PS(270)), this);
  PlayFileButton = new QPushButton(Q(PS(4464)), this);
  EncodeButton->setObjectName("EncodeButton");
  CancelButton->setObjectName("CancelButton");
  HelpButton->setObjectName("HelpButton");
  CloseButton->setObjectName("CloseButton");
  PlayFileButton->setObjectName("PlayFileButton");
  EncodeButton->setToolTip(Q(PS(4694)));
  CancelButton->setToolTip(Q(PS(4695)));
  HelpButton->setToolTip(Q(PS(272)));
  for (const auto& [w, id] : {std::pair<QWidget*, int>{InputFileEdit, 4696}, {OutputFileEdit, 4697},
                              {TrackTitleEdit, 4395}, {AuthorEdit, 4397}, {CopyrightEdit, 4396},
                              {QualityCombobox, 4698}, {DescriptionEdit, 4398}})
    w->setToolTip(Q(PS(id)));
  // Close and Play stay hidden until an encode succeeds; EncodeButtonClick then shows them and
  // moves the default button to Close.
  EncodeButton->setDefault(true);
  CloseButton->hide();
  PlayFileButton->hide();
  for (auto* b : {EncodeButton, CancelButton, HelpButton, CloseButton, PlayFileButton}) h->addWidget(b);
  v->addLayout(h);
  FillQualities(QualityCombobox);
  InputFileEdit->setText(Q(CodecVars.WMAOriginalSrcWaveFileName));
  OutputFileEdit->setText(Q(CodecVars.WMAOutFileName));
  TrackTitleEdit->setText(Q(TitleStr));
  AuthorEdit->setText(Q(AuthorStr));
  CopyrightEdit->setText(Q(CopyrightStr));
  DescriptionEdit->setText(Q(DescriptionStr));
  // The quality box is created after the edits but sits third in the form, so the tab order is set
  // explicitly. Ten widgets are linked as nine neighbouring pairs.
  QWidget* order[] = {InputFileEdit, OutputFileEdit, QualityCombobox, TrackTitleEdit, AuthorEdit,
                      CopyrightEdit, DescriptionEdit, EncodeButton, CancelButton, HelpButton};
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
  InputFileEdit->setFocus();
  connect(EncodeButton, &QPushButton::clicked, this, [this] { EncodeButtonClick(); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
  connect(HelpButton, &QPushButton::clicked, this, [this] { ShowNoHelp(this); });
  connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(PlayFileButton, &QPushButton::clicked, this, [this] { PlayFileButtonClick(); });
  connect(QualityCombobox, &QComboBox::currentIndexChanged, this, [this] { EncodeButton->setEnabled(true); });
  ApplyConverterLanguageFont(this);
}

// WMAEncode takes no names or tags as arguments, so the edited texts are stored in the shared
// variables before the call.
void TWMAForm::EncodeButtonClick() {
  AuthorStr = AuthorEdit->text().toStdString();
  TitleStr = TrackTitleEdit->text().toStdString();
  CopyrightStr = CopyrightEdit->text().toStdString();
  DescriptionStr = DescriptionEdit->text().toStdString();
  CodecVars.WMAOriginalSrcWaveFileName = InputFileEdit->text().toStdString();
  CodecVars.WMAOutFileName = OutputFileEdit->text().toStdString();
  // The encode runs inside this handler; with these controls disabled, a click handled meanwhile
  // cannot start a second encode or cancel the dialog under it.
  EncodeButton->setEnabled(false);
  QualityCombobox->setEnabled(false);
  CancelButton->setEnabled(false);
  NowLaunchingLabel->setText(Q(PS(15268)));
  NowLaunchingLabel->show();
  std::string label;
  const bool encoded = WMAEncode(QualityCombobox->currentIndex(), label, false);
  // The file encoded: the source, or its copy at the quality's rate and channels.
  if (!CodecVars.WMAInFileName.empty()) InputFileEdit->setText(Q(CodecVars.WMAInFileName));
  if (encoded) {
    // WMAEncode filled in the label text; it replaces the waiting message.
    NowLaunchingLabel->setText(Q(label));
    CloseButton->show();
    PlayFileButton->show();
    EncodeButton->setDefault(false);
    CloseButton->setDefault(true);
    CloseButton->setFocus();
  } else {
    // Nothing was encoded: the dialog closes with the failure.
    reject();
  }
}

// Clears the success flag as well as rejecting, because the callback that ran the dialog drops its
// result.
void TWMAForm::CancelButtonClick() {
  CloseConverterProgress();
  CodecVars.WMAConversionSuccessful = false;
  reject();
}

// Opens the name stored when Encode was clicked, so later typing in the output box does not change
// which file is played.
void TWMAForm::PlayFileButtonClick() { QDesktopServices::openUrl(QUrl::fromLocalFile(Q(CodecVars.WMAOutFileName))); }

// ---- Batch WMA dialog ----

TWMABatchForm::TWMABatchForm(QWidget* owner) : QDialog(owner) {
  setObjectName("TWMABatchForm");
  setWindowTitle(Q(PS(4391)));
  auto* v = new QVBoxLayout(this);
  Label6 = new QLabel(Q(PS(4394)), this);
  QualityCombobox = new QComboBox(this);
  QualityCombobox->setObjectName("QualityCombobox");
  EncodeButton = new QPushButton(Q(PS(4399)), this);
  EncodeButton->setObjectName("EncodeButton");
  EncodeButton->setDefault(true);
  v->addWidget(Label6);
  v->addWidget(QualityCombobox);
  v->addWidget(EncodeButton);
  FillQualities(QualityCombobox);
  connect(EncodeButton, &QPushButton::clicked, this, [this] { EncodeButtonClick(); });
  ApplyConverterLanguageFont(this);
}

// Takes the dialog off the screen before encoding. The label text is not shown, and the dialog
// result follows the shared success flag, not the return value of WMAEncode.
void TWMABatchForm::EncodeButtonClick() {
  hide();
  EncodeButton->setEnabled(false);
  QualityCombobox->setEnabled(false);
  std::string label;
  WMAEncode(QualityCombobox->currentIndex(), label, true);
  if (CodecVars.WMAConversionSuccessful) accept(); else reject();
}

// The callbacks capture nothing, so they stay valid after this returns. The owner window is looked
// up at each call, so a dialog belongs to the window active then, not to the one at installation.
void InstallCodecDialogs(bool standalone) {
  CodecVars.ConverterIsStandalone = standalone;
  TCodecDialogs d;
  d.ChooseFormat = [](const std::string& title, bool mp3Only, int& codec, int& format) {
    TACMFormatDialog dlg(title, mp3Only, ActiveBoxOwner());
    bool ok = RunModal(&dlg) == QDialog::Accepted;
    // Both indices are handed out after a cancel too, and the globals follow the selection while
    // the user browses; the returned bool tells whether the choice was accepted.
    codec = ChosenCodecIndex;
    format = ChosenFormatIndex;
    return ok;
  };
  d.AskYesNo = [](const std::string& text) {
    // Any answer other than Yes counts as no.
    return ShowMessageBox(ActiveBoxOwner(), text, "Message", MB_YESNO | MB_ICONQUESTION) == IDYES;
  };
  d.RunWMAForm = [] {
    TWMAForm form(ActiveBoxOwner());
    RunModal(&form);
  };
  d.RunWMABatchForm = [] {
    TWMABatchForm form(ActiveBoxOwner());
    RunModal(&form);
  };
  SetCodecDialogs(d);
}

}  // namespace vx::conv

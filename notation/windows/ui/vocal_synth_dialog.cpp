/*
 * Has a separate helper program sing a track's score, exchanging files with it in a folder of its
 * own. RunVocalSynthDialog asks for the settings, writes them as a request file, has the score
 * exported and launches the helper, after which a modeless window waits for the answer.
 * ReadVocalSynthResult later takes the audio file's path from the reply. The settings, the source
 * track and the helper's process id are shared through VocalSynthVars, and WaitWindow being
 * visible marks a run in progress.
 */
#include "notation/windows/ui/vocal_synth_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/file_paths.h"
#include "core/file_system.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/text_helpers.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "core/ui/vx_form.h"
#include "core/window_handles.h"
#include "platform/ipc.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "settings/main_options.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TVocalSynthVars VocalSynthVars;
namespace {

constexpr const char* kHelperName = "VocalSynth";
constexpr const char* kHelperProgram = "vocalsynth";
// Entries 1 and 5 are the English singers, 2 to 4 the Japanese ones.
QStringList VocalistEntries() {
  // A singer's row plus one is the vocalist number that is stored and sent to the helper, so the
  // order must not change.
  return {DesignedText(5767, "English") + "    " + DesignedText(5724, "female"),
          DesignedText(5725, "Japanese    female 1"), DesignedText(5726, "Japanese    female 2"),
          DesignedText(5768, "Japanese    male"), DesignedText(5769, "English") + "  " + DesignedText(5770, "male")};
}

bool IsEnglishVocalist(int index) { return index == 0 || index == 4; }

// The window deletes itself when closed. QPointer then becomes null by itself, where a plain
// pointer would be left dangling.
QPointer<TWaitForServerDlg> WaitWindow;

}  // namespace

// Sets the shared values at once, so defaults chosen in the dialog hold even if it is then
// cancelled. The two options for notes without lyrics live in MainOptions and are not reset here.
void SetVocalSynthDefaults() {
  VocalSynthVars.VocalSynthLanguage = 1;
  VocalSynthVars.VocalSynthVocalist = 1;
  VocalSynthVars.VocalSynthGenderParam = 0.55f;
  VocalSynthVars.VocalSynthVibratoIntensity = 1.0f;
  VocalSynthVars.VocalSynthPitchShift = 0;
}

std::string VocalSynthHelperFolder() { return DataFolderPath() + kHelperName + "/"; }
std::string VocalSynthHelperProgram() { return ExecutableFolderPath() + kHelperProgram; }
std::string VocalSynthRequestFile() { return VocalSynthHelperFolder() + kHelperName + "InputOptions.txt"; }
std::string VocalSynthReplyFile() { return VocalSynthHelperFolder() + kHelperName + "Output.txt"; }
std::string VocalSynthResultFile() { return VocalSynthHelperFolder() + "sound.wav"; }

TVocalSynthDialog::TVocalSynthDialog(QWidget* owner) : QDialog(owner) {
  setObjectName("VocalSynthDialog");
  setProperty("helpContext", 50019);
  setWindowTitle(DesignedText(5602, "Generate Synthetic Vocal"));
  auto* grid = new QGridLayout;
  auto label = [&](QLabel*& l, const char* name, int id, const char* text, int row) {
    l = new QLabel(DesignedText(id, text), this);
    l->setObjectName(name);
    grid->addWidget(l, row, 0);
  };
  auto edit = [&](QLineEdit*& e, const char* name, int row, int hint) {
    e = new QLineEdit(this);
    e->setObjectName(name);
    e->setToolTip(QString::fromStdString(PSHint(hint)));
    grid->addWidget(e, row, 1);
  };
  label(L, "L", 5603, "Language", 0);
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox1->addItem(QString::fromStdString(PS(5722)));
  ComboBox1->addItem(QString::fromStdString(PS(5723)));
  ComboBox1->setToolTip(QString::fromStdString(PSHint(36129)));
  grid->addWidget(ComboBox1, 0, 1);
  label(Label1, "Label1", 5604, "Vocalist", 1);
  ComboBox2 = new QComboBox(this);
  ComboBox2->setObjectName("ComboBox2");
  ComboBox2->addItems(VocalistEntries());
  ComboBox2->setToolTip(QString::fromStdString(PSHint(36130)));
  grid->addWidget(ComboBox2, 1, 1);
  label(Label2, "Label2", 5605, "Gender Param.", 2);
  edit(Edit1, "Edit1", 2, 36131);
  label(Label3, "Label3", 5606, "Vibrato Intensity", 3);
  edit(Edit2, "Edit2", 3, 36132);
  label(Label4, "Label4", 5607, "Pitch shifting", 4);
  edit(Edit3, "Edit3", 4, 36133);
  CheckBox1 = new QCheckBox(DesignedText(5608, "For Melody notes with no lyrics use:"), this);
  CheckBox1->setObjectName("CheckBox1");
  CheckBox1->setToolTip(QString::fromStdString(PSHint(36135)));
  grid->addWidget(CheckBox1, 5, 0);
  edit(Edit4, "Edit4", 5, 36135);
  Edit4->setMaxLength(8);
  auto* buttons = new QHBoxLayout;
  Button1 = new QPushButton(DesignedText(2020, "Defaults"), this);
  Button1->setObjectName("Button1");
  Button1->setToolTip(QString::fromStdString(PSHint(5122)));
  buttons->addWidget(Button1);
  buttons->addStretch(1);
  const TOkCancelHelpButtons made =
      MakeOkCancelHelpButtons(this, {"OKButton", "CancelButton", "HelpButton"}, QStringLiteral("Help"));
  OKButton = made.OK;
  CancelButton = made.Cancel;
  HelpButton = made.Help;
  for (QPushButton* b : {made.OK, made.Cancel, made.Help}) buttons->addWidget(b);
  TranslateOKCancelHelp(this);
  auto* col = new QVBoxLayout(this);
  col->addLayout(grid);
  col->addLayout(buttons);
  DisplaySettings();
  // activated fires only when the user picks an entry, so the two handlers can call
  // setCurrentIndex without setting each other off.
  connect(ComboBox1, &QComboBox::activated, this, &TVocalSynthDialog::LanguageChanged);
  connect(ComboBox2, &QComboBox::activated, this, &TVocalSynthDialog::VocalistChanged);
  connect(Button1, &QPushButton::clicked, this, [this] {
    SetVocalSynthDefaults();
    DisplaySettings();
  });
}

void TVocalSynthDialog::DisplaySettings() {
  ComboBox1->setCurrentIndex(std::clamp<int>(VocalSynthVars.VocalSynthLanguage, 1, 2) - 1);
  // Keeps the singer within the language shown. In English, vocalist 5 gives row 4 and any other
  // row 0; in Japanese, 3 gives row 2, while the English singers 1 and 5 fall back to row 1.
  if (VocalSynthVars.VocalSynthLanguage != 2) ComboBox2->setCurrentIndex(VocalSynthVars.VocalSynthVocalist == 5 ? 4 : 0);
  else ComboBox2->setCurrentIndex(VocalSynthVars.VocalSynthVocalist > 4 ? 1 : std::max(VocalSynthVars.VocalSynthVocalist - 1, 1));
  Edit1->setText(QString::fromStdString(RealToStr(VocalSynthVars.VocalSynthGenderParam)));
  Edit2->setText(QString::fromStdString(RealToStr(VocalSynthVars.VocalSynthVibratoIntensity)));
  Edit3->setText(QString::number(VocalSynthVars.VocalSynthPitchShift));
  CheckBox1->setChecked(MainOptions.GetBool(MainOpt::VocalNoLyricsUseSyllable));
  Edit4->setText(QString::fromStdString(
      MainOptions.GetShortString(MainOpt::VocalNoLyricsSyllable, MainOpt::kVocalSyllableChars)));
}

// The language just picked stands and the singer gives way: choosing Japanese with row 4 selected
// moves the singer to row 1. A singer who already fits is kept.
void TVocalSynthDialog::LanguageChanged(int index) {
  const int v = ComboBox2->currentIndex();
  if (index == 0 && !IsEnglishVocalist(v)) {
    ShowFlashMessage(10000, PS(5727));
    ComboBox2->setCurrentIndex(0);
  } else if (index == 1 && IsEnglishVocalist(v)) {
    ShowFlashMessage(10000, PS(5728));
    ComboBox2->setCurrentIndex(1);
  }
}

// Here too the language stands, so it is the singer just picked that is taken back: with English
// chosen, row 2 becomes row 0.
void TVocalSynthDialog::VocalistChanged(int index) {
  const int language = ComboBox1->currentIndex();
  if (language == 0 && !IsEnglishVocalist(index)) {
    ShowFlashMessage(10000, PS(5729));
    ComboBox2->setCurrentIndex(0);
  } else if (language == 1 && IsEnglishVocalist(index)) {
    ShowFlashMessage(10000, PS(5730));
    ComboBox2->setCurrentIndex(1);
  }
}

// Both OK and Cancel end here, but only OK stores the fields. Returning without QDialog::done
// keeps the dialog open, so that a refused pitch shift can be corrected.
void TVocalSynthDialog::done(int r) {
  if (r == QDialog::Accepted) {
    int32_t err = 0;
    VocalSynthVars.VocalSynthGenderParam = float(GetEditReal(Edit1, err, -0.8, 0.8, VocalSynthVars.VocalSynthGenderParam));
    err = 0;
    VocalSynthVars.VocalSynthVibratoIntensity = float(GetEditReal(Edit2, err, 0.0, 2.0, VocalSynthVars.VocalSynthVibratoIntensity));
    err = 0;
    const int32_t shift = GetEditInt(Edit3, -24, 24, err, VocalSynthVars.VocalSynthPitchShift);
    if (err) return;
    VocalSynthVars.VocalSynthPitchShift = int16_t(shift);
    // Rows count from 0 and the stored numbers from 1, so row 4 is saved as vocalist 5;
    // DisplaySettings goes the other way.
    VocalSynthVars.VocalSynthLanguage = uint8_t(ComboBox1->currentIndex() + 1);
    VocalSynthVars.VocalSynthVocalist = uint8_t(ComboBox2->currentIndex() + 1);
    MainOptions.SetBool(MainOpt::VocalNoLyricsUseSyllable, CheckBox1->isChecked());
    MainOptions.SetShortString(MainOpt::VocalNoLyricsSyllable, MainOpt::kVocalSyllableChars,
                               Edit4->text().toStdString().substr(0, MainOpt::kVocalSyllableChars));
  }
  QDialog::done(r);
}

// The helper folder must exist already, since opening a file does not create it. The result
// includes the flush, so a write that fails late, as on a full disk, is reported too.
bool WriteVocalSynthRequest() {
  const std::string file = VocalSynthRequestFile();
  EraseFileForce(file);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  const std::string folder = VocalSynthHelperFolder();
  // The casts to int matter: a uint8_t streamed as it is would come out as a character instead of
  // digits.
  out << "XMLName=" << folder << "Sound.XML\n"
      << "DesiredOutputName=" << folder << "sound.wav\n"
      << "Language=" << int(VocalSynthVars.VocalSynthLanguage) << "\n"
      << "Vocalist=" << int(VocalSynthVars.VocalSynthVocalist) << "\n"
      << "GenderParam=" << RealToStr(VocalSynthVars.VocalSynthGenderParam) << "\n"
      << "VibratoIntensity=" << RealToStr(VocalSynthVars.VocalSynthVibratoIntensity) << "\n"
      << "PitchShift=" << VocalSynthVars.VocalSynthPitchShift << "\n"
      << "ParentProgramWindowHandle=" << MainWindowHandle << "\n";
  return bool(out.flush());
}

// A visible waiting window is taken as a run in progress: it is brought forward, no second helper
// starts, and the result is still true. Otherwise old output is cleared before the start, so that
// a result found later belongs to this run. If the old audio file can't be erased, nothing is
// launched.
bool LaunchVocalSynthHelper() {
  if (WaitForServerDialogShown()) {
    ShowWaitForServerDialog();
    return true;
  }
  const std::string result = VocalSynthResultFile();
  if (std::filesystem::exists(result) && !EraseFileForce(result)) {
    ShowFlashMessage(7000, result + " " + PS(6093) + "\n\r\n\r" + PS(6094));
    return false;
  }
  const std::string program = VocalSynthHelperProgram();
  if (!std::filesystem::exists(program)) {
    ShowFlashMessage(7000, program + " " + PS(1580));
    return false;
  }
  // A reply of an earlier run is never read for this one.
  EraseFileForce(VocalSynthReplyFile());
  pid_t pid = 0;
  // The helper starts in its own folder; the program's current folder comes back after.
  const std::string current = CurrentFolderPath();
  SetCurrentFolder(VocalSynthHelperFolder());
  const bool started = SpawnProgram(program, {VocalSynthRequestFile()}, &pid);
  // Restored before the outcome is looked at, so a failed start also leaves the current folder as
  // it was.
  SetCurrentFolder(current);
  if (!started) {
    ShowFlashMessage(10000, "Error running " + program);
    return false;
  }
  VocalSynthVars.VocalSynthHelperPid = pid;
  ShowWaitForServerDialog();
  return true;
}

// The folder comes first because the request and the score are both written into it, and the
// helper starts last because it depends on both.
void RunVocalSynthDialog(int32_t track, bool (*exportScore)(int32_t track, const std::string& path)) {
  QDir().mkpath(QString::fromStdString(VocalSynthHelperFolder()));
  auto* dlg = new TVocalSynthDialog(nullptr);
  const int result = RunModal(dlg);
  delete dlg;
  const std::string score = VocalSynthHelperFolder() + "Sound.XML";
  // Cancel leaves out the request and the helper, but the score is still exported when an exporter
  // was given.
  if (result != QDialog::Accepted) {
    if (exportScore) exportScore(track, score);
    return;
  }
  if (!WriteVocalSynthRequest()) {
    ShowFlashMessage(7000, VocalSynthRequestFile() + ": cannot be written");
    return;
  }
  // Without an exporter, or when it fails, the run ends here. The source track is recorded only
  // after a successful export.
  if (!exportScore || !exportScore(track, score)) return;
  VocalSynthVars.VocalSynthSourceTrack = track;
  LaunchVocalSynthHelper();
}

TWaitForServerDlg::TWaitForServerDlg(QWidget* owner) : QDialog(owner) {
  setObjectName("WaitForServerDlg");
  setWindowTitle(DesignedText(5731, "Waiting for response from server"));
  // Closing the window also deletes it, which clears WaitWindow; the next run then builds a new
  // one.
  setAttribute(Qt::WA_DeleteOnClose);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  // Four lines in English; a translation joins its four texts into one.
  QString text;
  for (int id = 5732; id <= 5735; ++id) {
    if (!text.isEmpty() && !LanguageDLL) text += '\n';
    text += QString::fromStdString(PS(id));
  }
  Memo1->setPlainText(text);
  CancelButton = new QPushButton(tr("Cancel"), this);
  CancelButton->setObjectName("CancelButton");
  SetTag(CancelButton, 2);
  TranslateOKCancelHelp(this);
  auto* col = new QVBoxLayout(this);
  col->addWidget(Memo1);
  col->addWidget(CancelButton, 0, Qt::AlignHCenter);
  resize(440, 170);
  connect(CancelButton, &QPushButton::clicked, this, [this] {
    // The singing program's window gets WM_CLOSE and ends.
    for (const TTopLevelWindow& w : EnumTopLevelWindows()) {
      // A window must have the title and, when the process id is known, belong to that process.
      // With an id of 0 the title alone decides.
      if (w.Title != "VocalSynth" || (VocalSynthVars.VocalSynthHelperPid != 0 && w.Pid != VocalSynthVars.VocalSynthHelperPid)) continue;
      LRESULT ignored = 0;
      IpcSendMessage(w, WM_CLOSE, 0, 0, ignored, 2000);
    }
    VocalSynthVars.VocalSynthHelperPid = 0;
    close();
  });
}

// Deletion on close waits for the event loop, so a window just closed can still have a non-null
// pointer. The visibility test keeps it from counting as a run in progress.
bool WaitForServerDialogShown() { return WaitWindow && WaitWindow->isVisible(); }

// Serves both to open the window and to bring it forward, reusing one that exists. It is not
// modal, so the rest of the program stays usable meanwhile.
void ShowWaitForServerDialog() {
  if (!WaitWindow) WaitWindow = new TWaitForServerDlg(nullptr);
  WaitWindow->setModal(false);
  WaitWindow->show();
  WaitWindow->raise();
  WaitWindow->activateWindow();
}

// Closes only the window; unlike its Cancel button, this sends nothing to the helper and keeps the
// process id.
void CloseWaitForServerDialog() {
  if (WaitWindow) WaitWindow->close();
}

// Gives the path from the OutputName line, or an empty string when the reply can't be opened, has
// no such line or reports an Error other than 0. If a key appears twice, the later line counts.
std::string ReadVocalSynthResult() {
  std::ifstream in(VocalSynthReplyFile(), std::ios::binary);
  if (!in) return "";
  int error = 0;
  std::string name, line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    // Splitting at the first equals sign keeps a path that contains one whole: OutputName=/a=b.wav
    // gives /a=b.wav.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string value = line.substr(eq + 1);
    if (line.find("ErrorString=") != std::string::npos) {
      std::string upper = value;
      std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
      // This text is only shown to the user; the number in the Error line alone decides whether
      // the path is returned.
      if (upper != "SUCCESS") ShowFlashMessage(10000, std::string("Error running ") + kHelperProgram + ": " + value);
    } else if (line.find("Error=") != std::string::npos) {
      error = std::atoi(value.c_str());
    } else if (line.find("OutputName=") != std::string::npos) {
      name = value;
    }
  }
  return error == 0 ? name : "";
}

}  // namespace vx

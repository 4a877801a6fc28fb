/*
 * Asks for the tempo, meter and root note of a WAV file, writes them into the file and can move it
 * to the loops folder. The global Acidize carries the data: the caller puts a file name in it, the
 * dialog fills its controls from the song's first meter, tempo and key, and done() checks and
 * stores the answers on acceptance. RunAcidizeWavDialog then works from the stored values after
 * the dialog is deleted. It empties the name on each run, so a caller offering a file must set it
 * again every time.
 */
#include "audiowork/editing/ui/acidize_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "audio/formats/acid_info.h"
#include "audio/formats/move_file.h"
#include "audiowork/editing/audio_edit_core.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/note_names.h"
#include "core/text_helpers.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/file_dialogs.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "core/ui/vx_form.h"
#include "platform/paths.h"
#include "song/meter_map.h"
#include "song/tempo_map.h"
#include "platform/static_init.h"
#include "settings/main_options.h"

namespace vx {

VX_CONSTINIT TAcidizeState Acidize;
std::string VivopartsFolder;

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string s) {
  // The parameter is unsigned char because tolower is undefined for negative char values, which
  // bytes above 127 can be.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// The result ends in a slash whether the folder was set or defaulted, so callers append "loops"
// directly.
std::string Vivoparts() {
  if (VivopartsFolder.empty()) return DataFolderPath() + "Vivoparts/";
  return VivopartsFolder.back() == '/' ? VivopartsFolder : VivopartsFolder + "/";
}

// The order carries meaning: the combo box puts a no-root entry before these, and done() subtracts
// 8 from its index. C is entry 8 there and gives 0, Cb gives -7 and C# gives 7.
constexpr const char* kRoots[] = {"Cb", "Gb", "Db", "Ab", "Eb", "Bb", "F", "C",
                                  "G",  "D",  "A",  "E",  "B",  "F#", "C#"};
// done() limits the combo index to 0..5, so that range must change along with this list.
constexpr int kDenominators[] = {1, 2, 4, 8, 16, 32};

}  // namespace

// Both sides are lowered, so a difference in case does not hide a match.
bool IsInLoopsFolder(const std::string& fileName) {
  return Lower(fileName).find(Lower(Vivoparts() + "loops")) != std::string::npos;
}

TAcidizeWavDlg::TAcidizeWavDlg(QWidget* owner) : QDialog(owner) {
  setObjectName("AcidizeWavDlg");
  setProperty("helpContext", 50024);
  setWindowTitle(QString::fromStdString(PS(5839)));
  auto* grid = new QGridLayout;
  Label2 = new QLabel(this);
  Label2->setObjectName("Label2");
  Button1 = new QPushButton(QString::fromStdString(PS(5840)), this);
  Button1->setObjectName("Button1");
  grid->addWidget(Label2, 0, 0);
  grid->addWidget(Button1, 0, 1);
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName("Edit1");
  // Each label names its field, so "&Tempo:" underlines its T instead of showing the "&".
  const auto label = [this](int id, QWidget* field) {
    auto* l = new QLabel(QString::fromStdString(PS(id)), this);
    l->setBuddy(field);
    return l;
  };
  grid->addWidget(label(5841, Edit1), 1, 0);
  grid->addWidget(Edit1, 1, 1);
  EditID103 = new QLineEdit(this);
  EditID103->setObjectName("EditID103");
  EditID103->setProperty("tag", 103);
  grid->addWidget(label(5843, EditID103), 2, 0);
  grid->addWidget(EditID103, 2, 1);
  ComboBoxID105 = new QComboBox(this);
  ComboBoxID105->setObjectName("ComboBoxID105");
  for (int d : kDenominators) ComboBoxID105->addItem(QString::number(d));
  grid->addWidget(label(5844, ComboBoxID105), 3, 0);
  grid->addWidget(ComboBoxID105, 3, 1);
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox1->addItem(QString::fromStdString(PS(6063)));
  for (const char* r : kRoots) ComboBox1->addItem(r);
  grid->addWidget(label(5842, ComboBox1), 4, 0);
  grid->addWidget(ComboBox1, 4, 1);
  CheckBox2 = new QCheckBox(QString::fromStdString(PS(6158)), this);
  CheckBox2->setObjectName("CheckBox2");
  Button2 = new QPushButton(QString::fromStdString(PS(6160)), this);
  Button2->setObjectName("Button2");
  CheckBox1 = new QCheckBox(QString::fromStdString(PS(5845)), this);
  CheckBox1->setObjectName("CheckBox1");
  CheckBox3 = new QCheckBox(QString::fromStdString(PS(6162)), this);
  CheckBox3->setObjectName("CheckBox3");
  grid->addWidget(CheckBox2, 5, 0);
  grid->addWidget(Button2, 5, 1);
  grid->addWidget(CheckBox1, 6, 0, 1, 2);
  grid->addWidget(CheckBox3, 7, 0, 1, 2);
  OKButton = new QPushButton(QString::fromStdString(PS(270)), this);
  OKButton->setObjectName("OKButton");
  OKButton->setDefault(true);
  CancelButton = new QPushButton(QString::fromStdString(PS(271)), this);
  CancelButton->setObjectName("CancelButton");
  HelpButton = new QPushButton(QString::fromStdString(PS(272)), this);
  HelpButton->setObjectName("HelpButton");
  connect(HelpButton, &QPushButton::clicked, this, [this] { ShowNoHelp(this); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OKButton);
  buttons->addWidget(CancelButton);
  buttons->addWidget(HelpButton);
  // Plain hints, from the catalogue or a language module that holds them.
  for (auto [w, id] : {std::pair<QWidget*, int>{Button1, 5957}, {Edit1, 5958}, {ComboBox1, 5959}, {EditID103, 5960},
                       {ComboBoxID105, 5961}, {CheckBox1, 5962}, {CheckBox2, 6159}, {Button2, 6161}, {CheckBox3, 6163}})
    CatalogueHint(w, id, false);
  auto* col = new QVBoxLayout(this);
  col->addLayout(grid);
  col->addLayout(buttons);
  for (auto [w, id] : {std::pair<QWidget*, int>{Button1, 5957}, {Edit1, 5958}, {ComboBox1, 5959}, {EditID103, 5960},
                       {ComboBoxID105, 5961}, {CheckBox1, 5962}, {CheckBox2, 6159}, {Button2, 6161}, {CheckBox3, 6163}})
    w->setToolTip(QString::fromStdString(PS(id)));

  // The song's first meter, tempo and key.
  const MeterRec* m = MeterHead;
  // A missing meter or a zero denominator counts as 4. A denominator that is not in the list
  // selects the first entry, 1.
  const int den = m && m->Denominator ? m->Denominator : 4;
  const auto it = std::find(std::begin(kDenominators), std::end(kDenominators), den);
  ComboBoxID105->setCurrentIndex(it == std::end(kDenominators) ? 0 : int(it - std::begin(kDenominators)));
  EditID103->setText(QString::number(m && m->Numerator ? m->Numerator : 4));
  Edit1->setText(QString::fromStdString(RealToStr(TempoHead ? TempoHead->Tempo : 120.0)));
  // Key signatures -7..7 map to entries 1..15, so a song in C (0) shows entry 8. Anything outside
  // is held to the list.
  ComboBox1->setCurrentIndex(std::clamp<int>(SongKeySig + 8, 0, 15));
  CheckBox1->setChecked(MainOptions.GetBool(MainOpt::AcidizePopUpAfterWavSave));
  // Acidize outlives the dialog, so the two flags of an earlier run are cleared before the
  // controls are used.
  Acidize.AcidizeOneShot = Acidize.AcidizeMoveToLoops = false;
  ShowFileName(true);

  connect(Button1, &QPushButton::clicked, this, [this] {
    std::string name;
    OpenFileDialogEx("WAV", ".WAV files|*.WAV|", PS(987), name, this);
    Acidize.AcidizeFileName = name;
    ShowFileName(false);
  });
  // A one-shot click, or a root note picked, takes the drums notice away.
  connect(CheckBox2, &QCheckBox::toggled, this, [this](bool on) {
    Acidize.AcidizeOneShot = on;
    Edit1->setEnabled(!on);
  });
  // Clicked fires for the user's own clicks and not for setChecked, so Button2's handler does not
  // clear its notice this way.
  connect(CheckBox2, &QCheckBox::clicked, this, [] { ShowFlashMessage(0, ""); });
  connect(ComboBox1, &QComboBox::activated, this, [](int index) {
    if (index >= 2) ShowFlashMessage(0, "");
  });
  connect(Button2, &QPushButton::clicked, this, [this] {
    Acidize.AcidizeOneShot = false;
    CheckBox2->setChecked(false);
    // Entry 0 becomes root index -8 in done(), which means no root note.
    ComboBox1->setCurrentIndex(0);
    ShowFlashMessage(7000, PS(6061) + "\r\n\r\n" + PS(6062));
    // No control keeps the focus, so Enter does not press the button again.
    if (QWidget* f = focusWidget()) f->clearFocus();
  });
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TAcidizeWavDlg::ShowFileName(bool opening) {
  Label2->setText(Acidize.AcidizeFileName.empty() ? QString::fromStdString(PS(1007))
                                          : QString::fromStdString(fs::path(Acidize.AcidizeFileName).filename().string()));
  // A file already in the loops folder offers no move.
  const bool inLoops = !Acidize.AcidizeFileName.empty() && IsInLoopsFolder(Acidize.AcidizeFileName);
  CheckBox3->setVisible(!inLoops);
  // Once open, the dialog keeps its choose button so another file can be picked.
  if (opening) Button1->setVisible(!inLoops);
}

// Returning without calling QDialog::done keeps the dialog open, which is how a missing file name
// or a refused number sends the user back to the fields. Cancelling skips the checks and stores
// nothing.
void TAcidizeWavDlg::done(int r) {
  if (r == QDialog::Accepted) {
    if (Acidize.AcidizeFileName.empty()) {
      ErrorMessageBox(PS(5835));
      return;
    }
    // A hidden box counts as no. This has to be read before QDialog::done hides the dialog,
    // because isVisible would then be false for a shown box as well.
    Acidize.AcidizeMoveToLoops = CheckBox3->isVisible() && CheckBox3->isChecked();
    int32_t error = 0;
    double tempo = Acidize.AcidizeTempo;
    // For a one-shot the tempo field is disabled and left unchecked, and the tempo stored earlier
    // stays as it was.
    if (!Acidize.AcidizeOneShot || Edit1->isEnabled()) {
      tempo = GetEditReal(Edit1, error, 8, 500, 120);
      if (error) return;
    }
    const int32_t num = GetEditInt(EditID103, 1, 99, error, 4);
    if (error) return;
    // Tempo, meter and root are stored after both number fields have passed, so a refused entry
    // leaves the earlier values whole.
    Acidize.AcidizeTempo = tempo;
    Acidize.AcidizeNumerator = static_cast<uint8_t>(num);
    Acidize.AcidizeDenominator = static_cast<uint8_t>(kDenominators[std::clamp(ComboBoxID105->currentIndex(), 0, 5)]);
    Acidize.AcidizeRootIndex = ComboBox1->currentIndex() - 8;
    MainOptions.SetBool(MainOpt::AcidizePopUpAfterWavSave, CheckBox1->isChecked());
    Acidize.AcidizeOneShot = CheckBox2->isChecked();
  }
  QDialog::done(r);
}

bool RunAcidizeWavDialog() {
  auto* dlg = new TAcidizeWavDlg();
  const int result = RunModal(dlg);
  delete dlg;
  // The name is copied and emptied before the first return, so no exit leaves it behind for the
  // next run.
  const std::string file = Acidize.AcidizeFileName;
  Acidize.AcidizeFileName.clear();
  if (result != QDialog::Accepted) return false;
  if (file.empty()) return true;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) {
    ShowFlashMessage(10000, "The file was not found: " + file);
    return true;
  }
  bool hasRoot = true;
  int32_t rootIndex = Acidize.AcidizeRootIndex;
  // The no-root mark -8 is swapped for 0 before the pitch class lookup, and hasRoot tells the
  // writer to disregard the resulting note.
  if (rootIndex == -8) {
    rootIndex = 0;
    hasRoot = false;
  }
  // The pitch class is counted up from MIDI note 60, middle C.
  const int32_t rootNote = 60 + KeyToRootPitchClass(rootIndex);
  // A one-shot is written with tempo 0, whatever tempo is stored.
  const float tempo = Acidize.AcidizeOneShot ? 0.0f : static_cast<float>(Acidize.AcidizeTempo);
  int32_t beats = -1;
  // Any result but 0 is reported as a failure and ends the run before the move, so a file whose
  // loop data could not be written stays where it is.
  if (WriteWavLoopInfo(file, beats, rootNote, tempo, Acidize.AcidizeNumerator, Acidize.AcidizeDenominator, Acidize.AcidizeOneShot, hasRoot) !=
      0) {
    ShowFlashMessage(10000, PS(5838) + " " + file);
    return true;
  }
  std::string text = PS(5836) + " " + file;
  if (Acidize.AcidizeMoveToLoops && !IsInLoopsFolder(file)) {
    const std::string loops = Vivoparts() + "loops/";
    if (!fs::is_directory(loops, ec)) {
      text += "\r\n\r\n" + PS(6059);
    } else {
      const std::string target = loops + fs::path(file).filename().string();
      // The first try does not replace an existing file. Result -3 leads to the question, and a
      // Yes repeats the move with replacing allowed. After a No, r is still -3 and the text for an
      // unsuccessful move is added.
      int32_t r = MoveFileTo(file, target, false);
      if (r == -3 && YesNoMessageBoxEx(target + " " + PS(6057), 0)) r = MoveFileTo(file, target, true);
      text += "\r\n\r\n" + (r != 0 ? PS(6058) : PS(6060) + " " + loops);
    }
  }
  ShowFlashMessage(10000, text);
  return true;
}

}  // namespace vx

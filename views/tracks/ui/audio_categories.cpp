/*
 * Loads the effect preset of a track's audio category into its plug-in group and turns a picture
 * plus an optional preset into a new user category. ApplyTrackCatFX hands the file straight to the
 * plug-in host, while ApplyTrackCatFXWithDlg parses it first, lists its plug-ins and acts on the
 * radio choice. MakeNewAudioCategory runs the entry dialog, copies the files and then refreshes
 * the arranger. The dialogs pass their results through AudioCategoriesVars, which also supplies
 * the last choice and file paths at the next opening. CategoryPresetFile and the copy step must
 * agree on preset folder and extension.
 */
#include "views/tracks/ui/audio_categories.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <filesystem>

#include "core/folders.h"
#include "core/message_catalogue.h"
#include "core/ui/file_dialogs.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "core/window_handles.h"
#include "platform/messages.h"
#include "plugins/plugin_host.h"
#include "plugins/tgg_settings.h"
#include "song/shared_globals.h"
#include "song/track_settings.h"
#include "views/tracks/track_display.h"
#include "views/tracks/ui/arranger_window.h"
#include "views/tracks/ui/inst_image_popup_menu.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TAudioCategoriesVars AudioCategoriesVars;
namespace {

namespace fs = std::filesystem;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The separator is added only when the program folder is set and lacks one: "/opt/vx" gives
// "/opt/vx/DX Settings/". An empty program folder leaves the tail as a relative path.
std::string Folder(const std::string& tail) {
  std::string p = ProgramFolder;
  if (!p.empty() && p.back() != '/') p += '/';
  return p + tail;
}

// The order of the tests matters: the pointer and the range 1 to 48 are checked before TrackType
// is indexed.
bool IsAudio(int32_t t) { return Song.TrackVars && t >= 1 && t <= 48 && Song.TrackVars->TrackType[t] >= 2; }

void Box(const std::string& text, const std::string& caption) {
  ShowMessageBox(ActiveBoxOwner(), text, caption, MB_OK);
}

// The used slot names of a group record, joined by ", ".
std::string UsedPluginNames(const TGroupSettings& s) {
  std::string out;
  for (const std::string& name : s.PlugNameStr) {
    // An unused slot may hold an empty string, the literal "None" or catalogue text 15026. All
    // three are skipped, so the joined list gets no stray separators.
    if (name.empty() || name == "None" || name == PS(15026)) continue;
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

// Copies a file over target (nothing to do when it is the target itself).
bool CopyOver(const std::string& from, const std::string& target) {
  std::error_code ec;
  // A target that does not exist yet makes this report an error and return false, so the copy goes
  // ahead. Copying a file onto itself would fail, hence the early success.
  if (fs::equivalent(from, target, ec)) return true;
  fs::create_directories(fs::path(target).parent_path(), ec);
  // An error from creating the folders is dropped on purpose of the result: if the folder is
  // really missing, the copy below fails and its error decides.
  ec.clear();
  fs::copy_file(from, target, fs::copy_options::overwrite_existing, ec);
  return !ec;
}

}  // namespace

std::string UserCategoryPictureFolder() { return Folder("VXW_Pictures/Audio_Pictures/User_Pictures/"); }
std::string CategoryPresetFolder() { return Folder("DX Settings/"); }

std::string CategoryPresetFile(int track, int32_t category) {
  const std::string icon = AudioCategoryNumToIconName(track, category);
  return CategoryPresetFolder() + (category != 0 ? "Factory_TGG/" : "") + icon + ".tgs";
}

bool IsPlainCategoryName(const std::string& name) {
  // Two dots in a row are refused anywhere, so "a..b" fails too, while a single dot inside a name,
  // as in "Lead.old", passes.
  if (name.empty() || name == "." || name.find("..") != std::string::npos) return false;
  // The bytes are read as unsigned, because the bytes of non-ASCII UTF-8 characters could
  // otherwise be negative and count as control characters.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
  return true;
}

std::string WithExtension(const std::string& name, const std::string& ext) {
  const size_t dot = name.rfind('.');
  // Only the text from the last dot on is replaced, so "My.Lead.v2" becomes "My.Lead.bmp". A dot
  // in first place is part of the name: ".lead" becomes ".lead.bmp".
  return (dot == std::string::npos || dot == 0 ? name : name.substr(0, dot)) + ext;
}

// --- Load Audio Category Effects -------------------------------------------

TLoadCatFXDlgForm::TLoadCatFXDlgForm(QWidget* owner) : TVXForm(owner) {
  setObjectName("LoadCatFXDlgForm");
  setWindowTitle(Q(PS(3968)));
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  auto* label1 = new QLabel(Q(PS(3961)), this);
  CatNameLabel = new QLabel(this);
  CatNameLabel->setObjectName("CatNameLabel");
  label1->setToolTip(Q(PSHint(4557)));
  CatNameLabel->setToolTip(Q(PSHint(4557)));
  row->addWidget(label1);
  row->addWidget(CatNameLabel, 1);
  layout->addLayout(row);
  auto* group2 = new QGroupBox(Q(PS(3962)), this);
  group2->setToolTip(Q(PSHint(4558)));
  auto* g2 = new QVBoxLayout(group2);
  DXPlugsLabel = new QLabel(group2);
  DXPlugsLabel->setObjectName("DXPlugsLabel");
  DXPlugsLabel->setWordWrap(true);
  g2->addWidget(DXPlugsLabel);
  layout->addWidget(group2);
  auto* group1 = new QGroupBox(Q(PS(3963)), this);
  group1->setToolTip(Q(PSHint(4559)));
  auto* g1 = new QVBoxLayout(group1);
  // The radios must share group1 as their parent, since Qt makes sibling radio buttons exclude one
  // another. All four show the hint of the group.
  auto radio = [&](const char* name, int id) {
    auto* r = new QRadioButton(Q(PS(id)), group1);
    r->setObjectName(name);
    r->setToolTip(Q(PSHint(4559)));
    g1->addWidget(r);
    return r;
  };
  LoadAndActivateRadio = radio("LoadAndActivateRadio", 3964);
  LoadDontActivateRadio = radio("LoadDontActivateRadio", 3965);
  OpenDXWindowRadio = radio("OpenDXWindowRadio", 3966);
  CancelRadio = radio("CancelRadio", 3967);
  layout->addWidget(group1);
  OKButton = new QPushButton(Q(PS(270)), this);
  OKButton->setObjectName("OKButton");
  OKButton->setDefault(true);
  layout->addWidget(OKButton, 0, Qt::AlignRight);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

// Anything but the first three radios counts as 4, including the case that none is checked.
int TLoadCatFXDlgForm::Answer() const {
  if (LoadAndActivateRadio->isChecked()) return 1;
  if (LoadDontActivateRadio->isChecked()) return 2;
  if (OpenDXWindowRadio->isChecked()) return 3;
  return 4;
}

// The previous answer preselects the radio, and a stored value outside 1 to 3 falls back to the
// cancel radio. The caller can read the answer from the return value or from LastCatFXChoice
// afterwards.
int RunLoadCatFXDialog(const std::string& categoryName, const std::string& pluginNames) {
  TLoadCatFXDlgForm d(MainFormWidget());
  d.CatNameLabel->setText(Q(categoryName));
  d.DXPlugsLabel->setText(Q(pluginNames));
  switch (AudioCategoriesVars.LastCatFXChoice) {
    case 1: d.LoadAndActivateRadio->setChecked(true); break;
    case 2: d.LoadDontActivateRadio->setChecked(true); break;
    case 3: d.OpenDXWindowRadio->setChecked(true); break;
    default: d.CancelRadio->setChecked(true); break;
  }
  RunModal(&d);
  // However the dialog closed, the checked choice counts.
  AudioCategoriesVars.LastCatFXChoice = d.Answer();
  return AudioCategoriesVars.LastCatFXChoice;
}

// --- Make New Audio Category -----------------------------------------------

TAddNewAudioCatDlg::TAddNewAudioCatDlg(QWidget* owner) : TVXForm(owner) {
  setObjectName("AddNewAudioCatDlg");
  setWindowTitle(Q(PS(2321)));
  auto* layout = new QVBoxLayout(this);
  auto* label1 = new QLabel(Q(PS(2322)), this);
  CategoryNameEdit = new QLineEdit(Q(PS(2325)), this);
  CategoryNameEdit->setObjectName("CategoryNameEdit");
  label1->setToolTip(Q(PSHint(2337)));
  CategoryNameEdit->setToolTip(Q(PSHint(2337)));
  layout->addWidget(label1);
  layout->addWidget(CategoryNameEdit);
  // Builds a caption with a file label and a "..." button below it. The label is more than
  // display: its text is the chosen path, which OKButtonClick reads back. The two reference
  // parameters fill the member pointers, which the connections further down need.
  auto fileRow = [&](int labelId, int labelHint, int buttonHint, const char* labelName, const char* buttonName,
                     QLabel*& fileLabel, QPushButton*& button) {
    auto* l = new QLabel(Q(PS(labelId)), this);
    l->setToolTip(Q(PSHint(labelHint)));
    layout->addWidget(l);
    auto* row = new QHBoxLayout;
    fileLabel = new QLabel(this);
    fileLabel->setObjectName(labelName);
    fileLabel->setToolTip(Q(PSHint(labelHint)));
    button = new QPushButton("...", this);
    button->setObjectName(buttonName);
    button->setToolTip(Q(PSHint(buttonHint)));
    row->addWidget(fileLabel, 1);
    row->addWidget(button);
    layout->addLayout(row);
  };
  fileRow(2323, 2338, 2340, "PictureFilenameLabel", "PictureFilenameButton", PictureFilenameLabel,
          PictureFilenameButton);
  fileRow(2324, 2339, 2341, "PresetFilenameLabel", "PresetFilenameButton", PresetFilenameLabel, PresetFilenameButton);
  DescriptionMemo = new QPlainTextEdit(this);
  DescriptionMemo->setReadOnly(true);
  std::string memo;
  // Nine catalogue texts, 2326 to 2334, become one read-only help text with a blank line after
  // each.
  for (int id = 2326; id <= 2334; ++id) memo += PS(id) + "\r\n\r\n";
  DescriptionMemo->setPlainText(Q(memo));
  layout->addWidget(DescriptionMemo);
  auto* buttons = new QHBoxLayout;
  OKButton = new QPushButton(Q(PS(2321)), this);
  OKButton->setObjectName("OKButton");
  OKButton->setToolTip(Q(PSHint(2342)));
  CancelButton = new QPushButton(Q(PS(271)), this);
  CancelButton->setObjectName("CancelButton");
  CancelButton->setToolTip(Q(PSHint(2343)));
  buttons->addStretch();
  buttons->addWidget(OKButton);
  buttons->addWidget(CancelButton);
  layout->addLayout(buttons);
  // OK goes through OKButtonClick instead of straight to accept, so that a refused entry leaves
  // the dialog open.
  connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(PictureFilenameButton, &QPushButton::clicked, this, [this] {
    // Browsing starts at the picture stored by the last OK click, or in the user picture folder
    // when there is none.
    std::string start = AudioCategoriesVars.NewAudioCatPictureFile.empty() ? UserCategoryPictureFolder() : AudioCategoriesVars.NewAudioCatPictureFile;
    const std::string chosen =
        OpenFileDialogEx("BMP", "Picture File (*.bmp)|*.bmp", PS(2335) + " (*.BMP)", start, this);
    // An empty result means no file was picked, and the path already shown stays.
    if (!chosen.empty()) PictureFilenameLabel->setText(Q(chosen));
  });
  connect(PresetFilenameButton, &QPushButton::clicked, this, [this] {
    std::string start = AudioCategoriesVars.NewAudioCatPresetFile.empty() ? CategoryPresetFolder() : AudioCategoriesVars.NewAudioCatPresetFile;
    const std::string chosen =
        OpenFileDialogEx("TGS", "Effects Group Settings (*.tgs)|*.tgs", PS(2336) + " (*.TGS)", start, this);
    if (!chosen.empty()) PresetFilenameLabel->setText(Q(chosen));
  });
}

// The name starts empty at each run, while both paths come back from the last OK click. A true
// result means that the entries passed the checks in OKButtonClick and are in AudioCategoriesVars.
bool TAddNewAudioCatDlg::RunAddNewAudioCatDlg() {
  CategoryNameEdit->clear();
  PictureFilenameLabel->setText(Q(AudioCategoriesVars.NewAudioCatPictureFile));
  PresetFilenameLabel->setText(Q(AudioCategoriesVars.NewAudioCatPresetFile));
  return RunModal(this) == QDialog::Accepted;
}

// The entries are stored before they are checked, so the paths are remembered even after a refused
// OK. The preset path is not checked, because a category may go without one.
void TAddNewAudioCatDlg::OKButtonClick() {
  AudioCategoriesVars.NewAudioCatPictureFile = PictureFilenameLabel->text().toStdString();
  AudioCategoriesVars.NewAudioCatPresetFile = PresetFilenameLabel->text().toStdString();
  AudioCategoriesVars.NewAudioCatName = CategoryNameEdit->text().toStdString();
  if (AudioCategoriesVars.NewAudioCatPictureFile.empty()) {
    Box(PS(3533), PS(3534));
    return;
  }
  if (AudioCategoriesVars.NewAudioCatName.empty()) {
    Box(PS(3535), PS(3536));
    return;
  }
  // The name becomes file names in the program's folders: only a plain name.
  if (!IsPlainCategoryName(AudioCategoriesVars.NewAudioCatName)) {
    Box("The category name must be a plain file name, without folders, \"..\" or control characters.", PS(3536));
    return;
  }
  accept();
}

// --- The flows ---------------------------------------------------------------

void ApplyTrackCatFX(int32_t track, bool askFirst) {
  if (!IsAudio(track)) return;
  const std::string file = CategoryPresetFile(track, TrackSettings[track].TrackAudioCategory);
  std::error_code ec;
  bool loaded = false;
  if (fs::is_regular_file(file, ec)) {
    if (askFirst && ShowMessageBox(ActiveBoxOwner(), PS(2319), PS(2320), MB_OKCANCEL) != IDOK) return;
    loaded = DXPluginHostForm && DXPluginHostForm->LoadAGroup(file, track);
  }
  if (!loaded) Box(PS(2317), PS(2318));
}

// Unlike ApplyTrackCatFX this one stays silent when there is nothing to load: a category without a
// preset file or with an unreadable record brings up no dialog at all.
void ApplyTrackCatFXWithDlg(TArrangerWindow* tracks, int32_t track) {
  if (!IsAudio(track) || !DXPluginHostForm) return;
  const int32_t category = TrackSettings[track].TrackAudioCategory;
  const std::string file = CategoryPresetFile(track, category);
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return;
  std::vector<uint8_t> record;
  TGroupSettings s;
  // The record is parsed before the dialog opens, because the dialog lists the plug-in names and
  // choices 1 and 2 change the parsed copy.
  if (!DXPluginHostForm->GetTGSFromFile(file, record) || !ParseGroupSettingsRecord(record.data(), record.size(), s))
    return;
  const std::string name = tracks ? AudioCategoryNumToName(tracks->DisplaySettings, track, category) : std::string();
  switch (RunLoadCatFXDialog(name, UsedPluginNames(s))) {
    case 1:
    case 2: {
      const bool bypass = AudioCategoriesVars.LastCatFXChoice == 2;
      // Every slot gets the same state, whatever the file says: choice 1 clears all bypass flags,
      // choice 2 sets them all. The change goes into a rebuilt record in memory, and the preset
      // file stays as it is.
      for (bool& b : s.Bypassed) b = bypass;
      const std::vector<uint8_t> changed = BuildGroupSettingsRecord(s);
      DXPluginHostForm->SetTransGraphGroupSettings(changed.data(), changed.size(), false, track);
      break;
    }
    case 3:
      if (ArrangerServices.ShowPluginGroup) ArrangerServices.ShowPluginGroup(track, track);
      // Choice 3 loads nothing. It shows the track's plug-in group and then posts one message for
      // each slot from 0 to 3.
      if (MainWindowHandle != NullWindow)
        for (int slot = 0; slot < 4; ++slot) PostMessage(MainWindowHandle, WM_USER + 111, track, slot);
      break;
    default:
      break;
  }
}

void MakeNewAudioCategory(TArrangerWindow* tracks) {
  TAddNewAudioCatDlg d(MainFormWidget());
  if (!d.RunAddNewAudioCatDlg()) return;
  std::error_code ec;
  // The path may be left over from an earlier run of the dialog, so the file is checked again
  // before copying.
  if (!fs::is_regular_file(AudioCategoriesVars.NewAudioCatPictureFile, ec)) {
    Box(PS(3468), PS(3760));
    return;
  }
  // The category name becomes the file name: "Lead" is stored as "Lead.bmp", and an existing
  // picture of that name is overwritten.
  if (!CopyOver(AudioCategoriesVars.NewAudioCatPictureFile, UserCategoryPictureFolder() + WithExtension(AudioCategoriesVars.NewAudioCatName, ".bmp"))) {
    Box(PS(3469), PS(3470));
    return;
  }
  // An empty preset path, or one that no longer leads to a file, is passed over and the category
  // is made without a preset. Only a failed copy stops here.
  if (!AudioCategoriesVars.NewAudioCatPresetFile.empty() && fs::is_regular_file(AudioCategoriesVars.NewAudioCatPresetFile, ec) &&
      !CopyOver(AudioCategoriesVars.NewAudioCatPresetFile, CategoryPresetFolder() + WithExtension(AudioCategoriesVars.NewAudioCatName, ".tgs"))) {
    Box(PS(3471), PS(3470));
    return;
  }
  Box(PS(3472) + " \"" + AudioCategoriesVars.NewAudioCatName + "\" " + PS(3473), PS(3474));
  // The icon names are read again before the menu items are rebuilt, so that the new category can
  // show up in them.
  if (tracks) {
    GetAudioIconNames(tracks->DisplaySettings);
    if (tracks->InstImageFrame) tracks->InstImageFrame->ReInitAudioCategoryItems(false);
  }
}

}  // namespace vx

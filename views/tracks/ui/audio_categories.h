#pragma once
// Audio categories and their effect presets: the preset file of a track's
// category loaded into its plug-in group (at once from the strip's "Apply
// Cat FX" button, or after a category change through the "Load Audio
// Category Effects" dialog), and new user categories made from a picture
// and an optional preset ("Make New Audio Category").
#include <QDialog>
#include <string>
#include <cstdint>

#include "core/ui/vx_form.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace vx {

class TArrangerWindow;

struct TAudioCategoriesVars {
  // Kept while the program runs (not saved).
  int32_t LastCatFXChoice = 1;
  std::string NewAudioCatName{}, NewAudioCatPictureFile{}, NewAudioCatPresetFile{};
};
extern TAudioCategoriesVars AudioCategoriesVars;

// The folders of the category files (program folder based, ending in '/').
std::string UserCategoryPictureFolder();
std::string CategoryPresetFolder();
// The preset file of a category: Factory_TGG/<number>.tgs for a factory
// category, <name>.tgs for a user category (category 0).
std::string CategoryPresetFile(int track, int32_t category);
// A category name is a plain file name: not empty, no folder separators,
// no "..", no control characters.
bool IsPlainCategoryName(const std::string& name);
// The name with its extension replaced (Lead.old, ".bmp" -> Lead.bmp).
std::string WithExtension(const std::string& name, const std::string& ext);

class TLoadCatFXDlgForm : public TVXForm {
 public:
  explicit TLoadCatFXDlgForm(QWidget* owner = nullptr);
  QLabel* CatNameLabel = nullptr;
  QLabel* DXPlugsLabel = nullptr;
  QRadioButton* LoadAndActivateRadio = nullptr;
  QRadioButton* LoadDontActivateRadio = nullptr;
  QRadioButton* OpenDXWindowRadio = nullptr;
  QRadioButton* CancelRadio = nullptr;
  QPushButton* OKButton = nullptr;
  int Answer() const;
};
// 1 load and activate, 2 load bypassed, 3 open the plug-in window, 4 not at all.
int RunLoadCatFXDialog(const std::string& categoryName, const std::string& pluginNames);

class TAddNewAudioCatDlg : public TVXForm {
 public:
  explicit TAddNewAudioCatDlg(QWidget* owner = nullptr);
  QLineEdit* CategoryNameEdit = nullptr;
  QLabel* PictureFilenameLabel = nullptr;
  QLabel* PresetFilenameLabel = nullptr;
  QPushButton* PictureFilenameButton = nullptr;
  QPushButton* PresetFilenameButton = nullptr;
  QPushButton* OKButton = nullptr;
  QPushButton* CancelButton = nullptr;
  QPlainTextEdit* DescriptionMemo = nullptr;
  bool RunAddNewAudioCatDlg();
  void OKButtonClick();
};

// Change code 25: the category's preset into the track's group now.
void ApplyTrackCatFX(int32_t track, bool askFirst);
// Change code 10: after a category change, the dialog decides.
void ApplyTrackCatFXWithDlg(TArrangerWindow* tracks, int32_t track);
// Change code 26: a new user category.
void MakeNewAudioCategory(TArrangerWindow* tracks);

}  // namespace vx

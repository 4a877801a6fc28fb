#pragma once
// The File page of the Preferences dialog: how songs are loaded and saved
// (resolution conversion, mixer settings, Standard MIDI File options,
// backups, start-up folder and file, the WMA format of audio saves).
#include <array>
#include <string>

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace vx {

// The WMA format names the batch converter lists too.
extern std::array<std::string, 17> WmaProfileNames;

// The resolutions the page offers, in list order.
extern const std::array<int32_t, 15> kPreferencePPQs;

class TFilePrefDialog : public QWidget {
  Q_OBJECT
 public:
  explicit TFilePrefDialog(QWidget* parent);
  QCheckBox* CheckBoxID103;  // load mixer settings
  QCheckBox* CheckBoxID104;  // save mixer settings
  QCheckBox* ConvertPPQofLoadedFilesto;
  QComboBox* ResCombo;
  QCheckBox* DisableForcedCh;
  QCheckBox* AutoRechannelCheckBox;
  QCheckBox* GMLyricsCheckBox;
  QCheckBox* AdvancedLFNCheckbox;
  QCheckBox* FillBlankTracksCheckbox;
  QCheckBox* OpenLyricsWindowCheckbox;
  QCheckBox* BootupInLastFolderCheckbox;
  QCheckBox* ReloadRecentFileCheckBox;
  QCheckBox* IndependentOpenAndSaveAsCheckbox;
  QCheckBox* CheckBox1;  // backups
  QLineEdit* Edit1;      // per song
  QLineEdit* Edit2;      // per drive
  QCheckBox* CheckBox2;  // to the trash
  QCheckBox* CheckBox3;  // open comments window
  QCheckBox* BeepAfterRenderCheckBox;
  QComboBox* ComboBox3;  // WMA format
  bool ChangedRes = false;
  void FrameCreate();
  bool CloseQueryRoutine();
};

}  // namespace vx

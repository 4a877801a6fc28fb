#pragma once
// The Audio page of the Preferences dialog: the song's audio format, the
// driver type (MME: the wave devices over ALSA or the null device; ASIO: the
// JACK driver), buffers and offsets, the temporary folder, where audio I/O
// runs, and the audio behaviour switches. The format, the track buffer size,
// the driver type and 16-bit I/O act at once; the rest is stored on OK.
#include <cstdint>

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace vx {

// The eight formats of the file-type list: index of (bits, rate), -1 for none.
int FileTypeIndexOf(int32_t bits, int32_t rate);

class TAudioSettingsFrame : public QWidget {
  Q_OBJECT
 public:
  explicit TAudioSettingsFrame(QWidget* parent);
  QComboBox* FileTypeCombo;
  QLineEdit* DMASizeEdit;
  QLineEdit* DMAOffsetEdit;
  QPushButton* DefaultButton;
  QComboBox* DriverTypeCombo;
  QPushButton* DriversButton;
  QLineEdit* OffsetInMSEdit;
  QLineEdit* MSEdit;
  QLineEdit* InputBufferSecondsEdit;
  QLineEdit* RecordingOffsetEdit;
  QLineEdit* TempDirectoryEdit;
  QPushButton* BrowseButton;
  QComboBox* RecordInputCombo;
  QComboBox* TrackBufferCombo;
  QComboBox* EditBufferCombo;
  QComboBox* Qualitycombo;
  QComboBox* AudioIOThreadCombo;
  QCheckBox* FullDuplexCheckbox;
  QCheckBox* QuickVolumeChangeCheckbox;
  QCheckBox* AdvancedSyncCheckbox;
  QCheckBox* RealtimeEffectsCheckbox;
  QCheckBox* Use16BitIOCheckBox;
  QCheckBox* AlwaysRecordAudioCheckbox;
  QCheckBox* BackupAudioTakesCheckbox;
  QCheckBox* SubgroupCheckBox;
  QCheckBox* MonoTracksCanUseStereoEffectsCheckbox;
  QCheckBox* IMcheckBox;
  QCheckBox* RecordIMWetCheckBox;
  QCheckBox* CheckBox1;  // smaller MME buffers with gain nodes
  QPushButton* ResetEffectsButton;
  QPushButton* Button1;  // latency adjust

  int32_t LastFileTypeIndex = -1;
  bool Initializing = false;
  int32_t OldSamplingRate = 0, NewSamplingRate = 0, NewBitResolution = 0;
  int32_t OldPreferredSamplingRate = 0, OldPreferredBitResolution = 0, OldBitResolution = 0;
  int8_t OldFileType = -1;
  bool OldForce16Bit = false, OldUseStereo = false;

  void FrameCreate();
  bool CloseQueryRoutine();
  void CancelRoutine();
  void FillEditControls();
  bool ValidateEditControls();
  void SetTheSamplingRateAndBitResolution(int item);
  // Disables what must not change while the song plays.
  void DisableForPlayback();

  void FileTypeComboChange();
  void DriverTypeComboChange();
  void DriversButtonClick();
  void TrackBufferComboChange();
  void RecordInputComboChange();
  void Use16BitIOCheckBoxClick();
  void DefaultButtonClick();
  void BrowseButtonClick();
  void ResetEffectsButtonClick();
};

}  // namespace vx

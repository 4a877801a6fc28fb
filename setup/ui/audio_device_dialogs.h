#pragma once
// The audio device dialogs: "ASIO Audio Drivers" (the ASIO-style driver, its
// input and output channel pairs and options) and "Audio Drivers" (the wave
// devices of the audio output and input ports). The audio settings page's
// Drivers button and the start-up open them.
#include <QListWidget>

#include <array>
#include <cstdint>
#include <string>

#include "core/ui/vx_form.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vx {

// What the dialogs ask of the main window; installed by the program's start-up.
struct TAudioDialogHooks {
  // Reopens the audio side with the new driver, ports or format.
  void (*ApplyAudioFormatChange)() = nullptr;
};
extern TAudioDialogHooks AudioDialogHooks;

class TASIODriverDialog : public TVXForm {
  Q_OBJECT
 public:
  explicit TASIODriverDialog(QWidget* owner);

  QLabel* Label1;
  QListWidget* ListBox1;
  QLabel* InputPortsLabel;
  QListWidget* InputPortsListBox;
  QLabel* OutputPortsLabel;
  QListWidget* OutputPortsListBox;
  QLabel* Label2;
  QComboBox* ResamplerQualityCombo;
  QCheckBox* AlwaysOnASIOCheckbox;
  QCheckBox* CheckBox1;
  QLabel* BufferMSLabel;
  QLineEdit* MSEdit;
  QGroupBox* DriverInfoBox;
  QLabel* lblName;
  QLabel* lblVersion;
  QLabel* lblInputChannels;
  QLabel* lblOutputChannels;
  QLabel* lblCanSampleRate;
  QLabel* lblBufferSizes;
  QLabel* FormatLabel;
  QLabel* lblbuffersizeinms;
  QLabel* lblSamplingRateUsed;
  QPushButton* AsioControlPanelButton;
  QPushButton* OKButton;
  QPushButton* CancelButton;
  QPushButton* HelpButton;

  bool ClickedOnDifferentDriver = false;
  int32_t OriginalASIODriverIndex = -1;

  void PossiblyDisplayASIOPorts();
  void DisplayDriverInfo();
  void DriverSelectionChanged();
  void AsioControlPanelButtonClick();
  // The close steps; false keeps the dialog open.
  bool FormCloseQuery(bool ok);

  void done(int result) override;

 private:
  std::array<bool, 32> originalPairs_{};
  bool closing_ = false;
};

class TAudioDriverForm : public TVXForm {
  Q_OBJECT
 public:
  TAudioDriverForm();

  QLabel* OutputDriversLabel;
  QListWidget* DriversList;
  QLabel* InputDriversLabel;
  QListWidget* InputDriversList;
  QPushButton* MoveToTop;
  QPushButton* OKButton;
  QPushButton* CancelButton;
  QPushButton* HelpButton;

  // Moves the selected devices among the first 16 to the top; how many moved.
  int32_t MoveSelectedToTop();
  void MoveToTopClick();
  bool FormCloseQuery(bool ok);

  void done(int result) override;

 private:
  // The port tables as they were at the start: a dialog left with Cancel
  // (also after a failed open test) changes nothing.
  struct TPorts {
    int32_t OutCount, InCount;
    std::array<std::string, 16> OutNames, InNames;
    std::array<int16_t, 16> OutIds, InIds;
    uint8_t Stereo;
  } saved_{};
};

// Modal; the owner is the audio settings page's window (or none).
void ShowAsioDriverDialog(QWidget* owner);
void ShowAudioDriverDialog();

}  // namespace vx

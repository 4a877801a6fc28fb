#pragma once
// The dialogs of the drum tools that work on the song's tracks: "Re-map Drums
// / Patches" (TRemapDrums) and "Split Drums or MIDI-Notes to separate tracks"
// (TSplitDrumsDlg with its 48 row frames and the note chooser).
#include <QDialog>
#include <QFrame>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace vx {

class TRemapDrums : public QDialog {
  Q_OBJECT
 public:
  explicit TRemapDrums(QWidget* owner);
  QCheckBox *CheckBoxID101, *RemapPatchesfromGeneralMIDI;
  void done(int r) override;
};

// The menu command: message 1063 without a map; the dialog; the question 1080;
// the remap of the selected tracks.
void RunRemapDrums(QWidget* owner = nullptr);

class TTrkFrame : public QFrame {
  Q_OBJECT
 public:
  TTrkFrame(QWidget* parent, int row);
  int Row;
  QLabel* TrackNumLabel;
  QLineEdit *Edit1, *Edit2;
  QPushButton* Button2;
  QCheckBox* CheckBox1;
  void Edit1Change();
};

class TSplitDrumsDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TSplitDrumsDlg(QWidget* owner);
  QRadioButton *RadioButton1, *RadioButton2;
  QCheckBox* CheckBox2;
  QPushButton *Button1, *Button2, *Button3;
  TTrkFrame* TrkFrameArray[48];
  bool Initialized = false;
  // The controls show the settings: note sets, hard tracks, the empty-track switch.
  void ShowSettings();
  void UpdateCustomTracks();
  bool ValidateSettings(bool isSave);
  void ChooseNotes(int row);
  void done(int r) override;
};

// The menu command: the dialog, then one undo level over all tracks and the split.
void RunSplitDrums(QWidget* owner = nullptr);

}  // namespace vx

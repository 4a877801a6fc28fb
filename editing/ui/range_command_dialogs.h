#pragma once
// The dialogs of the song-wide range commands: Copy, Cut, Paste (to the
// original tracks or to one destination track) and Slide. Each reads its
// controls into the remembered options only when OK validates.
#include <cstdint>

#include "song/ui/range_forms.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace vx {

class TCOPY : public TMyForm {
  Q_OBJECT
 public:
  explicit TCOPY(QWidget* owner);
  QCheckBox* Events;
  QCheckBox* TempoChanges;
  QCheckBox* MarkersCheckBox;
  QCheckBox* ChordSymbolsCheckbox;
  QCheckBox* PartMarkersCheckBox;
  QCheckBox* NodeCheckBox;
  QCheckBox* UseDataFilter;
  void accept() override;
};

class TCUT : public TMyForm {
  Q_OBJECT
 public:
  explicit TCUT(QWidget* owner);
  QCheckBox* EventsCheckBox;
  QCheckBox* TempoChangesCheckBox;
  QCheckBox* MarkersCheckBox;
  QCheckBox* ChordSymbolsCheckbox;
  QCheckBox* PartMarkersCheckBox;
  QCheckBox* NodeCheckBox;
  QCheckBox* SmoothAudioCutsCheckbox;
  QGroupBox* OptionsGroupBox;
  QRadioButton* KeepGapRadioButton;
  QRadioButton* CloseGapRadioButton;
  QRadioButton* UseDataFilterRadioButton;
  void accept() override;
};

class TPASTE : public TMyForm2 {
  Q_OBJECT
 public:
  TPASTE(QWidget* owner, bool oneTrack);
  bool OneTrack;
  QLineEdit* MemoID200;  // repetitions
  QRadioButton* Overwriteexistingdata;
  QRadioButton* Creategaponselectedtracks;
  QRadioButton* Creategaponalltracks;
  QRadioButton* Mergewithexistingdata;
  QCheckBox* Events;
  QCheckBox* TempoChanges;
  QCheckBox* MarkersCheckbox;
  QCheckBox* ChordSymbolsCheckbox;
  QCheckBox* NodeCheckBox;
  QCheckBox* AdvanceNowCheckbox;
  QCheckBox* CrossfadeCheckbox;
  QLineEdit* TrNumMemo = nullptr;  // one-track paste only
  void accept() override;
};

class TSLIDE : public TMyForm {
  Q_OBJECT
 public:
  explicit TSLIDE(QWidget* owner);
  QLineEdit* MemoID101;
  QCheckBox* UseDataFilter;
  QComboBox* ComboBox1;  // units
  void accept() override;
};

// The recently used From/Thru ranges, newest first; choosing one previews it.
class TRecentFromThruRangeDlg : public TVXForm {
  Q_OBJECT
 public:
  explicit TRecentFromThruRangeDlg(QWidget* owner);
  QListWidget* ListBox1;
  int32_t SavedFrom = 0, SavedThru = 0;
  uint8_t ChosenItem = 0;
};

// The time (and destination track) of a drag-and-drop edit in the track
// overview or the audio edit window.
class TDragDropDialog : public TEventEditForm {
  Q_OBJECT
 public:
  TDragDropDialog(QWidget* owner, int32_t time, int32_t trackNum);
  QRadioButton* RadioButton1;  // move and overwrite
  QRadioButton* RadioButton2;  // move and merge
  QRadioButton* RadioButton3;  // copy and overwrite
  QRadioButton* RadioButton4;  // copy and merge
  QCheckBox* EventCheckbox;
  QCheckBox* NodeCheckBox;
  QLineEdit* TrNumMemo;
  QPushButton* Button1;  // Set Drop Time to Drag Time
  int32_t SourceTrack;
  int32_t TheTime = 0;
  int32_t TrackNum = 0;
  void accept() override;
};

// True on OK with the drop time and track; trackNum -1 hides the track field.
bool RunDragDropTimeDialog(int32_t helpContext, int32_t& time, int32_t& trackNum);

// Block > Choose recent From/Thru Range.
void SelectRecentRange();

}  // namespace vx

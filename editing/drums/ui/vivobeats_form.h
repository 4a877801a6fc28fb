#pragma once
// The audio drum dialog ("Vivobeats"): the drums folder, the style, the
// output track, the bar range and the lead-in, ending, straight-feel and
// developer switches; OK generates. The style chooser lists the styles below
// the drums folder with a filter and auditions their demos.
#include <QDialog>
#include <string>
#include <vector>
#include <cstdint>

#include "editing/drums/styles/drum_demos.h"
#include "core/ui/vx_form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace vx {

class TMediaFrame;

struct TVivobeatsFormVars {
  // The styles the chooser offers: last path parts and full paths.
  std::vector<std::string> DrumStyleDisplayList{}, DrumStylePathList{};
  int32_t DrumStyleChosenIndex = 0;
};
extern TVivobeatsFormVars VivobeatsFormVars;

// Fills the two lists from the style folders; false (with message 3707)
// when there are none.
bool BuildDrumStyleChoices();

class TVivobeatsForm : public TVXForm {
  Q_OBJECT
 public:
  explicit TVivobeatsForm(QWidget* owner = nullptr);
  // The output track chosen (1..47) after OK.
  int OutputTrack() const;
  // The checks of closing with OK; false keeps the dialog open.
  bool CloseQueryOK();

  QLineEdit *Edit1, *Edit2, *MemoID205, *MemoID211;
  QPushButton *Button1, *Button2, *Button3, *Button4, *CancelButton, *HelpButton;
  QComboBox* OutputTrackCombo;
  QCheckBox *LeadInCheckBox, *EndingCheckbox, *CheckBox1, *DeveloperModeCheckbox;
  QRadioButton *WholeSongRadio, *RangeOfBarsRadio;
  QPlainTextEdit* Memo1;

  void Button2Click();
  void Button3Click();
  void Button4Click();

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void RangeEnabled();
  void PutChordsBack();
  QWidget* chords_ = nullptr;
  QPoint oldChordsPos_;
  bool chordsWereMinimized_ = false;
};

class TDrumStyleChooser : public TVXForm {
  Q_OBJECT
 public:
  explicit TDrumStyleChooser(QWidget* owner = nullptr);
  void ReFillList();

  QLineEdit* Edit1;
  QListWidget* ListBox1;
  QPushButton *OK, *Cancel;

  // The audition of the chosen style's demos: the player strip, Solo and
  // Band, "Band (on DblClick)" and "Use Internet".
  TMediaFrame* MediaFrame1 = nullptr;
  QPushButton *Button1 = nullptr, *Button2 = nullptr;
  QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr;
  void Audition(TDemoWanted wanted);
  void Button1Click();
  void Button2Click();

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void SetUpAudition();
  void FocusList();
  std::vector<int> rowToIndex_;
  bool setupComplete_ = false;
};

// The chooser over the prepared lists; true for OK (DrumStyleChosenIndex set).
bool RunDrumStyleChooser(QWidget* owner);
// The drums folder chooser; false when no folder was set.
bool SelectDrumsFolder(bool showIntro);
// The dialog for the runs: true for OK, with its output track.
bool ShowVivobeatsDialog(int& track);
// Start-up: the runs' window slots, the style messages and the commands.
void InstallAudioDrums();

}  // namespace vx

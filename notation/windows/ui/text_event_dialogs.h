#pragma once
// Section texts: tagged text events ("[Text=kind=track=position]text") that
// the notation window draws at a height between or around the staves. The
// Text Events list shows a track's section texts with Insert, Delete and
// Edit; the Text Event editor edits the kind, height, text and time of one.
#include <QDialog>

#include <cstdint>
#include <vector>

#include "core/shared_records.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace vx {

class TTextEventEditDlg : public QDialog {
  Q_OBJECT
 public:
  TTextEventEditDlg(int32_t track, EvPntr event, int32_t insertY, QWidget* owner);
  int32_t TrackNum;
  EvPntr TheEvent;
  int32_t InsertY;
  QComboBox* EventTypeCombo;
  QSpinBox* PositionEdit;
  QLineEdit* TextControl;
  QLineEdit* MemoID205;  // measure
  QLineEdit* MemoID207;  // beat
  QLineEdit* MemoID209;  // tick
  // With the SMPTE display on, the three fields read hours, minutes and
  // seconds and MemoID206 the frames.
  QLineEdit* MemoID206;
  bool ShowSMPTE;
  QToolButton* TimeUpButton;
  QToolButton* TimeDownButton;
  // The error of the last refused OK, empty when none.
  std::string LastError;
  void accept() override;

 private:
  bool ReadTime(int32_t& tick);
  void ShowTime(int32_t tick);
  void StepTime(int direction);
};

class TTextListDlg : public QDialog {
  Q_OBJECT
 public:
  TTextListDlg(int32_t track, bool launchInsert, int32_t insertY, QWidget* owner);
  int32_t TrackNum;
  bool LaunchInsert;
  bool LaunchedInsert = false;
  int32_t InsertY;
  QListWidget* TheListBox;
  QPushButton* Insert;
  QPushButton* Delete;
  QPushButton* Edit;
  std::vector<EvPntr> TheArray;
  void FillTheListBox();
  void InsertClick();
  void DeleteClick();
  void EditClick();

 protected:
  void showEvent(QShowEvent* e) override;
};

// True when the editor was closed with OK (event nil for a new text).
bool RunTextEventDialog(int32_t track, EvPntr event, int32_t insertY, QWidget* owner);
// Message 1978 and false for a track that is not a MIDI track.
bool RunTextListDialog(int32_t track, bool launchInsert, int32_t insertY, QWidget* owner);

}  // namespace vx

#pragma once
// TDrumWindow, the "Drum Grid Editor": the drum grid as 18 rows of 16
// velocity cells typed from the keys, played in a loop on track 48, loaded
// and saved as ".DG" files, handed to the fill command; with the note
// assignment, random parameters and substitution dialogs. A top-level window;
// the main window is disabled while it is open. At most one exists.
#include <QDialog>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include "views/midi/drum_grid_edit.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vx {

class TDrumWindow : public QWidget {
  Q_OBJECT
 public:
  explicit TDrumWindow(QWidget* parent = nullptr);
  ~TDrumWindow() override;
  static TDrumWindow* Instance;
  // Called when the window goes (the main window is enabled again there).
  static void (*Closed)();

  QPushButton *ResButton, *PlayButton, *StopButton, *LoadButton, *SaveButton, *FillButton, *ClearButton;
  QPushButton *RandomButton, *SubstButton, *CloseButton, *NotesButton, *Button1, *Button2;
  QComboBox* ComboBox1;
  QLabel* Label1;

  TDrumGridFocus Focus;
  bool CurrentlyPlaying = false;
  QRect GridRect;

  void Play();
  void Stop();
  bool SaveDrumGridAs();
  void LoadClick();
  void FillClick();
  void ClearClick();
  void ToggleResolution();
  void SubstituteClick();
  void FillCombo();
  void SetDrumGridTitle();
  // The rectangle of a cell (row 0..17, column 1..16).
  QRect CellRect(int row, int col) const;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool event(QEvent* e) override;

 private:
  bool AskToSave();
  void AfterLoad(uint8_t oldResolution);
  // After a tempo key: the main window's tempo display and the tempo map follow.
  void TempoShown();
  void Layout();
  QTimer playWatch_;
  int cellW_ = 24, cellH_ = 16, pitch_ = 17;
};

// The menu command: nothing when an editor is open; otherwise the pattern
// list is loaded and the editor shown.
TDrumWindow* OpenDrumGridEditor();

// The random parameters dialog (TRANDOMIZEDRUMS) and the substitution dialog
// (TSUBSTITUTEDRUMNOTE); both change the grid only on OK.
class TRandomizeDrums : public QDialog {
  Q_OBJECT
 public:
  explicit TRandomizeDrums(QWidget* owner);
  QLineEdit *MemoID101, *MemoID102, *MemoID103;
  void done(int r) override;
};

class TSubstituteDrumNote : public QDialog {
  Q_OBJECT
 public:
  TSubstituteDrumNote(QWidget* owner, int row, int col);
  int TheRow, TheCol;
  QLineEdit *EditID101, *EditID102, *EditID103;
  void done(int r) override;
};

// The note assignment of the 18 rows (TDrumGridNotes): Cancel puts the old notes back.
class TDrumGridNotes : public QDialog {
  Q_OBJECT
 public:
  explicit TDrumGridNotes(QWidget* owner);
  uint8_t OldNoteNum[18];
  QLineEdit* Edits[18];
  void StepNote(int row, int delta);
  void Defaults();
  void done(int r) override;
};

}  // namespace vx

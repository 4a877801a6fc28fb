#pragma once
// The lyric entry box: a small edit box over the staff at the current note
// group. It shows the lyric stored there; Tab or Enter stores what was typed
// as a lyric of the track (an undo level each) and moves to the next group
// of notes, Shift+Tab and Ctrl+Left store and step back, Ctrl+Right replaces
// the text and steps on. While it is open the main window's shortcuts are off.
#include <QPlainTextEdit>

#include <cstdint>
#include <string>

namespace vx {

class StaffWinObj2;

// The main window's note-group steps of the lyric box, forward and back, and
// their answer (whether a group was found); set by the program's start-up.
struct TLyricHooks {
  bool (*StepGroup)(int32_t track, bool forward, int32_t groupDistance) = nullptr;
};
extern TLyricHooks LyricHooks;

class TLyricEdit : public QPlainTextEdit {
  Q_OBJECT
 public:
  TLyricEdit(QWidget* owner, StaffWinObj2* staff, int32_t trackNumber);
  ~TLyricEdit() override;
  int32_t TheTrackNumber = 1;
  StaffWinObj2* StaffParent = nullptr;

  void SetupWindow();
  // The gap in ticks at 120 per quarter within which notes are one group.
  int32_t GroupDistance() const;
  // Store and step (the key handlers).
  void StoreAndStepForward();
  void StoreAndStepBack();
  void ReplaceAndStepForward();
  // Shows the lyric near the song position (or nothing).
  void ShowNearestLyric();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
};

}  // namespace vx

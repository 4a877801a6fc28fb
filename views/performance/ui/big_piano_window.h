#pragma once
// The big piano window: one chosen track's notes on a large keyboard while
// the song plays, with the song key's guide notes, note names and pitch-class
// colours; a mouse press plays the key on that track. A row of controls opens
// the options, steps through the guitar view and chooses the track.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <array>
#include <functional>

#include "core/ui/vx_form.h"
#include "platform/messages.h"
#include "views/performance/big_piano_keys.h"

namespace vx {

class TBigPianoWindow : public TVXForm {
 public:
  explicit TBigPianoWindow(QWidget* owner = nullptr);
  ~TBigPianoWindow() override;

  // The one window, nil when closed.
  static TBigPianoWindow* Instance;
  HWND Handle() const { return handle_; }

  QComboBox* TrackNameCombo;
  QPushButton *OptionsBtn, *BackwardBtn, *ForwardBtn, *BackwardGroupBtn, *ForwardGroupBtn;
  QLabel *NoteStatic, *TrackStatic;

  TKeyLayout Keys;
  std::array<uint8_t, 128> BigPianoNoteOn{};  // 0 dark, 1 lit, 2 lit by channel 8
  int CurrentNote = -1;
  int BigPianoMouseNoteOn = 0;
  uint8_t CurrentChannel = 0;

  // The displayed track (1..48).
  int DisplayedTrack() const { return TrackNameCombo->currentIndex() + 1; }
  void DrawABigPianoNote(int status, int channel, int note, int velocity);
  void ClearBigPianoNotes(bool totalRedraw);
  // The automatic range, the key layout, the caption and a repaint.
  void AssignBigPianoGuideNotes();
  void ReconfigureBigPianoWindows();
  void BigPianoCaption();
  // Ends a note held with the mouse (its note-off on the same route).
  void ShutOffBigPianoMouseNoteOn();
  // Runs the options dialog from the Settings button.
  void RunSettings();
  // The track list anew (names change with the song).
  void FillTrackCombo();
  // Escape closes the window as its close box does (not only hides it).
  void reject() override;

  // The guitar view's steps: a note or a chord group, forward or back.
  static std::function<void(bool forward, bool group, int track)> GuitarStep;
  // A mouse-played note for the notation window (note, channel 0..15).
  static std::function<void(int note, int channel)> InsertStaffNote;
  // Set by the main window: told the note a mouse press sounds.
  static std::function<void(int note)> MouseNotePlayed;
  // The program runs in debug mode: the pointer's coordinates are shown.
  static std::function<bool()> DebugMode;
  // The pointer coordinates shown in debug mode ("(x,y)"), empty otherwise.
  QString DebugPointerText() const { return debugText_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void moveEvent(QMoveEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void closeEvent(QCloseEvent*) override;

 private:
  void InitBigPiano();
  void PointerAt(QPoint p);
  void SendMouseNote(int note, int velocity);
  int TonicPc() const;
  HWND handle_ = NullWindow;
  int oldHeight_ = 0;
  bool setupComplete_ = false;
  int lastTrack_ = 0;
  int mouseTrack_ = 1;
  QString debugText_;
};

// The displayed track: 1 when no window is open.
int GetBigPianoTrack();
// The size defaults: the width of the screen less 5, a fifth of that high.
void SetBigPianoSizeDefaults();
// Opens the window (or closes it when open), sized from the options.
void ToggleBigPianoWindow(QWidget* owner);
// A note the drain passes to the keyboards: lights the window's key when it
// belongs to the displayed track.
void BigPianoKeyboardNote(int track, int channel, int note, int velocity);
// The fan-out of a change: notes cleared, range, guide notes and caption anew.
void RefreshBigPianoWindow();

}  // namespace vx

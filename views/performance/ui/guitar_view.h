#pragma once
// The guitar view: a fretboard showing, string by string and fret by fret,
// the notes of the current track as the song plays or is stepped, MIDI thru,
// the hand position and pitch bends; with the step buttons, "Insert
// Position", the note-to-string buttons and the settings dialog.
#include <QDialog>
#include <QFont>
#include <QWidget>
#include <array>
#include <functional>
#include <vector>

#include "core/shared_records.h"
#include "notation/engine/staff_object.h"
#include "platform/messages.h"
#include "views/performance/fretboard.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace vx {

class TGuitarView;

// The hand position (GuitarPosition) lives with the notation, whose tablature follows it.

class TGuitarWindow : public QWidget {
 public:
  explicit TGuitarWindow(TGuitarView* view);
  ~TGuitarWindow() override;
  HWND Handle() const { return handle_; }

  void DrawAGuitarNote(int channel, int note, const EvRec* event, int velocity);
  void ClearGuitarNotes();
  void ChangeCurrentPosition(int oldPos, int newPos);
  void ReconfigureGuitarWindows();
  void RespondToMIDIPitchBend(int channel, int bend);
  void RedrawGuitarNotesInRegularColors(int channel);
  void DrawMostRecentNoteInBlue(int channel);
  // With auto set octave on: the octave that brings most of the current
  // track's notes into the hand position (with both guide positions shown
  // and switching allowed, the better of the two positions).
  void ChooseOctaveForTrack();
  // Marks the guide notes of the song's key; with allowPositionChange the
  // hand moves to the automatic position.
  void AssignGuitarGuideNotes(bool allowPositionChange);
  int GuideMark(int s, int f) const { return guides_[Idx(s)][Idx(f)]; }
  LRESULT HandleMessage(uint32_t msg, WPARAM w, LPARAM l);

  const TFretboard& Board() const { return board_; }
  const TFretGeometry& Geometry() const { return geo_; }
  // 1 where a note is shown at string s (1..6), fret f.
  bool NoteShown(int s, int f) const { return noteOn_[Idx(s)][Idx(f)] != 0; }
  bool NoteBent(int s, int f) const { return bent_[Idx(s)][Idx(f)] != 0; }
  // The pixel extent of the bend bar of string s (empty when none).
  std::pair<int, int> BendBar(int s) const { return bars_[Idx(s)]; }
  int ShownCount() const;
  const QString& OpenStringText(int s) const { return openText_[Idx(s)]; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mousePressEvent(QMouseEvent*) override;

 private:
  static size_t Idx(int i) { return static_cast<size_t>(i < 0 ? 0 : i); }
  void PaintCell(QPainter& p, int s, int f) const;
  void PaintGuide(QPainter& p, int s, int f, const QColor& background) const;
  // The font of the name inside the note at string s, fret f.
  QFont NameFont(int s, int f) const;
  int BendIndex(int channel) const;
  TGuitarView* view_;
  HWND handle_ = NullWindow;
  TFretboard board_;
  TFretGeometry geo_;
  std::array<std::array<uint8_t, kFretCells>, 7> noteOn_{};
  std::array<std::array<uint8_t, kFretCells>, 7> bent_{};
  std::array<int, 7> pitchBend_{};
  std::array<std::pair<int, int>, 7> bars_{};
  // Per string: the fret last sounded and the one before it, with the ticks
  // they sounded at, and where the bend now shown started.
  std::array<int, 7> recentFret_{};
  std::array<int, 7> candidateFret_{};
  std::array<int32_t, 7> recentStamp_{};
  std::array<int32_t, 7> candidateStamp_{};
  std::array<int, 7> originalFret_{};
  std::array<int32_t, 7> originalStamp_{};
  std::array<QString, 7> openText_;
  TGuideMarks guides_{};
  int keyRoot_ = 1;
  QFont boldFont_;
};

class TGuitarView : public QWidget {
 public:
  explicit TGuitarView(QWidget* parent = nullptr);
  ~TGuitarView() override;
  static TGuitarView* Instance;

  TGuitarWindow* GuitarWindow = nullptr;
  QPushButton* OptionsButton = nullptr;
  QPushButton* BackwardBtn = nullptr;
  QPushButton* ForwardBtn = nullptr;
  QPushButton* BackwardGroupBtn = nullptr;
  QPushButton* ForwardGroupBtn = nullptr;
  QPushButton* InsertPosBtn = nullptr;
  QLabel* NotePanel = nullptr;
  QPushButton* NtMinusBtn = nullptr;
  QPushButton* NtPlusBtn = nullptr;
  int CurrentNote = 0;
  int CurrentChannel = 0;

  void Advance();
  void Backup();
  bool AdvanceGroup(int track, int distance);
  bool BackupGroup(int track, int distance, bool silent);
  void InsertPosition();
  // "Nt+" / "Nt-": the notes the notation window highlights in red become one
  // note on the next (ahead) or previous guitar string.
  void GuitarInsertNote(int track, bool ahead);
  void UpdateCurrentNote(int string, int fret);
  void PlaceButtons();

  // Set by the main window: the song position changed (WM_USER+4), an event
  // was added to a track (redraws and the changed mark), a note clicked on
  // the board goes to the notation window.
  static std::function<void()> PositionChanged;
  static std::function<void(int track)> TrackEdited;
  static std::function<void(int note, int channel)> InsertStaffNote;
  // Set by the main window: the notation windows as "Nt+" and "Nt-" use them.
  struct TNotationLink {
    std::function<bool()> IsOpen;                               // a notation window is open
    std::function<bool()> Open;                                 // opens one on the current track
    std::function<std::vector<EvPntr>(int track)> Highlighted;  // the first window's red notes
    std::function<void(int track, EvPntr e)> HandToStaff;       // a stepped note lit there instead of sounded
    std::function<void()> StopPlaying;
  };
  static TNotationLink Notation;

 protected:
  void closeEvent(QCloseEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;

 private:
  // Turns notes off and waits for the engine's output before a step.
  bool BeginStep(int track) const;
  void EndStep(int track);
  int oldClientHeight_ = 0;
};

// Runs the settings dialog; true on OK.
bool RunGuitarSettingsDialog(QWidget* owner);

class TGUITARSETTINGS : public QDialog {
 public:
  explicit TGUITARSETTINGS(QWidget* owner);
  QCheckBox* CurrentTrackCheck;
  QCheckBox* MIDIThru;
  QCheckBox* MultiChannelMode;
  QLineEdit* MemoID105;  // base channel
  QRadioButton* Brown;
  QRadioButton* Black;
  QCheckBox* UseInlaysCheck;
  QCheckBox* SendNotestoNotationWindow;
  QLineEdit* MemoID101;  // octave
  std::array<QLineEdit*, 6> Tuning{};
  QCheckBox* AeolianCheckBox;
  QCheckBox* PhrygianCheckbox;
  QComboBox* NoteNamesCombo;
  QComboBox* AutoSetPositionCombo;
  QCheckBox* AutoSetOctaveCheckbox;
  QCheckBox* UseIndexFingerCheckBox;
  QCheckBox* ShowOutOfRangeNotesCheckBox;
  QComboBox* FretboardCombo;
  QLabel* CustomLabel;
  QLineEdit* CustomEdit;
  QPushButton* Button1;  // Copy to Custom
  QPushButton* OK;
  QPushButton* Cancel;
  QPushButton* Help;

  void FretboardComboChange();
  void CopyToCustom();

 protected:
  void done(int r) override;

 private:
  bool Accept();
  bool oldInlays_ = true;
};

}  // namespace vx

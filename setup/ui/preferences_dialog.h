#pragma once
// The Preferences dialog: nine pages of program-wide options. The General,
// Audio and File pages edit options in place; the others open the separate
// option dialogs. Every page follows one contract: FrameCreate loads the
// controls, CloseQueryRoutine checks and stores them (false keeps the dialog
// open on that page), CancelRoutine undoes what a page applied at once.
#include <array>
#include <cstdint>

#include "core/ui/vx_form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace vx {

class TAudioSettingsFrame;
class TFilePrefDialog;

// Calls into the parts above the settings (main window, undo history, song
// tools, notation and performance windows). The program's start-up fills
// them; an empty slot does nothing, or says that the dialog is not there yet.
struct TPreferencesHooks {
  void (*StopPlayback)() = nullptr;
  // Every note off on every port (the main window's Panic).
  void (*Panic)() = nullptr;
  // The main window's title and punch state.
  void (*UpdateTitle)() = nullptr;
  // The undo history keeps at most this many levels.
  void (*TrimUndoHistory)(int32_t levels) = nullptr;
  // The control surface; open answers false when it is not there.
  bool (*TranzportOpen)() = nullptr;
  void (*TranzportClose)() = nullptr;
  // Ticks the resolution in the main menu and converts the song.
  void (*ConvertSongResolution)(int32_t ppq) = nullptr;
  // Notation (0), notation print (1) and lead sheet (2) options.
  void (*ShowNotationOptions)(int which) = nullptr;
  void (*ShowPianoSettings)() = nullptr;
  // Restarts MIDI input when an add-on or the mixer wants it.
  void (*RestartMidiInputIfWanted)() = nullptr;
  // Audio side: an audio track holds data or the song clipboard holds audio.
  bool (*SongHoldsAudio)() = nullptr;
  void (*ApplyAudioFormatChange)() = nullptr;
  // Converts the song's audio tracks to rate and bits; false on failure.
  bool (*ConvertAudioTracks)(int32_t rate, uint8_t bits) = nullptr;
  // The end tick of the song's audio material after a conversion.
  void (*UpdateAudioEndTick)() = nullptr;
  // Real-time effects: every plug-in slot group to its defaults, the mixer's
  // effect captions, the track overview's controller values.
  void (*ResetPluginSlots)() = nullptr;
  void (*MixerShowEffects)() = nullptr;
  void (*TracksUpdateControllers)() = nullptr;
  // The plug-in host window is hidden (real-time effects switched off).
  void (*HidePluginHost)() = nullptr;
  // The mixer redraws (the subgroup switch changed).
  void (*MixerRedraw)() = nullptr;
  // The main window's second level meter starts again from nothing.
  void (*ResetOutputMeter)() = nullptr;
  // The Big Lyrics page: the lyric window options made on the page, and
  // their closing with the dialog (OK applies, Cancel restores the colours).
  QWidget* (*MakeLyricOptionsPage)(QWidget* page) = nullptr;
  void (*CloseLyricOptionsPage)(QWidget* frame, bool ok) = nullptr;
};
extern TPreferencesHooks PreferencesHooks;

// The page index the dialog last closed on (0 at start).
extern uint8_t LastPreferencesPage;

// Page indexes.
enum : int8_t {
  kPrefGeneral = 0,
  kPrefAudio = 1,
  kPrefFile = 2,
  kPrefBigLyrics = 3,
  kPrefNotation = 4,
  kPrefMidi = 5,
  kPrefSmpte = 6,
  kPrefMetronome = 7,
  kPrefPiano = 8,
};

// The General page.
class TPREFERENCES : public QWidget {
  Q_OBJECT
 public:
  explicit TPREFERENCES(QWidget* parent);
  QCheckBox* SongTitleinWindowCaption;  // tag 101
  QCheckBox* CheckBoxID102;             // tag 102
  QCheckBox* DialogsuseCtl3DEffects;    // tag 105
  QLineEdit* EditID107;                 // tag 107, sysex buffers
  QLineEdit* EditID109;                 // tag 109, sysex buffer size
  QCheckBox* SilentMessageBoxesCheckbox;
  QPushButton* ResetQuestionButton;
  QLineEdit* UndoLevelsEdit;
  QLineEdit* UndoThresholdEdit;
  QCheckBox* ShowHintsCheckbox;
  QCheckBox* TracksWindowLeftClickCheckBox;
  QCheckBox* CheckBox2;  // drag MIDI tracks as files
  QCheckBox* ResizeCheckBox;
  QCheckBox* CheckBox3;  // advance after a drop
  QComboBox* ComboBox1;  // initial track type
  void FrameCreate();
  bool CloseQueryRoutine();
  void ResetQuestionButtonClick();
};

class TTabbedPreferencesDlg : public TVXForm {
  Q_OBJECT
 public:
  explicit TTabbedPreferencesDlg(QWidget* owner);
  QTabWidget* PageControl1;
  std::array<QWidget*, 9> Pages{};
  TPREFERENCES* PREFERENCES1;
  TAudioSettingsFrame* AudioFrame1;
  TFilePrefDialog* FILEPREFDialog1;
  QPushButton* OKButton;
  QPushButton* CancelButton;
  QPushButton* HelpButton;
  QPushButton* NotationButton1;
  QPushButton* NotationButton2;
  QPushButton* NotationButton3;
  QPushButton* MidiButton1;   // MIDI Out
  QPushButton* MIDIButton2;   // MIDI Thru
  QPushButton* MIDIButton3;   // MIDI Devices
  QPushButton* FineTuningButton;
  QPushButton* Button1;       // SMPTE
  QPushButton* MetronomeButton;
  QPushButton* PianoButton;
  QCheckBox* TranzportCheckbox;
  QWidget* LyricOptions = nullptr;  // the Big Lyrics page's options, when made
  bool OldTranzPortEnabled = false;

  void ShowPage(int page);
  // The closing steps; false keeps the dialog open.
  bool FormCloseQuery(bool ok);
  void accept() override;
  void reject() override;

 private:
  void CloseCommon();
  void RaiseAgain();
};

// Opens the dialog modally on a page (-1: the page last closed on).
void ShowPreferences(int8_t page);

}  // namespace vx

#pragma once
// "Generate Audio Harmonies": one harmony request. The kind of harmony, the
// sung input track, the MIDI melody or harmony tracks, the chordal voicing,
// the output type and track, the melody's octave and the bar range; OK checks
// the tracks against the song and stores the choices in the request state,
// the options and the song settings.
#include <QDialog>
#include <cstdint>
#include <string>

#include "core/ui/vx_form.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace vx {

// Reference note of each auto-octave voice (1 tenor .. 4 soprano); 0 for none.
int32_t AutoOctaveReferenceNote(int32_t voice);
// The octave shift that brings the melody track's average note near the
// reference note of the options' auto-octave voice.
int32_t AutoMelodyOctave();
// The same for a given average note and voice (the rule alone).
int32_t AutoMelodyOctaveFor(int32_t averageNote, int32_t voice);
// A MIDI track with events that holds a channel or system event.
bool TrackHasMelodyData(int32_t track);
// The track's audio from DialogFrom to the song end renders to at least one frame.
bool TrackHasAudioInRange(int32_t track);
// The first track 1..48 that is not MIDI, has events and audio in range; -1.
int32_t FirstTrackWithAudio();
// The memo's text for an output type and track; type 2 fills the voice tracks.
std::string HarmonyMemoText(int32_t outputType, int32_t outputTrack);
// The 25 chordal voicing names.
const std::string& HarmonyVoicingName(int32_t index);

class TAudioHarmonyDialog : public TVXForm {
  Q_OBJECT
 public:
  explicit TAudioHarmonyDialog(QWidget* parent = nullptr);
  // OK's checks and stores; false (after its message) keeps the dialog open.
  bool GetSettings();

  QRadioButton* PitchTrackingRadio = nullptr;
  QRadioButton* MultiTrackHarmonyRadio = nullptr;
  QRadioButton* ChordalHarmonyRadio = nullptr;
  QComboBox* MidiInputCombo = nullptr;
  QComboBox* MidiInputCombos[4] = {};
  QComboBox* ComboBox1 = nullptr;  // voicing
  QCheckBox* CheckBox3 = nullptr;  // melody in the harmonies; the harmonies do not read it
  QRadioButton* WholeSong = nullptr;
  QRadioButton* PartofSong = nullptr;
  QPushButton* Button4 = nullptr;  // Set Range...
  QLineEdit* FromEdit = nullptr;
  QLineEdit* ThruEdit = nullptr;
  QComboBox* InputTrackCombo = nullptr;
  QComboBox* OutputTypeCombo = nullptr;
  QComboBox* OutputTrackCombo = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QComboBox* ComboBox3 = nullptr;  // transpose
  QComboBox* ComboBox4 = nullptr;  // auto octave voice

 private:
  void FillTrackLists();
  void SetupWindow();
  void FillTheMemo();
  void OutputTrackChanged();
  bool filling_ = true;
};

// Sets DialogFrom/DialogThru to whole bars of From..Thru and shows the
// dialog; true when it closed with OK.
bool RunAudioHarmonyDialog(QWidget* owner);

}  // namespace vx

/*
 * Builds and runs the dialog that collects the settings for generating audio harmonies. The
 * constructor creates the controls, fills the track lists, lets SetupWindow repair and show the
 * stored choices, and connects the handlers last. OK calls GetSettings, which checks the choices
 * and closes the dialog only if they pass. Results leave through shared state (SongSettings,
 * MainOptions, HarmonyDriverVars, DialogFrom and DialogThru), not through the dialog object. The
 * free functions work out the octave shift, look for tracks with usable data and compose the memo
 * text.
 */
#include "harmony/ui/audio_harmony_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>
#include <tuple>
#include <unistd.h>

#include "accompaniment/accomp_tracks.h"
#include "audio/base/audio_messages.h"
#include "audio/base/audio_time.h"
#include "audiowork/editing/range_copy.h"
#include "audiowork/editing/temp_wave_files.h"
#include "core/dialog_globals.h"
#include "core/file_paths.h"
#include "song/event_list.h"
#include "core/folders.h"
#include "song/meter_map.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "core/song_texts.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "core/ui/vx_form.h"
#include "editing/import/audio_import.h"
#include "harmony/ui/harmony_driver.h"
#include "settings/main_options.h"
#include "settings/song_settings.h"

namespace vx {

namespace {

constexpr int32_t kLastListedTrack = 47;  // track 48 is never offered

// A catalogue text, or the designed one where the catalogue lacks the id.
std::string Msg(int id, const char* designed) {
  std::string text = PS(id);
  // A text of "1" counts as missing only if the catalogue doesn't hold the id, so a real entry
  // that reads "1" is kept.
  if (text.empty() || (text == "1" && !MessageIdHeld(static_cast<uint16_t>(id)))) return designed;
  return text;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A control's hint, wrapped as hints are.
QString HarmonyHint(int id) { return QString::fromStdString(PSHint(id)); }

void Hint(std::initializer_list<QWidget*> controls, const QString& hint) {
  for (QWidget* w : controls) w->setToolTip(hint);
}

bool IsMidi(int32_t t) { return TrackIsMidi(t); }
bool HasEvents(int32_t t) { return TrackHasEvents(t); }
// The range test comes first, so a stored 0 or -1 gives false before any track lookup is made.
bool MidiWithEvents(int32_t t) { return t >= 1 && t <= 48 && IsMidi(t) && HasEvents(t); }

// "3: Lead" for a usable track, "3 (invalid input track)" for another.
QString TrackItem(int32_t t, bool usable, int marker) {
  // Unusable tracks stay in the lists with a remark. Leaving them out would break the fixed link
  // between list position and track number that ComboTrack and SelectTrack rely on.
  if (!usable) return Q(std::to_string(t) + " " + Msg(marker, marker == 2196 ? "(invalid output track)"
                                                                             : "(invalid input track)"));
  const std::string& name = TrackNames[t];
  return Q(name.empty() ? std::to_string(t) : std::to_string(t) + ": " + name);
}

// Works for lists that start with track 1. With nothing selected the index is -1 and the result is
// 0, which callers treat as no track.
int32_t ComboTrack(const QComboBox* c) { return c->currentIndex() + 1; }
// A track that isn't listed clears the selection, so ComboTrack then returns 0.
void SelectTrack(QComboBox* c, int32_t t) { c->setCurrentIndex(t >= 1 && t <= kLastListedTrack ? t - 1 : -1); }

}  // namespace

// Returns the note that the melody's average is compared with. Voice 0 and numbers outside 1 to 4
// give 0, which AutoMelodyOctaveFor takes as no shift.
int32_t AutoOctaveReferenceNote(int32_t voice) {
  static constexpr int32_t kReference[5] = {0, 44, 51, 63, 68};
  return voice >= 1 && voice <= 4 ? kReference[voice] : 0;
}

// Picks the octave shift that brings average note a close to the voice's reference note. For voice
// 4 (68), an average of 50 is 18 below and gives 1, moving it to 62, while 49 is 19 below and
// gives 2, moving it to 73. A distance of 6 or less needs no shift, and averages outside 30 to 90
// are left alone.
int32_t AutoMelodyOctaveFor(int32_t a, int32_t voice) {
  const int32_t r = AutoOctaveReferenceNote(voice);
  if (r == 0 || a < 30 || a > 90) return 0;
  if (a - r > 18) return -2;
  if (a - r > 6) return -1;
  if (r - a > 18) return 2;
  if (r - a > 6) return 1;
  return 0;
}

// Averages the notes of the stored melody track and returns the shift for the stored voice. Both
// come from the settings and not from the controls, so a handler must store its choices before
// calling this.
int32_t AutoMelodyOctave() {
  const int32_t t = SongSettings.GetInt32(kHarmonyMelodyTrack);
  if (t < 1 || t > 48) return 0;
  int64_t sum = 0, count = 0, events = 0;
  // The walk ends at the track's tail event and doesn't follow the tail's next pointer. The other
  // event loop here does the same.
  for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next) {
    ++events;
    // Counts note-on events only. In MIDI a note-on with velocity 0 means note-off, so those are
    // left out of the average.
    if ((e->EventType & 0xF0) == 0x90 && e->ByteC > 0) {
      sum += e->ByteB;
      ++count;
    }
  }
  if (events < 2 || count == 0) return 0;
  const int32_t average = static_cast<int32_t>(std::lround(static_cast<double>(sum) / static_cast<double>(count)));
  return AutoMelodyOctaveFor(average, MainOptions.GetByte(MainOpt::HarmonyAutoOctaveVoice));
}

bool TrackHasMelodyData(int32_t t) {
  if (!MidiWithEvents(t)) return false;
  for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
    if ((e->EventType & 0x90) == 0x90) return true;
  return false;
}

// Finds out whether a track has audio from DialogFrom onwards by rendering that stretch to a
// temporary file and looking at the result. DialogFrom must be set beforehand, and the call costs
// a real render.
bool TrackHasAudioInRange(int32_t t) {
  if (t < 1 || t > 48 || IsMidi(t) || !HasEvents(t)) return false;
  std::string name = NewTempWaveFileName();
  int64_t bytes = 0;
  int32_t start = 0;
  constexpr int32_t kLastTick = 16777215;  // the song's end at the latest
  const int32_t regions = RenderTrackAudioRangeToFile(name, Song.TrackEventHeads[t], Song.TrackEventTails[t], DialogFrom, kLastTick,
                                                      bytes, start, true, false, false);
  ::unlink(name.c_str());
  return regions > 0 && bytes > 0;
}

// Tests the tracks in order and stops at the first hit, since each test may render audio. Returns
// -1 if no track has any.
int32_t FirstTrackWithAudio() {
  for (int32_t t = 1; t <= 48; ++t)
    if (!IsMidi(t) && HasEvents(t) && TrackHasAudioInRange(t)) return t;
  return -1;
}

// Composes the memo text, but for output type 2 it also assigns the voice tracks in
// HarmonyDriverVars. Refreshing the memo is therefore what keeps those tracks in step with the
// output track. Other types leave them unchanged.
std::string HarmonyMemoText(int32_t outputType, int32_t outputTrack) {
  if (outputType != 2) return Msg(2239, "") + " " + std::to_string(outputTrack);
  int32_t previous = outputTrack;
  // Each search starts from the track found just before. If the output track is 5 and the searches
  // give 6 and then 8, voice 2 gets track 6 and voice 3 gets track 8.
  for (int32_t& v : HarmonyDriverVars.HarmonyVoiceTracks) {
    v = NextFreeAudioTrack(previous);
    previous = v;
  }
  const int32_t* v = HarmonyDriverVars.HarmonyVoiceTracks;  // v[0] is voice 2
  // The first three extra voices are required: if one has no track, the text is message 2199
  // alone. The later entries are optional and are skipped when 0.
  if (v[0] == 0 || v[1] == 0 || v[2] == 0) return Msg(2199, "");
  std::string text = Msg(2197, "") + " " + std::to_string(outputTrack);
  for (int i = 0; i < 3; ++i) text += "," + std::to_string(v[i]);
  for (int i = 3; i < 7; ++i)
    if (v[i] != 0) text += "," + std::to_string(v[i]);
  text += " " + Msg(2198, "") + " " + "\n\r\n\r\n\r" + Msg(2592, "");
  bool first = true;
  // Entries 7 to 14, which are voices 9 to 16, form a second list after message 2592. The flag
  // leaves out the comma before the first one that is present.
  for (int i = 7; i < 15; ++i)
    if (v[i] != 0) {
      text += (first ? "" : ",") + std::to_string(v[i]);
      first = false;
    }
  return text;
}

// Returns a reference that stays valid for the rest of the run. An index outside 0 to 24 gives an
// empty string.
const std::string& HarmonyVoicingName(int32_t index) {
  static const char* const kDesigned[25] = {
      "Four Above", "Three Above", "1 Down 2 Up", "2 Down 1 Up", "Three Down", "Four Down", "1 Down 1 Up",
      "1 Up", "1 Down", "1 down 3 up", "2 down 2 up", "3 down 1 up", "1 Unison", "2 Unison", "3 Unison",
      "4 Unison", "1 Uni 3 Up", "1 Uni 1 down 2 up", "1 Uni 2 Down 1 Up", "1 Uni 3 down",
      "2 Unisons 1 Down 1 Up", "2 Unisons 2 Down", "2 Unisons 2 Up", "3 Unisons 1 Up", "3 Unisons 1 Down"};
  // Filled once from the catalogue and kept for the rest of the run.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (int i = 0; i < 25; ++i) {
      // The ids come in two blocks: entries 0 to 8 use 2173 to 2181, and entries 9 to 24 use 2375
      // to 2390.
      const int id = i < 9 ? 2173 + i : 2375 + (i - 9);
      out.push_back(Msg(id, kDesigned[i]).substr(0, 32));
    }
    return out;
  }();
  static const std::string kNone;
  return index >= 0 && index < 25 ? names[static_cast<size_t>(index)] : kNone;
}

TAudioHarmonyDialog::TAudioHarmonyDialog(QWidget* parent) : TVXForm(parent) {
  setObjectName("AudioHarmonyDialog");
  setProperty("helpContext", 49362);
  setWindowTitle(Q(Msg(2238, "Generate Audio Harmonies")));
  // The controls are created with a Qt parent or placed in a layout that gives them one, so they
  // are deleted with the dialog and need no cleanup here.
  auto* top = new QVBoxLayout(this);
  auto* kind = new QGroupBox(Q(Msg(2224, "Choose Harmony type")), this);
  kind->setObjectName("GroupBox2");
  auto* kindLayout = new QVBoxLayout(kind);
  // Giving the radio buttons the same parent makes Qt treat them as one group in which only one
  // can be checked.
  auto radio = [&](const char* name, int id, const char* text) {
    auto* r = new QRadioButton(Q(Msg(id, text)), kind);
    r->setObjectName(name);
    kindLayout->addWidget(r);
    return r;
  };
  PitchTrackingRadio = radio("PitchTrackingRadio", 2225, "Melody Pitch Tracking only");
  MultiTrackHarmonyRadio = radio("MultiTrackHarmonyRadio", 2226, "Generate multi-part harmony from multiple MIDI tracks");
  ChordalHarmonyRadio = radio("ChordalHarmonyRadio", 2227, "Harmonize to the chords symbols of the song ");
  Hint({kind}, HarmonyHint(4141));
  Hint({PitchTrackingRadio}, HarmonyHint(4142));
  Hint({MultiTrackHarmonyRadio}, HarmonyHint(4274));
  Hint({ChordalHarmonyRadio}, HarmonyHint(4275));
  top->addWidget(kind);

  auto* grid = new QGridLayout;
  int row = 0;
  // Adds a label and a list on the next grid row. It moves the shared row counter on, so the order
  // of the calls sets the order on screen.
  auto combo = [&](const char* name, int id, const char* label, const QString& hint) {
    auto* c = new QComboBox(this);
    c->setObjectName(name);
    auto* l = new QLabel(Q(Msg(id, label)), this);
    Hint({c, l}, hint);
    grid->addWidget(l, row, 0);
    grid->addWidget(c, row++, 1);
    return c;
  };
  MidiInputCombo = combo("MidiInputCombo", 2228, "MIDI Input Track:", HarmonyHint(4276));
  auto* midi = new QGroupBox(Q(Msg(2229, "MIDI Input Tracks")), this);
  midi->setObjectName("GroupBox1");
  auto* midiLayout = new QGridLayout(midi);
  for (int i = 0; i < 4; ++i) {
    MidiInputCombos[i] = new QComboBox(midi);
    MidiInputCombos[i]->setObjectName(QString("MidiInput%1Combo").arg(i + 1));
    MidiInputCombos[i]->setToolTip(HarmonyHint(4277));
    // Places the four lists two by two: i = 2 goes to row 1, column 0.
    midiLayout->addWidget(MidiInputCombos[i], i / 2, i % 2);
  }
  midi->setToolTip(HarmonyHint(4277));
  grid->addWidget(midi, row++, 0, 1, 2);
  ComboBox1 = combo("ComboBox1", 2230, "Harmony type", HarmonyHint(4278));
  CheckBox3 = new QCheckBox(QStringLiteral("Harmonies can contain the melody part."), this);
  CheckBox3->setObjectName("CheckBox3");
  CheckBox3->setToolTip(HarmonyHint(5052));
  grid->addWidget(CheckBox3, row++, 0, 1, 2);
  FromEdit = new QLineEdit(this);
  FromEdit->setObjectName("MemoID205");
  ThruEdit = new QLineEdit(this);
  ThruEdit->setObjectName("MemoID211");
  for (auto [edit, id, text] : {std::tuple{FromEdit, 2231, "&From Bar:"}, std::tuple{ThruEdit, 2232, "&Thru Bar:"}}) {
    auto* label = new QLabel(Q(Msg(id, text)), this);
    // The buddy link makes the letter marked with & in the label move the focus to its edit field.
    label->setBuddy(edit);
    Hint({label, edit}, HarmonyHint(4279));
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row++, 1);
  }
  // The range group stands beside the bar numbers, which alone set the range.
  auto* range = new QGroupBox(QStringLiteral("Range"), this);
  range->setObjectName("Range");
  auto* rangeLayout = new QHBoxLayout(range);
  WholeSong = new QRadioButton(QStringLiteral("&Whole Song"), range);
  WholeSong->setObjectName("WholeSong");
  PartofSong = new QRadioButton(QStringLiteral("&Part of Song"), range);
  PartofSong->setObjectName("PartofSong");
  PartofSong->setChecked(true);
  Button4 = new QPushButton(QStringLiteral("Set Range..."), range);
  Button4->setObjectName("Button4");
  for (QWidget* w : {static_cast<QWidget*>(WholeSong), static_cast<QWidget*>(PartofSong), static_cast<QWidget*>(Button4)})
    rangeLayout->addWidget(w);
  Hint({range, WholeSong, PartofSong}, HarmonyHint(5053));
  Button4->setToolTip(HarmonyHint(5054));
  grid->addWidget(range, row++, 0, 1, 2);
  InputTrackCombo = combo("InputTrackCombo", 2233, "Audio Input Track:", HarmonyHint(4280));
  OutputTypeCombo = combo("OutputTypeCombo", 2234, "Harmony Output Type:", HarmonyHint(4281));
  OutputTrackCombo = combo("OutputTrackCombo", 2235, "Audio Output Track:", HarmonyHint(4282));
  ComboBox3 = combo("ComboBox3", 2236, "Transpose MIDI Melody:", HarmonyHint(5055));
  ComboBox4 = combo("ComboBox4", 2237, "Auto-Set Melody octave:", HarmonyHint(5056));
  top->addLayout(grid);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setMaximumHeight(90);
  Memo1->setToolTip(HarmonyHint(4283));
  top->addWidget(Memo1);
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(Q(Msg(270, "OK")), QDialogButtonBox::AcceptRole);
  ok->setObjectName("Button1");
  ok->setText("OK");
  QPushButton* cancel = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
  cancel->setObjectName("Button2");
  QPushButton* help = buttons->addButton("Help", QDialogButtonBox::HelpRole);
  help->setObjectName("Button3");
  SetTag(ok, 1);
  SetTag(cancel, 2);
  SetTag(help, 3);
  TranslateOKCancelHelp(this);
  top->addWidget(buttons);
  connect(help, &QPushButton::clicked, this, [this] { ShowNoHelp(this); });
  // The dialog stays open when GetSettings refuses, so the user can correct the control that got
  // the focus.
  connect(ok, &QPushButton::clicked, this, [this] {
    if (GetSettings()) accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  DialogFrom = FromValue;
  DialogThru = ThruValue;
  // The lists must be filled first, because selecting an index in an empty list has no effect.
  FillTrackLists();
  SelectTrack(InputTrackCombo, Song.TrackVars->CurrentTrack);
  SelectTrack(OutputTrackCombo, SongSettings.GetInt32(kHarmonyOutputTrack));
  // Worked out before SetupWindow, which shows the resulting octave in ComboBox3.
  if (MainOptions.GetByte(MainOpt::HarmonyAutoOctaveVoice) != 0) HarmonyDriverVars.AudioHarmonies.TransposeMIDIOctave =
      static_cast<int16_t>(AutoMelodyOctave());
  SetupWindow();

  connect(InputTrackCombo, &QComboBox::activated, this, [this] {
    const int32_t t = ComboTrack(InputTrackCombo);
    // Only a warning: the selection stays as it is, and GetSettings refuses it on OK.
    if (IsMidi(t) || !HasEvents(t)) ShowAppMessage(Msg(2200, ""));
  });
  connect(OutputTrackCombo, &QComboBox::activated, this, [this] { OutputTrackChanged(); });
  connect(MidiInputCombo, &QComboBox::activated, this, [this] {
    if (!MidiWithEvents(ComboTrack(MidiInputCombo)))
      ShowAppMessage(Msg(2203, "The track you selected has no MIDI data."));
  });
  for (QComboBox* c : MidiInputCombos)
    connect(c, &QComboBox::activated, this, [c] {
      // These lists start with "(None)", so the index is the track number itself and 0 means no
      // track.
      if (c->currentIndex() > 0 && !MidiWithEvents(c->currentIndex()))
        ShowAppMessage(Msg(2204, "The track you selected has no MIDI data."));
    });
  connect(ComboBox4, &QComboBox::activated, this, [this] {
    MainOptions.SetByte(MainOpt::HarmonyAutoOctaveVoice, static_cast<uint8_t>(std::max(0, ComboBox4->currentIndex())));
    // Must come before AutoMelodyOctave, which reads both the voice and the melody track from the
    // stored settings.
    SongSettings.SetInt32(kHarmonyMelodyTrack, ComboTrack(MidiInputCombo));
    if (ComboBox4->currentIndex() != 0) HarmonyDriverVars.AudioHarmonies.TransposeMIDIOctave = static_cast<int16_t>(AutoMelodyOctave());
    // Octaves -3 to 3 sit at list positions 0 to 6, so a shift of -2 selects position 1.
    ComboBox3->setCurrentIndex(HarmonyDriverVars.AudioHarmonies.TransposeMIDIOctave + 3);
  });
  // Unlike activated, currentIndexChanged also fires when code changes the selection, so the memo
  // follows OutputTrackChanged too. The filling_ flag holds the refresh back while it is set.
  for (QComboBox* c : {OutputTypeCombo, OutputTrackCombo})
    connect(c, &QComboBox::currentIndexChanged, this, [this] {
      if (!filling_) FillTheMemo();
    });
  filling_ = false;
}

// Fills the lists by what each one can use. Input needs an audio track with events, while output
// accepts anything but a MIDI track with events, so empty tracks are allowed there.
void TAudioHarmonyDialog::FillTrackLists() {
  for (int32_t t = 1; t <= kLastListedTrack; ++t) {
    InputTrackCombo->addItem(TrackItem(t, !IsMidi(t) && HasEvents(t), 2205));
    OutputTrackCombo->addItem(TrackItem(t, !(IsMidi(t) && HasEvents(t)), 2196));
    MidiInputCombo->addItem(TrackItem(t, MidiWithEvents(t), 2205));
  }
  for (QComboBox* c : MidiInputCombos) {
    c->addItem(Q(Msg(325, "(None)")));
    for (int32_t t = 1; t <= kLastListedTrack; ++t) c->addItem(TrackItem(t, MidiWithEvents(t), 2205));
  }
}

// Fills the remaining lists, repairs stored choices that no longer fit the song, and then shows
// them. The repairs are written to the settings at once, so they remain even if the dialog is
// cancelled.
void TAudioHarmonyDialog::SetupWindow() {
  // The byte after the stereo-output flag holds a default the options repair.
  if (MainOptions.GetByte(MainOpt::HarmonyStereoOutput + 1) == 0) {
    const uint8_t low = MainOptions.GetByte(MainOpt::HarmonyStereoOutput + 2);
    MainOptions.SetByte(MainOpt::HarmonyStereoOutput + 1, low != 0 ? low : 172);
  }
  EnsureFoldersInitialised();
  SetCurrentFolder(TempFolder);
  for (int i = 0; i < 25; ++i) ComboBox1->addItem(Q(HarmonyVoicingName(i)));
  OutputTypeCombo->addItem(Q(Msg(2245, "Single MONO Audio Track")));
  OutputTypeCombo->addItem(Q(Msg(2246, "Single STEREO Audio Track")));
  OutputTypeCombo->addItem(Q(Msg(2247, "Multiple MONO Audio Tracks")));
  static const char* const kTranspose[7] = {"Down 3 octaves", "Down 2 octaves", "Down 1 octave", "no transpose",
                                            "Up 1 octave", "Up 2 octaves", "Up 3 octaves"};
  for (int i = 0; i < 7; ++i) ComboBox3->addItem(Q(Msg(2248 + i, kTranspose[i])));
  static const char* const kVoices[5] = {"None", "Male (tenor)", "Male (bass)", "Female (alto)", "Female (soprano)"};
  for (int i = 0; i < 5; ++i) ComboBox4->addItem(Q(Msg(2240 + i, kVoices[i])));

  // Stored MIDI choices without melody data are repaired.
  auto firstWithMelody = [] {
    for (int32_t t = 1; t <= 48; ++t)
      if (TrackHasMelodyData(t)) return t;
    return -1;
  };
  // If no track qualifies, -1 is stored and the melody list shows no selection.
  if (!TrackHasMelodyData(SongSettings.GetInt32(kHarmonyMelodyTrack)))
    SongSettings.SetInt32(kHarmonyMelodyTrack, firstWithMelody());
  if (!TrackHasMelodyData(SongSettings.GetInt32(kHarmonyMidiTracks)))
    SongSettings.SetInt32(kHarmonyMidiTracks, firstWithMelody());
  // The second to fourth MIDI inputs are optional, so an unusable one becomes 0, shown as
  // "(None)", and isn't replaced by another track. The settings lie 4 apart, one 32-bit value
  // each.
  for (int i = 1; i < 4; ++i)
    if (!TrackHasMelodyData(SongSettings.GetInt32(kHarmonyMidiTracks + 4 * i)))
      SongSettings.SetInt32(kHarmonyMidiTracks + 4 * i, 0);

  // DisplaySettings
  FromEdit->setText(QString::number(TickToMeasure(DialogFrom)));
  ThruEdit->setText(QString::number(TickToMeasure(DialogThru)));
  // Held to 24, the last of the 25 names, in case the stored number is larger.
  ComboBox1->setCurrentIndex(std::min<int>(HarmonyDriverVars.AudioHarmonies.BRVHarmonyNumber, 24));
  SelectTrack(MidiInputCombo, SongSettings.GetInt32(kHarmonyMelodyTrack));
  for (int i = 0; i < 4; ++i) {
    const int32_t t = SongSettings.GetInt32(kHarmonyMidiTracks + 4 * i);
    MidiInputCombos[i]->setCurrentIndex(t >= 1 && t <= kLastListedTrack ? t : 0);
  }
  const int32_t current = Song.TrackVars->CurrentTrack;
  // Prefers the current track if it has audio from DialogFrom on, else takes the first track that
  // has. The result may be -1, which leaves the input list without a selection.
  SongSettings.SetInt32(kHarmonyInputTrack, TrackHasAudioInRange(current) ? current : FirstTrackWithAudio());
  (HarmonyDriverVars.AudioHarmonies.HarmonyType == 1   ? MultiTrackHarmonyRadio
   : HarmonyDriverVars.AudioHarmonies.HarmonyType == 2 ? ChordalHarmonyRadio
                                     : PitchTrackingRadio)
      ->setChecked(true);
  int32_t output = SongSettings.GetInt32(kHarmonyOutputTrack);
  // A stored output track that is out of range or MIDI is replaced by the first suitable one after
  // the input track. With input 3 the search starts at 4, and with input -1 it starts at 1. If
  // nothing fits, the old value stays.
  if (output < 1 || output > 48 || IsMidi(output)) {
    const int32_t input = SongSettings.GetInt32(kHarmonyInputTrack);
    for (int32_t t = std::max(1, input + 1); t <= kLastListedTrack; ++t)
      if (!(IsMidi(t) && HasEvents(t))) {
        output = t;
        break;
      }
    SongSettings.SetInt32(kHarmonyOutputTrack, output);
  }
  OutputTypeCombo->setCurrentIndex(std::min<int>(MainOptions.GetByte(MainOpt::HarmonyOutputType), 2));
  SelectTrack(OutputTrackCombo, output);
  SelectTrack(InputTrackCombo, SongSettings.GetInt32(kHarmonyInputTrack));
  // Comes after the output type and track are selected, because the memo is composed from those
  // two lists.
  FillTheMemo();
  ComboBox3->setCurrentIndex(std::clamp<int>(HarmonyDriverVars.AudioHarmonies.TransposeMIDIOctave + 3, 0, 6));
  ComboBox4->setCurrentIndex(std::min<int>(MainOptions.GetByte(MainOpt::HarmonyAutoOctaveVoice), 4));
}

void TAudioHarmonyDialog::FillTheMemo() {
  Memo1->setPlainText(Q(HarmonyMemoText(OutputTypeCombo->currentIndex(), ComboTrack(OutputTrackCombo))));
}

// Offers the next free audio track when the chosen one holds MIDI data. If the user declines, the
// choice stays and GetSettings refuses it on OK.
void TAudioHarmonyDialog::OutputTrackChanged() {
  const int32_t t = ComboTrack(OutputTrackCombo);
  if (IsMidi(t) && HasEvents(t)) {
    const int32_t free = NextFreeAudioTrack(t);
    // The free track must also be in the list, which ends at 47, or it couldn't be selected.
    if (free > 0 && free <= kLastListedTrack) {
      if (YesNoMessageBoxEx(Msg(2201, "") + " " + std::to_string(free), 0)) SelectTrack(OutputTrackCombo, free);
    } else {
      ShowAppMessage(Msg(2202, "There is no free audio track after the one you selected."));
    }
  }
  FillTheMemo();
}

// Checks the controls and stores their values, returning true only if everything passes. The type
// and the track choices are stored before they are checked, so they stay stored after a refusal. A
// failed track check shows a message and moves the focus to the control concerned.
bool TAudioHarmonyDialog::GetSettings() {
  int32_t error = 0;
  const int32_t fromBar = GetEditInt(FromEdit, 1, 65535, error, 1);
  if (error != 0) return false;
  const int32_t thruBar = GetEditInt(ThruEdit, 1, 65535, error, 1);
  if (error != 0) return false;
  DialogFrom = MeasureToTick(fromBar);
  // The range ends on the last tick of the thru bar, one before the next bar begins: for bar 8
  // that is the tick before bar 9.
  DialogThru = std::max(0, MeasureToTick(thruBar + 1) - 1);

  const uint8_t type = MultiTrackHarmonyRadio->isChecked() ? 1 : ChordalHarmonyRadio->isChecked() ? 2 : 0;
  const int32_t input = ComboTrack(InputTrackCombo), output = ComboTrack(OutputTrackCombo),
                melody = ComboTrack(MidiInputCombo);
  HarmonyDriverVars.AudioHarmonies.HarmonyType = type;
  SongSettings.SetInt32(kHarmonyInputTrack, input);
  SongSettings.SetInt32(kHarmonyOutputTrack, output);
  SongSettings.SetInt32(kHarmonyMelodyTrack, melody);
  if (input < 1 || IsMidi(input) || !HasEvents(input)) {
    ShowAppMessage(Msg(2207, ""));
    InputTrackCombo->setFocus();
    return false;
  }
  // Only pitch tracking (type 0) needs the single melody track here. The four MIDI inputs are
  // checked for type 1 alone.
  if (type == 0 && !MidiWithEvents(melody)) {
    ShowAppMessage(Msg(2208, "MIDI Input Track doesn't contain MIDI data!"));
    MidiInputCombo->setFocus();
    return false;
  }
  bool any = false;
  // Stored for any harmony type, so the choices are kept when the user works with another type.
  for (int i = 0; i < 4; ++i) SongSettings.SetInt32(kHarmonyMidiTracks + 4 * i, MidiInputCombos[i]->currentIndex());
  if (type == 1) {
    for (int i = 0; i < 4; ++i) {
      const int32_t t = MidiInputCombos[i]->currentIndex();
      // "(None)" is skipped, but at least one of the four must name a track, which the test after
      // the loop makes sure of.
      if (t <= 0) continue;
      any = true;
      if (!MidiWithEvents(t)) {
        ShowAppMessage(Msg(2191, ""));
        MidiInputCombos[i]->setFocus();
        return false;
      }
    }
    if (!any) {
      ShowAppMessage(Msg(2192, ""));
      MidiInputCombos[0]->setFocus();
      return false;
    }
  }
  const int outputType = std::max(0, OutputTypeCombo->currentIndex());
  MainOptions.SetByte(MainOpt::HarmonyOutputType, static_cast<uint8_t>(outputType));
  // An output track without events suits any output type. One with events must match: MIDI is
  // refused, track type 2 doesn't go with output type 1, and track type 3 goes only with output
  // type 1.
  if (output >= 1 && output <= 48 && HasEvents(output)) {
    const uint8_t trackType = Song.TrackVars->TrackType[output];
    int message = 0;
    if (IsMidi(output)) message = 2193;
    else if (trackType == 2 && outputType == 1) message = 2194;
    else if (trackType == 3 && outputType != 1) message = 2195;
    if (message != 0) {
      ShowAppMessage(Msg(message, "Harmony Output Track isn't a stereo audio track!"));
      OutputTrackCombo->setFocus();
      return false;
    }
  }
  // The voice tracks follow the output track that OK takes.
  FillTheMemo();
  HarmonyDriverVars.AudioHarmonies.BRVHarmonyNumber = static_cast<uint8_t>(std::max(0, ComboBox1->currentIndex()));
  HarmonyDriverVars.AudioHarmonies.TransposeMIDIOctave = static_cast<int16_t>(ComboBox3->currentIndex() - 3);
  MainOptions.SetByte(MainOpt::HarmonyAutoOctaveVoice, static_cast<uint8_t>(std::max(0, ComboBox4->currentIndex())));
  // The automatic octave replaces the one just taken from ComboBox3. It uses the melody track and
  // voice stored above, so it has to come after them.
  if (ComboBox4->currentIndex() > 0) HarmonyDriverVars.AudioHarmonies.TransposeMIDIOctave = static_cast<int16_t>(AutoMelodyOctave());
  // The chosen range is passed on in DialogFrom and DialogThru, while the tick and millisecond
  // fields here are set to fixed start values.
  HarmonyDriverVars.AudioHarmonies.StartTick = 0;
  HarmonyDriverVars.AudioHarmonies.EndTick = 0;
  ChaseTempoSegment(DialogFrom);
  HarmonyDriverVars.AudioHarmonies.MSStart = 0;
  HarmonyDriverVars.AudioHarmonies.MSEnd = -1;
  return true;
}

// Returns true only after OK has passed GetSettings. The dialog is a local object and is gone on
// return, so callers read the choices from the shared settings.
bool RunAudioHarmonyDialog(QWidget* owner) {
  const int32_t fromBar = TickToMeasure(FromValue), thruBar = TickToMeasure(ThruValue);
  DialogFrom = MeasureToTick(fromBar);
  DialogThru = std::max(0, MeasureToTick(thruBar + 1) - 1);
  TAudioHarmonyDialog dialog(owner);
  return RunModal(&dialog) == QDialog::Accepted;
}

}  // namespace vx

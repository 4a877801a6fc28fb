/*
 * Holds the metronome settings dialog and the dialog that writes metronome notes into a track.
 * TMETRONOME fills its controls from shared records: MetroRec for the click, MetroRec2 for the
 * four-beat pattern, Song.Switches and ConfigVars for the count-in. StoreSettings checks the
 * controls and writes them back; it runs on OK and also before TFillWithMetronome opens, so the
 * track is written with the values on screen. TFillWithMetronome checks the bar range and that the
 * track is empty, then starts the fill. ShowMetronomeDialog marks the song as changed after OK.
 */
#include "setup/ui/metronome_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <vector>

#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "core/note_names.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "core/ui/select_all_on_enter.h"
#include "settings/config_file.h"
#include "settings/main_options.h"
#include "settings/metronome_settings.h"
#include "settings/track_services.h"
#include "setup/ui/preferences_dialog.h"
#include "setup/ui/setup_dialog_parts.h"
#include "song/shared_globals.h"

namespace vx {

namespace {

// An edit with its label before it; the label goes to labels when given.
QLineEdit* TaggedEdit(QWidget* parent, const char* name, int tag, const QString& label, int x, int y,
                      std::vector<QWidget*>* labels = nullptr) {
  // The label is 70 wide and the field starts 72 to its right, so the two do not overlap. As the
  // label's buddy, the field gets the focus from the label's "&" shortcut key.
  QLabel* l = SetupLabel(parent, "", label, x, y, 70);
  QLineEdit* e = SetupEdit(parent, name, tag, x + 72, y, 50);
  l->setBuddy(e);
  if (labels) labels->push_back(l);
  return e;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& caption, int x, int y, int w) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromUtf8(name));
  b->setGeometry(x, y, w, 24);
  return b;
}

QString MetronomeHint(int id) { return QString::fromStdString(PSHint(id)); }

}  // namespace

// A beat's list item: the number, the note and, for the drum notes, the drum.
std::string MetronomeBeatItem(int note) {
  // Drum names are consecutive messages, found by adding the note to 2474: note 27 uses message
  // 2501, note 36 uses 2510 and note 87 uses 2561. Notes outside 27..87 show just the number and
  // the note name.
  std::string item = std::to_string(note) + ": " + NoteNameWithOctave(static_cast<uint8_t>(note));
  if (note >= 27 && note <= 87) item += " - " + PS(2474 + note);
  return item;
}

TMETRONOME::TMETRONOME(QWidget* owner) : TVXForm(owner) {
  setObjectName(QStringLiteral("METRONOME"));
  setWindowTitle(SetupCaption(204, "Metronome"));
  setProperty("helpContext", 49214);
  resize(620, 440);
  Recording = SetupCheck(this, "Recording", SetupCaption(205, "&Recording"), 12, 10, 120);
  SetTag(Recording, 101);
  PlayBack = SetupCheck(this, "PlayBack", SetupCaption(206, "&Play Back"), 140, 10, 120);
  SetTag(PlayBack, 102);
  std::vector<QWidget*> countIn;
  EditID103 = TaggedEdit(this, "EditID103", 103, SetupCaption(209, "&Count in:"), 12, 36, &countIn);
  auto* click = new QGroupBox(SetupCaption(207, "Metronome click"), this);
  click->setObjectName(QStringLiteral("GroupBox1"));
  click->setGeometry(12, 66, 200, 190);
  // Collects the group box and the five labels, so that one loop below can give them all the same
  // hint. The fields themselves are not in the list.
  std::vector<QWidget*> clickParts{click};
  EditID104 = TaggedEdit(click, "EditID104", 104, SetupCaption(433, "C&hannel:"), 8, 20, &clickParts);
  EditID105 = TaggedEdit(click, "EditID105", 105, SetupCaption(718, "&Key:"), 8, 52, &clickParts);
  EditID106 = TaggedEdit(click, "EditID106", 106, SetupCaption(434, "&Velocity:"), 8, 84, &clickParts);
  EditID107 = TaggedEdit(click, "EditID107", 107, SetupCaption(134, "&Duration:"), 8, 116, &clickParts);
  EditID108 = TaggedEdit(click, "EditID108", 108, SetupCaption(208, "Por&t:"), 8, 148, &clickParts);
  for (int b = 0; b < 4; ++b) {
    const int y = 36 + b * 30;
    // The loop counts beats from 0 while names and captions count from 1. Translated captions are
    // the four messages 5396 to 5399; otherwise the text is "Beat 1" to "Beat 4".
    SetupLabel(this, ("Label" + std::to_string(b + 1)).c_str(),
               TranslateDialogTexts ? QString::fromStdString(PS(5396 + b)) : QStringLiteral("Beat %1").arg(b + 1), 230,
               y, 50);
    BeatCombo[b] = new QComboBox(this);
    BeatCombo[b]->setObjectName(QStringLiteral("ComboBox%1").arg(b + 1));
    BeatCombo[b]->setGeometry(285, y, 230, 22);
    // Items go in note order, so a row number is the MIDI note itself: row 36 is note 36.
    // ShowPattern and StoreSettings both rely on this; sorting or skipping items would store wrong
    // notes.
    for (int n = 0; n < 128; ++n) BeatCombo[b]->addItem(QString::fromStdString(MetronomeBeatItem(n)));
    // The four velocity fields share tag 0, so they are reached through BeatEdit and not by a tag
    // lookup.
    BeatEdit[b] = SetupEdit(this, ("Edit" + std::to_string(b + 1)).c_str(), 0, 525, y, 50);
  }
  CheckBox1 = SetupCheck(this, "CheckBox1", SetupCaption(5400, "Repeat Pattern for bars with additional beats"), 230, 158, 380);
  CheckBox2 = SetupCheck(this, "CheckBox2", SetupCaption(5401, "3 Beat Pattern (ignore 4th beat)"), 230, 182, 380);
  Button1 = Button(this, "Button1", SetupCaption(5402, "Regular Metronome Preset  (Default)"), 230, 210, 250);
  Button2 = Button(this, "Button2", SetupCaption(5403, "Jazz Preset"), 490, 210, 120);
  Button4 = Button(this, "Button4", SetupCaption(5404, "All beats the same"), 230, 238, 250);
  Button5 = Button(this, "Button5", SetupCaption(5405, "1 and 3"), 490, 238, 120);
  AllowCountInCheckBox =
      SetupCheck(this, "AllowCountInCheckBox", SetupCaption(3273, "&Allow Count in before playback"), 12, 270, 400);
  ShutsOffCheckBox = SetupCheck(this, "ShutsOffCheckBox", SetupCaption(3274, "Metronome &shuts off after count in"), 12, 294, 400);
  SilentCountinCheckBOx = SetupCheck(this, "SilentCountinCheckBOx", SetupCaption(3275, "Silent Count In"), 12, 318, 400);
  PermanentCheckBox = SetupCheck(this, "PermanentCheckBox",
                                 SetupCaption(3276, "Keep these settings permanent (ignore settings stored in .SEQ files)"),
                                 12, 342, 560);
  Button3 = Button(this, "Button3", SetupCaption(5395, "Write to Track..."), 360, 400, 120);
  SetupButtons(this, 12, 400);

  // Connects a button to a preset. The preset applies as soon as the button is clicked, without
  // waiting for OK, and ShowPattern then brings the new pattern into the controls. The value p is
  // captured by copy because the connection outlives this call.
  auto preset = [this](QPushButton* b, TMetronomePreset p) {
    connect(b, &QPushButton::clicked, this, [this, p] {
      ApplyMetronomePreset(p);
      ShowPattern();
    });
  };
  preset(Button1, TMetronomePreset::Regular);
  preset(Button2, TMetronomePreset::Jazz);
  preset(Button4, TMetronomePreset::AllBeatsSame);
  preset(Button5, TMetronomePreset::OneAndThree);
  connect(Button3, &QPushButton::clicked, this, [this] {
    // Stored first, so the fill works with what the user sees; a refused field stops here and the
    // track dialog does not open.
    if (!StoreSettings()) return;
    TFillWithMetronome fill(this);
    RunModal(&fill);
    raise();
  });

  Recording->setToolTip(MetronomeHint(4646));
  PlayBack->setToolTip(MetronomeHint(4647));
  EditID103->setToolTip(MetronomeHint(4648));
  countIn.front()->setToolTip(MetronomeHint(4648));
  AllowCountInCheckBox->setToolTip(MetronomeHint(4649));
  ShutsOffCheckBox->setToolTip(MetronomeHint(4650));
  SilentCountinCheckBOx->setToolTip(MetronomeHint(4651));
  PermanentCheckBox->setToolTip(MetronomeHint(4652));
  for (QWidget* w : clickParts) w->setToolTip(MetronomeHint(4653));
  for (int b = 0; b < 4; ++b) {
    BeatCombo[b]->setToolTip(MetronomeHint(5406));
    BeatEdit[b]->setToolTip(MetronomeHint(5408));
  }
  Button3->setToolTip(MetronomeHint(5407));
  CheckBox1->setToolTip(QString::fromStdString(PS(5409)));
  CheckBox2->setToolTip(QString::fromStdString(PS(5410)));
  for (QPushButton* b : {Button1, Button2, Button4, Button5}) b->setToolTip(QString::fromStdString(PS(5411)));

  // Without a click record its controls keep their initial state, and StoreSettings will refuse to
  // store.
  if (MetroRec) {
    Recording->setChecked(MetroRec->OnRecord);
    PlayBack->setChecked(MetroRec->OnPlay);
    // The low four bits of a MIDI status byte hold the channel from 0, the field shows it from 1:
    // status 0x99 gives 9 + 1 = channel 10.
    SetEditInt(EditID104, (MetroRec->Status & 0x0F) + 1);
    EditID105->setText(QString::fromStdString(NoteNameWithOctave(MetroRec->Note)));
    SetEditInt(EditID106, MetroRec->Velocity);
    SetEditInt(EditID107, MetroRec->Length);
    SetEditInt(EditID108, MetroRec->Port);
  }
  SetEditInt(EditID103, ConfigVars.CountInBarCount);
  if (Song.Switches) {
    AllowCountInCheckBox->setChecked(Song.Switches->AllowCountIn.load());
    ShutsOffCheckBox->setChecked(Song.Switches->MetronomeOffAfterCountIn.load());
    SilentCountinCheckBOx->setChecked(Song.Switches->SilentCountIn.load());
  }
  PermanentCheckBox->setChecked(MainOptions.GetBool(MainOpt::MetronomePermanent));
  ShowPattern();
}

// Copies the pattern record into the controls, both at start-up and after a preset. The record's
// beats are indexed 1 to 4, the control arrays 0 to 3, hence b + 1. The mask keeps the note within
// the 128 rows of the box.
void TMETRONOME::ShowPattern() {
  if (!MetroRec2) return;
  for (int b = 0; b < 4; ++b) {
    BeatCombo[b]->setCurrentIndex(MetroRec2->BeatNote[b + 1] & 0x7F);
    SetEditInt(BeatEdit[b], MetroRec2->BeatVelocity[b + 1]);
  }
  CheckBox1->setChecked(MetroRec2->RepeatPattern);
  CheckBox2->setChecked(MetroRec2->ThreeBeatPattern);
}

// Stores each value as soon as its field passes. A refusal returns false at once, so values before
// that field are already in the records while those after it are unchanged: a refused velocity
// leaves the new channel and key in place. A field added here should keep the pattern of read,
// test error, then store.
bool TMETRONOME::StoreSettings() {
  // All three records are needed; if one is absent nothing is written and OK leaves the dialog
  // open.
  if (!MetroRec || !MetroRec2 || !Song.Switches) return false;
  Song.Switches->AllowCountIn.store(AllowCountInCheckBox->isChecked());
  Song.Switches->MetronomeOffAfterCountIn.store(ShutsOffCheckBox->isChecked());
  Song.Switches->SilentCountIn.store(SilentCountinCheckBOx->isChecked());
  MetroRec->OnRecord = Recording->isChecked();
  MetroRec->OnPlay = PlayBack->isChecked();
  int32_t error = 0;
  // The count-in may be 0 to 4 bars; 0 is a valid entry.
  const int32_t countIn = GetIntByTag(this, 103, 0, 4, error, ConfigVars.CountInBarCount);
  if (error) return false;
  ConfigVars.CountInBarCount = static_cast<uint8_t>(countIn);
  const int32_t channel = GetIntByTag(this, 104, 1, 16, error, 1);
  if (error) return false;
  MetroRec->Status = MetronomeStatusWithChannel(MetroRec->Status, channel);
  std::string noteText;
  // The key field holds a note name, as the constructor writes it, so it is read as a note and not
  // as a plain number.
  const int32_t note = GetNoteByTag(this, 105, error, MetroRec->Note, noteText);
  if (error) return false;
  MetroRec->Note = static_cast<uint8_t>(note);
  const int32_t velocity = GetIntByTag(this, 106, 0, 127, error, MetroRec->Velocity);
  if (error) return false;
  MetroRec->Velocity = static_cast<uint8_t>(velocity);
  const int32_t length = GetIntByTag(this, 107, 0, 20, error, MetroRec->Length);
  if (error) return false;
  MetroRec->Length = static_cast<uint8_t>(length);
  const int32_t port = GetIntByTag(this, 108, 1, 32, error, MetroRec->Port);
  if (error) return false;
  MetroRec->Port = static_cast<uint8_t>(port);
  MainOptions.SetBool(MainOpt::MetronomePermanent, PermanentCheckBox->isChecked());
  // The velocities are bytes of the record: a field that is no number in
  // 0..127 keeps the beat's velocity.
  for (int b = 0; b < 4; ++b) {
    // The error result is not tested here, so unlike the fields above a bad velocity does not stop
    // OK: "200" typed over a stored 90 leaves 90.
    const int32_t v = ParseIntInRange(BeatEdit[b]->text().toStdString(), 0, 127, error, MetroRec2->BeatVelocity[b + 1]);
    MetroRec2->BeatVelocity[b + 1] = static_cast<uint8_t>(v);
    MetroRec2->BeatNote[b + 1] = static_cast<uint8_t>(BeatCombo[b]->currentIndex());
  }
  MetroRec2->RepeatPattern = CheckBox1->isChecked();
  MetroRec2->ThreeBeatPattern = CheckBox2->isChecked();
  // Comes last, when all the records already hold the new values.
  if (PermanentCheckBox->isChecked()) StoreMetronomePermanent();
  return true;
}

void TMETRONOME::accept() {
  if (StoreSettings()) TVXForm::accept();
}

TFillWithMetronome::TFillWithMetronome(QWidget* owner) : TVXForm(owner) {
  setObjectName(QStringLiteral("FillWithMetronome"));
  setWindowTitle(SetupCaption(5394, "Write Metronome Track"));
  setProperty("helpContext", 49214);
  resize(300, 160);
  MemoID103 = SetupEdit(this, "MemoID103", 103, 120, 12);
  SetupLabel(this, "", SetupCaption(152, "&From Bar:"), 12, 12, 100)->setBuddy(MemoID103);
  MemoID104 = SetupEdit(this, "MemoID104", 104, 120, 42);
  SetupLabel(this, "", SetupCaption(153, "&Thru Bar:"), 12, 42, 100)->setBuddy(MemoID104);
  MemoID102 = SetupEdit(this, "MemoID102", 102, 120, 72);
  SetupLabel(this, "", SetupCaption(151, "T&rack:"), 12, 72, 100)->setBuddy(MemoID102);
  for (QLineEdit* e : {MemoID102, MemoID103, MemoID104}) SelectAllOnEnter(e);
  SetupButtons(this, 12, 120);
  // Bars are kept counting from 1 and shown with the song's bar offset added: with an offset of 4,
  // bar 1 appears as 5. The accept method subtracts the same offset.
  SetEditInt(MemoID103, MetronomeSettingsVars.MetronomeFillFrom + BarNumberOffset);
  SetEditInt(MemoID104, MetronomeSettingsVars.MetronomeFillThru + BarNumberOffset);
  // The current track is proposed when there is one; otherwise the track from the last fill is.
  SetEditInt(MemoID102, Song.TrackVars && Song.TrackVars->CurrentTrack >= 1 ? Song.TrackVars->CurrentTrack : MetronomeSettingsVars.MetronomeFillTrack);
}

// Reads the three fields, remembers them, then checks the track and the bar order. Remembering
// comes before those checks, so a range entered for an unsuitable track is proposed again the next
// time. Each refusal returns without closing the dialog.
void TFillWithMetronome::accept() {
  int32_t error = 0;
  // The limits move with the offset, so the stored bar is always 1 to 32766 whatever numbering is
  // shown.
  const int32_t from = GetIntByTag(this, 103, BarNumberOffset + 1, BarNumberOffset + 32766, error, 1);
  if (error) return;
  const int32_t thru = GetIntByTag(this, 104, BarNumberOffset + 1, BarNumberOffset + 32766, error, 1);
  if (error) return;
  // The limit of 1 to 48 also bounds the index into the track arrays used below.
  const int32_t track = GetIntByTag(this, 102, 1, 48, error, 1);
  if (error) return;
  MetronomeSettingsVars.MetronomeFillFrom = from - BarNumberOffset;
  MetronomeSettingsVars.MetronomeFillThru = thru - BarNumberOffset;
  MetronomeSettingsVars.MetronomeFillTrack = track;
  // A track with a first event counts as filled, and the metronome is written only to empty
  // tracks.
  const bool holdsEvents = Song.TrackEventHeads[track] != nullptr;
  const uint8_t type = Song.TrackVars ? Song.TrackVars->TrackType[track] : 1;
  // Filled tracks of type 2 or 3 get a message of their own. This test has to precede the general
  // one, which would catch them too.
  if (holdsEvents && (type == 2 || type == 3)) {
    ErrorMessageBox(PS(1570));
    MemoID102->selectAll();
    return;
  }
  if (holdsEvents) {
    ErrorMessageBox(PS(5390));
    MemoID102->selectAll();
    return;
  }
  // Equal bars pass and fill a single bar; only an end before the start is refused.
  if (MetronomeSettingsVars.MetronomeFillThru < MetronomeSettingsVars.MetronomeFillFrom) {
    OKMessageBox(PS(337));
    return;
  }
  // The dialog is accepted before the fill starts, and by then every check has passed.
  TVXForm::accept();
  FillTrackWithMetronome(track, MetronomeSettingsVars.MetronomeFillFrom, MetronomeSettingsVars.MetronomeFillThru);
}

// Returns true only on OK. The song is then marked as changed without comparing old and new
// values, so OK on an untouched dialog marks it too.
bool ShowMetronomeDialog() {
  TMETRONOME d(MainFormWidget());
  if (RunModal(&d) != QDialog::Accepted) return false;
  Song.SongModified = true;
  // The transport bar's metronome button shows when the metronome sounds.
  if (PreferencesHooks.UpdateTitle) PreferencesHooks.UpdateTitle();
  return true;
}

}  // namespace vx

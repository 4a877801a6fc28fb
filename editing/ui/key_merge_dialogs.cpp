/*
 * Builds the key signature and merge dialogs and carries out what they choose. Each dialog fills
 * its controls from the option globals and writes them back in accept, so a Run function reads
 * those globals after OK instead of asking the form, except for the key itself. The key command
 * asks for a direction, opens one undo level and transposes under a temporary whole-song range.
 * The merge command either merges events track by track or renders the chosen tracks to a
 * temporary wave and imports it. Both borrow shared song state (range, play states, event counts,
 * current track and tick) and must put it back on every way out.
 */
#include "editing/ui/key_merge_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <cstdio>
#include <string>

#include "core/dialog_globals.h"
#include "core/error_box_hook.h"
#include "core/message_catalogue.h"
#include "song/event_list.h"
#include "core/flash_messages.h"
#include "core/note_names.h"
#include "song/shared_globals.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "core/ui_services.h"
#include "editing/key_change.h"
#include "core/ui/dialog_buttons.h"
#include "editing/undo_history.h"
#include "editing/import/audio_import.h"
#include "editing/refresh_after_edit.h"
#include "audiowork/editing/insert_wave.h"
#include "audiowork/editing/region_files.h"
#include "audiowork/editing/temp_wave_files.h"
#include "audiowork/mixdown/mixdown.h"
#include "audioengine/track_gains.h"
#include "settings/main_options.h"
#include "core/file_system.h"
#include "platform/paths.h"
#include "settings/track_services.h"
#include "transport/transport.h"

namespace vx {

namespace {

// Ordered by fifths, so the index is the key number plus 7: Cb is -7 at index 0, C is 0 at index
// 7, C# is 7 at index 14. The combo box and ChosenKey depend on this order.
const char* const kKeyNames[15] = {"Cb", "Gb", "Db", "Ab", "Eb", "Bb", "F", "C",
                                   "G",  "D",  "A",  "E",  "B",  "F#", "C#"};

// The text sits 3 pixels below y so that it lines up with a 21-pixel entry placed at the same y.
QLabel* Label(QWidget* parent, const char* name, const QString& text, int x, int y, int w) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QString::fromUtf8(name));
  l->setGeometry(x, y + 3, w, 16);
  return l;
}

QLineEdit* Entry(QWidget* parent, const char* name, int x, int y, int w) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromUtf8(name));
  e->setGeometry(x, y, w, 21);
  return e;
}

QCheckBox* Check(QWidget* parent, const char* name, const QString& text, int x, int y, bool on) {
  auto* c = new QCheckBox(text, parent);
  c->setObjectName(QString::fromUtf8(name));
  c->setGeometry(x, y, 260, 19);
  c->setChecked(on);
  return c;
}

// The transposition the user chooses for a change of tonic; 0 on Cancel.
int32_t AskDirection(int32_t d) {
  // The question offers the same tonic reached either way round the octave. For d = 7 it names 7
  // and 12 - 7 = 5; for d = -5 it names 5 and -5 + 12 = 7.
  std::string text;
  if (d < 0) {
    text = PS(1830) + " " + std::to_string(-d) + " " + PS(1831) + "\r\r" + PS(1832) + " " + std::to_string(d + 12) +
           " " + PS(1831);
  } else {
    text = PS(1833) + " " + std::to_string(d) + " " + PS(1831) + "\r\r" + PS(1834) + " " + std::to_string(12 - d) +
           " " + PS(1831);
  }
  const int answer = AskYesNoCancel(text);
  if (answer == 6) return d;  // Yes
  // The other direction always differs by 12: No turns 7 into -5, and -5 into 7. Any answer but
  // Yes and No falls through to 0, which the caller takes as leaving the music where it is.
  if (answer == 7) return d < 0 ? d + 12 : d - 12;  // No
  return 0;
}

// The null test lets callers pass a findChild result directly, since that is null when no child
// has the name.
void Hint(QWidget* w, int id) {
  if (w) w->setToolTip(QString::fromStdString(PSHint(id)));
}

}  // namespace

// Shows the current key and the options of the last OK. Nothing is written to the globals here, so
// Cancel has nothing to undo.
TKEY::TKEY(QWidget* owner) : TVXForm(owner) {
  setObjectName(QStringLiteral("KEY"));
  setWindowTitle(DesignedText(191, "Key Signature"));
  setProperty("helpContext", 49213);
  QLabel* key = Label(this, "Key", DesignedText(718, "&Key:"), 12, 12, 40);
  ComboBoxID105 = new QComboBox(this);
  ComboBoxID105->setObjectName(QStringLiteral("ComboBoxID105"));
  ComboBoxID105->setGeometry(60, 12, 70, 21);
  for (const char* k : kKeyNames) ComboBoxID105->addItem(QString::fromLatin1(k));
  // A stored key outside -7..7 shows as the nearest end of the list. A key of -3 gives index 4,
  // "Eb".
  ComboBoxID105->setCurrentIndex(std::clamp<int>(SongKeySig, -7, 7) + 7);
  key->setBuddy(ComboBoxID105);
  auto* group = new QGroupBox(this);
  group->setObjectName(QStringLiteral("GroupBox1"));
  group->setGeometry(8, 42, 300, 100);
  // The buttons are children of the group box, which makes Qt keep them mutually exclusive and
  // makes y relative to the box, not the form.
  const auto radio = [group](const char* name, const QString& text, int y, bool on) {
    auto* r = new QRadioButton(text, group);
    r->setObjectName(QString::fromLatin1(name));
    r->setGeometry(10, y, 280, 19);
    r->setChecked(on);
    return r;
  };
  RadioButton1 = radio("RadioButton1", DesignedText(5185, "No Transpose"), 8, KeyChangeOpts.KeyChangeTransposeMode == 0);
  RadioButton2 = radio("RadioButton2", DesignedText(5186, "Transpose MIDI Only"), 30, KeyChangeOpts.KeyChangeTransposeMode == 1);
  RadioButton3 = radio("RadioButton3", DesignedText(5187, "Transpose Audio Only"), 52, KeyChangeOpts.KeyChangeTransposeMode == 2);
  RadioButton4 = radio("RadioButton4", DesignedText(5188, "Transpose All (MIDI and Audio)"), 74, KeyChangeOpts.KeyChangeTransposeMode == 3);
  Label(this, "Label1", DesignedText(5193, "Exclude tracks:"), 12, 152, 100);
  MemoID101 = Entry(this, "MemoID101", 115, 152, 120);
  std::string excluded;
  FormatTrackRange(KeyChangeOpts.ExcludedTracks, excluded);
  MemoID101->setText(QString::fromStdString(excluded));
  Label(this, "Label2", DesignedText(5189, "(example: 1,2-4,5)"), 240, 152, 110);
  CheckBox1 = Check(this, "CheckBox1", DesignedText(5190, "Exclude tracks with \"drums\" in the name"), 12, 180,
                    KeyChangeOpts.ExcludeDrumNamedTracks);
  AddOkCancelHelpRow(this, 212);
  // Has to follow AddOkCancelHelpRow, which makes the buttons that are translated.
  if (LanguageDLL) TranslateOKCancelHelp(this);
  resize(360, 248);
  for (QWidget* w : std::initializer_list<QWidget*>{key, ComboBoxID105}) Hint(w, 4537);
  for (QWidget* w : std::initializer_list<QWidget*>{group, RadioButton1, RadioButton2, RadioButton3, RadioButton4})
    Hint(w, 5124);
  Hint(MemoID101, 5125);
  Hint(findChild<QLabel*>(QStringLiteral("Label1")), 5125);
  Hint(CheckBox1, 5126);
}

// Undoes the +7 of the constructor: index 4 gives -3.
int TKEY::ChosenKey() const { return ComboBoxID105->currentIndex() - 7; }

// Stores the options for the next opening and for the transposition that follows. The key is not
// stored here; RunKeySignatureDialog fetches it with ChosenKey while the dialog still exists.
void TKEY::accept() {
  // With no other button checked the mode is 0, no transposition. Mode 3 stands for MIDI and audio
  // together.
  KeyChangeOpts.KeyChangeTransposeMode = RadioButton2->isChecked() ? 1 : RadioButton3->isChecked() ? 2 : RadioButton4->isChecked() ? 3 : 0;
  ParseTrackRange(KeyChangeOpts.ExcludedTracks, MemoID101->text().toStdString());
  KeyChangeOpts.ExcludeDrumNamedTracks = CheckBox1->isChecked();
  TVXForm::accept();
}

void RunKeySignatureDialog() {
  const int32_t oldKey = SongKeySig;
  int32_t newKey = oldKey;
  {
    // The inner block destroys the dialog before the direction question appears, so the key has to
    // be copied out first.
    TKEY dialog(MainFormWidget());
    if (RunModal(&dialog) != QDialog::Accepted) return;
    newKey = dialog.ChosenKey();
  }
  SongKeySig = static_cast<int8_t>(newKey);
  // Keys such as Cb (-7) and B (5) have different signatures but the same tonic, so the new
  // signature stands and no note has to move.
  if (KeyTonicPitchClass(newKey) == KeyTonicPitchClass(oldKey)) return;
  Song.SongModified = true;
  if (TotalEventCount <= 0 || KeyChangeOpts.KeyChangeTransposeMode == 0) return;
  // From C to G the difference is 7, which the user can take as 7 up or 5 down. Cancel gives 0:
  // the new key signature stays and the music is left alone.
  int32_t d = AskDirection(KeyTonicPitchClass(newKey) - KeyTonicPitchClass(oldKey));
  if (d == 0) return;
  if (Song.Switches && Song.Switches->ClockRunning) StopPlayback(false);
  // From here the range covers the whole song for the undo level and the transposition. Both ways
  // out below restore the user's range, and any return added in between must do the same.
  const int32_t savedFrom = FromValue, savedThru = ThruValue;
  FromValue = 0;
  ThruValue = 0xFFFFFF;
  if (UndoVars.UndoHistory) UndoVars.UndoHistory->PossiblyClearMaxedOutUndo();
  UndoVars.GenericUndoText = PS(5169);
  // The level keeps the key the music was in, so Undo gives back both.
  SongKeySig = static_cast<int8_t>(oldKey);
  const bool granted = AddUndoLevel(kUndoGeneric, true, 0);
  SongKeySig = static_cast<int8_t>(newKey);
  // Without an undo level nothing is transposed, though the new key signature, already put back
  // above, stays.
  if (!granted) {
    FromValue = savedFrom;
    ThruValue = savedThru;
    return;
  }
  // Track numbers start at 1, so element 0 is unused. The states are written back after the
  // transposition, so it cannot leave a track's play state changed.
  uint8_t playStates[kSongTrackCount + 1];
  for (int t = 1; t <= kSongTrackCount; ++t) playStates[t] = Song.TrackVars->PlayState[t];
  if (KeyChangeOpts.KeyChangeTransposeMode == 1 || KeyChangeOpts.KeyChangeTransposeMode == 3) TransposeMidiTracksForKey(d);
  if (KeyChangeOpts.KeyChangeTransposeMode == 2 || KeyChangeOpts.KeyChangeTransposeMode == 3) TransposeAudioTracksForKey(d);
  for (int t = 1; t <= kSongTrackCount; ++t) Song.TrackVars->PlayState[t] = playStates[t];
  // The hook is optional. It gets the same signed distance as the tracks, along with both keys,
  // after the tracks have been moved.
  if (KeyChangeHooks.TransposeChords) KeyChangeHooks.TransposeChords(d, oldKey, newKey);
  FromValue = savedFrom;
  ThruValue = savedThru;
}

TMergeTracks::TMergeTracks(QWidget* owner) : TVXForm(owner) {
  setObjectName(QStringLiteral("MergeTracks"));
  setWindowTitle(DesignedText(196, "Merge Tracks"));
  setProperty("helpContext", 49266);
  QLabel* merge = Label(this, "MergeTrack", DesignedText(197, "&Merge Track #s"), 12, 12, 110);
  MemoID101 = Entry(this, "MemoID101", 125, 12, 120);
  merge->setBuddy(MemoID101);
  Label(this, "Label1", DesignedText(4075, "(example: 1,2-4,5)"), 250, 12, 110);
  QLabel* with = Label(this, "WithTrack", DesignedText(198, "&With Track #"), 12, 40, 110);
  MemoID102 = Entry(this, "MemoID102", 125, 40, 50);
  with->setBuddy(MemoID102);
  QLabel* to = Label(this, "ToTrack", DesignedText(199, "&To Track #"), 12, 68, 110);
  MemoID103 = Entry(this, "MemoID103", 125, 68, 50);
  to->setBuddy(MemoID103);
  CheckBox1 = Check(this, "CheckBox1", DesignedText(4073, "Allow Insert + Aux F/X"), 12, 98, MainOptions.GetBool(MainOpt::MergeAllowInsertAuxFX));
  CheckBox2 = Check(this, "CheckBox2", DesignedText(4074, "Allow Master/FX"), 12, 120, MainOptions.GetBool(MainOpt::MergeAllowMasterFX));
  CheckBox3 = Check(this, "CheckBox3", DesignedText(5205, "&Always merge to audio"), 12, 142, KeyChangeOpts.MergeAlwaysToAudio);
  CheckBox4 = Check(this, "CheckBox4", DesignedText(5206, "Merge audio to mono"), 12, 164, KeyChangeOpts.MergeAudioToMono);
  // RunMergeTracksDialog has just filled MergeSourceTracks from the track selection, so the field
  // opens with the selected tracks as range text.
  std::string sources;
  FormatTrackRange(KeyChangeOpts.MergeSourceTracks, sources);
  MemoID101->setText(QString::fromStdString(sources));
  MemoID103->setText(QString::number(KeyChangeOpts.MergeDestTrack));
  AddOkCancelHelpRow(this, 196);
  if (LanguageDLL) TranslateOKCancelHelp(this);
  resize(370, 232);
  Hint(merge, 4635);
  Hint(to, 4636);
  Hint(CheckBox1, 4637);
  Hint(CheckBox2, 4638);
  Hint(CheckBox3, 5207);
  Hint(CheckBox4, 5208);
  // The button row is made by a helper that hands back no pointer here, so OK is found by its
  // object name.
  Hint(findChild<QPushButton*>(QStringLiteral("OKButton")), 4639);
}

// Each failed check returns without calling the base accept, which keeps the dialog open. The
// source list is overwritten before the later checks, so a refused OK leaves it changed; the
// destination and the check boxes are stored only once all checks pass.
void TMergeTracks::accept() {
  int32_t err = 0;
  const int32_t dest = GetEditInt(MemoID103, 1, kSongTrackCount, err, KeyChangeOpts.MergeDestTrack);
  if (err != 0) return;
  ParseTrackRange(KeyChangeOpts.MergeSourceTracks, MemoID101->text().toStdString());
  bool any = false;
  // An empty or unusable range text shows up here as a list with no track set.
  for (int t = 1; t <= kSongTrackCount; ++t) any = any || KeyChangeOpts.MergeSourceTracks[static_cast<size_t>(t)] != 0;
  if (!any) {
    ShowErrorBox(PS(4040) + "\"Merge Track #s\" field", PS(28));
    return;
  }
  // The destination has to be blank. This also rules out a source that holds events as its own
  // destination, and lets MergeTracksToAudio take the first event in dest as proof that the import
  // worked.
  if (Song.TrackVars->EventCount[dest] > 0) {
    OKMessageBox(PS(68));
    MemoID103->setFocus();
    return;
  }
  KeyChangeOpts.MergeDestTrack = dest;
  MainOptions.SetBool(MainOpt::MergeAllowInsertAuxFX, CheckBox1->isChecked());
  MainOptions.SetBool(MainOpt::MergeAllowMasterFX, CheckBox2->isChecked());
  KeyChangeOpts.MergeAlwaysToAudio = CheckBox3->isChecked();
  KeyChangeOpts.MergeAudioToMono = CheckBox4->isChecked();
  TVXForm::accept();
}

// Works in three stages: silence everything but the sources and render, then give dest its audio
// type and open the undo level, then import the wave. The sources come from MergeSourceTracks,
// which must be filled before the call.
bool MergeTracksToAudio(int32_t dest) {
  if (!Song.TrackVars || !Song.TimeVars || dest < 1 || dest > kSongTrackCount) return false;
  const std::string mix = TempFolderPath() + "Temp123a.Wav";
  // A leftover file of this name would pass the existence test after a failed render.
  std::remove(mix.c_str());
  // The mixdown hears only the chosen tracks (both slots of a stereo track).
  uint8_t states[kTrackSlotCount + 1] = {};
  int32_t counts[kTrackSlotCount + 1] = {};
  for (int s = 1; s <= kTrackSlotCount; ++s) {
    states[s] = Song.TrackVars->PlayState[s];
    counts[s] = Song.TrackVars->EventCount[s];
    // Slots above kSongTrackCount are the second sides of stereo tracks: slot kSongTrackCount + 3
    // belongs to track 3, so both sides follow the same choice.
    const int track = s > kSongTrackCount ? s - kSongTrackCount : s;
    if (KeyChangeOpts.MergeSourceTracks[static_cast<size_t>(track)]) {
      Song.TrackVars->PlayState[s] = 2;
    } else {
      // An unchosen slot is made to look empty for the time of the render. Its events are
      // untouched, and the true count comes back from counts below.
      Song.TrackVars->EventCount[s] = 0;
      Song.TrackVars->PlayState[s] = 0;
    }
  }
  std::string out;
  // A bounce: the merge's effect switches say which effects the mix runs.
  TrackGainVars.BounceInProgress = true;
  const bool rendered = MixdownSongToAudioFile(false, false, false, out, false, PS(2350), mix);
  TrackGainVars.BounceInProgress = false;
  // Restored before the result is tested, so a failed render also leaves the tracks as they were.
  // No return may be added between the silencing loop and this one.
  for (int s = 1; s <= kTrackSlotCount; ++s) {
    Song.TrackVars->PlayState[s] = states[s];
    Song.TrackVars->EventCount[s] = counts[s];
  }
  if (!rendered || !FileExistsFF(mix)) {
    std::remove(mix.c_str());
    ShowErrorBox(PS(1586), PS(28));
    return false;
  }
  // The import call below names no destination track, so dest is made the current track around it;
  // the user's track and position are saved here and restored on success and failure alike.
  const int32_t savedTrack = Song.TrackVars->CurrentTrack;
  const int32_t savedTick = Song.TimeVars->CurrentTick.load();
  Song.TrackVars->CurrentTrack = dest;
  const uint8_t oldType = Song.TrackVars->TrackType[dest];
  // Type 2 is the mono form and 3 the stereo form. Stereo also takes the paired slot dest +
  // kSongTrackCount, which is why that slot's type is set too.
  const uint8_t newType = KeyChangeOpts.MergeAudioToMono ? 2 : 3;
  Song.TrackVars->TrackType[dest] = newType;
  if (newType == 3) Song.TrackVars->TrackType[dest + kSongTrackCount] = 3;
  AdjustTrackForTypeChange(dest, oldType, newType);
  if (UndoVars.UndoHistory) UndoVars.UndoHistory->PossiblyClearMaxedOutUndo();
  AddUndoLevel(25, true, 0);
  Song.TimeVars->CurrentTick.store(0);
  bool placed = false;
  if (newType == 3) {
    ImportAudioFile(mix, false, false, 0, false);
    // The import's own result is not used; dest was blank before, so an event at its head means
    // the region arrived.
    placed = Song.TrackEventHeads[dest] != nullptr;
  } else {
    // Mono: the converter mixes the two sides into one file, which becomes the region's.
    const std::string mono = NewTempWaveFileName();
    // The steps run in order and stop at the first failure: get a file name, convert, insert. Once
    // inserted, the mono file belongs to the region and must stay; otherwise it is erased below.
    placed = !mono.empty() && RunImportConverter(mix, mono, false) &&
             InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, dest, mono, true, false, 0, true);
    if (!placed) EraseWithOverview(mono);
  }
  Song.TimeVars->CurrentTick.store(savedTick);
  Song.TrackVars->CurrentTrack = savedTrack;
  std::remove(mix.c_str());
  if (!placed) {
    ShowErrorBox(PS(1586), PS(28));
    return false;
  }
  RefreshAfterEdit();
  BeepTwice();
  return true;
}

// Preselects the selected tracks plus the current one, lets the dialog edit that list, then picks
// between merging events and rendering audio from the track types.
void RunMergeTracksDialog() {
  for (int t = 1; t <= kSongTrackCount; ++t)
    KeyChangeOpts.MergeSourceTracks[static_cast<size_t>(t)] = Song.TrackVars->Selected[t] || t == Song.TrackVars->CurrentTrack ? 1 : 0;
  {
    TMergeTracks dialog(MainFormWidget());
    if (RunModal(&dialog) != QDialog::Accepted) return;
  }
  // One source of a higher type decides for all: types 1, 1 and 3 give 3 and lead to the mixdown,
  // while 1 and 1 give 1 and stay with event merging.
  uint8_t highest = 0;
  for (int t = 1; t <= kSongTrackCount; ++t)
    if (KeyChangeOpts.MergeSourceTracks[static_cast<size_t>(t)]) highest = std::max(highest, Song.TrackVars->TrackType[t]);
  if (highest != 1 || KeyChangeOpts.MergeAlwaysToAudio) {
    // MergeTracksToAudio reads this type back as the old type before setting 2 or 3. Its result
    // can be ignored, as it reports its own failures.
    Song.TrackVars->TrackType[KeyChangeOpts.MergeDestTrack] = highest;
    MergeTracksToAudio(KeyChangeOpts.MergeDestTrack);
    return;
  }
  Song.TrackVars->TrackType[KeyChangeOpts.MergeDestTrack] = highest;
  // The destination is both an input and the output, so it accumulates: with sources 2 and 5 and
  // destination 9, 2 goes into 9, then 5 joins what 9 already holds. The first failure stops the
  // rest and keeps what is merged so far.
  for (int t = 1; t <= kSongTrackCount; ++t)
    if (KeyChangeOpts.MergeSourceTracks[static_cast<size_t>(t)] && !MergeTrackPair(t, KeyChangeOpts.MergeDestTrack, KeyChangeOpts.MergeDestTrack)) break;
}

}  // namespace vx

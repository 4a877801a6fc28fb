// The undo property of the editing commands: random songs (every event kind,
// texts and sysex, tempo and meter maps, markers, chords with marks and
// exceptions, part markers, names, track settings, the mixer table) take
// random commands with random options and ranges through the runners the
// menus call, after the program's own start-up. Each command adds exactly
// one undo level (or none, and then leaves the song alone); undoing every
// level gives back each earlier song field by field, and redoing them all
// gives back each edited song. Failing seeds are kept below as cases.
//
// Commands of other editing issues join by adding a row to Commands().
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <sstream>

#include "core/dialog_globals.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/meter_map.h"
#include "core/note_names.h"
#include "song/shared_globals.h"
#include "core/song_texts.h"
#include "song/tempo_map.h"
#include "song/text_pool.h"
#include "editing/clipboard_options.h"
#include "editing/key_change.h"
#include "editing/meter_edits.h"
#include "editing/range_helpers.h"
#include "editing/track_operations.h"
#include "editing/transform_options.h"
#include "editing/ui/transform_commands.h"
#include "chords/ui/delete_chords_dialog.h"
#include "editing/align_click_track.h"
#include "editing/ui/align_dialog.h"
#include "editing/ui/key_merge_dialogs.h"
#include "editing/ui/range_commands.h"
#include "editing/undo_history.h"
#include "mainwindow/reset_song.h"
#include "notation/windows/ui/staff_window.h"
#include "settings/main_options.h"
#include "song/marker_edit.h"
#include "song/marker_list.h"
#include "song/mixer_table.h"
#include "settings/ini_variables.h"
#include "tests/support/test_home.h"
#include "views/midi/drum_fill.h"
#include "views/midi/drum_grid.h"
#include "views/midi/drum_split.h"
#include "settings/track_services.h"
#include "song/song_chords.h"
#include "tests/mainwindow/ui/program_fixture.h"

namespace vx {
namespace {

// The whole song as text, one field after another.
std::string SongDump() {
  // The int casts in this function matter: byte-sized fields would otherwise stream as characters,
  // and control codes or line breaks among them would spoil a line-by-line comparison.
  std::ostringstream o;
  for (int s = 1; s <= kTrackSlotCount; ++s) {
    if (Song.TrackEventHeads[s]) {
      o << "slot " << s << ":";
      // The walk ends at the stored tail, not at a null next, so it stays inside the slot's own
      // list. An empty slot has a null head and gets no event line.
      for (EvPntr e = Song.TrackEventHeads[s]; e; e = e == Song.TrackEventTails[s] ? nullptr : e->next) {
        o << " " << e->TimeStamp << "/" << int(e->EventType) << "/" << int(e->ByteB) << "/" << int(e->ByteC) << "/";
        // For a text event Dur is a number in the text pool. Printing the text behind it lets two
        // songs match when the same words sit under different pool numbers.
        if (e->EventType == kTextEventType) o << "'" << GetPoolText(e->Dur) << "'";
        else o << e->Dur;
        o << "/" << e->ScoreBits;
      }
      o << "\n";
    }
    // Written for empty slots too, so a command that changes the settings or name of a track
    // without events still shows up as a difference.
    o << "track " << s << " " << int(Song.TrackVars->PlayState[s]) << " " << int(Song.TrackVars->Transpose[s]) << " "
      << int(Song.TrackVars->VelocityOffset[s]) << " " << int(Song.TrackVars->Patch[s]) << " " << int(Song.TrackVars->BankMSB[s])
      << " " << int(Song.TrackVars->BankLSB[s]) << " " << int(Song.TrackVars->Channel[s]) << " " << int(Song.TrackVars->Port[s])
      << " " << Song.TrackVars->LoopCount[s] << " " << Song.TrackVars->EventCount[s] << " " << int(Song.TrackVars->TrackType[s])
      << " " << Song.TrackVars->Solo[s] << " '" << TrackNames[s] << "'\n";
  }
  o << "used " << int(Song.TrackVars->UsedTrackCount) << " last " << int(Song.TrackVars->LastUsedTrack) << " total "
    << TotalEventCount << " end " << Song.TimeVars->EndTick << " key " << int(SongKeySig) << "\n";
  // The mixer table is compared as raw bytes, so a field added to it later is covered without a
  // change here. Zero bytes are left out, but a byte that drops to zero still changes the line
  // because its entry vanishes.
  const auto* mixer = reinterpret_cast<const uint8_t*>(&Song.MixerTable);
  o << "mixer";
  for (size_t i = 0; i < sizeof Song.MixerTable; ++i)
    if (mixer[i]) o << " " << i << "=" << int(mixer[i]);
  o << "\ntempo";
  for (TempoRec* t = TempoHead; t; t = t == TempoTail ? nullptr : t->next) o << " " << t->Time << "@" << t->Tempo;
  o << "\nmeter";
  for (MeterRec* m = MeterHead; m; m = m == MeterTail ? nullptr : m->next)
    o << " " << m->Measure << ":" << int(m->Numerator) << "/" << int(m->Denominator) << "@" << m->Time;
  o << "\nmarkers";
  for (int i = 0; i < MarkerList.Count; ++i) o << " " << MarkerList.Markers[i].Tick << "'" << MarkerList.Markers[i].Name << "'";
  o << "\nchords";
  // A slot is printed when its chord or one of its two marks is set. Slot 5 with chord 0x0201 and
  // marks 3 and 0 comes out as " 5=513/3/0".
  for (int i = 0; i < kChordSlotCount; ++i)
    if (SongChords[i] || ChordMarks[i][0] || ChordMarks[i][1])
      o << " " << i << "=" << SongChords[i] << "/" << int(ChordMarks[i][0]) << "/" << int(ChordMarks[i][1]);
  // Exceptions get a loop of their own, since one can be set on a slot that has neither chord nor
  // marks and the loop above would skip it.
  for (int i = 0; i < kChordSlotCount; ++i)
    for (int k = 0; k < kChordExceptionBytes; ++k)
      if (ChordExceptions[i][k]) o << " x" << i << "." << k << "=" << int(ChordExceptions[i][k]);
  o << "\nparts";
  for (int i = 0; i < kPartMarkerCount; ++i)
    if (PartMarkers[i]) o << " " << i << "=" << int(PartMarkers[i]);
  o << "\n";
  return o.str();
}

// The first line where two dumps differ (empty when they are equal).
// The first note-on with a velocity on the track; nil when none.
EvPntr FirstSoundingNote(int track) {
  // Masking with 0xF0 accepts note-ons of any channel. Velocity zero is skipped because MIDI
  // treats such a note-on as a note-off. The result points into the song's own list, so fetch it
  // again after an edit.
  for (EvPntr e = Song.TrackEventHeads[track]; e; e = e == Song.TrackEventTails[track] ? nullptr : e->next)
    if ((e->EventType & 0xF0) == 0x90 && e->ByteC > 0) return e;
  return nullptr;
}

// Reads both dumps in step. When one ends first its line reads as empty, so the first extra line
// with text in the other is reported. Excerpts stop at 300 characters: lines that differ further
// along print alike, yet the result is non-empty and the assertion still fails.
std::string FirstDifference(const std::string& want, const std::string& got) {
  std::istringstream a(want), b(got);
  std::string x, y;
  while (true) {
    const bool more = static_cast<bool>(std::getline(a, x));
    const bool more2 = static_cast<bool>(std::getline(b, y));
    if (!more && !more2) return {};
    if (x != y) return "want: " + x.substr(0, 300) + "\n got: " + y.substr(0, 300);
  }
}

// Fixture that owns the random source, the answers given to dialogs and the tallies. The command
// rows receive it by reference, draw their options from it and set how the next dialogs are filled
// and answered.
class UndoProperty : public test::ProgramTest {
 protected:
  std::mt19937 rng;
  // Both bounds are included. Song, ranges and options all draw from this one sequence, so an
  // added, removed or reordered call shifts everything after it and changes what a given seed
  // tests.
  int Rand(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
  bool Coin() { return Rand(0, 1) == 1; }

  void SetUp() override {
    ProgramTest::SetUp();
    ASSERT_TRUE(StartUp());
    // Room for 100 levels. With a smaller limit the oldest level would be dropped once the history
    // is full, Head would stop growing, and RunSeed would take a recorded command for one that
    // added nothing.
    MainOptions.SetByte(MainOpt::UndoLevels, 100);
    // Every dialog is accepted as its remembered options fill it; boxes answer Yes.
    SetModalHook([this](QDialog* d) {
      QPointer<QDialog> guard(d);
      // The zero timer postpones the answer until the dialog's event loop is running. The dialog
      // is also the timer's context and is held by a QPointer, so one destroyed in the meantime is
      // not touched.
      QTimer::singleShot(0, d, [this, guard] {
        if (!guard) return;
        // The fill runs for message boxes as well as for the command's own dialog, which is why
        // the fills below cast to the dialog type they expect before setting anything.
        if (dialogFill) dialogFill(guard);
        // A box has to be closed with a particular button, because the command acts on which one
        // was pressed; a plain accept would not choose between Yes and No.
        if (qobject_cast<QMessageBox*>(guard.data()) || qobject_cast<TMsgBoxDlg*>(guard.data())) {
          boxes.push_back(test::BoxText(guard).toStdString());
          Press(guard, boxAnswer);
        } else {
          guard->accept();
          // A dialog that refuses its fields stays open: note why, then cancel it.
          if (guard && guard->isVisible()) {
            // The reason recorded is the latest box text seen, since a warning raised while the
            // dialog was being accepted has passed through this same hook by now.
            refused.push_back(guard->objectName().toStdString() + ": " + (boxes.empty() ? "" : boxes.back()));
            // Without the reject the modal loop would go on and the command would not return to
            // the test.
            guard->reject();
          }
        }
      });
    });
  }

  // Optional step that sets a dialog's fields before it is accepted. RunSeed clears it before each
  // command, so a fill cannot leak into the next one.
  std::function<void(QDialog*)> dialogFill;
  // Dialogs that stayed open after being accepted. RunSeed expects this to be empty once the undo
  // steps are done.
  std::vector<std::string> refused;
  std::map<std::string, int> levelsBy;  // undo levels each command added
  // Button pressed on message boxes. A row may change it for its own run; RunSeed puts Yes back
  // before the next command.
  QMessageBox::StandardButton boxAnswer = QMessageBox::Yes;

  // Builds a fresh song from the current random sequence. The history is emptied first, so levels
  // left by an earlier seed neither use up room nor remain to be undone into this song.
  void RandomSong() {
    UndoVars.UndoHistory->ClearAllUndoLevels();
    for (int s = 1; s <= kTrackSlotCount; ++s) FreeTrackEvents(s);
    ResetEventLists();
    ResetSongData();
    const int tracks = Rand(1, 6);
    for (int t = 1; t <= tracks; ++t) {
      // Track 1 gets at least one event and the others may stay empty. That keeps RunSeed's check
      // for a non-empty song true while still exercising empty tracks.
      const int n = Rand(t == 1 ? 1 : 0, 30);
      for (int i = 0; i < n; ++i) {
        const int32_t tick = Rand(0, 8 * 1920);
        // Of the nine equally likely values, 7 and 8 fall to the default, so about two events in
        // nine are notes.
        switch (Rand(0, 8)) {
          case 0: InsertEvent(t, 0xB0 | Rand(0, 15), Rand(0, 127), Rand(0, 127), tick, 0, false); break;
          case 1: InsertEvent(t, 0xC0 | Rand(0, 15), Rand(0, 127), 0, tick, 0, false); break;
          case 2: InsertEvent(t, 0xE0 | Rand(0, 15), Rand(0, 127), Rand(0, 127), tick, 0, false); break;
          case 3: InsertEvent(t, 0xD0 | Rand(0, 15), Rand(0, 127), 0, tick, 0, false); break;
          case 4: InsertEvent(t, 0xA0 | Rand(0, 15), Rand(0, 127), Rand(0, 127), tick, 0, false); break;
          case 5: {
            EvPntr e = InsertEvent(t, kTextEventType, 0, 0, tick, 0, false);
            std::string text = "text" + std::to_string(Rand(0, 999));
            // The pool number goes straight into Dur, the field SongDump resolves back to text.
            e->Dur = AddPoolText(text);
            break;
          }
          case 6: {
            static uint8_t block[8] = {2, 0, 0, 0, 0xF0, 0xF7};
            EvPntr e = InsertEvent(t, kSysexEventType, 0, 0, tick, 0, false);
            SetEventPayload(e, block);
            break;
          }
          default:
            // Velocity and length start at 1, so these events count as sounding notes for
            // FirstSoundingNote and have a real duration.
            InsertEvent(t, 0x90 | Rand(0, 15), Rand(20, 100), Rand(1, 127), tick, Rand(1, 960), false);
        }
      }
      TrackNames[t] = "Track " + std::to_string(Rand(0, 99));
      Song.TrackVars->Channel[t] = Rand(0, 16);
      Song.TrackVars->Patch[t] = static_cast<int8_t>(Rand(-1, 127));
      Song.TrackVars->PlayState[t] = Rand(1, 2);
      Song.MixerTable.Volume[t] = Rand(0, 127);
      Song.MixerTable.Pan[t] = Rand(0, 127);
    }
    // Event counts and the end tick are part of the dump. They are brought up to date before the
    // first dump, so a command that merely recomputes them does not appear to have changed the
    // song.
    RecountAllTrackEvents();
    UpdateSongEnd();
    for (int i = Rand(0, 3); i > 0; --i) InsertTempo(Rand(1, 8 * 1920), false, Rand(40, 200));
    if (Coin()) InsertMeter(Rand(2, 6), Rand(2, 7), Coin() ? 4 : 8, false);
    for (int i = Rand(0, 3); i > 0; --i) AddMarker(Rand(0, 8 * 1920), "M" + std::to_string(i));
    // The same slot can be drawn twice: the later chord and mark replace the earlier ones, while
    // exception flags from both draws stay.
    for (int i = Rand(0, 10); i > 0; --i) {
      const int slot = Rand(0, 64);
      // Root draw in the high byte, second draw in the low byte: 2 and 1 give 0x0201, which is
      // 513.
      SongChords[slot] = static_cast<uint16_t>((Rand(2, 20) << 8) | Rand(1, 17));
      ChordMarks[slot][0] = Rand(0, 3);
      ChordExceptions[slot][Rand(0, 4)] = 1;
    }
    // The loop above writes the chord arrays directly, so the last used slot has to be worked out
    // afterwards.
    UpdateLastChordSlot();
    for (int i = Rand(0, 3); i > 0; --i) PartMarkers[Rand(1, 8)] = Rand(1, 2);
    SongKeySig = 0;
  }

  // ThruValue is never below FromValue but may equal it, and it can reach 17280, past the last
  // possible event at 15360. Tracks 1 to 6 are each selected with a chance of one in four, so
  // commands also meet empty ranges, empty tracks and no selection at all.
  void RandomRangeAndTracks() {
    FromValue = Rand(0, 6 * 1920);
    ThruValue = FromValue + Rand(0, 3 * 1920);
    Song.TrackVars->CurrentTrack = Rand(1, 6);
    for (int t = 1; t <= kSongTrackCount; ++t) Song.TrackVars->Selected[t] = t <= 6 && Rand(0, 3) == 0;
    Song.TimeVars->CurrentTick.store(Rand(0, 8 * 1920));
  }

  // One row of the command table. The name serves as lookup key for single-command runs, as key of
  // levelsBy and as label in failures, so it has to be unique.
  struct TCommand {
    const char* name;
    std::function<void(UndoProperty&)> run;
  };
  // Built once on first use; references to its rows stay valid for the whole run. RunSeed draws an
  // index over the table's size, so adding or moving a row changes which commands an existing seed
  // picks.
  static const std::vector<TCommand>& Commands() {
    static const std::vector<TCommand> list = {
        {"cut",
         [](UndoProperty& p) {
           ClipOpts.CutGapMode = static_cast<uint8_t>(p.Rand(1, 2));
           CutEvents = p.Rand(0, 3) > 0;
           CutTempo = p.Coin();
           CutChords = p.Coin();
           CutPartMarkers = p.Coin();
           RunCutCommand();
         }},
        {"copy and paste",
         [](UndoProperty& p) {
           CopyEvents = true;
           CopyTempo = p.Coin();
           CopyChords = p.Coin();
           CopyUseFilter = false;
           // Copy and paste share one row and thus one allowance of a single level, so the copy
           // must not open a level of its own.
           CopySongRange(p.Coin());
           ClipOpts.PasteMode = static_cast<uint8_t>(p.Rand(1, 4));
           ClipOpts.PasteRepetitions = p.Rand(1, 4);
           PasteTempo = p.Coin();
           PasteChords = p.Coin();
           PasteSongRange(p.Rand(0, 3) == 0);
         }},
        {"slide",
         [](UndoProperty& p) {
           ClipOpts.SlideAmount = p.Rand(-600, 600);
           ClipOpts.SlideUnits = static_cast<uint8_t>(p.Rand(0, 1));
           ClipOpts.SlideUseFilter = false;
           SlideRange();
         }},
        {"erase", [](UndoProperty& p) { EraseSelectedTracks(p.Coin()); }},
        {"delete chords", [](UndoProperty&) { RunDeleteChordsDialog(); }},
        {"align to click track",
         [](UndoProperty& p) {
           // A track of the random song as click track: its odd notes raise the
           // warnings, which are answered OK, so the song really is aligned.
           const int track = p.Rand(1, 6);
           const int mode = p.Rand(0, 1);
           p.boxAnswer = QMessageBox::Ok;
           // Track and mode are captured by value because the fill stays stored in the fixture
           // after this row has returned.
           p.dialogFill = [track, mode](QDialog* d) {
             if (auto* a = qobject_cast<TALIGNTOCLICKTRACK*>(d)) {
               a->MemoID102->setText(QString::number(track));
               a->ComboBox1->setCurrentIndex(mode);
             }
           };
           RunAlignToClickTrackDialog();
         }},
        {"remove selected tracks",
         [](UndoProperty& p) {
           // Several selected tracks go under one undo level (one alone has none).
           Song.TrackVars->Selected[p.Rand(1, 3)] = true;
           // One pick from 1 to 3 and one from 4 to 6 are two different tracks, so at least two
           // are selected even if the random selection was empty.
           Song.TrackVars->Selected[p.Rand(4, 6)] = true;
           p.boxAnswer = QMessageBox::Ok;
           // This goes through the menu action itself. Were the action not found, nothing would
           // happen here, and the check that each command adds a level would fail.
           if (QAction* a = p.form->findChild<QAction*>(QStringLiteral("MenuRemoveTrack"))) a->trigger();
         }},
        {"key signature",
         [](UndoProperty& p) {
           // Without events a new key is only a setting: there is nothing to undo.
           if (TotalEventCount <= 0) return;
           // A key with another tonic (an enharmonic change only renames the key).
           int key = 0;
           // The index 0 to 14 stands for keys -7 to 7. With the song in key 0, index 7 is drawn
           // again because it is the same key, while index 9 means key 2.
           do key = p.Rand(0, 14);
           while (KeyTonicPitchClass(key - 7) == KeyTonicPitchClass(SongKeySig));
           KeyChangeOpts.KeyChangeTransposeMode = 1;
           // Both answers are tried, and either way the result has to undo exactly.
           p.boxAnswer = p.Coin() ? QMessageBox::Yes : QMessageBox::No;
           p.dialogFill = [key](QDialog* d) {
             if (auto* k = qobject_cast<TKEY*>(d)) {
               k->ComboBoxID105->setCurrentIndex(key);
               k->RadioButton2->setChecked(true);
             }
           };
           RunKeySignatureDialog();
         }},
        {"quantize",
         [](UndoProperty& p) {
           TransformOpts.QuantizePercentage = static_cast<int8_t>(p.Rand(1, 100));
           TransformOpts.QuantizeResolution = static_cast<uint16_t>(p.Rand(0, 9));
           // Start times stay on while durations are random, so at least one of the two is
           // quantized.
           TransformOpts.QuantizeStartTimes = true;
           TransformOpts.QuantizeDurations = p.Coin();
           TransformOpts.QuantizeUseDataFilter = p.Coin();
           RunQuantizeCommand();
         }},
        {"transpose",
         [](UndoProperty& p) {
           TransformOpts.TransposeValue = static_cast<int8_t>(p.Rand(-24, 24));
           TransformOpts.TransposeUseDataFilter = p.Coin();
           RunTransposeCommand();
         }},
        {"change velocities",
         [](UndoProperty& p) {
           TransformOpts.ChangeVelPercentage = static_cast<uint8_t>(p.Rand(1, 200));
           TransformOpts.ChangeVelUseDataFilter = p.Coin();
           RunChangeVelocitiesCommand();
         }},
        {"length",
         [](UndoProperty& p) {
           TransformOpts.LengthPercentage = p.Rand(25, 400);
           TransformOpts.LengthStartTimes = p.Coin();
           // Durations stay on for the same purpose: with start times off as well, the command
           // would have nothing to scale.
           TransformOpts.LengthDurations = true;
           TransformOpts.LengthUseDataFilter = p.Coin();
           RunLengthCommand();
         }},
        {"notation window note edits",
         [](UndoProperty& p) {
           // The window is destroyed when the row returns, before RunSeed dumps the edited song.
           // If none could be created the row does nothing, which counts as a command without a
           // level.
           std::unique_ptr<TStaffWindow> w(TStaffWindow::Create(1));
           if (!w) return;
           // May be null when track 1 has no sounding note; moving and deleting are then skipped,
           // inserting is not.
           EvPntr note = FirstSoundingNote(1);
           switch (p.Rand(0, 2)) {
             case 0: w->InsertNoteAt(p.Rand(0, 8 * 1920), p.Rand(30, 90), static_cast<uint8_t>(p.Rand(1, 16)), static_cast<uint8_t>(p.Rand(1, 4))); break;
             case 1: if (note) w->MoveNoteEvent(note, p.Rand(0, 8 * 1920), p.Rand(30, 90)); break;
             default: if (note) w->DeleteNoteEvent(note); break;
           }
         }},
        {"staff edits of the drawing layer",
         [](UndoProperty& p) {
           std::unique_ptr<TStaffWindow> w(TStaffWindow::Create(1));
           if (!w) return;
           EvPntr note = FirstSoundingNote(1);
           // Inserts on half of the draws, and also whenever there is no note to delete.
           if (p.Rand(0, 1) == 0 || !note) {
             // Every duration, the automatic one and the shortest with their beat resolution included.
             w->CurrentDurType = static_cast<uint8_t>(p.Rand(0, 8));
             w->CurrentClef = static_cast<uint8_t>(p.Rand(0, 1));
             w->InsertEvent(p.Rand(0, 8 * 1920), static_cast<uint8_t>(p.Rand(30, 90)),
                            static_cast<uint8_t>(p.Rand(1, 16)), static_cast<uint8_t>(p.Rand(1, 4)), false);
           } else {
             w->DeleteEvent(note, true);
           }
           }},
        {"notation symbols: boxed section letters put and removed",
         [](UndoProperty& p) {
           std::unique_ptr<TStaffWindow> w(TStaffWindow::Create(1));
           if (!w) return;
           w->RightClickTime = p.Rand(0, 8 * 1920);
           // One draw in four gives 27 and the rest spread over 1 to 26; a flat draw would give 27
           // only once in 27 tries.
           w->BoxedLetterInsertionVal = static_cast<uint8_t>(p.Rand(0, 3) == 0 ? 27 : p.Rand(1, 26));
           w->InsertDynamics(10, p.Rand(0, 300));
         }},
        {"fill track with drum grid",
         [](UndoProperty& p) {
           // A grid with a note on every other step of three rows, in a file of its own.
           static const std::string grid = [] {
             TDrumGridImage image;
             std::memset(image.Cells, 0xFF, sizeof image.Cells);
             // Rows 15 and 17 take the even steps and row 16 the odd ones; the remaining cells
             // keep 0xFF. Writing to c + 1 stays inside the row as long as kDrumSteps is even.
             for (int c = 0; c < kDrumSteps; c += 2) image.Cells[15][c] = image.Cells[16][c + 1] = image.Cells[17][c] = 90;
             const std::string path = test::MakeTempDir("undo_dg") + "pattern.DG";
             test::WriteFileBytes(path, DrumGridBytes(image));
             return path;
           }();
           CurrentDrumPattern = grid;
           const int from = p.Rand(1, 6);
           FillTrackWithDrumPattern(p.Rand(1, 6), from, from + p.Rand(0, 3));
         }},
        {"split drums", [](UndoProperty& p) {
           DrumSplitVars.SplitAutoMode = p.Coin();
           // These settings are global and outlive a command, so the leftovers of an earlier split
           // are wiped before new ones are drawn.
           std::memset(DrumSplitVars.SplitNoteSets, 0, sizeof DrumSplitVars.SplitNoteSets);
           std::memset(DrumSplitVars.SplitHardTracks, 0, sizeof DrumSplitVars.SplitHardTracks);
           for (int r = 0; r < 3; ++r)
             for (int n = 0; n < 128; ++n) DrumSplitVars.SplitNoteSets[r][n] = p.Rand(0, 40) == 0;
           // The searches start from 6, 7 and 8, beyond the tracks RandomSong fills.
           for (int r = 0; r < 3; ++r) DrumSplitVars.SplitAutoTracks[r] = static_cast<uint8_t>(NextEmptyTrackAfter(6 + r));
           DrumSplitVars.SplitWriteEmpty = p.Coin();
           BuildSplitMapFromRows();
           SplitWithUndo();
         }},
    };
    return list;
  }

  // Runs count random commands (or only the one named) on a random song;
  // failures name the seed.
  void RunSeed(uint32_t seed, int count, const std::string& only = {}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // Seeding comes before the song is built, so the song and the commands that follow both depend
    // on the seed alone.
    rng.seed(seed);
    RandomSong();
    ASSERT_GT(TotalEventCount, 0);
    // songs[0] is the untouched song and songs[i] the song after level i, made by names[i - 1].
    // Commands that add no level enter neither list, which keeps the indexes in step with the
    // history.
    std::vector<std::string> songs = {SongDump()};
    std::vector<std::string> names;
    // The count is of commands run, not levels, so those that add none use up a turn. The loop
    // also stops at a full history, where Head could no longer show that a level was added.
    for (int i = 0; i < count && UndoVars.UndoHistory->Head < kMaxUndoLevels; ++i) {
      // A given name must match a row exactly, since the search result is used without a check. No
      // index is drawn in that case, so the same seed continues differently than in a mixed run.
      const auto& c = only.empty() ? Commands()[static_cast<size_t>(Rand(0, static_cast<int>(Commands().size()) - 1))]
                                   : *std::find_if(Commands().begin(), Commands().end(),
                                                   [&](const TCommand& k) { return k.name == only; });
      RandomRangeAndTracks();
      dialogFill = nullptr;
      boxAnswer = QMessageBox::Yes;
      const std::string before = SongDump();
      const int head = UndoVars.UndoHistory->Head;
      c.run(*this);
      Pump();
      const int added = UndoVars.UndoHistory->Head - head;
      ASSERT_TRUE(added == 0 || added == 1) << c.name << " added " << added << " levels";
      const std::string after = SongDump();
      if (added == 0) {
        ASSERT_EQ(FirstDifference(before, after), "") << c.name << " changed the song without an undo level";
      } else {
        songs.push_back(after);
        names.push_back(c.name);
        ++levelsBy[c.name];
      }
    }
    // Goes from newest to oldest. After three levels the first undo must give songs[2], the last
    // one songs[0].
    for (size_t i = songs.size() - 1; i > 0; --i) {
      ASSERT_TRUE(UndoVars.UndoHistory->GetUndo());
      ASSERT_EQ(FirstDifference(songs[i - 1], SongDump()), "") << "undo of " << names[i - 1] << " (step " << i << ")";
    }
    // Every dialog takes the values it shows itself.
    EXPECT_TRUE(refused.empty()) << refused.front();
    // Emptied so that the next seed in the same test does not report these dialogs again.
    refused.clear();
    // The history now stands before the first level, so redo number i must give songs[i].
    for (size_t i = 1; i < songs.size(); ++i) {
      ASSERT_TRUE(UndoVars.UndoHistory->GetRedo());
      ASSERT_EQ(FirstDifference(songs[i], SongDump()), "") << "redo of " << names[i - 1] << " (step " << i << ")";
    }
  }
};

TEST_F(UndoProperty, RandomCommandsUndoAndRedoExactly) {
  const char* env = std::getenv("VXW_UNDO_SEEDS");
  // Text that is not a number counts as 0. The mixed runs are then skipped and just the
  // single-command runs below remain.
  const int seeds = env ? std::atoi(env) : 12;
  // Fixed seeds, so a failure repeats; VXW_UNDO_BASE explores other songs.
  const char* baseEnv = std::getenv("VXW_UNDO_BASE");
  const uint32_t base = baseEnv ? static_cast<uint32_t>(std::strtoul(baseEnv, nullptr, 10)) : 1000u;
  // A failed ASSERT leaves RunSeed but not this test, so the loops check for it themselves.
  for (int i = 0; i < seeds && !HasFatalFailure(); ++i) RunSeed(base + static_cast<uint32_t>(i), 12);
  // Every command takes part (a command that never opens a level proves
  // nothing): one the random draw left out runs alone on further songs.
  for (const auto& c : Commands()) {
    // Up to 40 songs with three tries each, ending as soon as the command has added a level.
    // Looking up a name not yet counted creates it with zero.
    for (uint32_t seed = 1; seed <= 40 && levelsBy[c.name] == 0 && !HasFatalFailure(); ++seed) RunSeed(seed, 3, c.name);
    EXPECT_GT(levelsBy[c.name], 0) << c.name;
  }
}

// Runs 100 commands on one song; the levels may be fewer, since some commands add none.
TEST_F(UndoProperty, OneHundredLevels) { RunSeed(20261213u, 100); }

// Sequences that once failed, kept as cases.
TEST_F(UndoProperty, KeptSeeds) {
  for (uint32_t seed : {3u, 20261213u}) RunSeed(seed, 12);
}

}  // namespace
}  // namespace vx

// The program as a user meets it: the program's own install routine and
// start-up, offscreen, driven only through the main window's menus. Files
// are chosen in the file dialogs and questions answered in their boxes.
#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QRadioButton>
#include <QRegularExpression>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include "song/song_chords.h"
#include "chords/ui/copy_chords_dialog.h"
#include "editing/data_filter.h"
#include "editing/ui/data_filter_dialog.h"
#include "song/event_list.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "editing/meter_edits.h"
#include "song/meter_map.h"
#include "settings/song_settings.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "core/song_texts.h"
#include "song/tempo_map.h"
#include "core/ui/alerter_form.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/progress_forms.h"
#include "settings/settings_hooks.h"
#include "mainwindow/reset_song.h"
#include "settings/main_options.h"
#include "settings/program_start.h"
#include "songfiles/save_song.h"
#include "songfiles/seq_writer.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/mainwindow/smf_bytes.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/test_home.h"
#include "song/marker_list.h"
#include "views/tracks/ui/arranger_window.h"
#include "views/tracks/ui/inst_image_popup_menu.h"

namespace vx {
namespace {

using TEvent = std::tuple<int, int32_t, int, int, int, int>;  // slot, tick, type, B, C, duration

// Every event of the song's tracks and the tempo map.
struct TSongState {
  std::vector<TEvent> Events;
  std::vector<std::pair<int32_t, double>> Tempos;
  bool operator==(const TSongState&) const = default;
};

TSongState SongState() {
  TSongState s;
  for (int t = 1; t <= kTrackSlotCount; ++t)
    for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
      s.Events.emplace_back(t, e->TimeStamp, e->EventType, e->ByteB, e->ByteC, e->EventType == 127 ? 0 : e->Dur);
  for (TempoRec* r = TempoHead; r; r = r == TempoTail ? nullptr : r->next) s.Tempos.emplace_back(r->Time, r->Tempo);
  return s;
}

// What Undo must give back besides the events.
struct TSongExtras {
  std::vector<uint8_t> Mixer;
  std::vector<uint16_t> Chords;
  std::vector<std::string> Names;
  std::vector<std::pair<int32_t, std::string>> Markers;
  bool operator==(const TSongExtras&) const = default;
};

TSongExtras SongExtras() {
  TSongExtras x;
  const auto* m = reinterpret_cast<const uint8_t*>(&Song.MixerTable);
  x.Mixer.assign(m, m + sizeof Song.MixerTable);
  x.Chords.assign(SongChords, SongChords + 64);
  x.Names.assign(std::begin(TrackNames), std::end(TrackNames));
  for (int32_t i = 0; i < MarkerList.Count; ++i) x.Markers.emplace_back(MarkerList.Markers[i].Tick, MarkerList.Markers[i].Name);
  return x;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

int NoteCount() {
  int n = 0;
  for (const auto& e : SongState().Events)
    if ((std::get<2>(e) & 0xF0) == 0x90) ++n;
  return n;
}

class ProgramEndToEnd : public test::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    dir = test::MakeTempDir("program_e2e");
    midi = dir + "song.mid";
    const auto bytes = test::SmfTestFile();
    test::WriteFileBytes(midi, std::string(bytes.begin(), bytes.end()));
  }

  void Trigger(QAction* a) {
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  void Open(const std::string& path) {
    AnswerFile(path);
    Trigger(form->MenuOpen);
  }

  // The four dialogs of Replace: every note of the current track between
  // From and Thru gets the velocity.
  void ScriptReplaceVelocities(const char* velocity) {
    auto choose = [](QDialog* d) {
      d->findChild<QRadioButton*>("Note")->click();
      qobject_cast<QAbstractButton*>(FindComponentByTag(d, 1))->click();
    };
    auto enter = [velocity](QDialog* d) {
      if (velocity) {
        qobject_cast<QLineEdit*>(FindComponentByTag(d, 203))->setText(velocity);
        qobject_cast<QLineEdit*>(FindComponentByTag(d, 204))->setText(velocity);
      }
      qobject_cast<QAbstractButton*>(FindComponentByTag(d, 1))->click();
    };
    answers.push_back(choose);
    answers.push_back([](QDialog* d) {
      // The search values stay as offered: every note.
      qobject_cast<QAbstractButton*>(FindComponentByTag(d, 1))->click();
    });
    answers.push_back(choose);
    answers.push_back(enter);
  }

  std::string dir, midi;
};

TEST_F(ProgramEndToEnd, OpenAMidiFileSaveItAsASongFileAndReopenIt) {
  ASSERT_TRUE(StartUp());
  Open(midi);
  EXPECT_EQ(form->SongFileName(), midi);
  const TSongState opened = SongState();
  ASSERT_EQ(NoteCount(), 4);

  const std::string seq = dir + "song.SEQ";
  AnswerFile(seq);
  Trigger(form->MenuSaveAs);
  EXPECT_TRUE(std::filesystem::exists(seq));
  EXPECT_EQ(form->SongFileName(), seq);
  EXPECT_FALSE(Song.SongModified);

  Trigger(form->MenuNew);
  EXPECT_EQ(NoteCount(), 0);
  Open(seq);
  EXPECT_EQ(SongState(), opened);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(ProgramEndToEnd, ReplaceThenUndoGivesBackItsEventsAndTheMixerAndRedoTheEdit) {
  ASSERT_TRUE(StartUp());
  Open(midi);
  // A song with mixer settings, chords and track names.
  Song.MixerTable.Volume[1] = 90;
  Song.MixerTable.Pan[1] = 20;
  SongChords[4] = 0x0101;
  UpdateLastChordSlot();
  TrackNames[1] = "Bass";
  MarkerList.Count = 1;
  MarkerList.Markers[0] = {480, "Verse"};
  const TSongState before = SongState();
  const TSongExtras extrasBefore = SongExtras();
  EXPECT_FALSE(form->MenuUndo->isEnabled());

  ScriptReplaceVelocities("64");
  Trigger(form->MenuReplace);
  ASSERT_TRUE(answers.empty()) << "the Replace dialogs did not all open";
  const TSongState edited = SongState();
  ASSERT_NE(edited, before);
  for (const auto& e : edited.Events)
    if ((std::get<2>(e) & 0xF0) == 0x90 && std::get<4>(e) != 0) EXPECT_EQ(std::get<4>(e), 64);
  EXPECT_TRUE(Song.SongModified);
  EXPECT_TRUE(form->MenuUndo->isEnabled());
  EXPECT_EQ(form->MenuUndo->text().toStdString(), "&Undo (Replace)");
  EXPECT_FALSE(form->MenuRedo->isEnabled());

  // Later changes without undo levels of their own: the mixer table goes
  // back with every level; chords, track names and markers only with the
  // levels of the commands that change them, which Replace does not, so
  // they stay as changed since.
  Song.MixerTable.Volume[1] = 30;
  SongChords[4] = 0x0202;
  TrackNames[1] = "Lead";
  MarkerList.Markers[0].Tick = 960;
  const TSongExtras extrasEdited = SongExtras();

  Trigger(form->MenuUndo);
  EXPECT_EQ(SongState(), before);
  TSongExtras extrasUndone = extrasEdited;
  extrasUndone.Mixer = extrasBefore.Mixer;
  EXPECT_TRUE(SongExtras().Mixer == extrasBefore.Mixer) << "the mixer table differs after Undo";
  EXPECT_TRUE(SongExtras() == extrasUndone) << "chords, track names or markers changed after the Replace went back with it";
  EXPECT_FALSE(form->MenuUndo->isEnabled());
  EXPECT_TRUE(form->MenuRedo->isEnabled());
  EXPECT_EQ(form->MenuRedo->text().toStdString(), "&Redo (Replace)");

  Trigger(form->MenuRedo);
  EXPECT_EQ(SongState(), edited);
  EXPECT_TRUE(SongExtras() == extrasEdited);
  EXPECT_TRUE(form->MenuUndo->isEnabled());
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// File > Import adds the file to the song as one undoable step: Undo takes
// the imported MIDI notes or audio track away again and leaves the song as
// it was before the import, its file name included.
TEST_F(ProgramEndToEnd, FileImportIsUndoneByUndo) {
  const std::string wav = dir + "take.wav";
  test::WriteFileBytes(wav, test::MakeWav(1, 44100, 16, std::string(44100 * 2, '\x10')));
  for (const std::string& imported : {midi, wav}) {
    SCOPED_TRACE(imported);
    ASSERT_TRUE(StartUp());
    Open(midi);
    const TSongState before = SongState();
    const int32_t lastUsed = Song.TrackVars->LastUsedTrack;
    EXPECT_FALSE(form->MenuUndo->isEnabled());

    AnswerFile(imported);
    Trigger(form->MenuImport);
    ASSERT_NE(SongState(), before) << "nothing was imported";
    EXPECT_EQ(form->SongFileName(), midi) << "an import keeps the song's name";
    ASSERT_TRUE(form->MenuUndo->isEnabled());
    EXPECT_NE(form->MenuUndo->text().toStdString().find(PS(1824)), std::string::npos) << form->MenuUndo->text().toStdString();

    Trigger(form->MenuUndo);
    EXPECT_EQ(SongState(), before);
    EXPECT_EQ(Song.TrackVars->LastUsedTrack, lastUsed);
    EXPECT_EQ(form->SongFileName(), midi);
    EXPECT_TRUE(form->MenuRedo->isEnabled());
    EXPECT_TRUE(unexpected.empty()) << unexpected.front();
    form.reset();
    ResetMainWindowState();
    answers.clear();
    std::filesystem::remove(RecoverySongPath());
  }
}

// The status bar shows the free space of the temporary folder's disk in GB
// and percent, with a gauge of the percent.
TEST_F(ProgramEndToEnd, TheStatusBarShowsTheFreeDiskSpace) {
  ASSERT_TRUE(StartUp());
  auto* label = form->findChild<QLabel*>("DiskMegsLabel");
  auto* gauge = form->findChild<QProgressBar*>("DiskSpaceGauge");
  ASSERT_NE(label, nullptr);
  ASSERT_NE(gauge, nullptr);
  ASSERT_TRUE(WaitFor([&] { return !label->text().isEmpty(); }));
  EXPECT_TRUE(label->isVisible());
  const QRegularExpression shape("^(\\d+)(\\.\\d)? " + QRegularExpression::escape(QString::fromStdString(PS(2144))) +
                                 " \\((\\d+)%\\)$");
  const QRegularExpressionMatch m = shape.match(label->text());
  ASSERT_TRUE(m.hasMatch()) << label->text().toStdString();
  const std::filesystem::space_info info = std::filesystem::space(TempFolderPath());
  const double gb = static_cast<double>(info.available) / 1048576.0 / 1024.0;
  EXPECT_NEAR(label->text().section(' ', 0, 0).toDouble(), gb, 1.0);
  EXPECT_EQ(gauge->value(), m.captured(3).toInt());
  EXPECT_NEAR(m.captured(3).toInt(), 100.0 * static_cast<double>(info.available) / static_cast<double>(info.capacity), 1.5);
  // The free part is drawn in teal.
  if (gauge->value() > 10) {
    QImage shown(gauge->size(), QImage::Format_RGB32);
    gauge->render(&shown);
    const QColor c = shown.pixelColor(gauge->width() * gauge->value() / 200, gauge->height() / 2);
    EXPECT_TRUE(c.red() < 0x40 && c.green() > 0xA0 && c.blue() > 0xA0) << c.name().toStdString();
  }
}

// The instrument pop-up of tracks 1-7 offers ten favourite programs named by
// the track's patch names; one sets the track's program (track 2's are all
// "none"); tracks above 7 have none.
TEST_F(ProgramEndToEnd, FavoritePatchesSetTheProgramOfAnAccompanimentTrack) {
  ASSERT_TRUE(StartUp());
  Open(midi);
  TArrangerWindow* tracks = TArrangerWindow::Instance;
  ASSERT_NE(tracks, nullptr);
  TInstImagePopupMenuFrame* frame = tracks->InstImageFrame;
  const struct {
    int track, tag, program;
  } cases[] = {{1, 1, 32}, {1, 10, 67}, {5, 9, 88}, {2, 3, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.track);
    Song.TrackVars->TrackType[c.track] = 1;
    frame->PopupTrackingNumber = c.track;
    emit frame->InstImagePopupMenu->aboutToShow();
    ASSERT_TRUE(frame->FavoritePatchesItem->menuAction()->isVisible());
    QAction* item = frame->FavoritePatchItems[static_cast<size_t>(c.tag - 1)];
    EXPECT_FALSE(item->text().isEmpty());
    item->trigger();
    EXPECT_EQ(Song.TrackVars->Patch[c.track], c.program);
  }
  frame->PopupTrackingNumber = 8;
  emit frame->InstImagePopupMenu->aboutToShow();
  EXPECT_FALSE(frame->FavoritePatchesItem->menuAction()->isVisible());
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// New, Open and Exit with a modified song ask "save changes?"; Yes saves the
// song to its file and the command goes on, Cancel stops it.
TEST_F(ProgramEndToEnd, NewOpenAndExitWithAModifiedSongAskAndYesSaves) {
  enum TCommand { New, OpenFile, Exit };
  const struct {
    const char* what;
    TCommand command;
    QMessageBox::StandardButton answer;
  } cases[] = {{"New, Yes", New, QMessageBox::Yes},     {"Open, Yes", OpenFile, QMessageBox::Yes},
               {"Exit, Yes", Exit, QMessageBox::Yes},   {"New, Cancel", New, QMessageBox::Cancel},
               {"Exit, Cancel", Exit, QMessageBox::Cancel}};
  const std::string seq = dir + "kept.SEQ";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(seq);
    ASSERT_TRUE(StartUp());
    Open(midi);
    AnswerFile(seq);
    Trigger(form->MenuSaveAs);
    const TSongState saved = SongState();
    ScriptReplaceVelocities("50");
    Trigger(form->MenuReplace);
    const TSongState edited = SongState();
    ASSERT_TRUE(Song.SongModified);

    const std::string before = ReadText(seq);
    const std::string backups = BackupFolderFor(seq);
    const size_t backupsBefore = FindSongBackups(backups, "kept").size();
    boxes.clear();
    AnswerBox(c.answer);
    if (c.command == New) Trigger(form->MenuNew);
    if (c.command == OpenFile) {
      AnswerFile(midi);
      Trigger(form->MenuOpen);
    }
    if (c.command == Exit) Trigger(form->MenuExit);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0], PS(753));
    const bool yes = c.answer == QMessageBox::Yes;
    const auto kept = FindSongBackups(backups, "kept");
    ASSERT_EQ(kept.size(), backupsBefore + (yes ? 1 : 0));
    if (yes) {
      const std::string newest = "kept_" + std::to_string(HighestBackupNumber(kept, "kept")) + ".BKS";
      EXPECT_EQ(ReadText(backups + newest), before) << "the backup holds the version the save replaced";
    }
    EXPECT_EQ(form->isVisible(), c.command != Exit || !yes) << "Exit closes after the save, Cancel keeps it open";
    if (!yes) {
      EXPECT_EQ(SongState(), edited) << "Cancel keeps the song";
      EXPECT_TRUE(Song.SongModified);
      answers.clear();
    } else if (c.command != Exit) {
      EXPECT_NE(SongState(), edited) << "the command went on after the save";
      EXPECT_FALSE(Song.SongModified);
    }
    form.reset();
    ResetMainWindowState();

    // A new run reads what the file holds.
    ASSERT_TRUE(StartUp());
    Open(seq);
    EXPECT_EQ(SongState(), yes ? edited : saved);
    EXPECT_TRUE(unexpected.empty()) << unexpected.front();
    form.reset();
    ResetMainWindowState();
    answers.clear();
  }
}

// Writes a song file of one note at the tick and one chord, before the
// program starts (the test's own fixture, made with the song writer).
void WriteChordSong(const std::string& path, int32_t tick, int chordSlot, uint16_t chord) {
  ASSERT_TRUE(AllocateSharedRecords());
  ASSERT_TRUE(InitTempoMap());
  ASSERT_TRUE(InitMeterMap());
  for (int t = 1; t <= kTrackSlotCount; ++t) FreeTrackEvents(t);
  ResetSongData();
  InitMixerTable();
  InsertEvent(1, 0x90, 60, 100, tick, 100, false);
  RecountMidiTracks();
  SongChords[chordSlot] = chord;
  UpdateLastChordSlot();
  ASSERT_TRUE(SaveSEQFile(path, false));
  for (int t = 1; t <= kTrackSlotCount; ++t) FreeTrackEvents(t);
  ResetSongData();
}

// Importing a file with chords into a song with chords asks whether its
// chords replace the song's; Yes takes them, No keeps the song's. The
// file's events come in either way.
TEST_F(ProgramEndToEnd, ImportOfCollidingChordsAsksAndEachAnswerDoesWhatItSays) {
  const std::string current = dir + "current.SEQ", other = dir + "other.SEQ";
  WriteChordSong(current, 0, 4, 0x0101);
  WriteChordSong(other, 960, 8, 0x0202);
  const struct {
    QMessageBox::StandardButton answer;
    uint16_t slot4, slot8;
  } cases[] = {{QMessageBox::Yes, 0, 0x0202}, {QMessageBox::No, 0x0101, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer == QMessageBox::Yes ? "Yes" : "No");
    ASSERT_TRUE(StartUp());
    Open(current);
    ASSERT_EQ(SongChords[4], 0x0101);
    boxes.clear();
    AnswerFile(other);
    AnswerBox(c.answer);
    Trigger(form->MenuImport);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], PS(4114));
    EXPECT_EQ(SongChords[4], c.slot4);
    EXPECT_EQ(SongChords[8], c.slot8);
    EXPECT_EQ(NoteCount(), 2) << "the file's note is imported";
    EXPECT_TRUE(unexpected.empty()) << unexpected.front();
    form.reset();
    ResetMainWindowState();
    std::filesystem::remove(RecoverySongPath());  // the import left one
  }
}

// A notice shown while the program runs is in the message log after exit.
TEST_F(ProgramEndToEnd, AFlashMessageIsInTheMessageLogAfterExit) {
  // A kind of file this version does not open is told in a flash message.
  const std::string xml = dir + "take.kxm";
  test::WriteFileBytes(xml, "accompaniment");
  std::remove(FlashMessageLogPath().c_str());
  ASSERT_TRUE(StartUp());
  Open(xml);
  // The notice is shown in the alert pop-up.
  bool shown = false;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* alert = qobject_cast<TAlerterForm*>(w); alert && alert->isVisible())
      shown |= (alert->AlerterLabel1->text() + alert->AlerterLabel2->text()).contains("take.kxm");
  EXPECT_TRUE(shown);
  Trigger(form->MenuExit);
  form.reset();
  const std::string log = ReadText(FlashMessageLogPath());
  EXPECT_NE(log.find("take.kxm"), std::string::npos) << log;
  EXPECT_NE(log.find("New Session started"), std::string::npos);
}

// The notice of a compile that runs while the program is up (the drum-map
// compile, the patch-name compile) is the message window: the main window
// takes no command until the notice is taken down.
TEST_F(ProgramEndToEnd, AWorkNoticeKeepsTheMainWindowDisabledWhileItShows) {
  ASSERT_TRUE(StartUp());
  const auto notice = [] {
    TMESSAGE* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* m = qobject_cast<TMESSAGE*>(w); m && m->isVisible()) found = m;
    return found;
  };
  ASSERT_NE(SettingsHooks.ShowModelessMessage, nullptr);
  SettingsHooks.ShowModelessMessage(PS(791));
  TMESSAGE* shown = notice();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->Text->text().toStdString(), PS(791));
  EXPECT_FALSE(form->isEnabled());
  SettingsHooks.HideModelessMessage();
  EXPECT_EQ(notice(), nullptr);
  EXPECT_TRUE(form->isEnabled());
}

// The mixer table starts at its defaults, is saved with the song and comes
// back when a new run of the program opens the file.
TEST_F(ProgramEndToEnd, ASavedSongReopenedHasItsMixerVolumes) {
  ASSERT_TRUE(StartUp());
  Open(midi);
  EXPECT_EQ(Song.MixerTable.Volume[1], 100);
  EXPECT_EQ(Song.MixerTable.Pan[1], 64);
  Song.MixerTable.Volume[1] = 77;
  Song.MixerTable.Pan[1] = 30;
  const std::string seq = dir + "mix.SEQ";
  AnswerFile(seq);
  Trigger(form->MenuSaveAs);
  form.reset();
  ResetMainWindowState();

  ASSERT_TRUE(StartUp());
  EXPECT_EQ(Song.MixerTable.Volume[1], 100) << "a new run starts from the defaults";
  Open(seq);
  EXPECT_EQ(Song.MixerTable.Volume[1], 77);
  EXPECT_EQ(Song.MixerTable.Pan[1], 30);
  EXPECT_EQ(Song.MixerTable.Volume[3], 100);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Chords > Copy copies a bar's chords under an undo level; Edit > Data
// Filter opens the filter of the initialised data filters.
TEST_F(ProgramEndToEnd, CopyChordsAndDataFilterAreOnTheirMenus) {
  ASSERT_TRUE(StartUp());
  Open(midi);
  ASSERT_NE(FilterVars.DataFilter, nullptr) << "the data filters are set up at start-up";
  SongChords[0] = 0x1234;
  UpdateLastChordSlot();
  answers.push_back([](QDialog* d) {
    auto* dlg = qobject_cast<TCOPYCHORDS*>(d);
    ASSERT_NE(dlg, nullptr);
    dlg->MemoID101->setText("1");
    dlg->MemoID102->setText("1");
    dlg->MemoID103->setText("3");
    dlg->MemoID105->setText("1");
    dlg->OKButton->click();
  });
  Trigger(form->MenuCopyChords);
  EXPECT_EQ(SongChords[8], 0x1234);
  EXPECT_TRUE(form->MenuUndo->isEnabled());
  Trigger(form->MenuUndo);
  EXPECT_EQ(SongChords[8], 0);
  EXPECT_EQ(SongChords[0], 0x1234);

  bool opened = false;
  answers.push_back([&opened](QDialog* d) {
    opened = qobject_cast<TDATAFILTER*>(d) != nullptr;
    d->reject();
  });
  Trigger(form->MenuDataFilter);
  EXPECT_TRUE(opened);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The undo history keeps as many levels as the options block says.
TEST_F(ProgramEndToEnd, UndoKeepsTheNumberOfLevelsOfTheOptions) {
  ASSERT_TRUE(StartUp());
  EXPECT_EQ(MainOptions.GetByte(MainOpt::UndoLevels), 5);
  MainOptions.SetByte(MainOpt::UndoLevels, 2);
  Open(midi);
  const TSongState original = SongState();
  for (const char* velocity : {"10", "20", "30"}) {
    ScriptReplaceVelocities(velocity);
    Trigger(form->MenuReplace);
  }
  Trigger(form->MenuUndo);
  Trigger(form->MenuUndo);
  EXPECT_FALSE(form->MenuUndo->isEnabled()) << "only two levels are kept";
  EXPECT_NE(SongState(), original);
  for (const auto& e : SongState().Events)
    if ((std::get<2>(e) & 0xF0) == 0x90 && std::get<4>(e) != 0) EXPECT_EQ(std::get<4>(e), 10);
  MainOptions.SetByte(MainOpt::UndoLevels, 5);
}

// A save that cannot be written is reported as a failed save (message 5350),
// never as cancelled, and the command that asked for it keeps the song.
TEST_F(ProgramEndToEnd, AFailedSaveIsReportedAndKeepsTheSong) {
  ASSERT_TRUE(StartUp());
  Open(midi);
  const std::string seq = dir + "blocked.SEQ";
  AnswerFile(seq);
  Trigger(form->MenuSaveAs);
  ScriptReplaceVelocities("70");
  Trigger(form->MenuReplace);
  const TSongState edited = SongState();
  // Something else took the file's name meanwhile: a folder stands there.
  std::filesystem::remove(seq);
  std::filesystem::create_directory(seq);

  boxes.clear();
  AnswerBox(QMessageBox::Yes);
  AnswerBox(QMessageBox::Ok);
  Trigger(form->MenuNew);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], PS(753));
  EXPECT_EQ(boxes[1].rfind(PS(5350), 0), 0u) << boxes[1];
  EXPECT_EQ(boxes[1].find(PS(2612)), std::string::npos);
  EXPECT_EQ(SongState(), edited) << "New did not go on";
  EXPECT_TRUE(Song.SongModified);
  EXPECT_EQ(form->SongFileName(), seq);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
  std::filesystem::remove_all(seq);
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// A fresh start keeps the song's default loop range (ticks 3,840 to 7,679) in
// the song settings that a saved song carries.
TEST_F(ProgramEndToEnd, AFreshStartHasTheDefaultSongLoopRange) {
  SongSettings.SetInt32(6424, 0);
  SongSettings.SetInt32(6428, 0);
  ASSERT_TRUE(StartUp());
  EXPECT_EQ(SongSettings.GetInt32(6424), 3840);
  EXPECT_EQ(SongSettings.GetInt32(6428), 7679);
}

// "OldChords.TXT" in the program folder: the program counts a 6/8 bar in
// quarter beats (three), as the chords of older songs were written.
TEST_F(ProgramEndToEnd, OldChordsFileStartsQuarterBeatCounting) {
  QuarterBeatMode = false;
  std::filesystem::create_directories(ProgramFolderPath());
  test::WriteFileBytes(ProgramFolderPath() + "OldChords.TXT", "");
  ASSERT_TRUE(StartUp());
  ASSERT_TRUE(InsertMeter(1, 6, 8, false));
  EXPECT_EQ(BeatsPerMeasureAt(1), 3);
  QuarterBeatMode = false;
  EXPECT_EQ(BeatsPerMeasureAt(1), 6) << "without the file a 6/8 bar has six beats";
}

}  // namespace
}  // namespace vx

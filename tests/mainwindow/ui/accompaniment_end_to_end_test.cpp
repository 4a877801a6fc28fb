// The accompaniment program from the program's start-up: the request cycle
// starts the real hnw2, which writes an accompaniment song file from a
// 32-bar lead sheet; File > Open reads it as the song, Save As .SEQ keeps
// it; a second request reuses the running hnw2. Save As in the accompaniment
// format asks for the melody and soloist tracks first.
#include <QComboBox>
#include <QThread>
#include <algorithm>
#include <iterator>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "accompaniment/generator_bridge.h"
#include "accompaniment/trk_import.h"
#include "song/shared_globals.h"
#include "core/song_texts.h"
#include "song/tempo_map.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/note_names.h"
#include "core/window_handles.h"
#include "mainwindow/load_a_file.h"
#include "mainwindow/ui/accompaniment_install.h"
#include "plugins/plugin_host.h"
#include "songfiles/seq_format.h"
#include "songfiles/seq_options.h"
#include "editing/generation/accomp_generation.h"
#include "platform/ipc.h"
#include "settings/program_start.h"
#include "song/chord_codes.h"
#include "song/generation_settings.h"
#include "song/song_chords.h"
#include "songfiles/accomp_song.h"
#include "songfiles/ui/melody_soloist_dialog.h"
#include "audiowork/editing/insert_wave.h"
#include "audio/base/audio_time.h"
#include "editing/undo_history.h"
#include "song/event_list.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/mainwindow/smf_bytes.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

const char* const kAccompProgression[] = {"Eb", "Cm7", "Ab", "Bb7", "Gm", "Cm", "F7", "Bb7"};

uint16_t AccompChordCode(const char* text) {
  uint16_t a = 0, b = 0;
  ParseChordText(text, a, b);
  return a;
}

class AccompanimentEndToEnd : public test::ProgramTest {
 protected:
  void Trigger(const char* name) {
    QAction* a = form->findChild<QAction*>(name);
    ASSERT_NE(a, nullptr) << name;
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }

  // A 32-bar lead sheet in 4/4 as the request carries it: chords on beat 1
  // (and on beat 3 of every fourth bar), two melody notes a bar.
  std::vector<std::string> LeadSheet(const std::string& destination) {
    std::vector<std::string> l = {"DestinationMakeKXMSongFileName=" + destination,
                                  "ProgramName=Tarnwell",
                                  "ProgramVersionNumber=1",
                                  "GenerateSongEndingBars=1",
                                  "SongFileName=" + dir,
                                  "ProgramEXEName=" + ExecutableFolderPath() + "vxw",
                                  "WindowHandleForMessages=" + std::to_string(MainWindowHandle),
                                  "ChorusBegin=1",
                                  "ChorusEnd=32",
                                  "Tempo=104",
                                  "MIDIStyle=BRISKSTD.STY",
                                  "Key=Eb",
                                  "SongTitle=Harbour Lights",
                                  "PartMarker=1,1",
                                  "PartMarker=17,2",
                                  "TimeSig=1,4"};
    for (int b = 1; b <= 32; ++b) {
      l.push_back("chord=" + std::to_string(b) + ",1," + kAccompProgression[(b - 1) % 8]);
      if (b % 4 == 0) l.push_back("chord=" + std::to_string(b) + ",3,Ab");
    }
    for (int b = 1; b <= 32; ++b)
      for (int k = 0; k < 2; ++k)
        l.push_back("M=5," + std::to_string(960 + (b - 1) * 480 + k * 240) + ",144," + std::to_string(63 + k * 4) +
                    ",96,0,220,0");
    return l;
  }

  struct TSnapshot {
    std::string Title;
    double Tempo = 0;
    int KeySig = 0;
    std::vector<uint16_t> Chords;
    std::vector<std::string> Names;
    std::vector<int32_t> Counts;
    int32_t ChorusBegin = 0, ChorusEnd = 0;
    std::vector<uint8_t> Markers;
    bool operator==(const TSnapshot&) const = default;
  };
  static TSnapshot Snapshot() {
    TSnapshot s;
    s.Title = SongTitle;
    s.Tempo = TempoHead->Tempo;
    s.KeySig = SongKeySig;
    s.Chords.assign(SongChords, SongChords + 200);
    for (int t = 1; t <= 8; ++t) {
      s.Names.push_back(TrackNames[t]);
      s.Counts.push_back(Song.TrackVars->EventCount[t]);
    }
    s.ChorusBegin = SongGenerationSettings.ChorusBeginBar();
    s.ChorusEnd = SongGenerationSettings.ChorusEndBar();
    s.Markers.assign(PartMarkers, PartMarkers + 40);
    return s;
  }

  // Our hnw2 processes: published "hnw2" windows of a program started for this process.
  static int OwnGenerators() {
    int n = 0;
    for (const TTopLevelWindow& w : EnumTopLevelWindows()) {
      if (w.Title != "hnw2") continue;
      std::ifstream in("/proc/" + std::to_string(w.Pid) + "/cmdline", std::ios::binary);
      std::string cmd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      for (char& c : cmd)
        if (c == 0) c = ' ';
      if (cmd.find("--caller " + std::to_string(getpid()) + " ") != std::string::npos) ++n;
    }
    return n;
  }

  void TearDown() override {
    const pid_t pid = GeneratorProcess();
    CloseGeneratorWindow();
    if (pid > 0) WaitFor([pid] { return ::kill(pid, 0) != 0; }, 10000);
    GeneratorWindow = 0;
    ProgramTest::TearDown();
  }

  std::string dir = test::MakeTempDir("accomp_e2e");
};

TEST_F(AccompanimentEndToEnd, LeadSheetToSongFileToSong) {
  ASSERT_TRUE(StartUp());
  GeneratorWindow = 0;
  const TGeneratorOutcome made = RunGeneratorRequest("MakeKXMSongFile", LeadSheet(dir + "harbour.txt"));
  ASSERT_EQ(made.End, TRequestEnd::Done) << made.Message;
  const std::string kxm = dir + "harbour.KXM";
  EXPECT_NE(std::find(made.Reply.begin(), made.Reply.end(), "FileSaved=" + kxm), made.Reply.end());
  ASSERT_TRUE(std::filesystem::exists(kxm));
  const pid_t generator = GeneratorProcess();
  ASSERT_GT(generator, 0);
  EXPECT_NE(GeneratorWindow, 0u) << "the reply named the generator's window";

  AnswerFile(kxm);
  Trigger("MenuOpen");
  ASSERT_EQ(CurrentSongFile, kxm);
  EXPECT_EQ(SongTitle, "Harbour Lights");
  EXPECT_DOUBLE_EQ(TempoHead->Tempo, 104.0);
  EXPECT_EQ(SongKeySig, -3);
  const char* names[] = {"HN Bass", "HN Drums", "HN Piano", "HN Guitar", "HN Strings", "HN Melody"};
  for (int t = 1; t <= 6; ++t) EXPECT_EQ(TrackNames[t], names[t - 1]);
  ASSERT_EQ(Song.TrackVars->EventCount[6], 64) << "every melody note";
  const int32_t ppq = Song.TempoVars->PPQ;
  EXPECT_EQ(Song.TrackEventHeads[6]->TimeStamp, 0);
  EXPECT_EQ(Song.TrackEventHeads[6]->next->TimeStamp, 2 * ppq);
  EXPECT_EQ(Song.TrackEventHeads[6]->ByteB, 63);
  for (int t = 1; t <= 5; ++t) EXPECT_GT(Song.TrackVars->EventCount[t], 32) << names[t - 1];
  for (int b = 1; b <= 32; ++b) {
    EXPECT_EQ(SongChords[(b - 1) * 4], AccompChordCode(kAccompProgression[(b - 1) % 8])) << "bar " << b;
    if (b % 4 == 0) EXPECT_EQ(SongChords[(b - 1) * 4 + 2], AccompChordCode("Ab")) << "bar " << b;
  }
  EXPECT_EQ(SongGenerationSettings.ChorusBeginBar(), 1);
  EXPECT_EQ(SongGenerationSettings.ChorusEndBar(), 32);
  EXPECT_EQ(PartMarkers[16], 2);
  // The bass's first note is the key's root at the song's start.
  EvPntr bass = Song.TrackEventHeads[1];
  while (bass && (bass->EventType & 0xF0) != 0x90) bass = bass->next;
  ASSERT_NE(bass, nullptr);
  EXPECT_EQ(bass->TimeStamp, 0);
  EXPECT_EQ(bass->ByteB % 12, 3);

  // Save As .SEQ and open it again: the same song.
  const TSnapshot opened = Snapshot();
  const std::string seq = dir + "harbour.SEQ";
  // The dialog offers the accompaniment type for a .KXM song: the user picks .SEQ.
  answers.push_back([seq](QDialog* d) {
    auto* fd = qobject_cast<QFileDialog*>(d);
    if (!fd) {
      d->reject();
      return;
    }
    for (const QString& f : fd->nameFilters())
      if (f.contains("*.SEQ")) fd->selectNameFilter(f);
    fd->selectFile(QString::fromStdString(seq));
    static_cast<QDialog*>(fd)->accept();
  });
  Trigger("MenuSaveAs");
  ASSERT_TRUE(std::filesystem::exists(seq)) << (boxes.empty() ? std::string("no box") : boxes.back());
  Trigger("MenuNew");
  EXPECT_NE(SongTitle, "Harbour Lights");
  AnswerFile(seq);
  Trigger("MenuOpen");
  ASSERT_EQ(CurrentSongFile, seq);
  EXPECT_TRUE(Snapshot() == opened);

  // A second request goes to the running generator.
  std::vector<std::string> again = LeadSheet("");
  again.erase(again.begin());
  const TGeneratorOutcome song = RunGeneratorRequest("Song", again);
  ASSERT_EQ(song.End, TRequestEnd::Done) << song.Message;
  EXPECT_EQ(GeneratorProcess(), generator);
  EXPECT_EQ(OwnGenerators(), 1);
  // The generated bass goes into an empty track without the generator's two lead-in bars.
  std::string bassFile;
  for (const std::string& l : song.Reply)
    if (l.rfind("HNBass=", 0) == 0) bassFile = l.substr(7);
  ASSERT_FALSE(bassFile.empty());
  ASSERT_EQ(Song.TrackVars->EventCount[12], 0);
  ASSERT_TRUE(ImportTrkFile(bassFile, 12, 0, 0, 1 << 30, 2, true, -1));
  EXPECT_EQ(Song.TrackVars->EventCount[12], Song.TrackVars->EventCount[1]) << "as many as the song file carried";
  EvPntr first = Song.TrackEventHeads[12];
  while (first && (first->EventType & 0xF0) != 0x90) first = first->next;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->TimeStamp, 0);
  EXPECT_EQ(first->ByteB % 12, 3);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// File > Import of an accompaniment song into an open song: the song's own
// tracks move down so that tracks 1-9 are free, the generated parts come in
// above them and the chords are the imported song's; the song keeps its name.
// A song holding chords asks first, and No imports nothing.
TEST_F(AccompanimentEndToEnd, ImportAddsTheSongFilesTracksToTheOpenSong) {
  ASSERT_TRUE(StartUp());
  GeneratorWindow = 0;
  const TGeneratorOutcome made = RunGeneratorRequest("MakeKXMSongFile", LeadSheet(dir + "harbour.txt"));
  ASSERT_EQ(made.End, TRequestEnd::Done) << made.Message;
  const std::string kxm = dir + "harbour.KXM", midi = dir + "melody.mid";
  ASSERT_TRUE(std::filesystem::exists(kxm));
  const auto smf = test::SmfTestFile();
  test::WriteFileBytes(midi, std::string(smf.begin(), smf.end()));
  AnswerFile(midi);
  Trigger("MenuOpen");
  ASSERT_EQ(CurrentSongFile, midi);
  int own = 0;
  for (int t = 1; t <= kSongTrackCount && !own; ++t)
    if (Song.TrackEventHeads[t]) own = t;
  ASSERT_GT(own, 0);
  ASSERT_LT(own, 10);
  const int32_t ownEvents = Song.TrackVars->EventCount[own];
  SongChords[0] = AccompChordCode("D");
  UpdateLastChordSlot();

  std::vector<std::string> asked;
  const auto answer = [&asked, this](QMessageBox::StandardButton b) {
    answers.push_back([&asked, b](QDialog* d) {
      asked.push_back(test::BoxText(d).toStdString());
      Press(d, b);
    });
  };
  AnswerFile(kxm);
  answer(QMessageBox::No);
  Trigger("MenuImport");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find(PS(4111)), std::string::npos) << asked[0];
  EXPECT_EQ(Song.TrackVars->EventCount[own], ownEvents) << "No imports nothing";
  EXPECT_EQ(SongChords[0], AccompChordCode("D"));
  EXPECT_EQ(TrackNamedForAccompPart(1), 0);

  AnswerFile(kxm);
  answer(QMessageBox::Yes);
  Trigger("MenuImport");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(CurrentSongFile, midi) << "the song keeps its own name";
  EXPECT_EQ(Song.TrackVars->EventCount[10], ownEvents) << "the song's track moved to track 10";
  const char* names[] = {"HN Bass", "HN Drums", "HN Piano", "HN Guitar", "HN Strings", "HN Melody"};
  for (int t = 1; t <= 6; ++t) {
    EXPECT_EQ(TrackNames[t], names[t - 1]);
    EXPECT_GT(Song.TrackVars->EventCount[t], 0) << names[t - 1];
  }
  EXPECT_EQ(Song.TrackVars->EventCount[6], 64) << "every melody note";
  EXPECT_EQ(SongChords[0], AccompChordCode(kAccompProgression[0])) << "the imported song's chords";
  EXPECT_TRUE(Song.SongModified);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Closing while a request waits asks first: No keeps waiting, Yes ends the
// wait at once without reading a reply.
TEST_F(AccompanimentEndToEnd, ClosingWhileARequestWaitsAsksFirst) {
  // A generator that starts but never answers.
  const std::string folder = test::MakeTempDir("silent_hn");
  test::WriteFileBytes(folder + "hnw2", "#!/bin/sh\nexec sleep 60\n");
  std::filesystem::permissions(folder + "hnw2", std::filesystem::perms::owner_all);
  ASSERT_TRUE(StartUp());
  GenBridge.HNFolder = folder;
  GeneratorWindow = 0;
  AnswerBox(QMessageBox::No);
  AnswerBox(QMessageBox::Yes);
  QTimer::singleShot(300, form.get(), [this] { form->close(); });
  QTimer::singleShot(900, form.get(), [this] { form->close(); });
  const TGeneratorOutcome out =
      RunGeneratorRequest("Song", {"WindowHandleForMessages=" + std::to_string(MainWindowHandle)});
  const pid_t silent = GeneratorProcess();
  if (silent > 0) ::kill(silent, SIGTERM);
  GenBridge.HNFolder.clear();
  EXPECT_EQ(out.End, TRequestEnd::Abandoned);
  EXPECT_TRUE(out.Message.empty());
  ASSERT_EQ(boxes.size(), 2u);
  for (const std::string& box : boxes) EXPECT_NE(box.find(PS(3406)), std::string::npos) << box;
  EXPECT_FALSE(form->isVisible());
}

// A generator that cannot start, or ends without answering, ends the request
// with "HNOutput.txt not found" in an error box.
TEST_F(AccompanimentEndToEnd, AGeneratorThatCannotStartOrEndsEarlyFails) {
  ASSERT_TRUE(StartUp());
  const std::string missing = test::MakeTempDir("no_hn");
  const std::string quitting = test::MakeTempDir("quitting_hn");
  test::WriteFileBytes(quitting + "hnw2", "#!/bin/sh\nexit 3\n");
  std::filesystem::permissions(quitting + "hnw2", std::filesystem::perms::owner_all);
  for (const std::string& folder : {missing, quitting}) {
    SCOPED_TRACE(folder);
    GenBridge.HNFolder = folder;
    GeneratorWindow = 0;
    boxes.clear();
    AnswerBox(QMessageBox::Ok);
    const TGeneratorOutcome out =
        RunGeneratorRequest("Song", {"WindowHandleForMessages=" + std::to_string(MainWindowHandle)});
    EXPECT_EQ(out.End, TRequestEnd::Failed);
    EXPECT_EQ(out.Message, PS(3352));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(PS(3352)), std::string::npos) << boxes[0];
    EXPECT_TRUE(form->isEnabled()) << "the main window is given back";
  }
  GenBridge.HNFolder.clear();
}

// Save As in the accompaniment format over a real song: the dialog
// preselects the track named as the melody; Cancel still stores the choices.
TEST_F(AccompanimentEndToEnd, SaveAsAccompanimentAsksForTheMelodyTrack) {
  const char* song = "/usr/share/games/openttd/baseset/openmsx/tttheme2.mid";
  ASSERT_TRUE(std::filesystem::exists(song)) << "openttd-openmsx is installed by scripts/setup";
  ASSERT_TRUE(StartUp());
  AnswerFile(song);
  Trigger("MenuOpen");
  ASSERT_GT(Song.TrackVars->EventCount[3], 0);
  TrackNames[3] = "Lead Melody";
  MelodySoloistDialogVars.MelodyTrackChoice = MelodySoloistDialogVars.SoloistTrackChoice = MelodySoloistDialogVars.AudioTrackChoice = -1;
  int shownMelody = -1;
  AnswerFile(dir + "theme.KXM");
  answers.push_back([&shownMelody](QDialog* d) {
    auto* dialog = qobject_cast<TMelodySoloistSetupDialog*>(d);
    if (!dialog) {
      d->reject();
      return;
    }
    shownMelody = dialog->TrackNameCombo1->currentIndex();
    test::SaveScreenshot(dialog, "melody_soloist_dialog");
    dialog->CancelButton->click();
  });
  Trigger("MenuSaveAs");
  EXPECT_EQ(shownMelody, 3);
  EXPECT_EQ(MelodySoloistDialogVars.MelodyTrackChoice, 3) << "Cancel stores the choices too";
  EXPECT_EQ(MelodySoloistDialogVars.SoloistTrackChoice, 0);
  EXPECT_EQ(MelodySoloistDialogVars.AudioTrackChoice, 0);
  EXPECT_FALSE(std::filesystem::exists(dir + "theme.KXM"));
}

// Save As in the accompaniment format with an audio track chosen in the
// dialog: beside the song file, the track's audio as a WAV whose chorus sits
// after the song file's two four-beat lead-in bars, whatever bar the song's
// chorus begins at; the song keeps its own time and undo history.
TEST_F(AccompanimentEndToEnd, SaveAsAccompanimentWritesTheChosenAudioTrack) {
  ASSERT_TRUE(test::HaveSox());
  ASSERT_TRUE(StartUp());
  // 60 BPM in 4/4: a bar lasts four seconds. A two-second tone from bar 5.
  SetSongAudioFormat(44100, 16);
  TempoHead->Tempo = 60.0;
  Song.TempoVars->BPM = 60.0;
  const int32_t ppq = Song.TempoVars->PPQ;
  const std::string tone = dir + "tone.wav";
  test::RunCapture("sox -n -r 44100 -c 1 -b 16 '" + tone + "' synth 2 sine 440 gain -6");
  Song.TrackVars->TrackType[1] = 2;
  ASSERT_TRUE(InsertWaveFileIntoTrack(16 * ppq, kInsertWaveOverwrite, 1, tone, false, false, 0, false));
  Song.TrackVars->TrackType[3] = 1;
  for (int b = 0; b < 8; ++b) ASSERT_TRUE(InsertEvent(3, 0x90, 64 + b % 3, 100, b * 4 * ppq, 2 * ppq, false));
  UpdateSongEnd();
  SongStyle = "BRISKSTD.STY";
  SongGenerationSettings.SetChorusEndBar(8);
  const int32_t regionTick = Song.TrackEventHeads[1] ? Song.TrackEventHeads[1]->TimeStamp : -1;
  ASSERT_EQ(regionTick, 16 * ppq);

  const struct {
    int ChorusBar;
    double ToneAt;  // seconds into the WAV
  } cases[] = {{1, 24.0}, {2, 20.0}, {3, 16.0}, {5, 8.0}};
  for (const auto& k : cases) {
    SCOPED_TRACE("chorus at bar " + std::to_string(k.ChorusBar));
    SongGenerationSettings.SetChorusBeginBar(k.ChorusBar);
    const std::string base = dir + "tune" + std::to_string(k.ChorusBar);
    const uint8_t undoHead = UndoVars.UndoHistory->Head;
    AnswerFile(base + ".KXM");
    answers.push_back([](QDialog* d) {
      auto* dialog = qobject_cast<TMelodySoloistSetupDialog*>(d);
      if (!dialog) {
        d->reject();
        return;
      }
      dialog->TrackNameCombo1->setCurrentIndex(3);
      dialog->TrackNameCombo3->setCurrentIndex(1);
      dialog->OKButton->click();
    });
    Trigger("MenuSaveAs");
    EXPECT_TRUE(std::filesystem::exists(base + ".KXM"));
    test::TWav wav;
    std::string why;
    ASSERT_TRUE(test::ParseWav(test::ReadFileBytes(base + ".WAV"), wav, why)) << why;
    ASSERT_EQ(wav.Bits, 16);
    const size_t frameBytes = size_t(wav.Channels) * 2;
    auto peak = [&](double from, double to) {
      int best = 0;
      for (size_t at = size_t(from * wav.Rate) * frameBytes; at + 2 <= std::min(wav.Data.size(), size_t(to * wav.Rate) * frameBytes); at += 2)
        best = std::max(best, std::abs(int(int16_t(uint8_t(wav.Data[at]) | (uint8_t(wav.Data[at + 1]) << 8)))));
      return best;
    };
    EXPECT_LT(peak(0, k.ToneAt - 0.05), 50) << "sound before the tone's place";
    EXPECT_GT(peak(k.ToneAt + 0.05, k.ToneAt + 1.9), 8000) << "no tone where the chorus puts it";
    // The song is as it was: the region in its place, no undo level left.
    ASSERT_NE(Song.TrackEventHeads[1], nullptr);
    EXPECT_EQ(Song.TrackEventHeads[1]->TimeStamp, regionTick);
    EXPECT_EQ(UndoVars.UndoHistory->Head, undoHead);
    EXPECT_EQ(UndoVars.UndoHistory->Tail, undoHead) << "the alignment is left to redo";
  }
  for (const std::string& box : unexpected) ADD_FAILURE() << "unexpected box: " << box;
}

// Save As in the accompaniment format of a song longer than one song file
// holds: the first file carries the melody up to its own last bar (bar 240),
// the second the whole song's; the second file does not take the first one's
// name.
TEST_F(AccompanimentEndToEnd, ALongSongsMelodyIsCutAtEachSongFilesLastBar) {
  ASSERT_TRUE(StartUp());
  const int32_t ppq = Song.TempoVars->PPQ;
  Song.TrackVars->TrackType[3] = 1;
  for (int b = 0; b < 300; ++b) ASSERT_TRUE(InsertEvent(3, 0x90, 60 + b % 12, 100, b * 4 * ppq, ppq, false));
  for (int b = 0; b < 300; b += 4) SongChords[b * 4] = AccompChordCode("C");
  UpdateSongEnd();
  SongStyle = "BRISKSTD.STY";
  SongGenerationSettings.SetChorusBeginBar(1);
  SongGenerationSettings.SetChorusEndBar(300);
  AnswerFile(dir + "long.KXM");
  answers.push_back([](QDialog* d) {
    auto* dialog = qobject_cast<TMelodySoloistSetupDialog*>(d);
    if (!dialog) {
      d->reject();
      return;
    }
    dialog->TrackNameCombo1->setCurrentIndex(3);
    dialog->OKButton->click();
  });
  Trigger("MenuSaveAs");
  ASSERT_EQ(AccompGen.LastGenerationReport.Sections, 2);
  const struct {
    const char* Name;
    size_t Notes;
  } files[] = {{"long.KXM", 240}, {"long 2.KXM", 300}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.Name);
    TAccompSongRecord read;
    std::string error;
    const std::string bytes = test::ReadFileBytes(dir + f.Name);
    ASSERT_TRUE(ParseAccompanimentSong(std::vector<uint8_t>(bytes.begin(), bytes.end()), dir + f.Name, read, error))
        << error;
    size_t notes = 0;
    for (const TTrkRecord& r : read.Events[kAccompMelodyTable]) notes += (r.Status & 0xF0) == 0x90 && r.Data2 > 0;
    EXPECT_EQ(notes, f.Notes);
  }
}

// A melody that cannot be written for the request abandons the save: no
// song file, no request sent, and the message names the working file.
TEST_F(AccompanimentEndToEnd, AMelodyThatCannotBeWrittenAbandonsTheSongFile) {
  ASSERT_TRUE(StartUp());
  const int32_t ppq = Song.TempoVars->PPQ;
  Song.TrackVars->TrackType[3] = 1;
  for (int b = 0; b < 8; ++b) ASSERT_TRUE(InsertEvent(3, 0x90, 60 + b, 100, b * 4 * ppq, ppq, false));
  for (int b = 0; b < 8; b += 2) SongChords[b * 4] = AccompChordCode("C");
  UpdateSongEnd();
  SongStyle = "BRISKSTD.STY";
  SongGenerationSettings.SetChorusBeginBar(1);
  SongGenerationSettings.SetChorusEndBar(8);
  // The working file's place is taken by a folder that cannot be erased.
  const std::string work = ProgramFolderPath() + "DATA/MelodyNoHarmony.trk";
  std::filesystem::create_directories(work + "/kept");
  AnswerFile(dir + "short.KXM");
  answers.push_back([](QDialog* d) {
    auto* dialog = qobject_cast<TMelodySoloistSetupDialog*>(d);
    if (!dialog) {
      d->reject();
      return;
    }
    dialog->TrackNameCombo1->setCurrentIndex(3);
    dialog->OKButton->click();
  });
  const size_t logged = FlashMessageLog.size();
  Trigger("MenuSaveAs");
  EXPECT_FALSE(std::filesystem::exists(dir + "short.KXM"));
  EXPECT_EQ(AccompGen.LastGenerationReport.Sections, 0);
  EXPECT_FALSE(AccompGen.LastGenerationReport.Completed);
  bool named = false;
  for (size_t i = logged; i < FlashMessageLog.size(); ++i) named |= FlashMessageLog[i].find(work) != std::string::npos;
  EXPECT_TRUE(named);
  EXPECT_TRUE(std::filesystem::is_directory(work + "/kept"));
}

// A song made into two song files: the audio track goes to one WAV per file,
// numbered, each beginning two bars before its part's chorus; the user is
// told once.
TEST_F(AccompanimentEndToEnd, TheAudioTrackOfASongInTwoFilesGoesToTwoWaves) {
  ASSERT_TRUE(test::HaveSox());
  ASSERT_TRUE(StartUp());
  SetSongAudioFormat(44100, 16);
  TempoHead->Tempo = 60.0;
  Song.TempoVars->BPM = 60.0;
  const int32_t ppq = Song.TempoVars->PPQ;
  const std::string tone = dir + "tone.wav";
  test::RunCapture("sox -n -r 44100 -c 1 -b 16 '" + tone + "' synth 2 sine 440 gain -6");
  Song.TrackVars->TrackType[1] = 2;
  // Tones in bar 2 (the first part) and bar 6 (the second), four seconds a bar.
  ASSERT_TRUE(InsertWaveFileIntoTrack(4 * ppq, kInsertWaveOverwrite, 1, tone, false, false, 0, false));
  ASSERT_TRUE(InsertWaveFileIntoTrack(20 * ppq, kInsertWaveOverwrite, 1, tone, false, false, 0, false));
  UpdateSongEnd();
  SongGenerationSettings.SetChorusBeginBar(1);
  AccompGen.LastGenerationReport.SectionBars = {{1, 4}, {5, 8}};
  const size_t logged = FlashMessageLog.size();
  ASSERT_TRUE(ExportAccompSongAudioTrack(1, dir + "long"));
  EXPECT_FALSE(std::filesystem::exists(dir + "long.WAV"));
  bool told = false;
  for (size_t i = logged; i < FlashMessageLog.size(); ++i) told |= FlashMessageLog[i].find(PS(5979)) != std::string::npos;
  EXPECT_TRUE(told);
  // After the two lead-in bars the song's bar b starts at 4 (b + 1) seconds:
  // the first tone at 12 s, the second at 28 s, 12 s into the second file;
  // each file holds its part and the two bars before it.
  const struct {
    const char* Name;
    double ToneAt, Length;
  } files[] = {{"long 1.WAV", 12.0, 24.0}, {"long 2.WAV", 12.0, 24.0}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.Name);
    test::TWav wav;
    std::string why;
    ASSERT_TRUE(test::ParseWav(test::ReadFileBytes(dir + f.Name), wav, why)) << why;
    const size_t frameBytes = size_t(wav.Channels) * 2;
    auto peak = [&](double from, double to) {
      int best = 0;
      for (size_t at = size_t(from * wav.Rate) * frameBytes; at + 2 <= std::min(wav.Data.size(), size_t(to * wav.Rate) * frameBytes); at += 2)
        best = std::max(best, std::abs(int(int16_t(uint8_t(wav.Data[at]) | (uint8_t(wav.Data[at + 1]) << 8)))));
      return best;
    };
    EXPECT_NEAR(double(wav.Data.size()) / frameBytes / wav.Rate, f.Length, 0.1);
    EXPECT_LT(peak(0, f.ToneAt - 0.05), 50);
    EXPECT_GT(peak(f.ToneAt + 0.05, f.ToneAt + 1.9), 8000);
  }
  EXPECT_EQ(Song.TrackEventHeads[1]->TimeStamp, 4 * ppq) << "the song keeps its own time";
}

// A MIDI track chosen as the audio track is rendered through the soft synth
// over the same range: the lead-in bars and its part.
TEST_F(AccompanimentEndToEnd, AMidiTrackChosenAsTheAudioTrackIsRendered) {
  ASSERT_TRUE(StartUp());
  SetSongAudioFormat(44100, 16);
  TempoHead->Tempo = 240.0;
  Song.TempoVars->BPM = 240.0;
  const int32_t ppq = Song.TempoVars->PPQ;
  ASSERT_NE(DXPluginHostForm, nullptr);
  ASSERT_TRUE(DXPluginHostForm->ChangePlugIn(67, 0, "urn:vxw:test:synth", "VX Test Synth"));
  SetSongOptByte(kOptRealTimeEffects, 1);
  Song.TrackVars->TrackType[3] = 1;
  Song.TrackVars->Port[3] = 17;
  Song.TrackVars->Channel[3] = 1;
  Song.TrackVars->PlayState[3] = 2;
  RecountMidiTracks();
  for (int b = 0; b < 4; ++b) ASSERT_TRUE(InsertEvent(3, 0x90, 60 + b, 100, b * 4 * ppq, 2 * ppq, false));
  UpdateSongEnd();
  SongGenerationSettings.SetChorusBeginBar(1);
  AccompGen.LastGenerationReport.SectionBars = {{1, 4}};
  ASSERT_TRUE(ExportAccompSongAudioTrack(3, dir + "keys"));
  test::TWav wav;
  std::string why;
  ASSERT_TRUE(test::ParseWav(test::ReadFileBytes(dir + "keys.WAV"), wav, why)) << why;
  // Two lead-in bars, then the notes at a second a bar (the render runs to
  // the song's end, the last note's start at 5 s).
  const size_t frameBytes = size_t(wav.Channels) * size_t(wav.Bits / 8);
  ASSERT_EQ(wav.Bits, 16);
  EXPECT_GE(double(wav.Data.size()) / frameBytes / wav.Rate, 5.0);
  auto peak = [&](double from, double to) {
    int best = 0;
    for (size_t at = size_t(from * wav.Rate) * frameBytes; at + 2 <= std::min(wav.Data.size(), size_t(to * wav.Rate) * frameBytes); at += 2)
      best = std::max(best, std::abs(int(int16_t(uint8_t(wav.Data[at]) | (uint8_t(wav.Data[at + 1]) << 8)))));
    return best;
  };
  EXPECT_LT(peak(0, 1.95), 50) << "sound in the lead-in";
  EXPECT_GT(peak(2.0, 2.5), 500) << "no note where the chorus begins";
  EXPECT_EQ(Song.TrackEventHeads[3]->TimeStamp, 0) << "the song keeps its own time";
  for (const std::string& box : unexpected) ADD_FAILURE() << "unexpected box: " << box;
}

// Files of the accompaniment song family that are no such songs (random
// bytes, zeros, 0xFF, text) are refused with a message naming them; the
// song in memory stays.
TEST_F(AccompanimentEndToEnd, FilesThatAreNoAccompanimentSongsAreRefused) {
  const char* song = "/usr/share/games/openttd/baseset/openmsx/tttheme2.mid";
  ASSERT_TRUE(std::filesystem::exists(song)) << "openttd-openmsx is installed by scripts/setup";
  std::string random(4096, '\0');
  uint32_t x = 2463534242u;
  for (char& ch : random) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    ch = static_cast<char>(x >> 24);
  }
  random[0] = '\x9c';  // outside the song's versions
  const struct {
    const char* Name;
    std::string Bytes;
  } cases[] = {
      {"random.KXM", random},
      {"zeros.KXX", std::string(2048, '\0')},
      {"ones.KX1", std::string(2048, '\xff')},
      {"letter.KXM", "Dear all,\r\nthe rehearsal is on Friday.\r\n"},
  };
  ASSERT_TRUE(StartUp());
  AnswerFile(song);
  Trigger("MenuOpen");
  const int64_t events = TotalEventCount;
  ASSERT_GT(events, 0);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Name);
    test::WriteFileBytes(dir + k.Name, k.Bytes);
    const size_t logged = FlashMessageLog.size();
    AnswerFile(dir + k.Name);
    Trigger("MenuOpen");
    EXPECT_EQ(TotalEventCount, events) << "the song in memory changed";
    EXPECT_EQ(CurrentSongFile, song);
    bool said = false;
    for (size_t i = 0; i + logged < FlashMessageLog.size(); ++i) said |= FlashMessageLog[i].find(k.Name) != std::string::npos;
    EXPECT_TRUE(said) << "no message names " << k.Name;
  }
  for (const std::string& box : unexpected) ADD_FAILURE() << "unexpected box: " << box;
}

// Save As in the accompaniment format with a generator whose reply names a
// file of the user's outside the target's folder as the song file it saved:
// that file is neither moved nor changed, the target is not made, and the
// message names the file.
TEST_F(AccompanimentEndToEnd, ASongFileReplyNamingAnotherFileMovesNothing) {
  const char* song = "/usr/share/games/openttd/baseset/openmsx/tttheme2.mid";
  ASSERT_TRUE(std::filesystem::exists(song)) << "openttd-openmsx is installed by scripts/setup";
  const std::string elsewhere = test::MakeTempDir("users_own");
  const std::string mine = elsewhere + "letter.txt";
  test::WriteFileBytes(mine, "Dear all,");
  // The shipped generator folder, its program replaced by one that answers so.
  const std::string crafted = test::MakeTempDir("crafted_hn");
  for (const auto& e : std::filesystem::directory_iterator(GeneratorFolderPath()))
    if (e.path().filename() != "hnw2") std::filesystem::create_symlink(e.path(), crafted + e.path().filename().string());
  test::WriteFileBytes(crafted + "hnw2", "#!/bin/sh\nprintf 'Error=0\\r\\nFileSaved=%s\\r\\n' '" + mine +
                                             "' > \"$2/HNOutput.txt\"\n");
  std::filesystem::permissions(crafted + "hnw2", std::filesystem::perms::owner_all);
  ASSERT_TRUE(StartUp());
  AnswerFile(song);
  Trigger("MenuOpen");
  ASSERT_GT(Song.TrackVars->EventCount[3], 0);
  SongStyle = "BOSSA.STY";
  GenBridge.HNFolder = crafted;
  GeneratorWindow = 0;
  AnswerFile(dir + "theme.KXM");
  answers.push_back([](QDialog* d) {
    auto* dialog = qobject_cast<TMelodySoloistSetupDialog*>(d);
    if (!dialog) {
      d->reject();
      return;
    }
    dialog->TrackNameCombo1->setCurrentIndex(3);
    dialog->OKButton->click();
  });
  Trigger("MenuSaveAs");
  GenBridge.HNFolder.clear();
  EXPECT_EQ(test::ReadFileBytes(mine), "Dear all,");
  EXPECT_FALSE(std::filesystem::exists(dir + "theme.KXM"));
  bool said = false;
  for (const std::string& line : FlashMessageLog) said |= line.find(mine) != std::string::npos;
  EXPECT_TRUE(said) << "no message names " << mine;
  for (const std::string& box : unexpected) ADD_FAILURE() << "unexpected box: " << box;
}

}  // namespace
}  // namespace vx

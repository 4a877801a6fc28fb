// Chords detected from audio as a musician meets them: the program's own
// start-up offscreen, a WAV rendered from a known progression opened with
// File > Audio Files > "Chordscope - Open Audio file", the detection program
// run beside the program, and the song's bars, tempo, chords, key and name
// checked; "Use Existing Song" keeping the bar lines; a cut-off first bar
// answered in the first-bar dialog; and the refusals of the command, the
// detection program missing among them (the program run from a folder
// without it).
#include <QAction>
#include <QDialog>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QTimer>
#include <cmath>
#include <cstdlib>
#include <QFileDialog>
#include <filesystem>
#include <functional>
#include <signal.h>

#include "audio/base/audio_time.h"
#include "chords/chordscope_exchange.h"
#include "chords/ui/chords_view.h"
#include "chords/ui/tiny_bar_dialog.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/note_names.h"
#include "core/song_texts.h"
#include "mainwindow/ui/main_form_chordscope.h"
#include "settings/main_options.h"
#include "song/chord_codes.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/song_chords.h"
#include "song/tempo_map.h"
#include "core/folders.h"
#include "settings/ini_settings.h"
#include "settings/port_setup.h"
#include "song/song_audio_format.h"
#include "tests/audio/wav_test_helpers.h"
#include "core/file_dialog_options.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/chord_progression_song.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

class ChordscopeEndToEnd : public test::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    dir = test::MakeTempDir("chordscope_e2e");
    MainFormChordscopeVars.ChordscopeResultsPresent = false;
    MainFormChordscopeVars.ChordscopeKeepBars = false;
  }
  void Trigger(const char* name) {
    QAction* a = form->findChild<QAction*>(QString::fromLatin1(name));
    ASSERT_NE(a, nullptr) << name;
    ASSERT_TRUE(a->isEnabled()) << name;
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  // Per bar 1..16 from bar `first`: the chord in force at its first beat.
  static int RightBars(int32_t first, std::string& heard) {
    const std::vector<test::TProgressionChord> want = test::ProgressionChords();
    const uint8_t types[4] = {1, 16, 64, 19};
    int right = 0;
    uint16_t current = 0;
    int32_t slot = 0;
    for (int b = 0; b < 16; ++b) {
      const int32_t beat = TickToBeatNumber(MeasureToTick(first + b));
      for (; slot <= beat; ++slot)
        if (SongChords[slot]) current = SongChords[slot];
      const int pc = RootPitchClasses[ChordRoot(current)];
      right += current && pc == want[static_cast<size_t>(b)].Root &&
               ChordType(current) == types[want[static_cast<size_t>(b)].Quality];
      heard += ChordToText(current) + " ";
    }
    return right;
  }
  static bool Logged(const std::string& text) {
    for (const std::string& line : FlashMessageLog)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  static double BarMs(int32_t bar) { return MsAtTick(MeasureToTick(bar + 1)) - MsAtTick(MeasureToTick(bar)); }
  void PlacesEachChordWhereItIsPlayed(const std::vector<test::TPlayedChord>& played, int tinyBarChoice, double shiftMs);
  std::string dir;
};

TEST_F(ChordscopeEndToEnd, OpenAudioFileFindsBarsTempoChordsAndKey) {
  ASSERT_TRUE(test::RenderProgression(dir, "prog.wav", false));
  ASSERT_TRUE(StartUp());
  AnswerFile(dir + "prog.wav");
  Trigger("MenuChordscopeOpenWaveFile");
  ASSERT_TRUE(WaitFor([] { return !MainFormChordscopeVars.ChordscopeRunning && MainFormChordscopeVars.ChordscopeResultsPresent; }, 120000));
  EXPECT_EQ(SongTitle, "prog");
  EXPECT_NEAR(TempoHead->Tempo, 120.0, 2.4);
  for (int32_t b = 1; b <= 16; ++b) EXPECT_NEAR(BarMs(b), 2000.0, 40.0) << "bar " << b;
  EXPECT_EQ(MeterHead->Numerator, 4);
  std::string heard;
  EXPECT_GE(RightBars(1, heard), 14) << heard;
  EXPECT_EQ(SongKeySig, 0) << "C major";
  EXPECT_TRUE(form->isEnabled());
  // The chord sheet is brought up with the chords found.
  TChordsView* v = TChordsView::Instance;
  ASSERT_NE(v, nullptr);
  if (auto* sub = qobject_cast<QMdiSubWindow*>(v->parentWidget())) {
    sub->showNormal();
    sub->resize(900, 420);
    for (int i = 0; i < 5; ++i) Pump();
    test::SaveScreenshot(sub, "chord_sheet_detected_from_audio");
  }
  for (const std::string& box : unexpected) ADD_FAILURE() << "unexpected box: " << box;
}

// File > Open Special > "Open Audio w/Chords", just after "Open from
// Clipboard", opens an audio file for detection even when the song is empty
// (using the song would refuse an empty one): its open dialog comes up, and
// Cancel leaves a new song and the window enabled.
TEST_F(ChordscopeEndToEnd, OpenAudioWithChordsInOpenSpecialAsksForAnAudioFile) {
  ASSERT_TRUE(StartUp());
  QMenu* special = form->findChild<QMenu*>("OpenSpecialMenu");
  ASSERT_NE(special, nullptr);
  QStringList names;
  for (QAction* a : special->actions()) names << a->objectName();
  const qsizetype at = names.indexOf("MenuOpenFromClipBoard");
  ASSERT_GE(at, 0);
  EXPECT_EQ(names.value(at + 1), "MenuOpenAudioWithChords") << names.join(' ').toStdString();
  EXPECT_EQ(special->actions().value(at + 1)->text(), "Open Audio w/C&hords (WAV/WMA/MP3/CDA)...");
  std::string title;
  answers.push_back([&title](QDialog* d) {
    title = d->windowTitle().toStdString();
    d->reject();
  });
  Trigger("MenuOpenAudioWithChords");
  EXPECT_TRUE(answers.empty()) << "no open dialog";
  EXPECT_EQ(title, PS(3235));
  EXPECT_FALSE(Logged(PS(2574)));
  EXPECT_EQ(TotalEventCount, 0);
  EXPECT_TRUE(form->isEnabled());
  for (const std::string& box : unexpected) ADD_FAILURE() << "unexpected box: " << box;
}

// The open dialog of "Chordscope - Open Audio file" starts in the folder of
// the file last opened for detection; the open dialogs' remembered folder
// stays as it was.
TEST_F(ChordscopeEndToEnd, TheAudioFileDialogStartsInTheLastDetectionFolder) {
  ASSERT_TRUE(StartUp());
  const std::string folder = test::MakeTempDir("chordscope_folder");
  test::WriteFileBytes(folder + "not_audio.wav", "not audio");
  const std::string remembered = LastOpenFolderOption();
  AnswerFile(folder + "not_audio.wav");
  Trigger("MenuChordscopeOpenWaveFile");
  EXPECT_TRUE(answers.empty()) << "no open dialog";
  EXPECT_EQ(LastOpenFolderOption(), remembered);
  std::string shown;
  answers.push_back([&shown](QDialog* d) {
    if (auto* fd = qobject_cast<QFileDialog*>(d)) shown = fd->directory().absolutePath().toStdString();
    d->reject();
  });
  Trigger("MenuChordscopeOpenWaveFile");
  EXPECT_TRUE(answers.empty()) << "no open dialog";
  EXPECT_EQ(std::filesystem::path(shown), std::filesystem::path(folder).parent_path());
  EXPECT_EQ(LastOpenFolderOption(), remembered);
  EXPECT_TRUE(form->isEnabled());
}

// Opens a rendering of the played chords (first bar answered by tinyBarChoice)
// and checks that each chord reaches the song's beat nearest its time in the
// audio (shifted by the silence put in front, if any), within a quarter beat,
// and that no other chord is written.
void ChordscopeEndToEnd::PlacesEachChordWhereItIsPlayed(const std::vector<test::TPlayedChord>& played,
                                                        int tinyBarChoice, double shiftMs) {
  ASSERT_TRUE(test::RenderMidi(dir, "changes.wav", test::PlayedChordsMidi(played)));
  ASSERT_TRUE(StartUp());
  MainOptions.SetByte(MainOpt::TinyBarChoice, static_cast<uint8_t>(tinyBarChoice));
  MainOptions.SetBool(MainOpt::TinyBarAlwaysShow, false);
  AnswerFile(dir + "changes.wav");
  Trigger("MenuChordscopeOpenWaveFile");
  ASSERT_TRUE(WaitFor([] { return !MainFormChordscopeVars.ChordscopeRunning && MainFormChordscopeVars.ChordscopeResultsPresent; }, 120000));
  const uint8_t types[4] = {1, 16, 64, 19};
  std::string heard;
  int changes = 0;
  for (int32_t s = 0; s <= LastChordSlot; ++s)
    if (SongChords[s]) {
      ++changes;
      heard += ChordToText(SongChords[s]) + "@" + std::to_string(std::lround(MsAtTick(BeatNumberToTick(s)))) + " ";
    }
  EXPECT_EQ(changes, static_cast<int>(played.size())) << heard;
  for (const test::TPlayedChord& p : played) {
    const double ms = 500.0 * p.StartBeat + shiftMs;
    int32_t slot = 0;
    for (int32_t s = 1; s <= LastChordSlot + 4; ++s)
      if (std::fabs(MsAtTick(BeatNumberToTick(s)) - ms) < std::fabs(MsAtTick(BeatNumberToTick(slot)) - ms)) slot = s;
    const uint16_t code = SongChords[slot];
    EXPECT_TRUE(code && RootPitchClasses[ChordRoot(code)] == p.Chord.Root && ChordType(code) == types[p.Chord.Quality])
        << "played at beat " << p.StartBeat << "; heard: " << heard;
    EXPECT_NEAR(MsAtTick(BeatNumberToTick(slot)), ms, 125.0) << "played at beat " << p.StartBeat;
  }
  for (const std::string& box : unexpected) ADD_FAILURE() << "unexpected box: " << box;
}

const test::TProgressionChord kC{0, 0}, kG{7, 0}, kAm{9, 1}, kF{5, 0}, kDm{2, 1}, kG7{7, 2}, kEm{4, 1};

// Chords that change on any beat of the bar, not only on bar lines.
TEST_F(ChordscopeEndToEnd, ChordsChangingOnAnyBeatLandWhereTheyArePlayed) {
  PlacesEachChordWhereItIsPlayed({{0, 4, kC}, {4, 2, kG}, {6, 2, kAm}, {8, 4, kF}, {12, 2, kDm}, {14, 2, kG7},
                                  {16, 3, kC}, {19, 1, kEm}, {20, 4, kAm}, {24, 2, kF}, {26, 2, kG}, {28, 4, kC}},
                                 1, 0.0);
}

// A song that starts with a two-beat pickup: kept as a short first bar, or
// made a whole bar by a second of silence in front of the audio.
const std::vector<test::TPlayedChord> kPickupSong = {{0, 2, kF},  {2, 4, kC},  {6, 4, kG},  {10, 4, kAm},
                                                     {14, 4, kF}, {18, 4, kC}, {22, 4, kG}, {26, 4, kC}};
TEST_F(ChordscopeEndToEnd, APickupKeptAsAShortBarKeepsItsChordsInPlace) {
  PlacesEachChordWhereItIsPlayed(kPickupSong, 0, 0.0);
}
TEST_F(ChordscopeEndToEnd, APickupFilledWithSilenceMovesItsChordsWithTheAudio) {
  PlacesEachChordWhereItIsPlayed(kPickupSong, 1, 1000.0);
}

TEST_F(ChordscopeEndToEnd, UseExistingSongKeepingBarLinesTakesChordsOnly) {
  ASSERT_TRUE(test::RenderProgression(dir, "prog.wav", false));
  ASSERT_TRUE(StartUp());
  AnswerFile(dir + "prog.wav");
  Trigger("MenuOpen");
  ASSERT_GT(TotalEventCount, 0);
  const int tempos = CountTempoRecords();
  const double tempo = TempoHead->Tempo;
  AnswerBox(QMessageBox::Yes);  // keep the bar lines
  Trigger("MenuChordscopeUseExistingSong");
  ASSERT_TRUE(WaitFor([] { return !MainFormChordscopeVars.ChordscopeRunning && MainFormChordscopeVars.ChordscopeResultsPresent; }, 120000));
  EXPECT_TRUE(MainFormChordscopeVars.ChordscopeKeepBars);
  EXPECT_EQ(CountTempoRecords(), tempos);
  EXPECT_EQ(TempoHead->Tempo, tempo);
  std::string heard;
  EXPECT_GE(RightBars(1, heard), 14) << heard;
  // Edit > Undo takes the detected chords back whole.
  Trigger("MenuUndo");
  for (int32_t s = 0; s < 80; ++s) EXPECT_EQ(SongChords[s], 0) << "slot " << s;
  for (const std::string& box : unexpected) ADD_FAILURE() << "unexpected box: " << box;
}

TEST_F(ChordscopeEndToEnd, CutOffFirstBarAsksAndIsDeleted) {
  ASSERT_TRUE(test::RenderProgression(dir, "cut.wav", true));
  ASSERT_TRUE(StartUp());
  AnswerFile(dir + "cut.wav");
  bool asked = false;
  answers.push_back([&asked](QDialog* d) {
    auto* t = qobject_cast<TTinyBarDialog*>(d);
    ASSERT_NE(t, nullptr);
    asked = true;
    EXPECT_EQ(t->windowTitle().toStdString(), "Bar 1 is smaller");
    test::SaveScreenshot(t, "first_bar_dialog_smaller");
    t->RadioButton2->setChecked(true);  // delete the first bar
    t->Button1->click();
  });
  Trigger("MenuChordscopeOpenWaveFile");
  ASSERT_TRUE(WaitFor([] { return !MainFormChordscopeVars.ChordscopeRunning && MainFormChordscopeVars.ChordscopeResultsPresent; }, 120000));
  EXPECT_TRUE(asked);
  for (int32_t b = 1; b <= 16; ++b) EXPECT_NEAR(BarMs(b), 2000.0, 40.0) << "bar " << b;
  EXPECT_EQ(MeterHead->Numerator, 4);
  std::string heard;
  EXPECT_GE(RightBars(1, heard), 14) << heard;
  for (const std::string& box : unexpected) ADD_FAILURE() << "unexpected box: " << box;
}

TEST_F(ChordscopeEndToEnd, RefusalsLeaveTheSong) {
  ASSERT_TRUE(StartUp());
  // An empty song.
  Trigger("MenuChordscopeUseExistingSong");
  EXPECT_TRUE(form->isEnabled());
  EXPECT_FALSE(MainFormChordscopeVars.ChordscopeResultsPresent);
  EXPECT_TRUE(Logged("The existing song is empty. Quitting."));
  // A render under 200,001 bytes: half a second of audio.
  ASSERT_TRUE(test::RenderProgression(dir, "prog.wav", false));
  const std::string cut = dir + "second.wav";
  ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -i '" + dir + "prog.wav' -t 0.5 '" + cut + "'").c_str()), 0);
  AnswerFile(cut);
  Trigger("MenuChordscopeOpenWaveFile");
  WaitFor([] { return !MainFormChordscopeVars.ChordscopeRunning; });
  EXPECT_FALSE(MainFormChordscopeVars.ChordscopeResultsPresent);
  EXPECT_TRUE(form->isEnabled());
  EXPECT_TRUE(Logged("Not enough audio data was generated to pass to CSP.  Quitting."));
  for (const std::string& box : unexpected) ADD_FAILURE() << "unexpected box: " << box;

  // A 24-bit song asks first; No renders nothing and leaves the song.
  AnswerFile(dir + "prog.wav");
  Trigger("MenuOpen");
  ASSERT_GT(TotalEventCount, 0);
  SetSongAudioFormat(44100, 24);
  const int32_t events = TotalEventCount;
  boxes.clear();
  AnswerBox(QMessageBox::No);
  Trigger("MenuChordscopeUseExistingSong");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(PS(3422)), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find(PS(3423)), std::string::npos) << boxes[0];
  EXPECT_FALSE(MainFormChordscopeVars.ChordscopeRunning);
  EXPECT_FALSE(MainFormChordscopeVars.ChordscopeResultsPresent);
  EXPECT_EQ(TotalEventCount, events);
  EXPECT_TRUE(form->isEnabled());
}

// With 48 kHz, 24 bits preferred for new songs, "Chordscope - Open Audio
// file" still brings the file in at 44,100 Hz, 16 bits: the detector is not
// asked about a 24-bit song, and the render goes ahead (here too short).
TEST_F(ChordscopeEndToEnd, OpenAudioFileComesInAt16BitsWhateverIsPreferred) {
  EnsureFoldersInitialised();
  test::WriteFileBytes(SettingsFolder + GetIniFileName(),
                       "[Output Ports]\n" + MidiOutDeviceName(0) +
                           "\n[Miscellaneous Settings]\nPreferredSamplingRate=48000\nPreferredBitResolution=24\n");
  const std::string wav = dir + "short.wav";
  test::WriteFileBytes(wav, test::MakeWav(2, 44100, 16, test::NoiseBytes(22050, 2, 7, 8000)));
  ASSERT_TRUE(StartUp());
  ASSERT_EQ(SongSampleRate, 48000);
  ASSERT_EQ(SongFileBits, 24);
  AnswerFile(wav);
  Trigger("MenuChordscopeOpenWaveFile");
  WaitFor([] { return !MainFormChordscopeVars.ChordscopeRunning; });
  EXPECT_EQ(SongSampleRate, 44100);
  EXPECT_EQ(SongFileBits, 16);
  EXPECT_EQ(MonoFileBytesPerSecond, 2 * 44100);
  EXPECT_GT(Song.TrackVars->EventCount[1], 0) << "the file was not imported";
  EXPECT_TRUE(Logged(PS(3426)));
  for (const std::string& box : unexpected) ADD_FAILURE() << "unexpected box: " << box;
}

// Set in the environment of the run from a folder without the detection
// program; names the file its findings go to.
constexpr const char* kMissingProgramRun = "VX_TEST_CSP_MISSING_RUN";

// Run from a copy of this test program in a folder without chordscope_vx:
// the program looks for the detection program beside itself, does not find
// it, says so and leaves the song as it was.
TEST_F(ChordscopeEndToEnd, MissingProgramRun) {
  if (!std::getenv(kMissingProgramRun)) GTEST_SKIP() << "run by AMissingProgramIsRefusedAndTheSongStays";
  ASSERT_FALSE(std::filesystem::exists(ChordscopeProgram())) << ChordscopeProgram();
  ASSERT_TRUE(test::RenderProgression(dir, "prog.wav", false));
  ASSERT_TRUE(StartUp());
  AnswerFile(dir + "prog.wav");
  Trigger("MenuOpen");
  ASSERT_GT(TotalEventCount, 0);
  const int64_t events = TotalEventCount;
  const int tempos = CountTempoRecords();
  const double tempo = TempoHead->Tempo;
  const int32_t end = Song.TimeVars->EndTick;
  const int8_t key = SongKeySig;
  const std::string title = SongTitle;
  std::vector<uint16_t> chords(SongChords, SongChords + 200);
  AnswerBox(QMessageBox::Yes);  // keep the bar lines
  std::string said;
  answers.push_back([&said](QDialog* d) {
    said = test::BoxText(d).toStdString();
    Press(d, QMessageBox::Ok);
  });
  Trigger("MenuChordscopeUseExistingSong");
  ASSERT_TRUE(WaitFor([this] { return !MainFormChordscopeVars.ChordscopeRunning && answers.empty(); }, 60000));
  EXPECT_EQ(said, "Unable to run " + ChordscopeProgram() + ". Error code -1");
  EXPECT_FALSE(MainFormChordscopeVars.ChordscopeResultsPresent);
  EXPECT_TRUE(form->isEnabled());
  EXPECT_EQ(TotalEventCount, events);
  EXPECT_EQ(CountTempoRecords(), tempos);
  EXPECT_EQ(TempoHead->Tempo, tempo);
  EXPECT_EQ(Song.TimeVars->EndTick, end);
  EXPECT_EQ(SongKeySig, key);
  EXPECT_EQ(SongTitle, title);
  EXPECT_TRUE(std::equal(chords.begin(), chords.end(), SongChords)) << "the chords changed";
  for (const std::string& box : unexpected) ADD_FAILURE() << "unexpected box: " << box;
}

TEST_F(ChordscopeEndToEnd, AMissingProgramIsRefusedAndTheSongStays) {
  if (std::getenv(kMissingProgramRun)) GTEST_SKIP() << "the run from the bare folder";
  // This test program, linked (or copied) into a folder of its own.
  const std::string bare = test::MakeTempDir("csp_bare");
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  const std::string copy = bare + self.filename().string();
  std::error_code ec;
  std::filesystem::create_hard_link(self, copy, ec);
  if (ec) ASSERT_TRUE(std::filesystem::copy_file(self, copy, ec)) << ec.message();
  // The accompaniment program's folder stays beside it, as installed.
  std::filesystem::create_directory_symlink(self.parent_path() / "HN", bare + "HN", ec);
  ASSERT_FALSE(std::filesystem::exists(bare + "chordscope_vx"));
  const std::string log = dir + "run.log";
  // The shipped resources stay those of the build folder.
  const std::string command = std::string(kMissingProgramRun) + "=1 VXW_RESOURCES='" + ResourceFolderPath() + "' '" +
                              copy + "' --gtest_filter=ChordscopeEndToEnd.MissingProgramRun > '" + log + "' 2>&1";
  const int status = std::system(command.c_str());
  const std::string output = test::ReadFileBytes(log);
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("[       OK ] ChordscopeEndToEnd.MissingProgramRun"), std::string::npos) << output;
  std::filesystem::remove(copy, ec);
}

// Set in the environment of the run from a folder whose detection program
// never answers; names the file that program writes its process id to.
constexpr const char* kSilentProgramRun = "VX_TEST_CSP_SILENT_RUN";

// Run beside a detection program that never answers: the wait window names
// it; its Cancel ends the program, the song stays as it was and plays.
TEST_F(ChordscopeEndToEnd, SilentProgramRun) {
  const char* pidFile = std::getenv(kSilentProgramRun);
  if (!pidFile) GTEST_SKIP() << "run by ASilentProgramIsCancelledFromTheWaitWindow";
  ASSERT_TRUE(test::RenderProgression(dir, "prog.wav", false));
  ASSERT_TRUE(StartUp());
  AnswerFile(dir + "prog.wav");
  Trigger("MenuOpen");
  ASSERT_GT(TotalEventCount, 0);
  const int64_t events = TotalEventCount;
  const double tempo = TempoHead->Tempo;
  std::vector<uint16_t> chords(SongChords, SongChords + 200);
  AnswerBox(QMessageBox::Yes);  // keep the bar lines
  std::string waitText;
  pid_t silent = 0;
  // Once the program runs and says so, the wait window is shown; Cancel is pressed.
  std::function<void()> pressCancel = [&] {
    QDialog* wait = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "ProgramWaitForm" && w->isVisible()) wait = qobject_cast<QDialog*>(w);
    const std::string pid = test::ReadFileBytes(pidFile);
    if (!wait || pid.empty()) {
      QTimer::singleShot(50, form.get(), pressCancel);
      return;
    }
    silent = static_cast<pid_t>(std::atoi(pid.c_str()));
    if (auto* text = wait->findChild<QLabel*>("WaitText")) waitText = text->text().toStdString();
    test::SaveScreenshot(wait, "program_wait_window");
    wait->findChild<QPushButton*>("CancelButton")->click();
  };
  QTimer::singleShot(50, form.get(), pressCancel);
  Trigger("MenuChordscopeUseExistingSong");
  EXPECT_FALSE(MainFormChordscopeVars.ChordscopeRunning);
  ASSERT_GT(silent, 0) << "the program never ran";
  EXPECT_NE(waitText.find(ChordscopeProgram()), std::string::npos) << waitText;
  EXPECT_NE(::kill(silent, 0), 0) << "the program still runs";
  EXPECT_FALSE(MainFormChordscopeVars.ChordscopeResultsPresent);
  EXPECT_TRUE(form->isEnabled());
  EXPECT_EQ(TotalEventCount, events);
  EXPECT_EQ(TempoHead->Tempo, tempo);
  EXPECT_TRUE(std::equal(chords.begin(), chords.end(), SongChords)) << "the chords changed";
  EXPECT_TRUE(Logged("cancelled"));
  // The song plays.
  form->PlayButtonClick();
  EXPECT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load() && Song.TimeVars->CurrentTick.load() > 0; }, 10000));
  form->StopButtonClick();
  for (const std::string& box : unexpected) ADD_FAILURE() << "unexpected box: " << box;
}

TEST_F(ChordscopeEndToEnd, ASilentProgramIsCancelledFromTheWaitWindow) {
  if (std::getenv(kSilentProgramRun) || std::getenv(kMissingProgramRun)) GTEST_SKIP() << "a run from another folder";
  // This test program in a folder of its own, beside a detection program
  // that only sleeps.
  const std::string bare = test::MakeTempDir("csp_silent");
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  const std::string copy = bare + self.filename().string();
  std::error_code ec;
  std::filesystem::create_hard_link(self, copy, ec);
  if (ec) ASSERT_TRUE(std::filesystem::copy_file(self, copy, ec)) << ec.message();
  std::filesystem::create_directory_symlink(self.parent_path() / "HN", bare + "HN", ec);
  test::WriteFileBytes(bare + "chordscope_vx", std::string("#!/bin/sh\necho $$ > \"$") + kSilentProgramRun +
                                                   "\"\nexec sleep 600\n");
  std::filesystem::permissions(bare + "chordscope_vx", std::filesystem::perms::owner_all);
  const std::string log = dir + "silent.log";
  const std::string command = std::string(kSilentProgramRun) + "='" + dir + "silent.pid' VXW_RESOURCES='" +
                              ResourceFolderPath() + "' '" + copy +
                              "' --gtest_filter=ChordscopeEndToEnd.SilentProgramRun > '" + log + "' 2>&1";
  const int status = std::system(command.c_str());
  const std::string output = test::ReadFileBytes(log);
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("[       OK ] ChordscopeEndToEnd.SilentProgramRun"), std::string::npos) << output;
  std::filesystem::remove(copy, ec);
}

}  // namespace
}  // namespace vx

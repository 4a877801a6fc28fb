// Crash recovery with audio, through the program's start-up on the null audio
// device: a song of a MIDI track and two audio tracks (Insert Wave File) is
// playing when the program is killed with SIGKILL; the next start offers the
// recovery song, and the recovered song holds both regions and the MIDI track
// and plays both regions sample for sample.
//
// The killed program is this test program run again in a child process on the
// same home folder (RecoveryEndToEnd.KilledWhilePlaying, skipped otherwise).
#include <QAction>
#include <QDialog>
#include <QThread>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "audioengine/track_gains.h"
#include "core/message_catalogue.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/shared_globals.h"
#include "song/song_audio_format.h"
#include "song/wave_event.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/mainwindow/smf_bytes.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "transport/recorded_takes.h"

extern char** environ;

namespace vx::test {
namespace {

// Set for the child run: the parent's home folder and the test's folder.
constexpr const char* kRecoveryChildHome = "VXW_RECOVERY_TEST_HOME";
constexpr const char* kRecoveryChildDir = "VXW_RECOVERY_TEST_DIR";
// Set for the child run that opens a wave instead of building a song.
constexpr const char* kRecoveryChildWave = "VXW_RECOVERY_TEST_WAVE";

int64_t RecoveryWavFrames(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec || size < 44 ? 0 : int64_t((size - 44) / 4);
}

// 16-bit samples of a WAV file's data (all channels interleaved), read with sox.
std::vector<int16_t> RecoverySamples(const std::string& wav) {
  const std::string raw = wav + ".raw";
  RunCapture("sox '" + wav + "' -t raw -e signed -b 16 '" + raw + "'");
  const std::string bytes = ReadFileBytes(raw);
  std::vector<int16_t> v(bytes.size() / 2);
  std::memcpy(v.data(), bytes.data(), v.size() * 2);
  return v;
}

class RecoveryEndToEnd : public ProgramTest {
 protected:
  void SetUp() override {
    if (const char* home = std::getenv(kRecoveryChildHome)) setenv("VXW_HOME", home, 1);
    ProgramTest::SetUp();
  }
  void Trigger(QAction* a) {
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  // Answers the next box: Yes to the recovery question, No to any other.
  void AnswerRecoveryYes() {
    answers.push_back([](QDialog* d) {
      const bool recovery = BoxText(d).toStdString() == PS(1621);
      if (recovery) SaveScreenshot(d, "recovery_question");
      Press(d, recovery ? QMessageBox::Yes : QMessageBox::No);
    });
  }
  // The audio regions of a track: (tick, data bytes of the region).
  static std::vector<std::pair<int32_t, std::string>> Regions(int track) {
    std::vector<std::pair<int32_t, std::string>> out;
    for (EvPntr e = Song.TrackEventHeads[track]; e; e = e == Song.TrackEventTails[track] ? nullptr : e->next) {
      if (e->EventType != kAudioEventType) continue;
      const TWaveEvent* w = GetWaveEvent(e);
      if (!w) continue;
      const std::string bytes = ReadFileBytes(w->TempFileName);
      out.push_back({e->TimeStamp, bytes.substr(size_t(w->FileDataOffset), size_t(w->WaveDataSize))});
    }
    return out;
  }
  static int NoteCount(int track) {
    int n = 0;
    for (EvPntr e = Song.TrackEventHeads[track]; e; e = e == Song.TrackEventTails[track] ? nullptr : e->next)
      n += (e->EventType & 0xF0) == 0x90;
    return n;
  }
};

// The child: builds the song as a user would, starts playing and waits to be killed.
TEST_F(RecoveryEndToEnd, KilledWhilePlaying) {
  const char* folder = std::getenv(kRecoveryChildDir);
  if (!std::getenv(kRecoveryChildHome) || !folder || std::getenv(kRecoveryChildWave)) GTEST_SKIP() << "the program that the recovery test kills";
  const std::string dir = folder;
  WriteFileBytes(dir + "child_home", TestHome());
  ASSERT_TRUE(StartUp());
  ASSERT_EQ(SongSampleRate, 44100);
  ASSERT_EQ(SongFileBits, 16);
  AnswerFile(dir + "song.mid");
  Trigger(form->MenuOpen);
  ASSERT_EQ(NoteCount(1), int(SmfTestNotes().size()));
  // File > Insert Wave File on tracks 2 and 3, each at the song's start.
  for (const auto& [track, name] : {std::pair{2, "a.wav"}, std::pair{3, "b.wav"}}) {
    Song.TrackVars->CurrentTrack = track;
    AnswerFile(dir + name);
    answers.push_back([](QDialog* d) { d->accept(); });  // the Import Wave File dialog
    Trigger(form->findChild<QAction*>("InsertWaveFile"));
    ASSERT_EQ(Regions(track).size(), 1u) << name;
  }
  ASSERT_TRUE(unexpected.empty()) << unexpected.front();
  ASSERT_TRUE(std::filesystem::exists(RecoverySongPath()));
  form->PlayButtonClick();
  const std::string played = std::getenv("VXW_AUDIO_WAV");
  ASSERT_TRUE(WaitFor([&] { return RecoveryWavFrames(played) > 22050; }, 60000)) << "the song did not play";
  WriteFileBytes(dir + "playing", "1");
  WaitFor([] { return false; }, 120000);  // killed here
}

TEST_F(RecoveryEndToEnd, ASongKilledWhilePlayingComesBackWithItsAudioAndPlaysIt) {
  if (std::getenv(kRecoveryChildHome)) GTEST_SKIP() << "the child run";
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  const std::string dir = MakeTempDir("recovery_e2e");
  const auto smf = SmfTestFile();
  WriteFileBytes(dir + "song.mid", std::string(smf.begin(), smf.end()));
  RunCapture("sox -n -r 44100 -b 16 -c 1 '" + dir + "a.wav' synth 2.0 sine 440 vol 0.4");
  RunCapture("sox -n -r 44100 -b 16 -c 1 '" + dir + "b.wav' synth 1.5 sine 660 vol 0.3");
  const std::vector<int16_t> a = RecoverySamples(dir + "a.wav"), b = RecoverySamples(dir + "b.wav");
  ASSERT_EQ(a.size(), 88200u);
  ASSERT_EQ(b.size(), 66150u);

  // The program, killed while it plays the song.
  const std::string home = std::getenv("VXW_HOME");
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<std::string> args = {self, "--gtest_filter=RecoveryEndToEnd.KilledWhilePlaying"};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "VXW_AUDIO_WAV=", 14) != 0) env.push_back(*e);
  env.push_back(std::string(kRecoveryChildHome) + "=" + home);
  env.push_back(std::string(kRecoveryChildDir) + "=" + dir);
  env.push_back("VXW_AUDIO_WAV=" + dir + "killed.wav");
  std::vector<char*> argv, envp;
  for (std::string& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (std::string& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
  bool playing = false, ended = false;
  for (int i = 0; i < 1800 && !playing && !ended; ++i) {
    int status = 0;
    ended = waitpid(pid, &status, WNOHANG) == pid;
    playing = std::filesystem::exists(dir + "playing");
    if (!playing && !ended) QThread::msleep(50);
  }
  if (!ended) {
    ::kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
  }
  if (const std::string childHome = ReadFileBytes(dir + "child_home"); !childHome.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(childHome, ec);
  }
  ASSERT_TRUE(playing) << "the child program ended before it played (see its output above)";
  ASSERT_TRUE(std::filesystem::exists(RecoverySongPath()));

  // The next start offers the recovery song; Yes takes it up.
  const std::string played = dir + "recovered.wav";
  setenv("VXW_AUDIO_WAV", played.c_str(), 1);
  for (int i = 0; i < 3; ++i) AnswerRecoveryYes();
  ASSERT_TRUE(StartUp());
  EXPECT_NE(std::find(boxes.begin(), boxes.end(), PS(1621)), boxes.end()) << "no recovery question";
  EXPECT_EQ(NoteCount(1), int(SmfTestNotes().size()));
  const auto r2 = Regions(2), r3 = Regions(3);
  ASSERT_EQ(r2.size(), 1u) << "the first audio region did not come back";
  ASSERT_EQ(r3.size(), 1u) << "the second audio region did not come back";
  EXPECT_EQ(r2[0].first, 0);
  EXPECT_EQ(r3[0].first, 0);
  EXPECT_TRUE(r2[0].second == Int16Bytes(a.data(), a.size()));
  EXPECT_TRUE(r3[0].second == Int16Bytes(b.data(), b.size()));

  // Played from the start, the device hears both regions mixed with their
  // tracks' gains, within one step of the last bit.
  ASSERT_EQ(Song.TimeVars->CurrentTick.load(), 0);
  form->PlayButtonClick();
  const int64_t want = int64_t(a.size());
  WaitFor([&] { return RecoveryWavFrames(played) >= want + 4410 || !Song.Switches->ClockRunning.load(); }, 30000);
  WaitFor([&] { return RecoveryWavFrames(played) >= want; }, 10000);
  form->StopButtonClick();
  for (int i = 0; i < 40; ++i) Pump(), QThread::msleep(5);
  unsetenv("VXW_AUDIO_WAV");
  const std::vector<int16_t> got = RecoverySamples(played);
  ASSERT_GE(int64_t(got.size()), 2 * want) << "the recovered song did not play its audio to the end";
  const TTrackGains g2 = ComputeTrackGains(2, false, 1.0), g3 = ComputeTrackGains(3, false, 1.0);
  int worst = 0;
  int64_t worstAt = 0;
  int peak = 0;
  for (int64_t i = 0; i < want; ++i)
    for (int c = 0; c < 2; ++c) {
      const double x = (c ? g2.DryR : g2.DryL) * a[size_t(i)] +
                       (i < int64_t(b.size()) ? (c ? g3.DryR : g3.DryL) * b[size_t(i)] : 0.0);
      const int d = std::abs(int(got[size_t(2 * i + c)]) - int(std::lround(std::clamp(x, -32768.0, 32767.0))));
      if (d > worst) worst = d, worstAt = i;
      peak = std::max(peak, std::abs(int(got[size_t(2 * i + c)])));
    }
  EXPECT_GT(peak, 4000) << "the regions were not heard";
  EXPECT_LE(worst, 1) << "at frame " << worstAt;
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// The child: a WAV named on the command line is opened at start-up; then it
// waits to be killed.
TEST_F(RecoveryEndToEnd, WaveOpenedThenKilled) {
  const char* folder = std::getenv(kRecoveryChildDir);
  if (!std::getenv(kRecoveryChildHome) || !folder || !std::getenv(kRecoveryChildWave))
    GTEST_SKIP() << "the program that the opened-wave recovery test kills";
  const std::string dir = folder;
  WriteFileBytes(dir + "child_home", TestHome());
  MainFormServices.CommandLine = {dir + "opened.wav"};
  ASSERT_TRUE(StartUp());
  int regions = 0;
  for (int t = 1; t <= 48; ++t) regions += int(Regions(t).size());
  ASSERT_EQ(regions, 1) << "the wave was not opened";
  ASSERT_TRUE(unexpected.empty()) << unexpected.front();
  WriteFileBytes(dir + "opened", "1");
  WaitFor([] { return false; }, 120000);  // killed here
}

// A WAV opened from the command line, then the program killed: the next
// start offers the recovery song, and it holds the opened audio.
TEST_F(RecoveryEndToEnd, AnOpenedWaveComesBackAfterAKill) {
  if (std::getenv(kRecoveryChildHome)) GTEST_SKIP() << "the child run";
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  const std::string dir = MakeTempDir("recovery_wave_e2e");
  RunCapture("sox -n -r 44100 -b 16 -c 1 '" + dir + "opened.wav' synth 1.0 sine 330 vol 0.4");
  const std::vector<int16_t> a = RecoverySamples(dir + "opened.wav");
  ASSERT_EQ(a.size(), 44100u);

  const std::string home = std::getenv("VXW_HOME");
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<std::string> args = {self, "--gtest_filter=RecoveryEndToEnd.WaveOpenedThenKilled"};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  env.push_back(std::string(kRecoveryChildHome) + "=" + home);
  env.push_back(std::string(kRecoveryChildDir) + "=" + dir);
  env.push_back(std::string(kRecoveryChildWave) + "=1");
  std::vector<char*> argv, envp;
  for (std::string& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (std::string& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
  bool opened = false, ended = false;
  for (int i = 0; i < 1800 && !opened && !ended; ++i) {
    int status = 0;
    ended = waitpid(pid, &status, WNOHANG) == pid;
    opened = std::filesystem::exists(dir + "opened");
    if (!opened && !ended) QThread::msleep(50);
  }
  if (!ended) {
    ::kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
  }
  if (const std::string childHome = ReadFileBytes(dir + "child_home"); !childHome.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(childHome, ec);
  }
  ASSERT_TRUE(opened) << "the child program ended before it opened the wave (see its output above)";
  ASSERT_TRUE(std::filesystem::exists(RecoverySongPath())) << "no recovery song";

  for (int i = 0; i < 3; ++i) AnswerRecoveryYes();
  ASSERT_TRUE(StartUp());
  EXPECT_NE(std::find(boxes.begin(), boxes.end(), PS(1621)), boxes.end()) << "no recovery question";
  std::vector<std::pair<int32_t, std::string>> found;
  for (int t = 1; t <= 48; ++t)
    for (const auto& r : Regions(t)) found.push_back(r);
  ASSERT_EQ(found.size(), 1u) << "the opened audio did not come back";
  EXPECT_EQ(found[0].first, 0);
  EXPECT_TRUE(found[0].second == Int16Bytes(a.data(), a.size())) << "the audio is not the opened wave's";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A song with audio saved without error no longer needs its recovery copy
// (which names region files the save has just erased): it is gone, and the
// next start asks nothing.
TEST_F(RecoveryEndToEnd, SavingASongWithAudioErasesTheRecoveryCopy) {
  if (std::getenv(kRecoveryChildHome)) GTEST_SKIP() << "the child run";
  const std::string dir = MakeTempDir("recovery_save_e2e");
  WriteFileBytes(dir + "opened.wav", MakeWav(1, 44100, 16, NoiseBytes(44100, 1, 5, 6000)));
  MainFormServices.CommandLine = {dir + "opened.wav"};
  ASSERT_TRUE(StartUp());
  ASSERT_TRUE(std::filesystem::exists(RecoverySongPath())) << "opening the wave wrote no recovery copy";
  AnswerFile(dir + "SAVED.SEQ");
  Trigger(form->findChild<QAction*>("MenuSaveAs"));
  ASSERT_TRUE(std::filesystem::exists(dir + "SAVED.SEQ"));
  EXPECT_FALSE(std::filesystem::exists(RecoverySongPath())) << "the recovery copy outlived the save";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx::test

// The song's audio format changed in Options > Preferences with audio in the
// song, through the program's start-up offscreen on the null audio device:
// Yes to the question converts the audio through the program's own converter
// (length and pitch kept: it matches sox's rate conversion of the same tone)
// and the song plays at the new rate; with a full disk the change is refused
// with a message and the song keeps its format and its audio.
#include <sys/resource.h>

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "audiowork/editing/insert_wave.h"
#include "core/message_catalogue.h"
#include "setup/ui/audio_settings_frame.h"
#include "setup/ui/preferences_dialog.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/shared_globals.h"
#include "song/song_audio_format.h"
#include "song/wave_event.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"

namespace vx::test {
namespace {

// The Preferences' song format item for 16 bits at 48 kHz.
constexpr int kFormat16At48k = 5;

std::vector<int16_t> FormatTestSamples(const std::string& bytes) {
  std::vector<int16_t> v(bytes.size() / 2);
  std::memcpy(v.data(), bytes.data(), v.size() * 2);
  return v;
}

// The best normalised correlation of got with want over lags -64..64,
// taken over want's middle (the converters' edges differ).
double FormatChangeBestCorrelation(const std::vector<int16_t>& got, const std::vector<int16_t>& want) {
  double best = -1;
  const size_t from = want.size() / 10, to = want.size() - want.size() / 10;
  for (int lag = -64; lag <= 64; ++lag) {
    double xy = 0, xx = 0, yy = 0;
    for (size_t i = from; i < to; ++i) {
      const int64_t j = int64_t(i) + lag;
      const double x = j >= 0 && j < int64_t(got.size()) ? got[size_t(j)] : 0.0, y = want[i];
      xy += x * y, xx += x * x, yy += y * y;
    }
    if (xx > 0 && yy > 0) best = std::max(best, xy / std::sqrt(xx * yy));
  }
  return best;
}

class AudioFormatEndToEnd : public ProgramTest {
 protected:
  // Options > Preferences, the audio page's song format set to item, OK.
  void ChangeSongFormat(int item) {
    answers.push_front([item](QDialog* d) {
      auto* p = qobject_cast<TTabbedPreferencesDlg*>(d);
      if (!p) {
        d->reject();
        return;
      }
      p->PageControl1->setCurrentIndex(kPrefAudio);
      p->AudioFrame1->FileTypeCombo->setCurrentIndex(item);
      p->OKButton->click();
      if (p->isVisible()) p->reject();
    });
    QAction* a = form->findChild<QAction*>("MenuTabbedPreferences");
    ASSERT_NE(a, nullptr);
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  // Region (tick, data bytes) of track 1.
  static std::vector<std::pair<int32_t, std::string>> TrackRegions() {
    std::vector<std::pair<int32_t, std::string>> out;
    for (EvPntr e = Song.TrackEventHeads[1]; e; e = e == Song.TrackEventTails[1] ? nullptr : e->next)
      if (const TWaveEvent* w = e->EventType == kAudioEventType ? GetWaveEvent(e) : nullptr)
        out.push_back({e->TimeStamp, ReadFileBytes(w->TempFileName).substr(size_t(w->FileDataOffset), size_t(w->WaveDataSize))});
    return out;
  }
  // Answers the next box with the button, keeping a picture of it first.
  void AnswerShot(QMessageBox::StandardButton button, const char* picture) {
    answers.push_back([button, picture](QDialog* d) {
      SaveScreenshot(d, picture);
      Press(d, button);
    });
  }
  bool Told(int id) const { return std::find(boxes.begin(), boxes.end(), PS(id)) != boxes.end(); }
  std::string dir = MakeTempDir("format_e2e");
};

TEST_F(AudioFormatEndToEnd, ANewFormatConvertsTheSongsAudioAndAFullDiskRefusesIt) {
  if (!HaveSox()) GTEST_SKIP() << "sox missing";
  const std::string played = dir + "played.wav";
  setenv("VXW_AUDIO_WAV", played.c_str(), 1);
  ASSERT_TRUE(StartUp());
  ASSERT_EQ(SongSampleRate, 44100);
  ASSERT_EQ(SongFileBits, 16);
  const std::string tone = dir + "tone.wav", reference = dir + "reference.wav";
  RunCapture("sox -n -r 44100 -b 16 -c 1 '" + tone + "' synth 2.0 sine 440 vol 0.5");
  RunCapture("sox '" + tone + "' -r 48000 '" + reference + "' rate");
  Song.TrackVars->TrackType[1] = 2;
  Song.TrackVars->PlayState[1] = 2;
  ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, 1, tone, false, false, 0, false));
  const auto before = TrackRegions();
  ASSERT_EQ(before.size(), 1u);

  {
    SCOPED_TRACE("a full disk: files stop growing at 64 KB");
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = old;
    lim.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &lim);
    AnswerShot(QMessageBox::Yes, "format_change_question");  // convert the song's audio?
    for (int i = 0; i < 3; ++i) AnswerShot(QMessageBox::Ok, "format_change_refused");
    ChangeSongFormat(kFormat16At48k);
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_TRUE(Told(1987));
    EXPECT_TRUE(Told(1813)) << "the refusal was not told";
    EXPECT_EQ(SongSampleRate, 44100);
    EXPECT_EQ(SongFileBits, 16);
    EXPECT_EQ(TrackRegions(), before);
  }

  boxes.clear();
  answers.clear();
  unexpected.clear();
  AnswerBox(QMessageBox::Yes);
  ChangeSongFormat(kFormat16At48k);
  EXPECT_TRUE(Told(1987));
  EXPECT_FALSE(Told(1813));
  ASSERT_EQ(SongSampleRate, 48000);
  EXPECT_EQ(SongFileBits, 16);
  const auto after = TrackRegions();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].first, 0);
  const std::vector<int16_t> got = FormatTestSamples(after[0].second);
  RunCapture("sox '" + reference + "' -t raw -e signed -b 16 '" + reference + ".raw'");
  const std::vector<int16_t> want = FormatTestSamples(ReadFileBytes(reference + ".raw"));
  ASSERT_EQ(want.size(), 96000u);
  // Length kept: 2 s at the new rate, give or take the converter's edges.
  EXPECT_NEAR(double(got.size()), 96000.0, 960.0);
  EXPECT_GT(FormatChangeBestCorrelation(got, want), 0.99) << "the converted tone is not sox's";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();

  // The converted song plays at 48 kHz.
  ASSERT_EQ(Song.TimeVars->CurrentTick.load(), 0);
  form->PlayButtonClick();
  WaitFor([&] {
    std::error_code ec;
    return std::filesystem::exists(played) && std::filesystem::file_size(played, ec) > 4 * 48000;
  });
  form->StopButtonClick();
  for (int i = 0; i < 40; ++i) Pump(), QThread::msleep(5);
  unsetenv("VXW_AUDIO_WAV");
  EXPECT_EQ(Soxi("-r", played), 48000);
  EXPECT_GE(Soxi("-s", played), 48000);
}

}  // namespace
}  // namespace vx::test

// The video window as a musician meets it, through the program's own
// start-up offscreen: File > Open of a video imports its sound and opens the
// window; with an offset of 2,000 ms song time 10 s shows the frame ffmpeg
// gives at 8 s; playing starts the video at the song's place and stopping
// pauses it; at 25 % the song plays and the picture holds; "<2" moves the
// song 2 s back; Cancel in the settings keeps a changed offset but not a new
// start time; a song saved beside a video of its name opens it again; Save As
// into another folder puts a copy of the video beside the song, once.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>

#include "audio/base/audio_time.h"
#include "audio/base/wave_file.h"
#include "core/file_system.h"
#include "core/flash_messages.h"
#include "core/song_texts.h"
#include "core/ui/controls_by_tag.h"
#include "platform/devices/audio.h"
#include "settings/main_options.h"
#include "settings/program_start.h"
#include "settings/song_settings.h"
#include "song/event_list.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "songfiles/seq_writer.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/chord_progression_song.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "tests/support/vxw_play.h"
#include "transport/position_displays.h"
#include "transport/transport.h"
#include "core/ui/track_bar.h"
#include "views/performance/ui/media_form.h"
#include "core/input_state.h"
#include "editing/ui/entry_dialogs.h"
#include "core/ui_services.h"
#include "mainwindow/main_window_state.h"
#include "platform/paths.h"
#include "views/performance/ui/video_settings_dialog.h"

namespace vx {
namespace {

bool HaveFfmpeg() { return std::system("command -v ffmpeg >/dev/null 2>&1") == 0; }

// The mean difference per colour channel of two pictures of one size.
double MeanDifference(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.isNull()) return 1e9;
  const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  double sum = 0;
  for (int row = 0; row < x.height(); ++row) {
    const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col)
      sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col])) +
             std::abs(qBlue(p[col]) - qBlue(q[col]));
  }
  return sum / (3.0 * x.width() * x.height());
}

class VideoWindowEndToEnd : public test::ProgramTest {
 protected:
  void TearDown() override {
    if (form && Song.Switches && Song.Switches->ClockRunning.load()) form->StopButtonClick();
    delete TMediaForm2::Instance;
    VideoSync = TVideoSyncGlobals();
    ProgramTest::TearDown();
  }
  // The test video: 20 s of ffmpeg's moving test picture at 25 fps with a
  // 440 Hz tone.
  std::string MakeVideo(const std::string& name) {
    const std::string path = dir + name;
    test::RunCapture("ffmpeg -loglevel error -y -f lavfi -i testsrc2=s=320x240:r=25:d=20 -f lavfi -i sine=f=440:d=20 "
                     "-shortest '" + path + "' 2>&1");
    return path;
  }
  // ffmpeg's own frame at `seconds`, as 32-bit RGB.
  QImage FfmpegFrame(const std::string& video, double seconds) {
    const std::string png = dir + "ffmpeg_frame.png";
    test::RunCapture("ffmpeg -loglevel error -y -ss " + std::to_string(seconds) + " -i '" + video +
                     "' -frames:v 1 '" + png + "' 2>&1");
    return QImage(QString::fromStdString(png));
  }
  bool OpenFile(const std::string& file) {
    AnswerFile(file);
    QAction* open = form->findChild<QAction*>("MenuOpen");
    if (!open) return false;
    open->trigger();
    return WaitFor([] { return TMediaForm2::Instance && TMediaForm2::Instance->isVisible(); }, 20000);
  }
  void Click(const char* button) {
    QPushButton* b = TMediaForm2::Instance->Button(button);
    ASSERT_NE(b, nullptr) << button;
    b->click();
    Pump();
  }
  // The window's "Settings..." with the answer filled in by `fill`, closed
  // with OK or Cancel.
  void RunSettings(const std::function<void(TVideoOffset*)>& fill, bool ok) {
    answers.push_back([fill, ok](QDialog* d) {
      auto* dlg = qobject_cast<TVideoOffset*>(d);
      if (!dlg) {
        d->reject();
        return;
      }
      fill(dlg);
      if (ok) dlg->accept();
      else dlg->reject();
    });
    Click("SpeedButton1");
    WaitFor([this] { return answers.empty(); }, 5000);
  }
  void GoTo(double ms) {
    Song.TimeVars->CurrentTick = TickAtMs(ms);
    UpdatePositionDisplays(0, false);
    Pump();
  }
  double SongMs() const { return TicksToMsFloat(Song.TimeVars->CurrentTick.load()); }
  TVideoPlayer& Player() { return TMediaForm2::Instance->Player(); }
  std::string AllBoxes() const {
    std::string all;
    for (const std::string& b : boxes) all += "[" + b + "] ";
    return all;
  }
  std::string dir = test::MakeTempDir("video_e2e");
};

TEST_F(VideoWindowEndToEnd, AVideoPlaysInStepWithTheSong) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const std::string video = MakeVideo("t.mp4");
  ASSERT_TRUE(std::filesystem::exists(video));
  ASSERT_TRUE(StartUp());
  ASSERT_TRUE(OpenFile(video)) << "the video window did not open; boxes: " << AllBoxes();
  TMediaForm2* w = TMediaForm2::Instance;
  ASSERT_TRUE(w->VideoLoaded());
  EXPECT_TRUE(w->IsVideo());
  EXPECT_EQ(Player().Info().Width, 320);
  EXPECT_EQ(Player().Info().Height, 240);
  EXPECT_NEAR(Player().Duration(), 20.0, 0.1);
  // Its sound came into the song.
  EXPECT_GT(Song.TrackVars->EventCount[1], 0) << AllBoxes();
  EXPECT_TRUE(unexpected.empty()) << AllBoxes();

  // An offset of 2,000 ms: song time 10 s shows the video's frame at 8 s.
  RunSettings([](TVideoOffset* d) { d->SpinEdit1->setValue(2000); }, true);
  EXPECT_EQ(SongSettings.GetInt32(kSongVideoOffsetMs), 2000);
  GoTo(10000);
  Click("SpeedButton4");  // "Re-sync now"
  ASSERT_TRUE(WaitFor([&] { return std::fabs(Player().CurrentFramePts() - 8.0) < 1e-3; }, 10000))
      << "frame shown at " << Player().CurrentFramePts();
  const QImage ours = Player().CurrentFrame();
  const QImage theirs = FfmpegFrame(video, 8.0);
  ASSERT_FALSE(theirs.isNull());
  EXPECT_LT(MeanDifference(ours, theirs), 3.0);
  // A frame a second away differs plainly: the comparison sees the picture move.
  EXPECT_GT(MeanDifference(ours, FfmpegFrame(video, 9.0)), 3.0);
  // The window draws it with its proportions kept, centred, black beside it.
  QWidget* area = w->findChild<QWidget*>("PanelWithCanvas1");
  ASSERT_NE(area, nullptr);
  const QImage shown = area->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QRect r = TVideoPicture::PictureRect(ours.size(), shown.size());
  ASSERT_FALSE(r.isEmpty());
  EXPECT_NEAR(double(r.width()) / r.height(), 320.0 / 240.0, 0.02);
  EXPECT_TRUE(r.width() == shown.width() || r.height() == shown.height()) << "not as large as fits";
  EXPECT_LT(MeanDifference(shown.copy(r), ours.scaled(r.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)), 3.0);
  if (r.left() >= 2) {
    EXPECT_EQ(shown.pixel(r.left() / 2, shown.height() / 2), qRgb(0, 0, 0));
    EXPECT_EQ(shown.pixel(shown.width() - 1 - r.left() / 2, shown.height() / 2), qRgb(0, 0, 0));
  }
  test::SaveScreenshot(w, "video_window_at_8s");

  // Play from song time 10 s: the video runs from 8 s on; Stop pauses it.
  form->PlayButtonClick();
  ASSERT_TRUE(WaitFor([&] { return VideoSync.Started && Player().Playing(); }, 10000));
  ASSERT_TRUE(WaitFor([&] { return Player().CurrentFramePts() > 8.3; }, 10000)) << "the picture does not move";
  const double expected = (SongMs() - 2000) / 1000.0;
  EXPECT_NEAR(Player().Position(), expected, 0.3);
  // The window's own Stop stops the song too and clears the drift shown.
  w->Label1->setText("Diff=37 MS");
  Click("StopButton1");
  ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 5000));
  EXPECT_FALSE(Player().Playing());
  EXPECT_FALSE(VideoSync.Started);
  EXPECT_EQ(w->Label1->text(), "Diff=0 MS");

  // At 25 % the song plays and the picture holds.
  const double heldPts = Player().CurrentFramePts();
  const double startMs = SongMs();
  Click("threequarterspeedbutton");
  ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load(); }, 5000));
  ASSERT_TRUE(WaitFor([&] { return SongMs() > startMs + 150; }, 10000)) << "the song does not play at 25 %";
  EXPECT_FALSE(Player().Playing());
  EXPECT_FALSE(VideoSync.Started);
  EXPECT_DOUBLE_EQ(Player().CurrentFramePts(), heldPts);
  EXPECT_EQ(w->Button("PercentageButton")->text(), "25%");
  form->StopButtonClick();
  ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 5000));
  Click("fullspeedbutton");
  ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load(); }, 5000));
  form->StopButtonClick();
  ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 5000));

  // "<2" moves the song 2 s back, and the picture with it.
  GoTo(12000);
  Click("SpeedButton6");
  EXPECT_NEAR(SongMs(), 10000, 2.0);
  EXPECT_TRUE(WaitFor([&] { return std::fabs(Player().CurrentFramePts() - 8.0) < 1e-3; }, 10000))
      << Player().CurrentFramePts();

  // Cancel keeps a changed offset but not a new start time.
  const int32_t startTick = SongSettings.GetInt32(kSongVideoStartTick);
  RunSettings(
      [](TVideoOffset* d) {
        d->SpinEdit1->setValue(3000);
        if (auto* bar = qobject_cast<QLineEdit*>(FindComponentByTag(d, 205))) bar->setText("3");
      },
      false);
  EXPECT_EQ(SongSettings.GetInt32(kSongVideoOffsetMs), 3000);
  EXPECT_EQ(SongSettings.GetInt32(kSongVideoStartTick), startTick);
  // OK takes the start time; "<<" brings it back to the song's start.
  RunSettings(
      [](TVideoOffset* d) {
        if (auto* bar = qobject_cast<QLineEdit*>(FindComponentByTag(d, 205))) bar->setText("3");
      },
      true);
  EXPECT_EQ(SongSettings.GetInt32(kSongVideoStartTick), 2 * Song.TempoVars->PPQ * Song.MeterVars->Numerator);
  RunSettings([](TVideoOffset* d) { d->StartOfSongButton->click(); }, true);
  EXPECT_EQ(SongSettings.GetInt32(kSongVideoStartTick), 0);
}

// A video without a sound track, from File > Open and from the video
// window's "Open...": it opens in the window, the song stays as it was, and
// the picture plays with the song.
TEST_F(VideoWindowEndToEnd, ASilentVideoOpensAndPlaysBesideTheSong) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  ASSERT_TRUE(StartUp());
  const std::string song = dir + "song.SEQ";
  Song.TempoVars->BPM = 120;
  for (int beat = 0; beat < 20; ++beat) InsertEvent(1, 0x90, 60, 100, beat * Song.TempoVars->PPQ, 60, false);
  ASSERT_TRUE(SaveSEQFile(song, false));
  AnswerFile(song);
  form->findChild<QAction*>("MenuOpen")->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  ASSERT_EQ(CurrentSongFile, song);
  const int32_t events = TotalEventCount;
  for (const char* name : {"silent.mp4", "silent.mkv"}) {
    SCOPED_TRACE(name);
    const std::string video = dir + name;
    test::RunCapture("ffmpeg -loglevel error -y -f lavfi -i testsrc=s=320x240:r=25:d=10 '" + video + "' 2>&1");
    ASSERT_TRUE(std::filesystem::exists(video));
    FlashMessageLog.clear();
    if (std::string(name) == "silent.mp4") {
      ASSERT_TRUE(OpenFile(video)) << AllBoxes();
    } else {
      // The window's own Open button, the window already showing.
      AnswerFile(video);
      Click("SpeedButton3");
      ASSERT_TRUE(WaitFor([&] { return Player().FileName() == video; }, 20000)) << AllBoxes();
    }
    TMediaForm2* w = TMediaForm2::Instance;
    ASSERT_TRUE(w->VideoLoaded());
    EXPECT_TRUE(w->IsVideo());
    EXPECT_FALSE(Player().Info().HasAudio);
    EXPECT_TRUE(unexpected.empty()) << AllBoxes();
    EXPECT_TRUE(FlashMessageLog.empty()) << FlashMessageLog.front();
    EXPECT_EQ(CurrentSongFile, song);
    EXPECT_EQ(TotalEventCount, events);
    if (std::string(name) == "silent.mp4") test::SaveScreenshot(w, "silent_video_window");
    GoTo(0);
    form->PlayButtonClick();
    ASSERT_TRUE(WaitFor([&] { return VideoSync.Started && Player().Playing(); }, 10000));
    ASSERT_TRUE(WaitFor([&] { return Player().CurrentFramePts() > 0.3; }, 10000)) << "the picture does not move";
    form->StopButtonClick();
    ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 5000));
  }
}

TEST_F(VideoWindowEndToEnd, ASongOpensTheVideoOfItsNameAndANewSongClosesIt) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const std::string video = MakeVideo("Clip.mp4");
  ASSERT_TRUE(StartUp());
  ASSERT_TRUE(OpenFile(video)) << AllBoxes();
  // Saved as a song beside a video of the same name.
  std::filesystem::copy_file(video, dir + "Song.mp4");
  ASSERT_TRUE(SaveSEQFile(dir + "Song.SEQ", false));
  delete TMediaForm2::Instance;
  ASSERT_EQ(TMediaForm2::Instance, nullptr);
  AnswerBox(QMessageBox::No);  // the changed song is not saved
  ASSERT_TRUE(OpenFile(dir + "Song.SEQ")) << AllBoxes();
  EXPECT_EQ(Player().FileName(), dir + "Song.mp4");
  // Opening the same file again only brings the window up.
  const std::string before = Player().FileName();
  EXPECT_EQ(TMediaForm2::Instance->OpenMediaWindow(before, ""), "");
  EXPECT_EQ(Player().FileName(), before);

  // A song without a video closes the file.
  const std::string mid = dir + "plain.mid";
  {
    // A one-note MIDI file.
    const unsigned char bytes[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 12,
                                   0, 0x90, 60, 100, 96, 0x80, 60, 0, 0, 0xFF, 0x2F, 0};
    FILE* f = std::fopen(mid.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes, 1, sizeof bytes, f);
    std::fclose(f);
  }
  AnswerFile(mid);
  form->findChild<QAction*>("MenuOpen")->trigger();
  ASSERT_TRUE(WaitFor([this] { return answers.empty() && !TMediaForm2::Instance->VideoLoaded(); }, 10000))
      << AllBoxes();
  EXPECT_FALSE(VideoSync.Started);
}

// The file's bytes ("" when it cannot be read).
std::string FileBytes(const std::string& path) {
  std::string bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
  }
  return bytes;
}

// The file's identity and change time: a copy made again replaces it.
std::pair<ino_t, int64_t> FileStamp(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {0, 0};
  return {st.st_ino, int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

TEST_F(VideoWindowEndToEnd, SaveAsPutsACopyOfTheVideoBesideTheSongOnce) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const std::string video = MakeVideo("t.mp4");
  const std::string gig = dir + "gig/", set = dir + "set/";
  std::filesystem::create_directories(gig);
  std::filesystem::create_directories(set);
  ASSERT_TRUE(StartUp());
  ASSERT_TRUE(OpenFile(video)) << AllBoxes();
  const std::string original = FileBytes(video);
  ASSERT_GT(original.size(), 1000u);
  // A video made long ago: its copy carries the same date.
  const struct timespec made[2] = {{1577880000, 0}, {1577880000, 0}};  // 2020-01-01
  ASSERT_EQ(::utimensat(AT_FDCWD, video.c_str(), made, 0), 0);
  const auto saveAs = [this](const std::string& song) {
    AnswerFile(song);
    form->findChild<QAction*>("MenuSaveAs")->trigger();
    return WaitFor([this] { return answers.empty(); }, 10000) && std::filesystem::exists(song);
  };

  // Save As a song into another folder: the video of the song's name beside it.
  ASSERT_TRUE(saveAs(gig + "Opener.SEQ")) << AllBoxes();
  EXPECT_EQ(CurrentSongFile, gig + "Opener.SEQ");
  EXPECT_TRUE(TMediaForm2::Instance->VideoLoaded());
  ASSERT_TRUE(std::filesystem::exists(gig + "Opener.mp4"));
  EXPECT_TRUE(FileBytes(gig + "Opener.mp4") == original) << "the copy differs from the video";
  for (const auto& e : std::filesystem::directory_iterator(gig))
    EXPECT_NE(e.path().filename().string().rfind("Opener.mp4.", 0), 0u) << "left behind: " << e.path().filename();
  EXPECT_EQ(GetFileDate(gig + "Opener.mp4"), GetFileDate(video)) << "the copy keeps the video's date";

  // A second save leaves the copy as it is.
  const auto stamp = FileStamp(gig + "Opener.mp4");
  Song.SongModified = true;
  form->findChild<QAction*>("MenuSave")->trigger();
  WaitFor([] { return !Song.SongModified; }, 10000);
  EXPECT_EQ(FileStamp(gig + "Opener.mp4"), stamp) << "the video was copied again";

  // A folder that already holds a video of the song's name keeps it.
  test::WriteFileBytes(set + "Closer.mp4", "the band's own video");
  ASSERT_TRUE(saveAs(set + "Closer.SEQ")) << AllBoxes();
  EXPECT_EQ(FileBytes(set + "Closer.mp4"), "the band's own video");
  // The window keeps the video it had.
  EXPECT_EQ(TMediaForm2::Instance->Player().FileName(), video) << "the open video stays";
  EXPECT_TRUE(unexpected.empty()) << AllBoxes();
}

TEST_F(VideoWindowEndToEnd, AFileThatIsNoVideoSaysWhyAndLeavesTheWindowEmpty) {
  const std::string bad = dir + "broken.mp4";
  {
    FILE* f = std::fopen(bad.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("this is no video at all", f);
    std::fclose(f);
  }
  ASSERT_TRUE(StartUp());
  TMediaForm2* w = new TMediaForm2(form.get());
  const std::string why = w->OpenMediaWindow(bad, "");
  EXPECT_FALSE(why.empty());
  EXPECT_FALSE(w->VideoLoaded());
}

// The level and the pitch of what the device played (the first channel).
struct THeardSound {
  double Rms = 0;
  double Hz = 0;
};
THeardSound Analyse(const std::string& played) {
  WaveFileInfoRec info{};
  const std::vector<int16_t> all = test::PlayedSamples(played);
  if (!ReadWaveFileInfo(played, info) || info.Channels == 0 || info.SampleRate <= 0 || all.empty()) return {};
  // The first tenth of a second is left out: the start of a block.
  const size_t channels = info.Channels, from = size_t(info.SampleRate) / 10 * channels;
  double sum = 0;
  size_t n = 0, crossings = 0;
  for (size_t i = from; i + channels < all.size(); i += channels) {
    sum += double(all[i]) * all[i];
    ++n;
    if ((all[i] < 0) != (all[i + channels] < 0)) ++crossings;
  }
  if (n == 0) return {};
  return {std::sqrt(sum / n), crossings / 2.0 / (double(n) / info.SampleRate)};
}

// The video's own sound: with sync on the song carries the audio and the
// video plays muted; playing the window on its own (sync off) is heard from
// the player's place, both for a video and for a file of sound only, and
// Stop silences it.
// The time bar stands on the window itself, so it draws in the program's own
// look: a silver channel and a gray thumb with a black face, which follows
// the position.
TEST_F(VideoWindowEndToEnd, TheTimeBarDrawsInTheProgramsOwnLook) {
  ASSERT_TRUE(StartUp());
  QAction* show = form->findChild<QAction*>("ShowVideoWindow1");
  ASSERT_NE(show, nullptr);
  show->trigger();
  ASSERT_NE(TMediaForm2::Instance, nullptr);
  Pump();
  auto* bar = qobject_cast<TVXTrackBar*>(TMediaForm2::Instance->TimeTrackBar);
  ASSERT_NE(bar, nullptr) << "the time bar is a plain slider";
  ASSERT_TRUE(bar->OwnLook());
  test::SaveScreenshot(TMediaForm2::Instance, "video_window_time_bar");
  // The bar's own rectangles run across (x) and along (y); a horizontal bar
  // is drawn with the two swapped.
  auto pixel = [&](int across, int along) { return bar->grab().toImage().pixelColor(along, across); };
  for (int value : {0, 50, 100}) {
    SCOPED_TRACE(value);
    bar->setValue(value);
    const QRect ch = bar->ChannelRect(), th = bar->ThumbRect();
    const int thumbMiddle = th.top() + th.height() / 2;
    EXPECT_EQ(pixel(th.left() + th.width() / 2, thumbMiddle), QColor(Qt::black));
    EXPECT_EQ(pixel(th.left() + 2, thumbMiddle), QColor(128, 128, 128));
    // The channel away from the thumb is silver.
    const int away = value < 50 ? ch.top() + ch.height() - 3 : ch.top() + 2;
    EXPECT_EQ(pixel(ch.left() + 1, away), QColor(192, 192, 192));
  }
}

TEST_F(VideoWindowEndToEnd, TheFilesOwnSoundIsHeardOnlyWhenTheWindowPlaysAlone) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const std::string played = dir + "played.wav";
  setenv("VXW_AUDIO_WAV", played.c_str(), 1);
  struct Unset {
    ~Unset() { unsetenv("VXW_AUDIO_WAV"); }
  } unset;
  // 20 s of pictures whose sound is silent for 10 s, then a 440 Hz tone.
  const std::string video = dir + "late_tone.mp4";
  test::RunCapture("ffmpeg -loglevel error -y -f lavfi -i testsrc2=s=320x240:r=25:d=20 -f lavfi -i "
                   "'aevalsrc=if(gte(t\\,10)\\,0.5*sin(2*PI*440*t)\\,0):d=20:s=44100' -shortest '" + video + "' 2>&1");
  // Sound only: a 660 Hz tone in an MP4.
  const std::string sound = dir + "tone.mp4";
  test::RunCapture("ffmpeg -loglevel error -y -f lavfi -i sine=f=660:d=8:sample_rate=44100 '" + sound + "' 2>&1");
  ASSERT_TRUE(std::filesystem::exists(video) && std::filesystem::exists(sound));

  ASSERT_TRUE(StartUp());
  const std::string mid = dir + "Progression.mid";
  test::WriteFileBytes(mid, test::ProgressionMidi(false));
  AnswerFile(mid);
  form->findChild<QAction*>("MenuOpen")->trigger();
  ASSERT_TRUE(WaitFor([] { return Song.TimeVars->EndTick > 0; }, 10000));
  QAction* show = form->findChild<QAction*>("ShowVideoWindow1");
  ASSERT_NE(show, nullptr);
  show->trigger();
  ASSERT_NE(TMediaForm2::Instance, nullptr);
  TMediaForm2* w = TMediaForm2::Instance;

  const struct {
    const std::string* file;
    bool isVideo;
    int barPercent;  // where the window plays from
    double hz;
  } cases[] = {{&video, true, 60, 440}, {&sound, false, 0, 660}};
  for (const auto& c : cases) {
    SCOPED_TRACE(*c.file);
    AnswerFile(*c.file);
    Click("SpeedButton2");  // "Import": the file without its sound in the song
    ASSERT_TRUE(WaitFor([&] { return w->VideoLoaded() && Player().FileName() == *c.file; }, 10000));
    EXPECT_EQ(w->IsVideo(), c.isVideo);

    // Sync on: Play plays the song, and the video with it, muted.
    RunSettings([](TVideoOffset* d) { d->CheckBox2->setChecked(true); }, true);
    Click("PlayButton1");
    ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load(); }, 5000));
    if (c.isVideo) {
      ASSERT_TRUE(WaitFor([&] { return Player().Playing(); }, 5000));
      EXPECT_TRUE(Player().Mute());
    }
    for (int i = 0; i < 10; ++i) Pump();
    EXPECT_FALSE(w->Sound().Heard());
    Click("StopButton1");
    ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 5000));

    // Sync off: the window plays alone, from where its time bar was let go.
    RunSettings([](TVideoOffset* d) { d->CheckBox2->setChecked(false); }, true);
    ASSERT_FALSE(VideoSync.SyncOn);
    // A press puts the thumb under the pointer; letting go plays from there.
    QSlider* bar = w->TimeTrackBar;
    const int x = 8 + int(std::lround((bar->width() - 16) * c.barPercent / 100.0));
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(x, bar->height() / 2));
    EXPECT_TRUE(bar->isSliderDown());
    EXPECT_EQ(bar->value(), c.barPercent) << "bar " << bar->width() << " wide, pressed at " << x;
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(x, bar->height() / 2));
    EXPECT_FALSE(bar->isSliderDown());
    std::filesystem::remove(played);
    Click("PlayButton1");
    ASSERT_TRUE(Player().Playing());
    EXPECT_FALSE(Player().Mute());
    EXPECT_FALSE(Song.Switches->ClockRunning.load()) << "the song started";
    ASSERT_TRUE(WaitFor([&] { return w->Sound().Heard(); }, 10000)) << w->Sound().LastError();
    ASSERT_TRUE(WaitFor([&] {
      FlushNullAudioWav();
      std::error_code ec;
      return std::filesystem::file_size(played, ec) >= 44 + 44100 * 4 && !ec;
    }, 20000));
    FlushNullAudioWav();
    const THeardSound heard = Analyse(played);
    EXPECT_GT(heard.Rms, 1000) << "the tone is not heard";
    EXPECT_NEAR(heard.Hz, c.hz, c.hz * 0.05);
    Click("StopButton1");
    EXPECT_FALSE(Player().Playing());
    EXPECT_FALSE(w->Sound().Heard());
  }
}

// An MP4 opened as the song names the song after itself (<name>.SEQ, which
// only a save writes); once a song of that name sits beside it, opening the
// MP4 opens that song.
TEST_F(VideoWindowEndToEnd, AnOpenedMp4NamesTheSongAndASongBesideItOpensInstead) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const std::string video = MakeVideo("Clip.mp4");
  ASSERT_TRUE(StartUp());
  ASSERT_TRUE(OpenFile(video)) << AllBoxes();
  EXPECT_EQ(CurrentSongFile, dir + "Clip.SEQ");
  EXPECT_FALSE(std::filesystem::exists(dir + "Clip.SEQ")) << "named, not written";
  EXPECT_NE(Song.TrackEventHeads[1], nullptr) << "the video's sound is on track 1";

  SongTitle = "Beside the clip";
  ASSERT_TRUE(SaveSEQFile(dir + "Clip.SEQ", false));
  delete TMediaForm2::Instance;
  AnswerBox(QMessageBox::No);  // the changed song is not saved
  ASSERT_TRUE(OpenFile(video)) << AllBoxes();
  EXPECT_EQ(CurrentSongFile, dir + "Clip.SEQ");
  EXPECT_EQ(SongTitle, "Beside the clip") << "the song was opened, not the video's sound";
  EXPECT_FALSE(Song.SongModified);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// Ctrl+Alt+Z held while a video opens: the window reports each step of the
// opening in a box. In debug mode ("Debug.txt" in the program folder) the
// caption given by the opener is followed by the media's name. Without the
// keys and outside debug mode neither happens.
class VideoDebugSteps : public VideoWindowEndToEnd {
 protected:
  void Run(bool debug, bool keys) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    if (debug) {
      std::filesystem::create_directories(ProgramFolderPath());
      test::WriteFileBytes(ProgramFolderPath() + "Debug.txt", "");
    }
    ASSERT_TRUE(StartUp());
    ASSERT_EQ(DebugMode, debug);
    const std::string video = MakeVideo("steps.mp4");
    ASSERT_TRUE(std::filesystem::exists(video));
    form->findChild<QAction*>("ShowVideoWindow1")->trigger();
    ASSERT_TRUE(WaitFor([] { return TMediaForm2::Instance && TMediaForm2::Instance->isVisible(); }, 5000));
    const auto savedKeys = UiServices.KeyIsDown;
    if (keys) UiServices.KeyIsDown = [](int vk) { return vk == VK_CONTROL || vk == VK_MENU || vk == 'Z'; };
    const std::vector<std::string> steps = {"Ctrl - Alt - Z pressed. Debug messages enabled for media window.",
                                            "About to create", "Create done", "Init successful", "Finishing Init",
                                            "About to Play"};
    AnswerFile(video);
    if (keys)
      for (size_t i = 0; i < steps.size(); ++i) AnswerBox(QMessageBox::Ok);
    const size_t before = boxes.size();
    Click("SpeedButton2");  // "Import"
    ASSERT_TRUE(WaitFor([&] { return Player().FileName() == video; }, 20000)) << AllBoxes();
    UiServices.KeyIsDown = savedKeys;
    std::vector<std::string> shown;
    for (size_t i = before; i < boxes.size(); ++i)
      if (std::find(steps.begin(), steps.end(), boxes[i]) != steps.end()) shown.push_back(boxes[i]);
    EXPECT_EQ(shown, keys ? steps : std::vector<std::string>{}) << AllBoxes();
    EXPECT_EQ(VideoSync.DebugMessages, keys);
    const std::string caption = TMediaForm2::Instance->windowTitle().toStdString();
    const std::string given = PS(5901) + " " + video;
    EXPECT_EQ(caption, debug ? given + " steps.mp4" : given);
    EXPECT_TRUE(unexpected.empty()) << AllBoxes();
  }
};

// The percentage button asks for the speed in the program's own number
// dialog (12 to 100, captioned "Percentage (12 to 100)") and plays at it.
TEST_F(VideoWindowEndToEnd, ThePercentageButtonAsksInTheProgramsNumberDialog) {
  ASSERT_TRUE(StartUp());
  form->findChild<QAction*>("ShowVideoWindow1")->trigger();
  ASSERT_TRUE(WaitFor([] { return TMediaForm2::Instance && TMediaForm2::Instance->isVisible(); }, 5000));
  std::string caption;
  answers.push_back([&caption](QDialog* d) {
    auto* e = dynamic_cast<TINTEGEREDIT*>(d);
    if (!e) {
      d->reject();
      return;
    }
    caption = e->windowTitle().toStdString();
    e->MemoID217->setText("40");
    e->accept();
    // A refused value would leave the dialog open: the test fails instead of waiting.
    if (e->isVisible()) e->reject();
  });
  Click("PercentageButton");
  ASSERT_TRUE(WaitFor([this] { return answers.empty(); }, 5000));
  EXPECT_EQ(caption, PS(5920));
  EXPECT_EQ(TMediaForm2::Instance->Button("PercentageButton")->text().toStdString(), "40%");
  EXPECT_NEAR(Song.PlaySpeed, 0.4, 1e-9);
  EXPECT_TRUE(unexpected.empty()) << AllBoxes();
}

TEST_F(VideoDebugSteps, OutsideDebugModeAndWithoutTheKeysNothingIsReported) { Run(false, false); }

TEST_F(VideoDebugSteps, CtrlAltZReportsTheOpeningStepsAndDebugModeNamesTheMedia) { Run(true, true); }

}  // namespace
}  // namespace vx

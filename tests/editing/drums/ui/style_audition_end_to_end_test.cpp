// The audio drum style chooser's audition through the program's own start-up,
// offscreen, with the null audio device recording what it plays: the shipped
// solo and band demos of a style play (the recording matches the demo file),
// ">" switches between them, the position bar seeks to whole seconds plus
// the one-second lead, Loop starts the file again at its end, Stop pauses and
// Play goes on; a style without demos plays its own audio from 8 s on; with
// "Use Internet" a demo served by a local web server plays, and the download
// button saves it under a chosen name.
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "accompaniment/generator_options.h"
#include "accompaniment/ui/media_frame.h"
#include "accompaniment/ui/save_download.h"
#include "accompaniment/web_routines.h"
#include "audioengine/wave_devices.h"
#include "core/flash_messages.h"
#include "core/folders.h"
#include "editing/drums/ui/vivobeats_form.h"
#include "platform/devices/audio.h"
#include "platform/media/media_decoder.h"
#include "platform/media/media_encoder.h"
#include "settings/ini_settings.h"
#include "settings/main_options.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "tests/support/vxw_play.h"
#include "vx_test_paths.h"

namespace vx::test {
namespace {

namespace fs = std::filesystem;
constexpr int kAuditionRate = 44100;

// The left channel of interleaved stereo from a frame on, n frames.
std::vector<double> AuditionLeft(const std::vector<int16_t>& s, size_t from, size_t n) {
  std::vector<double> out;
  for (size_t i = from; i < from + n && i * 2 < s.size(); ++i) out.push_back(s[i * 2]);
  return out;
}

// The best normalised correlation of heard (from frame 0) against the
// reference from refFrom, over shifts of up to maxLag frames either way.
double AuditionCorrelation(const std::vector<int16_t>& heard, const std::vector<int16_t>& ref, size_t refFrom, size_t frames,
                   int maxLag = 441) {
  const std::vector<double> h = AuditionLeft(heard, 0, frames);
  double best = -1;
  for (int lag = -maxLag; lag <= maxLag; ++lag) {
    if (int64_t(refFrom) + lag < 0) continue;
    const std::vector<double> r = AuditionLeft(ref, size_t(int64_t(refFrom) + lag), frames);
    const size_t n = std::min(h.size(), r.size());
    if (n < frames / 2) continue;
    double hr = 0, hh = 0, rr = 0;
    for (size_t i = 0; i < n; ++i) {
      hr += h[i] * r[i];
      hh += h[i] * h[i];
      rr += r[i] * r[i];
    }
    if (hh > 0 && rr > 0) best = std::max(best, hr / std::sqrt(hh * rr));
  }
  return best;
}

// A file's audio as the program's decoder gives it.
std::vector<int16_t> AuditionDecoded(const std::string& file, const std::string& dir) {
  const std::string wav = dir + "decoded.wav";
  if (media::DecodeFileToWav(file, wav) != 0) return {};
  return PlayedSamples(wav);
}

// 20 s of stereo noise bursts that differ every 250 ms, encoded as WMA with
// the program's own encoder: any stretch of it is told apart from any other.
bool AuditionNoiseWma(const std::string& path) {
  std::mt19937 rnd(7);
  std::vector<int16_t> pcm(size_t(20) * kAuditionRate * 2);
  for (size_t f = 0; f < pcm.size() / 2; ++f) {
    const bool on = (f / (kAuditionRate / 4)) % 2 == 0 || rnd() % 3 == 0;
    const int16_t v = on ? int16_t(int(rnd() % 16000) - 8000) : 0;
    pcm[f * 2] = pcm[f * 2 + 1] = v;
  }
  media::TMediaEncoder enc;
  media::TEncodeSettings s;
  s.Encoder = "wmav2";
  s.Container = "asf";
  s.BitRate = 128000;
  media::TPcmFormat in;
  in.SampleRate = kAuditionRate;
  in.Channels = 2;
  if (enc.Open(path, s, in) != 0) return false;
  const bool ok = enc.Write(pcm.data(), int32_t(pcm.size() / 2)) == 0;
  return enc.Finish() == 0 && ok;
}

class StyleAuditionEndToEnd : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    dir_ = MakeTempDir("audition_e2e");
    played_ = dir_ + "played.wav";
    setenv("VXW_AUDIO_WAV", played_.c_str(), 1);
    // The device clock runs four times fast, so the demos' ends come soon.
    TNullAudioSettings fast;
    fast.ClockFactor = 4.0;
    SetNullAudioSettings(fast);
    // The chooser stays open while the test listens.
    SetModalTimeout(60000);
  }
  void TearDown() override {
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
    }
    for (int i = 0; i < 20; ++i) Pump();
    SetNullAudioSettings(TNullAudioSettings{});
    unsetenv("VXW_AUDIO_WAV");
    ProgramTest::TearDown();
  }

  // Generate > "Select and Generate Vivobeats...", then its style chooser;
  // inDialog runs first (with the dialog open), inChooser with the chooser open.
  void WithChooser(const std::function<void(TDrumStyleChooser*)>& inChooser,
                   const std::function<void(TVivobeatsForm*)>& inDialog = {}) {
    bool seen = false;
    answers.push_back([&](QDialog* d) {
      auto* f = qobject_cast<TVivobeatsForm*>(d);
      if (!f) return d->reject();
      if (inDialog) inDialog(f);
      answers.push_front([&](QDialog* c) {
        auto* ch = qobject_cast<TDrumStyleChooser*>(c);
        if (!ch) return c->reject();
        seen = true;
        inChooser(ch);
        ch->Cancel->click();
      });
      f->Button3->click();
      f->CancelButton->click();
    });
    QAction* a = form->findChild<QAction*>("MenuFillTrackWithVivobeats");
    ASSERT_TRUE(a && a->isEnabled());
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
    EXPECT_TRUE(seen) << "the style chooser did not open";
  }

  // The style, with the filter the chooser remembers emptied.
  static void Choose(TDrumStyleChooser* ch, const QString& name) {
    if (!name.contains("Rock")) ch->Edit1->clear();
    const auto found = ch->ListBox1->findItems(name, Qt::MatchExactly);
    QStringList listed;
    for (int i = 0; i < ch->ListBox1->count(); ++i) listed << ch->ListBox1->item(i)->text();
    ASSERT_FALSE(found.isEmpty()) << name.toStdString() << " not in " << listed.join(", ").toStdString();
    ch->ListBox1->setCurrentItem(found.front());
  }

  // What the device has played since it was last opened, once it holds at
  // least the frames.
  std::vector<int16_t> Heard(size_t frames) {
    WaitFor([&] {
      FlushNullAudioWav();
      std::error_code ec;
      return fs::file_size(played_, ec) >= 44 + frames * 4 && !ec;
    });
    FlushNullAudioWav();
    return PlayedSamples(played_);
  }

  // A generator folder of the test's own: Drums/Plain holds only a WMA of
  // noise (no description, no demos), chosen with the dialog's Select button.
  std::string MakePlainStyle() {
    const std::string root = dir_ + "gen/";
    fs::create_directories(root + "Drums/Plain");
    const std::string wma = root + "Drums/Plain/Plain_100_STYLE.wma";
    EXPECT_TRUE(AuditionNoiseWma(wma));
    return wma;
  }
  void SelectDrumsFolder(TVivobeatsForm* f, const std::string& folder) {
    answers.push_front([folder](QDialog* d) {
      auto* fd = qobject_cast<QFileDialog*>(d);
      if (!fd) return d->reject();
      fd->setDirectory(QString::fromStdString(folder));
      fd->selectFile(QString::fromStdString(folder));
      static_cast<QDialog*>(fd)->accept();
    });
    f->Button2->click();
  }

  // A local web server for a folder; its address, ending in '/'.
  std::string StartServer(const std::string& folder) {
    int out[2];
    if (pipe(out) != 0) return "";
    server_ = fork();
    if (server_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      const std::string script = std::string(VX_FIXTURES_DIR) + "/status_server.py";
      execlp("python3", "python3", script.c_str(), folder.c_str(), nullptr);
      _exit(127);
    }
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    int port = 0;
    const bool read = fscanf(f, "%d", &port) == 1;
    fclose(f);
    return read ? "http://127.0.0.1:" + std::to_string(port) + "/" : "";
  }

  // The desktop's opener stand-in logs what it is asked to open; no session
  // bus answers, so the file manager is reached through it.
  void UseOpenerStandIn(const std::string& log) {
    oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    oldBus_ = bus ? bus : "";
    hadBus_ = bus != nullptr;
    setenv("PATH", (std::string(VX_STUB_BIN_DIR) + ":" + oldPath_).c_str(), 1);
    setenv("XDG_OPEN_LOG", log.c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir_ + "no-bus").c_str(), 1);
  }
  void RestoreOpener() {
    setenv("PATH", oldPath_.c_str(), 1);
    unsetenv("XDG_OPEN_LOG");
    if (hadBus_) setenv("DBUS_SESSION_BUS_ADDRESS", oldBus_.c_str(), 1);
    else unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }

  std::string dir_, played_, oldPath_, oldBus_;
  bool hadBus_ = false;
  pid_t server_ = -1;
};

TEST_F(StyleAuditionEndToEnd, SoloAndBandDemosPlaySwitchSeekLoopAndPause) {
  ASSERT_TRUE(StartUp());
  const std::string demos = std::string(VX_BUILD_DIR) + "/HN/Data/Vivobeats Demos Audio/";
  const std::vector<int16_t> solo = AuditionDecoded(demos + "Rock_solo.wma", dir_);
  const std::vector<int16_t> band = AuditionDecoded(demos + "Rock_band.wma", dir_);
  ASSERT_GT(solo.size(), size_t(30 * kAuditionRate * 2)) << "the build writes the demos";
  ASSERT_EQ(solo.size(), band.size()) << "the band plays the solo demo's bars";

  WithChooser([&](TDrumStyleChooser* ch) {
    ASSERT_NE(ch->MediaFrame1, nullptr);
    TMediaFrame* frame = ch->MediaFrame1;
    ch->Edit1->setText("rock");
    Choose(ch, "Rock");
    EXPECT_FALSE(ch->CheckBox2->isChecked()) << "Use Internet starts off";

    // Solo: the solo demo first, the band demo behind ">".
    ch->Button1->click();
    EXPECT_NE(TMediaFrame::Player().Url().find("Rock_solo.wma"), std::string::npos) << TMediaFrame::Player().Url();
    EXPECT_EQ(frame->NumberOfFiles(), 2);
    EXPECT_NE(frame->FileName(2).find("Rock_band.wma"), std::string::npos);
    EXPECT_TRUE(frame->SpeedButton1->isVisible());
    EXPECT_TRUE(frame->PlayButton1->isChecked());
    EXPECT_FALSE(TMediaFrame::Looping()) << "a pair turns looping off";
    const std::vector<int16_t> heardSolo = Heard(3 * kAuditionRate);
    EXPECT_GT(AuditionCorrelation(heardSolo, solo, 0, 3 * kAuditionRate, 0), 0.99) << "the device played the solo demo from its start";
    // The chooser while the solo demo plays (and, on a display, the screen).
    SaveScreenshot(ch, "audio_drum_style_chooser_audition");
    if (QGuiApplication::platformName() == "xcb" && QGuiApplication::primaryScreen())
      SaveScreenshotImage(QGuiApplication::primaryScreen()->grabWindow(0).toImage(),
                          "audio_drum_style_chooser_audition_screen");

    // ">": the band demo from its start. After the two count-in bars
    // (4.8 s) the band plays with the drums.
    frame->SpeedButton1->click();
    EXPECT_NE(TMediaFrame::Player().Url().find("Rock_band.wma"), std::string::npos);
    EXPECT_EQ(frame->CurrentFileNum(), 2);
    const std::vector<int16_t> heardBand = Heard(9 * kAuditionRate);
    const size_t from = 5 * kAuditionRate;
    std::vector<int16_t> tail(heardBand.begin() + std::ptrdiff_t(from * 2), heardBand.end());
    const double withBand = AuditionCorrelation(tail, band, from, 3 * kAuditionRate, 0);
    const double withSolo = AuditionCorrelation(tail, solo, from, 3 * kAuditionRate, 0);
    EXPECT_GT(withBand, 0.99);
    EXPECT_LT(withSolo, withBand - 0.05) << "the band is heard, not the drums alone";

    // Stop pauses; Play goes on from there.
    frame->StopButton1->click();
    EXPECT_FALSE(frame->PlayButton1->isChecked());
    const int64_t pausedAt = TMediaFrame::Player().PositionMs();
    EXPECT_GT(pausedAt, 8000);
    frame->PlayButton1->click();
    EXPECT_TRUE(frame->PlayButton1->isChecked());
    EXPECT_NE(TMediaFrame::Player().Url().find("Rock_band.wma"), std::string::npos) << "the loaded item only plays on";
    const std::vector<int16_t> resumed = Heard(kAuditionRate);
    EXPECT_GT(AuditionCorrelation(resumed, band, size_t(pausedAt * kAuditionRate / 1000), kAuditionRate / 2, 2205), 0.99);

    // The position bar near the end: whole seconds plus the lead.
    const int64_t duration = TMediaFrame::Player().DurationMs();
    auto seekNearEnd = [&] {
      frame->TimeTrackBarMouseDown();
      frame->TimeTrackBar->setValue(97);
      frame->TimeTrackBarMouseUp();
      return std::llround(97.0 * double(duration) / 1000.0 / 100.0) * 1000 + TMediaFrame::kLeadMs;
    };
    // The file and its start once the one playing has ended.
    auto waitForRestart = [&](const char* file) {
      bool late = false;
      return WaitFor([&] {
        const int64_t p = TMediaFrame::Player().PositionMs();
        late |= p > duration - 2000;
        return late && p > 0 && p < 2000 && TMediaFrame::Player().State() == TAuditionPlayer::Playing &&
               TMediaFrame::Player().Url().find(file) != std::string::npos;
      });
    };
    const int64_t target = seekNearEnd();
    const std::vector<int16_t> nearEnd = Heard(kAuditionRate / 4);
    EXPECT_GT(AuditionCorrelation(nearEnd, band, size_t(target * kAuditionRate / 1000), kAuditionRate / 4, 0), 0.99)
        << "the seek lands on " << target << " ms";
    // Looping off: the end of the band demo plays the solo demo.
    ASSERT_TRUE(waitForRestart("Rock_solo.wma")) << "the other file did not follow";
    EXPECT_EQ(frame->CurrentFileNum(), 1);
    EXPECT_TRUE(frame->PlayButton1->isChecked());
    EXPECT_GT(AuditionCorrelation(Heard(kAuditionRate), solo, 0, kAuditionRate, 0), 0.99);

    // Loop on: the end starts the same file again.
    frame->LoopButton->click();
    EXPECT_TRUE(TMediaFrame::Looping());
    seekNearEnd();
    ASSERT_TRUE(waitForRestart("Rock_solo.wma")) << "the loop did not start the file again";
    EXPECT_EQ(frame->CurrentFileNum(), 1) << "looping stays on the file";
    EXPECT_GT(AuditionCorrelation(Heard(kAuditionRate), solo, 0, kAuditionRate, 0), 0.99) << "played again from its start";
  });
  EXPECT_FALSE(WaveDev.WaveFilePlayMode.load()) << "closing the chooser stops the audition";
  EXPECT_EQ(TMediaFrame::Player().Url(), "");

  // The chooser opened again starts a new audition of the pair, even of the
  // file the last one played.
  WithChooser([&](TDrumStyleChooser* ch) {
    Choose(ch, "Rock");
    ch->Button1->click();
    EXPECT_EQ(ch->MediaFrame1->NumberOfFiles(), 2);
    EXPECT_NE(ch->MediaFrame1->FileName(2).find("Rock_band.wma"), std::string::npos);
    EXPECT_TRUE(ch->MediaFrame1->SpeedButton1->isVisible());
    EXPECT_TRUE(ch->MediaFrame1->PlayButton1->isChecked());
    EXPECT_GT(AuditionCorrelation(Heard(kAuditionRate), solo, 0, kAuditionRate, 0), 0.99);
  });
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

TEST_F(StyleAuditionEndToEnd, WithoutDemosTheStylesOwnAudioPlaysFromEightSeconds) {
  ASSERT_TRUE(StartUp());
  const std::string wma = MakePlainStyle();
  const std::vector<int16_t> own = AuditionDecoded(wma, dir_);
  ASSERT_GT(own.size(), size_t(15 * kAuditionRate * 2));
  WithChooser(
      [&](TDrumStyleChooser* ch) {
        Choose(ch, "Plain");
        FlashMessageLog.clear();
        ch->Button1->click();
        EXPECT_EQ(TMediaFrame::Player().Url(), wma);
        EXPECT_EQ(ch->MediaFrame1->NumberOfFiles(), 1);
        EXPECT_FALSE(ch->MediaFrame1->SpeedButton1->isVisible());
        // 8 s into the file, plus the lead that every seek adds.
        const std::vector<int16_t> heard = Heard(kAuditionRate);
        EXPECT_GT(AuditionCorrelation(heard, own, 9 * kAuditionRate, kAuditionRate, 0), 0.99);
        EXPECT_LT(AuditionCorrelation(heard, own, 8 * kAuditionRate, kAuditionRate, 0), 0.5);
        ASSERT_FALSE(FlashMessageLog.empty());
        EXPECT_NE(FlashMessageLog.front().find("Auditioning file: " + wma), std::string::npos) << FlashMessageLog.front();
        // The band wanted first: the same file, with the note that no band demo exists.
        ch->Button2->click();
        EXPECT_NE(FlashMessageLog.front().find("Band demo not found on disk."), std::string::npos);
        // The download button with a local file: the file manager shows it
        // (here the desktop's opener stand-in, with its folder).
        const std::string log = dir_ + "xdg.log";
        UseOpenerStandIn(log);
        ch->MediaFrame1->SpeedButton2->click();
        WaitFor([&] { return fs::exists(log) && ReadFileBytes(log).find('\n', 2) != std::string::npos; }, 5000);
        RestoreOpener();
        EXPECT_EQ(ReadFileBytes(log), "1\n" + fs::path(wma).parent_path().string() + "\n");

        // A damaged demo: the message names the file and why; nothing plays.
        const std::string broken = dir_ + "gen/Data/Vivobeats Demos Audio/Plain_solo.wma";
        fs::create_directories(fs::path(broken).parent_path());
        WriteFileBytes(broken, "no audio in here");
        ch->Button1->click();
        EXPECT_EQ(TMediaFrame::Player().Url(), "");
        EXPECT_FALSE(WaveDev.WaveFilePlayMode.load());
        EXPECT_FALSE(ch->MediaFrame1->PlayButton1->isChecked());
        ASSERT_FALSE(FlashMessageLog.empty());
        EXPECT_NE(FlashMessageLog.front().find("Miscellaneous Error playing " + broken + ". "), std::string::npos)
            << FlashMessageLog.front();

        // A double click on the style auditions it too.
        fs::remove(broken);
        QListWidgetItem* item = ch->ListBox1->currentItem();
        ASSERT_NE(item, nullptr);
        const QPoint at = ch->ListBox1->visualItemRect(item).center();
        QTest::mouseClick(ch->ListBox1->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(ch->ListBox1->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_EQ(TMediaFrame::Player().Url(), wma);
        EXPECT_TRUE(ch->MediaFrame1->PlayButton1->isChecked());
      },
      [&](TVivobeatsForm* f) { SelectDrumsFolder(f, dir_ + "gen/Drums"); });
  EXPECT_EQ(GenOptText(TGeneratorOption::DrumsFolder), dir_ + "gen/Drums/");
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

TEST_F(StyleAuditionEndToEnd, UseInternetPlaysADemoFromTheWebServerAndItsDownloadIsSaved) {
  const std::string web = dir_ + "web/";
  fs::create_directories(web);
  const std::string wma = MakePlainStyle();
  fs::copy_file(wma, web + "Plain_solo.wma");
  const std::string base = StartServer(web);
  ASSERT_FALSE(base.empty());
  // The demo server's address, as the settings file keeps it.
  EnsureFoldersInitialised();
  WriteFileBytes(SettingsFolder + GetIniFileName(), "[Input Ports]\r\n[Output Ports]\r\nCapture Out 1\r\n"
                                                   "[Web Addresses]\r\nVivobeatsDemos=" + base + "\r\n");
  ASSERT_TRUE(StartUp());
  ASSERT_EQ(DemoServerAddress, base);
  if (!InternetConnected()) GTEST_SKIP() << "no default route on this machine";
  const std::vector<int16_t> served = AuditionDecoded(web + "Plain_solo.wma", dir_);
  const std::string saved = dir_ + "saved/Plain demo.wma";
  fs::create_directories(dir_ + "saved");
  WithChooser(
      [&](TDrumStyleChooser* ch) {
        Choose(ch, "Plain");
        ch->CheckBox2->click();
        EXPECT_TRUE(MainOptions.GetBool(MainOpt::UseInternetForDemos));
        FlashMessageLog.clear();
        ch->Button1->click();
        EXPECT_EQ(TMediaFrame::Player().Url(), base + "Plain_solo.wma");
        EXPECT_EQ(ch->MediaFrame1->NumberOfFiles(), 1) << "the band demo answered 404 and was dropped";
        bool told = false;
        for (const std::string& line : FlashMessageLog) told |= line.find(base + "Plain_band.wma cannot be reached.") != std::string::npos;
        EXPECT_TRUE(told);
        const std::vector<int16_t> heard = Heard(kAuditionRate);
        EXPECT_GT(AuditionCorrelation(heard, served, 0, kAuditionRate, 0), 0.99) << "the served demo plays from its start";

        // Download: the name asked for, the file written whole, then shown.
        const std::string log = dir_ + "xdg.log";
        UseOpenerStandIn(log);
        std::string proposed;
        answers.push_front([&](QDialog* d) {
          auto* fd = qobject_cast<QFileDialog*>(d);
          if (!fd) return d->reject();
          proposed = fd->selectedFiles().isEmpty() ? "" : fs::path(fd->selectedFiles().front().toStdString()).filename().string();
          fd->selectFile(QString::fromStdString(saved));
          static_cast<QDialog*>(fd)->accept();
        });
        ch->MediaFrame1->SpeedButton2->click();
        WaitFor([&] { return fs::exists(log) && ReadFileBytes(log).find('\n', 2) != std::string::npos; }, 5000);
        RestoreOpener();
        EXPECT_EQ(proposed, "Plain_solo.wma");
        EXPECT_TRUE(ReadFileBytes(saved) == ReadFileBytes(web + "Plain_solo.wma")) << "the saved file is the served one";
        EXPECT_FALSE(fs::exists(saved + ".part"));
        EXPECT_NE(FlashMessageLog.front().find("Download complete"), std::string::npos) << FlashMessageLog.front();
        EXPECT_EQ(ReadFileBytes(log), "1\n" + dir_ + "saved\n");
      },
      [&](TVivobeatsForm* f) { SelectDrumsFolder(f, dir_ + "gen/Drums"); });
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

// Save As for a download: the name and file type come from the address, an
// existing file is replaced only after Yes, and a failed download leaves it
// as it was.
TEST_F(StyleAuditionEndToEnd, SaveDownloadAsAsksTheNameAndKeepsWhatIsThereUnlessReplaced) {
  const std::string web = dir_ + "web/";
  fs::create_directories(web);
  WriteFileBytes(web + "Rock^0Live_solo.mp3", std::string(70000, 'm') + "end");
  const std::string base = StartServer(web);
  ASSERT_FALSE(base.empty());
  ASSERT_TRUE(StartUp());
  const std::string target = dir_ + "kept.mp3";
  WriteFileBytes(target, "old");
  struct TCase {
    const char* Path;
    bool Overwrite;
    bool Saved;
    const char* After;
  } cases[] = {
      {"Rock%5E0Live_solo.mp3", false, false, "old"},  // No: the file stays
      {"missing.mp3", true, false, "old"},             // 404: nothing downloaded, the file stays
      {"Rock%5E0Live_solo.mp3", true, true, nullptr},  // Yes: replaced by the whole download
  };
  for (const TCase& c : cases) {
    std::string proposed, filters;
    answers.push_back([&](QDialog* d) {
      auto* fd = qobject_cast<QFileDialog*>(d);
      if (!fd) return d->reject();
      proposed = fd->selectedFiles().isEmpty() ? "" : fs::path(fd->selectedFiles().front().toStdString()).filename().string();
      filters = fd->nameFilters().join(";").toStdString();
      fd->selectFile(QString::fromStdString(target));
      static_cast<QDialog*>(fd)->accept();
    });
    std::string question;
    answers.push_back([&](QDialog* d) {
      question = BoxText(d).toStdString();
      Press(d, c.Overwrite ? QMessageBox::Yes : QMessageBox::No);
    });
    const std::string url = base + c.Path;
    EXPECT_EQ(SaveDownloadAs(url, url, false), c.Saved) << c.Path;
    EXPECT_EQ(proposed, c.Path == std::string("missing.mp3") ? "missing.mp3" : "Rock^0Live_solo.mp3");
    EXPECT_NE(filters.find("mp3file (*.mp3)"), std::string::npos) << filters;
    EXPECT_NE(question.find(target + " Already Exists. Okay To Overwrite?"), std::string::npos) << question;
    const std::string after = ReadFileBytes(target);
    if (c.After) EXPECT_EQ(after, c.After) << c.Path;
    else EXPECT_TRUE(after == ReadFileBytes(web + "Rock^0Live_solo.mp3")) << after.size() << " bytes";
    EXPECT_FALSE(fs::exists(target + ".part"));
  }
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

}  // namespace
}  // namespace vx::test

// Installing compressed style audio: MP3 and WMA recordings made with the
// program's own encoders are decoded beside themselves with their dates, a
// second run has nothing to do, a WAV older than its source is redone, low
// free space asks first, and a file that fails leaves the batch going on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "core/ui/progress_forms.h"
#include "core/ui/ui_services_install.h"
#include "platform/ui/qt_message_pump.h"
#include "editing/drums/styles/style_audio_install.h"
#include "editing/drums/ui/vivobeats_form.h"
#include "accompaniment/generator_options.h"
#include "platform/media/media_encoder.h"
#include "tests/support/test_home.h"

namespace vx::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string>& Said() {
  static std::vector<std::string> v;
  return v;
}
std::vector<std::string>& Asked() {
  static std::vector<std::string> v;
  return v;
}
bool g_answer = true;

int64_t MtimeNs(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

void SetMtime(const std::string& path, int64_t secondsAgo) {
  const auto t = fs::file_time_type::clock::now() - std::chrono::seconds(secondsAgo);
  fs::last_write_time(path, t);
}

class StyleAudioInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallAudioDrums();  // the program's own decoder and boxes...
    // ...with the boxes answered here.
    StyleAudioInstallHooks.Message = [](const std::string& t) { Said().push_back(t); };
    StyleAudioInstallHooks.AskYesNo = [](const std::string&, const std::string& t) {
      Asked().push_back(t);
      return g_answer;
    };
    StyleAudioInstallHooks.FreeSpace = nullptr;
    StyleAudioInstallHooks.IsNetworkFolder = nullptr;
    Said().clear();
    Asked().clear();
    g_answer = true;
    DiskSpaceThreshold = 536870912;
    drums_ = MakeTempDir("styleaudio") + "/Drums/";
    fs::create_directories(drums_ + "Rock");
    fs::create_directories(drums_ + "Jazz^/Jazz^Brush");
    SetGenOptText(TGeneratorOption::DrumsFolder, drums_);
  }
  // Two seconds of a drum-like tone, encoded with one of the program's encoders.
  bool Encode(const std::string& path, const std::string& encoder, const std::string& container) {
    if (!media::EncoderAvailable(encoder, container)) return false;
    std::vector<int16_t> pcm(size_t(44100) * 2 * 2);
    for (size_t i = 0; i < pcm.size() / 2; ++i)
      pcm[i * 2] = pcm[i * 2 + 1] = int16_t(8000 * std::sin(i * 0.05) * std::exp(-double(i % 11025) / 3000));
    media::TMediaEncoder e;
    media::TEncodeSettings s;
    s.Encoder = encoder;
    s.Container = container;
    s.BitRate = 128000;
    if (e.Open(path, s, media::TPcmFormat{44100, 2, 16}) != 0) return false;
    if (e.Write(pcm.data(), int32_t(pcm.size() / 2)) != 0) return false;
    return e.Finish() == 0;
  }
  std::string drums_;
};

TEST_F(StyleAudioInstall, DecodesDatesSkipsAndRedoes) {
  const std::string mp3 = drums_ + "Rock/Rock_100_STYLE.mp3", wma = drums_ + "Jazz^/Jazz^Brush/Jazz^Brush_90_STYLE.WMA";
  ASSERT_TRUE(Encode(mp3, "libmp3lame", "mp3"));
  ASSERT_TRUE(Encode(wma, "wmav2", "asf"));
  SetMtime(mp3, 3600);
  SetMtime(wma, 7200);
  EXPECT_EQ(FindStyleAudioSources(drums_, true, true),
            (std::vector<std::string>{"Jazz^/Jazz^Brush/Jazz^Brush_90_STYLE.WMA", "Rock/Rock_100_STYLE.mp3"}));

  ASSERT_TRUE(InstallStyleAudio());
  ASSERT_EQ(Said().size(), 1u);
  EXPECT_EQ(Said()[0], "2 / 2 WAV files were installed (decompressed).");
  const std::string mp3Wav = drums_ + "Rock/Rock_100_STYLE.wav", wmaWav = drums_ + "Jazz^/Jazz^Brush/Jazz^Brush_90_STYLE.wav";
  ASSERT_TRUE(fs::exists(mp3Wav));
  ASSERT_TRUE(fs::exists(wmaWav));
  EXPECT_GT(fs::file_size(mp3Wav), 44100u * 4) << "about two seconds of audio";
  EXPECT_EQ(MtimeNs(mp3Wav), MtimeNs(mp3)) << "the WAV takes its source's date";
  EXPECT_EQ(MtimeNs(wmaWav), MtimeNs(wma));

  Said().clear();
  ASSERT_TRUE(InstallStyleAudio());
  ASSERT_EQ(Said().size(), 1u);
  EXPECT_EQ(Said()[0], "All Vivobeats WAV files are already installed. Nothing to do!");

  // The MP3's WAV is older than its source now: only it is decoded again.
  SetMtime(mp3Wav, 86400);
  const int64_t wmaWavBefore = MtimeNs(wmaWav);
  Said().clear();
  ASSERT_TRUE(InstallStyleAudio());
  EXPECT_EQ(Said()[0], "1 / 1 WAV files were installed (decompressed).");
  EXPECT_EQ(MtimeNs(mp3Wav), MtimeNs(mp3));
  EXPECT_EQ(MtimeNs(wmaWav), wmaWavBefore);
  EXPECT_TRUE(Asked().empty());
}

// The batch shows "Installing 2 WAV files..." with a bar and a Cancel;
// Cancel after the first file leaves the second one alone and says so.
TEST_F(StyleAudioInstall, TheProgressBarCancelStopsTheBatch) {
  const std::string first = drums_ + "Jazz^/Jazz^Brush/Jazz^Brush_90_STYLE.mp3", second = drums_ + "Rock/Rock_100_STYLE.mp3";
  ASSERT_TRUE(Encode(first, "libmp3lame", "mp3"));
  ASSERT_TRUE(Encode(second, "libmp3lame", "mp3"));
  // As start-up does: the bar's step lets the window system in.
  InstallQtMessagePump();
  InstallUiServices();
  std::string shown;
  // Runs at the first file's step.
  QTimer::singleShot(0, [&shown] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<TProgressForm*>(w); p && p->isVisible()) {
        shown = p->ProgressFileLabel->text().toStdString();
        p->AbortButton->click();
      }
  });
  InstallStyleAudio();
  EXPECT_EQ(shown, "Installing 2 WAV files...");
  EXPECT_TRUE(fs::exists(drums_ + "Jazz^/Jazz^Brush/Jazz^Brush_90_STYLE.wav"));
  EXPECT_FALSE(fs::exists(drums_ + "Rock/Rock_100_STYLE.wav")) << "cancelled before the second file";
  ASSERT_EQ(Said().size(), 1u);
  EXPECT_NE(Said()[0].find("Operation was cancelled part way through"), std::string::npos) << Said()[0];
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* p = qobject_cast<TProgressForm*>(w)) EXPECT_FALSE(p->isVisible()) << "the bar closes";
}

TEST_F(StyleAudioInstall, ANearlyFullDiskAsksAndHalvesTheThreshold) {
  for (const char* n : {"a", "b", "c"}) ASSERT_TRUE(Encode(drums_ + "Rock/" + n + "_100_STYLE.mp3", "libmp3lame", "mp3"));
  StyleAudioInstallHooks.FreeSpace = [](const std::string&) -> int64_t { return int64_t(300) * 1048576; };
  ASSERT_TRUE(InstallStyleAudio());
  ASSERT_EQ(Asked().size(), 1u) << "asked once: 300 MB is above the halved 256 MB";
  EXPECT_NE(Asked()[0].find("You only have 300 Megs of free space"), std::string::npos) << Asked()[0];
  EXPECT_EQ(DiskSpaceThreshold, 268435456);
  EXPECT_EQ(Said()[0], "3 / 3 WAV files were installed (decompressed).");
  // No stops the batch at the first file.
  for (const char* n : {"a", "b", "c"}) fs::remove(drums_ + "Rock/" + n + "_100_STYLE.wav");
  DiskSpaceThreshold = 536870912;
  g_answer = false;
  Said().clear();
  ASSERT_TRUE(InstallStyleAudio());
  EXPECT_EQ(Said()[0], "1 / 3 WAV files were installed (decompressed). Operation was cancelled part way through");
  EXPECT_FALSE(fs::exists(drums_ + "Rock/a_100_STYLE.wav"));
  // A network folder is decoded without the check.
  StyleAudioInstallHooks.IsNetworkFolder = [](const std::string&) { return true; };
  Asked().clear();
  Said().clear();
  ASSERT_TRUE(InstallStyleAudio());
  EXPECT_TRUE(Asked().empty());
  EXPECT_EQ(Said()[0], "3 / 3 WAV files were installed (decompressed).");
}

TEST_F(StyleAudioInstall, TheThirdOfFiveFailingKeepsTheBatchGoing) {
  for (int i = 1; i <= 5; ++i) {
    const std::string path = drums_ + "Rock/s" + std::to_string(i) + "_100_STYLE.mp3";
    if (i == 3) std::ofstream(path) << "not audio at all";
    else ASSERT_TRUE(Encode(path, "libmp3lame", "mp3"));
  }
  ASSERT_TRUE(InstallStyleAudio());
  ASSERT_EQ(Asked().size(), 1u);
  EXPECT_NE(Asked()[0].find("s3_100_STYLE.mp3\" could not be decoded."), std::string::npos) << Asked()[0];
  // The source cannot be read: it may be held by another program.
  EXPECT_NE(Asked()[0].find("s3_100_STYLE.mp3\" may be open by another program"), std::string::npos) << Asked()[0];
  EXPECT_EQ(Said()[0], "5 / 5 WAV files were installed (decompressed).");
  for (int i : {1, 2, 4, 5}) EXPECT_TRUE(fs::exists(drums_ + "Rock/s" + std::to_string(i) + "_100_STYLE.wav")) << i;
  EXPECT_FALSE(fs::exists(drums_ + "Rock/s3_100_STYLE.wav")) << "no half-made WAV";
}

// The question after a failed decode names the file that may be held by
// another program: the source when it cannot be read, the WAV when it cannot
// be written, neither for other failures.
TEST_F(StyleAudioInstall, AFailedDecodeNamesTheFileThatMayBeOpenElsewhere) {
  static int32_t failWith = 0;
  StyleAudioInstallHooks.Decode = [](const std::string&, const std::string&, std::string& error, int32_t& code) {
    error = "decoder text";
    code = failWith;
    return false;
  };
  struct Case {
    int32_t Code;
    const char* Named;  // the file named as maybe open, or nullptr
  };
  const std::string source = drums_ + "Rock/a_100_STYLE.mp3", dest = drums_ + "Rock/a_100_STYLE.wav";
  const Case cases[] = {{-1000, "mp3"}, {-1001, "mp3"}, {-1002, "wav"}, {-1004, "wav"}, {-1005, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Code);
    failWith = c.Code;
    Asked().clear();
    EXPECT_TRUE(DecompressStyleAudioFile(source, dest, 1, 1)) << "Yes goes on";
    ASSERT_EQ(Asked().size(), 1u);
    const std::string& q = Asked()[0];
    EXPECT_NE(q.find("decoder text"), std::string::npos);
    const size_t open = q.find("may be open by another program");
    if (!c.Named) {
      EXPECT_EQ(open, std::string::npos) << q;
      continue;
    }
    ASSERT_NE(open, std::string::npos) << q;
    const std::string named = std::string(c.Named) == "mp3" ? source : dest;
    EXPECT_NE(q.find("The file \"" + named + "\" may be open"), std::string::npos) << q;
    EXPECT_NE(q.find("Do you want to continue decompressing audio files?"), std::string::npos);
  }
}

TEST_F(StyleAudioInstall, AFolderWithoutCompressedAudioHasNothingToDo) {
  ASSERT_TRUE(InstallStyleAudio());
  EXPECT_EQ(Said()[0], "All Vivobeats WAV files are already installed. Nothing to do!");
}

}  // namespace
}  // namespace vx::test

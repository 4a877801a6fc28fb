// The chord sheet as a video, as a musician makes one through the program's
// own start-up: a 16-bar song at 120 BPM, File > "Save Chords Window as
// Video...", 640 x 360 at 10 FPS with FFV1 and a title; `vidmo` renders in
// its own process and reports back; ffprobe reads size, frame rate, a video
// and a sound stream and a duration reaching the last picture; the frame at a
// bar's start is that bar's picture pixel for pixel, title band included,
// also past the song's end. A cancelled render leaves no video and says so.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "chords/ui/chord_video_dialog.h"
#include "chords/ui/chords_view.h"
#include "chords/vidmo/vidmo_exchange.h"
#include "core/flash_messages.h"
#include "core/language_text.h"
#include "core/ui/code_built_dialogs.h"
#include "core/ui/vx_form.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "core/ui/modal_run.h"
#include "song/tempo_map.h"
#include "song/song_chords.h"
#include "mainwindow/toolbar_options.h"
#include "mainwindow/ui/main_form_chord_video.h"
#include "platform/media/media_video.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "settings/main_options.h"
#include "tests/audio/wav_test_helpers.h"
#include "core/message_catalogue.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/chord_progression_song.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "vx_test_paths.h"

namespace vx {
namespace {

class ChordVideoEndToEnd : public test::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    SetModalTimeout(180000);  // the dialog stays open while vidmo renders
    ChordVideo.State = -1;
    ChordVideo.OutputName.clear();
    ChordVideo.Finished = 0;
    ChordVideo.LastError.clear();
  }
  void Trigger(const char* name) {
    QAction* a = form->findChild<QAction*>(QString::fromLatin1(name));
    ASSERT_NE(a, nullptr) << name;
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  // Opens the progression song and the chord sheet.
  void OpenSong() {
    const std::string mid = dir + "Progression.mid";
    test::WriteFileBytes(mid, test::ProgressionMidi(false));
    AnswerFile(mid);
    Trigger("MenuOpen");
    ASSERT_TRUE(WaitFor([] { return Song.TimeVars->EndTick > 0; }, 10000));
    Trigger("ChordsWindow1");
    ASSERT_NE(TChordsView::Instance, nullptr);
  }
  // The dialog answered: 640 x 360, 10 FPS, the codec `handle`, the title;
  // the save dialog gets `target`; `during` runs once the render started,
  // and the dialog closes when the render has ended. The dialog as filled
  // in is saved as the picture `shot`.
  void RenderThroughDialog(const std::string& target, const std::string& handle,
                           const std::function<void()>& during = nullptr, const std::string& title = "Progression in C",
                           const std::string& shot = "chord_video_dialog") {
    answers.push_back([this, target, handle, during, title, shot](QDialog* d) {
      auto* dlg = qobject_cast<TVidmoDialog*>(d);
      if (!dlg) {
        d->reject();
        return;
      }
      presetOnOpen = dlg->cmbPresets->currentIndex();
      // The codec list comes from vidmo itself.
      WaitFor([dlg] { return dlg->cmbCodecs->isEnabled() && dlg->cmbCodecs->count() > 1; }, 20000);
      dlg->checkCustomDimensions->setChecked(true);
      dlg->cmbPresets->setCurrentIndex(3);  // 360p
      dlg->UpdateDisplay(dlg->cmbPresets);
      dlg->editFPS->setText("10");
      const int codec = dlg->cmbCodecs->findText(QString::fromStdString(handle), Qt::MatchStartsWith);
      dlg->cmbCodecs->setCurrentIndex(codec);
      emit dlg->cmbCodecs->activated(codec);
      dlg->checkTitle->setChecked(true);
      dlg->editTitle->setText(QString::fromStdString(title));
      test::SaveScreenshot(dlg, QString::fromStdString(shot));
      // Every value the progress bar paints while the render runs.
      progress.clear();
      dlg->progBar->installEventFilter(&barWatch);
      AnswerFile(target);
      dlg->btnStart->click();
      if (during) during();
      WaitFor([] { return ChordVideo.Finished > 0; }, 120000);
      finalPercent = int(std::lround(dlg->progBar->percent * 100));
      dlg->progBar->removeEventFilter(&barWatch);
      dlg->btnClose->click();
    });
    Trigger("SaveChordsWindowasVideouploadtoYouTubeetc1");
    WaitFor([this] { return answers.empty() && !TVidmoDialog::Instance; }, 150000);
  }
  std::string dir = test::MakeTempDir("chord_video_e2e");
  std::vector<int> progress;
  // The percentage of each paint of the progress bar that shows a new one.
  struct TBarWatch : QObject {
    explicit TBarWatch(std::vector<int>* s) : seen(s) {}
    std::vector<int>* seen;
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::Paint)
        if (auto* bar = dynamic_cast<TxProgressBar*>(o)) {
          const int v = int(std::lround(bar->percent * 100));
          if (seen->empty() || seen->back() != v) seen->push_back(v);
        }
      return false;
    }
  } barWatch{&progress};
  int finalPercent = -1;  // the bar once the render ended
  int presetOnOpen = -1;  // the size the dialog offered when it opened
};

TEST_F(ChordVideoEndToEnd, TheSheetBecomesAVideoWithTheSongAsSound) {
  if (std::system("command -v ffprobe >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffprobe is not installed";
  ASSERT_TRUE(StartUp());
  OpenSong();
  RenderThroughDialog(dir + "sheet", "FFV1");
  ASSERT_EQ(ChordVideo.Finished, 1) << ChordVideo.LastError;
  EXPECT_EQ(presetOnOpen, 1) << "a first run offers the stored 1280 x 720 (720p)";
  // The progress bar climbs through the render to 100 %, never back.
  const auto top = std::find(progress.begin(), progress.end(), 100);
  ASSERT_NE(top, progress.end()) << ::testing::PrintToString(progress);
  EXPECT_TRUE(std::is_sorted(progress.begin(), top + 1)) << ::testing::PrintToString(progress);
  EXPECT_GE(std::count_if(progress.begin(), top, [](int v) { return v > 0; }), 10)
      << "too few steps: " << ::testing::PrintToString(progress);
  EXPECT_EQ(finalPercent, 100) << "the finished render's bar";
  // The dialog's bound values hold what it rendered with.
  EXPECT_TRUE(VideoDialogValues.CustomDimensions && VideoDialogValues.IncludeTitle);
  EXPECT_EQ(VideoDialogValues.Width + "x" + VideoDialogValues.Height + "@" + VideoDialogValues.Fps, "640x360@10");
  EXPECT_EQ(VideoDialogValues.Title, "Progression in C");
  // The request the video maker read: one picture per bar from bar 1 to
  // three bars past the last bar (16), the last at bar 20's start (38 s).
  vidmo::TVidmoRequest request;
  std::string why;
  ASSERT_TRUE(vidmo::ParseRequest(test::ReadFileBytes(ChordVideoExchangeFolder() + vidmo::kInputFile), request, why))
      << why;
  const double endMs = MsAtTick(Song.TimeVars->EndTick);
  ASSERT_FALSE(request.Images.empty());
  EXPECT_EQ(request.Images.size(), 20u) << "pictures 0.bmp .. 19.bmp";
  EXPECT_EQ(request.Images.back().File, "19.bmp");
  EXPECT_NEAR(static_cast<double>(request.Images.back().Ms), MsAtTick(MeasureToTick(20)), 1.0);
  EXPECT_NEAR(static_cast<double>(request.DurationMs), endMs, 1.0);
  const std::string video = dir + "sheet.avi";  // ".avi" added
  ASSERT_TRUE(std::filesystem::exists(video)) << ChordVideo.LastError;
  EXPECT_EQ(ChordVideo.OutputName, video);
  // The exchange folder is left clean.
  for (const auto& e : std::filesystem::directory_iterator(ChordVideoImagesFolder()))
    ADD_FAILURE() << "left behind: " << e.path();

  const std::string probe =
      test::RunCapture("ffprobe -v error -show_entries stream=codec_type,codec_name,width,height,r_frame_rate "
                       "-show_entries format=duration -of default=nw=1 '" + video + "'");
  EXPECT_NE(probe.find("width=640"), std::string::npos) << probe;
  EXPECT_NE(probe.find("height=360"), std::string::npos) << probe;
  EXPECT_NE(probe.find("r_frame_rate=10/1"), std::string::npos) << probe;
  EXPECT_NE(probe.find("codec_name=ffv1"), std::string::npos) << probe;
  EXPECT_NE(probe.find("codec_type=video"), std::string::npos) << probe;
  EXPECT_NE(probe.find("codec_type=audio"), std::string::npos) << probe;
  const size_t at = probe.find("duration=");
  ASSERT_NE(at, std::string::npos) << probe;
  // The video runs on past the song's end until the last picture is shown
  // (one frame of 0.1 s).
  const double lastPictureSeconds = MsAtTick(MeasureToTick(20)) / 1000.0 + 0.1;
  EXPECT_NEAR(std::stod(probe.substr(at + 9)), lastPictureSeconds, 0.1) << probe;

  // The frame at the start of bar 5 (8 s) is bar 5's picture, pixel for pixel.
  media::TVideoDecoder d;
  ASSERT_EQ(d.Open(video), 0) << d.LastError();
  for (int32_t bar : {1, 5, 12, 20}) {
    ASSERT_TRUE(d.Seek(MsAtTick(MeasureToTick(bar)) / 1000.0));
    media::TVideoFrame f;
    ASSERT_TRUE(d.ReadFrame(f));
    const QImage picture = ChordSheetVideoPicture(bar, 640, 360, "Progression in C");
    QImage frame(f.Pixels.data(), 640, 360, QImage::Format_RGB32);
    EXPECT_TRUE(frame == picture) << "bar " << bar;
    if (bar == 5) test::SaveScreenshotImage(frame.copy(), "chord_video_frame_bar5");
    // The title band: black with white letters; below it the sheet.
    int white = 0, other = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 640; ++x) {
        const QRgb p = frame.pixel(x, y);
        if (qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200) ++white;
        else if (qRed(p) > 60 || qGreen(p) > 60 || qBlue(p) > 60) ++other;
      }
    EXPECT_GT(white, 20) << "bar " << bar;
    EXPECT_LT(other, white * 3) << "bar " << bar;
    EXPECT_NE(frame.pixel(320, 200), qRgb(0, 0, 0)) << "no sheet below the band";
  }
  // Bars 1 and 5 hold different pictures (the playing bar's mark moves).
  EXPECT_FALSE(ChordSheetVideoPicture(1, 640, 360, "") == ChordSheetVideoPicture(5, 640, 360, ""));
}

TEST_F(ChordVideoEndToEnd, ACancelledRenderLeavesNoVideo) {
  ASSERT_TRUE(StartUp());
  OpenSong();
  RenderThroughDialog(dir + "cancelled.avi", "DIVX", [] {
    if (TVidmoDialog* d = TVidmoDialog::Instance) d->btnCancel->click();
  });
  ASSERT_EQ(ChordVideo.Finished, 1);
  EXPECT_EQ(finalPercent, 0) << "a cancelled render's bar";
  EXPECT_FALSE(std::filesystem::exists(dir + "cancelled.avi"));
  EXPECT_NE(ChordVideo.LastError.find("Cancelled by user"), std::string::npos) << ChordVideo.LastError;
  EXPECT_EQ(ChordVideo.State, -1);
}

// The help-video button sits right of Close with its hint; without a video
// tutorial address it says so and the dialog stays.
TEST_F(ChordVideoEndToEnd, TheHelpVideoButtonSaysWhenNoAddressIsSet) {
  ASSERT_TRUE(StartUp());
  OpenSong();
  ToolBarOptions.VideoTutorialAddress.clear();
  bool seen = false, stayed = false;
  QRect close, help;
  QString hint, uploadHint, codecHint;
  bool noPicture = true;
  answers.push_back([&](QDialog* d) {
    auto* dlg = qobject_cast<TVidmoDialog*>(d);
    if (!dlg) return d->reject();
    seen = true;
    close = dlg->btnClose->geometry();
    help = dlg->HelpVideoButton->geometry();
    hint = dlg->HelpVideoButton->toolTip();
    uploadHint = dlg->btnYoutube->toolTip();
    codecHint = dlg->lblCodecs->toolTip();
    noPicture = dlg->HelpVideoButton->icon().isNull();
    dlg->HelpVideoButton->click();
    stayed = dlg->isVisible();
    test::SaveScreenshot(dlg, "chord_video_dialog_help_video");
    dlg->btnClose->click();
  });
  FlashMessageLog.clear();
  Trigger("SaveChordsWindowasVideouploadtoYouTubeetc1");
  WaitFor([] { return !TVidmoDialog::Instance; });
  ASSERT_TRUE(seen);
  EXPECT_EQ(help.size(), QSize(25, 25));
  EXPECT_EQ(help.left(), close.right() + 1 + 4);
  EXPECT_EQ(help.top(), close.top());
  EXPECT_TRUE(hint.contains("help video")) << hint.toStdString();
  // The upload button and the codec label take their hints from the catalogue (wrapped).
  EXPECT_EQ(uploadHint.simplified().toStdString(), QString::fromStdString(PS(37527)).simplified().toStdString());
  EXPECT_EQ(codecHint.simplified().toStdString(), QString::fromStdString(PS(37528)).simplified().toStdString());
  EXPECT_TRUE(CatalogueHasId(37527) && CatalogueHasId(37528));
  EXPECT_FALSE(noPicture) << "the tool bar's help-video picture";
  EXPECT_TRUE(stayed);
  EXPECT_TRUE(std::any_of(FlashMessageLog.begin(), FlashMessageLog.end(), [](const std::string& m) {
    return m.find("No web address is set for this page.") != std::string::npos;
  }));
}

// The size the dialog offers on opening: the stored size's preset, else
// 720p; in developer mode ("Debug.txt" beside the program) it also reports
// the screen and main window sizes beside the largest video size.
TEST_F(ChordVideoEndToEnd, TheOpeningSizeAndTheDeveloperSizeReport) {
  ASSERT_TRUE(StartUp());
  OpenSong();
  struct TCase {
    int32_t w, h;
    bool debug;
    int preset;
  } cases[] = {{640, 360, false, 3}, {1000, 700, false, 1}, {1920, 1080, true, 0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.w);
    MainOptions.SetInt32(VidmoOpt::VideoSizeWidth, c.w);
    MainOptions.SetInt32(VidmoOpt::VideoSizeHeight, c.h);
    const std::string debugFile = ProgramFolderPath() + "Debug.txt";
    if (c.debug) test::WriteFileBytes(debugFile, "");
    int preset = -1;
    answers.push_back([&](QDialog* d) {
      auto* dlg = qobject_cast<TVidmoDialog*>(d);
      if (!dlg) return d->reject();
      preset = dlg->cmbPresets->currentIndex();
      dlg->btnClose->click();
    });
    FlashMessageLog.clear();
    Trigger("SaveChordsWindowasVideouploadtoYouTubeetc1");
    WaitFor([] { return !TVidmoDialog::Instance; });
    std::filesystem::remove(debugFile);
    EXPECT_EQ(preset, c.preset);
    const bool reported = std::any_of(FlashMessageLog.begin(), FlashMessageLog.end(), [](const std::string& m) {
      return m.find("(Debug.txt present)  Scr.Width = ") != std::string::npos &&
             m.find("  ssMaxWidth = 1920  ssMaxHeight = 1080") != std::string::npos;
    });
    EXPECT_EQ(reported, c.debug);
  }
}

// The dialog's fonts follow the user-interface language: the faces of
// Russian and Chinese Simplified and Traditional, plain, on every control;
// English keeps the dialog's designed font.
TEST_F(ChordVideoEndToEnd, TheDialogTakesTheFontsOfTheLanguage) {
  ASSERT_TRUE(StartUp());
  OpenSong();
  struct TCase {
    uint8_t code;
    const char* face;  // nullptr: the program's own
  } cases[] = {{0, nullptr}, {18, "MS Sans Serif"}, {12, "Noto Sans CJK SC"}, {3, "Noto Sans CJK TC"}};
  const uint8_t kept = ActiveLanguageCode;
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.code));
    ActiveLanguageCode = c.code;
    QFont form, label, button;
    bool seen = false;
    answers.push_back([&](QDialog* d) {
      auto* dlg = qobject_cast<TVidmoDialog*>(d);
      if (!dlg) return d->reject();
      seen = true;
      form = dlg->font();
      label = dlg->lblW->font();
      button = dlg->btnStart->font();
      dlg->btnClose->click();
    });
    Trigger("SaveChordsWindowasVideouploadtoYouTubeetc1");
    WaitFor([] { return !TVidmoDialog::Instance; });
    ASSERT_TRUE(seen);
    if (!c.face) {
      TVXForm designed(nullptr);
      EXPECT_EQ(form.family(), designed.font().family());
      continue;
    }
    for (const QFont& f : {form, label, button}) {
      EXPECT_EQ(f.family().toStdString(), c.face);
      EXPECT_FALSE(f.bold() || f.italic() || f.underline() || f.strikeOut());
    }
    // The controls show the form's height (the language's, scaled to the screen's text height).
    EXPECT_EQ(label.pixelSize(), form.pixelSize());
    EXPECT_EQ(button.pixelSize(), form.pixelSize());
  }
  ActiveLanguageCode = kept;
}

// A reply naming a file outside the exchange folder as the finished video
// (the user's own file) leaves that file where and as it was, writes no
// video and says why.
TEST_F(ChordVideoEndToEnd, AReplyNamingAFileOutsideTheExchangeFolderTouchesNothing) {
  ASSERT_TRUE(StartUp());
  ASSERT_NE(ChordVideo.Receiver, NullWindow);
  const std::string mine = dir + "mine.doc";
  test::WriteFileBytes(mine, "the user's own words");
  ChordVideo.OutputName = dir + "chosen.avi";  // as a render the user started
  vidmo::TVidmoResult r;
  r.Function = "MakeVideo";
  r.Success = 1;
  r.OutputVideoName = mine;
  std::filesystem::create_directories(ChordVideoExchangeFolder());
  test::WriteFileBytes(ChordVideoExchangeFolder() + vidmo::kOutputFile, vidmo::ResultText(r));
  PostMessage(ChordVideo.Receiver, vidmo::kMsgFinished, 0, 0);
  ASSERT_TRUE(WaitFor([] { return ChordVideo.Finished > 0; }, 10000));
  EXPECT_EQ(test::ReadFileBytes(mine), "the user's own words");
  EXPECT_FALSE(std::filesystem::exists(dir + "chosen.avi"));
  bool said = false;
  for (const std::string& line : FlashMessageLog) said |= line.find(mine) != std::string::npos;
  EXPECT_TRUE(said) << "no message names " << mine;
  for (const std::string& box : unexpected) ADD_FAILURE() << "unexpected box: " << box;
}

// A real song: the brass quintet the notation program exported as MIDI, its
// chords read from the notes on opening, made into a video through the
// dialog; one frame taken out by ffmpeg in the middle of bar 9 is that bar's
// picture, title band and all.
TEST_F(ChordVideoEndToEnd, ARealSongAsAVideo) {
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
  keepAutoInterpretSetting = true;  // a song without chords has them read on opening
  ASSERT_TRUE(StartUp());
  AnswerFile(VX_FIXTURES_DIR "/chords/brassed_up.mid");
  Trigger("MenuOpen");
  ASSERT_TRUE(WaitFor([] { return Song.TimeVars->EndTick > 0; }, 10000));
  ASSERT_GE(LastChordSlot, 40) << "chords read from the notes";
  Trigger("ChordsWindow1");
  ASSERT_NE(TChordsView::Instance, nullptr);
  RenderThroughDialog(dir + "brassed_up.avi", "FFV1", nullptr, "Brassed Up", "chord_video_dialog_real_song");
  ASSERT_EQ(ChordVideo.Finished, 1) << ChordVideo.LastError;
  const std::string video = dir + "brassed_up.avi";
  ASSERT_TRUE(std::filesystem::exists(video)) << ChordVideo.LastError;

  constexpr int32_t kBar = 9;
  const double at = (MsAtTick(MeasureToTick(kBar)) + MsAtTick(MeasureToTick(kBar + 1))) / 2000.0;
  const std::string png = dir + "frame.png";
  const std::string command = "ffmpeg -loglevel error -y -ss " + std::to_string(at) + " -i '" + video +
                              "' -frames:v 1 -pix_fmt rgb24 '" + png + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  QImage frame(QString::fromStdString(png));
  ASSERT_FALSE(frame.isNull()) << png;
  frame = frame.convertToFormat(QImage::Format_RGB32);
  test::SaveScreenshotImage(frame, "chord_video_frame_real_song");
  ASSERT_EQ(frame.size(), QSize(640, 360));
  EXPECT_TRUE(frame == ChordSheetVideoPicture(kBar, 640, 360, "Brassed Up")) << "not bar " << kBar << "'s picture";
  // The sound track's render asks whether MIDI tracks without a synth get
  // the default one (answered No: the test home has none); nothing else.
  for (const std::string& box : unexpected)
    if (box.rfind("Some MIDI Tracks are not assigned", 0) != 0) ADD_FAILURE() << "unexpected box: " << box;
}

}  // namespace
}  // namespace vx

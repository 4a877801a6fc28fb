// The Tracks window's strip meters and live recording display in the program
// started through its own start-up, offscreen, with MIDI capture and the
// null audio device: played MIDI notes light the strips' meters and a stop
// darkens them; an audio recording from the device's input WAV is drawn
// live over its row as level bars and its take lights the meter when it
// plays; the click-track commands on a MIDI click track, each undone.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QPaintEvent>
#include <QPushButton>
#include <QThread>
#include <filesystem>
#include <fstream>
#include <random>

#include "audioengine/wave_devices.h"
#include "core/folders.h"
#include "core/message_catalogue.h"
#include "core/ui/custom_choice_dialog.h"
#include "editing/click_track.h"
#include "editing/ui/entry_dialogs.h"
#include "editing/undo_history.h"
#include "platform/devices/audio.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "song/event_list.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "song/track_settings.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "transport/transport.h"
#include "views/tracks/track_vu.h"
#include "views/tracks/ui/arranger_window.h"
#include "views/tracks/ui/audio_categories.h"
#include "views/tracks/ui/inst_image_popup_menu.h"
#include "views/tracks/ui/recorded_paint.h"
#include "views/tracks/ui/riff_chooser.h"
#include "views/tracks/ui/track_strip.h"

namespace vx {
namespace {

// Drives the running program through its own start-up and checks the track meters, live recording
// display, highlight scrolling, click-track commands, audio categories and riff chooser against
// real widgets and song state. A shared fixture points audio at the null device and an input WAV,
// then loads a song generated as CSV. The tests trigger menu actions or send mouse events, and
// poll with WaitFor while the event loop runs. Answers to modal dialogs are queued before the
// action that opens them. Song, ThruValue, RiffSource and similar globals are shared by all of
// this, so tests set the values they depend on and clean up some of them afterwards.
constexpr int kMeterPPQ = 480;

// Song tracks 1 and 2: a note on every beat for 16 bars at velocity 100
// (track 2 on channel 2).
std::string WriteMeterSong(const std::filesystem::path& dir) {
  const auto csv = dir / "meters.csv";
  const auto mid = dir / "meters.mid";
  std::ofstream out(csv);
  // The first CSV track holds just the tempo. At 500000 microseconds a beat, a beat lasts half a
  // second, so the 64 beats written below give 32 seconds of notes, plenty for the meter polls.
  out << "0, 0, Header, 1, 3, " << kMeterPPQ << "\n1, 0, Start_track\n1, 0, Tempo, 500000\n1, 0, End_track\n";
  // CSV tracks 2 and 3 carry the notes, and t - 2 gives their zero-based channels 0 and 1. Each
  // note lasts 240 ticks, half a beat, so a meter gets a fresh attack on every beat.
  for (int t = 2; t <= 3; ++t) {
    out << t << ", 0, Start_track\n";
    for (int b = 0; b < 64; ++b) {
      out << t << ", " << b * kMeterPPQ << ", Note_on_c, " << t - 2 << ", 60, 100\n";
      out << t << ", " << b * kMeterPPQ + 240 << ", Note_off_c, " << t - 2 << ", 60, 0\n";
    }
    out << t << ", " << 64 * kMeterPPQ << ", End_track\n";
  }
  out << "0, 0, End_of_file\n";
  // csvmidi runs as a separate process, so the buffered text must reach the disk before it starts.
  out.close();
  // A nonzero exit status gives an empty path, which Start turns into a failed start instead of
  // launching the program without its song.
  return std::system(("csvmidi " + csv.string() + " " + mid.string()).c_str()) == 0 ? mid.string() : std::string();
}

// 16-bit stereo noise at 44.1 kHz of a fixed draw, peaks near -4 dB.
void WriteNoiseWav(const std::string& path, double seconds) {
  std::mt19937 rng(99);
  // The limit of 20000 against a full scale of 32768 is 20 * log10(20000 / 32768), about -4.3 dB.
  // The recording test accepts levels from -8 to 0 dB, so changing this limit means checking that
  // range as well.
  std::uniform_int_distribution<int> d(-20000, 20000);
  std::string data;
  const size_t frames = size_t(seconds * 44100);
  // Left and right samples alternate, hence two draws per frame. Each sample is stored low byte
  // first.
  for (size_t i = 0; i < 2 * frames; ++i) {
    const auto s = int16_t(d(rng));
    data += char(s & 0xFF);
    data += char((s >> 8) & 0xFF);
  }
  std::string h = "RIFF";
  // Appends the low n bytes of v, least significant first, whatever the byte order of the host.
  const auto le = [&h](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) h += char(uint8_t(v >> (8 * i)));
  };
  // The RIFF size leaves out its own first 8 bytes: 44 header bytes less 8 is 36, plus the data.
  // Six seconds make 264600 frames of 4 bytes, so 1058400 data bytes and a size field of 1058436.
  le(uint32_t(36 + data.size()), 4);
  h += "WAVEfmt ";
  le(16, 4);
  // PCM with two channels. The later fields must agree with each other: 2 channels of 2 bytes make
  // a 4-byte frame, and 44100 such frames make 176400 bytes a second.
  le(1, 2);
  le(2, 2);
  le(44100, 4);
  le(176400, 4);
  le(4, 2);
  le(16, 2);
  h += "data";
  le(uint32_t(data.size()), 4);
  test::WriteFileBytes(path, h + data);
}

// Common fixture, also the base of the click-track and riff fixtures. The tracks pointer is null
// until Start has found the window, so a test must assert Start before it touches tracks or Strip.
class TrackMeters : public test::ProgramTest {
 protected:
  // The environment is set before the base fixture runs, and the devices are rescanned after the
  // null device is chosen. The input WAV is merely named here; a test that records writes it
  // before calling Start. The process id in the folder name keeps test processes running at the
  // same time apart.
  void SetUp() override {
    setenv("VXW_AUDIO", "null", 1);
    AudioRescanDevices();
    inWav_ = test::TestHome() + "meters_in.wav";
    setenv("VXW_AUDIO_IN_WAV", inWav_.c_str(), 1);
    ProgramTest::SetUp();
    dir = std::filesystem::temp_directory_path() / ("vxw_trackmeters_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  // The base fixture is torn down before the song folder is deleted. The error_code overload keeps
  // a failed deletion from throwing out of the teardown.
  void TearDown() override {
    ProgramTest::TearDown();
    unsetenv("VXW_AUDIO_IN_WAV");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // Reports failure by its result, because a fatal assertion in here would leave only this
  // function and let the test go on. The final event count shows that the song from the command
  // line was really loaded, not just that the window opened.
  bool Start() {
    const std::string song = WriteMeterSong(dir);
    if (song.empty()) return false;
    MainFormServices.CommandLine = {song};
    if (!StartUp()) return false;
    tracks = TArrangerWindow::Instance;
    if (!tracks) return false;
    form->resize(1400, 900);
    if (auto* sub = qobject_cast<QMdiSubWindow*>(tracks->parentWidget())) sub->showMaximized();
    tracks->activateWindow();
    Settle(300);
    return Song.TrackVars->EventCount[1] > 0;
  }
  // Keeps the event loop turning for at least the given time. It serves where there is no
  // condition to poll; WaitFor is the better choice where there is one.
  static void Settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      Pump();
      QThread::msleep(5);
    }
  }
  // A null action ends this helper but not the calling test. The extra pumps let events posted by
  // the action, and those that they post in turn, be handled before the caller looks at the
  // result.
  void Trigger(QAction* a) {
    ASSERT_NE(a, nullptr);
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  // Waits for the clock flag to clear, since the clock may still be running when the menu action
  // returns.
  void StopTransport() {
    Trigger(form->MenuStop);
    ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }));
  }
  TTrkInfoCompositeFrame* Strip(int t) const { return tracks->StripOfTrack(t); }
  // Checks all slots of both sides for tracks 1 to 48, so it also catches a level that is still
  // stored in a ring while no strip shows it.
  static bool RingsDark() {
    for (int t = 1; t <= 48; ++t)
      for (int i = 0; i < kVURingSize; ++i)
        if (VULevelAt(t, false, i) != 0 || VULevelAt(t, true, i) != 0) return false;
    return true;
  }
  // Pixels of a colour inside a rectangle of the rendered window.
  int CountColour(const QImage& img, const QRect& r, QColor c) const {
    // The rectangle is clipped to the image, and its right and bottom edges are inclusive in
    // QRect, hence the <= in the loops. Only exact colour matches count, so a blended edge pixel
    // is ignored.
    int n = 0;
    for (int y = std::max(0, r.top()); y <= std::min(img.height() - 1, r.bottom()); ++y)
      for (int x = std::max(0, r.left()); x <= std::min(img.width() - 1, r.right()); ++x)
        if (img.pixelColor(x, y).rgb() == c.rgb()) ++n;
    return n;
  }

  std::filesystem::path dir;
  std::string inWav_;
  TArrangerWindow* tracks = nullptr;
};

TEST_F(TrackMeters, PlayedNotesLightTheStripMetersAndAStopDarkensThem) {
  ASSERT_TRUE(Start());
  Song.MixerTable.Volume[1] = 127;
  Song.MixerTable.Pan[1] = 0;  // hard left: the right meter stays dark
  ASSERT_NE(Strip(1), nullptr);
  ASSERT_NE(Strip(3), nullptr);
  Trigger(form->MenuPlay);
  ASSERT_TRUE(WaitFor([this] { return Strip(1)->ShownVULevel(false) > 0; })) << "the left meter never lit";
  float left, right;
  // The expected left level is computed from the same volume, pan and velocity as the playing
  // notes. It serves as an upper bound and not an exact value, because the poll can catch the
  // meter at any moment.
  MidiVULevels(127, 0, 100, left, right);
  EXPECT_LE(Strip(1)->ShownVULevel(false), left + 1e-6f);
  EXPECT_EQ(Strip(1)->ShownVULevel(true), 0.0f);
  EXPECT_EQ(Strip(3)->ShownVULevel(false), 0.0f) << "an empty track shows no level";
  // Every track that plays lights its meter, not only the current one.
  ASSERT_NE(Song.TrackVars->CurrentTrack, 2);
  ASSERT_TRUE(WaitFor([this] { return Strip(2)->ShownVULevel(false) > 0; })) << "track 2's meter never lit";
  // In solo mode only the current and selected tracks show their levels.
  Song.Switches->SoloMode = true;
  // Track 2 is neither current nor selected, so it must go dark while track 1 stays lit. Both are
  // polled because the strips follow the switch as events are handled.
  ASSERT_TRUE(WaitFor([this] { return Strip(2)->ShownVULevel(false) == 0; })) << "an unselected track stayed lit";
  EXPECT_TRUE(WaitFor([this] { return Strip(1)->ShownVULevel(false) > 0; }));
  Song.Switches->SoloMode = false;
  // A muted track's meter is reset while it plays.
  Song.TrackVars->PlayState[1] = 1;
  // PlayState 1 mutes the track and 2 lets it play again. The transport keeps running, so the
  // level returning below shows that the mute and not a stop darkened the meter.
  ASSERT_TRUE(WaitFor([this] { return Strip(1)->ShownVULevel(false) == 0; }));
  Song.TrackVars->PlayState[1] = 2;
  ASSERT_TRUE(WaitFor([this] { return Strip(1)->ShownVULevel(false) > 0; }));
  StopTransport();
  // Both the strip and the rings must be clear: a strip at zero alone could hide a level still
  // waiting in a ring.
  ASSERT_TRUE(WaitFor([this] { return Strip(1)->ShownVULevel(false) == 0 && RingsDark(); }))
      << "the meters stayed lit after the stop";
}

TEST_F(TrackMeters, AnAudioRecordingIsDrawnLiveAndItsTakeLightsTheMeter) {
  WriteNoiseWav(inWav_, 6.0);
  ASSERT_TRUE(Start());
  const int t = 3;
  // Type 2 is an audio track and type 1 a MIDI track. Track 3 is empty in the song, so events
  // found on it later can only come from the take.
  Song.TrackVars->TrackType[t] = 2;
  Ini.MonoInputChannel = 0;
  Ini.StereoRecording = 0;
  tracks->SelectNewTrack(t, true, false);
  Song.TrackVars->CurrentTrack = t;
  Song.TimeVars->CurrentTick.store(0);
  Trigger(form->MenuRecord);
  ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load() && WaveDev.AudioRecording.load(); }));
  ASSERT_TRUE(WaitFor([] { return TrackVu.RecordedLevelCount >= 5; })) << "no input levels were kept";
  // Every entry is the input's peak (noise near -4 dB) with a rising tick.
  for (int i = 1; i <= TrackVu.RecordedLevelCount; ++i) {
    // The table is used from index 1 up to and including RecordedLevelCount. Times may repeat
    // between neighbours but must not go back.
    EXPECT_GE(TrackVu.RecordedLevelTable[size_t(i)].Level, -8) << i;
    EXPECT_LE(TrackVu.RecordedLevelTable[size_t(i)].Level, 0) << i;
    if (i > 1) EXPECT_GE(TrackVu.RecordedLevelTable[size_t(i)].Time, TrackVu.RecordedLevelTable[size_t(i - 1)].Time);
  }
  // The live display: the red band of the levels with yellow bars on the row.
  ASSERT_TRUE(WaitFor([this] { return tracks->Now > tracks->ScreenFrom + kMeterPPQ; }));
  // Filled in by LiveRecordingRects. The wait above lets the song position get more than one beat
  // past the left edge, so the band has some width to look at.
  int32_t from = 0;
  std::vector<TArrangerWindow::TLiveRecordingRect> rows = tracks->LiveRecordingRects(from);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Track, t);
  tracks->repaint();
  const QImage shot = test::RenderWidget(tracks);
  EXPECT_GT(CountColour(shot, rows[0].Full, QColor(203, 94, 91)), 0);
  // A bar may be yellow or red, so the two counts are added and either colour is enough.
  EXPECT_GT(CountColour(shot, rows[0].Full, QColor(255, 255, 0)) + CountColour(shot, rows[0].Full, QColor(255, 0, 0)), 0)
      << "no level bars were drawn";
  test::SaveScreenshot(tracks, "tracks_live_recording");
  Settle(1000);
  // Queued before the stop, because stopping brings up the question about the take and the answer
  // must be ready by then.
  AnswerBox(QMessageBox::Yes);  // keep the take
  StopTransport();
  Settle(300);
  ASSERT_GT(Song.TrackVars->EventCount[t], 0) << "the take was not placed";
  // The take plays back: the block mix feeds the strip's meter.
  Song.TimeVars->CurrentTick.store(0);
  Trigger(form->MenuPlay);
  ASSERT_TRUE(WaitFor([this, t] { return Strip(t)->ShownVULevel(false) > 0; })) << "the audio meter never lit";
  EXPECT_GT(Strip(t)->ShownVULevel(true), 0) << "a mono track feeds both sides";
  StopTransport();
  EXPECT_TRUE(WaitFor([] { return RingsDark(); }));
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// "Always record audio" on a MIDI record track: the pass is drawn live with
// its input levels and, once stopped (the take set aside, nothing placed),
// the row shows the song again.
TEST_F(TrackMeters, AMidiPassThatAlsoRecordsAudioLeavesNoLiveBandAfterStop) {
  WriteNoiseWav(inWav_, 6.0);
  ASSERT_TRUE(Start());
  const int t = 3;
  Song.TrackVars->TrackType[t] = 1;
  MainOptions.SetBool(MainOpt::AlwaysRecordAudio, true);
  Song.MoveTakeToMatchingTrackOption = false;
  Ini.StereoRecording = 0;
  tracks->SelectNewTrack(t, true, false);
  Song.TrackVars->CurrentTrack = t;
  Song.TimeVars->CurrentTick.store(0);
  Trigger(form->MenuRecord);
  ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load() && Song.Switches->Recording.load() && WaveDev.AudioRecording.load(); }))
      << "clock " << Song.Switches->ClockRunning.load() << ", recording " << Song.Switches->Recording.load() << ", audio "
      << WaveDev.AudioRecording.load() << ", record track " << int(Song.TrackVars->RecordTrack);
  ASSERT_TRUE(WaitFor([this] { return tracks->Now > tracks->ScreenFrom + kMeterPPQ; }));
  int32_t from = 0;
  const std::vector<TArrangerWindow::TLiveRecordingRect> rows = tracks->LiveRecordingRects(from);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Track, t);
  // Kept from before the stop, since LiveRecordingRects is expected to return nothing afterwards
  // and the row could not be found again.
  const QRect row = rows[0].Full;
  tracks->repaint();
  ASSERT_GT(CountColour(test::RenderWidget(tracks), row, QColor(203, 94, 91)), 0) << "the live band was not drawn";
  const int32_t eventsBefore = Song.TrackVars->EventCount[t];
  // What the window repaints from the stop on: the band goes only where it
  // is painted again.
  struct TPaintWatch : QObject {
    // Collects the areas of all paint events sent to the window. The filter returns false so that
    // the window still handles each event and really paints.
    QRegion Painted;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) Painted += static_cast<QPaintEvent*>(e)->region();
      return false;
    }
  } watch;
  // Installed after the repaint above and removed before the next rendering, so only painting that
  // follows from the stop is collected.
  tracks->installEventFilter(&watch);
  StopTransport();
  Settle(500);
  tracks->removeEventFilter(&watch);
  EXPECT_EQ(Song.TrackVars->TrackType[t], 1) << "the MIDI track stays MIDI";
  EXPECT_EQ(Song.TrackVars->EventCount[t], eventsBefore) << "no audio was placed on the MIDI track";
  EXPECT_TRUE(tracks->LiveRecordingRects(from).empty());
  // Subtracting the painted area from the row leaves an empty region only if the whole row was
  // covered. The colour check below cannot replace this: a fresh rendering may lack the band while
  // the visible window still shows it.
  EXPECT_TRUE((QRegion(row) - watch.Painted).isEmpty()) << "the row of the live band was not painted again after the stop";
  const QImage shown = test::RenderWidget(tracks);
  EXPECT_EQ(CountColour(shown, row, QColor(203, 94, 91)), 0) << "the live band is drawn after the stop";
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// --- Auto-scroll while highlighting ------------------------------------------

TEST_F(TrackMeters, HighlightDraggedPastTheEdgesTurnsPagesAndWidensTheRange) {
  ASSERT_TRUE(Start());
  // Builds the event as Qt would deliver it: a move names no button but reports the left one as
  // held, and a release names the left button with none held any more.
  auto send = [this](QEvent::Type type, QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent e(type, QPointF(at), tracks->mapToGlobal(QPointF(at)),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, mods);
    QApplication::sendEvent(tracks, &e);
  };
  const int y = tracks->TrackNumToWindowYPos(1) + 10;
  const QPoint start(tracks->TickToX(kMeterPPQ), y);
  send(QEvent::MouseButtonPress, start);
  send(QEvent::MouseMove, start + QPoint(40, 0));
  ASSERT_TRUE(tracks->CurrentlyHighlighting);
  const int32_t screenFrom = tracks->ScreenFrom;
  // Past the right edge: the scroll runs in timer steps.
  send(QEvent::MouseMove, QPoint(tracks->AdjustedClientWidth() + 30, y));
  EXPECT_EQ(tracks->HDirectionBeyondClient, 1);
  ASSERT_NE(tracks->AutoScrollTimer, nullptr);
  EXPECT_TRUE(tracks->AutoScrollTimer->isActive());
  // The step is called directly, so the test does not depend on when the timer fires.
  ASSERT_TRUE(tracks->AutoScrollStep());
  EXPECT_GT(tracks->ScreenFrom, screenFrom) << "no page was turned";
  EXPECT_GE(ThruValue, tracks->ScreenThru) << "Thru follows the new page";
  EXPECT_LE(FromValue, tracks->OriginalFromHighlightTime) << "From stays at the anchor";
  // With Alt held the range is not scrolled.
  const int32_t turned = tracks->ScreenFrom;
  // The pointer is still past the right edge, so it is Alt alone that must keep the page where it
  // is.
  send(QEvent::MouseMove, QPoint(tracks->AdjustedClientWidth() + 40, y), Qt::AltModifier);
  tracks->AutoScrollStep();
  EXPECT_EQ(tracks->ScreenFrom, turned);
  // Back inside the lanes the scroll stops; the release ends it too.
  send(QEvent::MouseMove, QPoint(tracks->AdjustedClientWidth() - 10, y));
  EXPECT_EQ(tracks->HDirectionBeyondClient, 0);
  EXPECT_FALSE(tracks->AutoScrollTimer->isActive());
  // Left of the lanes the direction turns to -1, and one step must go back from the page reached
  // earlier.
  send(QEvent::MouseMove, QPoint(tracks->OVULeftMargin - 30, y));
  EXPECT_EQ(tracks->HDirectionBeyondClient, -1);
  ASSERT_TRUE(tracks->AutoScrollStep());
  EXPECT_LT(tracks->ScreenFrom, turned) << "the page went back";
  send(QEvent::MouseButtonRelease, QPoint(tracks->OVULeftMargin - 30, y));
  EXPECT_FALSE(tracks->AutoScrollTimer->isActive());
  EXPECT_FALSE(tracks->CurrentlyHighlighting);
  EXPECT_LT(FromValue, ThruValue);
}

// --- Audio categories ---------------------------------------------------------

TEST(AudioCategoryNames, OnlyPlainFileNamesAndTheirExtensionIsReplaced) {
  // A dot inside a name is allowed, while an empty name, "..", either kind of slash and a control
  // character are refused.
  const struct {
    const char* Name;
    bool Plain;
  } names[] = {{"Lead", true},   {"Lead.old", true}, {"", false},        {"..", false},       {"a/b", false},
               {"a\\b", false}, {"../x", false},   {"x\ty", false},   {"Mellow Pad", true}};
  for (const auto& n : names) EXPECT_EQ(IsPlainCategoryName(n.Name), n.Plain) << n.Name;
  EXPECT_EQ(WithExtension("Lead.old", ".bmp"), "Lead.bmp");
  EXPECT_EQ(WithExtension("Lead", ".tgs"), "Lead.tgs");
}

TEST_F(TrackMeters, ANewAudioCategoryCopiesItsFilesAndJoinsTheMenu) {
  ASSERT_TRUE(Start());
  const std::string picture = (dir / "pic.bmp").string();
  const std::string preset = (dir / "fx.tgs").string();
  test::WriteFileBytes(picture, "BM-picture");
  test::WriteFileBytes(preset, "tgs-preset");
  AudioCategoriesVars.NewAudioCatPictureFile = picture;
  AudioCategoriesVars.NewAudioCatPresetFile = preset;
  // A name with a folder in it is refused (the dialog stays open), then a plain one is taken.
  answers.push_back([](QDialog* d) {
    // Any other dialog is rejected, so that a wrong one fails the checks below instead of holding
    // up the test.
    auto* dlg = dynamic_cast<TAddNewAudioCatDlg*>(d);
    if (!dlg) return d->reject();
    dlg->CategoryNameEdit->setText("../Evil");
    dlg->OKButton->click();
    EXPECT_TRUE(dlg->isVisible()) << "a name with a folder was taken";
    dlg->CategoryNameEdit->setText("Lead.old");
    dlg->OKButton->click();
  });
  // These answers follow the dialog's own in the order the boxes appear: the refusal comes up
  // during the first OK click, the success message after the second.
  AnswerBox(QMessageBox::Ok);  // the refusal
  AnswerBox(QMessageBox::Ok);  // "was successfully created"
  tracks->NotifyArrangerThatTrkInfoChanged(3, kTrkNewAudioCategory);
  for (int i = 0; i < 10; ++i) Pump();
  // The extension in "Lead.old" is replaced and not added to, so the files are Lead.bmp and
  // Lead.tgs and the category is listed as "Lead".
  EXPECT_EQ(test::ReadFileBytes(UserCategoryPictureFolder() + "Lead.bmp"), "BM-picture");
  EXPECT_EQ(test::ReadFileBytes(CategoryPresetFolder() + "Lead.tgs"), "tgs-preset");
  EXPECT_FALSE(std::filesystem::exists(UserCategoryPictureFolder() + "../Evil.bmp"));
  bool listed = false;
  for (int e = 1; e < kAudioCategoryEntries; ++e) listed = listed || tracks->DisplaySettings.AudioIconNames[size_t(e)] == "Lead";
  EXPECT_TRUE(listed) << "the category list was not rebuilt";
  // These are globals that outlive the fixture, so the paths into the deleted folder must not
  // reach a later test.
  AudioCategoriesVars.NewAudioCatPictureFile.clear();
  AudioCategoriesVars.NewAudioCatPresetFile.clear();
}

// --- Click-track commands -------------------------------------------------

using Clicks = std::vector<std::pair<int32_t, int>>;

// Returns tick and pitch of each note-on in list order. The walk ends at the track's tail without
// following its next pointer, and an empty track gives an empty list. The mask drops the channel
// from the status byte.
Clicks ClickNotes(int t) {
  Clicks out;
  for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
    if ((e->EventType & 0xF0) == 0x90) out.emplace_back(e->TimeStamp, e->ByteB);
  return out;
}

class ClickCommands : public TrackMeters {
 protected:
  // Track 4 becomes the click track: bar clicks every 4 beats, beats between,
  // the bars after the first inferred.
  void MakeClickTrack() {
    // The 16 beats span ticks 0 to 7200. Bars fall on 0, 1920, 3840 and 5760: the first is
    // definite, the other three inferred, which is why removing the inferred ones leaves 13
    // clicks.
    ClickTrack = 4;
    Song.TrackVars->TrackType[4] = 1;
    for (int beat = 0; beat < 16; ++beat) InsertBeatClickEvent(beat * kMeterPPQ);
    for (EvPntr e = Song.TrackEventHeads[4]; e; e = e == Song.TrackEventTails[4] ? nullptr : e->next)
      if (e->TimeStamp % (4 * kMeterPPQ) == 0) e->ByteB = e->TimeStamp == 0 ? kDefiniteBarClickPitch : kInferredBarClickPitch;
    ASSERT_EQ(ClickNotes(4).size(), 16u);
  }
  void Run(const char* name, int32_t tick) {
    // Stands in for the position that a right click would have stored; the command reads its
    // location from here. The action is then looked up by object name through the window's menus.
    Arranger.RightClickTick = tick;
    QAction* a = nullptr;
    for (QMenu* m : tracks->findChildren<QMenu*>())
      for (QAction* b : m->actions())
        if (b->objectName() == name) a = b;
    ASSERT_NE(a, nullptr) << name;
    a->trigger();
    Pump();
  }
  void Undo() {
    ASSERT_TRUE(form->MenuUndo->isEnabled());
    form->MenuUndo->trigger();
    Pump();
  }
  // The integer dialog is answered with a value.
  void AnswerInteger(int value) {
    // Fills every line edit in the dialog, so it suits dialogs that ask for one number.
    answers.push_back([value](QDialog* d) {
      for (QLineEdit* e : d->findChildren<QLineEdit*>()) e->setText(QString::number(value));
      d->accept();
    });
  }
  void AnswerChoice(int button) {
    answers.push_back([button](QDialog* d) {
      // Without the wanted button the dialog is rejected, so it cannot stay open and block the
      // test.
      if (auto* b = d->findChild<QPushButton*>(QString("Choice%1").arg(button))) b->click();
      else d->reject();
    });
  }
};

TEST_F(ClickCommands, EditsAtTheRightClickedSpotAreEachUndone) {
  ASSERT_TRUE(Start());
  MakeClickTrack();
  const Clicks before = ClickNotes(4);
  // Each case starts from the same 16 clicks, since the loop undoes the command before the next
  // one. Where no click sits at the tick, the nearest counts: tick 5280 is 480 from the bar at
  // 5760 but 1440 from the one at 3840, so the bar at 5760 becomes definite.
  struct TCase {
    const char* Item;
    int32_t Tick;
    std::function<void(const Clicks&)> Check;
  } cases[] = {
      {"Insertnewbeatclicktrackevent1", 5 * kMeterPPQ + 240,
       [](const Clicks& c) {
         // The new click at 2640 lies after beats 0 to 5, which makes it entry 6. Pitch 60 marks a
         // beat and 64 a definite bar.
         ASSERT_EQ(c.size(), 17u);
         EXPECT_EQ(c[6], std::make_pair(5 * kMeterPPQ + 240, 60));
       }},
      {"Insertnewbarclicktrackevent1", 5 * kMeterPPQ + 240,
       [](const Clicks& c) { EXPECT_EQ(c[6], std::make_pair(5 * kMeterPPQ + 240, 64)); }},
      {"Movelocationofnearestmarker1", 8 * kMeterPPQ + 100,
       [](const Clicks& c) {
         ASSERT_EQ(c.size(), 16u);
         EXPECT_EQ(c[8], std::make_pair(8 * kMeterPPQ + 100, 64)) << "the inferred bar became definite where it moved";
       }},
      {"Deletenearestclicktrackevent1", 3 * kMeterPPQ + 100,
       [](const Clicks& c) {
         // Tick 1540 is 100 from the click at 1440 and 380 from the one at 1920. The first goes,
         // and the click at 1920 moves up to entry 3.
         ASSERT_EQ(c.size(), 15u);
         EXPECT_EQ(c[3].first, 4 * kMeterPPQ);
       }},
      {"ChangeInferredBarToDefiniteBar", 11 * kMeterPPQ,
       [](const Clicks& c) { EXPECT_EQ(c[12], std::make_pair(12 * kMeterPPQ, 64)); }},
      {"ConvertSoftBarsToHardBars", 0,
       [](const Clicks& c) {
         for (const auto& [tick, key] : c)
           if (tick % (4 * kMeterPPQ) == 0) EXPECT_EQ(key, 64) << tick;
       }},
      {"RemoveAllInferred", 0, [](const Clicks& c) { EXPECT_EQ(c.size(), 13u); }},
      {"RemoveAll1", 0, [](const Clicks& c) { EXPECT_TRUE(c.empty()); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Item);
    // Clears any highlighted range, so that each command starts from the same state and works from
    // its tick.
    FromValue = ThruValue = 0;
    Run(c.Item, c.Tick);
    c.Check(ClickNotes(4));
    Undo();
    EXPECT_EQ(ClickNotes(4), before) << "undo did not restore the click track";
  }
  // Inserting where a click already sits changes nothing.
  Run("Insertnewbeatclicktrackevent1", 2 * kMeterPPQ);
  EXPECT_EQ(ClickNotes(4), before);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(ClickCommands, MakeTheNthBarAddsOrRemovesBarsBeforeTheLocation) {
  ASSERT_TRUE(Start());
  MakeClickTrack();
  const Clicks before = ClickNotes(4);
  // Beat 10 lies in bar 3; making it bar 5 lays the missing bars out evenly
  // from bar 3's start, the spot itself a definite bar.
  AnswerInteger(5);
  // Tick 4800 must become the start of bar 5. Bar 3 starts at 3840, so bars 3 and 4 have to share
  // the 960 ticks in between.
  Run("MakeNthclicktrackbar1", 10 * kMeterPPQ);
  int32_t bar = 0, beat = 0;
  ClickTrackBarAndBeatAt(4, 10 * kMeterPPQ, bar, beat);
  EXPECT_EQ(bar, 5);
  EXPECT_EQ(beat, 1);
  Undo();
  EXPECT_EQ(ClickNotes(4), before);
  // Making the same spot bar 2 offers four choices; the third keeps bar 1 and
  // spaces bar 2 up to the location.
  AnswerInteger(2);
  AnswerChoice(3);
  Run("MakeNthclicktrackbar1", 10 * kMeterPPQ);
  ClickTrackBarAndBeatAt(4, 10 * kMeterPPQ, bar, beat);
  EXPECT_EQ(bar, 2);
  EXPECT_EQ(TickOfClickBarBeat(4, 1, 1), 0) << "bar 1 stays";
  Undo();
  EXPECT_EQ(ClickNotes(4), before);
  // The fourth choice cancels: nothing changes and no undo level is made.
  UndoVars.UndoHistory->ClearAllUndoLevels();
  AnswerInteger(2);
  AnswerChoice(4);
  Run("MakeNthclicktrackbar1", 10 * kMeterPPQ);
  EXPECT_EQ(ClickNotes(4), before);
  // The history was emptied just before, so a level of 0 shows that the cancelled command added
  // none.
  EXPECT_EQ(GetCurrentUndoLevel(), 0);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// --- Riff chooser -----------------------------------------------------------

class RiffChooser : public TrackMeters {
 protected:
  // Riffs are numbered from 1 and get different lengths, 0.4, 0.5 and 0.6 seconds. Each is entered
  // as spanning four beats from tick 0.
  void WriteRiffs() {
    for (int k = 1; k <= 3; ++k) {
      WriteNoiseWav(RiffWaveFile(k, false), 0.3 + 0.1 * k);
      RiffSource.Names[size_t(k)] = "Riff " + std::to_string(k);
      RiffSource.StartTick[size_t(k)] = 0;
      RiffSource.EndTick[size_t(k)] = 4 * kMeterPPQ;
    }
    RiffSource.Count = 3;
  }
  // The riff source and chooser settings are globals, so they are reset here to keep one test's
  // choice out of the next.
  void TearDown() override {
    DeleteRiffWaveFiles();
    RiffSource = TRiffSourceRec{};
    RiffChooserVars.AllowMultipleRiffs = false;
    RiffChooserVars.SoloRiff = false;
    RiffChooserVars.AuditionedRiff = RiffChooserVars.PendingRiff = 0;
    TrackMeters::TearDown();
  }
};

TEST_F(RiffChooser, AuditionsReplaceTheTrackAndCancelRestoresIt) {
  ASSERT_TRUE(Start());
  WriteRiffs();
  Song.TrackVars->CurrentTrack = 3;
  ASSERT_EQ(Song.TrackVars->EventCount[3], 0);
  const uint8_t type = Song.TrackVars->TrackType[3];
  FromValue = ThruValue = 0;  // a riff plays from the song start to just past the audio end
  // The dialog is never run modally; the test calls its handlers directly and so controls each
  // step.
  TChooseRiffDlg d(form.get());
  test::SaveScreenshot(&d, "riff_chooser");
  EXPECT_TRUE(d.DestEdits[1]->isHidden()) << "one riff: no destinations";
  d.PlayButtonClick(1);
  EXPECT_EQ(RiffChooserVars.AuditionedRiff, 1);
  EXPECT_GT(Song.TrackVars->EventCount[3], 0) << "riff 1 was not placed for listening";
  EXPECT_FALSE(Song.Switches->ClockRunning.load());
  // Auditioning a second riff moves the selection: riff 3 is ticked and riff 1 loses its tick.
  d.PlayButtonClick(3);
  EXPECT_EQ(RiffChooserVars.AuditionedRiff, 3);
  EXPECT_TRUE(d.RiffChecks[3]->isChecked());
  EXPECT_FALSE(d.RiffChecks[1]->isChecked()) << "single selection";
  d.reject();
  EXPECT_EQ(Song.TrackVars->EventCount[3], 0) << "cancel must give the track back";
  EXPECT_EQ(Song.TrackVars->TrackType[3], type);
}

TEST_F(RiffChooser, OkImportsThePickedRiffsWithOneUndoLevel) {
  ASSERT_TRUE(Start());
  WriteRiffs();
  Song.TrackVars->CurrentTrack = 3;
  TChooseRiffDlg d(form.get());
  d.CheckBox9->click();  // several riffs
  // Riff 1 is not clicked, yet it is imported below: it is already picked when the dialog opens,
  // and this click adds riff 2.
  d.RiffChecks[2]->click();
  ASSERT_FALSE(d.DestEdits[1]->isHidden());
  // Two riffs for one track are refused; nothing is imported.
  d.DestEdits[1]->setText("5");
  d.DestEdits[2]->setText("5");
  // CloseQuery(true) takes the path of the OK button. A false result keeps the dialog open, so the
  // same dialog can be corrected and tried again.
  EXPECT_FALSE(d.CloseQuery(true));
  EXPECT_EQ(Song.TrackVars->EventCount[5], 0);
  // A MIDI track with data is refused too.
  d.DestEdits[2]->setText("1");
  EXPECT_FALSE(d.CloseQuery(true));
  d.DestEdits[2]->setText("6");
  // Emptied after the refused attempts, so the count of 1 below belongs to the successful import
  // alone.
  UndoVars.UndoHistory->ClearAllUndoLevels();
  ASSERT_TRUE(d.CloseQuery(true));
  EXPECT_GT(Song.TrackVars->EventCount[5], 0);
  EXPECT_GT(Song.TrackVars->EventCount[6], 0);
  EXPECT_EQ(Song.TrackVars->CurrentTrack, 3) << "the current track is kept";
  EXPECT_EQ(GetCurrentUndoLevel(), 1) << "one undo level for the whole choice";
  // One undo must empty both destination tracks, which shows that the single level covers the
  // whole import.
  form->MenuUndo->trigger();
  Pump();
  EXPECT_EQ(Song.TrackVars->EventCount[5], 0);
  EXPECT_EQ(Song.TrackVars->EventCount[6], 0);
}

TEST(RiffSource, RiffNumbersFromOutsideAreChecked) {
  // Valid numbers run from 1 to 7, so 0 and 8 test the values just outside each end.
  for (int64_t k : {-1, 0, 8, 1000}) EXPECT_FALSE(ValidRiffNumber(k)) << k;
  for (int64_t k = 1; k <= 7; ++k) EXPECT_TRUE(ValidRiffNumber(k));
}

}  // namespace
}  // namespace vx

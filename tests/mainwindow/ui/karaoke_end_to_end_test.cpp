// The karaoke window as a karaoke host meets it: the program's own start-up
// offscreen, File > Open of a WAV with a ".CDG" of the same name beside it
// (written by the test: memory and border presets, both colour tables, a
// transparent colour, a tile at row 20 and column 60, a scroll preset and a
// scroll copy); the window opens and shows the tile's colours at the places
// the screen gives them, playing and at set song times, also after a jump
// back from 60 s to 10 s; a cut ".CDG" and a missing background picture still
// show the graphics without an error box.
#include <QAction>
#include <QImage>
#include <filesystem>

#include "platform/paths.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "tests/views/performance/cdg_test_writer.h"
#include "transport/position_displays.h"
#include "views/performance/ui/kar_form.h"

namespace vx {
namespace {

// The screen pixel (x, y) as the visible picture shows it with the display
// offsets 5 and 11 the file sets.
QPoint KarVisible(int x, int y) { return {x - 6 - 5, y - 12 - 11}; }

class KaraokeEndToEnd : public test::ProgramTest {
 protected:
  void TearDown() override {
    if (form) form->StopButtonClick();
    delete TKarForm::Instance;
    ProgramTest::TearDown();
  }
  // The karaoke file: colours 0-15, the memory preset 1, border 2,
  // transparent 3; at 1 s a checked tile (colours 4 and 9) at row 20,
  // column 60 (clamped to top 204, left 294) with the display offsets 5/11;
  // at 5 s a scroll copy to the left; at 30 s memory preset 5; at 40 s a
  // solid tile of colour 12 at row 10, column 25.
  static test::TCdgWriter KaraokeFile() {
    test::TCdgWriter w;
    w.MemoryPreset(1);
    w.BorderPreset(2);
    w.Colours(0, {{0, 0, 0}, {0, 0, 4}, {0, 0, 8}, {1, 1, 1}, {15, 15, 0}, {0, 0, 12}, {4, 4, 4}, {5, 5, 5}});
    w.Colours(8, {{6, 6, 6}, {15, 0, 0}, {7, 7, 7}, {8, 8, 8}, {0, 15, 0}});
    w.Transparent(3);
    w.PadTo(1000);
    w.Scroll(false, 1, 5, 11);  // offsets only
    w.Tile(4, 9, 20, 60, {0b101010, 0b010101, 0b101010, 0b010101, 0b101010, 0b010101, 0b101010, 0b010101, 0b101010,
                          0b010101, 0b101010, 0b010101});
    w.PadTo(5000);
    w.Scroll(true, 0, 0x20 | 5, 11);  // one tile width to the left, wrapping
    w.PadTo(30000);
    w.MemoryPreset(5);
    w.PadTo(40000);
    w.Tile(12, 12, 10, 25, std::vector<uint8_t>(12, 0));
    w.PadTo(65000);
    return w;
  }
  QRgb Colour(int index) const {
    const TCdgColour c = TKarForm::Instance->Player.Decoder.Colours[static_cast<size_t>(index)];
    return qRgb(c.Red, c.Green, c.Blue);
  }
  QRgb At(QPoint p) const { return TKarForm::Instance->Frame().pixel(p); }
  // The song position moved to ms, as the position displays follow it.
  void GoTo(double ms) {
    Song.TimeVars->CurrentTick = TickAtMs(ms);
    UpdatePositionDisplays(0, false);
    Pump();
  }
  // File > Open of the WAV; a changed song is not saved first.
  bool OpenWav(const std::string& wav, bool songChanged = false) {
    if (songChanged) AnswerBox(QMessageBox::No);
    AnswerFile(wav);
    QAction* open = form->findChild<QAction*>("MenuOpen");
    if (!open) return false;
    open->trigger();
    for (int i = 0; i < 10; ++i) Pump();
    return TKarForm::Instance && TKarForm::Instance->isVisible();
  }
  std::string AllBoxes() const {
    std::string all;
    for (const std::string& b : boxes) all += "[" + b + "] ";
    return all;
  }
  std::string dir = test::MakeTempDir("karaoke_e2e");
};

TEST_F(KaraokeEndToEnd, OpenTheWavShowsTheGraphicsInStepWithTheSong) {
  if (!test::HaveSox()) GTEST_SKIP() << "sox is not installed";
  const std::string wav = dir + "Song.wav";
  test::RunCapture("sox -n -r 44100 -c 2 -b 16 '" + wav + "' synth 65 sine 330 gain -20");
  ASSERT_TRUE(KaraokeFile().Write(dir + "Song.CDG"));
  ASSERT_TRUE(StartUp());
  // Without a ".CDG" beside it an audio file opens no window.
  const std::string plain = dir + "plain.wav";
  test::RunCapture("sox -n -r 44100 -c 2 -b 16 '" + plain + "' synth 1 sine 330");
  EXPECT_FALSE(OpenWav(plain));
  ASSERT_TRUE(OpenWav(wav, true)) << "the karaoke window did not open; boxes: " << AllBoxes();
  TKarForm* k = TKarForm::Instance;
  EXPECT_TRUE(form->findChild<QAction*>("MenuShowKarForm")->isChecked());
  k->resize(kCdgVisibleWidth, kCdgVisibleHeight);  // one picture pixel a window pixel
  ASSERT_TRUE(k->BackgroundShown()) << "the background picture was not found";

  // Playing: the tile appears a second into the song.
  const QPoint tile = KarVisible(294, 204);
  form->PlayButtonClick();
  ASSERT_TRUE(WaitFor([&] { return !k->Frame().isNull() && At(tile) == Colour(9); }, 10000)) << "no tile while playing";
  form->StopButtonClick();
  WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 5000);

  GoTo(2000);
  EXPECT_EQ(At(tile), Colour(9));
  EXPECT_EQ(At(tile + QPoint(1, 0)), Colour(4));
  EXPECT_EQ(At(tile + QPoint(1, 1)), Colour(9));
  // The memory preset colour shows the background picture, and the outline
  // keeps the preset colour (green changed by one) beside the tile.
  EXPECT_NE(At({20, 20}), Colour(1));
  const QRgb outline = At(tile - QPoint(1, 1));
  EXPECT_EQ(qRed(outline), qRed(Colour(1)));
  EXPECT_EQ(qGreen(outline), qGreen(Colour(1)) ^ 1);
  // After the scroll copy the tile is one tile width to the left.
  GoTo(6000);
  EXPECT_EQ(At(KarVisible(288, 204)), Colour(9));
  EXPECT_EQ(At(KarVisible(288, 204) + QPoint(1, 0)), Colour(4));
  // At 60 s: everything preset to 5 (background), the solid tile of 12.
  const QPoint solid = KarVisible(150, 120);
  GoTo(60000);
  EXPECT_EQ(At(solid), Colour(12));
  EXPECT_NE(At(KarVisible(288, 204)), Colour(9));
  test::SaveScreenshot(k, "karaoke_window");
  // Back to 10 s: the file is read again from its start and drawn as at 10 s.
  GoTo(10000);
  EXPECT_EQ(k->Player.PacketsDone, 3000);
  EXPECT_NE(At(solid), Colour(12));
  EXPECT_EQ(At(KarVisible(288, 204)), Colour(9));
  // A new song closes the file.
  AnswerBox(QMessageBox::No);  // save changes?
  form->findChild<QAction*>("MenuNew")->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  EXPECT_FALSE(k->Player.IsOpen());
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

TEST_F(KaraokeEndToEnd, ACutFileAndAMissingPictureShowTheGraphicsWithoutAnError) {
  if (!test::HaveSox()) GTEST_SKIP() << "sox is not installed";
  const std::string wav = dir + "cut.wav";
  test::RunCapture("sox -n -r 44100 -c 2 -b 16 '" + wav + "' synth 8 sine 330 gain -20");
  test::TCdgWriter w = KaraokeFile();
  w.packets.resize(1000 * 3 / 10 + 10);  // up to just after the tile
  ASSERT_TRUE(w.Write(dir + "cut.cdg", 7));
  ASSERT_TRUE(StartUp());
  // The window first, with a background picture that does not exist.
  form->findChild<QAction*>("MenuShowKarForm")->trigger();
  ASSERT_NE(TKarForm::Instance, nullptr);
  TKarForm* k = TKarForm::Instance;
  k->SetTransparencyBackgroundFile(dir + "no such picture.png");
  ASSERT_TRUE(OpenWav(wav));
  k->resize(kCdgVisibleWidth, kCdgVisibleHeight);
  EXPECT_FALSE(k->BackgroundShown());
  GoTo(5000);
  EXPECT_TRUE(k->Player.AtEnd);
  EXPECT_EQ(At(KarVisible(294, 204)), Colour(9));
  EXPECT_EQ(At({20, 20}), Colour(1)) << "without a picture the preset colour shows";
  EXPECT_EQ(boxes.size(), 1u) << "only the file dialog, no error box: " << AllBoxes();
  EXPECT_TRUE(unexpected.empty()) << AllBoxes();
}

}  // namespace
}  // namespace vx

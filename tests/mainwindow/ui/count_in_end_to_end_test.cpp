// The count-in and sync wait box in the program started through its own
// start-up, offscreen: with count-in on, Play shows "Counting Down..." with
// the beat numbers, the main window disabled, then the box goes and the
// window is enabled again; Cancel during the count-in stops playback; a
// MIDI-clock sync wait shows "Awaiting MIDI Sync..." without a number; stray
// or doubled status records leave one box at most and the window enabled.
#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "engine/vxseq32.h"
#include "settings/config_file.h"
#include "song/event_list.h"
#include "song/shared_globals.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "views/performance/ui/count_in_box.h"

namespace vx {
namespace countin_e2e {

class CountInEndToEnd : public test::ProgramTest {
 protected:
  void TearDown() override {
    if (Song.Switches) {
      Song.Switches->MetronomeOn.store(false);
      Song.Switches->AllowCountIn.store(false);
      Song.Switches->SyncMode.store(1);
    }
    ConfigVars.CountInBarCount = 0;
    ProgramTest::TearDown();
  }
  void Trigger(QAction* a) {
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    a->trigger();
    for (int i = 0; i < 3; ++i) Pump();
  }
  // A song of two bars of notes, so that playback outlasts the count-in.
  void MakeSong() {
    for (int i = 0; i < 16; ++i) InsertEvent(1, 0x90, static_cast<uint8_t>(60 + i % 5), 90, i * Song.TempoVars->PPQ / 2, 50, false);
    UpdateSongEnd();
  }
  void CountInOn() {
    // The metronome on playback (its pop-up item) and count-in before playback.
    if (MetroRec && !MetroRec->OnPlay) Trigger(form->findChild<QAction*>(QStringLiteral("Playback1")));
    ASSERT_TRUE(MetroRec && MetroRec->OnPlay);
    Song.Switches->MetronomeOn.store(true);
    Song.Switches->AllowCountIn.store(true);
    ConfigVars.CountInBarCount = 1;
  }
};

// What the user sees while the count-in runs (Play returns when it ends).
struct TSeen {
  QStringList beats;
  bool box = false, numbers = false, mainDisabled = false, onTop = false;
  QString text;
};

TEST_F(CountInEndToEnd, PlayCountsInWithBeatNumbersThenTheBoxGoes) {
  ASSERT_TRUE(StartUp());
  MakeSong();
  CountInOn();
  TSeen seen;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [this, &seen] {
    TMESSAGECANCEL* b = CountInBox();
    if (!b || !b->isVisible()) return;
    // The number is read before a screenshot, which takes long on a slow machine.
    const QString n = b->NumbersLabel->text();
    const bool first = !seen.box, newNumber = !n.isEmpty() && !seen.beats.contains(n);
    if (newNumber) seen.beats << n;
    seen.box = true;
    seen.text = b->Text->text();
    seen.numbers |= !b->NumbersLabel->isHidden();
    seen.onTop = (b->windowFlags() & Qt::WindowStaysOnTopHint) && (b->windowFlags() & Qt::FramelessWindowHint);
    seen.mainDisabled |= !form->isEnabled();
    if (first) test::SaveScreenshot(b, "count_in_box");
    if (newNumber && n == QStringLiteral("2")) test::SaveScreenshot(b, "count_in_box_beat");
  });
  watch.start(5);
  Trigger(form->MenuPlay);
  ASSERT_TRUE(WaitFor([] { return !InCountDown(); }, 10000));
  watch.stop();
  EXPECT_TRUE(seen.box) << "no count-in box";
  EXPECT_TRUE(seen.text.startsWith(QStringLiteral("Counting Down"))) << seen.text.toStdString();
  EXPECT_TRUE(seen.numbers);
  EXPECT_TRUE(seen.onTop);
  EXPECT_TRUE(seen.mainDisabled) << "the main window waits for the count-in";
  EXPECT_EQ(seen.beats, (QStringList{"1", "2", "3", "4"})) << seen.beats.join(',').toStdString();
  ASSERT_TRUE(WaitFor([] { return !CountInBox() && !CountInBoxShown(); }, 10000)) << "the box goes when the count-in ends";
  EXPECT_TRUE(form->isEnabled());
  EXPECT_TRUE(Song.Switches->ClockRunning.load()) << "playback goes on after the count-in";
  Trigger(form->MenuStop);
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(CountInEndToEnd, CancelDuringTheCountInStopsPlaybackAndEnablesTheWindow) {
  ASSERT_TRUE(StartUp());
  MakeSong();
  CountInOn();
  ConfigVars.CountInBarCount = 4;
  bool cancelled = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&cancelled] {
    TMESSAGECANCEL* b = CountInBox();
    if (cancelled || !b || !b->isVisible() || b->NumbersLabel->text() != QStringLiteral("2")) return;
    cancelled = true;
    b->Cancel->click();
  });
  watch.start(5);
  Trigger(form->MenuPlay);
  ASSERT_TRUE(WaitFor([&cancelled] { return cancelled; }, 15000));
  watch.stop();
  ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 10000)) << "Cancel stops the transport";
  EXPECT_FALSE(InCountDown());
  EXPECT_TRUE(form->isEnabled());
  EXPECT_FALSE(CountInBoxShown());
  EXPECT_TRUE(WaitFor([] { return CountInBox() == nullptr || !CountInBox()->isVisible(); }, 5000));
}

TEST_F(CountInEndToEnd, MidiSyncWaitShowsNoNumber) {
  ASSERT_TRUE(StartUp());
  MakeSong();
  Trigger(form->MenuMIDISync);
  ASSERT_EQ(Song.Switches->SyncMode.load(), 2);
  Trigger(form->MenuPlay);
  ASSERT_TRUE(WaitFor([] { return CountInBox() && CountInBox()->isVisible(); }, 10000));
  EXPECT_TRUE(CountInBox()->Text->text().startsWith(QStringLiteral("Awaiting MIDI Sync")));
  EXPECT_TRUE(CountInBox()->NumbersLabel->isHidden());
  for (int i = 0; i < 10; ++i) Pump();
  EXPECT_TRUE(CountInBox()->NumbersLabel->isHidden()) << "no beat numbers while waiting for sync";
  EXPECT_FALSE(form->isEnabled());
  CountInBox()->Cancel->click();
  Pump();
  EXPECT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }, 10000));
  EXPECT_TRUE(form->isEnabled());
}

TEST_F(CountInEndToEnd, StrayAndDoubledRecordsLeaveOneBoxAndTheWindowEnabled) {
  ASSERT_TRUE(StartUp());
  ShowCountInBox(form.get(), false, "");
  EXPECT_EQ(CountInBox(), nullptr);
  EXPECT_TRUE(form->isEnabled()) << "a hide without a box only enables the window";
  ShowCountInBox(form.get(), true, "Awaiting MTC Sync... ");
  TMESSAGECANCEL* first = CountInBox();
  ShowCountInBox(form.get(), true, "Awaiting MTC Sync... ");
  Pump();
  EXPECT_NE(CountInBox(), nullptr);
  int visible = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (dynamic_cast<TMESSAGECANCEL*>(w) && w->isVisible()) ++visible;
  EXPECT_EQ(visible, 1);
  (void)first;
  EXPECT_FALSE(form->isEnabled());
  ShowCountInBox(form.get(), false, "");
  Pump();
  EXPECT_EQ(CountInBox(), nullptr);
  EXPECT_TRUE(form->isEnabled());
}

}  // namespace countin_e2e
}  // namespace vx

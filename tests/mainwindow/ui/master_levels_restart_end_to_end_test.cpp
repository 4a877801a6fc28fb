// The mixer's master volume, reverb and chorus in the running program: set
// with the mouse, they are kept in the options file at the close and are in
// force again after the next start, where the mixer and the main window's
// master slider show them.
#include <QAction>
#include <QApplication>
#include <QMdiSubWindow>
#include <QMouseEvent>

#include "core/shared_records.h"
#include "core/ui/controls/bmp_controls.h"
#include "mixer/ui/new_mixer_form.h"
#include "song/shared_globals.h"
#include "tests/mainwindow/ui/program_fixture.h"

namespace vx {
namespace {

// Drives the mixer's three master controls with synthetic mouse events and compares the stored
// levels across a restart made inside one process. Each drag changes a value in Song.Switches,
// which the test notes. Restart then replaces the form, after which the values are read again from
// Song.Switches and from the newly found controls.
void SendMouse(QWidget* w, QEvent::Type type, QPoint at) {
  // In Qt, buttons() is the state after the event, so a release reports none held while press and
  // move report the left one.
  QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

void Drag(QWidget* w, QPoint from, QPoint to) {
  SendMouse(w, QEvent::MouseButtonPress, from);
  SendMouse(w, QEvent::MouseMove, to);
  SendMouse(w, QEvent::MouseButtonRelease, to);
}

class MasterLevelsRestart : public test::ProgramTest {
 protected:
  // ASSERT macros need a void function, so a missing launcher is recorded with EXPECT and returned
  // as null. A window of another type also gives null, so callers check the result.
  TNewMixerForm* OpenMixer() {
    QAction* launcher = form->WindowLaunchers[static_cast<int>(TStandingWindow::Mixer)];
    EXPECT_NE(launcher, nullptr);
    if (!launcher) return nullptr;
    launcher->trigger();
    for (int i = 0; i < 5; ++i) Pump();
    return dynamic_cast<TNewMixerForm*>(form->StandingWindow(TStandingWindow::Mixer));
  }
  // Destroys the old form before the state reset and the new start; widget pointers taken earlier
  // must not be used afterwards.
  void Restart() {
    form->close();
    Pump();
    form.reset();
    ResetMainWindowState();
    ASSERT_TRUE(StartUp());
  }
};

TEST_F(MasterLevelsRestart, MasterLevelsSurviveTheRestart) {
  ASSERT_TRUE(StartUp());
  TNewMixerForm* mixer = OpenMixer();
  ASSERT_NE(mixer, nullptr);
  struct TLevel {
    const char* Name;
    QWidget* Control;
    // A member pointer stays usable across the restart, unlike Control.
    std::atomic<uint8_t> TSwitchesRec::*Value;
    int Set = 0;
  } levels[] = {{"volume", mixer->AllVolLkbmBmpSlider, &TSwitchesRec::MasterVolume},
                {"reverb", mixer->AllFX1LkbmBmpKnob, &TSwitchesRec::MasterReverb},
                {"chorus", mixer->AllFX2LkbmBmpKnob, &TSwitchesRec::MasterChorus}};
  for (TLevel& l : levels) {
    ASSERT_EQ((Song.Switches->*l.Value).load(), 127) << l.Name << " starts at full level";
    // For a height of 100 the drag runs from y 5 to y 75.
    Drag(l.Control, QPoint(10, 5), QPoint(10, l.Control->height() * 3 / 4));
    Pump();
    l.Set = (Song.Switches->*l.Value).load();
    EXPECT_LT(l.Set, 127) << l.Name << " follows the drag";
  }
  Restart();
  for (const TLevel& l : levels) EXPECT_EQ((Song.Switches->*l.Value).load(), l.Set) << l.Name;
  auto* mainVolume = form->findChild<TLkbmBmpSlider*>("MasterVolumeSlider");
  ASSERT_NE(mainVolume, nullptr);
  EXPECT_EQ(mainVolume->Val(), levels[0].Set) << "the main window's master slider shows the kept volume";
  mixer = OpenMixer();
  ASSERT_NE(mixer, nullptr);
  EXPECT_EQ(mixer->AllVolLkbmBmpSlider->Val(), levels[0].Set);
  EXPECT_EQ(mixer->AllFX1LkbmBmpKnob->Val(), levels[1].Set);
  EXPECT_EQ(mixer->AllFX2LkbmBmpKnob->Val(), levels[2].Set);
  // The message is evaluated only on failure, so front() is not called on an empty list.
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx

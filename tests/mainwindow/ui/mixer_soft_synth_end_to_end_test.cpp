// A Mixer fader on a track played by a soft synth, in the running program:
// the drag's values reach the synth's queue in the plug-in host, scaled by
// the master volume, and no MIDI port hears them.
#include <QApplication>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <cmath>

#include "mixer/ui/new_mixer_form.h"
#include "plugins/plugin_host.h"
#include "plugins/transform_graph.h"
#include "song/event_list.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "vx_test_paths.h"

namespace vx {
namespace {

// Runs before lilv's world loads: the repo's test synth and the system's plug-ins.
const bool g_mixerSynthLv2Path = [] {
  setenv("LV2_PATH", VX_TEST_LV2_DIR ":/usr/lib/lv2:/usr/lib/x86_64-linux-gnu/lv2", 1);
  return true;
}();

void SendFaderMouse(QWidget* w, QEvent::Type type, QPoint at) {
  const QPointF local(at);
  QMouseEvent e(type, local, w->mapToGlobal(local), Qt::LeftButton,
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

void DragFader(QWidget* w, QPoint from, QPoint to) {
  SendFaderMouse(w, QEvent::MouseButtonPress, from);
  SendFaderMouse(w, QEvent::MouseMove, to);
  SendFaderMouse(w, QEvent::MouseButtonRelease, to);
}

class MixerSoftSynthEndToEnd : public test::ProgramTest {};

TEST_F(MixerSoftSynthEndToEnd, VolumeFaderReachesTheSynthQueueScaledByTheMasterVolume) {
  ASSERT_TRUE(g_mixerSynthLv2Path);
  ASSERT_TRUE(StartUp());
  ASSERT_NE(DXPluginHostForm, nullptr);
  ASSERT_TRUE(DXPluginHostForm->ChangePlugIn(68, 0, "urn:vxw:test:synth", "VX Test Synth"));  // port 18
  // Track 1 plays on channel 2 of port 18.
  Song.TrackVars->TrackType[1] = 1;
  Song.TrackVars->Port[1] = 18;
  Song.TrackVars->Channel[1] = 2;
  ASSERT_NE(InsertEvent(1, 0x91, 60, 100, 0, Song.TempoVars->PPQ, false), nullptr);
  Song.Switches->MasterVolume = 64;

  auto* mixer = dynamic_cast<TNewMixerForm*>(form->StandingWindow(TStandingWindow::Mixer));
  ASSERT_NE(mixer, nullptr);
  form->WindowLaunchers[static_cast<int>(TStandingWindow::Mixer)]->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  mixer->UpdateAllStrips();
  TMixerStripFrame* strip = mixer->StripOfTrack(1);
  ASSERT_NE(strip, nullptr);
  TTransGraphGroup* synth = DXPluginHostForm->Group(68);
  ASSERT_NE(synth, nullptr);
  const size_t before = synth->QueuedMfxData().size();

  TLkbmBmpSlider* vol = strip->VolLkbmBmpSlider;
  DragFader(vol, QPoint(10, 10), QPoint(10, vol->height() * 3 / 4));
  Pump();
  const int volume = vol->Val();
  ASSERT_LT(volume, 100);
  ASSERT_EQ(Song.MixerTable.Volume[1], volume);

  // The last volume controller queued for channel 2 is the fader's value at
  // half the master level, due at once.
  const std::vector<TMfxData> queued = synth->QueuedMfxData();
  ASSERT_GT(queued.size(), before);
  const TMfxData* last = nullptr;
  for (const TMfxData& d : queued)
    if ((d.m_dwData & 0xFFFF) == (0xB1u | (7u << 8))) last = &d;
  ASSERT_NE(last, nullptr) << "no volume controller reached the synth";
  EXPECT_EQ(last->m_lTime, 0);
  EXPECT_EQ((last->m_dwData >> 16) & 0x7F, static_cast<uint32_t>(std::lround(64 / 127.0 * volume)));
}

}  // namespace
}  // namespace vx

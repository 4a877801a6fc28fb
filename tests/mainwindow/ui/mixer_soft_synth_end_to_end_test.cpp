// A Mixer fader on a track played by a soft synth, in the running program:
// the drag's values reach the synth's queue in the plug-in host, scaled by
// the master volume, and no MIDI port hears them.
#include <QApplication>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>

#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "engine/vxseq32.h"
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

// With all MIDI routed to the soft synth, a track set to a soft-synth port
// that holds no synth is heard on the default synth of port 32: the Mixer's
// fader reaches that synth's queue.
TEST_F(MixerSoftSynthEndToEnd, RoutedTrackOnAnEmptySynthPortReachesTheDefaultSynth) {
  ASSERT_TRUE(g_mixerSynthLv2Path);
  ASSERT_TRUE(StartUp());
  ASSERT_NE(DXPluginHostForm, nullptr);
  ASSERT_TRUE(DXPluginHostForm->ChangePlugIn(82, 0, "urn:vxw:test:synth", "VX Test Synth"));  // port 32
  ASSERT_FALSE(DXPluginHostForm->IsSoftSynthPortLoaded(19));
  Song.TrackVars->TrackType[1] = 1;
  Song.TrackVars->Port[1] = 19;
  Song.TrackVars->Channel[1] = 2;
  ASSERT_NE(InsertEvent(1, 0x91, 60, 100, 0, Song.TempoVars->PPQ, false), nullptr);
  Song.Switches->RouteToSoftSynth = true;

  auto* mixer = dynamic_cast<TNewMixerForm*>(form->StandingWindow(TStandingWindow::Mixer));
  ASSERT_NE(mixer, nullptr);
  form->WindowLaunchers[static_cast<int>(TStandingWindow::Mixer)]->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  mixer->UpdateAllStrips();
  TMixerStripFrame* strip = mixer->StripOfTrack(1);
  ASSERT_NE(strip, nullptr);
  TTransGraphGroup* synth = DXPluginHostForm->Group(82);
  ASSERT_NE(synth, nullptr);
  const size_t before = synth->QueuedMfxData().size();
  TLkbmBmpSlider* vol = strip->VolLkbmBmpSlider;
  DragFader(vol, QPoint(10, 10), QPoint(10, vol->height() * 3 / 4));
  Pump();
  const std::vector<TMfxData> queued = synth->QueuedMfxData();
  const bool reached = std::any_of(queued.begin() + std::min(before, queued.size()), queued.end(),
                                   [](const TMfxData& d) { return (d.m_dwData & 0xFFFF) == (0xB1u | (7u << 8)); });
  EXPECT_TRUE(reached) << "the fader's volume did not reach the default synth";
  Song.Switches->RouteToSoftSynth = false;
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Play with no MIDI output port open warns that the song will be silent,
// unless its MIDI reaches a loaded soft synth: a MIDI track on a port whose
// synth is loaded, or, with everything routed to the soft synths, any loaded
// synth at all.
TEST_F(MixerSoftSynthEndToEnd, NoMidiOutputWarningSparesSongsHeardOnASoftSynth) {
  ASSERT_TRUE(g_mixerSynthLv2Path);
  ASSERT_TRUE(StartUp());
  ASSERT_NE(DXPluginHostForm, nullptr);
  ASSERT_TRUE(DXPluginHostForm->ChangePlugIn(68, 0, "urn:vxw:test:synth", "VX Test Synth"));  // port 18
  ASSERT_FALSE(DXPluginHostForm->IsSoftSynthPortLoaded(19));
  Song.TrackVars->TrackType[1] = 1;
  ASSERT_NE(InsertEvent(1, 0x90, 60, 100, 0, Song.TempoVars->PPQ, false), nullptr);
  const int32_t ports = PortVars->OutPortCount;
  const struct {
    uint8_t port;
    bool routeAll;
    bool warned;
  } cases[] = {{1, false, true}, {18, false, false}, {19, false, true}, {1, true, false}};
  const std::string warning = PS(2256) + PS(63);
  for (const auto& c : cases) {
    Song.TrackVars->Port[1] = c.port;
    Song.Switches->RouteToSoftSynth = c.routeAll;
    PortVars->OutPortCount = 0;
    FlashMessageLog.clear();
    form->MenuPlayClick();
    PortVars->OutPortCount = ports;
    ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load(); })) << "playback still starts";
    const bool warned = std::any_of(FlashMessageLog.begin(), FlashMessageLog.end(),
                                    [&](const std::string& l) { return l.find(warning) != std::string::npos; });
    EXPECT_EQ(warned, c.warned) << "port " << int(c.port) << (c.routeAll ? ", all routed to soft synths" : "");
    form->StopButtonClick();
    ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }));
  }
  Song.Switches->RouteToSoftSynth = false;
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// Panic reaches a loaded soft synth as well as the MIDI ports: on each of its
// 16 channels the sustain pedal goes up and every note off.
TEST_F(MixerSoftSynthEndToEnd, PanicSilencesEveryChannelOfALoadedSoftSynth) {
  ASSERT_TRUE(g_mixerSynthLv2Path);
  ASSERT_TRUE(StartUp());
  ASSERT_NE(DXPluginHostForm, nullptr);
  ASSERT_TRUE(DXPluginHostForm->ChangePlugIn(68, 0, "urn:vxw:test:synth", "VX Test Synth"));  // port 18
  TTransGraphGroup* synth = DXPluginHostForm->Group(68);
  ASSERT_NE(synth, nullptr);
  const size_t before = synth->QueuedMfxData().size();
  QAction* panic = form->findChild<QAction*>("MenuPanic");
  ASSERT_NE(panic, nullptr);
  panic->trigger();
  const std::vector<TMfxData> queued = synth->QueuedMfxData();
  ASSERT_GT(queued.size(), before);
  for (uint32_t ch = 0; ch < 16; ++ch)
    for (uint32_t controller : {64u, 123u}) {
      const uint32_t wanted = (0xB0 | ch) | (controller << 8);
      EXPECT_TRUE(std::any_of(queued.begin() + static_cast<std::ptrdiff_t>(before), queued.end(),
                              [&](const TMfxData& d) { return (d.m_dwData & 0xFFFFFF) == wanted; }))
          << "channel " << ch + 1 << ", controller " << controller;
    }
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx

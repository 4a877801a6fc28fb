// The program's start-up creates the plug-in host; a plug-in whose output
// turns invalid is bypassed, and the main timer names it once in an error
// box; the MIDI Driver Setup offers the installed soft synths for port 32.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "platform/plugins/lv2_host.h"
#include "plugins/plugin_host.h"
#include "plugins/transform_graph.h"
#include "core/shared_records.h"
#include "song/shared_globals.h"
#include "settings/main_options.h"
#include "setup/ui/driver_setup_dialog.h"
#include "mainwindow/ui/exception_dialog.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "vx_test_paths.h"

namespace vx::test {
namespace {

const bool g_lv2Path = [] {
  setenv("LV2_PATH", VX_TEST_LV2_DIR ":/usr/lib/lv2:/usr/lib/x86_64-linux-gnu/lv2", 1);
  return true;
}();

class PluginFaultTest : public ProgramTest {};

TEST_F(PluginFaultTest, FirstFaultyPluginIsNamedOnceByTheMainTimer) {
  ASSERT_TRUE(g_lv2Path);
  ASSERT_TRUE(StartUp());
  ASSERT_NE(DXPluginHostForm, nullptr);
  ASSERT_EQ(TransformGraphVars.DirectShowAvailable, 1);
  ClearPluginFault();
  TPluginHost& host = *DXPluginHostForm;
  host.SetInOutFormats(1, 3, 44100, 44100);
  ASSERT_TRUE(host.ChangePlugIn(67, 0, "urn:vxw:test:synth", "Faulty Synth"));
  host.Group(67)->Slot(0)->Instance()->SetControl("nan", 1.0f);
  host.StartStreaming(0, 0, true);
  std::vector<float> buf(1024 * 2);
  for (int i = 0; i < 3; ++i) {
    int32_t n = 1024 * 8;
    host.Transform(buf.data(), n, 1024 * 8, 67);
  }
  host.StopStreaming(0);
  EXPECT_TRUE(TransformGraphVars.PluginFaultFlag.load());
  AnswerBox(QMessageBox::Ok);
  QElapsedTimer t;
  t.start();
  while (boxes.empty() && t.elapsed() < 5000) Pump();
  for (int i = 0; i < 20; ++i) Pump();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("Plugin Error: Faulty Synth(recommend quitting"), std::string::npos) << boxes[0];
  EXPECT_TRUE(host.Group(67)->Slot(0)->Bypassed);
  EXPECT_TRUE(unexpected.empty());
  host.FreeGroup(67);
  ClearPluginFault();
}

// An exception escaping an event handler while a plug-in fault is pending
// names the plug-in, shows the report, and then clears the fault so that the
// audio tracks mix again; the fault stays reported and is not named again.
TEST_F(PluginFaultTest, AnExceptionReportClearsAPendingFaultAndTheAudioMixesAgain) {
  ASSERT_TRUE(StartUp());
  ASSERT_NE(DXPluginHostForm, nullptr);
  ClearPluginFault();
  struct TThrower : QObject {
    bool event(QEvent* e) override {
      if (e->type() == QEvent::User) throw std::runtime_error("Bar 12 has no beat");
      return QObject::event(e);
    }
  } faulty;
  // The boxes that come (the plug-in's name, the stop's notices) are
  // confirmed; the report is closed.
  bool reported = false;
  for (int i = 0; i < 4; ++i)
    answers.push_back([&](QDialog* d) {
      if (qobject_cast<TExceptionDialog*>(d)) {
        reported = true;
        d->reject();
      } else {
        Press(d, QMessageBox::Ok);
      }
    });
  TransformGraphVars.PluginFaultFlag.store(true);
  QCoreApplication::postEvent(&faulty, new QEvent(QEvent::User));
  ASSERT_TRUE(WaitFor([&] { return reported; }, 10000)) << "no report";
  for (int i = 0; i < 10; ++i) Pump();
  answers.clear();
  EXPECT_FALSE(TransformGraphVars.PluginFaultFlag.load()) << "the audio stays silent";
  EXPECT_EQ(std::count_if(boxes.begin(), boxes.end(),
                          [](const std::string& b) { return b.find("Plugin Error:") != std::string::npos; }),
            1);
  // A later fault is not named again.
  boxes.clear();
  TransformGraphVars.PluginFaultFlag.store(true);
  for (int i = 0; i < 30; ++i) Pump();
  EXPECT_TRUE(boxes.empty());
  ClearPluginFault();
}

// A plug-in failing while a take records stops the transport as Stop does:
// the notes played so far are offered for keeping, not thrown away.
TEST_F(PluginFaultTest, AFailureWhileRecordingKeepsTheTake) {
  ASSERT_TRUE(StartUp());
  ASSERT_NE(DXPluginHostForm, nullptr);
  ClearPluginFault();
  ChangeCurrentTrack(2);
  Song.TrackVars->TrackType[2] = 1;
  ASSERT_EQ(Song.TrackVars->EventCount[2], 0);
  form->MenuRecord->trigger();
  ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load() && Song.Switches->Recording.load(); }, 10000));
  // Two notes played on the keyboard, as the engine reports them.
  for (int32_t tick : {0, 240}) {
    ASSERT_TRUE(CircBuf->Write(kNotifyRecordedInput, 0, tick, 0x90 | (60 << 8) | (100 << 16)));
    ASSERT_TRUE(CircBuf->Write(kNotifyRecordedInput, 0, tick + 120, 0x80 | (60 << 8)));
  }
  ASSERT_TRUE(WaitFor([] { return CircBuf->PendingCount() == 0; }, 5000));
  AnswerBox(QMessageBox::Yes);  // keep the take
  AnswerBox(QMessageBox::Ok);   // the failure notice
  TransformGraphVars.PluginFaultFlag.store(true);
  const auto named = [this] {
    for (const std::string& b : boxes)
      if (b.find("Plugin Error:") != std::string::npos) return true;
    return false;
  };
  ASSERT_TRUE(WaitFor([&] { return !Song.Switches->ClockRunning.load() && named(); }, 10000));
  for (int i = 0; i < 10; ++i) Pump();
  answers.clear();
  int notes = 0;
  for (EvPntr e = Song.TrackEventHeads[2]; e; e = e == Song.TrackEventTails[2] ? nullptr : e->next)
    notes += (e->EventType & 0xF0) == 0x90 && e->ByteC > 0;
  EXPECT_EQ(notes, 2) << "the take recorded before the failure is kept";
  EXPECT_TRUE(unexpected.empty());
  ClearPluginFault();
}

TEST_F(PluginFaultTest, DriverSetupChoosesTheDefaultSoftSynth) {
  ASSERT_TRUE(g_lv2Path);
  ASSERT_TRUE(StartUp());
  ASSERT_NE(DXPluginHostForm, nullptr);
  const bool effects = MainOptions.GetBool(MainOpt::RealTimeEffects);
  MainOptions.SetBool(MainOpt::RealTimeEffects, true);
  int item = -1;
  {
    TDRIVERS d;
    auto* combo = d.findChild<QComboBox*>("DxiCombo");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentIndex(), 0);
    item = combo->findText(QStringLiteral("VX Test Synth"));
    ASSERT_GT(item, 0);
    combo->setCurrentIndex(item);
    d.reject();
  }
  TTransGraphGroup* g = DXPluginHostForm->Group(82);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->PlugCLSIDStr[0], "urn:vxw:test:synth");
  EXPECT_TRUE(DXPluginHostForm->IsSoftSynthPortLoaded(32));
  EXPECT_TRUE(std::filesystem::exists(TPluginHost::DefaultSynthFile(16)));
  TDRIVERS again;
  EXPECT_EQ(again.findChild<QComboBox*>("DxiCombo")->currentIndex(), item);
  again.reject();
  EXPECT_TRUE(unexpected.empty());
  // Later tests of this program start without a default synth.
  std::filesystem::remove(TPluginHost::DefaultSynthFile(16));
  DXPluginHostForm->FreeGroup(82);
  MainOptions.SetBool(MainOpt::RealTimeEffects, effects);
}

}  // namespace
}  // namespace vx::test

// A looped audio recording through the program's start-up offscreen, the
// null audio device's input playing a WAV: Record with Loop on over bars 1-2
// and loops on separate tracks, three passes, Stop: the program asks whether
// to keep the looped take, and Yes puts each pass on a track of its own from
// the loop's start, each holding that pass of the input.
#include <QAction>
#include <QThread>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/dialog_globals.h"
#include "platform/devices/audio.h"
#include "settings/config_file.h"
#include "settings/main_options.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "song/wave_event.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "transport/transport.h"

namespace vx::test {
namespace {

class LoopedTakeEndToEnd : public ProgramTest {
 protected:
  void SetUp() override {
    setenv("VXW_AUDIO", "null", 1);
    AudioRescanDevices();
    inWav_ = TestHome() + "loop_in.wav";
    setenv("VXW_AUDIO_IN_WAV", inWav_.c_str(), 1);
    ProgramTest::SetUp();
  }
  void TearDown() override {
    ProgramTest::TearDown();
    unsetenv("VXW_AUDIO_IN_WAV");
  }
  void Trigger(QAction* a) {
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  std::string inWav_;
};

TEST_F(LoopedTakeEndToEnd, ThreePassesAreSplitOntoTracksOfTheirOwnAfterTheQuestion) {
  // 16-bit stereo noise, 8 s: more than three passes of the 2 s loop.
  const std::string input = NoiseBytes(size_t(8 * 44100), 2, 4321, 20000);
  WriteFileBytes(inWav_, MakeWav(2, 44100, 16, input));
  ASSERT_TRUE(StartUp());
  ConfigVars.CountInBarCount = 0;
  // 240 BPM in 4/4: a bar lasts a second; the loop is bars 1-2.
  TempoHead->Tempo = 240.0;
  Song.TempoVars->BPM = 240.0;
  const int32_t bar = Song.TempoVars->PPQ * 4;
  MainOptions.SetBool(MainOpt::LoopsOnSeparateTracks, true);
  Song.TrackVars->TrackType[1] = 2;
  Song.TrackVars->CurrentTrack = 1;
  FromValue = 0;
  ThruValue = 2 * bar - 1;
  MainOptions.SetByte(MainOpt::LoopType, 3);
  Trigger(form->findChild<QAction*>("Loop1"));
  ASSERT_TRUE(Song.LoopButtonOn);

  for (int i = 0; i < 6; ++i)
    answers.push_back([](QDialog* d) {
      if (BoxText(d).startsWith(QStringLiteral("Keep the take recorded in the loop"))) SaveScreenshot(d, "looped_take_question");
      Press(d, QMessageBox::Yes);
    });
  Trigger(form->MenuRecord);
  ASSERT_TRUE(WaitFor([] { return Song.Switches->ClockRunning.load(); }));
  // Two jumps back to the loop's start, then halfway into the third pass.
  int jumps = 0;
  int32_t last = 0;
  ASSERT_TRUE(WaitFor(
      [&] {
        const int32_t now = Song.TimeVars->CurrentTick.load();
        if (now < last - bar / 2) ++jumps;
        last = now;
        return jumps >= 2 && now >= bar;
      },
      30000))
      << "the loop did not come round twice";
  Trigger(form->MenuStop);
  ASSERT_TRUE(WaitFor([] { return !Song.Switches->ClockRunning.load(); }));
  for (int i = 0; i < 20; ++i) Pump();

  const std::string question = "Keep the take recorded in the loop? Yes keeps it, No discards every pass.";
  EXPECT_NE(std::find(boxes.begin(), boxes.end(), question), boxes.end()) << "the looped take was kept unasked";
  // Each pass on its own track from the loop's start, in order.
  std::vector<std::string> passes;
  for (int t = 1; t <= 48; ++t)
    for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next) {
      if (e->EventType != kAudioEventType) continue;
      EXPECT_EQ(e->TimeStamp, 0) << "track " << t;
      const TWaveEvent* w = GetWaveEvent(e);
      ASSERT_NE(w, nullptr);
      passes.push_back(ReadFileBytes(w->TempFileName).substr(size_t(w->FileDataOffset), size_t(w->WaveDataSize)));
    }
  ASSERT_EQ(passes.size(), 3u) << "the looped take was not split into three passes";
  // The mono track records the input's left channel.
  std::string left;
  for (size_t f = 0; f + 3 < input.size(); f += 4) left += input.substr(f, 2);
  const size_t pass = 2 * 44100 * 2;  // bytes of a 2 s pass
  size_t previous = 0;
  for (size_t k = 0; k < passes.size(); ++k) {
    SCOPED_TRACE("pass " + std::to_string(k + 1));
    ASSERT_GE(passes[k].size(), k + 1 < passes.size() ? pass - 4 : pass / 4);
    const size_t at = left.find(passes[k].substr(0, 4000));
    ASSERT_NE(at, std::string::npos) << "the pass is not the input";
    if (k > 0) EXPECT_NEAR(double(at - previous), double(pass), 2.0 * 441) << "passes are not a loop apart";
    EXPECT_TRUE(left.compare(at, passes[k].size(), passes[k]) == 0);
    previous = at;
  }
}

}  // namespace
}  // namespace vx::test

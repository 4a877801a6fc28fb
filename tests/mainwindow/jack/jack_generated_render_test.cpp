// A generated audio part rendered while the "JACK" driver of a private dummy
// server streams, from the program's own start-up offscreen: the audio drums
// render with the block device's driver setting and JACK stopped (seen when
// the render's progress window opens), then the setting comes back and JACK
// streams again; the drums are on the track. A generation's audio part (the
// batch render, which shows its progress in the main window's title) stops
// JACK for its render and starts it again too, and so does a mixdown.
#include <QApplication>
#include <QEvent>
#include <cmath>
#include <filesystem>

#include "accompaniment/generated_audio_hooks.h"
#include "accompaniment/generator_options.h"
#include "audio/beatmap/beatmap_stretch.h"
#include "audio/beatmap/wave_instructions.h"
#include "audioengine/asio_driver.h"
#include "audiowork/mixdown/mixdown.h"
#include "core/message_catalogue.h"
#include "core/ui/progress_forms.h"
#include "editing/drums/drum_runs.h"
#include "settings/main_options.h"
#include "song/event_list.h"
#include "song/generation_settings.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/song_notice.h"
#include "song/tempo_map.h"
#include "tests/audio/beatmap/beatmap_test_files.h"
#include "tests/support/test_home.h"
#include "transport/position_displays.h"
#include "tests/mainwindow/jack/jack_program_fixture.h"

namespace vx {
namespace {

// What the driver state was when the render's progress window first showed.
class TRenderWatch : public QObject {
 public:
  bool Seen = false;
  bool JackRunning = true;
  int Driver = -1;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (!Seen && e->type() == QEvent::Show && qobject_cast<TProgressForm*>(o)) {
      Seen = true;
      JackRunning = AsioDrv.AsioRunning.load();
      Driver = MainOptions.GetByte(MainOpt::AudioDriver);
    }
    return false;
  }
};

class JackGeneratedRender : public test::JackProgramTest {
 protected:
  TServer Server() const override { return {"genrender", 44100, 512}; }
  // Output pair 1, and the driver kept streaming while stopped.
  void StoreOptions() override {
    MainOptions.SetBool(MainOpt::AsioOutputPairs + 1, true);
    MainOptions.SetBool(MainOpt::InputMonitoring, false);
    MainOptions.SetBool(MainOpt::AsioOption944, true);
  }
};

TEST_F(JackGeneratedRender, TheDrumRenderStopsJackSwitchesToTheBlockDeviceAndRestoresBoth) {
  if (jackd_ <= 0) GTEST_SKIP() << "jackd could not start";
  ASSERT_TRUE(StartUp());
  unexpected.clear();  // the MIDI set-up at start-up: the settings file names no MIDI device
  ASSERT_TRUE(AsioDrv.AsioDriver) << "the JACK driver was not loaded at start-up";
  ASSERT_TRUE(WaitFor([] { return AsioDrv.AsioRunning.load(); }, 10000)) << "JACK streams while stopped";
  ASSERT_EQ(MainOptions.GetByte(MainOpt::AudioDriver), 1);
  ASSERT_TRUE(GeneratedAudioHooks.GenerateAudioDrumTrack) << "start-up fills the slot";

  // Eight bars of 4/4 at 120 BPM with MIDI drums, the Rock style, no region.
  TempoHead->Tempo = 120.0;
  Song.TempoVars->BPM = 120.0;
  RecalcTempoMapMs();
  const int32_t ppq = Song.TempoVars->PPQ;
  for (int beat = 0; beat < 8 * 4; ++beat) InsertEvent(2, 0x99, 36, 100, beat * ppq, uint16_t(ppq / 2), false);
  UpdateSongEnd();
  SongGenerationSettings.SetChorusEndBar(8);
  FromValue = ThruValue = 0;
  DrumRunVars.DrumWholeSong = true;
  SetGenOptText(TGeneratorOption::VivobeatsStyle, "Rock");
  MainOptions.SetBool(MainOpt::DrumEnding, false);
  MainOptions.SetBool(MainOpt::DrumLeadInBars, false);

  TRenderWatch watch;
  qApp->installEventFilter(&watch);
  const bool rendered = GeneratedAudioHooks.GenerateAudioDrumTrack(6);
  qApp->removeEventFilter(&watch);
  ASSERT_TRUE(rendered);
  EXPECT_GT(Song.TrackVars->EventCount[6], 0) << "the drums are on the track";
  ASSERT_TRUE(watch.Seen) << "the render's progress window";
  EXPECT_FALSE(watch.JackRunning) << "JACK was stopped for the render";
  EXPECT_EQ(watch.Driver, 0) << "the block device's driver setting during the render";
  EXPECT_EQ(MainOptions.GetByte(MainOpt::AudioDriver), 1) << "the setting comes back";
  EXPECT_TRUE(WaitFor([] { return AsioDrv.AsioRunning.load(); }, 10000)) << "JACK streams again";
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

TEST_F(JackGeneratedRender, AGenerationsAudioPartStopsJackForItsRenderAndRestartsIt) {
  if (jackd_ <= 0) GTEST_SKIP() << "jackd could not start";
  ASSERT_TRUE(StartUp());
  unexpected.clear();  // the MIDI set-up at start-up: the settings file names no MIDI device
  ASSERT_TRUE(AsioDrv.AsioDriver) << "the JACK driver was not loaded at start-up";
  ASSERT_TRUE(WaitFor([] { return AsioDrv.AsioRunning.load(); }, 10000)) << "JACK streams while stopped";
  ASSERT_TRUE(GeneratedAudioHooks.RenderGeneratedAudioPart) << "start-up fills the slot";

  // A click on every beat at 120 BPM, placed twice by its wave instructions.
  const std::string dir = test::MakeTempDir("jackpart") + "/";
  constexpr int kRate = 44100;
  const std::string phrase = dir + "phrase120.wav";
  std::vector<int16_t> s(size_t(8 * kRate), 0);
  for (int beat = 0; beat < 16; ++beat)
    for (int i = 0; i < 220; ++i) s[size_t(beat * kRate / 2 + i)] = int16_t(20000 * std::sin(2 * M_PI * 1000 * i / kRate));
  test::WriteWav16(phrase, s, 1, kRate);
  TBeatMapStretch library;
  ASSERT_TRUE(library.ReadAndParseInWAVFile(phrase, 0, 120, 120, 0, 480, 0, true));
  TWAVInstructions w;
  w.SetRiffHead(2);
  w.SetDestinationWAVFileTempo(0);
  w.SetVivopartsType(1);
  w.SetDestinationIsStereo(true);
  for (int i = 0; i < 2; ++i) {
    TRiffInstruction r;
    r.FileName = phrase;
    r.SrcTempo = 120;
    r.StartTick = 0;
    r.EndTick = 4 * 4800;
    r.DestTick = i * 4 * 4800;
    w.SetRiff(i, r);
  }
  const std::string file = dir + "VivoHNDrums_WI.BIN";
  ASSERT_TRUE(WriteWaveInstructionsFile(file, w));

  static bool seen, jackRunning;
  seen = false;
  jackRunning = true;
  TSongNoticeSubscription titles([](const TSongNotice& n) {
    if (n.Kind == kNoticeDisplaysChanged && (n.A & kShowTitle) != 0 && PositionDisplays.Title.rfind(PS(3361), 0) == 0 &&
        !seen) {
      seen = true;
      jackRunning = AsioDrv.AsioRunning.load();
    }
  });
  TAudioPartWindow window;
  window.OwnUndoLevel = false;
  ASSERT_TRUE(GeneratedAudioHooks.RenderGeneratedAudioPart(file, 5, window));
  EXPECT_GT(Song.TrackVars->EventCount[5], 0) << "the part is on the track";
  ASSERT_TRUE(seen) << "the render's progress in the title";
  EXPECT_FALSE(jackRunning) << "JACK was stopped for the render";
  EXPECT_TRUE(WaitFor([] { return AsioDrv.AsioRunning.load(); }, 10000)) << "JACK streams again";
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

TEST_F(JackGeneratedRender, AMixdownRunsWithTheBlockDevicesSettingAndJackStopped) {
  if (jackd_ <= 0) GTEST_SKIP() << "jackd could not start";
  ASSERT_TRUE(StartUp());
  unexpected.clear();  // the MIDI set-up at start-up: the settings file names no MIDI device
  ASSERT_TRUE(AsioDrv.AsioDriver) << "the JACK driver was not loaded at start-up";
  ASSERT_TRUE(WaitFor([] { return AsioDrv.AsioRunning.load(); }, 10000)) << "JACK streams while stopped";
  TRenderWatch watch;
  qApp->installEventFilter(&watch);
  std::string out;
  // A caption of a hand-over render: a progress window and no question after.
  const bool made = MixdownSongToAudioFile(false, false, false, out, false, PS(3358),
                                           test::MakeTempDir("jackmix") + "/MIX.WAV");
  qApp->removeEventFilter(&watch);
  EXPECT_TRUE(made);
  ASSERT_TRUE(watch.Seen) << "the render's progress window";
  EXPECT_FALSE(watch.JackRunning) << "JACK was stopped for the render";
  EXPECT_EQ(watch.Driver, 0) << "the block device's driver setting during the render";
  EXPECT_EQ(MainOptions.GetByte(MainOpt::AudioDriver), 1) << "the setting comes back";
  EXPECT_TRUE(WaitFor([] { return AsioDrv.AsioRunning.load(); }, 10000)) << "JACK streams again";
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
}

}  // namespace
}  // namespace vx

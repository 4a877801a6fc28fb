// The device side's rules, case by case: completions on the audio thread,
// the small-block merge, the stop of all sixteen ports, channel numbering,
// format codes, the analysis and the native-rate check.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "audio/base/audio_module.h"
#include "audio/base/audio_time.h"
#include "audioengine/asio_buffers.h"
#include "audioengine/asio_driver.h"
#include "audioengine/audio_engine_install.h"
#include "audioengine/audio_ports.h"
#include "audioengine/audio_thread.h"
#include "audioengine/format_codes.h"
#include "audioengine/wave_devices.h"
#include "audioengine/wave_out_cycle.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "platform/devices/audio.h"
#include "platform/messages.h"
#include "settings/config_file.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "song/song_audio_format.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

class DeviceTables : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("VXW_AUDIO", "null", 1);
    SetMessageThreadToCurrent();
    AudioRescanDevices();
    InstallAudioEngine();
  }
  static void TearDownTestSuite() { ShutdownAudioEngine(); }
  void SetUp() override {
    ResetAudioModule();
    SetNullAudioSettings({});
    WaveDev.PlayBytesRemaining.store(0);
    WaveDev.StoppingAudio.store(0);
    WaveDev.AudioRecording.store(false);
    WaveDev.WaveFilePlayMode = false;
    WaveDev.MMEHalfBlockBytes = 4096;
    AudioMod.MMEBlockBytes = 8192;
    WaveDev.PrimeBufferCount = 2;
    for (auto& p : WaveDev.OutputBuffersPending) p.store(0);
    DispatchPostedMessages();
  }
  void TearDown() override {
    SetNullAudioSettings({});
    StopAudioOutput();
    DispatchPostedMessages();
    // The blocks the device handed back once the ports closed.
    TWaveMsg m;
    while (done_.Get(m, 0))
      if (m.Msg == MM_WOM_DONE) FreeWaveBlock(reinterpret_cast<WAVEHDR*>(m.LParam));
  }

  // Opens a null output on port n. Its completions go to a queue of the
  // test's own, not to the audio thread (the test hands those in); the
  // blocks that come back are freed at the end of the test.
  HWAVEOUT OpenPort(int port, UINT device) {
    const WAVEFORMATEX f = MakePcmFormat(2, 44100, 16);
    HWAVEOUT h = 0;
    EXPECT_EQ(waveOutOpen(&h, device, &f, reinterpret_cast<DWORD_PTR>(&done_), 0, CALLBACK_THREAD), MMSYSERR_NOERROR);
    WaveDev.WaveOutHandles[static_cast<size_t>(port - 1)].store(h);
    return h;
  }
  static bool IsOpen(HWAVEOUT h) {
    UINT id;
    return waveOutGetID(h, &id) == MMSYSERR_NOERROR;
  }
  TWaveMessageQueue done_;
  static void Settle() {
    for (int i = 0; i < 20; ++i) {
      DispatchPostedMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
};

TEST_F(DeviceTables, CompletionsOnTheAudioThread) {
  const HWAVEOUT h = OpenPort(1, 3);
  struct TCase {
    const char* what;
    int userPort;  // 0: no header
    bool recording;
    uint16_t pendingBefore;
    uint16_t pendingAfter;
    bool stillOpen;
  } cases[] = {
      {"no header counts against port 1", 0, false, 3, 2, true},
      {"a header counts against its port", 1, false, 2, 1, true},
      {"drained output closes the device", 1, false, 1, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WaveDev.OutputBuffersPending[0].store(c.pendingBefore);
    WaveDev.AudioRecording.store(c.recording);
    WAVEHDR* hdr = nullptr;
    if (c.userPort) {
      hdr = NewWaveBlock(64);
      hdr->dwUser = static_cast<DWORD_PTR>(c.userPort);
      waveOutPrepareHeader(h, hdr, kWaveHeaderSize);
    }
    EXPECT_TRUE(HandleAudioThreadMessage({MM_WOM_DONE, h, reinterpret_cast<intptr_t>(hdr)}));
    Settle();
    EXPECT_EQ(WaveDev.OutputBuffersPending[0].load(), c.pendingAfter);
    EXPECT_EQ(IsOpen(h), c.stillOpen);
  }
  EXPECT_FALSE(HandleAudioThreadMessage({kAudioThreadQuit, 0, 0}));
}

TEST_F(DeviceTables, DrainWhileRecordingKeepsTheDeviceFedWithSilence) {
  const HWAVEOUT h = OpenPort(1, 4);
  AudioMod.AudioOutputPortCount = 1;
  WaveDev.AudioRecording.store(true);
  WaveDev.OutputBuffersPending[0].store(1);
  WAVEHDR* hdr = NewWaveBlock(64);
  hdr->dwUser = 1;
  HandleAudioThreadMessage({MM_WOM_DONE, h, reinterpret_cast<intptr_t>(hdr)});
  Settle();
  EXPECT_TRUE(IsOpen(h));
  EXPECT_EQ(WaveDev.OutputBuffersPending[0].load(), 2);  // two silent blocks, counted by the handler
  WaveDev.AudioRecording.store(false);
}

TEST_F(DeviceTables, SmallBlocksGoToTheDeviceEightAtATime) {
  const std::string wav = test::MakeTempDir("small") + "out.wav";
  setenv("VXW_AUDIO_WAV", wav.c_str(), 1);
  const HWAVEOUT h = OpenPort(1, 0);
  WaveDev.WaveFilePlayMode = true;
  WaveDev.MMEHalfBlockBytes = 1024;
  WaveDev.PlayBytesRemaining.store(1 << 20);
  std::string expect;
  for (int i = 0; i < 11; ++i) {
    WAVEHDR* b = NewWaveBlock(512);
    std::memset(b->lpData, 'a' + i, 512);
    expect.append(512, static_cast<char>('a' + i));
    b->dwUser = 1;
    if (i == 10) WaveDev.PlayBytesRemaining.store(0);  // the song's end: a partial set goes at once
    EXPECT_EQ(WriteWaveOutBlock(1, h, b, false), MMSYSERR_NOERROR);
    if (i == 6) EXPECT_EQ(WaveDev.OutputBuffersPending[0].load(), 0);
    if (i == 7) EXPECT_EQ(WaveDev.OutputBuffersPending[0].load(), 1);
  }
  EXPECT_EQ(WaveDev.OutputBuffersPending[0].load(), 2);
  MMTIME t;
  t.wType = TIME_BYTES;
  t.cb = 0;
  for (int i = 0; i < 600 && t.cb < expect.size(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    waveOutGetPosition(h, &t, sizeof t);
  }
  EXPECT_EQ(t.cb, expect.size());
  WaveDev.WaveOutHandles[0].store(0);
  waveOutReset(h);
  ASSERT_EQ(waveOutClose(h), MMSYSERR_NOERROR);
  const std::string got = test::ReadFileBytes(wav);
  ASSERT_EQ(got.size(), 44 + expect.size());
  EXPECT_EQ(got.substr(44), expect);
  unsetenv("VXW_AUDIO_WAV");
}

TEST_F(DeviceTables, StopClosesEveryOneOfTheSixteenPorts) {
  AudioMod.AudioOutputPortCount = 16;
  // Ports 1-8 already closed, 10 and 16 open: the stop still closes them.
  const HWAVEOUT a = OpenPort(10, 9);
  const HWAVEOUT b = OpenPort(16, 15);
  StopAudioOutput();
  EXPECT_FALSE(IsOpen(a));
  EXPECT_FALSE(IsOpen(b));
  EXPECT_EQ(WaveDev.WaveOutHandles[9].load(), 0u);
  EXPECT_EQ(WaveDev.WaveOutHandles[15].load(), 0u);
}

TEST_F(DeviceTables, ChannelNumberingOfTheEnabledPairs) {
  for (int j = 1; j <= 16; ++j) {
    MainOptions.SetBool(926 + j, j == 2 || j == 4);
    MainOptions.SetBool(910 + j, j == 3);
  }
  const int32_t outs[] = {2, 3, 6, 7, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(AsioOutputChannel(i), outs[i]) << i;
  EXPECT_EQ(AsioInputChannel(0), 4);
  EXPECT_EQ(AsioInputChannel(1), 5);
  EXPECT_EQ(AsioInputChannel(2), 0);
  for (int j = 1; j <= 16; ++j) MainOptions.SetBool(926 + j, false), MainOptions.SetBool(910 + j, false);
}

TEST_F(DeviceTables, PassGeometry) {
  const struct {
    int32_t frames, passes, samples;
  } cases[] = {{256, 1, 512}, {32768, 1, 65536}, {40000, 2, 40000}, {100000, 4, 50000}};
  for (const auto& c : cases) {
    AsioBufs.AsioBufferFrames = c.frames;
    EXPECT_EQ(AsioMixPasses(), c.passes) << c.frames;
    EXPECT_EQ(AsioPassSamples(false), c.samples) << c.frames;
  }
  // Resampled: speed or pitch (newer resampler) cuts the half into passes of
  // at most 1,024 frames, an even count; a rate change alone (older) keeps
  // the plain passes unless one pass would take over 262,145 float bytes.
  const struct {
    bool newer;
    int32_t frames, songRate, driverRate, passes, samples, inBytes;
  } resampled[] = {{true, 512, 44100, 44100, 1, 1024, 4096},
                   {true, 1024, 44100, 48000, 1, 2048, 8192},
                   {true, 2048, 44100, 44100, 2, 2048, 8192},
                   {true, 3000, 44100, 44100, 4, 1500, 6000},
                   {false, 256, 44100, 48000, 1, 512, 1888},
                   {false, 30000, 96000, 44100, 2, 30000, 261232},
                   {false, 40000, 96000, 44100, 2, 40000, 348304}};
  for (const auto& c : resampled) {
    AsioBufs.AsioBufferFrames = c.frames;
    EXPECT_EQ(ChooseAsioFixedPasses(c.newer, c.songRate, c.driverRate), c.passes) << c.frames;
    EXPECT_EQ(AsioMixPasses(), c.passes) << c.frames;
    EXPECT_EQ(AsioPassSamples(false), c.samples) << c.frames;
    EXPECT_EQ(AsioBufs.AsioResampleInBytes, c.inBytes) << c.frames;
  }
  AsioBufs.AsioFixedPasses = AsioBufs.AsioResampleInBytes = 0;
  AsioBufs.AsioBufferFrames = 0;
}

TEST_F(DeviceTables, FormatCodes) {
  for (int n = 1; n <= 18; ++n) {
    SetTestFormat(n);
    SongFileBits = IOBits;
    EXPECT_EQ(AudioFormatCode(), n);
    EXPECT_EQ(DeviceFormatCode(), n);
  }
  SetTestFormat(16);  // 24-bit stereo 44,100
  SetTestFormat(0);
  SetTestFormat(19);
  EXPECT_EQ(IOBits, 24);
  EXPECT_EQ(SongSampleRate, 44100);
  SongFileBits = 8;
  SongSampleRate = 96000;  // 8-bit at 96 kHz is in no row
  EXPECT_EQ(AudioFormatCode(), 1);
}

TEST_F(DeviceTables, PositionStepRule) {
  const struct {
    int64_t p0;
    int32_t s1, s2, s3, step, offset;
  } cases[] = {
      {1024, 512, 512, 512, 512, 0},      // start at two steps: no offset
      {3000, 512, 512, 512, 512, 1976},   // start beyond: the excess
      {0, 512, 1024, 512, 0, 0},          // unequal steps
      {0, 64, 64, 64, 0, 0},              // steps below 128 bytes
      {0, 0, 0, 0, 0, 0},                 // no step seen
  };
  for (const auto& c : cases) {
    const TPositionSteps s = MeasuredSlot(c.p0, c.s1, c.s2, c.s3);
    EXPECT_EQ(s.Step, c.step);
    EXPECT_EQ(s.Offset, c.offset);
  }
}

// Over the steps read, three equal ones in a row stand for the device's: a
// step seen double (a poll held up by a busy machine) before or between them
// does not decide. Without such a run the first three are judged.
TEST_F(DeviceTables, PositionStepRuleOverTheStepsRead) {
  const struct {
    std::vector<int32_t> steps;
    int32_t step;
  } cases[] = {
      {{512, 512, 512}, 512},
      {{1024, 512, 512, 512}, 512},             // the first poll missed a step
      {{512, 1024, 512, 512, 512}, 512},        // one in between did
      {{512, 1024, 512, 1024, 512, 1024}, 0},   // unequal steps: never three alike
      {{512, 512}, 0},                          // too few seen
      {{}, 0},
      {{64, 64, 64, 64}, 0},                    // below 128 bytes
  };
  for (const auto& c : cases) {
    const TPositionSteps s = MeasuredSlot(1024, c.steps);
    EXPECT_EQ(s.Step, c.step) << ::testing::PrintToString(c.steps);
    EXPECT_EQ(s.Offset, 0) << ::testing::PrintToString(c.steps);
  }
}

TEST_F(DeviceTables, AnalysisOnTheNullDeviceFillsAllSlots) {
  ConfigVars.ConfigSlots18.fill(TConfigSlot{});
  Ini.FullDuplex = false;
  // A slow device clock, so that a busy machine still sees every step.
  TNullAudioSettings slow;
  slow.ClockFactor = 0.1;
  SetNullAudioSettings(slow);
  std::vector<int32_t> progress;
  TAnalysisProgress ui;
  ui.Progress = [&](int32_t p) { progress.push_back(p); };
  // A poll that a busy machine holds up for a whole step sees two steps as
  // one: the steps after it decide.
  AnalyzeSoundCard(ui);
  for (size_t i = 0; i < 18; ++i) {
    const auto& r = AudioFormatTable[i];
    EXPECT_EQ(ConfigVars.ConfigSlots18[i].DmaSize, 256 * r.Channels * (r.Bits / 8)) << "format " << i + 1;
  }
  EXPECT_TRUE(Ini.FullDuplex);
  ASSERT_EQ(progress.size(), 18u);
  EXPECT_EQ(progress.back(), 100);
  EXPECT_EQ(SongSampleRate, 44100);  // the format is given back
  EXPECT_FALSE(FormatCodesVars.SoundCardAnalysisRunning);
}

// The format test measures the devices the song plays and records on: port
// 1's output device and input device of the song settings, not the default.
TEST_F(DeviceTables, FormatTestOpensPortOnesDevices) {
  AudioMod.AudioOutputPortCount.store(1);
  AudioMod.AudioInputPortCount.store(1);
  AudioPortsVars.AudioOutputDeviceIds[0] = 3;
  AudioPortsVars.AudioInputDeviceIds[0] = 18;  // no such input: a record test must fail
  SetTestFormat(1);
  ASSERT_TRUE(TestAudioFormat(false));
  UINT id = 0;
  ASSERT_EQ(waveOutGetID(WaveDev.WaveOutHandles[0].load(), &id), MMSYSERR_NOERROR);
  EXPECT_EQ(id, 3u);
  StopAudioOutput();
  EXPECT_FALSE(TestAudioFormat(true));
  AudioPortsVars.AudioInputDeviceIds[0] = 2;
  EXPECT_TRUE(TestAudioFormat(true));
  AudioPortsVars.AudioOutputDeviceIds[0] = -1;
  AudioPortsVars.AudioInputDeviceIds[0] = -1;
}

TEST_F(DeviceTables, NativeRateCheckWarnsOnlyWhenRatesDiffer) {
  TNullAudioSettings s;
  s.FixedRate = 48000;
  SetNullAudioSettings(s);
  SongSampleRate = 44100;
  const std::string text = CheckWaveOutMixFormat();
  EXPECT_NE(text.find("48000"), std::string::npos);
  EXPECT_NE(text.find("(44100)"), std::string::npos);
  SongSampleRate = 48000;
  EXPECT_EQ(CheckWaveOutMixFormat(), "");
  MainOptions.SetByte(MainOpt::AudioDriver, 1);  // ASIO: no check at all
  SongSampleRate = 44100;
  EXPECT_EQ(CheckWaveOutMixFormat(), "");
  MainOptions.SetByte(MainOpt::AudioDriver, 0);
}

TEST_F(DeviceTables, AnalysisWithoutAnyDeviceSaysSoOnce) {
  const std::string home = test::MakeTempDir("nodev");
  test::WriteFileBytes(home + ".asoundrc", "\n");
  const std::string oldHome = getenv("HOME") ? getenv("HOME") : "";
  setenv("HOME", home.c_str(), 1);
  setenv("VXW_AUDIO", "alsa", 1);
  AudioRescanDevices();
  const bool noDevice = waveOutGetNumDevs() == 0;
  ConfigVars.ConfigSlots18.fill(TConfigSlot{});
  ConfigVars.ConfigSlots18[3] = {512, 7};
  test::MessageCatcher catcher;
  if (noDevice) AnalyzeSoundCard();
  setenv("HOME", oldHome.c_str(), 1);
  setenv("VXW_AUDIO", "null", 1);
  AudioRescanDevices();
  if (!noDevice) GTEST_SKIP() << "this machine has a sound device";
  ASSERT_EQ(catcher.Texts().size(), 1u);
  EXPECT_EQ(catcher.Texts()[0].find(PS(1530)), 0u);
  EXPECT_EQ(ConfigVars.ConfigSlots18[3].DmaSize, 512);  // nothing measured, nothing lost
  EXPECT_EQ(SongSampleRate, 44100);
}

// A device that runs only at 48 kHz behind ALSA's "default" (resampling off).
TEST_F(DeviceTables, AlsaDeviceFixedAt48kGivesTheRateAlert) {
  const std::string home = test::MakeTempDir("alsa48");
  test::WriteFileBytes(home + ".asoundrc", "pcm.!default { type plug; slave { pcm \"null\"; rate 48000 } }\n");
  const std::string oldHome = getenv("HOME") ? getenv("HOME") : "";
  setenv("HOME", home.c_str(), 1);
  setenv("VXW_AUDIO", "alsa", 1);
  AudioRescanDevices();
  SongSampleRate = 44100;
  const std::string text = CheckWaveOutMixFormat();
  setenv("HOME", oldHome.c_str(), 1);
  setenv("VXW_AUDIO", "null", 1);
  AudioRescanDevices();
  EXPECT_NE(text.find("48000"), std::string::npos) << text;
  EXPECT_NE(text.find("(44100)"), std::string::npos) << text;
  ASSERT_FALSE(FlashMessageLog.empty());
  EXPECT_NE(FlashMessageLog.front().find("48000"), std::string::npos);
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// A failed wave-out open names the cause: the in-use advice for a device
// already taken, else the device layer's text for the code, and the code.
TEST(WaveOutError, TheBoxGivesTheDevicesReasonAndTheCode) {
  struct Case {
    MMRESULT Code;
    std::string Start;  // what the box begins with
  };
  const Case kCases[] = {
      {MMSYSERR_ALLOCATED, PS(1263) + "\r\r" + PS(1264) + "\r\r" + PS(1265) + "\r\r"},
      {WAVERR_BADFORMAT, "The device does not support this wave format.\r\r"},
      {MMSYSERR_BADDEVICEID, "The device identifier is out of range.\r\r"},
      {999, "Unknown error.\r\r"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.Code);
    test::MessageCatcher catcher;
    ShowWaveOutError(c.Code);
    ASSERT_EQ(catcher.Texts().size(), 1u);
    EXPECT_EQ(catcher.Texts()[0], c.Start + "(" + PS(1228) + std::to_string(c.Code) + ")");
  }
}

}  // namespace
}  // namespace vx

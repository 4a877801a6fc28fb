// Starting the driver: no driver loaded (no server to connect to) and a
// driver that refuses to start each say so with their own message; a driver
// that starts says nothing and runs. The input meter follows the metered
// input pair, not only the first. The output meters take at least 50 ms of
// passes at a time. The first buffer after the set-up is not queued, and
// with "ASIO Always On" the two blocks after the input start are metered
// but left out of the take.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "audioengine/asio_buffers.h"
#include "audioengine/asio_driver.h"
#include "audioengine/asio_queues.h"
#include "audioengine/level_queue.h"
#include "audio/base/audio_time.h"
#include "settings/main_options.h"
#include "core/message_catalogue.h"
#include "platform/devices/asio.h"
#include "audioengine/take_file.h"
#include "audioengine/wave_devices.h"
#include "audioengine/wave_in_record.h"
#include "song/song_audio_format.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

// A driver with two outputs of 64 float frames whose Start answers as told.
class TStubDriver : public IASIO {
 public:
  explicit TStubDriver(ASIOError startAnswer, int32_t frames = 64) : startAnswer_(startAnswer), frames_(frames) {}
  ASIOError Init(uintptr_t) override { return ASE_OK; }
  void GetDriverName(char name[32]) override { std::strcpy(name, "Stub"); }
  int32_t GetDriverVersion() override { return 1; }
  void GetErrorMessage(char text[124]) override { text[0] = 0; }
  ASIOError Start() override { return startAnswer_; }
  ASIOError Stop() override { return ASE_OK; }
  ASIOError GetChannels(int32_t& in, int32_t& out) override {
    in = 0;
    out = 2;
    return ASE_OK;
  }
  ASIOError GetLatencies(int32_t& in, int32_t& out) override {
    in = out = 64;
    return ASE_OK;
  }
  ASIOError GetBufferSize(int32_t& mn, int32_t& mx, int32_t& preferred, int32_t& granularity) override {
    mn = mx = preferred = frames_;
    granularity = 0;
    return ASE_OK;
  }
  ASIOError CanSampleRate(double) override { return ASE_OK; }
  ASIOError GetSampleRate(double& rate) override {
    rate = 44100;
    return ASE_OK;
  }
  ASIOError SetSampleRate(double) override { return ASE_OK; }
  ASIOError GetClockSources(void*, int32_t& n) override {
    n = 0;
    return ASE_OK;
  }
  ASIOError SetClockSource(int32_t) override { return ASE_OK; }
  ASIOError GetSamplePosition(TASIOInt64&, TASIOInt64&) override { return ASE_OK; }
  ASIOError GetChannelInfo(TAsioChannelInfo& info) override {
    info.type = ASIOSTFloat32LSB;
    return ASE_OK;
  }
  ASIOError CreateBuffers(TAsioBufferInfo* infos, int32_t n, int32_t frames, const TAsioCallbacks* callbacks) override {
    callbacks_ = callbacks;
    buffers_.assign(static_cast<size_t>(2 * n), std::vector<float>(static_cast<size_t>(frames)));
    for (int32_t i = 0; i < n; ++i)
      for (int h = 0; h < 2; ++h) infos[i].buffers[h] = buffers_[static_cast<size_t>(2 * i + h)].data();
    return ASE_OK;
  }
  ASIOError DisposeBuffers() override {
    buffers_.clear();
    return ASE_OK;
  }
  ASIOError ControlPanel() override { return ASE_OK; }
  ASIOError Future(int32_t, void*) override { return ASE_OK; }
  ASIOError OutputReady() override { return ASE_OK; }
  // The program's callbacks, as the driver keeps them.
  const TAsioCallbacks* callbacks_ = nullptr;
  // Half h of buffer record i (outputs first, then inputs).
  std::vector<float>& Half(int i, int h) { return buffers_[static_cast<size_t>(2 * i + h)]; }

 private:
  ASIOError startAnswer_;
  int32_t frames_;
  std::vector<std::vector<float>> buffers_;
};

TEST(AsioDriverStart, NoDriverAndARefusalEachSayWhy) {
  struct Case {
    const char* Name;
    bool Loaded;
    ASIOError StartAnswer;
    bool Runs;
    std::string Message;  // "" for none
  };
  const Case kCases[] = {
      {"no driver", false, ASE_OK, false, PS(2599) + "\n\r" + PS(5283)},
      {"refused", true, ASE_HWMalfunction, false, PS(2600) + "\n\r" + PS(5283)},
      {"started", true, ASE_OK, true, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.Name);
    if (c.Loaded) AsioDrv.AsioDriver = std::make_unique<TStubDriver>(c.StartAnswer);
    test::MessageCatcher catcher;
    EXPECT_EQ(StartAsioDriver(), c.Runs);
    EXPECT_EQ(AsioDrv.AsioRunning.load(), c.Runs);
    if (c.Message.empty()) {
      EXPECT_TRUE(catcher.Texts().empty()) << catcher.Texts().front();
    } else {
      ASSERT_EQ(catcher.Texts().size(), 1u);
      EXPECT_EQ(catcher.Texts()[0], c.Message);
    }
    UnloadAsioDriver();
    EXPECT_FALSE(AsioDrv.AsioRunning.load());
  }
}

// The driver's rate changed (the server restarted at another rate): the
// program says so in a box with the new rate, once.
TEST(AsioDriverStart, ARateChangeIsToldInABox) {
  auto owned = std::make_unique<TStubDriver>(ASE_OK);
  TStubDriver* driver = owned.get();
  AsioDrv.AsioDriver = std::move(owned);
  test::MessageCatcher catcher;
  ASSERT_TRUE(StartAsioDriver());
  ASSERT_NE(driver->callbacks_, nullptr);
  ASSERT_NE(driver->callbacks_->sampleRateDidChange, nullptr);
  driver->callbacks_->sampleRateDidChange(48000);
  HandleAsioRequests();
  HandleAsioRequests();
  ASSERT_EQ(catcher.Texts().size(), 1u);
  EXPECT_EQ(catcher.Texts()[0], PS(4024) + " 48000");
  UnloadAsioDriver();
}

// Two input pairs, the second four times as loud as the first: the input
// meter gets the pair of the current track's port.
TEST(AsioDriverStart, TheInputMeterFollowsTheMeteredPair) {
  for (int pair = 1; pair <= 16; ++pair) {
    SetAsioPairOn(true, pair, pair <= 2);
    SetAsioPairOn(false, pair, pair == 1);
  }
  AsioDrv.AsioDriver = std::make_unique<TStubDriver>(ASE_OK);
  ASSERT_TRUE(CreateAsioBuffers());
  IOBits = 16;
  const std::vector<float> quiet(64, 0.125f), loud(64, 0.5f);
  for (int32_t metered : {1, 2}) {
    SCOPED_TRACE(metered);
    LevelQueueVars.InputMeterPort.store(metered);
    LevelQueueVars.InputLevelQueue.Clear();
    QueueAsioInputBlock(1, quiet.data(), quiet.data());
    QueueAsioInputBlock(2, loud.data(), loud.data());
    CommitAsioInputBlocks();
    FeedVUFromAsio();
    TLevelEntry e;
    ASSERT_TRUE(LevelQueueVars.InputLevelQueue.Pop(e));
    EXPECT_EQ(e.PeakLeft, metered == 1 ? 4096 : 16384);
    EXPECT_FALSE(LevelQueueVars.InputLevelQueue.Pop(e)) << "one block, one entry";
  }
  LevelQueueVars.InputMeterPort.store(1);
  UnloadAsioDriver();
  for (int pair = 1; pair <= 16; ++pair) SetAsioPairOn(true, pair, false);
}

// The meters get the metered port's passes joined into blocks of at least
// 50 ms: 64-frame buffers at 44.1 kHz (1 ms) 50 at a time, 4,096-frame
// buffers (93 ms) one by one; the joined block keeps the loudest peak.
TEST(AsioDriverStart, TheOutputMetersTakeAtLeastFiftyMillisecondsAtATime) {
  struct Case {
    int32_t Frames;
    int32_t PerFeed;
  };
  for (const Case c : {Case{64, 50}, Case{4096, 1}}) {
    SCOPED_TRACE(c.Frames);
    AsioDrv.AsioDriver = std::make_unique<TStubDriver>(ASE_OK, c.Frames);
    ASSERT_TRUE(CreateAsioBuffers());
    ASSERT_EQ(AsioMeterBlocksPerFeed(), c.PerFeed);
    AsioOutputLevelQueue.Clear();
    std::vector<float> pass(2 * static_cast<size_t>(c.Frames), 0.125f);
    for (int32_t i = 0; i + 1 < c.PerFeed; ++i) QueueAsioOutputForVU(pass.data(), c.Frames);
    FeedVUFromAsio();
    TLevelEntry e;
    if (c.PerFeed > 1) EXPECT_FALSE(AsioOutputLevelQueue.Pop(e)) << "fewer passes than 50 ms reached the meters";
    std::fill(pass.begin(), pass.end(), 0.5f);
    QueueAsioOutputForVU(pass.data(), c.Frames);
    FeedVUFromAsio();
    ASSERT_TRUE(AsioOutputLevelQueue.Pop(e));
    EXPECT_EQ(e.PeakLeft, 16384);
    EXPECT_EQ(e.Bytes, c.PerFeed * c.Frames * 4);
    EXPECT_FALSE(AsioOutputLevelQueue.Pop(e));
    UnloadAsioDriver();
  }
}

// Input pair 1 through the buffer switch; the first buffer after the set-up
// is not queued. The take begins with the block after the input start, or
// with "ASIO Always On" (the driver streamed before the take) two blocks
// later; the meters see every queued block.
TEST(AsioDriverStart, AnAlwaysOnTakeLeavesOutTheTwoBlocksAfterTheInputStart) {
  struct Case {
    bool AlwaysOn;
    int FirstRecorded;  // the switch whose input the take begins with
  };
  for (const Case c : {Case{false, 3}, Case{true, 5}}) {
    SCOPED_TRACE(c.AlwaysOn);
    for (int pair = 1; pair <= 16; ++pair) {
      SetAsioPairOn(true, pair, pair == 1);
      SetAsioPairOn(false, pair, pair == 1);
    }
    MainOptions.SetByte(MainOpt::AudioDriver, 1);
    MainOptions.SetBool(MainOpt::AsioOption944, c.AlwaysOn);
    auto owned = std::make_unique<TStubDriver>(ASE_OK);
    TStubDriver* driver = owned.get();
    AsioDrv.AsioDriver = std::move(owned);
    ASSERT_TRUE(StartAsioDriver());
    IOBits = 16;
    SongFileBits = 16;
    AudioClock.AudioChannels = 2;
    const std::string path = test::MakeTempDir("take") + "take.wav";
    ASSERT_TRUE(TakeFiles[0].Create(path, 1, 44100, 16, 65536));
    LevelQueueVars.InputMeterPort.store(1);
    LevelQueueVars.InputLevelQueue.Clear();
    // Switch n carries n / 8 on both input channels (records 2 and 3).
    const auto runSwitch = [&](int n) {
      const int half = n % 2;
      std::fill(driver->Half(2, half).begin(), driver->Half(2, half).end(), n / 8.0f);
      std::fill(driver->Half(3, half).begin(), driver->Half(3, half).end(), n / 8.0f);
      AsioBufferSwitch(half, false);
    };
    runSwitch(1);
    runSwitch(2);
    StartAudioInput(false);
    for (int n = 3; n <= 6; ++n) runSwitch(n);
    FeedVUFromAsio();
    WaveDev.AudioRecording = false;
    ASSERT_TRUE(TakeFiles[0].Close());
    int metered = 0;
    for (TLevelEntry e; LevelQueueVars.InputLevelQueue.Pop(e);) ++metered;
    EXPECT_EQ(metered, 5) << "every buffer but the first is metered";
    const std::string bytes = test::ReadFileBytes(path);
    ASSERT_GE(bytes.size(), TTakeFile::kHeaderBytes);
    std::vector<int16_t> take((bytes.size() - TTakeFile::kHeaderBytes) / 2);
    std::memcpy(take.data(), bytes.data() + TTakeFile::kHeaderBytes, take.size() * 2);
    ASSERT_EQ(take.size(), size_t(64) * static_cast<size_t>(7 - c.FirstRecorded));
    EXPECT_EQ(take.front(), static_cast<int16_t>(c.FirstRecorded * 4096));
    EXPECT_EQ(take.back(), static_cast<int16_t>(6 * 4096));
    UnloadAsioDriver();
  }
  MainOptions.SetBool(MainOpt::AsioOption944, false);
  MainOptions.SetByte(MainOpt::AudioDriver, 0);
  for (int pair = 1; pair <= 16; ++pair) SetAsioPairOn(true, pair, false);
}

}  // namespace
}  // namespace vx

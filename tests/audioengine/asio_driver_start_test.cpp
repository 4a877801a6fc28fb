// Starting the driver: no driver loaded (no server to connect to) and a
// driver that refuses to start each say so with their own message; a driver
// that starts says nothing and runs. The input meter follows the metered
// input pair, not only the first.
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
#include "tests/audio/wav_test_helpers.h"

namespace vx {
namespace {

// A driver with two outputs of 64 float frames whose Start answers as told.
class TStubDriver : public IASIO {
 public:
  explicit TStubDriver(ASIOError startAnswer) : startAnswer_(startAnswer) {}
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
    mn = mx = preferred = 64;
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

 private:
  ASIOError startAnswer_;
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

}  // namespace
}  // namespace vx

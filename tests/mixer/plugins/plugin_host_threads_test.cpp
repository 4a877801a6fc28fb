// The plug-in host under its real writers at once: the audio thread streams
// a track insert, a soft synth and an output insert block after block while
// the main thread swaps plug-ins, sample formats and channel counts and the
// engine thread queues MIDI for the synth. Built with ThreadSanitizer
// (scripts/tsan) any data race between them fails the run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mixer/plugins/plugin_host.h"
#include "mixer/plugins/transform_graph.h"
#include "platform/plugins/lv2_host.h"

namespace vx {
namespace {

const bool g_lv2Path = [] {
  setenv("LV2_PATH", VX_TEST_LV2_DIR ":/usr/lib/lv2:/usr/lib/x86_64-linux-gnu/lv2", 1);
  return true;
}();

constexpr const char* kSynth = "urn:vxw:test:synth";
constexpr const char* kSwhAmp = "http://plugin.org.uk/swh-plugins/amp";
constexpr const char* kSwhDjEq = "http://plugin.org.uk/swh-plugins/dj_eq";

TEST(PluginHostThreads, AudioStreamsWhileMainChangesSlotsAndFormatsAndEngineQueuesMidi) {
  ASSERT_TRUE(g_lv2Path);
  DirectShowAvailable = Lv2WorldAvailable() ? 1 : 0;
  ASSERT_EQ(DirectShowAvailable, 1);
  ClearPluginFault();
  TPluginHost host;
  host.SetInOutFormats(1, 3, 44100, 44100);
  ASSERT_TRUE(host.ChangePlugIn(1, 0, kSwhAmp, ""));
  ASSERT_TRUE(host.ChangePlugIn(51, 0, kSwhAmp, ""));
  ASSERT_TRUE(host.ChangePlugIn(67, 0, kSynth, "VX Test Synth"));
  host.Group(1)->Slot(0)->Instance()->SetControl("gain", -6.0f);
  host.StartStreaming(0, 0, true);

  constexpr int kFrames = 512;
  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0}, synthHeard{0}, notFinite{0};
  std::thread audio([&] {
    // Room for the widest form of a block: float stereo.
    std::vector<float> buf(kFrames * 2);
    const int32_t cap = static_cast<int32_t>(buf.size() * 4);
    while (!stop.load()) {
      // A track block of 16-bit mono samples (small and positive, so that
      // read as float after a format change they stay finite).
      auto* pcm = reinterpret_cast<int16_t*>(buf.data());
      for (int i = 0; i < kFrames; ++i) pcm[i] = static_cast<int16_t>(i % 64);
      int32_t n = kFrames * 2;
      host.Transform(buf.data(), n, cap, 1);
      // The synth renders into a silent float stereo block.
      n = kFrames * 8;
      host.Transform(buf.data(), n, cap, 67);
      bool sound = false;
      for (float x : buf) sound |= x != 0.0f;
      if (sound) synthHeard.fetch_add(1);
      // The output insert, float stereo to float stereo.
      n = kFrames * 8;
      host.Transform(buf.data(), n, cap, 51);
      for (int i = 0; i < n / 4; ++i)
        if (!std::isfinite(buf[i])) notFinite.fetch_add(1);
      blocks.fetch_add(1);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  std::thread engine([&] {
    for (int i = 0; !stop.load(); ++i) {
      host.DXiMidiThruShortMsg(17, 0, i % 2 ? 0x003C80u : 0x7F3C90u);
      host.DXiMidiOutShortMsgWithSort(17, i % 7, 0x7F4090u);
      host.DXiMidiOutShortMsg(17, i % 7 + 1, 0x004080u);
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });
  // The main thread: slots, formats and channel counts change under the
  // streaming audio path; the synth's slot is emptied and filled again.
  for (int i = 0; i < 60; ++i) {
    host.ChangePlugIn(1, 0, i % 2 ? kSwhDjEq : kSwhAmp, "");
    host.SetTrackInputNumChans(i % 3 == 0 ? 2 : 1, 1);
    host.SetInOutFormats(i % 4 == 1 ? 3 : 1, 3, 44100, 44100);
    host.ChangePlugIn(51, 1, i % 2 ? kSwhAmp : "", "");
    if (TTransGraphGroup* g = host.Group(51)) {
      // As the window does: slot changes hold the group's lock.
      std::lock_guard<std::mutex> lock(g->Lock);
      g->SetBypass(0, i % 5 == 0);
    }
    if (i % 10 == 5) host.ChangePlugIn(67, 0, "", "");
    if (i % 10 == 6) host.ChangePlugIn(67, 0, kSynth, "VX Test Synth");
    std::vector<uint8_t> state = host.GetAllTGGSettings(1);
    EXPECT_GT(state.size(), 864u);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Keep streaming until the synth has been heard after the last change.
  const int heardBefore = synthHeard.load();
  for (int i = 0; i < 5000 && synthHeard.load() == heardBefore; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  stop = true;
  audio.join();
  engine.join();
  host.StopStreaming(2);

  EXPECT_GT(blocks.load(), 0);
  EXPECT_GT(synthHeard.load(), heardBefore) << "the synth played the queued notes";
  EXPECT_EQ(notFinite.load(), 0);
  EXPECT_FALSE(PluginFaultFlag.load());
  ASSERT_NE(host.Group(1), nullptr);
  EXPECT_EQ(host.Group(1)->PlugCLSIDStr[0], kSwhDjEq);
}

// A plug-in's own UI on the main thread talks to the plug-in while the audio
// thread runs it: posted atoms, atoms coming back and the meter's control
// output cross the threads without a lock.
TEST(PluginHostThreads, UiMessagesCrossWhileTheAudioThreadRunsThePlugin) {
  ASSERT_TRUE(g_lv2Path);
  ASSERT_TRUE(Lv2LoadBundleFolder(VX_TEST_LV2_UI_DIR "/vx-meter.lv2"));
  std::string why;
  std::unique_ptr<TLv2Instance> m = TLv2Instance::Create("urn:vxw:test:meter", 44100, why);
  ASSERT_NE(m, nullptr) << why;
  m->SetFormat(1);
  m->SetUiListening(true);
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    std::vector<float> in(128, 0.5f), out(128);
    while (!stop.load()) {
      m->SetOutputBuffer(out.data(), static_cast<int32_t>(out.size() * 4));
      m->Deliver(in.data(), static_cast<int32_t>(in.size() * 4));
      m->IsDataReady();
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  });
  const uint32_t msg[3] = {4, 0, 0};
  int echoed = 0, meters = 0;
  for (int i = 0; i < 300 || echoed == 0 || meters == 0; ++i) {
    if (i > 100000) break;
    m->PostUiMessage(2, msg, 12);
    m->TakePluginMessages([&](uint32_t, const void* atom, uint32_t size) {
      float v = 0;
      if (size == 12) std::memcpy(&v, static_cast<const uint8_t*>(atom) + 8, 4);
      if (v == 0.5f) ++meters;
      else ++echoed;
    });
    float level = 0;
    m->GetOutputControl("level", level);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  stop = true;
  audio.join();
  EXPECT_GT(echoed, 0);
  EXPECT_GT(meters, 0);
}

}  // namespace
}  // namespace vx

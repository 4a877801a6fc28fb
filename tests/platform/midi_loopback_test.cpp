/*
 * Checks MIDI input by feeding raw bytes into a loopback device and looking at what its callback
 * delivers. FeedLoopbackMidiIn plays the cable; the input joins bytes into short messages or fills
 * queued buffers with sysex, and calls back on a thread of its own. The callback copies each event
 * into a locked log, on which the test thread waits. Buffers must be prepared, then added, and
 * returned before unprepare and close succeed. The last test has the events posted to a message
 * target instead.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/messages.h"
#include "platform/devices/midi.h"

namespace vx {
namespace {

// One callback event. Data and Flags are copies made during the callback, so later changes to the
// header do not alter what the test sees.
struct TInEventRec {
  UINT Msg;
  DWORD_PTR P1;
  DWORD_PTR P2;
  std::string Data;  // the bytes of a returned buffer
  DWORD Flags = 0;
  std::thread::id Thread;
};

// Collects events from the device's thread; Lock guards Events.
struct TInLog {
  std::mutex Lock;
  std::condition_variable Changed;
  std::vector<TInEventRec> Events;

  // Waits until n events other than open/close arrived; answers them.
  std::vector<TInEventRec> WaitFor(size_t n) {
    std::unique_lock<std::mutex> g(Lock);
    // After 5 seconds this gives up and the events so far are returned, so callers check the size
    // themselves.
    Changed.wait_for(g, std::chrono::seconds(5), [&] { return Data().size() >= n; });
    return Data();
  }
  // Takes no lock of its own, because WaitFor calls it with Lock held and a second lock of a
  // std::mutex on the same thread would hang.
  std::vector<TInEventRec> Data() {
    std::vector<TInEventRec> d;
    for (auto& e : Events)
      if (e.Msg != MIM_OPEN && e.Msg != MIM_CLOSE) d.push_back(e);
    return d;
  }
};

void InCallback(uint32_t, UINT msg, DWORD_PTR inst, DWORD_PTR p1, DWORD_PTR p2) {
  auto* log = reinterpret_cast<TInLog*>(inst);
  TInEventRec e{msg, p1, p2, {}, 0, std::this_thread::get_id()};
  if (msg == MIM_LONGDATA || msg == MIM_LONGERROR) {
    auto* hdr = reinterpret_cast<MIDIHDR*>(p1);
    e.Data.assign(hdr->lpData, hdr->dwBytesRecorded);
    e.Flags = hdr->dwFlags;
  }
  std::lock_guard<std::mutex> g(log->Lock);
  log->Events.push_back(e);
  log->Changed.notify_all();
}

// Opens an input with three prepared buffers of 8 bytes, small enough for a sysex to spill over.
// They are not queued here; a test adds those it needs.
class MidiLoopback : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VXW_MIDI", "capture", 1);
    unsetenv("VXW_MIDI_CAPTURE");
    MidiRescanDevices();
    dev = FindMidiInDevice("Loopback In 1");
    ASSERT_GE(dev, 0);
    ASSERT_EQ(midiInOpen(&in, dev, reinterpret_cast<DWORD_PTR>(InCallback), reinterpret_cast<DWORD_PTR>(&log),
                         CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    for (auto& h : hdrs) {
      h.lpData = new char[8];
      h.dwBufferLength = 8;
      ASSERT_EQ(midiInPrepareHeader(in, &h, sizeof h), MMSYSERR_NOERROR);
    }
  }
  void TearDown() override {
    if (in) {
      // Reset hands back queued buffers first; while one is queued, unprepare and close answer
      // MIDIERR_STILLPLAYING. Tests that closed the input set the handle to 0 to skip this.
      midiInReset(in);
      for (auto& h : hdrs) midiInUnprepareHeader(in, &h, sizeof h);
      midiInClose(in);
    }
    // The headers start zeroed, so this also works when SetUp stopped before the buffers were
    // made.
    for (auto& h : hdrs) delete[] h.lpData;
  }
  int dev = -1;
  HMIDIIN in = 0;
  TInLog log;
  MIDIHDR hdrs[3]{};
};

TEST_F(MidiLoopback, ShortMessagesCarryTheirTimeSinceStart) {
  EXPECT_TRUE(FeedLoopbackMidiIn(dev, {0x90, 1, 1}));  // before the start: dropped
  int64_t before = MicroTime();
  ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);
  int64_t after = MicroTime();
  ASSERT_TRUE(FeedLoopbackMidiIn(dev, {0x90, 0x3C, 0x64, 0x3E, 0x50}, after + 250000));  // running status
  // The last two bytes begin a controller message that stays open across calls: B2 7 here and 100
  // in the next feed make 0x6407B2.
  ASSERT_TRUE(FeedLoopbackMidiIn(dev, {0xC2, 5, 0xFE, 0xB2, 7}, after + 400000));
  ASSERT_TRUE(FeedLoopbackMidiIn(dev, {100}, after + 401000));  // the rest of the controller
  auto got = log.WaitFor(5);
  ASSERT_EQ(got.size(), 5u);
  const DWORD msgs[] = {0x643C90, 0x503E90, 0x05C2, 0xFE, 0x6407B2};
  // Feed times are in microseconds, stamps in milliseconds since the start: 250000 becomes 250.
  const DWORD lo[] = {250, 250, 400, 400, 401};
  const int64_t slack = (after - before) / 1000 + 1;
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(got[i].Msg, MIM_DATA);
    EXPECT_EQ(got[i].P1, msgs[i]) << i;
    EXPECT_GE(static_cast<int64_t>(got[i].P2), lo[i] - slack) << i;
    EXPECT_LE(static_cast<int64_t>(got[i].P2), lo[i]) << i;
    EXPECT_NE(got[i].Thread, std::this_thread::get_id()) << "input arrives on the device's thread";
  }
}

TEST_F(MidiLoopback, SysexFillsTheAddedBuffersInTurn) {
  for (auto& h : hdrs) ASSERT_EQ(midiInAddBuffer(in, &h, sizeof h), MMSYSERR_NOERROR);
  EXPECT_TRUE(hdrs[0].dwFlags & MHDR_INQUEUE);
  EXPECT_EQ(midiInAddBuffer(in, &hdrs[0], sizeof hdrs[0]), MIDIERR_STILLPLAYING);
  ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);
  // 12 bytes of sysex with a clock byte inside, then a short sysex.
  const std::vector<uint8_t> feed = {0xF0, 0x41, 0x10, 0x42, 0x12, 0xF8, 0x40, 0x00, 0x7F, 0x00, 0x41, 0x01, 0xF7,
                                     0xF0, 0x7E, 0xF7};
  // The clock byte F8 is delivered first, while the first buffer is still filling. That buffer
  // closes when it holds 8 bytes, the remaining 00 41 01 F7 go into the second, and the short
  // sysex begins a third.
  ASSERT_TRUE(FeedLoopbackMidiIn(dev, feed));
  auto got = log.WaitFor(4);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].Msg, MIM_DATA);
  EXPECT_EQ(got[0].P1, 0xF8u);
  EXPECT_EQ(got[1].Msg, MIM_LONGDATA);
  EXPECT_EQ(got[1].P1, reinterpret_cast<DWORD_PTR>(&hdrs[0]));
  // The length is given because the data contains a zero byte, which would end a plain C string.
  EXPECT_EQ(got[1].Data, std::string("\xF0\x41\x10\x42\x12\x40\x00\x7F", 8));
  EXPECT_TRUE(got[1].Flags & MHDR_DONE);
  EXPECT_FALSE(got[1].Flags & MHDR_INQUEUE);
  EXPECT_EQ(got[2].Msg, MIM_LONGDATA);
  EXPECT_EQ(got[2].Data, std::string("\x00\x41\x01\xF7", 4));
  EXPECT_EQ(got[3].Msg, MIM_LONGDATA);
  EXPECT_EQ(got[3].Data, std::string("\xF0\x7E\xF7", 3));
  // No buffer is left: further sysex is lost, short messages still come.
  ASSERT_TRUE(FeedLoopbackMidiIn(dev, {0xF0, 1, 2, 0xF7, 0x80, 60, 0}));
  got = log.WaitFor(5);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[4].P1, 0x003C80u);
  // Works without a reset, since all three buffers have already been returned.
  EXPECT_EQ(midiInClose(in), MMSYSERR_NOERROR);
  in = 0;
}

TEST_F(MidiLoopback, ResetReturnsQueuedBuffersAndCloseWaitsForThem) {
  ASSERT_EQ(midiInAddBuffer(in, &hdrs[0], sizeof hdrs[0]), MMSYSERR_NOERROR);
  ASSERT_EQ(midiInAddBuffer(in, &hdrs[1], sizeof hdrs[1]), MMSYSERR_NOERROR);
  ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);
  // With no F7 to end it, the sysex keeps hdrs[0] in use while hdrs[1] waits empty.
  ASSERT_TRUE(FeedLoopbackMidiIn(dev, {0xF0, 0x11, 0x22}));  // unfinished sysex
  ASSERT_TRUE(FeedLoopbackMidiIn(dev, {0xFE}));
  // The FE was fed after the sysex bytes, so its arrival shows that those have been taken in.
  log.WaitFor(1);
  EXPECT_EQ(midiInClose(in), MIDIERR_STILLPLAYING);
  EXPECT_EQ(midiInUnprepareHeader(in, &hdrs[0], sizeof hdrs[0]), MIDIERR_STILLPLAYING);
  ASSERT_EQ(midiInReset(in), MMSYSERR_NOERROR);
  // Read without waiting: both buffers must be back by the time midiInReset returns. The three
  // events are the FE, the partial sysex and the empty buffer.
  auto got = log.Data();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[1].Msg, MIM_LONGDATA);
  EXPECT_EQ(got[1].Data, std::string("\xF0\x11\x22", 3)) << "the partial sysex comes back";
  EXPECT_EQ(got[2].Msg, MIM_LONGDATA);
  EXPECT_EQ(got[2].Data, "");
  EXPECT_TRUE(hdrs[1].dwFlags & MHDR_DONE);
  ASSERT_EQ(midiInClose(in), MMSYSERR_NOERROR);
  EXPECT_FALSE(FeedLoopbackMidiIn(dev, {0xFE})) << "a closed input takes nothing";
  in = 0;
}

TEST(MidiLoopbackWindow, WindowCallbackGetsPostedMessages) {
  setenv("VXW_MIDI", "capture", 1);
  MidiRescanDevices();
  SetMessageThreadToCurrent();
  std::vector<std::pair<uint32_t, LPARAM>> seen;
  HWND wnd = RegisterMessageTarget([&](uint32_t msg, WPARAM, LPARAM lp) -> LRESULT {
    seen.emplace_back(msg, lp);
    return 0;
  });
  int dev = FindMidiInDevice("Loopback In 2");
  ASSERT_GE(dev, 0);
  HMIDIIN in = 0;
  // With CALLBACK_WINDOW the target's handle takes the place of the function pointer.
  ASSERT_EQ(midiInOpen(&in, dev, wnd, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
  ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);
  ASSERT_TRUE(FeedLoopbackMidiIn(dev, {0xB0, 1, 2}));
  // Waits up to about a second for two posts, the open and the data; the handler runs in the
  // dispatch that follows.
  for (int i = 0; i < 500 && PendingMessageCount() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  DispatchPostedMessages();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, MIM_OPEN);
  EXPECT_EQ(seen[1].first, MIM_DATA);
  EXPECT_EQ(seen[1].second, 0x0201B0);
  EXPECT_EQ(midiInClose(in), MMSYSERR_NOERROR);
  UnregisterMessageTarget(wnd);
}

}  // namespace
}  // namespace vx

// The fixed musical context a soft synth is handed (one tick a millisecond,
// 4/4, C) and its per-piece MIDI queue: the answers, the conversions between
// time formats and the queue's bounds.
#include "platform/plugins/vst_abi.h"
#include "plugins/mfx_host_site.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

// With 960 ticks to a quarter note and a quarter lasting 960 ms, ticks and milliseconds are the
// same number, so both conversions must return their input unchanged.
TEST(MfxHostSite, MapsAnswerTheFixedContext) {
  const TMfxHostSite site;
  EXPECT_EQ(site.TicksToMsecs(1234), 1234);
  EXPECT_EQ(site.MsecsToTicks(77), 77);
  EXPECT_EQ(site.GetTicksPerQuarterNote(), 960);
  // Outputs start at -1, a value no successful call here returns, so one left unwritten fails the
  // checks.
  int32_t ticks = -1, bpm = -1;
  EXPECT_EQ(site.GetTempoAt(0, &ticks, &bpm), S_OK_);
  EXPECT_EQ(ticks, 0);
  // The tempo is in hundredths of a beat per minute: 60000 ms / 960 ms = 62.5, given as 6250.
  EXPECT_EQ(bpm, 6250);
  // Measures and ticks count from 0 but beats from 1. A 4/4 measure holds 4 * 960 = 3840 ticks, so
  // 7690 = 2 * 3840 + 10 is measure 2, beat 1, tick 10.
  struct TMbt {
    int32_t ticks, measure, beat, tick;
  } mbt[] = {{0, 0, 1, 0}, {3839, 0, 4, 959}, {3840, 1, 1, 0}, {1930, 0, 3, 10}, {7690, 2, 1, 10}};
  for (const TMbt& c : mbt) {
    int32_t m = -1, b = -1, k = -1;
    EXPECT_EQ(site.TicksToMBT(c.ticks, &m, &b, &k), S_OK_);
    EXPECT_EQ(m, c.measure) << c.ticks;
    EXPECT_EQ(b, c.beat) << c.ticks;
    EXPECT_EQ(k, c.tick) << c.ticks;
    EXPECT_EQ(site.MBTToTicks(c.measure, c.beat, c.tick), c.ticks);
  }
  EXPECT_EQ(site.TicksToMBT(5, nullptr, nullptr, nullptr), E_POINTER_);
  int32_t measure = -1, top = -1, bottom = -1, key = -1;
  EXPECT_EQ(site.GetMeterAt(-1, &measure, &top, &bottom), E_INVALIDARG_);
  EXPECT_EQ(site.GetMeterAt(0, &measure, &top, &bottom), S_OK_);
  EXPECT_EQ(top, 4);
  // The lower meter number is a power of two: 2 stands for 2^2 = 4, a quarter note.
  EXPECT_EQ(bottom, 2);
  EXPECT_EQ(site.GetKeySigAt(-1, &measure, &key), E_INVALIDARG_);
  EXPECT_EQ(site.GetKeySigAt(0, &measure, &key), S_OK_);
  EXPECT_EQ(key, 0);
  EXPECT_EQ(site.GetMarkerIndexForTime(100), -1);
  EXPECT_EQ(site.GetMarkerCount(), 0);
  EXPECT_EQ(site.GetMarkerAt(0), E_INVALIDARG_);
  int32_t pulse = 0;
  EXPECT_EQ(site.GetPulseInterval(&pulse), S_OK_);
  EXPECT_EQ(pulse, 100);
  TMfxHostSite busy;
  EXPECT_EQ(busy.BeginPulse(), E_NOTIMPL_);
  EXPECT_EQ(busy.EndPulse(), E_NOTIMPL_);
  // The first character lands in the highest byte: 'C' is 0x43 and 'K', the last, 0x4B.
  EXPECT_EQ(MakeFourCharCode('C', 'c', 'n', 'K'), 0x43636E4B);
}

TEST(MfxHostSite, ConvertsBetweenTimeFormats) {
  const TMfxHostSite site;
  MFX_TIME t{};
  t.timeFormat = MfxTicks;
  t.lTicks = 1000;
  EXPECT_EQ(site.ConvertMfxTime(t, MfxSamples), S_OK_);
  EXPECT_EQ(t.timeFormat, MfxSamples);
  EXPECT_EQ(t.llSamples, 44100);
  // Conversion rewrites t in place, so each step starts from the previous result and an error
  // would carry on down the chain.
  EXPECT_EQ(site.ConvertMfxTime(t, MfxTicks), S_OK_);
  EXPECT_EQ(t.lTicks, 1000);
  EXPECT_EQ(site.ConvertMfxTime(t, MfxUTicks), S_OK_);
  EXPECT_EQ(t.llUTicks, 1000 * 65536LL);
  EXPECT_EQ(site.ConvertMfxTime(t, MfxMBT), S_OK_);
  EXPECT_EQ(t.mbt.nMeas, 0);
  EXPECT_EQ(t.mbt.nBeat, 2);
  // 1000 ticks = 960 + 40, hence the second beat, tick 40.
  EXPECT_EQ(t.mbt.nTick, 40);
  EXPECT_EQ(site.ConvertMfxTime(t, MfxSeconds), S_OK_);
  EXPECT_EQ(t.dSeconds, 1.0);
  // Frame and SMPTE times are not converted and nothing changes.
  t.timeFormat = 7;
  t.llSamples = 5;
  EXPECT_EQ(site.ConvertMfxTime(t, MfxTicks), E_NOTIMPL_);
  EXPECT_EQ(t.timeFormat, 7);
  EXPECT_EQ(t.llSamples, 5);
  EXPECT_EQ(site.ConvertMfxTime(t, 7), S_OK_) << "the same format changes nothing";
}

TEST(MfxDataQueue, HoldsAtMost512InOrderAndChecksIndexes) {
  TMfxDataQueue q;
  EXPECT_TRUE(q.IsEmpty());
  for (int i = 0; i < 512; ++i) ASSERT_EQ(q.Add(TMfxData{i, uint32_t(0x90 + i)}), S_OK_);
  // The 513th entry is refused and the stored ones stay; the count below is still 512.
  EXPECT_EQ(q.Add(TMfxData{999, 0x80}), E_FAIL_);
  int32_t n = 0;
  EXPECT_EQ(q.GetCount(&n), S_OK_);
  EXPECT_EQ(n, 512);
  EXPECT_EQ(q.GetCount(nullptr), E_POINTER_);
  TMfxData d{};
  EXPECT_EQ(q.GetAt(511, &d), S_OK_);
  // Each entry's time equals its index, so this also shows that order is kept.
  EXPECT_EQ(d.m_lTime, 511);
  EXPECT_EQ(q.GetAt(512, &d), E_INVALIDARG_);
  EXPECT_EQ(q.GetAt(-1, &d), E_INVALIDARG_);
  EXPECT_EQ(q.GetAt(0, nullptr), E_POINTER_);
  EXPECT_EQ(q.Reset(), S_OK_);
  EXPECT_TRUE(q.IsEmpty());
  EXPECT_EQ(q.Add(TMfxData{1, 0x90}), S_OK_);
}

}  // namespace
}  // namespace vx

/*
 * Checks the sample format converters, mixers, scalers, peak finders and audio file lookups
 * against hand-worked values. Most converters take a byte count by reference: it goes in as the
 * source size and comes back as the destination size, so one call's result can feed the next. The
 * in-place tests pass one buffer as both source and destination, sized for the wider format.
 * Vector kernel choice and the tiny-offset values are global state that outlives a call, so the
 * tests using them set them first. File tests write dated one-byte files into a temporary
 * directory.
 */
#include "audio/dsp/sample_conversion.h"

#include <gtest/gtest.h>
#include <utime.h>

#include <cstring>
#include <ctime>
#include <vector>

#include "tests/support/test_home.h"

namespace vx {
namespace {

// Packs the low three bytes of each value, lowest first, and drops the top byte: -0x800000 becomes
// 00 00 80.
std::vector<uint8_t> Bytes24(std::initializer_list<int32_t> samples) {
  std::vector<uint8_t> out;
  for (int32_t s : samples)
    for (int k = 0; k < 3; ++k) out.push_back(uint8_t(uint32_t(s) >> (8 * k)));
  return out;
}

// Loads the three bytes into the top of a 32-bit word, then shifts right by 8 so the sign bit
// spreads down: 00 00 80 gives 0x80000000, then -0x800000. Placing them at the bottom would lose
// the sign.
int32_t Get24(const uint8_t* p) { return int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8; }

// Inputs written as x / 32768 land on exact sample values or exact halves. Ties go to the even
// neighbour, so 0.5 gives 0 while 1.5 and 2.5 both give 2. Full scale 1.0 would be 32768, one past
// the range, and clips to 32767.
TEST(SampleConversion, FloatToShortClipsAndRoundsHalfToEven) {
  struct Case {
    float in;
    int16_t out;
  } cases[] = {
      {1.0f, 32767},   {0.99997f, 32767}, {-1.0f, -32768}, {-1.5f, -32768},        {0.5f, 16384},
      {0.0f, 0},       {0.5f / 32768, 0}, {1.5f / 32768, 2}, {-0.5f / 32768, 0},   {-1.5f / 32768, -2},
      {2.5f / 32768, 2}, {32767.0f / 32768, 32767}, {1e30f, 32767}, {-1e30f, -32768},
      {INFINITY, 32767}, {-INFINITY, -32768}, {-32767.5f / 32768, -32768}, {32766.5f / 32768, 32766},
      {0.25f, 8192}, {-0.25f, -8192}, {3.5f / 32768, 4},
  };
  std::vector<float> in;
  for (auto& c : cases) in.push_back(c.in);
  std::vector<int16_t> out(in.size());
  // Source bytes on entry, destination bytes on return: 21 floats go in as 84 and come back as 42.
  int32_t n = int32_t(in.size() * 4);
  FloatToShort(in.data(), out.data(), n);
  EXPECT_EQ(n, int32_t(in.size() * 2));
  for (size_t i = 0; i < in.size(); ++i) EXPECT_EQ(out[i], cases[i].out) << "input " << cases[i].in;
}

TEST(SampleConversion, FloatToTwentyFourBitClipsAndWritesThreeBytesPerSample) {
  const float in[] = {1.0f, 2.0f, -1.0f, -3.0f, 0.5f};
  // Five samples need 15 bytes; the sixteenth keeps its 0xAA fill as a guard.
  std::vector<uint8_t> out(16, 0xAA);
  int32_t n = sizeof in;
  FloatToTwentyFourBit(in, out.data(), n);
  ASSERT_EQ(n, 15);
  EXPECT_EQ(Get24(&out[0]), 0x7FFFFF);
  EXPECT_EQ(Get24(&out[3]), 0x7FFFFF);
  EXPECT_EQ(Get24(&out[6]), -0x800000);
  EXPECT_EQ(Get24(&out[9]), -0x800000);
  EXPECT_EQ(Get24(&out[12]), 0x400000);
  EXPECT_EQ(out[15], 0xAA);  // the odd last sample wrote exactly 3 bytes
}

TEST(SampleConversion, TwentyFourBitToFloatScalesFromTheTopOfThirtyTwoBits) {
  auto in = Bytes24({-0x800000, 0x7FFFFF, 0, 1});
  std::vector<float> out(4);
  int32_t n = int32_t(in.size());
  TwentyFourBitToFloat(in.data(), out.data(), n);
  EXPECT_EQ(n, 16);
  EXPECT_EQ(out[0], -1.0f);
  // 0x7FFFFF moves up 8 bits to 0x7FFFFF00 before the division by 2^31, so the largest sample
  // stays just below 1.0. The value fits a float's 24-bit significand, hence the exact comparison.
  EXPECT_EQ(out[1], float(0x7FFFFF00 / 2147483648.0));
  EXPECT_FLOAT_EQ(out[1], 0.99999988f);
  EXPECT_EQ(out[2], 0.0f);
  EXPECT_EQ(out[3], float(1.0 / 8388608.0));
}

// Covers all 65536 values. Widening in place moves sample i from byte 2i to byte 4i, so a plain
// front-to-back loop would overwrite samples 2 and 3 while writing sample 1.
TEST(SampleConversion, EveryShortSurvivesTheRoundTripThroughFloatInPlace) {
  std::vector<uint8_t> buf(65536 * 4);
  for (int32_t v = -32768; v < 32768; ++v) {
    const int16_t s = int16_t(v);
    // Slot v + 32768 puts -32768 first, which is why the first float below must be -1.0.
    std::memcpy(&buf[size_t(v + 32768) * 2], &s, 2);
  }
  int32_t n = 65536 * 2;
  ShortToFloat(buf.data(), buf.data(), n);  // widens in place
  ASSERT_EQ(n, 65536 * 4);
  float first;
  std::memcpy(&first, buf.data(), 4);
  EXPECT_EQ(first, -1.0f);
  FloatToShort(buf.data(), buf.data(), n);
  ASSERT_EQ(n, 65536 * 2);
  for (int32_t v = -32768; v < 32768; ++v) {
    int16_t s;
    std::memcpy(&s, &buf[size_t(v + 32768) * 2], 2);
    ASSERT_EQ(s, v);
  }
}

TEST(SampleConversion, TwentyFourBitSurvivesTheRoundTripThroughFloatInPlace) {
  std::vector<int32_t> values;
  for (int32_t v = -0x800000; v <= 0x7FFFFF; v += 997) values.push_back(v);
  // Steps of 997 from the minimum stop short of the maximum, so the maximum is added by hand.
  values.push_back(0x7FFFFF);
  // Four bytes per value leaves room for the floats, though the packed input fills just three
  // quarters of it.
  std::vector<uint8_t> buf(values.size() * 4);
  for (size_t i = 0; i < values.size(); ++i)
    for (int k = 0; k < 3; ++k) buf[i * 3 + k] = uint8_t(uint32_t(values[i]) >> (8 * k));
  int32_t n = int32_t(values.size() * 3);
  TwentyFourBitToFloat(buf.data(), buf.data(), n);
  // Here n already holds the float byte count left by the previous call. Every 24-bit value is
  // exact in a float, so the trip back must lose nothing.
  FloatToTwentyFourBit(buf.data(), buf.data(), n);
  ASSERT_EQ(n, int32_t(values.size() * 3));
  for (size_t i = 0; i < values.size(); ++i) ASSERT_EQ(Get24(&buf[i * 3]), values[i]);
}

TEST(SampleConversion, IntegerWidthChangesKeepTheTopBytes) {
  const int16_t shorts[] = {0x1234, -2};
  std::vector<uint8_t> wide(6);
  int32_t n = 4;
  // Widening adds a zero byte at the bottom: 0x1234 becomes 00 34 12, and -2 (0xFFFE) becomes 00
  // FE FF.
  ShortToTwentyFourBit(shorts, wide.data(), n);
  EXPECT_EQ(n, 6);
  EXPECT_EQ(wide, (std::vector<uint8_t>{0x00, 0x34, 0x12, 0x00, 0xFE, 0xFF}));
  int16_t back[2];
  TwentyFourBitToShort(wide.data(), back, n);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(back[0], 0x1234);
  EXPECT_EQ(back[1], -2);

  const int32_t longs[] = {0x12345678, int32_t(0x80000000)};
  int16_t hi[2];
  // Each call overwrites n, so it is set back to the 8 source bytes before the next conversion.
  n = 8;
  LongToShort(longs, hi, n);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(hi[0], 0x1234);
  EXPECT_EQ(hi[1], -32768);
  std::vector<uint8_t> top(6);
  n = 8;
  LongToTwentyFourBit(longs, top.data(), n);
  EXPECT_EQ(n, 6);
  EXPECT_EQ(Get24(&top[0]), 0x123456);
  float f[2];
  n = 8;
  LongToFloat(longs, f, n);
  EXPECT_EQ(n, 8);
  EXPECT_EQ(f[1], -1.0f);
}

// 30000 + 30000 does not fit in 16 bits, so the sum must be formed in a wider type. The pair -1, 0
// averages -0.5 and must give -1; division that truncates toward zero would give 0.
TEST(SampleConversion, StereoToMonoNeverOverflowsAndRoundsDown) {
  const int16_t in[] = {30000, 30000, -1, 0, -32768, -32768, 32767, 32767};
  int16_t out[4];
  int32_t n = sizeof in;
  StereoShortToMonoShort(in, out, n);
  EXPECT_EQ(n, 8);
  EXPECT_EQ(out[0], 30000);
  EXPECT_EQ(out[1], -1);
  EXPECT_EQ(out[2], -32768);
  EXPECT_EQ(out[3], 32767);
  const float fin[] = {1.0f, 0.5f, -1.0f, 1.0f};
  float fout[2];
  n = sizeof fin;
  StereoFloatToMonoFloat(fin, fout, n);
  EXPECT_EQ(n, 8);
  EXPECT_EQ(fout[0], 0.75f);
  EXPECT_EQ(fout[1], 0.0f);
}

TEST(SampleConversion, LayoutsRoundTripInPlace) {
  std::vector<float> l = {0.1f, 0.2f, 0.3f}, r = {-0.1f, -0.2f, -0.3f};
  std::vector<float> inter(6);
  std::copy(l.begin(), l.end(), inter.begin());  // dest shares its start with the left source
  int32_t n = 12;
  // For split layouts n counts the bytes of one channel, so 12 becomes 24. Writing the first right
  // sample to slot 1 would destroy the second left sample if that had not been read yet.
  SplitStereoFloatToInterleavedStereoFloat(inter.data(), r.data(), inter.data(), n);
  EXPECT_EQ(n, 24);
  EXPECT_EQ(inter, (std::vector<float>{0.1f, -0.1f, 0.2f, -0.2f, 0.3f, -0.3f}));
  std::vector<float> sl(3), sr(3);
  InterleavedStereoFloatToSplitStereoFloat(inter.data(), sl.data(), sr.data(), n);
  EXPECT_EQ(n, 12);
  EXPECT_EQ(sl, l);
  EXPECT_EQ(sr, r);

  // Two samples of input, with two spare slots for the doubled output.
  std::vector<int16_t> mono = {100, -200, 0, 0};
  n = 4;
  MonoShortToStereoShort(mono.data(), mono.data(), n);
  EXPECT_EQ(n, 8);
  EXPECT_EQ(mono, (std::vector<int16_t>{100, 100, -200, -200}));

  std::vector<int16_t> shortL(3), shortR(3);
  n = 24;
  InterleavedStereoFloatToSplitStereoShort(inter.data(), shortL.data(), shortR.data(), n);
  EXPECT_EQ(n, 6);
  EXPECT_EQ(shortL[0], 3277);   // 0.1 x 32768 = 3276.8
  EXPECT_EQ(shortR[2], -9830);  // -0.3 x 32768 = -9830.4
  std::vector<float> back(6);
  SplitStereoShortToInterleavedStereoFloat(shortL.data(), shortR.data(), back.data(), n);
  EXPECT_EQ(n, 24);
  EXPECT_EQ(back[0], 3277.0f / 32768);

  std::vector<int32_t> longL(3), longR(3);
  // Left is 1.0, 0.25, 0.0 and right is -1.0, 2.0, -2.0. 0.25 x 2^31 is 0x20000000, while 1.0 x
  // 2^31 is one past INT32_MAX and must clip rather than wrap.
  const float loud[] = {1.0f, -1.0f, 0.25f, 2.0f, 0.0f, -2.0f};
  n = 24;
  InterleavedStereoFloatToSplitStereoLong(loud, longL.data(), longR.data(), n);
  EXPECT_EQ(n, 12);
  EXPECT_EQ(longL, (std::vector<int32_t>{INT32_MAX, 0x20000000, 0}));
  EXPECT_EQ(longR, (std::vector<int32_t>{INT32_MIN, INT32_MAX, INT32_MIN}));

  // Three guard bytes after each channel: the packing writes only 3 bytes a sample.
  std::vector<uint8_t> l24(12, 0xAA), r24(12, 0xAA), i24(18);
  n = 24;
  InterleavedStereoFloatToSplitStereoTwentyFourBit(loud, l24.data(), r24.data(), n);
  EXPECT_EQ(n, 9);
  for (size_t i = 9; i < 12; ++i) EXPECT_TRUE(l24[i] == 0xAA && r24[i] == 0xAA) << i;
  EXPECT_EQ(Get24(&l24[3]), 0x200000);
  SplitStereoTwentyFourBitToInterleaved(l24.data(), r24.data(), i24.data(), n);
  EXPECT_EQ(n, 18);
  // Frames are stored left then right, so byte 3 starts the first right sample and byte 6 the
  // second left one.
  EXPECT_EQ(Get24(&i24[3]), -0x800000);
  EXPECT_EQ(Get24(&i24[6]), 0x200000);
}

TEST(SampleConversion, MixingAndScalingUseTheGainsPerChannel) {
  std::vector<float> dest = {1.0f, 1.0f, 1.0f, 1.0f};
  const int16_t mono[] = {16384, -32768};
  // The size is source bytes, two shorts here. 16384 is 0.5, so the first frame becomes 1 + 0.5 x
  // 0.5 = 1.25 and 1 + 2.0 x 0.5 = 2.0.
  MixMonoShortToStereoFloatBuf(mono, dest.data(), 4, 0.5, 2.0);
  EXPECT_EQ(dest, (std::vector<float>{1.25f, 2.0f, 0.5f, -1.0f}));
  auto m24 = Bytes24({0x400000});
  MixMonoTwentyFourBitToStereoFloatBuf(m24.data(), dest.data(), 3, 1.0, -1.0);
  EXPECT_EQ(dest[0], 1.75f);
  EXPECT_EQ(dest[1], 1.5f);
  // The last value is -1.0 x 0.0, a negative zero, which still compares equal to 0.0f.
  ScaleStereoFloatBuf(dest.data(), dest.data(), 16, 2.0, 0.0);
  EXPECT_EQ(dest, (std::vector<float>{3.5f, 0.0f, 1.0f, 0.0f}));
  const int16_t s[] = {20000, -20000, 3};
  int16_t sOut[3];
  ScaleMonoShortBuf(s, sOut, 6, 2.0);
  EXPECT_EQ(sOut[0], 32767);
  EXPECT_EQ(sOut[1], -32768);
  EXPECT_EQ(sOut[2], 6);
  ScaleMonoShortBuf(s + 2, sOut, 2, 0.5);  // 1.5 rounds to 2
  EXPECT_EQ(sOut[0], 2);
}

// The block mix of a 16-bit mono track into a float stereo bus runs several
// frames at a time: every bus value must be what one frame at a time gives
// (float(bus + gain * sample / 32768), in double), on both vector widths,
// for lengths that leave odd frames after the last whole group, and without
// touching the bus beyond the block.
TEST(SampleConversion, MixOfShortMonoIntoStereoMatchesFrameByFrame) {
  // The sum stays in double and is rounded to float once per value. Rounding the product first
  // could change the last bit, which the byte comparison below would catch.
  const auto reference = [](const std::vector<int16_t>& src, std::vector<float>& dest, int32_t frames, double l,
                            double r) {
    for (int32_t i = 0; i < frames; ++i) {
      const double v = src[size_t(i)] * (1.0 / 32768.0);
      dest[2 * size_t(i)] = float(dest[2 * size_t(i)] + l * v);
      dest[2 * size_t(i) + 1] = float(dest[2 * size_t(i) + 1] + r * v);
    }
  };
  uint32_t seed = 12345;
  const auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  // Asks for the wide kernels and reads the setting back; if it did not take, the wide pass is
  // skipped.
  const bool wideAvailable = [] {
    SetWideVectorKernels(true);
    return WideVectorKernels();
  }();
  struct Gains {
    double l, r;
  } gains[] = {{0.62000124, 0.62000124}, {1.0, 0.0}, {0.123456789, 1.987654321}, {-0.5, 3.0}};
  for (const bool wide : {false, true}) {
    if (wide && !wideAvailable) continue;
    SetWideVectorKernels(wide);
    for (const int32_t frames : {0, 1, 3, 4, 5, 7, 8, 4099}) {
      for (const Gains& g : gains) {
        SCOPED_TRACE(testing::Message() << "wide " << wide << ", " << frames << " frames, gains " << g.l << "/" << g.r);
        // The extra sample keeps src[0] valid when frames is 0.
        std::vector<int16_t> src(size_t(frames) + 1);
        // Uses the high half of the generator's state, because the low bits of such a generator
        // repeat after short periods.
        for (auto& v : src) v = int16_t(next() >> 16);
        src[0] = -32768;
        // Bus values already mixed, of every size, and two guard values after the block.
        std::vector<float> bus(2 * size_t(frames) + 2);
        for (auto& v : bus) v = float(int32_t(next()) / 2147483648.0 * (next() % 4 + 0.1));
        std::vector<float> expected = bus;
        reference(src, expected, frames, g.l, g.r);
        MixMonoShortToStereoFloatBuf(src.data(), bus.data(), frames * 2, g.l, g.r);
        // Compares bits, so even the sign of a zero must agree, and the two guard values are
        // included.
        EXPECT_EQ(0, std::memcmp(bus.data(), expected.data(), bus.size() * sizeof(float)));
      }
    }
  }
  // The setting is global, so the wide kernels are switched back on for whatever runs next.
  SetWideVectorKernels(true);
}

TEST(SampleConversion, PeaksCountMinusFullScaleAsPositiveFullScale) {
  int32_t p = -1, l = -1, r = -1;
  const int16_t minOnly[] = {-32768, -32768};
  GetMonoShortPeak(minOnly, 4, p);
  EXPECT_EQ(p, 32767);
  // An empty block must write 0, not leave the previous 32767 standing.
  GetMonoShortPeak(minOnly, 0, p);
  EXPECT_EQ(p, 0);
  const float f[] = {1.5f, -0.25f, -0.5f, 0.0f};
  GetStereoFloatPeaks(f, 16, l, r);
  EXPECT_EQ(l, 32767);
  EXPECT_EQ(r, 8192);
  auto b24 = Bytes24({0x123456, -0x800000});
  GetStereoTwentyFourBitPeaks(b24.data(), 6, l, r);
  // 24-bit peaks are reported on the 16-bit scale: 0x123456 gives 0x1234.
  EXPECT_EQ(l, 0x1234);
  EXPECT_EQ(r, 32767);
  GetMonoTwentyFourBitPeak(b24.data(), 3, p);
  EXPECT_EQ(p, 0x1234);
  const int16_t st[] = {-5, 7, 3, -9};
  GetStereoShortPeaks(st, 8, l, r);
  EXPECT_EQ(l, 5);
  EXPECT_EQ(r, 9);
}

TEST(SampleConversion, TinyOffsetTouchesWholeGroupsOfFourOnly) {
  TINY_DC_DBL = 1e-12;
  TINY_PATTERN_MASK = 0x80000000u;
  float buf[5] = {0, 0, 0, 0, 0};
  // Twenty bytes are five floats: one group of four, and a fifth that stays untouched. Both
  // globals carry over to the next call, and the mask turns left by two places each time here,
  // from 0x80000000 to 2 and then 8.
  AddTinyDCToFloatBuf(buf, 20);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(buf[i], float(1e-12));
  EXPECT_EQ(buf[4], 0.0f);
  EXPECT_DOUBLE_EQ(TINY_DC_DBL, -1e-12);  // the rotated-out bit was 1
  EXPECT_EQ(TINY_PATTERN_MASK, 0x00000002u);
  AddTinyDCToFloatBuf(buf, 16);
  EXPECT_NEAR(buf[0], 0.0f, 1e-18);  // the negated offset took it back
  EXPECT_EQ(TINY_PATTERN_MASK, 0x00000008u);
  EXPECT_DOUBLE_EQ(TINY_DC_DBL, -1e-12);
}

TEST(SampleConversion, NumericHelpers) {
  // The largest double below 3 counts as 3, so tiny rounding errors do not drop a whole unit;
  // other values truncate toward zero.
  EXPECT_EQ(SCTruncToInteger(2.9999999999999996), 3);
  EXPECT_EQ(SCTruncToInteger(-1.5), -1);
  EXPECT_EQ(SCTruncToInteger(7.5), 7);
  EXPECT_EQ(DBToGain(-96.0), 0.0);
  EXPECT_EQ(DBToGain(-120.0), 0.0);
  EXPECT_DOUBLE_EQ(DBToGain(0.0), 1.0);
  EXPECT_NEAR(DBToGain(-6.0), 0.501, 0.0005);
  // Zero is treated as 1e-16, giving -16 instead of minus infinity.
  EXPECT_DOUBLE_EQ(SCLog10(0.0), -16.0);
  EXPECT_DOUBLE_EQ(SCLog10(1000.0), 3.0);
  EXPECT_NEAR(SCPow(2.0, 10.0), 1024.0, 1e-9);
  EXPECT_NEAR(SCPow(-3.0, 0.5), 1e-8, 1e-20);  // a base at or below 1e-16 counts as 1e-16
  EXPECT_EQ(SampleToShort(false, 16384.0), 16384);
  // With true the sample is on the -1.0 to 1.0 scale and clips; with false it is already in 16-bit
  // units.
  EXPECT_EQ(SampleToShort(true, -2.0), -32768);
  void* p = std::malloc(4);
  SC_FreeAndNilMem(p);
  EXPECT_EQ(p, nullptr);
}

// GoogleTest builds a new fixture for each test, so MakeTempDir runs again every time.
class AudioFileDates : public ::testing::Test {
 protected:
  void Touch(const std::string& name, int day) {
    test::WriteFileBytes(dir_ + name, "x");
    std::tm tm{};
    tm.tm_year = 2020 - 1900;
    tm.tm_mon = 0;
    tm.tm_mday = day;
    tm.tm_hour = 12;
    // Lets mktime work out whether daylight saving applies, so the stamp is noon local time.
    tm.tm_isdst = -1;
    utimbuf t{std::mktime(&tm), std::mktime(&tm)};
    ASSERT_EQ(utime((dir_ + name).c_str(), &t), 0);
  }
  std::string dir_ = test::MakeTempDir("dates");
};

TEST_F(AudioFileDates, WavIsRefreshedOnlyWhenTheSourceIsAWeekNewer) {
  EXPECT_TRUE(WavNeedsRefresh(dir_ + "song.mp3"));  // no .wav at all
  Touch("song.wav", 1);
  Touch("song.mp3", 5);
  // The source is 4 days newer here, then 8 days newer below, one on each side of the week.
  EXPECT_FALSE(WavNeedsRefresh(dir_ + "song.mp3"));
  Touch("song.mp3", 9);
  EXPECT_TRUE(WavNeedsRefresh(dir_ + "song.mp3"));
}

TEST_F(AudioFileDates, FindsTheDecodedFileFirst) {
  Touch("a.mp3", 3);
  std::string name = dir_ + "a.xyz";
  EXPECT_TRUE(FindAudioFileByExt(name));
  EXPECT_EQ(name, dir_ + "a.mp3");
  Touch("a.wav", 2);
  name = dir_ + "a.mp3";
  EXPECT_TRUE(FindAudioFileByExt(name));
  // The .wav wins although the .mp3 asked for exists and is a day newer.
  EXPECT_EQ(name, dir_ + "a.wav");
  double age = 0;
  EXPECT_TRUE(GetAudioFileAge(dir_ + "a.mp3", age));
  EXPECT_NEAR(age, 43832.5, 1.0);  // 2 January 2020 in days since 30 December 1899
  EXPECT_EQ(GetAudioFileSize(dir_ + "a.mp3"), 1);
  name = dir_ + "none.wav";
  EXPECT_FALSE(FindAudioFileByExt(name));
  // A failed search leaves the caller's name as it was.
  EXPECT_EQ(name, dir_ + "none.wav");
  EXPECT_EQ(GetFileSizeBytes(dir_ + "none.wav"), -1);
  EXPECT_EQ(GetAudioFileSize(dir_ + "none.wav"), 0);
}

}  // namespace
}  // namespace vx

/*
 * Converts audio buffers between 16-bit, 24-bit, 32-bit integer and float samples, rearranges
 * channels, mixes, scales and measures peaks, with a few numeric and audio-file helpers at the
 * end. Buffer loops read samples through small load helpers or vector loads, compute mostly in
 * double, and narrow the result as they store it. Three pieces of state outlive a call: the
 * rounding mode set by SetFPUControlWord, which the float-to-integer paths follow, the shared
 * anti-underflow offset and pattern, and the flag that selects the AVX2 kernels. The file helpers
 * look for a .wav, .wma or .mp3 with a common stem and compare dates or sizes.
 */
#include "audio/dsp/sample_conversion.h"

#include <emmintrin.h>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif
#include <sched.h>
#include <sys/stat.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <ctime>

#include "core/file_paths.h"
#include "core/file_system.h"
#include "core/memory.h"
#include "core/message_pump.h"
#include "platform/mmtime.h"

namespace vx {

// Both globals start from the defaults of TTinyDCPoint, so the shared stream and a fresh private
// point begin at the same place in the pattern.
double TINY_DC_DBL = TTinyDCPoint{}.Offset;
uint32_t TINY_PATTERN_MASK = TTinyDCPoint{}.Pattern;

namespace {

// memcpy lets the buffer have any alignment and element type. The 64-bit index keeps i * 4 from
// overflowing where callers pass 2 * i for a 32-bit i.
inline float LoadF(const void* p, int64_t i) {
  float v;
  std::memcpy(&v, static_cast<const uint8_t*>(p) + i * 4, 4);
  return v;
}
inline void StoreF(void* p, int64_t i, float v) { std::memcpy(static_cast<uint8_t*>(p) + i * 4, &v, 4); }
inline int16_t LoadS(const void* p, int64_t i) {
  int16_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(p) + i * 2, 2);
  return v;
}
inline void StoreS(void* p, int64_t i, int16_t v) { std::memcpy(static_cast<uint8_t*>(p) + i * 2, &v, 2); }
inline int32_t LoadL(const void* p, int64_t i) {
  int32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(p) + i * 4, 4);
  return v;
}
inline void StoreL(void* p, int64_t i, int32_t v) { std::memcpy(static_cast<uint8_t*>(p) + i * 4, &v, 4); }
// A packed 24-bit sample placed in the top three bytes of a 32-bit value.
inline int32_t Load24High(const void* p, int64_t i) {
  // The first byte is the least significant. Putting the sample in the top bytes lands its sign on
  // bit 31, so no sign extension is needed and the 32-bit scale applies: bytes 00 00 80 give
  // INT32_MIN, which LongToFloatMul turns into -1.0.
  const uint8_t* b = static_cast<const uint8_t*>(p) + i * 3;
  return static_cast<int32_t>((uint32_t(b[0]) << 8) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 24));
}
// Stores the top three bytes of a 32-bit value as a packed 24-bit sample.
inline void Store24High(void* p, int64_t i, int32_t v) {
  uint8_t* b = static_cast<uint8_t*>(p) + i * 3;
  const uint32_t u = static_cast<uint32_t>(v);
  b[0] = uint8_t(u >> 8);
  b[1] = uint8_t(u >> 16);
  b[2] = uint8_t(u >> 24);
}
// The upper two bytes of a packed 24-bit sample.
inline int16_t Load24Top16(const void* p, int64_t i) {
  const uint8_t* b = static_cast<const uint8_t*>(p) + i * 3;
  return static_cast<int16_t>(uint16_t(b[1]) | (uint16_t(b[2]) << 8));
}

// The clip tests come first because the scaled value must fit 16 bits: 1.0 would scale to 32768
// and wrap to -32768 in the cast. lrint follows the current rounding mode, so 2.5 / 32768 gives 2
// under round to nearest. A NaN fails both tests and reaches lrint.
inline int16_t FloatToShortSample(double x) {
  if (x > PosClipLimitShort) return 32767;
  if (x < NegClipLimit) return -32768;
  return static_cast<int16_t>(std::lrint(x * FloatToShortMul));
}
// 24-bit samples are rounded at 32-bit resolution and keep its top three bytes.
inline int32_t FloatTo24High(double x) {
  // The largest value has a zero low byte, since Store24High drops that byte. Dropping it rounds
  // downward at 24-bit resolution: an input of 2^-24 becomes 128 and is stored as 0, while -2^-31
  // becomes -1 and is stored as FF FF FF, which is -1.
  if (x > PosClipLimit24Bit) return 0x7FFFFF00;
  if (x < NegClipLimit) return INT32_MIN;
  return static_cast<int32_t>(std::lrint(x * FloatToLongMul));
}
inline int32_t FloatToLongSample(double x) {
  // INT32_MAX is returned directly because 1.0 times the scale is 2^31, one more than an int32_t
  // holds.
  if (x > PosClipLimitLong) return INT32_MAX;
  if (x < NegClipLimit) return INT32_MIN;
  return static_cast<int32_t>(std::lrint(x * FloatToLongMul));
}
inline int32_t ShortPeakOf(int32_t v) { return v == -32768 ? 32767 : std::abs(v); }
inline int32_t FloatPeakOf(float maxAbs) {
  double m = maxAbs;
  // Clipping before the scaling keeps the result at 32767 or less, so a float peak of 1.5 reports
  // full scale and 0.5 reports 16384.
  if (m > PosClipLimitShort) m = PosClipLimitShort;
  return static_cast<int32_t>(std::lrint(32768.0 * m));
}

}  // namespace

// Any value other than SCChop8087CW selects round to nearest. The mode belongs to the calling
// thread and stays until changed; it governs both lrint and the vector conversions here, so
// truncation left on changes the output of the converters that run later.
void SetFPUControlWord(uint16_t cw) { std::fesetround(cw == SCChop8087CW ? FE_TOWARDZERO : FE_TONEAREST); }

namespace {

// FloatToShortSample on two samples: the clip limits, then the conversion in
// the current rounding mode as lrint does. The result's low 16 bits are the
// sample (a NaN gives 0, as the cast of lrint's answer does).
inline __m128i ToShortLanes(__m128d x) {
  // Each compare gives a lane of all ones or all zeros, used below to pick between the scaled
  // value and the limit. A NaN compares false both times and so passes through to the conversion.
  const __m128d over = _mm_cmpgt_pd(x, _mm_set1_pd(PosClipLimitShort));
  const __m128d under = _mm_cmplt_pd(x, _mm_set1_pd(NegClipLimit));
  __m128d y = _mm_mul_pd(x, _mm_set1_pd(FloatToShortMul));
  y = _mm_or_pd(_mm_andnot_pd(over, y), _mm_and_pd(over, _mm_set1_pd(32767.0)));
  y = _mm_or_pd(_mm_andnot_pd(under, y), _mm_and_pd(under, _mm_set1_pd(-32768.0)));
  // The two results land in the low half of the register and the high half is zero, which is why
  // FloatToShort joins two calls with an unpack of the low halves.
  return _mm_cvtpd_epi32(y);
}

}  // namespace

// Turns n from float bytes into 16-bit bytes: n = 40 is 10 samples, of which 8 go through the
// vector loop and 2 through the scalar one, and n comes back as 20. Walking forward suits in-place
// use, as the output never passes the input still to be read.
void FloatToShort(const void* src, void* dest, int32_t& n) {
  const int32_t count = n / 4;
  const uint8_t* in = static_cast<const uint8_t*>(src);
  uint8_t* out = static_cast<uint8_t*>(dest);
  int32_t i = 0;
  // Four at a time; in place (dest == src) each group is read before it is written.
  for (; i + 4 <= count; i += 4) {
    const __m128 f = _mm_loadu_ps(reinterpret_cast<const float*>(in + 4 * i));
    __m128i v = _mm_unpacklo_epi64(ToShortLanes(_mm_cvtps_pd(f)), ToShortLanes(_mm_cvtps_pd(_mm_movehl_ps(f, f))));
    // The pack below saturates, so without this step the 0x80000000 that a NaN converts to would
    // become -32768 instead of the scalar path's 0.
    v = _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);  // keep the low 16 bits, as the cast does
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * i), _mm_packs_epi32(v, v));
  }
  for (; i < count; ++i) StoreS(dest, i, FloatToShortSample(LoadF(src, i)));
  n = count * 2;
}

void ShortToFloat(const void* src, void* dest, int32_t& n) {
  const int32_t count = n / 2;
  const uint8_t* in = static_cast<const uint8_t*>(src);
  uint8_t* out = static_cast<uint8_t*>(dest);
  // Back to front, so that it widens in place; the odd samples at the end first.
  int32_t i = count;
  // Peels samples off the end until i is a multiple of four, so the vector loop can finish exactly
  // at 0. With 10 samples it handles 9 and 8, and the vector loop then takes the groups starting
  // at 4 and 0.
  for (; i % 4; --i) StoreF(dest, i - 1, float(LoadS(src, i - 1) * ShortToFloatMul));
  const __m128d mul = _mm_set1_pd(ShortToFloatMul);
  for (i -= 4; i >= 0; i -= 4) {
    const __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 2 * i));
    // Doubling each sample into a 32-bit lane and shifting right arithmetically extends the sign:
    // 0x8000 becomes 0x80008000, then -32768.
    const __m128i w = _mm_srai_epi32(_mm_unpacklo_epi16(s, s), 16);
    const __m128 lo = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtepi32_pd(w), mul));
    const __m128 hi = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtepi32_pd(_mm_unpackhi_epi64(w, w)), mul));
    _mm_storeu_ps(reinterpret_cast<float*>(out + 4 * i), _mm_movelh_ps(lo, hi));
  }
  n = count * 4;
}

void FloatToTwentyFourBit(const void* src, void* dest, int32_t& n) {
  // The output is narrower than the input, so the forward walk also works in place.
  const int32_t count = n / 4;
  for (int32_t i = 0; i < count; ++i) Store24High(dest, i, FloatTo24High(LoadF(src, i)));
  n = count * 3;
}

void TwentyFourBitToFloat(const void* src, void* dest, int32_t& n) {
  const int32_t count = n / 3;
  // A 24-bit sample has at most 24 significant bits, which a float holds exactly, so this
  // direction loses nothing. The walk is backward because each sample grows from 3 to 4 bytes.
  for (int32_t i = count - 1; i >= 0; --i) StoreF(dest, i, float(Load24High(src, i) * LongToFloatMul));
  n = count * 4;
}

void ShortToTwentyFourBit(const void* src, void* dest, int32_t& n) {
  const int32_t count = n / 2;
  // The unsigned casts keep the sign bits from spreading before the shift. A sample of -1 becomes
  // 0xFFFF0000 and is stored as 00 FF FF, that is -256 in 24-bit units.
  for (int32_t i = count - 1; i >= 0; --i) Store24High(dest, i, int32_t(uint32_t(uint16_t(LoadS(src, i))) << 16));
  n = count * 3;
}

void TwentyFourBitToShort(const void* src, void* dest, int32_t& n) {
  const int32_t count = n / 3;
  // The low byte is dropped, not rounded, so 24-bit 0x0000FF becomes 0 and -1 stays -1.
  for (int32_t i = 0; i < count; ++i) StoreS(dest, i, Load24Top16(src, i));
  n = count * 2;
}

void LongToShort(const void* src, void* dest, int32_t& n) {
  const int32_t count = n / 4;
  // The arithmetic shift rounds toward negative infinity and its result fits 16 bits, so no
  // clipping is needed: 65535 gives 0 and -1 gives -1.
  for (int32_t i = 0; i < count; ++i) StoreS(dest, i, int16_t(LoadL(src, i) >> 16));
  n = count * 2;
}

void LongToTwentyFourBit(const void* src, void* dest, int32_t& n) {
  const int32_t count = n / 4;
  for (int32_t i = 0; i < count; ++i) Store24High(dest, i, LoadL(src, i));
  n = count * 3;
}

void LongToFloat(const void* src, void* dest, int32_t& n) {
  // Input and output samples have the same size, so n needs no update. A float keeps only 24
  // significant bits, so large values are rounded: under round to nearest INT32_MAX becomes
  // exactly 1.0.
  for (int32_t i = n / 4 - 1; i >= 0; --i) StoreF(dest, i, float(LoadL(src, i) * LongToFloatMul));
}

void StereoFloatToMonoFloat(const void* src, void* dest, int32_t& n) {
  // One frame is two floats, 8 bytes. The sides are averaged in double, so two full-scale samples
  // of 1.0 give 1.0.
  const int32_t frames = n / 8;
  for (int32_t i = 0; i < frames; ++i)
    StoreF(dest, i, float((double(LoadF(src, 2 * i)) + LoadF(src, 2 * i + 1)) * HalfMult));
  n = frames * 4;
}

void StereoShortToMonoShort(const void* src, void* dest, int32_t& n) {
  const int32_t frames = n / 4;
  // The sum is formed in 32 bits, where two samples cannot overflow, and the shift halves it
  // rounding downward: 3 and -4 give -1, and two samples of -32768 give -32768.
  for (int32_t i = 0; i < frames; ++i)
    StoreS(dest, i, int16_t((int32_t(LoadS(src, 2 * i)) + int32_t(LoadS(src, 2 * i + 1))) >> 1));
  n = frames * 2;
}

void MonoFloatToStereoFloat(const void* src, void* dest, int32_t& n) {
  const int32_t count = n / 4;
  // Going backward, the slots written, 2 * i and 2 * i + 1, lie at or beyond the sample just read,
  // so with dest equal to src no unread sample is lost.
  for (int32_t i = count - 1; i >= 0; --i) {
    const float v = LoadF(src, i);
    StoreF(dest, 2 * i + 1, v);
    StoreF(dest, 2 * i, v);
  }
  n = count * 8;
}

void MonoShortToStereoShort(const void* src, void* dest, int32_t& n) {
  const int32_t count = n / 2;
  for (int32_t i = count - 1; i >= 0; --i) {
    const int16_t v = LoadS(src, i);
    StoreS(dest, 2 * i + 1, v);
    StoreS(dest, 2 * i, v);
  }
  n = count * 4;
}

void InterleavedStereoFloatToSplitStereoFloat(const void* src, void* destL, void* destR, int32_t& n) {
  const int32_t frames = n / 8;
  for (int32_t i = 0; i < frames; ++i) {
    // Both sides are loaded before either is stored, so one of the destinations may be src itself:
    // frame i is written at slot i, never ahead of what is still to be read.
    const float l = LoadF(src, 2 * i), r = LoadF(src, 2 * i + 1);
    StoreF(destL, i, l);
    StoreF(destR, i, r);
  }
  n = frames * 4;
}

void InterleavedStereoShortToSplitStereoShort(const void* src, void* destL, void* destR, int32_t& n) {
  const int32_t frames = n / 4;
  for (int32_t i = 0; i < frames; ++i) {
    const int16_t l = LoadS(src, 2 * i), r = LoadS(src, 2 * i + 1);
    StoreS(destL, i, l);
    StoreS(destR, i, r);
  }
  n = frames * 2;
}

void InterleavedStereoFloatToSplitStereoShort(const void* src, void* destL, void* destR, int32_t& n) {
  // On return n is the byte count of one channel, not of both: 80 input bytes are 10 frames and
  // give n = 20.
  const int32_t frames = n / 8;
  for (int32_t i = 0; i < frames; ++i) {
    const float l = LoadF(src, 2 * i), r = LoadF(src, 2 * i + 1);
    StoreS(destL, i, FloatToShortSample(l));
    StoreS(destR, i, FloatToShortSample(r));
  }
  n = frames * 2;
}

void InterleavedStereoFloatToSplitStereoLong(const void* src, void* destL, void* destR, int32_t& n) {
  const int32_t frames = n / 8;
  for (int32_t i = 0; i < frames; ++i) {
    const float l = LoadF(src, 2 * i), r = LoadF(src, 2 * i + 1);
    StoreL(destL, i, FloatToLongSample(l));
    StoreL(destR, i, FloatToLongSample(r));
  }
  n = frames * 4;
}

// Packs each frame straight into the 24-bit channel buffers: an intermediate
// float copy would need a third more room than the buffers hold.
void InterleavedStereoFloatToSplitStereoTwentyFourBit(const void* src, void* destL, void* destR, int32_t& n) {
  const int32_t frames = n / 8;
  for (int32_t i = 0; i < frames; ++i) {
    const float l = LoadF(src, 2 * i), r = LoadF(src, 2 * i + 1);
    Store24High(destL, i, FloatTo24High(l));
    Store24High(destR, i, FloatTo24High(r));
  }
  n = frames * 3;
}

void MonoFloatToSplitStereoFloat(const void* src, void* destL, void* destR, int32_t& n) {
  // n is left alone, since each output channel is as long as the mono input.
  const int32_t count = n / 4;
  for (int32_t i = 0; i < count; ++i) {
    const float v = LoadF(src, i);
    StoreF(destL, i, v);
    StoreF(destR, i, v);
  }
}

void SplitStereoFloatToInterleavedStereoFloat(const void* srcL, const void* srcR, void* dest, int32_t& n) {
  const int32_t count = n / 4;
  for (int32_t i = count - 1; i >= 0; --i) {
    // Both channels are read before the frame is written, and the walk is backward, so dest may
    // share its start with srcL or srcR.
    const float l = LoadF(srcL, i), r = LoadF(srcR, i);
    StoreF(dest, 2 * i + 1, r);
    StoreF(dest, 2 * i, l);
  }
  n = count * 8;
}

void SplitStereoShortToInterleavedStereoShort(const void* srcL, const void* srcR, void* dest, int32_t& n) {
  const int32_t count = n / 2;
  for (int32_t i = count - 1; i >= 0; --i) {
    const int16_t l = LoadS(srcL, i), r = LoadS(srcR, i);
    StoreS(dest, 2 * i + 1, r);
    StoreS(dest, 2 * i, l);
  }
  n = count * 4;
}

void SplitStereoTwentyFourBitToInterleaved(const void* srcL, const void* srcR, void* dest, int32_t& n) {
  const int32_t count = n / 3;
  for (int32_t i = count - 1; i >= 0; --i) {
    const int32_t l = Load24High(srcL, i), r = Load24High(srcR, i);
    Store24High(dest, 2 * i + 1, r);
    Store24High(dest, 2 * i, l);
  }
  n = count * 6;
}

void SplitStereoFloatToInterleavedStereoShort(const void* srcL, const void* srcR, void* dest, int32_t& n) {
  // Two 16-bit samples fill the space of one float, so the interleaved output is as long as one
  // input channel, which is why n stays.
  for (int32_t i = n / 4 - 1; i >= 0; --i) {
    const float l = LoadF(srcL, i), r = LoadF(srcR, i);
    StoreS(dest, 2 * i + 1, FloatToShortSample(r));
    StoreS(dest, 2 * i, FloatToShortSample(l));
  }
}

void SplitStereoShortToInterleavedStereoFloat(const void* srcL, const void* srcR, void* dest, int32_t& n) {
  const int32_t count = n / 2;
  // Each 16-bit sample pair of 4 bytes becomes an 8-byte frame, so n grows from one channel's
  // bytes to four times that.
  for (int32_t i = count - 1; i >= 0; --i) {
    const int16_t l = LoadS(srcL, i), r = LoadS(srcR, i);
    StoreF(dest, 2 * i + 1, float(r * ShortToFloatMul));
    StoreF(dest, 2 * i, float(l * ShortToFloatMul));
  }
  n = count * 8;
}

void SplitStereoFloatToMonoFloat(const void* srcL, const void* srcR, void* dest, int32_t& n) {
  const int32_t count = n / 4;
  for (int32_t i = 0; i < count; ++i) StoreF(dest, i, float((double(LoadF(srcL, i)) + LoadF(srcR, i)) * HalfMult));
}

void MixMonoFloatBuf(const void* src, void* dest, int32_t n, double gain) {
  // Adds to what dest already holds, so dest must contain valid samples beforehand. The sum is
  // formed in double and rounded to float once; nothing is clipped, and the result may pass 1.0.
  for (int32_t i = 0; i < n / 4; ++i) StoreF(dest, i, float(LoadF(dest, i) + gain * LoadF(src, i)));
}

void MixStereoFloatBuf(const void* src, void* dest, int32_t n, double leftGain, double rightGain) {
  for (int32_t i = 0; i < n / 8; ++i) {
    StoreF(dest, 2 * i, float(LoadF(dest, 2 * i) + leftGain * LoadF(src, 2 * i)));
    StoreF(dest, 2 * i + 1, float(LoadF(dest, 2 * i + 1) + rightGain * LoadF(src, 2 * i + 1)));
  }
}

void MixMonoFloatToStereoFloatBuf(const void* src, void* dest, int32_t n, double leftGain, double rightGain) {
  // dest receives a stereo frame for each mono sample, so it needs room for twice n bytes.
  for (int32_t i = 0; i < n / 4; ++i) {
    const double v = LoadF(src, i);
    StoreF(dest, 2 * i, float(LoadF(dest, 2 * i) + leftGain * v));
    StoreF(dest, 2 * i + 1, float(LoadF(dest, 2 * i + 1) + rightGain * v));
  }
}

namespace {

// Frames from..count of the mix of 16-bit mono into float stereo, one at a time.
void MixMonoShortFrames(const void* src, void* dest, int32_t from, int32_t count, double leftGain, double rightGain) {
  for (int32_t i = from; i < count; ++i) {
    const double v = LoadS(src, i) * ShortToFloatMul;
    StoreF(dest, 2 * i, float(LoadF(dest, 2 * i) + leftGain * v));
    StoreF(dest, 2 * i + 1, float(LoadF(dest, 2 * i + 1) + rightGain * v));
  }
}

// The same four frames at a time, each frame's two sides in the two lanes of
// a double vector: the same operations in the same order, so the same floats.
int32_t MixMonoShortNarrow(const void* src, void* dest, int32_t count, double leftGain, double rightGain) {
  const uint8_t* in = static_cast<const uint8_t*>(src);
  float* out = static_cast<float*>(dest);
  const __m128d mul = _mm_set1_pd(ShortToFloatMul);
  // The high lane is named first, so the left gain sits in lane 0, matching the left-first order
  // of samples in memory.
  const __m128d gains = _mm_set_pd(rightGain, leftGain);
  // Works on the two low floats of sides, one frame; callers move the upper frame down first.
  const auto mixFrame = [&gains](__m128 sides, __m128d v) {
    return _mm_cvtpd_ps(_mm_add_pd(_mm_cvtps_pd(sides), _mm_mul_pd(gains, v)));
  };
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 2 * i));
    const __m128i w = _mm_srai_epi32(_mm_unpacklo_epi16(s, s), 16);
    const __m128d v01 = _mm_mul_pd(_mm_cvtepi32_pd(w), mul);
    const __m128d v23 = _mm_mul_pd(_mm_cvtepi32_pd(_mm_unpackhi_epi64(w, w)), mul);
    float* d = out + 2 * i;
    const __m128 d01 = _mm_loadu_ps(d);
    const __m128 d23 = _mm_loadu_ps(d + 4);
    _mm_storeu_ps(d, _mm_movelh_ps(mixFrame(d01, _mm_unpacklo_pd(v01, v01)),
                                   mixFrame(_mm_movehl_ps(d01, d01), _mm_unpackhi_pd(v01, v01))));
    _mm_storeu_ps(d + 4, _mm_movelh_ps(mixFrame(d23, _mm_unpacklo_pd(v23, v23)),
                                       mixFrame(_mm_movehl_ps(d23, d23), _mm_unpackhi_pd(v23, v23))));
  }
  // Returns how many frames were mixed, a multiple of four; the caller finishes the rest with
  // MixMonoShortFrames.
  return i;
}

#if defined(__x86_64__) && defined(__GNUC__)
// Two frames to a vector of four doubles.
__attribute__((target("avx2"))) int32_t MixMonoShortWide(const void* src, void* dest, int32_t count,
                                                           double leftGain, double rightGain) {
  // This function holds AVX2 instructions whatever the rest of the program is built for, so it may
  // run only where WideVectorKernels() is true.
  const uint8_t* in = static_cast<const uint8_t*>(src);
  float* out = static_cast<float*>(dest);
  const __m256d mul = _mm256_set1_pd(ShortToFloatMul);
  const __m256d gains = _mm256_set_pd(rightGain, leftGain, rightGain, leftGain);
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 2 * i));
    const __m256d v = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm_srai_epi32(_mm_unpacklo_epi16(s, s), 16)), mul);
    float* d = out + 2 * i;
    const __m256d v01 = _mm256_permute4x64_pd(v, 0x50);  // v0 v0 v1 v1
    const __m256d v23 = _mm256_permute4x64_pd(v, 0xFA);  // v2 v2 v3 v3
    // Multiply and add stay two operations as in the scalar loop. A fused one would round once and
    // could give different bits from the narrow kernel.
    const __m256d d01 = _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(d)), _mm256_mul_pd(gains, v01));
    const __m256d d23 = _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(d + 4)), _mm256_mul_pd(gains, v23));
    _mm_storeu_ps(d, _mm256_cvtpd_ps(d01));
    _mm_storeu_ps(d + 4, _mm256_cvtpd_ps(d23));
  }
  return i;
}
#endif

}  // namespace

void MixMonoShortToStereoFloatBuf(const void* src, void* dest, int32_t n, double leftGain, double rightGain) {
  // The kernel takes whole groups of four and the scalar loop starts where it stopped: with 10
  // samples the kernel mixes frames 0 to 7 and the loop 8 and 9.
  const int32_t count = n / 2;
  int32_t done;
#if defined(__x86_64__) && defined(__GNUC__)
  if (WideVectorKernels())
    done = MixMonoShortWide(src, dest, count, leftGain, rightGain);
  else
#endif
    done = MixMonoShortNarrow(src, dest, count, leftGain, rightGain);
  MixMonoShortFrames(src, dest, done, count, leftGain, rightGain);
}

void MixMonoTwentyFourBitToStereoFloatBuf(const void* src, void* dest, int32_t n, double leftGain,
                                          double rightGain) {
  for (int32_t i = 0; i < n / 3; ++i) {
    const double v = float(Load24High(src, i) * LongToFloatMul);
    StoreF(dest, 2 * i, float(LoadF(dest, 2 * i) + leftGain * v));
    StoreF(dest, 2 * i + 1, float(LoadF(dest, 2 * i + 1) + rightGain * v));
  }
}

void ScaleStereoFloatBuf(const void* src, void* dest, int32_t n, double leftGain, double rightGain) {
  // Overwrites dest instead of adding to it. Each output depends only on the input at the same
  // position, so src and dest may be the same buffer.
  for (int32_t i = 0; i < n / 8; ++i) {
    StoreF(dest, 2 * i, float(leftGain * LoadF(src, 2 * i)));
    StoreF(dest, 2 * i + 1, float(rightGain * LoadF(src, 2 * i + 1)));
  }
}

void ScaleMonoFloatBuf(const void* src, void* dest, int32_t n, double gain) {
  for (int32_t i = 0; i < n / 4; ++i) StoreF(dest, i, float(gain * LoadF(src, i)));
}

void ScaleMonoShortBuf(const void* src, void* dest, int32_t n, double gain) {
  for (int32_t i = 0; i < n / 2; ++i) {
    const long double v = static_cast<long double>(gain) * LoadS(src, i);
    int16_t out;
    // The limits are tested before the conversion: gain 2 on 20000 gives 40000 and is stored as
    // 32767. A NaN, from a NaN gain or an infinite gain on a zero sample, fails both comparisons
    // and needs its own case.
    if (v >= 32767.0L)
      out = 32767;
    else if (v <= -32768.0L)
      out = -32768;
    else if (std::isnan(v))
      out = 0;
    else
      out = static_cast<int16_t>(std::llrint(v));
    StoreS(dest, i, out);
  }
}

void GetStereoShortPeaks(const void* buf, int32_t n, int32_t& peakL, int32_t& peakR) {
  peakL = peakR = 0;
  for (int32_t i = 0; i < n / 4; ++i) {
    peakL = std::max(peakL, ShortPeakOf(LoadS(buf, 2 * i)));
    peakR = std::max(peakR, ShortPeakOf(LoadS(buf, 2 * i + 1)));
  }
}

void GetStereoTwentyFourBitPeaks(const void* buf, int32_t n, int32_t& peakL, int32_t& peakR) {
  peakL = peakR = 0;
  for (int32_t i = 0; i < n / 6; ++i) {
    // Only the upper 16 bits count, so a sample of 0x0000FF reports 0 while -1 reports 1.
    peakL = std::max(peakL, ShortPeakOf(Load24Top16(buf, 2 * i)));
    peakR = std::max(peakR, ShortPeakOf(Load24Top16(buf, 2 * i + 1)));
  }
}

void GetStereoFloatPeaks(const void* buf, int32_t n, int32_t& peakL, int32_t& peakR) {
  float l = 0, r = 0;
  for (int32_t i = 0; i < n / 8; ++i) {
    // std::max keeps its first argument when the comparison fails, so a NaN sample leaves the
    // running peak as it was.
    l = std::max(l, std::fabs(LoadF(buf, 2 * i)));
    r = std::max(r, std::fabs(LoadF(buf, 2 * i + 1)));
  }
  peakL = FloatPeakOf(l);
  peakR = FloatPeakOf(r);
}

void GetMonoShortPeak(const void* buf, int32_t n, int32_t& peak) {
  peak = 0;
  for (int32_t i = 0; i < n / 2; ++i) peak = std::max(peak, ShortPeakOf(LoadS(buf, i)));
}

void GetMonoTwentyFourBitPeak(const void* buf, int32_t n, int32_t& peak) {
  peak = 0;
  for (int32_t i = 0; i < n / 3; ++i) peak = std::max(peak, ShortPeakOf(Load24Top16(buf, i)));
}

void GetMonoFloatPeak(const void* buf, int32_t n, int32_t& peak) {
  float m = 0;
  for (int32_t i = 0; i < n / 4; ++i) m = std::max(m, std::fabs(LoadF(buf, i)));
  peak = FloatPeakOf(m);
}

namespace {

// Adds the offset to groups of four floats and advances the point. With the default point the
// first group gets +1e-12, the next five -1e-12 and the seventh +1e-12 again, as the pattern's top
// bits are 1000 0110. Samples after the last whole group are untouched.
void AddTinyDCNarrow(void* src, int32_t n, TTinyDCPoint& point) {
  typedef float TFloat4 __attribute__((vector_size(16)));
  typedef double TDouble4 __attribute__((vector_size(32)));
  uint32_t pattern = point.Pattern;
  // The offset's sign flips on each set bit the pattern rotates out: kept as
  // the offset's bits in an integer, so that the flips (as good as random) are
  // neither branches nor a chain through the vector unit.
  uint64_t bits;
  std::memcpy(&bits, &point.Offset, sizeof bits);
  const auto rotate = [&pattern]() {
    const uint32_t out = pattern >> 31;
    pattern = (pattern << 1) | out;
    return out;
  };
  // Each group of four samples gets float(x + offset), four lanes at a time.
  uint8_t* p = static_cast<uint8_t*>(src);
  const int32_t groups = n / 16;
  for (int32_t g = 0; g < groups; ++g, p += 16) {
    double offset;
    std::memcpy(&offset, &bits, sizeof offset);
    TFloat4 f;
    std::memcpy(&f, p, sizeof f);
    // The sum is made in double and then narrowed, so a sample of 0.5 comes back unchanged, while
    // 0 becomes about 1e-12, far above the float denormal range.
    f = __builtin_convertvector(__builtin_convertvector(f, TDouble4) + offset, TFloat4);
    std::memcpy(p, &f, sizeof f);
    // Bit 63 is the sign of a double, so the exclusive or negates the offset when the outgoing bit
    // is 1 and leaves it alone when it is 0.
    bits ^= uint64_t(rotate()) << 63;
  }
  std::memcpy(&point.Offset, &bits, sizeof bits);
  // The pattern moves one further step per call with no sign flip. A call therefore uses up groups
  // + 1 bits, and one buffer processed in two calls can get other signs than in one.
  rotate();
  point.Pattern = pattern;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same with the four lanes of a group in one vector.
__attribute__((target("avx2"))) void AddTinyDCWide(void* src, int32_t n, TTinyDCPoint& point) {
  uint32_t pattern = point.Pattern;
  uint64_t bits;
  std::memcpy(&bits, &point.Offset, sizeof bits);
  const auto rotate = [&pattern]() {
    const uint32_t out = pattern >> 31;
    pattern = (pattern << 1) | out;
    return out;
  };
  float* p = static_cast<float*>(src);
  const int32_t groups = n / 16;
  for (int32_t g = 0; g < groups; ++g, p += 4) {
    double offset;
    std::memcpy(&offset, &bits, sizeof offset);
    const __m256d x = _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(p)), _mm256_set1_pd(offset));
    _mm_storeu_ps(p, _mm256_cvtpd_ps(x));
    bits ^= uint64_t(rotate()) << 63;
  }
  std::memcpy(&point.Offset, &bits, sizeof bits);
  // This extra step must match the narrow kernel's, or a stream would depend on which kernel
  // processed it.
  rotate();
  point.Pattern = pattern;
}
#endif

}  // namespace

// Both kernels leave the same samples and the same point, so the choice may change between calls
// on one stream.
void AddTinyDCToFloatBuf(void* src, int32_t n, TTinyDCPoint& point) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (WideVectorKernels()) {
    AddTinyDCWide(src, n, point);
    return;
  }
#endif
  AddTinyDCNarrow(src, n, point);
}

void AddTinyDCToFloatBuf(void* src, int32_t n) {
  // Works on a local copy of the shared state and stores it back advanced, so successive calls
  // continue one pattern whatever buffers they pass.
  TTinyDCPoint point{TINY_DC_DBL, TINY_PATTERN_MASK};
  AddTinyDCToFloatBuf(src, n, point);
  TINY_DC_DBL = point.Offset;
  TINY_PATTERN_MASK = point.Pattern;
}

namespace {

bool ProcessorHasAvx2() {
#if defined(__x86_64__) && defined(__GNUC__)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

bool& WideVectorKernelsOn() {
  // Detected once, at first use, then kept. Returning a reference lets SetWideVectorKernels change
  // the very flag that WideVectorKernels reads.
  static bool on = ProcessorHasAvx2();
  return on;
}

}  // namespace

bool WideVectorKernels() { return WideVectorKernelsOn(); }

// The processor is asked again, so passing true without AVX2 leaves the flag false and the kernels
// with AVX2 instructions unreachable.
void SetWideVectorKernels(bool On) { WideVectorKernelsOn() = On && ProcessorHasAvx2(); }

int32_t SCTruncToInteger(double x) {
  // The small addition lets a value just under a whole number, such as 2.9999999999999996, come
  // out as 3.
  const long double v = std::trunc(static_cast<long double>(x) + SCTruncAdjust);
  // The negated comparison is also true for a NaN, which therefore returns INT32_MIN too.
  if (!(v < 2147483648.0L)) return INT32_MIN;  // out of range: the FPU's integer indefinite
  if (!(v >= -2147483648.0L)) return INT32_MIN;
  return static_cast<int32_t>(v);
}

double SCPow(double base, double exponent) {
  // The logarithm needs a positive base, so zero and negative bases are treated as 1e-16: base 0
  // with exponent 0.5 gives about 1e-8.
  if (base <= 1e-16) base = 1e-16;
  return static_cast<double>(std::exp2(static_cast<long double>(exponent) * std::log2(static_cast<long double>(base))));
}

double SCLog10(double x) {
  // Written as a negation so that a NaN is replaced as well; the lowest result is about -16.
  if (!(x > 1e-16)) x = 1e-16;
  return std::log10(x);
}

// Multiplying by 0.05 divides by 20, the amplitude convention: 20 dB gives 10 and -6 dB about
// 0.501. A NaN fails the comparison and gives 0.
double DBToGain(double db) { return db > -96.0 ? SCPow(10.0, db * 0.05) : 0.0; }

int16_t SampleToShort(bool isFloat, double x) {
  // Integer-style input is in 16-bit units and is first brought to the float scale, so both kinds
  // share one clip and rounding: 40000 becomes about 1.22 and returns 32767.
  if (!isFloat) x *= ShortToFloatMul;
  return FloatToShortSample(x);
}

void SC_FreeAndNilMem(void*& p) {
  // Clearing the caller's pointer afterwards makes a second call harmless, as it then finds null.
  if (p) MemFree(p);
  p = nullptr;
}

void WaitProcessingMessages(uint32_t ms) {
  const uint32_t start = timeGetTime();
  // Unsigned subtraction gives the right elapsed time even if the millisecond counter wraps during
  // the wait. With ms = 0 no messages are processed, and a long round of message handling can
  // stretch the wait beyond ms.
  while (timeGetTime() - start < ms) {
    sched_yield();
    ProcessAllMessages();
  }
}

bool FindAudioFileByExt(std::string& fileName) {
  // The order of the list is the order of preference, so a .wav wins over a .wma or .mp3 of the
  // same stem. fileName is changed only when a file is found.
  const std::string base = PathNoExt(fileName);
  for (const char* ext : {".wav", ".wma", ".mp3"}) {
    if (FileExistsFF(base + ext)) {
      fileName = base + ext;
      return true;
    }
  }
  return false;
}

bool FileDateOf(const std::string& path, double& date) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  std::tm tm{};
  const time_t t = st.st_mtime;
  if (!localtime_r(&t, &tm)) return false;
  // Days from 1899-12-30 to the local calendar date, plus the time of day.
  const int64_t localSeconds = int64_t(t) + tm.tm_gmtoff;
  date = double(localSeconds) / 86400.0 + 25569.0;
  return true;
}

bool GetAudioFileAge(const std::string& fileName, double& age) {
  age = 0;
  // The search runs on a copy, so the caller's name stays as it was. On failure age is 0.
  std::string name = fileName;
  if (!FindAudioFileByExt(name)) return false;
  if (!FileDateOf(name, age)) {
    age = 0;
    return false;
  }
  return true;
}

int32_t GetFileSizeBytes(const std::string& fileName) {
  TUntypedFile f;
  AssignFile(f, fileName);
  // A record size of 1 makes the record count a byte count.
  ResetFileReadOnly(f, 1);
  if (IOResult() != 0) return -1;
  const int64_t size = FileSizeRecs(f);
  CloseFile(f);
  // The status after closing is read and dropped, since the size is already known.
  IOResult();
  if (size < 0) return -1;
  // Larger files report the int32_t maximum, so a 3 GB file gives 2147483647 instead of a wrapped
  // value.
  return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

int32_t GetAudioFileSize(const std::string& fileName) {
  std::string name = fileName;
  // No matching file gives 0, whereas a file that is found but cannot be opened gives -1, so
  // callers have two results to tell apart.
  if (!FindAudioFileByExt(name)) return 0;
  return GetFileSizeBytes(name);
}

bool WavNeedsRefresh(const std::string& fileName) {
  const std::string base = PathNoExt(fileName);
  // A missing .wav answers true at once, whether or not a compressed file exists.
  if (!FileExistsFF(base + ".wav")) return true;
  double wavDate = 0;
  if (!FileDateOf(base + ".wav", wavDate)) wavDate = 0;
  // A source must be more than seven days newer than the .wav to count: with the .wav at 45000, an
  // .mp3 at 45005 gives false and one at 45008 true. An unreadable .wav date stays 0, so a source
  // with any positive date then triggers a refresh.
  if (wavDate > 0) wavDate += 7.0;
  for (const char* ext : {".wma", ".mp3"}) {
    double d = 0;
    if (FileExistsFF(base + ext) && FileDateOf(base + ext, d) && d > wavDate) return true;
  }
  return false;
}

}  // namespace vx

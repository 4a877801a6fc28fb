#pragma once
// Sample formats and the buffer routines every audio path uses to move
// samples between device and file formats and the 32-bit float format all
// processing runs in. Lengths are in bytes. A routine with a reference length
// replaces it with the output length; routines whose output is larger than
// their input walk back to front so that they may work in place.
//
// Float to integer everywhere: above the format's positive clip limit gives
// the format's largest value, below -1.0 its smallest, anything else is
// multiplied by the scale and rounded to nearest, halves to even. None of the
// routines allocates or checks pointers; a trailing partial frame is ignored.
#include <cstdint>
#include <string>

namespace vx {

constexpr int kFloatBufSamples = 131073;
using TFloatBuf = float[kFloatBufSamples];
using PFloatBuf = float*;
using TSmallintBuf = int16_t[kFloatBufSamples];
using PSmallintBuf = int16_t*;
using CoefDblArray = double[6];

constexpr double FloatToShortMul = 32768.0;
constexpr double FloatToLongMul = 2147483648.0;
constexpr double PosClipLimitShort = 0.999969482421875;     // 32767 / 32768
constexpr double PosClipLimit24Bit = 0.99999988079071045;   // 1 - 2^-23
constexpr double PosClipLimitLong = 0.99999999953433871;    // (2^31 - 1) / 2^31
constexpr double NegClipLimit = -1.0;
constexpr double ShortToFloatMul = 1.0 / 32768.0;
constexpr double LongToFloatMul = 1.0 / 2147483648.0;
constexpr double HalfMult = 0.5;
constexpr double SCTruncAdjust = 1e-13;
// x87 control words of the processing code: round to nearest and truncation,
// exceptions masked. SetFPUControlWord maps them onto the rounding mode.
constexpr uint16_t SCRound8087CW = 0x133F;
constexpr uint16_t SCChop8087CW = 0x1F3F;
void SetFPUControlWord(uint16_t cw);

// State of the anti-underflow offset, shared by every caller.
extern double TINY_DC_DBL;
extern uint32_t TINY_PATTERN_MASK;

// Format conversions.
void FloatToShort(const void* src, void* dest, int32_t& n);
void ShortToFloat(const void* src, void* dest, int32_t& n);
void FloatToTwentyFourBit(const void* src, void* dest, int32_t& n);
void TwentyFourBitToFloat(const void* src, void* dest, int32_t& n);
void ShortToTwentyFourBit(const void* src, void* dest, int32_t& n);
void TwentyFourBitToShort(const void* src, void* dest, int32_t& n);
void LongToShort(const void* src, void* dest, int32_t& n);
void LongToTwentyFourBit(const void* src, void* dest, int32_t& n);
void LongToFloat(const void* src, void* dest, int32_t& n);  // n stays

// Channel layouts.
void StereoFloatToMonoFloat(const void* src, void* dest, int32_t& n);
void StereoShortToMonoShort(const void* src, void* dest, int32_t& n);
void MonoFloatToStereoFloat(const void* src, void* dest, int32_t& n);
void MonoShortToStereoShort(const void* src, void* dest, int32_t& n);
void InterleavedStereoFloatToSplitStereoFloat(const void* src, void* destL, void* destR, int32_t& n);
void InterleavedStereoShortToSplitStereoShort(const void* src, void* destL, void* destR, int32_t& n);
void InterleavedStereoFloatToSplitStereoShort(const void* src, void* destL, void* destR, int32_t& n);
void InterleavedStereoFloatToSplitStereoLong(const void* src, void* destL, void* destR, int32_t& n);
void InterleavedStereoFloatToSplitStereoTwentyFourBit(const void* src, void* destL, void* destR, int32_t& n);
void MonoFloatToSplitStereoFloat(const void* src, void* destL, void* destR, int32_t& n);
void SplitStereoFloatToInterleavedStereoFloat(const void* srcL, const void* srcR, void* dest, int32_t& n);
void SplitStereoShortToInterleavedStereoShort(const void* srcL, const void* srcR, void* dest, int32_t& n);
void SplitStereoTwentyFourBitToInterleaved(const void* srcL, const void* srcR, void* dest, int32_t& n);
// n = float bytes of one channel; n stays.
void SplitStereoFloatToInterleavedStereoShort(const void* srcL, const void* srcR, void* dest, int32_t& n);
void SplitStereoShortToInterleavedStereoFloat(const void* srcL, const void* srcR, void* dest, int32_t& n);
void SplitStereoFloatToMonoFloat(const void* srcL, const void* srcR, void* dest, int32_t& n);  // n stays

// Mixing and scaling; n is the byte count of the source.
void MixMonoFloatBuf(const void* src, void* dest, int32_t n, double gain);
void MixStereoFloatBuf(const void* src, void* dest, int32_t n, double leftGain, double rightGain);
void MixMonoFloatToStereoFloatBuf(const void* src, void* dest, int32_t n, double leftGain, double rightGain);
void MixMonoShortToStereoFloatBuf(const void* src, void* dest, int32_t n, double leftGain, double rightGain);
void MixMonoTwentyFourBitToStereoFloatBuf(const void* src, void* dest, int32_t n, double leftGain,
                                          double rightGain);
void ScaleStereoFloatBuf(const void* src, void* dest, int32_t n, double leftGain, double rightGain);
void ScaleMonoFloatBuf(const void* src, void* dest, int32_t n, double gain);
void ScaleMonoShortBuf(const void* src, void* dest, int32_t n, double gain);

// Peaks in 16-bit units (-32768 counts as 32767); n is the buffer's byte count.
void GetStereoShortPeaks(const void* buf, int32_t n, int32_t& peakL, int32_t& peakR);
void GetStereoTwentyFourBitPeaks(const void* buf, int32_t n, int32_t& peakL, int32_t& peakR);
void GetStereoFloatPeaks(const void* buf, int32_t n, int32_t& peakL, int32_t& peakR);
void GetMonoShortPeak(const void* buf, int32_t n, int32_t& peak);
void GetMonoTwentyFourBitPeak(const void* buf, int32_t n, int32_t& peak);
void GetMonoFloatPeak(const void* buf, int32_t n, int32_t& peak);

// Adds a +-1e-12 offset whose sign follows a rotating bit pattern to whole
// groups of four samples, keeping decaying states out of denormal range.
void AddTinyDCToFloatBuf(void* src, int32_t n);
// Where a stream is in the offset's pattern. A processor whose output must
// follow from its input alone (a render that gives the same audio each time)
// keeps its own point instead of the shared one.
struct TTinyDCPoint {
  double Offset = 1e-12;
  uint32_t Pattern = 0x868CC251u;
};
void AddTinyDCToFloatBuf(void* src, int32_t n, TTinyDCPoint& point);

// True where the processor runs AVX2: the anti-underflow offset and the
// resampler stages' stereo kernels then run four doubles to a vector (same
// results bit for bit). SetWideVectorKernels(false) keeps them to two, for
// tests and benchmarks that compare both; true turns them back on where the
// processor has AVX2.
bool WideVectorKernels();
void SetWideVectorKernels(bool On);

// Numeric routines.
int32_t SCTruncToInteger(double x);  // x + 1e-13 truncated toward zero
double SCPow(double base, double exponent);
double SCLog10(double x);
double DBToGain(double db);  // 0 at -96 dB and below
int16_t SampleToShort(bool isFloat, double x);
void SC_FreeAndNilMem(void*& p);
void WaitProcessingMessages(uint32_t ms);

// Decoded ".wav" files kept beside compressed sources.
bool FindAudioFileByExt(std::string& fileName);
// A file's modification time as a date in days since 30 December 1899, local time.
bool FileDateOf(const std::string& path, double& date);
// The date of the audio named by fileName's stem: its ".wav", else ".wma",
// else ".mp3" (FileDateOf's unit).
bool GetAudioFileAge(const std::string& fileName, double& age);
int32_t GetFileSizeBytes(const std::string& fileName);
int32_t GetAudioFileSize(const std::string& fileName);
bool WavNeedsRefresh(const std::string& fileName);

}  // namespace vx

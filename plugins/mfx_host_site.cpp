/*
 * Keeps a bounded queue of MIDI messages and answers questions about musical time from one fixed
 * tempo, meter and key. Most calls return a status code and write their result through pointers;
 * MBTToTicks returns the ticks themselves. ConvertMfxTime carries a musical time through 1/65536
 * ticks and other times through whole samples at 44100 a second.
 */
#include "plugins/mfx_host_site.h"

#include <cmath>

namespace vx {

bool IsMusicalMfxTimeFormat(int32_t f) { return f >= 3 && f <= 5; }
bool IsFrameMfxTimeFormat(int32_t f) { return f >= 6 && f <= 9; }

// A full queue keeps its 512 messages and refuses the new one, so the caller must look at the
// result to notice a lost event.
int32_t TMfxDataQueue::Add(const TMfxData& data) {
  if (m_cData >= kCapacity) return E_FAIL_;
  m_aData[m_cData++] = data;
  return S_OK_;
}

int32_t TMfxDataQueue::GetCount(int32_t* pnCount) const {
  if (!pnCount) return E_POINTER_;
  *pnCount = m_cData;
  return S_OK_;
}

int32_t TMfxDataQueue::GetAt(int32_t ix, TMfxData* pData) const {
  if (!pData) return E_POINTER_;
  if (ix < 0 || ix >= m_cData) return E_INVALIDARG_;
  *pData = m_aData[ix];
  return S_OK_;
}

// Only the count goes back. Old entries stay in the array, but GetAt refuses an index at or past
// the count.
int32_t TMfxDataQueue::Reset() {
  m_cData = 0;
  return S_OK_;
}

// Any index from 0 up gets the one tempo, in hundredths of a beat per minute: 6250 is 62.5, or 960
// ms a quarter note.
int32_t TMfxHostSite::GetTempoAt(int32_t ix, int32_t* plTicks, int32_t* pnBPM100) const {
  if (ix < 0) return E_INVALIDARG_;
  if (!plTicks || !pnBPM100) return E_POINTER_;
  *plTicks = 0;
  *pnBPM100 = kTempo100;
  return S_OK_;
}

// Measures count from 0 and beats from 1. For 5000 ticks the measure is 1, the remaining 1160
// ticks give beat 2, and 200 ticks are left.
int32_t TMfxHostSite::TicksToMBT(int32_t lTicks, int32_t* pnMeasure, int32_t* pnBeat, int32_t* pnTicks) const {
  if (!pnMeasure || !pnBeat || !pnTicks) return E_POINTER_;
  const int32_t measure = lTicks / kTicksPerMeasure;
  const int32_t beat = (lTicks % kTicksPerMeasure) / kTicksPerQuarter + 1;
  *pnMeasure = measure;
  *pnBeat = beat;
  *pnTicks = lTicks - measure * kTicksPerMeasure - (beat - 1) * kTicksPerQuarter;
  return S_OK_;
}

// The inverse of TicksToMBT: measure 1, beat 2, tick 200 give 3840 + 960 + 200 = 5000. The sum is
// made in double, so it cannot overflow before the cast, but the result must fit 32 bits.
int32_t TMfxHostSite::MBTToTicks(int32_t nMeasure, int32_t nBeat, int32_t nTicks) const {
  return static_cast<int32_t>(std::trunc(double(nMeasure) * kTicksPerMeasure + (nBeat - 1.0) * kTicksPerQuarter + nTicks));
}

int32_t TMfxHostSite::GetMeterAt(int32_t ix, int32_t* pnMeasure, int32_t* pnTop, int32_t* peBottom) const {
  if (ix < 0) return E_INVALIDARG_;
  if (!pnMeasure || !pnTop || !peBottom) return E_POINTER_;
  *pnMeasure = 0;
  *pnTop = 4;
  *peBottom = 2;
  return S_OK_;
}

int32_t TMfxHostSite::GetKeySigAt(int32_t ix, int32_t* pnMeasure, int32_t* pnKeySig) const {
  if (ix < 0) return E_INVALIDARG_;
  if (!pnMeasure || !pnKeySig) return E_POINTER_;
  *pnMeasure = 0;
  *pnKeySig = 0;
  return S_OK_;
}

int32_t TMfxHostSite::GetPulseInterval(int32_t* plIntervalMsec) const {
  if (!plIntervalMsec) return E_POINTER_;
  *plIntervalMsec = 100;
  return S_OK_;
}

namespace {
int64_t Nearest(double x) { return static_cast<int64_t>(std::nearbyint(x)); }  // halves to even
}  // namespace

// Rewrites t in place. Its time fields share one union, so the old value is read in full before a
// new one is stored; a refused conversion leaves t as it was.
int32_t TMfxHostSite::ConvertMfxTime(MFX_TIME& t, int32_t newFormat) const {
  const int32_t cur = t.timeFormat;
  if (newFormat == cur) return S_OK_;
  if (IsFrameMfxTimeFormat(cur) || IsFrameMfxTimeFormat(newFormat)) return E_NOTIMPL_;
  auto splitMbt = [&](int64_t ticks) {
    int32_t m, b, k;
    TicksToMBT(static_cast<int32_t>(ticks), &m, &b, &k);
    t.mbt = MBT_REC{m, static_cast<int16_t>(b), static_cast<int16_t>(k)};
  };
  if (IsMusicalMfxTimeFormat(cur)) {
    int64_t u = 0;
    if (cur == MfxUTicks) u = t.llUTicks;
    else if (cur == MfxTicks) u = Nearest(double(t.lTicks) * 65536.0);
    else u = Nearest(std::trunc(double(t.mbt.nMeas) * kTicksPerMeasure + (t.mbt.nBeat - 1.0) * kTicksPerQuarter + t.mbt.nTick) * 65536.0);
    if (IsMusicalMfxTimeFormat(newFormat)) {
      if (newFormat == MfxUTicks) t.llUTicks = u;
      else if (newFormat == MfxTicks) t.lTicks = static_cast<int32_t>(Nearest(double(u) / 65536.0));
      else splitMbt(Nearest(double(u) / 65536.0));
    } else {
      // Seconds also come from whole samples: tick 1 is 44.1 samples, rounded to 44, which gives
      // about 0.000998 seconds.
      const int64_t s = Nearest(double(u) / 65536.0 * 0.001 * kSampleRate);
      if (newFormat == MfxSamples) t.llSamples = s;
      else t.dSeconds = double(s) / kSampleRate;  // seconds keep their fraction here
    }
  } else {
    // A format outside the known ones, such as 0, is read as position 0.
    const int64_t s = cur == MfxSamples ? t.llSamples : cur == MfxSeconds ? Nearest(kSampleRate * t.dSeconds) : 0;
    if (IsMusicalMfxTimeFormat(newFormat)) {
      // From here ticks are cut, not rounded as between musical formats: sample 80 lies at 1.81 ms
      // and gives tick 1.
      const int64_t u = Nearest(double(s) / kSampleRate * 1000.0 * 65536.0);
      if (newFormat == MfxUTicks) t.llUTicks = u;
      else if (newFormat == MfxTicks) t.lTicks = static_cast<int32_t>(u / 65536);
      else splitMbt(u / 65536);
    } else if (newFormat == MfxSamples) {
      t.llSamples = s;
    } else {
      t.dSeconds = double(s) / kSampleRate;
    }
  }
  t.timeFormat = newFormat;
  return S_OK_;
}

}  // namespace vx

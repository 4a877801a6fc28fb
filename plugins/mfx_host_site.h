#pragma once
// What an instrument plug-in gets from its host besides audio: the per-piece
// MIDI queue the renderer fills before each piece and empties after it, and a
// host site with a fixed musical context (960 ticks per quarter note at 62.5
// beats per minute, so one tick is one millisecond; 4/4; key C; no markers),
// in which the renderer's event times, milliseconds from the start of the
// piece, read as ticks.
#include <cstdint>

namespace vx {

constexpr int32_t S_OK_ = 0;
constexpr int32_t E_FAIL_ = static_cast<int32_t>(0x80004005u);
constexpr int32_t E_POINTER_ = static_cast<int32_t>(0x80004003u);
constexpr int32_t E_INVALIDARG_ = static_cast<int32_t>(0x80070057u);
constexpr int32_t E_NOTIMPL_ = static_cast<int32_t>(0x80004001u);

#pragma pack(push, 1)
struct TMfxData {
  int32_t m_lTime;   // ms after the group's streaming base, never negative
  uint32_t m_dwData;  // packed short message: status in bits 0-7
};
static_assert(sizeof(TMfxData) == 8);
using PMfxData = TMfxData*;

struct MBT_REC {
  int32_t nMeas;
  int16_t nBeat;
  int16_t nTick;
};
static_assert(sizeof(MBT_REC) == 8);

struct MFX_TIME {
  int32_t timeFormat;
  union {
    double dSeconds;
    int64_t llSamples;
    int32_t lTicks;
    int64_t llUTicks;
    MBT_REC mbt;
  };
};
static_assert(sizeof(MFX_TIME) == 12);
#pragma pack(pop)

enum : int32_t { MfxSeconds = 1, MfxSamples = 2, MfxTicks = 3, MfxUTicks = 4, MfxMBT = 5 };
bool IsMusicalMfxTimeFormat(int32_t f);
bool IsFrameMfxTimeFormat(int32_t f);

class TMfxDataQueue {
 public:
  static constexpr int kCapacity = 512;
  int32_t Add(const TMfxData& data);
  int32_t GetCount(int32_t* pnCount) const;
  int32_t GetAt(int32_t ix, TMfxData* pData) const;
  int32_t Reset();
  bool IsEmpty() const { return m_cData <= 0; }

 private:
  TMfxData m_aData[kCapacity]{};
  int32_t m_cData = 0;
};

class TMfxHostSite {
 public:
  static constexpr int32_t kTicksPerQuarter = 960;
  static constexpr int32_t kTicksPerMeasure = 3840;
  static constexpr int32_t kTempo100 = 6250;
  static constexpr int32_t kSampleRate = 44100;

  int32_t TicksToMsecs(int32_t lTicks) const { return lTicks; }
  int32_t MsecsToTicks(int32_t lMsecs) const { return lMsecs; }
  int32_t GetTicksPerQuarterNote() const { return kTicksPerQuarter; }
  int32_t GetTempoIndexForTime(int32_t) const { return 0; }
  int32_t GetTempoCount() const { return 1; }
  int32_t GetTempoAt(int32_t ix, int32_t* plTicks, int32_t* pnBPM100) const;
  int32_t TicksToMBT(int32_t lTicks, int32_t* pnMeasure, int32_t* pnBeat, int32_t* pnTicks) const;
  int32_t MBTToTicks(int32_t nMeasure, int32_t nBeat, int32_t nTicks) const;
  int32_t GetMeterIndexForTime(int32_t) const { return 0; }
  int32_t GetMeterCount() const { return 1; }
  int32_t GetMeterAt(int32_t ix, int32_t* pnMeasure, int32_t* pnTop, int32_t* peBottom) const;
  int32_t GetKeySigIndexForTime(int32_t) const { return 0; }
  int32_t GetKeySigCount() const { return 1; }
  int32_t GetKeySigAt(int32_t ix, int32_t* pnMeasure, int32_t* pnKeySig) const;
  int32_t GetMarkerIndexForTime(int32_t) const { return -1; }
  int32_t GetMarkerCount() const { return 0; }
  int32_t GetMarkerAt(int32_t) const { return E_INVALIDARG_; }
  int32_t GetPulseInterval(int32_t* plIntervalMsec) const;
  int32_t BeginPulse() { return E_NOTIMPL_; }
  int32_t EndPulse() { return E_NOTIMPL_; }
  int32_t ConvertMfxTime(MFX_TIME& pTime, int32_t newFormat) const;
};


}  // namespace vx

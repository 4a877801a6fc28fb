#pragma once
// Wave-out and wave-in devices, called the way the multimedia system is:
// devices are numbered 0..waveOutGetNumDevs()-1 (WAVE_MAPPER is the first),
// opened with a PCM format into handles, fed prepared headers that the device
// plays (or fills) in order and hands back with WHDR_DONE set and a
// completion message (MM_WOM_DONE, MM_WIM_DATA) to the queue named at open.
//
// Back ends, chosen by VXW_AUDIO:
//   alsa  (default) ALSA PCM devices; "default" is the mapper.
//   null  18 outputs and 18 inputs that run at real-time pace on absolute
//         deadlines, each output with a volume (for this process) that
//         scales what it plays. VXW_AUDIO_WAV=<file> records what output 1 plays;
//         VXW_AUDIO_IN_WAV=<file> is what every input records, from the
//         file's start at each open, then silence.
// A back end that finds no device says so once on stderr; opens then fail.
//
// Threads: each open device runs its own thread. It takes no lock, allocates
// nothing and touches no file: finished headers leave through the lock-free
// queue of TWaveMessageQueue and a non-blocking wake-up.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/mmtime.h"

namespace vx {

using HWAVEOUT = uint32_t;
using HWAVEIN = uint32_t;

constexpr UINT WAVE_MAPPER = 0xFFFFFFFFu;

constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;

constexpr DWORD WAVE_FORMAT_QUERY = 0x0001;
constexpr DWORD WAVE_FORMAT_DIRECT = 0x0008;  // no resampling by the system (ALSA plug rate off)
// Completions go to a TWaveMessageQueue passed as dwCallback.
constexpr DWORD CALLBACK_THREAD = 0x00020000;
constexpr DWORD CALLBACK_NULL_WAVE = 0x00000000;

constexpr UINT MM_WOM_OPEN = 0x3BB;
constexpr UINT MM_WOM_CLOSE = 0x3BC;
constexpr UINT MM_WOM_DONE = 0x3BD;
constexpr UINT MM_WIM_OPEN = 0x3BE;
constexpr UINT MM_WIM_CLOSE = 0x3BF;
constexpr UINT MM_WIM_DATA = 0x3C0;

constexpr DWORD WHDR_DONE = 0x00000001;
constexpr DWORD WHDR_PREPARED = 0x00000002;
constexpr DWORD WHDR_INQUEUE = 0x00000010;

constexpr uint16_t WAVE_FORMAT_PCM = 1;
constexpr uint16_t WAVE_FORMAT_IEEE_FLOAT = 3;
constexpr uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

constexpr DWORD TIME_MS = 0x0001;
constexpr DWORD TIME_SAMPLES = 0x0002;
constexpr DWORD TIME_BYTES = 0x0004;

struct WAVEFORMATEX {
  uint16_t wFormatTag = WAVE_FORMAT_PCM;
  uint16_t nChannels = 2;
  uint32_t nSamplesPerSec = 44100;
  uint32_t nAvgBytesPerSec = 176400;
  uint16_t nBlockAlign = 4;
  uint16_t wBitsPerSample = 16;
  uint16_t cbSize = 0;
  // Extensible formats only (cbSize 22).
  uint16_t wValidBitsPerSample = 0;
  uint32_t dwChannelMask = 0;
  uint16_t SubFormatTag = WAVE_FORMAT_PCM;  // first word of the sub-format id
};

// A plain PCM format with block align and byte rate filled in.
WAVEFORMATEX MakePcmFormat(uint16_t channels, uint32_t rate, uint16_t bits);

// dwFlags is read by one thread while the device sets it on another.
struct WAVEHDR {
  char* lpData = nullptr;
  DWORD dwBufferLength = 0;
  DWORD dwBytesRecorded = 0;
  DWORD_PTR dwUser = 0;
  std::atomic<DWORD> dwFlags{0};
  DWORD dwLoops = 0;
  WAVEHDR* lpNext = nullptr;
  DWORD_PTR reserved = 0;
};

struct MMTIME {
  UINT wType = TIME_BYTES;
  DWORD cb = 0;       // TIME_BYTES
  DWORD sample = 0;   // TIME_SAMPLES
  DWORD ms = 0;       // TIME_MS
};

// dwSupport of an output device with a volume of its own.
constexpr DWORD WAVECAPS_VOLUME = 0x0004;
constexpr DWORD WAVECAPS_LRVOLUME = 0x0008;

struct WAVEOUTCAPS {
  char szPname[32];  // UTF-8, zero-terminated
  DWORD dwFormats;
  uint16_t wChannels;
  DWORD dwSupport;
};
struct WAVEINCAPS {
  char szPname[32];
  DWORD dwFormats;
  uint16_t wChannels;
};

// One completion or thread message.
struct TWaveMsg {
  UINT Msg = 0;
  uintptr_t WParam = 0;  // the device handle for device messages
  intptr_t LParam = 0;   // the WAVEHDR* for MM_WOM_DONE / MM_WIM_DATA
};

// A bounded multi-producer, single-consumer queue of messages with a wake-up
// descriptor. Post never blocks or allocates (device threads call it); a full
// queue drops and counts. Get is for the one consumer thread.
class TWaveMessageQueue {
 public:
  explicit TWaveMessageQueue(size_t capacity = 4096);
  ~TWaveMessageQueue();
  TWaveMessageQueue(const TWaveMessageQueue&) = delete;
  TWaveMessageQueue& operator=(const TWaveMessageQueue&) = delete;

  bool Post(UINT msg, uintptr_t wParam, intptr_t lParam);
  // Takes the next message, waiting up to timeoutMs (-1 forever, 0 not at all).
  bool Get(TWaveMsg& out, int timeoutMs);
  // Takes the next message of kind msg only when it is first in the queue.
  bool TakeIf(UINT msg, TWaveMsg& out);
  size_t Dropped() const { return dropped_.load(std::memory_order_relaxed); }
  // Readable once a message was posted, for a main loop to watch; ClearWake
  // before taking the messages (Get with a wait clears it itself).
  int WakeFd() const { return wakeFd_; }
  void ClearWake();

 private:
  struct Cell;
  Cell* cells_;
  size_t mask_;
  std::atomic<size_t> head_{0};  // producers
  size_t tail_ = 0;              // consumer
  std::atomic<size_t> dropped_{0};
  int wakeFd_ = -1;
  bool havePeek_ = false;
  TWaveMsg peek_;
};

UINT waveOutGetNumDevs();
MMRESULT waveOutGetDevCaps(UINT uDeviceID, WAVEOUTCAPS* caps, UINT cbCaps);
MMRESULT waveOutGetErrorText(MMRESULT err, char* text, UINT cchText);
// dwCallback: a TWaveMessageQueue* with CALLBACK_THREAD, else 0. With
// WAVE_FORMAT_QUERY only checks the format (phwo may be null).
MMRESULT waveOutOpen(HWAVEOUT* phwo, UINT uDeviceID, const WAVEFORMATEX* fmt, DWORD_PTR dwCallback,
                     DWORD_PTR dwInstance, DWORD fdwOpen);
MMRESULT waveOutClose(HWAVEOUT hwo);  // WAVERR_STILLPLAYING while headers are queued
MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, WAVEHDR* hdr, UINT cbHdr);
MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, WAVEHDR* hdr, UINT cbHdr);
MMRESULT waveOutWrite(HWAVEOUT hwo, WAVEHDR* hdr, UINT cbHdr);
MMRESULT waveOutPause(HWAVEOUT hwo);
MMRESULT waveOutRestart(HWAVEOUT hwo);
// Stops at once, hands back every queued header (done) and sets the position to 0.
MMRESULT waveOutReset(HWAVEOUT hwo);
// Bytes (or samples or ms) played since open or the last reset.
MMRESULT waveOutGetPosition(HWAVEOUT hwo, MMTIME* t, UINT cbTime);
MMRESULT waveOutGetID(HWAVEOUT hwo, UINT* id);
// The output level of a device (id, WAVE_MAPPER or an open handle): the low
// word the left channel, the high word the right, 0..0xFFFF each.
// MMSYSERR_NOTSUPPORTED for a device without a volume (no WAVECAPS_VOLUME).
MMRESULT waveOutGetVolume(UINT idOrHandle, DWORD* volume);
MMRESULT waveOutSetVolume(UINT idOrHandle, DWORD volume);

UINT waveInGetNumDevs();
MMRESULT waveInGetDevCaps(UINT uDeviceID, WAVEINCAPS* caps, UINT cbCaps);
MMRESULT waveInGetErrorText(MMRESULT err, char* text, UINT cchText);
MMRESULT waveInOpen(HWAVEIN* phwi, UINT uDeviceID, const WAVEFORMATEX* fmt, DWORD_PTR dwCallback,
                    DWORD_PTR dwInstance, DWORD fdwOpen);
MMRESULT waveInClose(HWAVEIN hwi);  // posts MM_WIM_CLOSE
MMRESULT waveInPrepareHeader(HWAVEIN hwi, WAVEHDR* hdr, UINT cbHdr);
MMRESULT waveInUnprepareHeader(HWAVEIN hwi, WAVEHDR* hdr, UINT cbHdr);
MMRESULT waveInAddBuffer(HWAVEIN hwi, WAVEHDR* hdr, UINT cbHdr);
MMRESULT waveInStart(HWAVEIN hwi);
MMRESULT waveInStop(HWAVEIN hwi);   // hands back a partly filled header
MMRESULT waveInReset(HWAVEIN hwi);  // stops and hands back every header
MMRESULT waveInGetPosition(HWAVEIN hwi, MMTIME* t, UINT cbTime);

// Device index by exact name; -1 when there is none.
int FindWaveOutDevice(const std::string& name);
int FindWaveInDevice(const std::string& name);
// The back end in use ("alsa" or "null") and whether it found any output.
std::string AudioBackendName();
// The output rate the device plays natively (no resampling by the system);
// 0 when it cannot be told.
uint32_t WaveOutNativeRate(UINT uDeviceID, uint32_t wantedRate);
// Forgets the device set; the next call finds it again. Open handles stay.
void AudioRescanDevices();

// Test settings of the null back end (also from VXW_AUDIO_NULL_CLOCK,
// VXW_AUDIO_NULL_RATE and VXW_AUDIO_NULL_FAIL_MS); they apply to later opens.
struct TNullAudioSettings {
  double ClockFactor = 1.0;  // 1.001: the device clock runs 0.1 % fast
  uint32_t FixedRate = 0;    // not 0: other rates are refused (WAVERR_BADFORMAT)
  int32_t FailAfterMs = 0;   // not 0: the device stops handing back headers this long after its first frame
};
void SetNullAudioSettings(const TNullAudioSettings& s);
TNullAudioSettings NullAudioSettings();
// An input's reserve: while it runs with no header queued it keeps capturing
// into a block of this many bytes (set before waveInStart; 0: none) and
// hands that on first once headers come. Beyond it input is lost; the lost
// span comes as silence after the reserve, so later input stays in time.
MMRESULT WaveInSetReserve(HWAVEIN h, uint32_t bytes);
// Bytes of input lost (beyond the reserve) since open.
uint64_t WaveInLostBytes(HWAVEIN h);
// The input's device failed (unplugged); it hands back nothing more until reset.
bool WaveInFailed(HWAVEIN h);
// MicroTime at which the open output played its first frame; 0 when not yet.
int64_t WaveOutFirstFrameTime(HWAVEOUT hwo);
// Waits until the WAV that output 1 of the null back end writes is complete
// on disk for everything played so far.
void FlushNullAudioWav();

}  // namespace vx

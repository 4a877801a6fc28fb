#include "audioengine/asio_queues.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "audio/base/audio_time.h"
#include "audio/dsp/sample_conversion.h"
#include "audioengine/asio_buffers.h"
#include "audioengine/asio_driver.h"
#include "audioengine/wave_devices.h"
#include "audioengine/wave_in_record.h"

namespace vx {

TLevelQueue AsioOutputLevelQueue;

namespace {

struct TInputSlot {
  uint64_t Seq = 0;
  uint32_t LostBefore = 0;  // blocks lost just before this one
};

std::atomic<bool> g_ready{false};
int32_t g_ports = 0;
int32_t g_size = 0;
size_t g_channelBytes = 0;           // one channel of one buffer in the driver's format
std::vector<uint8_t> g_data;         // slot, port, channel
std::vector<TInputSlot> g_slots;
std::atomic<int32_t> g_write{0};     // driver thread
std::atomic<int32_t> g_read{0};      // main thread
uint64_t g_writeSeq = 0;             // driver thread
uint32_t g_lostPending = 0;          // driver thread
std::atomic<uint64_t> g_seqNow{0};   // the sequence number of the next block
std::atomic<uint64_t> g_recordFrom{UINT64_MAX};
std::vector<char> g_convert;         // one port's block, interleaved at IOBits
std::vector<char> g_silence;
// The metered port's passes, as the driver's thread measured them.
TLevelQueue g_passLevels;
bool g_feeding = false;  // main thread: FeedVUFromAsio is running

uint8_t* ChannelBlock(int32_t slot, int32_t port, int channel) {
  return &g_data[((static_cast<size_t>(slot) * static_cast<size_t>(g_ports) + static_cast<size_t>(port - 1)) * 2 +
                  static_cast<size_t>(channel)) *
                 g_channelBytes];
}

// A port's two channels as interleaved device samples at IOBits (16 or 24);
// bytes.
uint32_t Interleave(int32_t slot, int32_t port) {
  const uint8_t* l = ChannelBlock(slot, port, 0);
  const uint8_t* r = ChannelBlock(slot, port, 1);
  char* out = g_convert.data();
  const int32_t t = AsioBufs.AsioSampleType;
  int32_t n = AsioBufs.AsioBufferFrames * AsioBufs.AsioBytesPerSample;
  if (AsioBufs.AsioBytesPerSample == 2) {
    SplitStereoShortToInterleavedStereoShort(l, r, out, n);
    if (IOBits == 24) ShortToTwentyFourBit(out, out, n);
  } else if (AsioBufs.AsioBytesPerSample == 3) {
    SplitStereoTwentyFourBitToInterleaved(l, r, out, n);
    if (IOBits == 16) TwentyFourBitToShort(out, out, n);
  } else {
    SplitStereoFloatToInterleavedStereoFloat(l, r, out, n);  // a plain 32-bit interleave
    if (t == ASIOSTFloat32LSB) {
      if (IOBits == 24) FloatToTwentyFourBit(out, out, n);
      else FloatToShort(out, out, n);
    } else {
      if (IOBits == 24) LongToTwentyFourBit(out, out, n);
      else LongToShort(out, out, n);
    }
  }
  return static_cast<uint32_t>(n);
}

}  // namespace

void CreateAsioQueues(int32_t inputPorts) {
  FreeAsioQueues();
  g_passLevels.Clear();
  if (inputPorts <= 0 || AsioBufs.AsioBufferFrames <= 0) return;
  g_ports = inputPorts;
  g_channelBytes = static_cast<size_t>(AsioBufs.AsioBytesPerSample) * static_cast<size_t>(AsioBufs.AsioBufferFrames);
  // As many slots as the output meters take passes of two buffers in four
  // seconds at the song's rate, at most 400, and two more.
  const int64_t twoBuffersMs = std::max<int64_t>(1, SongSamplesToMs(2 * int64_t{AsioBufs.AsioBufferFrames}));
  const int32_t meterSlots = static_cast<int32_t>(std::min<int64_t>(400, 4000 / twoBuffersMs * AsioMixPasses()));
  g_size = meterSlots + 2;
  g_data.assign(static_cast<size_t>(g_size) * static_cast<size_t>(g_ports) * 2 * g_channelBytes, 0);
  g_slots.assign(static_cast<size_t>(g_size), TInputSlot{});
  g_convert.assign(static_cast<size_t>(AsioBufs.AsioBufferFrames) * 2 * 4, 0);
  g_silence.assign(g_convert.size(), 0);
  g_write = 0;
  g_read = 0;
  g_writeSeq = 0;
  g_lostPending = 0;
  g_seqNow = 0;
  g_recordFrom = UINT64_MAX;
  g_ready.store(true, std::memory_order_release);
}

void FreeAsioQueues() {
  g_ready.store(false, std::memory_order_release);
  g_data.clear();
  g_slots.clear();
  g_size = 0;
  g_ports = 0;
}

int32_t InputRingSize() { return g_size; }

void QueueAsioInputBlock(int32_t port, const void* left, const void* right) {
  if (!g_ready.load(std::memory_order_acquire) || port < 1 || port > g_ports || !left || !right) return;
  const int32_t w = g_write.load(std::memory_order_relaxed);
  if ((w + 1) % g_size == g_read.load(std::memory_order_acquire)) return;  // counted at the commit
  std::memcpy(ChannelBlock(w, port, 0), left, g_channelBytes);
  std::memcpy(ChannelBlock(w, port, 1), right, g_channelBytes);
}

void CommitAsioInputBlocks() {
  if (!g_ready.load(std::memory_order_acquire)) return;
  const int32_t w = g_write.load(std::memory_order_relaxed);
  const int32_t next = (w + 1) % g_size;
  const uint64_t seq = g_writeSeq++;
  g_seqNow.store(g_writeSeq, std::memory_order_release);
  if (next == g_read.load(std::memory_order_acquire)) {
    ++g_lostPending;
    return;
  }
  g_slots[static_cast<size_t>(w)].Seq = seq;
  g_slots[static_cast<size_t>(w)].LostBefore = g_lostPending;
  g_lostPending = 0;
  g_write.store(next, std::memory_order_release);
}

void QueueAsioOutputForVU(const float* mix, int32_t frames) {
  float peak[2] = {0, 0};
  for (int32_t f = 0; f < frames; ++f)
    for (int c = 0; c < 2; ++c) peak[c] = std::max(peak[c], std::fabs(mix[2 * f + c]));
  TLevelEntry e;
  e.PeakLeft = static_cast<int32_t>(std::min(32767.0f, peak[0] * 32768.0f));
  e.PeakRight = static_cast<int32_t>(std::min(32767.0f, peak[1] * 32768.0f));
  e.Bytes = frames * 4;
  g_passLevels.Push(e);
}

// With "ASIO Always On" the driver streams before the take begins: the two
// blocks after the input start are metered but not recorded (they hold
// input from before the song is heard). Otherwise every block from the start on.
void MarkAsioRecordStart() {
  g_recordFrom.store(g_seqNow.load(std::memory_order_acquire) + (AsioAlwaysOn() ? 2 : 0));
}

int32_t AsioMeterBlocksPerFeed() {
  const int32_t rate = GetAsioSampleRate();
  if (rate <= 0 || AsioBufs.AsioBufferFrames <= 0) return 0;
  const auto blockMs = static_cast<int32_t>(
      std::nearbyint(static_cast<double>(AsioBufs.AsioBufferFrames) / rate / std::max(1, AsioMixPasses()) * 1000.0));
  // A pass under a millisecond still gathers at most 50 of them.
  return blockMs > 49 ? 1 : 50 / std::max(1, blockMs);
}

namespace {

// The output meters get at least 50 ms of the metered port at a time: the
// passes' peaks joined, their bytes added up.
void FeedOutputMeters() {
  const int32_t count = AsioMeterBlocksPerFeed();
  if (count <= 0) return;
  while (g_passLevels.Waiting() >= 1) {
    if (g_passLevels.Waiting() < static_cast<size_t>(count)) break;
    TLevelEntry joined, e;
    for (int32_t i = 0; i < count && g_passLevels.Pop(e); ++i) {
      joined.PeakLeft = std::max(joined.PeakLeft, e.PeakLeft);
      joined.PeakRight = std::max(joined.PeakRight, e.PeakRight);
      joined.Bytes += e.Bytes;
    }
    AsioOutputLevelQueue.Push(joined);
    if (g_passLevels.Waiting() <= 1) break;
  }
}

}  // namespace

void FeedVUFromAsio() {
  // Nothing the drain calls opens a box or pumps events; should a nested
  // event loop reach it all the same, the inner call leaves the rings alone.
  if (g_feeding) return;
  g_feeding = true;
  FeedOutputMeters();
  if (!g_ready.load(std::memory_order_acquire)) {
    g_feeding = false;
    return;
  }
  const int32_t ports = g_ports;
  for (;;) {
    const int32_t r = g_read.load(std::memory_order_relaxed);
    if (r == g_write.load(std::memory_order_acquire)) break;
    const TInputSlot& slot = g_slots[static_cast<size_t>(r)];
    const bool record = WaveDev.AudioRecording.load() && slot.Seq >= g_recordFrom.load();
    if (record && slot.LostBefore > 0) {
      const uint32_t bytes = static_cast<uint32_t>(AsioBufs.AsioBufferFrames) * 2 * (IOBits / 8);
      WaveInVars.InputLostBytes.fetch_add(static_cast<uint64_t>(slot.LostBefore) * bytes);
      for (uint32_t k = 0; k < slot.LostBefore; ++k)
        for (int32_t d = 1; d <= ports; ++d) {
          std::memset(g_silence.data(), 0, bytes);
          RecordInputBlock(d, g_silence.data(), bytes);
        }
    }
    // Every input pair reaches the meters' hand-over; the main window's input
    // meter shows the current track's input port, as with the wave devices.
    const int32_t metered = LevelQueueVars.InputMeterPort.load(std::memory_order_relaxed);
    for (int32_t d = 1; d <= ports; ++d) {
      const uint32_t bytes = Interleave(r, d);
      if (d == metered) LevelQueueVars.InputLevelQueue.Push(BlockPeaks(g_convert.data(), bytes, IOBits, 2));
      if (record) RecordInputBlock(d, g_convert.data(), bytes);
    }
    g_read.store((r + 1) % g_size, std::memory_order_release);
  }
  g_feeding = false;
}

void CloseAsioTakeFiles() {
  FeedVUFromAsio();
  g_recordFrom = UINT64_MAX;
  CloseRecordingTakes();
}

void StopAsioWithTakes() {
  CloseAsioTakeFiles();
  StopAsio();
}

}  // namespace vx

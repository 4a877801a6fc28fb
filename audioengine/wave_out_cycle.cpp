/*
 * Fills output blocks and hands them to the wave-out devices, one block per call of
 * FillNextWaveOutBlock. In wave-file mode a block is read from the played file, mixed down to
 * stereo if the file has three or more channels, and written to port 1; otherwise
 * FillNextSongBlock makes the blocks. WriteWaveOutBlock sends large blocks straight to the device
 * and collects small ones in SmallBlockQueue until a group can go out as one buffer per port.
 * StartWaveFilePlayback puts the file's format in place of the song's in shared globals, so a
 * start has to be matched by StopWaveFilePlayback, which puts the saved format back.
 */
#include "audioengine/wave_out_cycle.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "audio/base/audio_module.h"
#include "audio/base/audio_time.h"
#include "audioengine/audio_playback.h"
#include "audioengine/audio_ports.h"
#include "audioengine/audio_thread.h"
#include "audioengine/wave_devices.h"
#include "core/message_catalogue.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "settings/song_settings.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "song/bar_changes.h"
#include "song/song_audio_format.h"

namespace vx {

namespace {

bool FillWaveFileBlock();
constexpr int kSmallSlots = 8;
// Indexed by port - 1 and slot - 1; null marks an empty slot. A block stored here belongs to the
// queue until it is merged or FreeSmallBlockQueue releases it.
WAVEHDR* SmallBlockQueue[kAudioPorts][kSmallSlots] = {};
// Counts from 1 and is shared by all ports, so it moves on only after the last port has stored its
// block.
int SmallBlockSlot = 1;
std::vector<int16_t> g_channelBlock;  // the multichannel file's data of one block

// The song's own format, given back when wave-file mode ends.
struct TSavedFormat {
  int32_t Rate = 44100;
  uint8_t FileBits = 16, IOBits = 16, Channels = 1;
  int32_t BlockBytes = 2048, HalfBlockBytes = 1024;
  // While true, the fields above hold the song's values and a start must not overwrite them with a
  // file's.
  bool Saved = false;
} g_songFormat;

bool g_followRepeats = false;  // the played file follows the song's repeats and loop

// The file's device bytes and the song's mono file bytes of the same time.
int64_t DeviceFrameBytes() { return std::max<int64_t>(1, AudioClock.AudioChannels * (IOBits / 8)); }
// Dividing first drops an incomplete frame. With 16-bit stereo and 2 bytes per mono sample, 4096
// device bytes are 1024 frames, which are 2048 mono bytes.
int64_t DeviceToMonoBytes(int64_t bytes) { return bytes / DeviceFrameBytes() * BytesPerSample(); }
int64_t MonoToDeviceBytes(int64_t bytes) { return bytes / std::max(1, BytesPerSample()) * DeviceFrameBytes(); }

// Repeats or a loop are in force for the played file.
bool WaveFileRepeatsActive() {
  return g_followRepeats && RepeatStillToCome();
}

// The result stays between 1 and kAudioPorts, so loops over ports run at least once and stay
// inside the per-port arrays.
int LastPort() { return WaveDev.WaveFilePlayMode ? 1 : std::clamp(AudioMod.AudioOutputPortCount.load(), 1, kAudioPorts); }

// A device that failed to take a header is closed by the thread that owns it.
void ClosePortAfterFailure(int port) {
  // The exchange takes the handle out in one step, so of two callers only one gets it and closes
  // the device.
  const HWAVEOUT h = WaveDev.WaveOutHandles[static_cast<size_t>(port - 1)].exchange(0);
  if (!h) return;
  if (OnAudioThread()) {
    CloseWaveOutOnMainThread(h);
  } else {
    // waveOutClose refuses while buffers are still queued; the reset returns them first.
    waveOutReset(h);
    waveOutClose(h);
  }
}

// Reads n bytes of the played file; a file shorter than its header said
// gives silence for the rest.
void ReadPlayFile(char* dest, size_t n) {
  std::FILE* f = WaveDev.PlayFile.load();
  size_t got = f ? std::fread(dest, 1, n, f) : 0;
  // 8-bit samples are unsigned with their midpoint at 0x80, so zeros there would be a full
  // negative swing. With no file open, got is 0 and the whole block becomes silence.
  if (got < n) std::memset(dest + got, IOBits == 8 ? 0x80 : 0, n - got);
}

// Moves the file's read position to a device byte of its data.
void SeekPlayFile(int64_t deviceByte) {
  std::FILE* f = WaveDev.PlayFile.load();
  // Positions are kept in device bytes, so a multichannel file needs scaling: device byte 4000 of
  // a six-channel file lies 12000 bytes into its data.
  if (f) std::fseek(f, static_cast<long>(WaveDev.PlayWaveInfo.DataOffset + WaveFileBytesForChannels(deviceByte)), SEEK_SET);
}

// The size is in device bytes for either kind of file. For six channels, 4096 bytes asked for mean
// 12288 bytes read into g_channelBlock and 1024 stereo frames mixed from them.
void ReadFileBlock(char* dest, int64_t stereoBytes) {
  if (WaveDev.WaveFileChannelCount == 0) {
    ReadPlayFile(dest, static_cast<size_t>(stereoBytes));
    return;
  }
  const int64_t fileBytes = WaveFileBytesForChannels(stereoBytes);
  g_channelBlock.resize(static_cast<size_t>(fileBytes / 2 + 1));
  ReadPlayFile(reinterpret_cast<char*>(g_channelBlock.data()), static_cast<size_t>(fileBytes));
  MixWaveFileChannels(static_cast<int32_t>(stereoBytes), g_channelBlock.data(), reinterpret_cast<int16_t*>(dest));
}

bool PrepareAndWrite(int port, WAVEHDR* h, bool uncounted) {
  const HWAVEOUT dev = WaveDev.WaveOutHandles[static_cast<size_t>(port - 1)].load();
  // Only large blocks are prepared here. Small ones are copied into a merged buffer later, and
  // that buffer is the one prepared.
  if (WaveDev.MMEHalfBlockBytes >= 4096 && waveOutPrepareHeader(dev, h, kWaveHeaderSize) != MMSYSERR_NOERROR) {
    FreeWaveBlock(h);
    ClosePortAfterFailure(port);
    ShowAudioThreadError(PS(1005));
    return false;
  }
  if (WriteWaveOutBlock(port, dev, h, uncounted) != MMSYSERR_NOERROR) {
    // A small block already belongs to SmallBlockQueue, or was freed when it was merged, so
    // freeing it here would free it twice.
    if (WaveDev.MMEHalfBlockBytes >= 4096) FreeWaveBlock(h);
    ShowAudioThreadError(PS(1006));
  }
  return true;
}

}  // namespace

bool PrepareAndWriteWaveOutBlock(int port, WAVEHDR* header, bool uncounted) { return PrepareAndWrite(port, header, uncounted); }

// Converts stereo device bytes to bytes of the multichannel file at the same sample width: 4096
// with six channels gives 4096 / 2 * 6 = 12288. A channel count of 0 means the file is played as
// it is.
int64_t WaveFileBytesForChannels(int64_t bytes) {
  if (WaveDev.WaveFileChannelCount == 0) return bytes;
  return std::llround(static_cast<double>(bytes) / 2 * WaveDev.WaveFileChannelCount);
}

// File channel i is mixed with the volume, pan and play state of song track i. The gains are
// worked out once per call, so a mixer change is heard from the next block on. Both sides must be
// 16-bit; a stereo frame is the 4 bytes the frame count is based on.
void MixWaveFileChannels(int32_t bytes, const int16_t* source, int16_t* dest) {
  const int n = WaveDev.WaveFileChannelCount;
  const int32_t frames = static_cast<int32_t>(std::lround(bytes / 4.0));
  std::vector<double> left(static_cast<size_t>(n)), right(static_cast<size_t>(n));
  for (int i = 1; i <= n; ++i) {
    double g = 0;
    const bool soloOut = Song.Switches && Song.Switches->SoloMode.load() && Song.TrackVars && Song.TrackVars->CurrentTrack != i;
    // The gain stays 0 for channels above 96, for tracks whose play state is not 2, and for all
    // but the current track in solo mode. The volume is squared: 127 gives 1.0, 64 gives about
    // 0.25.
    if (i <= 96 && Song.TrackVars && Song.TrackVars->PlayState[i] == 2 && !soloOut) g = std::pow(Song.MixerTable.Volume[i] / 127.0, 2);
    double l = g, r = g;
    // 64 is the centre and leaves both sides at full gain. Pan 96 lowers the left to (31 / 63)
    // squared, about 0.24; pan 1 silences the right. Raising 0 to 1 matters because pan - 1 would
    // be negative and its square would let some sound through again.
    const int pan = i <= 96 ? std::max<int>(1, Song.MixerTable.Pan[i]) : 64;
    if (pan > 64) l *= std::pow(std::min(63, 127 - pan) / 63.0, 2);
    if (pan < 64) r *= std::pow(std::min(63, pan - 1) / 63.0, 2);
    left[static_cast<size_t>(i - 1)] = l;
    right[static_cast<size_t>(i - 1)] = r;
  }
  for (int32_t f = 0; f < frames; ++f) {
    int32_t l = 0, r = 0;
    for (int c = 0; c < n; ++c) {
      const int16_t s = source[static_cast<size_t>(f) * n + c];
      l += static_cast<int32_t>(std::lround(s * left[static_cast<size_t>(c)]));
      r += static_cast<int32_t>(std::lround(s * right[static_cast<size_t>(c)]));
    }
    // Channels are summed in 32 bits and limited only here, so loud channels clip instead of
    // wrapping: 30000 + 10000 becomes 32767.
    dest[2 * f] = static_cast<int16_t>(std::clamp(l, -32768, 32767));
    dest[2 * f + 1] = static_cast<int16_t>(std::clamp(r, -32768, 32767));
  }
}

// Packs one channel of an interleaved stereo block to the front of the same buffer and returns the
// new length. 4096 bytes of 16-bit stereo hold 1024 frames and give 2048 bytes; what lies behind
// them is stale. An incomplete frame at the end is dropped.
uint32_t ThrowAwayUnusedChannel(char* Block, uint32_t Bytes) {
  const uint32_t sampleBytes = static_cast<uint32_t>(std::max(IOBits / 8, 1));
  const uint32_t frames = Bytes / (2 * sampleBytes);
  const uint32_t from = Ini.MonoInputChannel == 0 ? 0 : 1;
  // Each sample moves to a place at or before its own: in place is safe.
  for (uint32_t f = 0; f < frames; ++f)
    std::memmove(Block + f * sampleBytes, Block + (2 * f + from) * sampleBytes, sampleBytes);
  return frames * sampleBytes;
}

// Does its work once per pending file and returns true at once when none is pending. If the header
// can't be read, the song's format is still untouched and the file stays pending.
bool AdoptWaveFileFormat() {
  if (!WaveDev.WaveFilePending) return true;
  WaveFileInfoRec info{};
  if (!ReadWaveFileInfo(WaveDev.WaveFileToPlay, info)) return false;
  WaveDev.PlayWaveInfo = info;
  WaveDev.WaveFilePending = false;
  SongSampleRate = info.SampleRate;
  uint8_t channels = info.Channels;
  if (channels >= 3) {
    WaveDev.WaveFileChannelCount = channels;
    channels = 2;
    // From here on the size counts stereo device bytes: 12,000,000 bytes of six channels become
    // 4,000,000. The Channels field keeps the file's own count.
    WaveDev.PlayWaveInfo.DataSize = static_cast<int32_t>(std::lround(static_cast<double>(info.DataSize) / info.Channels * 2));
  } else {
    WaveDev.WaveFileChannelCount = 0;
  }
  SetAudioStreamFormat(info.Bits, channels);
  WaveDataSize = WaveDev.PlayWaveInfo.DataSize;
  AudioClock.StreamFileBlockAlign = static_cast<uint16_t>(SongFileBits / 8 * AudioClock.AudioChannels);
  SampleAlignBytes = static_cast<uint16_t>(SongFileBits / 8);
  MonoFileBytesPerSecond = SongFileBits / 8 * SongSampleRate;
  if (Song.TimeVars) Song.TimeVars->AudioEndTick = MsToTicks(StreamFileBytesToMs(WaveDev.PlayWaveInfo.DataSize), false);
  return true;
}

int32_t WaveFileSampleRate(const std::string& fileName) {
  WaveFileInfoRec info{};
  return ReadWaveFileInfo(fileName, info) ? info.SampleRate : 0;
}

// The counter is raised for as long as a fill runs. A return added between the two steps would
// leave it raised for good.
bool FillNextWaveOutBlock() {
  ++WaveDev.FillsInProgress;
  const bool ok = WaveDev.WaveFilePlayMode ? FillWaveFileBlock() : FillNextSongBlock();
  --WaveDev.FillsInProgress;
  return ok;
}

namespace {

// One block of the wave file on port 1. With repeats or a loop in force a
// block that crosses a section's end takes its rest from the section's start.
bool FillWaveFileBlock() {
  const int64_t align = std::max<int64_t>(1, AudioClock.StreamIOBlockAlign);
  // Rounds to whole frames, at least one: with 6-byte frames 4096 becomes 683 * 6 = 4098.
  int64_t size = std::max<int64_t>(align, std::llround(static_cast<double>(WaveDev.MMEHalfBlockBytes) / align) * align);
  const bool repeats = WaveFileRepeatsActive();
  // Without repeats the last block is cut to what is left of the file. With repeats it keeps its
  // full size, because the rest can come from the section's start.
  if (!repeats) size = std::min(size, WaveDataSize - WaveDev.StartDeviceByte);
  size = size / align * align;
  if (size <= 0) {
    // Reaching the end is not a failure: zero bytes remaining marks it, and the result stays true.
    WaveDev.PlayBytesRemaining.store(0);
    return true;
  }
  WAVEHDR* h = NewWaveBlock(static_cast<uint32_t>(size));
  if (!h) {
    ShowAudioThreadError(PS(1003));
    return false;
  }
  int64_t jumpAt = -1;  // device bytes of the block before the jump
  if (repeats) {
    // The repeat code counts in the song's mono file bytes, so position and size go in converted
    // and the split comes back converted: 1000 mono bytes at 16 bits are 500 frames, or 2000 bytes
    // of a stereo block. A split of 0 is valid and jumps before anything is read.
    const int32_t split = RepeatSplitOffsetAt(DeviceToMonoBytes(WaveDev.StartDeviceByte), static_cast<int32_t>(DeviceToMonoBytes(size)));
    if (split >= 0) jumpAt = MonoToDeviceBytes(split);
  }
  if (jumpAt < 0) {
    ReadFileBlock(h->lpData, size);
    WaveDev.StartDeviceByte += size;
  } else {
    ReadFileBlock(h->lpData, jumpAt);
    ++AudioPlay.RepeatPassCountMME;
    const int32_t startTick = GetRepeatStartTick(AudioPlay.PlaybackRepeats, AudioPlay.RepeatStartTickMME);
    const int64_t sectionByte = MonoToDeviceBytes(RepeatStartFileBytes(startTick));
    SeekPlayFile(sectionByte);
    ReadFileBlock(h->lpData + jumpAt, size - jumpAt);
    // The next block continues after the part already read from the section. With a section at
    // 80000, a size of 4096 and a jump at 2000, that is 82096.
    WaveDev.StartDeviceByte = sectionByte + size - jumpAt;
  }
  WaveDev.PlayBytesRemaining.store(WaveDataSize - WaveDev.StartDeviceByte);
  h->dwUser = 1;
  h->dwLoops = 0;
  // In a disk test the file is read and the position advances, but nothing reaches the device.
  if (WaveDev.DiskTestRunning) {
    FreeWaveBlock(h);
    return true;
  }
  return PrepareAndWrite(1, h, false);
}

}  // namespace

// For small blocks the caller must go through the ports in order and finish with the last one,
// since that call decides on merging and moves the slot. OutputBuffersPending counts buffers given
// to the device, not blocks, so a merged group adds one; uncounted buffers add none.
MMRESULT WriteWaveOutBlock(int port, HWAVEOUT device, WAVEHDR* header, bool uncounted) {
  auto& pending = WaveDev.OutputBuffersPending[static_cast<size_t>(port - 1)];
  if (WaveDev.MMEHalfBlockBytes >= 4096) {
    const MMRESULT r = waveOutWrite(device, header, kWaveHeaderSize);
    if (r == MMSYSERR_NOERROR && !uncounted) ++pending;
    return r;
  }
  SmallBlockQueue[port - 1][SmallBlockSlot - 1] = header;
  const int last = LastPort();
  if (port != last) return MMSYSERR_NOERROR;
  MMRESULT result = MMSYSERR_NOERROR;
  // Eight blocks of 1024 bytes go out as one buffer of 8192. When no bytes remain, a partly filled
  // group is sent too, or the end of the sound would stay in the queue.
  if (SmallBlockSlot == kSmallSlots || WaveDev.PlayBytesRemaining.load() == 0) {
    for (int q = 1; q <= last; ++q) {
      uint32_t sum = 0;
      for (WAVEHDR* b : SmallBlockQueue[q - 1])
        if (b) sum += b->dwBufferLength;
      if (sum == 0) continue;
      WAVEHDR* merged = NewWaveBlock(sum);
      if (!merged) {
        ShowAudioThreadError(PS(1003));
        break;
      }
      uint32_t at = 0;
      for (WAVEHDR*& b : SmallBlockQueue[q - 1]) {
        if (!b) continue;
        std::memcpy(merged->lpData + at, b->lpData, b->dwBufferLength);
        at += b->dwBufferLength;
        FreeWaveBlock(b);
        b = nullptr;
      }
      merged->dwUser = static_cast<DWORD_PTR>(q);
      const HWAVEOUT dev = WaveDev.WaveOutHandles[static_cast<size_t>(q - 1)].load();
      if (waveOutPrepareHeader(dev, merged, kWaveHeaderSize) != MMSYSERR_NOERROR) {
        FreeWaveBlock(merged);
        ClosePortAfterFailure(q);
        ShowAudioThreadError(PS(1005));
        break;
      }
      const MMRESULT r = waveOutWrite(dev, merged, kWaveHeaderSize);
      if (r != MMSYSERR_NOERROR) {
        FreeWaveBlock(merged);
        ShowAudioThreadError(PS(1006));
        result = r;
        continue;
      }
      if (!uncounted) ++WaveDev.OutputBuffersPending[static_cast<size_t>(q - 1)];
    }
  }
  // Runs from 1 to 8 and wraps: 8 % 8 + 1 is 1.
  SmallBlockSlot = SmallBlockSlot % kSmallSlots + 1;
  return result;
}

// Gives each port in use one block of silence. The blocks are written as uncounted, so they don't
// appear in OutputBuffersPending.
void QueueSilentBlocks() {
  const int last = LastPort();
  for (int port = 1; port <= last; ++port) {
    WAVEHDR* h = NewWaveBlock(static_cast<uint32_t>(AudioMod.MMEBlockBytes));
    if (!h) {
      ShowAudioThreadError(PS(1003));
      return;
    }
    if (IOBits == 8) std::memset(h->lpData, 0x80, h->dwBufferLength);
    h->dwUser = static_cast<DWORD_PTR>(port);
    const HWAVEOUT dev = WaveDev.WaveOutHandles[static_cast<size_t>(port - 1)].load();
    if (WaveDev.MMEHalfBlockBytes >= 4096) waveOutPrepareHeader(dev, h, kWaveHeaderSize);
    if (WriteWaveOutBlock(port, dev, h, true) != MMSYSERR_NOERROR && WaveDev.MMEHalfBlockBytes >= 4096) FreeWaveBlock(h);
  }
}

void FreeSmallBlockQueue() {
  for (auto& port : SmallBlockQueue)
    for (WAVEHDR*& b : port) {
      // This also runs for empty slots, so FreeWaveBlock has to accept null.
      FreeWaveBlock(b);
      b = nullptr;
    }
  SmallBlockSlot = 1;
}

// Failures after the format is saved go through StopWaveFilePlayback, so the song's format returns
// even from a half-finished start.
bool StartWaveFilePlayback(const std::string& fileName, int64_t startByte, bool followSongRepeats) {
  // A running file must be stopped before the format is saved below: the stop restores the song's
  // values, and those are the ones to keep.
  if (WaveDev.AudioOutputActive.load() || WaveDev.WaveOutHandles[0].load()) StopWaveFilePlayback();
  ClosePendingWaveOuts();  // a drained device whose close has not run yet
  if (!g_songFormat.Saved) {
    g_songFormat = {SongSampleRate, SongFileBits, IOBits, AudioClock.AudioChannels, AudioMod.MMEBlockBytes, WaveDev.MMEHalfBlockBytes, true};
  }
  WaveDev.StoppingAudio.store(0);
  WaveDev.WaveFileToPlay = fileName;
  WaveDev.WaveFilePending = true;
  WaveDev.WaveFilePlayMode = true;
  // The channel mixer works on 16-bit samples only, so multichannel files of another width are
  // turned down.
  if (!AdoptWaveFileFormat() || (WaveDev.WaveFileChannelCount > 0 && IOBits != 16)) {
    StopWaveFilePlayback();
    return false;
  }
  AudioMod.MMEBlockBytes = 8192;
  // 4096 is the limit from which WriteWaveOutBlock writes directly, so file playback doesn't use
  // SmallBlockQueue.
  WaveDev.MMEHalfBlockBytes = 4096;
  const int64_t frame = std::max<int64_t>(1, int64_t(WaveDev.PlayWaveInfo.Channels) * ((WaveDev.PlayWaveInfo.Bits + 7) / 8));
  // Rounds down to a whole frame, since starting inside one would mix up bytes of neighbouring
  // samples: with 16-bit stereo 10003 becomes 10000.
  startByte = std::clamp<int64_t>(startByte, 0, WaveDataSize) / frame * frame;
  WaveDev.PlayFile.store(std::fopen(fileName.c_str(), "rb"));
  if (!WaveDev.PlayFile.load() || std::fseek(WaveDev.PlayFile.load(), WaveDev.PlayWaveInfo.DataOffset + startByte, SEEK_SET) != 0) {
    ShowAudioThreadError(PS(989) + " " + fileName);
    StopWaveFilePlayback();
    return false;
  }
  WAVEFORMATEX fmt = MakePcmFormat(AudioClock.AudioChannels, static_cast<uint32_t>(SongSampleRate), IOBits);
  if (WaveDev.PlayWaveInfo.FormatTag == WAVE_FORMAT_IEEE_FLOAT) fmt.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
  HWAVEOUT h = 0;
  const MMRESULT r = waveOutOpen(&h, AudioOutputDeviceId(1), &fmt, AudioCallbackTarget(), 0, AudioCallbackFlags());
  if (r != MMSYSERR_NOERROR) {
    ShowWaveOutError(r);
    StopWaveFilePlayback();
    return false;
  }
  WaveDev.WaveOutHandles[0].store(h);
  for (auto& p : WaveDev.OutputBuffersPending) p.store(0);
  WaveDev.StartDeviceByte = startByte;  // the file's data is read from here on
  g_followRepeats = followSongRepeats;
  if (followSongRepeats) {
    // The song's own loop (its settings); the transport's last run says nothing here.
    constexpr uint32_t kSongLoopStartTick = 6424, kSongLoopEndTick = 6428, kSongLoopMode = 6436;
    const bool songLoop = SongSettings.GetByte(kSongLoopMode) != 0 &&
                          SongSettings.GetInt32(kSongLoopEndTick) > SongSettings.GetInt32(kSongLoopStartTick);
    AudioPlay.PlayRun = {1.0, 0, songLoop};
    PrepareRepeats(MsToTicks(DeviceBytesToMs(startByte), false));
  } else {
    // g_followRepeats is false here, so FillWaveFileBlock won't jump; the largest tick value also
    // leaves no later tick for a repeat.
    PrepareRepeats(std::numeric_limits<int32_t>::max());
  }
  WaveDev.StreamStartMs = -1;
  WaveDev.PlayBytesRemaining.store(WaveDataSize - startByte);
  WaveDev.AudioOutputActive.store(true);
  // Blocks kept queued: the output buffer setting's worth, at least two.
  const int bufferMs = MainOptions.GetWord(MainOpt::AudioOutputBufferMs) > 0 ? MainOptions.GetWord(MainOpt::AudioOutputBufferMs) : 500;
  const double inputBufferBytes = IOBits == 16 ? 2.0 * AudioMod.MMEBlockBytes : std::round(2.0 * AudioMod.MMEBlockBytes * IOBits / 16);
  // For 500 ms of 16-bit stereo at 44100 Hz: 88200 bytes / 16384 = 5.38, so 5. The loop below
  // counts from 0 up to and including this number and so queues up to six blocks, fewer if the
  // file ends first.
  int prime = static_cast<int>(std::lround(bufferMs / 1000.0 * AudioClock.AudioChannels * (IOBits / 8) * SongSampleRate / inputBufferBytes));
  if (WaveDev.WaveFileChannelCount > 0) prime *= 2;
  WaveDev.PrimeBufferCount = static_cast<uint16_t>(std::max(2, prime));
  // Paused while the first blocks go in, so no completion refills meanwhile.
  waveOutPause(h);
  // A block that could not be made (its message is shown) ends the start:
  // nothing would ever refill or close the device.
  for (int i = 0; i <= WaveDev.PrimeBufferCount && WaveDev.PlayBytesRemaining.load() > 0; ++i)
    if (!FillNextWaveOutBlock()) {
      StopWaveFilePlayback();
      return false;
    }
  waveOutRestart(h);
  return true;
}

// Also serves starts that failed early. The output is stopped while the mode and format are still
// the file's, and only then are the song's values put back. A second call finds Saved false and
// leaves the format alone.
void StopWaveFilePlayback() {
  StopAudioOutput();
  g_followRepeats = false;
  WaveDev.WaveFilePlayMode = false;
  WaveDev.WaveFilePending = false;
  WaveDev.WaveFileChannelCount = 0;
  if (g_songFormat.Saved) {
    SetSongAudioFormat(g_songFormat.Rate, g_songFormat.FileBits);
    SetAudioStreamFormat(g_songFormat.IOBits, g_songFormat.Channels);
    AudioMod.MMEBlockBytes = g_songFormat.BlockBytes;
    WaveDev.MMEHalfBlockBytes = g_songFormat.HalfBlockBytes;
    g_songFormat.Saved = false;
  }
}

}  // namespace vx

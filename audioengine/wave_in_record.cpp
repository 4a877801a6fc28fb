/*
 * Opens the input devices, queues buffers on them and turns each filled buffer into meter peaks, a
 * take-file write and, for port 1 under the internal clock, a new song position. StartWaveIn opens
 * and queues, StartAudioInput sets the devices running, WaveInData handles every returned buffer
 * and hands it back, and StopWaveIn drains the buffers before it closes devices and takes. ASIO
 * shares the formats, take files and block writing but has no wave-in handles or buffers here. The
 * threads meet in atomics: the stop flag decides whether a buffer is requeued, and the pending
 * counts tell the stop when the buffers are back. A failed write is posted to the main side, which
 * ends the recording.
 */
#include "audioengine/wave_in_record.h"

#include "audioengine/audio_ports.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "audio/base/audio_messages.h"
#include "audio/base/audio_module.h"
#include "audio/base/audio_time.h"
#include "audio/base/wave_file.h"
#include "audio/dsp/sample_conversion.h"
#include "audioengine/asio_buffers.h"
#include "audioengine/asio_driver.h"
#include "audioengine/asio_queues.h"
#include "audioengine/audio_thread.h"
#include "audioengine/format_codes.h"
#include "audioengine/level_queue.h"
#include "audioengine/wave_devices.h"
#include "audioengine/wave_out_cycle.h"
#include "core/error_box_hook.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "engine/vxseq32.h"
#include "platform/messages.h"
#include "settings/config_file.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "settings/transport_state.h"
#include "song/shared_globals.h"
#include "song/song_audio_format.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TWaveInVars WaveInVars;
std::array<TTakeFile, 16> TakeFiles;
VX_CONSTINIT TLevelQueueVars LevelQueueVars;

// The upper limit is applied first and the floor of 1 last, so the result is a usable port number
// even with no port open: port 5 with 2 open gives 2, port 5 with 0 open gives 1.
int32_t MeterPortFor(int32_t trackPort, int32_t openPorts) {
  return std::max<int32_t>(1, std::min(trackPort, openPorts));
}

namespace {

constexpr uint32_t kRecordingFailed = WM_USER + 1;

// The gate for handing buffers to the devices. StartWaveIn lowers it before the first buffer is
// queued; StopWaveIn raises it before the devices are stopped, so that returned buffers stay out
// and the pending counts can reach zero.
std::atomic<bool> g_inputStopped{true};
int32_t g_mode = -1;            // 0 record, 1 monitor, -1 closed
// Channels of the take file, which can be 1 while the stream itself has 2; RecordInputBlock then
// drops one channel.
std::atomic<int32_t> g_takeChannels{1};
// The port count taken at the start. The stop and the timer use it, not the setting, so they walk
// the ports that were opened even if the setting has changed since.
std::atomic<int32_t> g_ports{0};
// Input buffers per port (header and data), made at the start, freed at the stop.
struct TInputBuffer {
  WAVEHDR Header;
  std::vector<char> Data;
};
// Index is port - 1. Each buffer is held by pointer because the device keeps the header's address
// and WaveInData finds the buffer by that address; neither may move when the list grows.
std::array<std::vector<std::unique_ptr<TInputBuffer>>, 16> g_buffers;
std::vector<char> g_widened;  // the 24-bit widening of one block
std::atomic<bool> g_writeFailed{false};
// Limits a recording to one failure report, whether it comes from a failed write or from the
// timer. StartWaveIn clears it for the next recording.
std::atomic<bool> g_failurePosted{false};
// The input's time line against the song's after the engine's jumps back
// (set before the input starts, then used by the thread taking its blocks).
bool g_inputJumpSeen = false;
// Added to the input's song time after a jump back. It is measured from the unshifted time at each
// jump, so a later jump replaces the value and does not add to it.
int64_t g_inputJumpShiftMs = 0;
// How far the input's position may lag the clock's before a take's song
// position is set back to it.
constexpr int64_t kInputStepBackMs = 25;
HWND g_mainSide = NullWindow;

bool Asio() { return DriverIsAsio(); }

// The type of the track being recorded, or 0 without track data or with a track number outside
// 1..kSongTrackCount, so callers can compare the result without checks of their own.
int32_t RecordTrackType() {
  if (!Song.TrackVars) return 0;
  const int32_t rt = Song.TrackVars->RecordTrack;
  return rt >= 1 && rt <= kSongTrackCount ? Song.TrackVars->TrackType[rt] : 0;
}

// Receives the posted failure, so the stop and the error box run here and not inside the block
// handling that met the failed write. The path of the first failed open take is added to the text;
// it must be read before the stop closes the files.
LRESULT MainSide(uint32_t msg, WPARAM, LPARAM) {
  if (msg == kRecordingFailed) {
    std::string why = PS(1162);
    for (const TTakeFile& f : TakeFiles)
      if (f.IsOpen() && f.Failed()) {
        why += "\n\n" + f.Path();
        break;
      }
    EndRecordingAfterFailure(why);
  }
  return 0;
}

// The exchange lets one caller through, however many blocks fail afterwards. If there is no target
// yet or the post is refused, the flag is dropped again so that the next failed block makes
// another attempt.
void PostFailure() {
  if (g_failurePosted.exchange(true)) return;
  if (g_mainSide == NullWindow || !PostMessage(g_mainSide, kRecordingFailed, 0, 0)) g_failurePosted = false;
}

// The device-in-use code gets its own advice text, other codes the device layer's wording. The
// code is appended last, then the whole is cut to 399 characters.
void ShowWaveInError(MMRESULT code) {
  std::string text;
  if (code == MMSYSERR_ALLOCATED) {
    text = PS(1230) + "\r\r" + PS(1264) + "\r\r" + PS(1265);
  } else {
    char buf[129] = {};
    waveInGetErrorText(code, buf, sizeof buf);
    text = buf;
  }
  text += "\r\r(" + PS(1228) + std::to_string(code) + ")";
  if (text.size() > 399) text.resize(399);
  ShowErrorBox(text, PS(1004));
}

// Destroys headers and data together, so the device must be closed and the port's pending count
// down to zero first.
void FreeInputBuffers(int port) { g_buffers[static_cast<size_t>(port - 1)].clear(); }

// False means the device does not hold the buffer, and the caller has to keep the pending count in
// step: StartWaveIn counts a buffer after success, WaveInData takes one off after failure.
bool AddInputBuffer(int port, TInputBuffer& b) {
  if (g_inputStopped.load(std::memory_order_acquire)) return false;
  const HWAVEIN h = WaveInVars.WaveInHandles[static_cast<size_t>(port - 1)].load();
  b.Header.dwBytesRecorded = 0;
  if (waveInAddBuffer(h, &b.Header, kWaveHeaderSize) != MMSYSERR_NOERROR) {
    ShowAudioThreadError(PS(1145));
    return false;
  }
  return true;
}

// Closes every take file: sizes fixed, the take kept. A silent take of an
// "always record audio" pass on a MIDI track becomes the backup take.
void CloseTakeFiles(bool wasRecording) {
  bool any = false;
  for (TTakeFile& f : TakeFiles)
    if (f.IsOpen()) {
      f.Close();
      any = true;
    }
  // With no file open the earlier result stands. A StopWaveIn that follows CloseRecordingTakes
  // therefore does not overwrite TakeRecorded with false.
  if (!any) return;
  WaveInVars.TakeRecorded = wasRecording;
  if (WaveInVars.TakeRecorded && RecordTrackType() == 1 && MainOptions.GetBool(MainOpt::AlwaysRecordAudio) &&
      !WaveInVars.InputSignalSeen.load()) {
    WaveInVars.TakeRecorded = false;
    std::error_code ec;
    // Tries all sixteen names, whichever ports were open. The previous backup goes first to make
    // room for the rename, and the error-code overloads keep a file that cannot be moved from
    // throwing out of the stop.
    for (int n = 1; n <= 16; ++n) {
      const std::string take = TakeFilePath("VXATMP", n);
      if (!std::filesystem::exists(take, ec)) continue;
      std::filesystem::remove(TakeFilePath("VXABAK", n), ec);
      std::filesystem::rename(take, TakeFilePath("VXABAK", n), ec);
    }
  }
  if (WaveInVars.TakeRecorded) WaveInVars.AudioTakePending = true;
}

// Fetching and clearing the count in one step reports a loss once. The bytes are in the device's
// layout, hence the stream's channels and width: at 48,000 Hz, stereo, 16-bit, a second is 192,000
// bytes, so 96,000 lost bytes are 500 ms.
void ReportLostInput() {
  const uint64_t lost = WaveInVars.InputLostBytes.exchange(0);
  if (lost == 0) return;
  const double bytesPerSecond = static_cast<double>(AudioClock.AudioChannels) * (IOBits / 8) *
                                (Asio() ? GetAsioSampleRate() : SongSampleRate);
  const int64_t ms = bytesPerSecond > 0 ? std::llround(lost * 1000.0 / bytesPerSecond) : 0;
  ShowAudioErrorBox("The computer could not keep up with the audio input: " + std::to_string(ms) +
                    " ms of the recording were lost and are silent in the take (later audio stays in time).");
}

}  // namespace

// The base size counts for 16-bit samples and grows with the width: a base of 4,096 gives 8,192
// bytes at 16 bits and 12,288 at 24.
int32_t InputBufferBytes() {
  const int32_t base = Asio() && AsioBufs.AsioBufferFrames > 0 ? AsioBufs.AsioBufferFrames : AudioMod.MMEBlockBytes;
  return IOBits == 16 ? 2 * base : static_cast<int32_t>(std::lround(2.0 * base * IOBits / 16));
}

int32_t TakeChannels() { return g_takeChannels.load(); }

// Port 1's handle stands for all ports; StopWaveIn makes the same test before it drains and closes
// devices.
bool WaveInDevicesOpen() { return WaveInVars.WaveInHandles[0].load() != 0; }
bool WaveInDeviceExists() { return Asio() ? AsioDrv.AsioDriver != nullptr : waveInGetNumDevs() > 0; }
bool WaveInMonitorWanted() { return !Asio() || AsioAlwaysOn(); }
bool AsioInputActive() { return AsioDrv.AsioDriver && AsioBufs.AsioInputsOn && AsioDrv.AsioRunning.load(); }

// Prepares the input without letting it run: mode 0 also creates the take files, and the MME
// devices get their buffers but are not started. StartAudioInput must follow. False comes after a
// message has been shown.
bool StartWaveIn(int32_t mode) {
  if (!AudioThread && !MainThreadCompletions()) CreateAudioThread();
  AudioClock.AudioChannels = AudioMod.AudioChannelsSetting;
  // The device may run at 16 bits while the song's files hold 24. The take is created with
  // SongFileBits all the same, and RecordInputBlock widens each block to match.
  IOBits = (MMEForce16Bit() && SongFileBits > 16) ? 16 : SongFileBits;
  SetAudioStreamFormat(IOBits, AudioClock.AudioChannels);
  const bool asio = Asio();
  if (!asio && waveInGetNumDevs() == 0) {
    ShowFlashMessage(10000, PS(5286));
    return false;
  }
  if (asio && !AsioDrv.AsioDriver) {
    ShowFlashMessage(7000, PS(2599) + "\n\r" + PS(5283));
    return false;
  }
  // A take is stereo when the setting asks for it, or when recording (mode 0) onto a track of type
  // 3; otherwise it is mono.
  const int32_t channels = (Ini.StereoRecording != 0 || (mode == 0 && RecordTrackType() == 3)) ? 2 : 1;
  g_takeChannels = channels;
  const int32_t rate = asio ? GetAsioSampleRate() : SongSampleRate;
  // ASIO may run with no input port, while MME needs at least one device to open.
  const int32_t ports = std::clamp<int32_t>(AudioMod.AudioInputPortCount.load(), asio ? 0 : 1, 16);
  // Each port's device is asked for the take's layout in the preferred
  // record, then the other (the extensible one says 40 extra bytes); the one
  // it takes is the one it is opened with.
  std::array<bool, 16> extensible{};
  if (!asio) {
    const WAVEFORMATEX plain = MakePcmFormat(static_cast<uint16_t>(channels), static_cast<uint32_t>(rate), IOBits);
    const WAVEFORMATEX ext = ExtensibleFormatOf(plain, 40);
    for (int p = 1; p <= ports; ++p) {
      const UINT id = AudioInputDeviceId(p);
      const bool extFirst = UseExtensibleFirst();
      // The query flag asks whether the device accepts the format without opening it, so no handle
      // comes back and nothing has to be closed.
      auto takes = [id](const WAVEFORMATEX& f) { return waveInOpen(nullptr, id, &f, 0, 0, WAVE_FORMAT_QUERY) == MMSYSERR_NOERROR; };
      if (takes(extFirst ? ext : plain)) extensible[static_cast<size_t>(p - 1)] = extFirst;
      else if (takes(extFirst ? plain : ext)) extensible[static_cast<size_t>(p - 1)] = !extFirst;
      else {
        ShowErrorBox(PS(1151), PS(28));
        return false;
      }
    }
  }
  const WAVEFORMATEX devicePlain = MakePcmFormat(AudioClock.AudioChannels, static_cast<uint32_t>(rate), IOBits);
  const WAVEFORMATEX deviceExt = ExtensibleFormatOf(devicePlain, 40);
  WaveInVars.InputSignalSeen = false;
  WaveInVars.InputLostBytes = 0;
  g_writeFailed = false;
  g_failurePosted = false;
  g_mode = mode;
  g_ports = ports;
  const int32_t bufferBytes = InputBufferBytes();
  // Sized here for the largest block so that the recording path does not allocate. Widening from
  // 16 to 24 bits turns two bytes into three: a block of 8,192 bytes needs 12,288, and 16 spare
  // bytes are added.
  g_widened.assign(static_cast<size_t>(std::max(bufferBytes, 4 * std::max(AsioBufs.AsioBufferFrames, 1) * 2)) * 3 / 2 + 16, 0);
  for (int p = 1; p <= ports; ++p) {
    if (mode == 0) {
      const std::string path = TakeFilePath("VXATMP", p);
      if (!TakeFiles[static_cast<size_t>(p - 1)].Create(path, static_cast<uint16_t>(channels), static_cast<uint32_t>(rate),
                                                        SongFileBits, static_cast<uint32_t>(AudioBytesPerSecond() / 2))) {
        ShowErrorBox(PS(1146) + "\n\n" + path, PS(28));
        return false;
      }
    }
    if (asio) continue;
    const UINT id = AudioInputDeviceId(p);
    HWAVEIN h = 0;
    const WAVEFORMATEX& deviceFormat = extensible[static_cast<size_t>(p - 1)] ? deviceExt : devicePlain;
    const MMRESULT r = waveInOpen(&h, id, &deviceFormat, AudioCallbackTarget(), 0, AudioCallbackFlags());
    if (r != MMSYSERR_NOERROR) {
      if (r == WAVERR_BADFORMAT) ShowErrorBox(PS(1151), PS(28));
      else ShowWaveInError(r);
      if (mode == 0) TakeFiles[static_cast<size_t>(p - 1)].Close();
      return false;
    }
    WaveInVars.WaveInHandles[static_cast<size_t>(p - 1)].store(h);
  }
  // Has to come before the buffers are queued below, since AddInputBuffer refuses them while the
  // flag is set.
  g_inputStopped = false;
  AudioMod.InputStopped = 0;
  for (auto& n : WaveInVars.InputBuffersPending) n.store(0);
  WaveInVars.InputBufferCount = 0;
  if (asio) return true;

  const int seconds = std::clamp<int>(MainOptions.GetByte(MainOpt::AudioInputBufferSeconds), 1, 4);
  // Enough buffers for the chosen 1 to 4 seconds of input, with at least two so that one can fill
  // while the other is handled. With 2 channels, 96,000 bytes per second each, one second and
  // 8,192-byte buffers, 23.4 rounds to 23.
  WaveInVars.InputBufferCount = std::max<int32_t>(
      2, static_cast<int32_t>(std::lround(double(AudioClock.AudioChannels) * MonoFileBytesPerSecond * seconds / bufferBytes)));
  for (int p = 1; p <= ports; ++p) {
    auto& list = g_buffers[static_cast<size_t>(p - 1)];
    list.clear();
    const HWAVEIN h = WaveInVars.WaveInHandles[static_cast<size_t>(p - 1)].load();
    for (int i = 0; i < WaveInVars.InputBufferCount; ++i) {
      auto b = std::make_unique<TInputBuffer>();
      b->Data.assign(static_cast<size_t>(bufferBytes), 0);
      // The header points into Data, so Data must not be resized from here until the buffer is
      // freed.
      b->Header.lpData = b->Data.data();
      b->Header.dwBufferLength = static_cast<DWORD>(bufferBytes);
      // The port travels with the header; WaveInData has no other way to tell whose block it is.
      b->Header.dwUser = static_cast<DWORD_PTR>(p);
      // A failed preparation leaves the port with the buffers made so far. The queueing below
      // gives up the start if that is fewer than two.
      if (waveInPrepareHeader(h, &b->Header, kWaveHeaderSize) != MMSYSERR_NOERROR) {
        ShowErrorBox(PS(1144), PS(28));
        break;
      }
      list.push_back(std::move(b));
    }
    // The device's reserve covers as much again as the buffers.
    WaveInSetReserve(h, static_cast<uint32_t>(WaveInVars.InputBufferCount) * static_cast<uint32_t>(bufferBytes));
  }
  // Goes buffer by buffer across the ports, so each port has its first before any gets a second.
  // Failing within the first two rounds undoes the whole start; after that the input runs with
  // what is already queued.
  for (int i = 0; i < WaveInVars.InputBufferCount; ++i) {
    for (int p = 1; p <= ports; ++p) {
      auto& list = g_buffers[static_cast<size_t>(p - 1)];
      if (static_cast<size_t>(i) >= list.size() || !AddInputBuffer(p, *list[static_cast<size_t>(i)])) {
        if (i < 2) {
          StopWaveIn();
          return false;
        }
        break;
      }
      // Counting after the queueing is sound because the devices are not running yet and no filled
      // buffer can come back in between.
      WaveInVars.InputBuffersPending[static_cast<size_t>(p - 1)].fetch_add(1);
    }
  }
  return true;
}

// Lets the prepared input run. With keepMonitoring the blocks still reach the meters, but
// AudioRecording stays unset, so they do not move the song position and the next stop keeps no
// take.
void StartAudioInput(bool keepMonitoring) {
  // The song position has to be taken before the devices start: their positions count from zero,
  // and this value places that zero in the song.
  if (Song.TimeVars) WaveInVars.InputStreamStartMs.store(static_cast<int32_t>(TicksToMs(Song.TimeVars->CurrentTick.load())));
  g_inputJumpSeen = false;
  g_inputJumpShiftMs = 0;
  if (!Asio()) {
    for (int p = 1; p <= g_ports.load(); ++p)
      if (const HWAVEIN h = WaveInVars.WaveInHandles[static_cast<size_t>(p - 1)].load()) waveInStart(h);
  } else if (keepMonitoring && AsioDrv.AsioDriver && !AsioDrv.AsioRunning.load()) {
    // The input stays open for monitoring: the driver streams, with nothing
    // of the song left to play.
    WaveDev.PlayBytesRemaining.store(0);
    StartAsioDriver();
  }
  if (keepMonitoring) return;
  if (Asio()) MarkAsioRecordStart();
  WaveDev.AudioRecording = true;
}

// Writes one device block into the port's take. True also covers blocks with nothing to write,
// such as those of a port without an open take; false means the write itself failed and the main
// side has been told.
bool RecordInputBlock(int32_t port, char* data, uint32_t bytes) {
  if (port < 1 || port > 16) return true;
  TTakeFile& take = TakeFiles[static_cast<size_t>(port - 1)];
  if (!take.IsOpen() || bytes == 0) return true;
  const int sampleBytes = IOBits / 8;
  // Keeps whole frames, as a partial one would shift the channels of everything after it: in
  // 16-bit stereo a frame is 4 bytes, so 1,003 bytes become 1,000.
  uint32_t keep = bytes - bytes % static_cast<uint32_t>(sampleBytes * AudioClock.AudioChannels);
  if (AudioClock.AudioChannels == 2 && g_takeChannels.load() == 1) keep = ThrowAwayUnusedChannel(data, keep);
  const char* out = data;
  // Runs after the channel drop, so only samples that reach the file are widened: 1,000 bytes of
  // 16-bit become 1,500 of 24-bit.
  if (IOBits == 16 && SongFileBits == 24) {
    const int32_t widened = WidenBlockTo24Bit(reinterpret_cast<const uint8_t*>(data), static_cast<int32_t>(keep),
                                              reinterpret_cast<uint8_t*>(g_widened.data()), static_cast<int32_t>(g_widened.size()));
    if (widened < 0) return true;  // cannot happen: sized at the start
    out = g_widened.data();
    keep = static_cast<uint32_t>(widened);
  }
  if (take.Write(out, keep)) return true;
  g_writeFailed = true;
  PostFailure();
  return false;
}

namespace {

// While a take records under the internal clock, the song position continues
// from where the input device has got to, as it follows the output device
// in playback, so the take lines up with the song when it plays back.
void FollowInputClock(HWAVEIN device) {
  // The type is a request that the driver may answer in another unit, so it is checked again after
  // the call; a position not in bytes is ignored.
  MMTIME t;
  t.wType = TIME_BYTES;
  if (!device || waveInGetPosition(device, &t, sizeof t) != MMSYSERR_NOERROR || t.wType != TIME_BYTES) return;
  const int64_t pos = t.cb;
  int64_t heard = DeviceBytesToMs(pos);
  if (WaveDev.UseDMAPosition && WaveDev.DMABufferMs > 0) {
    int32_t sampled = 0, stamp = 0;
    GetAudioInPositionData(&sampled, &stamp);
    heard -= WaveDev.DMAOutputLatencyMs + Ini.AudioOffsetMs;
    const int slot = std::clamp(WaveDev.DMAFormatSlot, 1, 18) - 1;
    // Between position updates the sampled value stands still. When it matches this reading, the
    // time since its stamp is added to estimate where the device is now; the unsigned subtraction
    // stays right when the millisecond timer wraps.
    if (stamp > 0 && sampled == static_cast<int32_t>(pos) && ConfigVars.ConfigSlots18[static_cast<size_t>(slot)].DmaSize > 0)
      heard += static_cast<int32_t>(timeGetTime() - static_cast<uint32_t>(stamp));
  } else {
    heard -= WaveDev.DMAInputLatencyMs + Ini.AudioOffsetMs;
  }
  heard += WaveInVars.InputStreamStartMs.load();
  // The engine is held while the tick is examined and changed, and gets its earlier state back at
  // the end, so one that was already inactive is not switched on.
  const bool wasActive = Song.Switches->EngineActive.exchange(false);
  if (Song.TimeVars->Looped.exchange(false)) {
    // The engine has jumped back (a loop or a bar repeat): the position goes
    // on following the input from where the jump landed, taken at the next
    // block, once the engine has finished its jump.
    g_inputJumpSeen = true;
  } else if (g_inputJumpSeen) {
    // Example: the input stands at 5,010 ms when the song, after its jump, is at 1,000, giving a
    // shift of -4,010. A later block at 5,060 then maps to 1,050.
    g_inputJumpShiftMs = TicksToMs(Song.TimeVars->CurrentTick.load()) - heard;
    g_inputJumpSeen = false;
  } else {
    const int32_t tick = PlaybackMsToTicks(static_cast<int32_t>(heard + g_inputJumpShiftMs), true);
    // The device's position moves in whole steps (periods): a position a
    // little behind the clock's is such a step, not a slower device, and the
    // song position is not set back for it (a step back would read as a jump
    // and clear the take's live level band).
    const int32_t now = Song.TimeVars->CurrentTick.load();
    // A move forward applies at once. With the clock at 2,000 ms, a position of 1,990 is ignored
    // as a step of the device, while 1,970 is 30 ms behind and sets the song back.
    if (tick >= now || EngineTicksToMs(now) - EngineTicksToMs(tick) >= kInputStepBackMs) {
      Song.TimeVars->CurrentTick.store(tick);
      CalcSongStart(tick);
    }
  }
  Song.Switches->EngineActive.store(wasActive);
}

// Song ms less the input device's ms: where the device's position 0 lies in the song.
int32_t InputClockOffsetMs(HWAVEIN device) {
  MMTIME t;
  t.wType = TIME_BYTES;
  // A position that cannot be read counts as offset 0, which also ends the wait for a start value
  // in WaveInData.
  if (!device || waveInGetPosition(device, &t, sizeof t) != MMSYSERR_NOERROR || t.wType != TIME_BYTES) return 0;
  return SongMsLessDeviceMs(static_cast<int64_t>(t.cb));
}

bool InternalClockRuns() {
  return Song.Switches && Song.TimeVars && Song.Switches->ClockRunning.load() && Song.Switches->SyncMode.load() == 1;
}

}  // namespace

// Handles one returned buffer in a fixed order: song position, meters, take, then back to the
// device. Blocks that come back during a stop pass through here too and are still written, because
// the take stays open until the buffers are drained.
void WaveInData(HWAVEIN device, WAVEHDR* header) {
  if (!header) {
    ShowAudioThreadError("pheader=nil");
    return;
  }
  const int port = static_cast<int>(header->dwUser);
  if (port < 1 || port > 16) return;
  const uint32_t recorded = header->dwBytesRecorded;
  // Port 1 alone drives the clock; several devices setting the position would pull it back and
  // forth.
  if (port == 1 && WaveDev.AudioRecording.load() && WaveInVars.InputStreamStartMs.load() >= 0 && InternalClockRuns())
    FollowInputClock(device);
  if (recorded > 0) {
    // Peaks are taken before the write, since RecordInputBlock may drop a channel from this same
    // memory.
    const TLevelEntry peaks = BlockPeaks(header->lpData, recorded, IOBits, AudioClock.AudioChannels);
    if (port == LevelQueueVars.InputMeterPort.load(std::memory_order_relaxed)) LevelQueueVars.InputLevelQueue.Push(peaks);
    // Notes that something audible arrived: while the song records onto a track not of type 2, a
    // peak above 128 on the 16-bit scale sets the flag until the next start. CloseTakeFiles uses
    // it to tell a silent take.
    if (!WaveInVars.InputSignalSeen.load(std::memory_order_relaxed) && Song.Switches && Song.Switches->Recording.load() &&
        RecordTrackType() != 2 && std::max(peaks.PeakLeft, peaks.PeakRight) > 128)
      WaveInVars.InputSignalSeen.store(true, std::memory_order_relaxed);
    RecordInputBlock(port, header->lpData, recorded);
  }
  // A start value of -1 means the input's place in the song is still unknown. It is worked out
  // once the engine runs and any count-down is over.
  if (port == 1 && InternalClockRuns() && !InCountDown() && Song.Switches->EngineActive.load() &&
      WaveInVars.InputStreamStartMs.load() == -1)
    WaveInVars.InputStreamStartMs.store(InputClockOffsetMs(device));
  // The buffer goes back to the device, unless the input is stopping.
  bool requeued = false;
  if (!g_inputStopped.load(std::memory_order_acquire)) {
    for (auto& b : g_buffers[static_cast<size_t>(port - 1)])
      if (&b->Header == header) {
        requeued = AddInputBuffer(port, *b);
        break;
      }
  }
  // The count covers buffers the device holds, so it drops when one is not handed back. A
  // completion arriving after the stop has zeroed the counts would take it below zero; it is put
  // back to 0.
  if (!requeued) {
    auto& pending = WaveInVars.InputBuffersPending[static_cast<size_t>(port - 1)];
    if (pending.fetch_sub(1) <= 0) pending.store(0);
  }
}

// The order matters: requeueing ends first, the devices then return their buffers, the wait lets
// those last blocks reach the takes, and only afterwards are devices and files closed.
void StopWaveIn() {
  const bool wasRecording = WaveDev.AudioRecording.exchange(false);
  g_inputStopped = true;
  AudioMod.InputStopped = 1;
  const int ports = g_ports.load();
  if (WaveInVars.WaveInHandles[0].load() != 0) {
    for (int p = 1; p <= ports; ++p) {
      const HWAVEIN h = WaveInVars.WaveInHandles[static_cast<size_t>(p - 1)].load();
      if (!h) continue;
      // With an audio thread the stop request is posted to it, and the wait below covers the time
      // until it has been carried out.
      if (AudioThread) {
        AudioThread->Post(kAudioThreadStopInput, h, 0);
      } else {
        if (waveInStop(h) != MMSYSERR_NOERROR) ShowAudioErrorBox(PS(1153));
        if (waveInReset(h) != MMSYSERR_NOERROR) ShowAudioErrorBox(PS(1154));
      }
      // Each port gets up to three seconds, so a device that does not return its buffers cannot
      // hang the stop. Pumping inside the loop lets completions be handled meanwhile.
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(3000);
      while (WaveInVars.InputBuffersPending[static_cast<size_t>(p - 1)].load() > 0 && !WaveDev.DiskTestRunning &&
             std::chrono::steady_clock::now() < until)
        PumpWaveInData();
      if (WaveInVars.InputBuffersPending[static_cast<size_t>(p - 1)].load() > 0 && !WaveDev.DiskTestRunning)
        ShowFlashMessage(10000, PS(1960));
    }
    for (int p = 1; p <= ports; ++p) {
      const HWAVEIN h = WaveInVars.WaveInHandles[static_cast<size_t>(p - 1)].exchange(0);
      if (!h) continue;
      // The lost-byte count is read while the handle is still open; after the close there is no
      // device to ask.
      WaveInVars.InputLostBytes.fetch_add(WaveInLostBytes(h));
      if (waveInClose(h) != MMSYSERR_NOERROR) ShowAudioErrorBox(PS(1155));
      // Buffers still out with the audio thread are left alone.
      if (WaveInVars.InputBuffersPending[static_cast<size_t>(p - 1)].load() <= 0) FreeInputBuffers(p);
    }
  }
  CloseTakeFiles(wasRecording);
  WaveInVars.InputStreamStartMs.store(-1);
  for (auto& n : WaveInVars.InputBuffersPending) n.store(0);
  g_mode = -1;
  // The message comes last, when the files are closed and the state is reset, so the box does not
  // hold up the stop.
  if (wasRecording) ReportLostInput();
}

// Ends the takes while the input devices stay open, so monitoring can go on. Clearing
// AudioRecording here means a later StopWaveIn reports no second loss.
void CloseRecordingTakes() {
  const bool wasRecording = WaveDev.AudioRecording.exchange(false);
  CloseTakeFiles(wasRecording);
  if (wasRecording) ReportLostInput();
}

// A device that has failed may deliver no more blocks, so the block handling would not notice;
// this check asks each open device directly while recording.
void WaveInTimerDuties() {
  if (!WaveDev.AudioRecording.load() || g_failurePosted.load()) return;
  for (int p = 1; p <= g_ports.load(); ++p) {
    const HWAVEIN h = WaveInVars.WaveInHandles[static_cast<size_t>(p - 1)].load();
    if (h && WaveInFailed(h)) {
      // Set before the stop and the message box, so that a timer call arriving while the box is
      // open returns at once.
      g_failurePosted = true;
      EndRecordingAfterFailure("The audio input device stopped working (was it unplugged?). Recording has ended; "
                               "everything recorded until then is kept in the take.");
      return;
    }
  }
}

// A running transport is asked to stop; with none, the input is stopped directly. The message
// follows the stop request.
void EndRecordingAfterFailure(const std::string& why) {
  if (Song.Switches && (Song.Switches->Recording.load() || Song.Switches->ClockRunning.load())) RequestTransportStop(true);
  else StopWaveIn();
  ShowAudioErrorBox(why);
}

// Peaks come out on the 16-bit scale for either sample width, so meters and the signal threshold
// need not know the format. Widths other than 16 and 24 bits return the default entry.
TLevelEntry BlockPeaks(const void* data, size_t bytes, int bits, int channels) {
  TLevelEntry e;
  const auto* p = static_cast<const uint8_t*>(data);
  const int sb = bits / 8;
  if (sb != 2 && sb != 3) return e;
  if (channels == 2) {
    const int32_t n = static_cast<int32_t>(std::min<size_t>(bytes, INT32_MAX));
    if (sb == 2) GetStereoShortPeaks(data, n, e.PeakLeft, e.PeakRight);
    else GetStereoTwentyFourBitPeaks(data, n, e.PeakLeft, e.PeakRight);
    // The size is restated as if the samples were 16-bit: 6,000 bytes of 24-bit stereo become
    // 4,000.
    e.Bytes = n / sb * 2;
    return e;
  }
  // A channel count below 1 is taken as 1 here, which keeps the division below from dividing by
  // zero.
  const size_t frameBytes = static_cast<size_t>(sb * std::max(channels, 1));
  const size_t frames = bytes / frameBytes;
  int peak[2] = {0, 0};
  for (size_t f = 0; f < frames; ++f)
    for (int c = 0; c < channels && c < 2; ++c) {
      const uint8_t* s = p + f * frameBytes + static_cast<size_t>(c * sb);
      // Of a 24-bit sample the upper two bytes are used, which gives its 16-bit value with the
      // sign kept.
      int v = sb == 2 ? static_cast<int16_t>(s[0] | s[1] << 8) : static_cast<int16_t>(s[1] | s[2] << 8);
      // -32,768 has no positive 16-bit counterpart, so its peak is 32,767.
      v = v < 0 ? (v == -32768 ? 32767 : -v) : v;
      if (v > peak[c]) peak[c] = v;
    }
  e.PeakLeft = peak[0];
  // A mono block shows the same peak on both sides.
  e.PeakRight = channels >= 2 ? peak[1] : peak[0];
  e.Bytes = static_cast<int32_t>(frames * 2 * static_cast<size_t>(std::max(channels, 1)));
  return e;
}

// Must run before a recording for write failures to be reported; until then PostFailure has no
// target. Repeated calls keep the first registration.
void InstallWaveInRecording() {
  if (g_mainSide == NullWindow) g_mainSide = RegisterMessageTarget(&MainSide);
}

}  // namespace vx

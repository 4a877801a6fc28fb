/*
 * Maps audio formats to codes 1 to 18, tries those formats on the sound card and measures how its
 * play position advances. AnalyzeSoundCard drives the measurement: it writes each table row into
 * the global format settings, lets TestAudioFormat open port 1's output and queue blocks, reads
 * the position steps and stores a step and an offset for that code. The format globals and the
 * output volume are borrowed meanwhile and put back at the end. ReadWaveMapperCaps has to run
 * earlier, since the volume is touched only if it managed to save one. The rest compares the
 * song's rate with the device's own and opens the desktop's sound settings.
 */
#include "audioengine/format_codes.h"

#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <utility>
#include <cstdlib>
#include <vector>
#include <thread>

#include "audio/base/audio_module.h"
#include "audio/base/audio_time.h"
#include "audioengine/audio_ports.h"
#include "audioengine/audio_thread.h"
#include "audioengine/wave_devices.h"
#include "audioengine/wave_out_cycle.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "platform/messages.h"
#include "settings/config_file.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "settings/transport_state.h"
#include "song/song_audio_format.h"
#include "platform/static_init.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the started
// program inherits the environment.
extern char** environ;

namespace vx {

// The position in the table is the code: row 0 is code 1, and {16, 2, 48000} is code 13. The
// measured slots are indexed the same way, so moving a row would attach them to another format.
const std::array<TAudioFormatRow, 18> AudioFormatTable = {{
    {16, 2, 44100}, {16, 2, 22050}, {16, 2, 11025}, {16, 1, 44100}, {16, 1, 22050}, {16, 1, 11025},
    {8, 2, 44100},  {8, 2, 22050},  {8, 2, 11025},  {8, 1, 44100},  {8, 1, 22050},  {8, 1, 11025},
    {16, 2, 48000}, {16, 2, 96000}, {24, 2, 22050}, {24, 2, 44100}, {24, 2, 48000}, {24, 2, 96000},
}};

VX_CONSTINIT TFormatCodesVars FormatCodesVars;
namespace {

constexpr int kAlertSoundPanel = 16;  // the alert click that opens the sound settings

// Code 1 is also the answer when no row fits. 24-bit mono at 44100, for example, has no row and
// gives 1.
int32_t CodeFor(uint8_t bits) {
  for (size_t i = 0; i < AudioFormatTable.size(); ++i) {
    const auto& r = AudioFormatTable[i];
    if (r.Bits == bits && r.Channels == AudioMod.AudioChannelsSetting && r.Rate == SongSampleRate)
      return static_cast<int32_t>(i + 1);
  }
  return 1;
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

WAVEFORMATEX TestFormat(uint32_t rate) {
  return MakePcmFormat(AudioMod.AudioChannelsSetting, rate, IOBits);
}

}  // namespace

// Song file and device codes differ when the sample sizes do: a 24-bit stereo song at 44100 is
// code 16, but 1 when the device runs at 16 bits.
int32_t AudioFormatCode() { return CodeFor(SongFileBits); }
int32_t DeviceFormatCode() { return CodeFor(IOBits); }

// Overwrites the global sample size, channels and rate, so the caller has to save and restore
// them. A code outside 1 to 18 changes nothing.
void SetTestFormat(int32_t n) {
  if (n < 1 || n > 18) return;
  const auto& r = AudioFormatTable[static_cast<size_t>(n - 1)];
  IOBits = r.Bits;
  AudioMod.AudioChannelsSetting = r.Channels;
  SongSampleRate = r.Rate;
}

bool UseExtensibleFirst() { return IOBits > 16; }

// The callers' extraSize of 22 is what the extensible form adds to the plain one: 2 bytes of valid
// bits, 4 of channel mask and 16 of sub-format. Mask 3 means front left and front right.
WAVEFORMATEX ExtensibleFormatOf(const WAVEFORMATEX& plain, uint16_t extraSize) {
  WAVEFORMATEX ext = plain;
  ext.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  ext.cbSize = extraSize;
  ext.wValidBitsPerSample = plain.wBitsPerSample;
  ext.dwChannelMask = 3;
  ext.SubFormatTag = WAVE_FORMAT_PCM;
  return ext;
}

namespace {

// A test block that failed to go out: its message, and the device is closed.
bool FailTestBlock(int messageId, MMRESULT code) {
  ShowAudioThreadError(PS(messageId) + " " + std::to_string(code));
  StopAudioOutput();
  return false;
}

}  // namespace

// With recordToo it only finds out whether input and output open together, and closes both again.
// Without it, success leaves the output open and playing in handle slot 0, and the caller has to
// stop it after reading the position.
bool TestAudioFormat(bool recordToo) {
  WaveDev.PlayBytesRemaining.store(0);
  for (auto& p : WaveDev.OutputBuffersPending) p.store(0);
  // The duplex test never goes above 44100: a 96000 song is tried at 44100, a 22050 song at 22050.
  const uint32_t rate = static_cast<uint32_t>(recordToo ? std::min(SongSampleRate, 44100) : SongSampleRate);
  WAVEFORMATEX plain = TestFormat(rate);
  WAVEFORMATEX ext = ExtensibleFormatOf(plain, 22);
  const WAVEFORMATEX* preferred = UseExtensibleFirst() ? &ext : &plain;
  const WAVEFORMATEX* fallback = UseExtensibleFirst() ? &plain : &ext;
  // The devices the song plays and records on: port 1's output and input.
  const UINT outId = AudioOutputDeviceId(1), inId = AudioInputDeviceId(1);
  // Stays 0 unless recording is tested; the exits below rely on that to know whether an input
  // needs closing.
  HWAVEIN in = 0;
  if (recordToo && waveInOpen(&in, inId, preferred, 0, 0, 0) != MMSYSERR_NOERROR &&
      waveInOpen(&in, inId, fallback, 0, 0, 0) != MMSYSERR_NOERROR)
    return false;
  // A query opens nothing, so there is no handle to close after it. It settles which of the two
  // format descriptions the real open uses.
  if (waveOutOpen(nullptr, outId, preferred, 0, 0, WAVE_FORMAT_QUERY) != MMSYSERR_NOERROR) {
    if (waveOutOpen(nullptr, outId, fallback, 0, 0, WAVE_FORMAT_QUERY) != MMSYSERR_NOERROR) {
      if (in) waveInClose(in);
      return false;
    }
    // The device refused the preferred form but accepts the other, so the open below must use that
    // one.
    std::swap(preferred, fallback);
  }
  HWAVEOUT out = 0;
  const MMRESULT r = waveOutOpen(&out, outId, preferred, AudioCallbackTarget(), 0, AudioCallbackFlags());
  if (r != MMSYSERR_NOERROR) {
    // The error is shown once per analysis, and only for 24 bits or rates from 48000 up. Other
    // failures return without a message from here.
    if (!FormatCodesVars.Vista24BitWarned && (IOBits == 24 || rate > 47999)) {
      ShowWaveOutError(r);
      FormatCodesVars.Vista24BitWarned = true;
    }
    if (in) waveInClose(in);
    return false;
  }
  if (recordToo) {
    waveOutClose(out);
    waveInClose(in);
    return true;
  }
  WaveDev.WaveOutHandles[0].store(out);
  // Paused while the blocks are queued, so that playing starts with all of them waiting and does
  // not run dry during the loop.
  waveOutPause(out);
  // 50 blocks of 4096 bytes are 204800 bytes, about 1.16 s at 16-bit stereo 44100.
  for (int i = 0; i < 50; ++i) {
    WAVEHDR* h = NewWaveBlock(4096);
    if (!h) {
      ShowAudioThreadError(PS(1003));
      StopAudioOutput();
      return false;
    }
    h->dwUser = 1;
    MMRESULT e = waveOutPrepareHeader(out, h, kWaveHeaderSize);
    if (e != MMSYSERR_NOERROR) {
      // The device cannot take blocks: it is closed and the format fails.
      FreeWaveBlock(h);
      return FailTestBlock(1005, e);
    }
    e = waveOutWrite(out, h, kWaveHeaderSize);
    if (e != MMSYSERR_NOERROR) {
      FreeWaveBlock(h);
      return FailTestBlock(1006, e);
    }
    // Counted only after the device took the block, so a refused one is never waited for.
    ++WaveDev.OutputBuffersPending[0];
  }
  waveOutRestart(out);
  return true;
}

// A step counts only if all three are equal and at least 128; otherwise step and offset are both
// 0. The offset is what the first position p0 differs from two steps. Steps of 2048 with p0 5000
// give {2048, 904}, with p0 4096 {2048, 0}. A p0 below two steps gives a negative offset.
TPositionSteps MeasuredSlot(int64_t p0, int32_t s1, int32_t s2, int32_t s3) {
  int32_t step = (s1 == s2 && s2 == s3) ? s1 : 0;
  if (s1 < 128) step = 0;
  const int32_t offset = (step == 0 || p0 == 2 * step) ? 0 : static_cast<int32_t>(p0 - 2 * step);
  return {step, offset};
}

// Steps 1024, 2048, 2048, 2048 are decided by the last three and give 2048, so an odd first step
// does no harm.
TPositionSteps MeasuredSlot(int64_t p0, const std::vector<int32_t>& steps) {
  // Three equal steps in a row anywhere decide; else the first three do.
  for (size_t i = 0; i + 2 < steps.size(); ++i)
    if (steps[i] == steps[i + 1] && steps[i + 1] == steps[i + 2]) return MeasuredSlot(p0, steps[i], steps[i], steps[i]);
  // Missing steps read as 0, so fewer than three can never give a step.
  auto at = [&steps](size_t i) { return i < steps.size() ? steps[i] : 0; };
  return MeasuredSlot(p0, at(0), at(1), at(2));
}

namespace {

// Steps of the output's position read after p0: for at most 2 s, until three
// equal ones came in a row or a dozen were seen.
constexpr size_t kMaxPositionSteps = 12;

std::vector<int32_t> ReadPositionSteps(HWAVEOUT h, int64_t p0) {
  std::vector<int32_t> steps;
  int64_t last = p0;
  MMTIME t;
  t.wType = TIME_BYTES;
  const uint32_t start = timeGetTime();
  auto threeInARow = [&steps] {
    const size_t n = steps.size();
    return n >= 3 && steps[n - 1] == steps[n - 2] && steps[n - 2] == steps[n - 3];
  };
  // The unsigned difference stays right when the millisecond counter wraps. The time limit ends
  // the loop for a device whose position stands still.
  while (!threeInARow() && steps.size() < kMaxPositionSteps && timeGetTime() - start < 2000) {
    waveOutGetPosition(h, &t, sizeof t);
    // Only a forward move is a step; polls that see the same position are ignored.
    if (t.cb > last) {
      steps.push_back(static_cast<int32_t>(t.cb - last));
      last = t.cb;
    }
    // The poll has to be quicker than the position's jumps, or two of them would be read as one
    // larger step.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return steps;
}

}  // namespace

void AnalyzeSoundCard(const TAnalysisProgress& ui) {
  // Without any output device every format would fail alike: say it once.
  if (waveOutGetNumDevs() == 0) {
    ShowAudioThreadError(PS(1530) + " " + PS(1531) + " " + PS(1532));
    return;
  }
  FormatCodesVars.SoundCardAnalysisRunning = true;
  const uint8_t channels = AudioMod.AudioChannelsSetting, bits = IOBits;
  const int32_t rate = SongSampleRate;
  IOBits = 16;
  SongSampleRate = 44100;
  // The test blocks are zeros, which the 8-bit formats play as a full-scale
  // offset: the output is silenced while the formats are tried.
  const UINT outId = AudioOutputDeviceId(1);
  // The start-up volume stands in if the current one cannot be read.
  DWORD volumeBefore = FormatCodesVars.SavedWaveOutVolume;
  bool lowered = false;
  if (FormatCodesVars.WaveOutVolumeSaved) {
    if (waveOutGetVolume(outId, &volumeBefore) != MMSYSERR_NOERROR) volumeBefore = FormatCodesVars.SavedWaveOutVolume;
    lowered = waveOutSetVolume(outId, 0) == MMSYSERR_NOERROR;
    // Marks the silence as the program's own, so RestoreWaveOutVolume can still undo it if the
    // analysis does not get that far.
    FormatCodesVars.OwnWaveOutVolumeInForce = lowered;
  }
  FormatCodesVars.Vista24BitWarned = false;
  Ini.FullDuplex = true;
  // May run repeatedly: it writes the values captured at the start, and the next turn's
  // SetTestFormat overwrites them again.
  auto restore = [&] {
    AudioMod.AudioChannelsSetting = channels;
    SongSampleRate = rate;
    IOBits = bits;
  };
  for (int i = 1; i <= 18; ++i) {
    // Leaves the loop and not the function, so the settings and the volume are still put back.
    // Cancelling is noticed between formats only.
    if (ui.Cancelled && ui.Cancelled()) break;
    DispatchPostedMessages();
    SetTestFormat(i);
    if (TestAudioFormat(false)) {
      MMTIME t;
      t.wType = TIME_BYTES;
      const HWAVEOUT h = WaveDev.WaveOutHandles[0].load();
      waveOutGetPosition(h, &t, sizeof t);
      // The position right after the start, from which both the steps and the offset are counted.
      const int64_t p0 = t.cb;
      const TPositionSteps s = MeasuredSlot(p0, ReadPositionSteps(h, p0));
      // The device must be closed before the next turn, which opens it again in another format and
      // reuses handle slot 0.
      StopAudioOutput();
      ConfigVars.ConfigSlots18[static_cast<size_t>(i - 1)] = {s.Step, s.Offset};
      // Rounded to whole percent: format 1 gives 6, format 9 gives 50 and format 18 gives 100.
      if (ui.Progress) ui.Progress(static_cast<int32_t>(i * 100 / 18.0 + 0.5));
      SleepMs(200);
      DispatchPostedMessages();
    } else {
      // A failed format keeps the slot it had, and the loop goes on with the next one.
      restore();
      StopAudioOutput();
      if (ui.Progress) ui.Progress(static_cast<int32_t>(i * 100 / 18.0 + 0.5));
      // Codes 13 to 18, the rates from 48000 up and the 24-bit formats, may fail without this
      // message.
      if (i <= 12) ShowAudioThreadError(PS(1530) + " " + PS(1531) + " " + PS(1532));
    }
  }
  restore();
  // If the volume cannot be put back the flag stays set, which leaves the job to
  // RestoreWaveOutVolume.
  if (lowered && waveOutSetVolume(outId, volumeBefore) == MMSYSERR_NOERROR) FormatCodesVars.OwnWaveOutVolumeInForce = false;
  FormatCodesVars.SoundCardAnalysisRunning = false;
}

void ReadWaveMapperCaps() {
  WAVEOUTCAPS outCaps{};
  DWORD volume = 0;
  // The checks run in order, so the volume is read only from a device that reports volume control.
  // If one fails, the analysis and the shutdown leave the volume alone.
  FormatCodesVars.WaveOutVolumeSaved = waveOutGetDevCaps(WAVE_MAPPER, &outCaps, sizeof outCaps) == MMSYSERR_NOERROR &&
                                       (outCaps.dwSupport & WAVECAPS_VOLUME) != 0 &&
                                       waveOutGetVolume(WAVE_MAPPER, &volume) == MMSYSERR_NOERROR;
  if (FormatCodesVars.WaveOutVolumeSaved) FormatCodesVars.SavedWaveOutVolume = volume;
  WAVEINCAPS inCaps{};
  waveInGetDevCaps(WAVE_MAPPER, &inCaps, sizeof inCaps);
}

void RestoreWaveOutVolume() {
  // The output volume is the desktop's, shared with every program: the one
  // found at start-up is put back only while a volume the program set itself
  // is still in force, never over a change the musician made meanwhile.
  // Once: a later shutdown call leaves the volume as it then is.
  if (FormatCodesVars.WaveOutVolumeSaved && FormatCodesVars.OwnWaveOutVolumeInForce)
    waveOutSetVolume(WAVE_MAPPER, FormatCodesVars.SavedWaveOutVolume);
  FormatCodesVars.WaveOutVolumeSaved = false;
  FormatCodesVars.OwnWaveOutVolumeInForce = false;
}

// An ASIO driver always counts as full duplex; the setting matters only for wave devices.
uint8_t AudioFullDuplex() { return DriverIsAsio() ? 1 : (Ini.FullDuplex ? 1 : 0); }

// Returns the text it showed, or an empty string when there is nothing to report: an ASIO driver,
// an unknown native rate (0) or equal rates.
std::string CheckWaveOutMixFormat() {
  if (DriverIsAsio()) return "";
  const uint32_t native = WaveOutNativeRate(WAVE_MAPPER, static_cast<uint32_t>(SongSampleRate > 0 ? SongSampleRate : 44100));
  if (native == 0) return "";
  // The sign is tested first because the cast would turn a negative rate into a large positive
  // one.
  if (SongSampleRate >= 0 && native == static_cast<uint32_t>(SongSampleRate)) return "";
  const std::string text = PS(36673) + " " + std::to_string(native) + " " + PS(36674) + " (" +
                           std::to_string(SongSampleRate) + ").  " + PS(36675) + "  " + PS(36676);
  ShowFlashMessageWithAction(15000, text, kAlertSoundPanel);
  return text;
}

namespace {

std::string FindInPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  // For "/usr/bin:/bin" the parts start at 0 and 9; the next start, 14, lies past the length of 13
  // and ends the loop.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

}  // namespace

bool OpenSoundSettings() {
  // The desktops' own sound settings, in the order tried; fixed arguments only.
  static const std::vector<std::vector<std::string>> kPrograms = {
      {"pavucontrol"}, {"pwvucontrol"}, {"gnome-control-center", "sound"}, {"systemsettings", "kcm_pulseaudio"}};
  for (const auto& args : kPrograms) {
    // posix_spawn does not search PATH itself, so the full path is needed.
    const std::string exe = FindInPath(args[0]);
    if (exe.empty()) continue;
    std::vector<char*> argv;
    // The argument array needs writable strings, which the constant table cannot give. The copy
    // has to live until the spawn call returns.
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    // True means the program was started; its end is not waited for. A failed start moves on to
    // the next program.
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ) == 0) return true;
  }
  ShowFlashMessage(7000, std::string("pavucontrol ") + PS(47));
  return false;
}

void InstallFormatCheck() {
  // Runs once the event loop turns after start-up, with the settings loaded.
  static HWND target = NullWindow;
  // The target is registered once and kept; each further call only posts another check.
  if (target == NullWindow) target = RegisterMessageTarget([](uint32_t, WPARAM, LPARAM) -> LRESULT {
      CheckWaveOutMixFormat();
      return 0;
    });
  PostMessage(target, WM_USER, 0, 0);
}

}  // namespace vx

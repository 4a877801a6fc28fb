/*
 * Measures how fast the disk writes and plays two mono tracks, and converts a wave file from
 * 22,050 to 11,025 samples per second as a resampling test. The speed test writes its files, puts
 * them on tracks 1 and 2 of the song, mixes them without waiting for a device and turns the slower
 * of the two times into an estimate. Both tests change global rates and modes that the mixing and
 * file code reads, so those are saved first and put back before returning.
 */
#include "audiowork/mixdown/audio_performance_test.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <vector>

#include "audio/base/audio_module.h"
#include "audio/base/audio_time.h"
#include "audio/base/wave_file.h"
#include "audioengine/asio_buffers.h"
#include "audioengine/asio_driver.h"
#include "audioengine/audio_playback.h"
#include "audioengine/wave_devices.h"
#include "audiowork/editing/insert_wave.h"
#include "core/message_catalogue.h"
#include "settings/main_options.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "song/song_audio_format.h"
#include "song/wave_event.h"
#include "transport/recorded_takes.h"

namespace vx {

namespace {

constexpr int32_t kTestFileBytes = 8820000;   // 100 s of 16-bit mono at 44.1 kHz
constexpr int32_t kFlushFileBytes = 26460000;  // pushes the two out of the disk cache
constexpr uint64_t kFreeBytesNeeded = 16000000;

// A steady clock keeps the measured times right when the system time is changed during the test.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string TestFolder() {
  const std::string t = TakeFilePath("", 0);  // the temporary folder + "0.WAV"
  // Removes the five characters of "0.WAV", which leaves the folder with its separator.
  return t.substr(0, t.size() - 5);
}

uint64_t FreeBytes(const std::string& folder) {
  struct statvfs s {};
  // A failed query counts as no free space, so the speed test declines to run.
  if (statvfs(folder.c_str(), &s) != 0) return 0;
  return static_cast<uint64_t>(s.f_bavail) * s.f_frsize;
}

int CountAllPlugins() {
  if (!PluginHostHooks.TrackPluginCount) return 0;
  int n = 0;
  for (int g = 1; g <= 89; ++g) n += PluginHostHooks.TrackPluginCount(g);
  return n;
}

// Both globals must change together: at 16 bits and 44,100 the byte rate becomes 88,200, which
// gives the test files their 100 seconds.
void SetRate(int32_t rate) {
  SongSampleRate = rate;
  MonoFileBytesPerSecond = (SongFileBits / 8) * SongSampleRate;
}

}  // namespace

// Two tracks of 100,000 ms divided by the slower time, so the result is how many such tracks fit
// into real time: 400 ms writing and 1000 ms playing give 200. The floor of 1 prevents a division
// by zero.
int32_t DiskSpeedEstimate(int64_t writeMs, int64_t playMs) {
  const int64_t t = std::max<int64_t>({writeMs, playMs, 1});
  return static_cast<int32_t>(100000.0 / static_cast<double>(t) * 2);
}

// Overwrites tracks 1 and 2 of the current song. The early returns leave before Ran is set; only
// the lack of space also fills Text.
TDiskSpeedResult RunDiskSpeedTest() {
  TDiskSpeedResult r;
  const std::string folder = TestFolder();
  if (FreeBytes(folder) < kFreeBytesNeeded) {
    r.Text = PS(1521);
    return r;
  }
  const std::string b1 = folder + "B1.WAV", b2 = folder + "B2.WAV", b3 = folder + "B3.WAV";
  const int32_t savedRate = SongSampleRate;
  SetRate(44100);
  const int64_t t0 = NowMs();
  for (const std::string& f : {b1, b2}) {
    if (!CreateWaveFile(f, kTestFileBytes)) {
      ::unlink(b1.c_str());
      ::unlink(b2.c_str());
      SetRate(savedRate);
      return r;
    }
  }
  r.WriteMs = NowMs() - t0;
  // This file is only written to displace the other two from the cache, outside the measured time,
  // and is deleted whether or not it was completed.
  const bool flushed = CreateWaveFile(b3, kFlushFileBytes);
  ::unlink(b3.c_str());
  if (!flushed) {
    ::unlink(b1.c_str());
    ::unlink(b2.c_str());
    SetRate(savedRate);
    return r;
  }
  // The two files become the regions of tracks 1 and 2 (their files in place).
  for (int t = 1; t <= 2; ++t) {
    if (!InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, t, t == 1 ? b1 : b2, true, true, 0, false)) {
      ::unlink(b1.c_str());
      ::unlink(b2.c_str());
      SetRate(savedRate);
      return r;
    }
    Song.TrackVars->TrackType[t] = 2;
    Song.TrackVars->PlayState[t] = 2;
  }

  WaveDev.DiskTestRunning = true;
  const uint8_t savedDriver = MainOptions.GetByte(MainOpt::AudioDriver);
  // ASIO is stopped while its option is still set; only then is driver 1 replaced by 0 for the
  // test.
  if (AsioDrv.AsioRunning.load()) StopAsio();
  if (savedDriver == 1) MainOptions.SetByte(MainOpt::AudioDriver, 0);
  const int64_t t1 = NowMs();
  if (Song.TimeVars) Song.TimeVars->CurrentTick.store(0);
  // The test's blocks are not the next playback's: its block size goes back.
  const int32_t savedBlockBytes = WaveDev.CurrentBlockFileBytes;
  // If the preparation fails the loop is skipped, but the stop and the restoring below still run.
  if (PrepareSongMix(0)) {
    const int32_t blockBytes = MMEBlockFileBytes();
    const int64_t end = static_cast<int64_t>(kTestFileBytes);
    // Ends when no track is playing any more or when the mix position reaches the length of one
    // test file, whichever comes first.
    while (AudioPlay.TracksStillPlaying > 0 && AudioPlay.MixPos < end) {
      WaveDev.CurrentBlockFileBytes = blockBytes;
      MixAudioBlock(0, blockBytes, false, true);
    }
  }
  StopAudioPlayback();  // closes every track file and frees the mix buffers
  WaveDev.CurrentBlockFileBytes = savedBlockBytes;
  // Taken after the stop, so closing the track files counts towards the play time.
  r.PlayMs = NowMs() - t1;
  WaveDev.DiskTestRunning = false;
  SetRate(savedRate);
  MainOptions.SetByte(MainOpt::AudioDriver, savedDriver);
  // The driver is started again only if it was the chosen one, is meant to stay on and is loaded.
  if (savedDriver == 1 && AsioAlwaysOn() && AsioDrv.AsioDriver) StartAsioDriver();

  r.Ran = true;
  r.Estimate = DiskSpeedEstimate(r.WriteMs, r.PlayMs);
  r.Text = PS(1522) + " " + std::to_string(r.Estimate) + "\n\n" + PS(1961) + "\n\n" +
           (CountAllPlugins() > 0 ? PS(1963) : PS(1962));
  return r;
}

// Halves the rate by keeping every second 16-bit sample, with no filtering. The checks before
// SetRate can return directly because nothing has been changed yet; each exit after it has to call
// restore.
bool ResampleTestToFile(const std::string& input, const std::string& output, std::string& message) {
  const int32_t savedRate = SongSampleRate, savedMixRate = WaveFileVars.MixdownSampleRate;
  const uint8_t savedRender = AudioMod.RenderMode;
  const uint16_t savedAlign = AudioClock.StreamFileBlockAlign;
  const auto restore = [&] {
    SetRate(savedRate);
    WaveFileVars.MixdownSampleRate = savedMixRate;
    AudioMod.RenderMode = savedRender;
    AudioClock.StreamFileBlockAlign = savedAlign;
  };
  TWaveEvent w;
  GetWaveFileInfo(input, w, false);
  if (w.WaveDataSize <= 0) {
    message = PS(989) + ": " + input;
    return false;
  }
  const int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    message = PS(989) + ": " + input;
    return false;
  }
  // These globals are set before CreateOutputWaveFile so that the output file is opened under the
  // test's rates.
  SetRate(22050);
  WaveFileVars.MixdownSampleRate = 11025;
  AudioMod.RenderMode = 1;
  AudioClock.StreamFileBlockAlign = static_cast<uint16_t>(IOBits / 8);
  if (!CreateOutputWaveFile(output)) {
    ::close(fd);
    restore();
    message = PS(1516);
    return false;
  }
  // Chunks of a second (the rate is at most 22,050), every second sample kept.
  const int64_t chunkBytes = int64_t(SongSampleRate / 2) * 2 * 2;
  // At 22,050 a chunk is 44,100 bytes, and the output needs half of that; the 2 extra bytes leave
  // room for one more sample.
  std::vector<uint8_t> in(static_cast<size_t>(chunkBytes)), out(static_cast<size_t>(chunkBytes / 2 + 2));
  bool ok = true;
  for (int64_t done = 0; done < w.WaveDataSize && ok;) {
    // Clearing the lowest bit keeps whole samples. If a single byte is left over, n becomes 0 and
    // the loop ends.
    const int64_t n = std::min<int64_t>(chunkBytes, w.WaveDataSize - done) & ~int64_t(1);
    if (n <= 0) break;
    const ssize_t got = ::pread(fd, in.data(), static_cast<size_t>(n), w.FileDataOffset + done);
    // A short read counts as a failure, since n never goes past the data size given by the header.
    if (got != n) {
      ok = false;
      message = PS(1515);
      break;
    }
    const int64_t samples = n / 2;
    int64_t k = 0;
    // A full chunk holds 22,050 samples, an even number, so the pattern of kept samples runs on
    // across chunks: 11,025 are kept from each.
    for (int64_t i = 0; i < samples; i += 2, ++k) std::memcpy(out.data() + 2 * k, in.data() + 2 * i, 2);
    if (!WaveFileVars.MixdownFile.Write(out.data(), static_cast<size_t>(2 * k))) {
      ok = false;
      message = PS(1516);
    }
    done += n;
  }
  ::close(fd);
  // The output is closed whatever happened before, but a failure here sets the message only if no
  // earlier one did.
  if (!CloseOutputWaveFile() && ok) {
    ok = false;
    message = PS(1516);
  }
  restore();
  return ok;
}

}  // namespace vx

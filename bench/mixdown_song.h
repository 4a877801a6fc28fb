#pragma once
// A song in memory made of WAV files, one audio track each, every file
// playing from the song's start: the set-up of bench/mixdown_tool, shared
// with its test. The program's records start as at start-up, with the default
// settings (mixer volume 100, centre pan, full port and master volume); the
// song's rate and width are the files'. A stereo file is split into two mono
// files in workDir (left and right half of a stereo track), as an import
// does; a mono file is played where it lies.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "audio/base/audio_module.h"
#include "audio/base/audio_time.h"
#include "audio/base/wave_file.h"
#include "audioengine/track_gains.h"
#include "core/event_list.h"
#include "core/event_payload.h"
#include "core/shared_globals.h"
#include "core/tempo_map.h"
#include "settings/config_file.h"
#include "settings/song_settings.h"
#include "song/mixer_table.h"
#include "song/song_audio_format.h"
#include "song/wave_event.h"

namespace vx::bench {

constexpr int kMaxSongFiles = 48;

namespace detail {

struct TFileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using TFile = std::unique_ptr<std::FILE, TFileCloser>;

inline void PutLE(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s.push_back(char(uint8_t(v >> (8 * i))));
}

// The 44-byte header of a mono PCM WAV of dataBytes.
inline std::string MonoWaveHeader(int32_t rate, int bits, uint32_t dataBytes) {
  const uint32_t block = uint32_t(bits / 8);
  std::string h = "RIFF";
  PutLE(h, 36 + dataBytes, 4);
  h += "WAVEfmt ";
  PutLE(h, 16, 4);
  PutLE(h, 1, 2);
  PutLE(h, 1, 2);
  PutLE(h, uint32_t(rate), 4);
  PutLE(h, uint32_t(rate) * block, 4);
  PutLE(h, block, 2);
  PutLE(h, uint32_t(bits), 2);
  h += "data";
  PutLE(h, dataBytes, 4);
  return h;
}

// Writes the two channels of the stereo data of source (dataBytes at
// dataOffset, sampleBytes a sample) to left and right.
inline bool SplitStereoWave(const std::string& source, int64_t dataOffset, uint32_t dataBytes, int32_t rate,
                            int sampleBytes, const std::string& left, const std::string& right, std::string& error) {
  TFile in(std::fopen(source.c_str(), "rb"));
  TFile l(std::fopen(left.c_str(), "wb"));
  TFile r(std::fopen(right.c_str(), "wb"));
  if (!in || !l || !r || std::fseek(in.get(), long(dataOffset), SEEK_SET) != 0) {
    error = "cannot split " + source + " into " + left + " and " + right;
    return false;
  }
  const uint32_t frame = uint32_t(2 * sampleBytes);
  const uint32_t frames = dataBytes / frame;
  const std::string header = MonoWaveHeader(rate, sampleBytes * 8, frames * uint32_t(sampleBytes));
  bool ok = std::fwrite(header.data(), 1, header.size(), l.get()) == header.size() &&
            std::fwrite(header.data(), 1, header.size(), r.get()) == header.size();
  constexpr uint32_t kChunkFrames = 65536;
  std::vector<uint8_t> chunk(size_t(kChunkFrames) * frame), a(size_t(kChunkFrames) * sampleBytes),
      b(size_t(kChunkFrames) * sampleBytes);
  for (uint32_t done = 0; ok && done < frames;) {
    const uint32_t n = std::min(kChunkFrames, frames - done);
    if (std::fread(chunk.data(), frame, n, in.get()) != n) {
      error = source + ": the file ends before its data chunk does";
      return false;
    }
    for (uint32_t f = 0; f < n; ++f)
      for (int k = 0; k < sampleBytes; ++k) {
        a[size_t(f) * sampleBytes + k] = chunk[size_t(f) * frame + k];
        b[size_t(f) * sampleBytes + k] = chunk[size_t(f) * frame + sampleBytes + k];
      }
    ok = std::fwrite(a.data(), size_t(sampleBytes), n, l.get()) == n &&
         std::fwrite(b.data(), size_t(sampleBytes), n, r.get()) == n;
    done += n;
  }
  ok = ok && std::fflush(l.get()) == 0 && std::fflush(r.get()) == 0;
  if (!ok) error = "cannot write " + left + " or " + right;
  return ok;
}

inline void AddRegion(int slot, const std::string& path, int32_t dataOffset, int32_t dataBytes) {
  TWaveEvent* w = NewWaveEvent();
  w->TempFileName = path;
  w->FileDataOffset = dataOffset;
  w->WaveDataSize = dataBytes;
  w->FileSize = dataOffset + dataBytes;
  SetEventPayload(InsertEvent(slot, 126, 0, 0, 0, 0, false), w);
  TrackVars->PlayState[slot] = 2;
}

}  // namespace detail

// The program's records as at start-up with the default settings and an
// empty song; false when memory runs out.
inline bool ResetToDefaultSong() {
  if (!AllocateSharedRecords() || !InitTempoMap()) return false;
  ChaseTempoToTick(0);
  ResetAudioModule();
  ChaseTempoSegment(0);
  ChasePlaybackTempoSegment(0);
  InstallWaveEventHooks();
  ResetEventLists();
  SetConfigDefaults();
  SetSongSettingsDefaults(SongSettings);
  InitMixerTable();
  for (auto& v : AudioPortVolume) v = 127;
  Switches->MasterVolume.store(127);
  return true;
}

// Builds the song of files (1 to 48 WAV files of one PCM format, 16- or
// 24-bit, mono or stereo) after ResetToDefaultSong. error names the file at
// fault when false.
inline bool BuildSongOfWaveFiles(const std::vector<std::string>& files, const std::string& workDir,
                                 std::string& error) {
  if (files.empty() || int(files.size()) > kMaxSongFiles) {
    error = "between 1 and " + std::to_string(kMaxSongFiles) + " WAV files make a song, not " +
            std::to_string(files.size());
    return false;
  }
  std::vector<WaveFileInfoRec> infos(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    WaveFileInfoRec& w = infos[i];
    if (!ReadWaveFileInfo(files[i], w) || w.DataSize <= 0) {
      error = files[i] + ": not a WAV file with audio data";
      return false;
    }
    if (w.FormatTag != 1 || (w.Bits != 16 && w.Bits != 24) || (w.Channels != 1 && w.Channels != 2)) {
      error = files[i] + ": only 16- or 24-bit PCM, mono or stereo, is mixed (this file has " +
              std::to_string(int(w.Channels)) + " channels of " + std::to_string(int(w.Bits)) + " bits)";
      return false;
    }
    if (w.SampleRate != infos[0].SampleRate || w.Bits != infos[0].Bits) {
      error = files[i] + ": " + std::to_string(w.SampleRate) + " Hz " + std::to_string(int(w.Bits)) +
              "-bit, unlike " + files[0] + " (" + std::to_string(infos[0].SampleRate) + " Hz " +
              std::to_string(int(infos[0].Bits)) + "-bit), which sets the song's format";
      return false;
    }
  }
  SetSongAudioFormat(infos[0].SampleRate, infos[0].Bits);
  for (size_t i = 0; i < files.size(); ++i) {
    const WaveFileInfoRec& w = infos[i];
    const int t = int(i) + 1;
    TrackVars->Port[t] = 1;
    const int sampleBytes = w.Bits / 8;
    if (w.Channels == 1) {
      TrackVars->TrackType[t] = 2;
      const int32_t bytes = w.DataSize / sampleBytes * sampleBytes;
      detail::AddRegion(t, files[i], w.DataOffset, bytes);
      continue;
    }
    const std::string left = workDir + "/t" + std::to_string(t) + "L.wav";
    const std::string right = workDir + "/t" + std::to_string(t) + "R.wav";
    if (!detail::SplitStereoWave(files[i], w.DataOffset, uint32_t(w.DataSize), w.SampleRate, sampleBytes, left,
                                 right, error))
      return false;
    TrackVars->TrackType[t] = TrackVars->TrackType[t + 48] = 3;
    const int32_t bytes = w.DataSize / (2 * sampleBytes) * sampleBytes;
    detail::AddRegion(t, left, 44, bytes);
    detail::AddRegion(t + 48, right, 44, bytes);
  }
  return true;
}

}  // namespace vx::bench

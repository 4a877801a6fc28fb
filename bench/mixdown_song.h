#pragma once
// A song in memory made of WAV files, one audio track each, every file
// playing from the song's start: the set-up of bench/mixdown_tool, shared
// with its test. The program's records start as at start-up, with the default
// settings (mixer volume 100, centre pan, full port and master volume); the
// song's rate and width are the files'. A stereo file is split into two mono
// files in workDir (left and right half of a stereo track) by the converter,
// as an import does; a mono file is played where it lies. The converter's
// request and reply go through the program folder (VXW_HOME).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/base/audio_module.h"
#include "audio/base/audio_time.h"
#include "audio/base/wave_file.h"
#include "audio/converter/conversion_engine.h"
#include "audio/converter/converter_support.h"
#include "audio/converter/request_file.h"
#include "audioengine/track_gains.h"
#include "settings/config_file.h"
#include "settings/song_settings.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "song/song_audio_format.h"
#include "song/tempo_map.h"
#include "song/wave_event.h"

namespace vx::bench {

constexpr int kMaxSongFiles = 48;

namespace detail {

// Splits the stereo WAV source into two mono files of its own rate and width
// as an import does: one run of the converter's split (the request the
// import writes, run in this process). left is the left side; right, named
// by the converter, the right side. false with error naming the file.
inline bool SplitStereoWave(const std::string& source, int32_t rate, int bits, const std::string& left,
                            std::string& right, std::string& error) {
  conv::TConverterRequest r;
  r.Add("Tool", 1);
  r.Add("NumberOfInputFiles", 1);
  r.Add("SongSamplingRate", rate);
  r.Add("SongBitResolution", bits);
  r.AddItem("Input", 1, source);
  r.AddItem("Output", 1, left);
  for (const char* key : {"FileOffset", "StartFrame", "EndFrame"}) r.AddItem(key, 1, 0);
  conv::NotYetDisplayedErrorStringBox = true;
  bool ok = r.Write() && conv::ReadInputTxtFile();
  if (ok) {
    conv::ExecuteTool();
    ok = conv::ReadConverterReply();
  }
  if (!ok) {
    error = "cannot split " + source + " into " + left + " and its right side";
    return false;
  }
  right = conv::SplitChannelNames(left, 2, false).back();
  return true;
}

inline void AddRegion(int slot, const std::string& path, int32_t dataOffset, int32_t dataBytes) {
  TWaveEvent* w = NewWaveEvent();
  w->TempFileName = path;
  w->FileDataOffset = dataOffset;
  w->WaveDataSize = dataBytes;
  w->FileSize = dataOffset + dataBytes;
  SetEventPayload(InsertEvent(slot, 126, 0, 0, 0, 0, false), w);
  Song.TrackVars->PlayState[slot] = 2;
}

// A mono file the split wrote as a region of slot; false when it holds no audio.
inline bool AddSplitRegion(int slot, const std::string& path) {
  WaveFileInfoRec info{};
  if (!ReadWaveFileInfo(path, info) || info.DataSize <= 0) return false;
  AddRegion(slot, path, info.DataOffset, info.DataSize);
  return true;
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
  ResetEventLists();
  SetConfigDefaults();
  SetSongSettingsDefaults(SongSettings);
  InitMixerTable();
  for (auto& v : TrackGainVars.AudioPortVolume) v = 127;
  Song.Switches->MasterVolume.store(127);
  return true;
}

// Builds the song of files (1 to 48 WAV files of one PCM format, 16- or
// 24-bit, mono or stereo) after ResetToDefaultSong. error names the file at
// fault when false.
inline bool BuildSongOfWaveFiles(const std::vector<std::string>& names, const std::string& workDir,
                                 std::string& error) {
  // Whole paths: the converter takes a relative name in its program folder,
  // and its first run makes that folder the current one.
  std::vector<std::string> files;
  for (const std::string& name : names) {
    std::error_code ec;
    const std::filesystem::path whole = std::filesystem::absolute(name, ec);
    files.push_back(ec ? name : whole.string());
  }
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
    Song.TrackVars->Port[t] = 1;
    const int sampleBytes = w.Bits / 8;
    if (w.Channels == 1) {
      Song.TrackVars->TrackType[t] = 2;
      const int32_t bytes = w.DataSize / sampleBytes * sampleBytes;
      detail::AddRegion(t, files[i], w.DataOffset, bytes);
      continue;
    }
    const std::string left = workDir + "/t" + std::to_string(t) + "_0.wav";
    std::string right;
    if (!detail::SplitStereoWave(files[i], w.SampleRate, w.Bits, left, right, error)) return false;
    Song.TrackVars->TrackType[t] = Song.TrackVars->TrackType[t + 48] = 3;
    if (!detail::AddSplitRegion(t, left) || !detail::AddSplitRegion(t + 48, right)) {
      error = "the split of " + files[i] + " wrote no audio";
      return false;
    }
  }
  return true;
}

}  // namespace vx::bench

#pragma once
// A song in memory for the audio editing tests: 44.1 kHz 16-bit, the default
// tempo map (120 BPM at 120 PPQ: 240 ticks a second, so one tick is 367.5
// file bytes and bytes(t) = trunc(ms(t) x 88.2) to whole samples), region
// files made by sox or by the test, and an undo level of the test's own.
#include <gtest/gtest.h>
#include <dirent.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "audio/base/audio_module.h"
#include "audio/base/audio_time.h"
#include "audio/base/wave_file.h"
#include "audiowork/editing/audio_undo.h"
#include "audiowork/editing/disk_space_guards.h"
#include "audiowork/editing/range_copy.h"
#include "audiowork/editing/region_files.h"
#include "audiowork/editing/temp_wave_files.h"
#include "core/memory.h"
#include "core/message_catalogue.h"
#include "platform/paths.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "song/wave_event.h"
#include "songfiles/song_file_names.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/support/test_home.h"

namespace vx::test {

// The test's stand-in for the undo history: one open level whose saved
// slot lists the edits fill.
struct TTestUndoLevel {
  EvPntr Heads[kTrackSlotCount + 1] = {};
  EvPntr Tails[kTrackSlotCount + 1] = {};
  uint8_t Kinds[kTrackSlotCount + 1] = {};
  bool Saved[kTrackSlotCount + 1] = {};
  bool Open = false;
  void Free() {
    for (int s = 1; s <= kTrackSlotCount; ++s) {
      if (Heads[s]) {
        EvPntr walk = nullptr;
        FreeEventRange(walk, Heads[s], Tails[s], true);
      }
      Heads[s] = Tails[s] = nullptr;
      Saved[s] = false;
    }
  }
};
inline TTestUndoLevel TestLevel;

inline int64_t HugeFreeSpace(const std::string&) { return int64_t(1) << 50; }

class RegionFixture : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(AllocateSharedRecords());
    ASSERT_TRUE(InitTempoMap());
    ChaseTempoToTick(0);
    ResetAudioModule();
    SetSongAudioFormat(44100, 16);
    ChaseTempoSegment(0);
    ResetEventLists();
    TempWaveCounter = -1;
    SetFreeDiskSpaceSource(&HugeFreeSpace);
    TestLevel = TTestUndoLevel{};
    AudioUndoHooks.OpenUndoLevel = [] { return TestLevel.Open ? 1 : 0; };
    AudioUndoHooks.StoreSlotList = [](int32_t, int32_t slot, EvPntr first, EvPntr last, uint8_t kind, int32_t) {
      if (TestLevel.Saved[slot]) {
        EvPntr walk = nullptr;
        if (first) FreeEventRange(walk, first, last, true);
        return;
      }
      TestLevel.Heads[slot] = first;
      TestLevel.Tails[slot] = last;
      TestLevel.Kinds[slot] = kind;
      TestLevel.Saved[slot] = true;
    };
    dir_ = MakeTempDir("regions");
    ClearAudioTemp();
  }
  void TearDown() override {
    TestLevel.Free();
    ResetEventLists();
    AudioUndoHooks = TAudioUndoHooks{};
    SetFreeDiskSpaceSource(nullptr);
    ResetAudioModule();
  }

  static void ClearAudioTemp() {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(AudioTempFolderPath(), ec))
      std::filesystem::remove(e.path(), ec);
  }
  // Names in the audio temp folder.
  static std::set<std::string> TempNames() {
    std::set<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(AudioTempFolderPath(), ec))
      out.insert(e.path().filename().string());
    return out;
  }

  // A mono 16-bit file of n samples with sample i = f(i); its path.
  std::string Ramp(const std::string& name, int n, int start = 1) {
    std::string data(size_t(n) * 2, '\0');
    for (int i = 0; i < n; ++i) {
      const int16_t v = int16_t((start + i) % 30000);
      std::memcpy(&data[size_t(i) * 2], &v, 2);
    }
    const std::string path = dir_ + name + ".wav";
    WriteFileBytes(path, MakeWav(1, 44100, 16, data));
    return path;
  }
  // A sox tone file (mono, the song's format); its path.
  std::string Tone(const std::string& name, double seconds, int hz) {
    const std::string path = dir_ + name + ".wav";
    RunCapture("sox -n -r 44100 -b 16 -c 1 '" + path + "' synth " + std::to_string(seconds) + " sine " +
               std::to_string(hz) + " vol 0.5");
    return path;
  }
  // The data bytes of a WAV file.
  static std::string DataOf(const std::string& path) {
    const std::string bytes = ReadFileBytes(path);
    WaveFileInfoRec info{};
    if (!ReadWaveFileInfo(path, info)) return {};
    return bytes.substr(size_t(info.DataOffset), size_t(info.DataSize));
  }
  // sox's cut of a file: samples [from, from + count).
  std::string SoxTrim(const std::string& path, int64_t from, int64_t count) {
    const std::string out = dir_ + "trim" + std::to_string(trims_++) + ".wav";
    RunCapture("sox '" + path + "' '" + out + "' trim " + std::to_string(from) + "s " + std::to_string(count) + "s");
    return DataOf(out);
  }
  // The region's audio, read through its record.
  static std::string RegionData(const EvRec* e) {
    const TWaveEvent* w = GetWaveEvent(e);
    const std::string bytes = ReadFileBytes(w->TempFileName);
    return bytes.substr(size_t(w->FileDataOffset), size_t(w->WaveDataSize));
  }
  // A region of the whole file at tick (the slot made a mono audio track).
  EvPntr Region(int slot, int32_t tick, const std::string& path) {
    TWaveEvent* w = NewWaveEvent();
    GetWaveFileInfo(path, *w, false);
    w->MS = TickToMsRounded(tick);
    EvPntr e = InsertEvent(slot, kAudioEventType, 0, 0, tick, 0, false);
    EXPECT_TRUE(SetEventPayload(e, w));
    Song.TrackVars->TrackType[slot] = 2;
    Song.TrackVars->PlayState[slot] = 2;
    return e;
  }
  static std::vector<EvPntr> Events(int slot) {
    std::vector<EvPntr> out;
    for (EvPntr e = Song.TrackEventHeads[slot]; e; e = e == Song.TrackEventTails[slot] ? nullptr : e->next) out.push_back(e);
    return out;
  }

  std::string dir_;
  int trims_ = 0;
};

}  // namespace vx::test

#pragma once
// A song in memory with audio tracks whose regions are small 16-bit wave
// files, for the block mix tests. Default tempo map: 240 ticks a second, so
// at 44.1 kHz 16-bit one tick is 367.5 file bytes and 24 ticks are 4,410
// samples.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/base/audio_module.h"
#include "audio/base/audio_time.h"
#include "audioengine/audio_playback.h"
#include "audioengine/track_gains.h"
#include "settings/main_options.h"
#include "settings/song_settings.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "song/wave_event.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/support/test_home.h"

namespace vx::test {

class PlaybackFixture : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(AllocateSharedRecords());
    ASSERT_TRUE(InitTempoMap());
    ChaseTempoToTick(0);
    ResetAudioModule();
    ChaseTempoSegment(0);
    ChasePlaybackTempoSegment(0);
    InitMixerTable();
    ResetEventLists();
    MainOptions.SetBool(MainOpt::OutputPortsAsSubgroups, false);
    MainOptions.SetBool(MainOpt::RealTimeEffects, true);
    for (auto& v : TrackGainVars.AudioPortVolume) v = 127;
    SongSettings.SetByte(6476, 0);  // the song's mono output off
    for (uint32_t p = 475; p <= 490; ++p) MainOptions.SetByte(p, 127);
    Song.Switches->MasterVolume.store(127);
    AudioMod.AudioOutputPortCount.store(1);
    dir_ = MakeTempDir("mix");
  }
  void TearDown() override {
    StopAudioPlayback();
    ResetEventLists();
    ResetAudioModule();
  }

  // A mono 16-bit wave file of the samples; its path.
  std::string Wave(const std::string& name, const std::vector<int16_t>& samples) {
    std::string data(samples.size() * 2, '\0');
    std::memcpy(data.data(), samples.data(), data.size());
    const std::string path = dir_ + name + ".wav";
    WriteFileBytes(path, MakeWav(1, 44100, 16, data));
    return path;
  }
  // A region of the file at tick in the slot (the track's type set).
  void Region(int slot, int32_t tick, const std::string& path, int32_t dataBytes, uint8_t type = 2) {
    TWaveEvent* w = NewWaveEvent();
    w->TempFileName = path;
    w->FileDataOffset = 44;
    w->WaveDataSize = dataBytes;
    w->FileSize = dataBytes + 44;
    EvPntr e = InsertEvent(slot, 126, 0, 0, tick, 0, false);
    ASSERT_TRUE(SetEventPayload(e, w));
    const int t = slot > 48 ? slot - 48 : slot;
    Song.TrackVars->TrackType[t] = type;
    if (slot > 48) Song.TrackVars->TrackType[slot] = type;
    Song.TrackVars->PlayState[slot] = 2;
    Song.TrackVars->PlayState[t] = 2;
    if (Song.TrackVars->Port[t] == 0) Song.TrackVars->Port[t] = 1;
  }
  // A constant-valued file of n samples as a region.
  void Constant(int slot, int32_t tick, int16_t value, int n, uint8_t type = 2) {
    Region(slot, tick, Wave("c" + std::to_string(slot) + "_" + std::to_string(tick), std::vector<int16_t>(size_t(n), value)),
           n * 2, type);
  }
  // Port 1's left and right samples after a block.
  int16_t Out(int frame, int channel, int port = 1) {
    int16_t v;
    std::memcpy(&v, OutputPortBuffer(port) + 4 * frame + 2 * channel, 2);
    return v;
  }

  std::string dir_;
};

}  // namespace vx::test

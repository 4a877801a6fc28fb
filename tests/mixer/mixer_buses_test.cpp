// The aux busses and output ports in the options, the port texts of the
// strips (subgroups), the plug-in groups, and the strips' information hint.
#include <gtest/gtest.h>

#include <vector>

#include "audio/base/audio_module.h"
#include "audioengine/track_gains.h"
#include "core/song_texts.h"
#include "mixer/mixer_buses.h"
#include "settings/main_options.h"
#include "settings/track_services.h"
#include "song/mixer_table.h"
#include "tests/engine/engine_fixture.h"

namespace vx::test {
namespace {

class MixerBusesTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    InitMixerTable();
    ResetMixerTableDefaults();
    for (int t = 1; t <= 48; ++t) Song.TrackVars->TrackType[t] = 1;
  }
  void TearDown() override {
    AudioMod.AudioOutputPortCount.store(0);
    MainOptions.SetByte(MainOpt::OutputPortsAsSubgroups, 0);
    EngineTest::TearDown();
  }
};

TEST_F(MixerBusesTest, AuxAndPortValuesLiveAtTheirOptionOffsets) {
  struct Case {
    int aux;
    uint32_t send, ret, port;
  };
  for (const Case& c : {Case{1, 439, 440, 445}, Case{2, 441, 442, 446}, Case{3, 1528, 1534, 1540},
                        Case{8, 1533, 1539, 1545}}) {
    SetAuxSendLevel(c.aux, 11);
    SetAuxReturnLevel(c.aux, 22);
    SetAuxOutputPort(c.aux, 5);
    EXPECT_EQ(MainOptions.GetByte(c.send), 11) << c.aux;
    EXPECT_EQ(MainOptions.GetByte(c.ret), 22) << c.aux;
    EXPECT_EQ(MainOptions.GetByte(c.port), 5) << c.aux;
    EXPECT_EQ(AuxSendLevel(c.aux), 11);
    EXPECT_EQ(AuxReturnLevel(c.aux), 22);
    EXPECT_EQ(AuxOutputPort(c.aux), 5);
  }
  // Out of range: nothing is written, a port outside 1..16 is refused.
  SetAuxOutputPort(3, 17);
  EXPECT_EQ(AuxOutputPort(3), 5);
  SetAuxSendLevel(9, 50);
  EXPECT_EQ(AuxSendLevel(9), 0);
  // The master volume of port n is byte 474 + n, and the block mix takes it.
  SetOutputPortMasterVolume(3, 64);
  EXPECT_EQ(MainOptions.GetByte(477), 64);
  EXPECT_EQ(TrackGainVars.AudioPortVolume[3], 64);
  EXPECT_EQ(MainOptions.GetByte(MainOpt::RealTimeEffects), MainOptions.GetByte(474));
  SetOutputPortMasterVolume(3, 127);
}

TEST_F(MixerBusesTest, PluginGroupsOfAuxBussesAndOutputPorts) {
  const int auxGroups[9] = {0, 49, 50, 83, 84, 85, 86, 87, 88};
  for (int a = 1; a <= 8; ++a) {
    EXPECT_EQ(AuxPluginGroup(a), auxGroups[a]);
    EXPECT_EQ(AuxOfPluginGroup(auxGroups[a]), a);
  }
  EXPECT_EQ(OutputPortPluginGroup(1), 51);
  EXPECT_EQ(OutputPortPluginGroup(16), 66);
  EXPECT_EQ(OutputPortOfPluginGroup(66), 16);
  EXPECT_EQ(OutputPortOfPluginGroup(67), 0);
  EXPECT_EQ(AuxOfPluginGroup(82), 0);
}

TEST_F(MixerBusesTest, PortTextsNameSubgroupsOnlyWithTheOption) {
  AudioMod.AudioOutputPortCount.store(2);
  EXPECT_EQ(AudioPortText(3), "A3");
  MainOptions.SetByte(MainOpt::OutputPortsAsSubgroups, 1);
  EXPECT_EQ(AudioPortText(2), "A2");
  EXPECT_EQ(AudioPortText(3), "G3");
  Song.TrackVars->Port[4] = 3;
  Song.TrackVars->TrackType[4] = 2;
  EXPECT_EQ(TrackPortText(4), "G3");
  Song.TrackVars->TrackType[4] = 1;
  Song.TrackVars->Port[4] = 18;
  EXPECT_EQ(TrackPortText(4), "S2");
  Song.TrackVars->Port[4] = 16;
  EXPECT_EQ(TrackPortText(4), "M16");
}

TEST_F(MixerBusesTest, AudioVolumesInDecibels) {
  struct Case {
    int volume, db;
  };
  for (const Case& c : {Case{0, -320}, Case{127, 0}, Case{64, -12}, Case{90, -6}, Case{1, -84}})
    EXPECT_EQ(AudioVolumeDb(c.volume), c.db) << c.volume;
}

TEST_F(MixerBusesTest, InformationHintOfAudioAndMidiTracks) {
  // A mono audio track at volume 0, pan hard left, and its plug-in slots.
  Song.TrackVars->TrackType[2] = 2;
  Song.TrackVars->EventCount[2] = 3;
  Song.MixerTable.Volume[2] = 0;
  Song.MixerTable.Pan[2] = 0;
  Song.MixerTable.ReverbOrAux1Send[2] = 5;
  Song.MixerTable.ExpressionOrAux4Send[2] = 0;
  MixerBusHooks.TrackPluginNames = [](std::string names[4], int group) {
    for (int i = 0; i < 4; ++i) names[i] = "None";
    if (group == 2) names[1] = "Echo";
  };
  const std::string audio = BuildBigInfoHint(2, "Guitar");
  EXPECT_EQ(audio,
            "Track: Guitar\r\n"
            "Mono Audio; Num Events = 3\r\n"
            "Volume = -320 dB; Pan = -64; \r\n"
            "Aux 1 = 5; Aux 2 = 0; Aux 3 = 0; Aux 4 = 0; \r\n\r\n"
            "FX Slot 1 = None\r\nFX Slot 2 = Echo\r\nFX Slot 3 = None\r\nFX Slot 4 = None");
  MixerBusHooks.TrackPluginNames = nullptr;
  // A MIDI track on the drum channel names its kit by number; unset banks read None.
  Song.TrackVars->Channel[1] = 10;
  Song.TrackVars->Patch[1] = 25;
  Song.TrackVars->BankMSB[1] = 255;
  Song.TrackVars->BankLSB[1] = 0;
  Song.TrackVars->EventCount[1] = 7;
  Song.MixerTable.Volume[1] = 100;
  Song.MixerTable.Pan[1] = 64;
  const std::string midi = BuildBigInfoHint(1, "Drums");
  EXPECT_NE(midi.find("Track: Drums\r\nTrack Type = MIDI; Num Events = 7\r\n"), std::string::npos) << midi;
  const std::string kit = "Drum Kit " + std::to_string(25 + (GetPatchNumberBase(1) == 1 ? 1 : 0));
  EXPECT_NE(midi.find(kit + "; MSB = None; LSB = 0; \r\n"), std::string::npos) << midi;
  EXPECT_NE(midi.find("Volume = 100; Pan = 0; \r\n"), std::string::npos) << midi;
  EXPECT_EQ(midi.find("Aux 1"), std::string::npos);
}

TEST_F(MixerBusesTest, SelectingWithTheNumberLabel) {
  struct Case {
    std::vector<int> selected;
    int current, track;
    bool make, shift;
    std::vector<int> wantSelected;
    int wantCurrent;
  };
  const Case cases[] = {
      // Without Shift the track joins and becomes current.
      {{5}, 5, 9, true, false, {5, 9}, 9},
      // Shift after the current track: current through the track.
      {{5}, 5, 8, true, true, {5, 6, 7, 8}, 5},
      // Shift before it: the track, and those after it that lie before the current one.
      {{5, 20}, 5, 2, true, true, {2, 3, 4}, 5},
      // Deselecting the only selected track keeps it selected and current.
      {{7}, 3, 7, false, false, {7}, 7},
      // Deselecting the current track makes the lowest selected one current.
      {{4, 9, 12}, 9, 9, false, false, {4, 12}, 4},
  };
  for (const Case& c : cases) {
    for (int t = 1; t <= 48; ++t) Song.TrackVars->Selected[t] = false;
    for (int t : c.selected) Song.TrackVars->Selected[t] = true;
    Song.TrackVars->CurrentTrack = c.current;
    SelectNewTrack(c.track, c.make, c.shift);
    std::vector<int> got;
    for (int t = 1; t <= 48; ++t)
      if (Song.TrackVars->Selected[t]) got.push_back(t);
    EXPECT_EQ(got, c.wantSelected) << c.track;
    EXPECT_EQ(Song.TrackVars->CurrentTrack, c.wantCurrent) << c.track;
  }
}

}  // namespace
}  // namespace vx::test

// The colour scheme, a track's own colours and the .COL preset files.
#include "views/tracks/track_colors.h"

#include <gtest/gtest.h>

#include "accompaniment/accomp_tracks.h"
#include "core/song_texts.h"
#include "core/ui_services.h"
#include "settings/main_options.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

// These tests follow a colour through three places: the scheme's slots in the options record, the
// preset files that carry those slots to disk and back, and the tracks, whose own colours go
// before the scheme. All of that state is global, so the fixture sets it up again for each test.
// The helper here builds file bodies from consecutive colours, low byte first: base 0x00AA00 gives
// the bytes 00 AA 00 00, then 01 AA 00 00, so a colour read into the wrong slot shows up.
std::string Colours(int n, uint32_t base) {
  std::string s;
  for (int i = 0; i < n; ++i)
    for (int b = 0; b < 4; ++b) s.push_back(static_cast<char>(((base + i) >> (8 * b)) & 0xFF));
  return s;
}

// Error messages are collected in a list instead of being displayed, which lets a test check both
// their text and their number.
class TrackColors : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AllocateSharedRecords());
    InitMixerTable();
    ResetSchemeDefaults();
    dir = test::MakeTempDir("col");
    UiServices.ErrorBox = [](const std::string& text, const std::string&) { Shown().push_back(text); };
    Shown().clear();
  }
  // The hook is global and would otherwise go on collecting messages for tests outside this
  // fixture.
  void TearDown() override { UiServices.ErrorBox = nullptr; }
  // The list is a function static because the hook's lambda captures nothing. It outlives each
  // test, so SetUp has to empty it.
  static std::vector<std::string>& Shown() {
    static std::vector<std::string> v;
    return v;
  }
  std::string dir;
};

TEST_F(TrackColors, SchemeLivesInTheOptionsRecordInTwoRuns) {
  // Element 15 ("Odd # MIDI Track Event Background") is slot 9: byte 6828 + 36.
  EXPECT_EQ(SchemeElementColor(15), 142u | (151u << 8) | (181u << 16));
  EXPECT_EQ(static_cast<uint32_t>(MainOptions.GetInt32(6828 + 36)), SchemeElementColor(15));
  // Element 33 is slot 33: the second run at 18165 + 4 x 21.
  SetSchemeElementColor(33, 0x123456);
  // 84 is 4 x 21 and 21 is 33 - 12, so this run begins with slot 12. Element and slot numbers may
  // differ, as 15 and 9 do above.
  EXPECT_EQ(MainOptions.GetInt32(18165 + 84), 0x123456);
  EXPECT_EQ(ColorElementInfo(33).Slot, 33);
  EXPECT_TRUE(ColorElementInfo(0).Greyed);
  EXPECT_FALSE(ColorElementInfo(10).Greyed);
}

TEST_F(TrackColors, FilesRoundTripAndShortFilesChangeOnlyWhatTheyHold) {
  // The factor gives every slot its own colour without a carry between bytes: slot 33 gets
  // 0x010203 x 34 = 0x224466.
  for (int s = 0; s < kColorElementCount; ++s) SetSchemeSlotColor(s, 0x010203 * (s + 1));
  const auto written = SchemeSlots();
  const std::string file = dir + "Preset1 Mine.COL";
  ASSERT_TRUE(WriteColorFile(file));
  const std::string bytes = test::ReadFileBytes(file);
  // 8 bytes of magic and 34 colours of 4 bytes: 8 + 136 = 144.
  ASSERT_EQ(bytes.size(), 144u);
  EXPECT_EQ(bytes.substr(0, 8), "VXCOL101");
  EXPECT_EQ(static_cast<uint8_t>(bytes[8]), 0x03);  // slot 0, little-endian
  // Without this reset the slots would still hold the written colours, and the comparison would
  // pass even if reading did nothing.
  ResetSchemeDefaults();
  ASSERT_TRUE(ReadColorFile(file));
  EXPECT_EQ(SchemeSlots(), written);

  // 56 bytes: the magic and 12 colours.
  ResetSchemeDefaults();
  const auto defaults = SchemeSlots();
  test::WriteFileBytes(dir + "short.COL", "VXCOL101" + Colours(12, 0x00AA00));
  ASSERT_TRUE(ReadColorFile(dir + "short.COL"));
  for (int s = 0; s < 12; ++s) EXPECT_EQ(SchemeSlotColor(s), 0x00AA00u + s) << s;
  // Slots past the file's end keep what they held before the read, here the defaults.
  for (int s = 12; s < kColorElementCount; ++s) EXPECT_EQ(SchemeSlotColor(s), defaults[s]) << s;
  EXPECT_TRUE(Shown().empty());
}

TEST_F(TrackColors, AWrongMagicOrAMissingFileChangesNothing) {
  const auto before = SchemeSlots();
  // The body has its full 34 colours, so only the last character of the magic can cause the
  // refusal.
  test::WriteFileBytes(dir + "bad.COL", "VXCOL100" + Colours(34, 7));
  EXPECT_FALSE(ReadColorFile(dir + "bad.COL"));
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_NE(Shown()[0].find("bad.COL header file is incorrect"), std::string::npos);
  // Two bytes cannot even hold the magic; this is reported like a wrong one and makes the second
  // message.
  test::WriteFileBytes(dir + "tiny.COL", "VX");
  EXPECT_FALSE(ReadColorFile(dir + "tiny.COL"));
  EXPECT_FALSE(ReadColorFile(dir + "absent.COL"));
  EXPECT_EQ(Shown().size(), 2u);  // the missing file says nothing
  EXPECT_EQ(SchemeSlots(), before);
}

TEST_F(TrackColors, PresetListRules) {
  const struct {
    const char* name;
    int number;
    const char* shown;
  } names[] = {{"Preset3 Dark Stage.COL", 3, "Dark Stage"}, {"Preset12.COL", 12, ""}, {"PresetAbc.COL", -1, ""},
               {"Preset0 Zero.COL", 0, "Zero"}};
  for (const auto& n : names) {
    EXPECT_EQ(PresetNumberOfFile(n.name), n.number) << n.name;
    EXPECT_EQ(PresetDisplayName(n.name), n.shown) << n.name;
  }
  // Of two files with the same number the first in the list wins. A name without a number and a
  // number above 999 get no entry, so one preset remains.
  const auto presets = BuildPresetArray({"Preset5 First.COL", "Preset5 Second.COL", "PresetAbc.COL", "Preset1000 x.COL"});
  EXPECT_EQ(presets[5], "Preset5 First.COL");
  int listed = 0;
  for (int n = 1; n <= 999; ++n) listed += !presets[n].empty();
  EXPECT_EQ(listed, 1);
}

TEST_F(TrackColors, OwnColoursGoBeforeTheSchemeOfTheTrackKind) {
  Song.TrackVars->TrackType[1] = 1;
  Song.TrackVars->TrackType[2] = 1;
  Song.TrackVars->TrackType[3] = 2;
  EXPECT_EQ(MidiBackColor(1), SchemeElementColor(15));  // odd MIDI
  EXPECT_EQ(MidiBackColor(2), SchemeElementColor(17));  // even MIDI
  EXPECT_EQ(AudioBackColor(3), SchemeElementColor(11));  // odd audio
  EXPECT_EQ(AudioBackColor(3 + 48), SchemeElementColor(11));  // right channel: its track
  // The word counts anywhere in the name and in lower case, and moves the track from element 11 to
  // 23.
  TrackNames[3] = "my vivobeats loop";
  EXPECT_EQ(AudioBackColor(3), SchemeElementColor(23));
  TrackNames[3].clear();
  SetTrackBackColor(1, 0x0000FF);
  SetTrackForeColor(1, 0x00FF00);
  EXPECT_EQ(MidiBackColor(1), 0x0000FFu);
  EXPECT_EQ(MidiNoteColor(1), 0x00FF00u);
  EXPECT_EQ(TrackEffectiveColor(1, true), 0x0000FFu);
  EXPECT_EQ(TrackSchemeColor(1, true), SchemeElementColor(15));
  // The colours live in the mixer table's track record (saved with the song).
  EXPECT_EQ(Song.MixerTable.GeneratedTrackInfo[0][337], 0xFF);
}

// Songs with generated accompaniment parts: the colours a lane paint finds
// through one pass over the parts are those each lookup finds on its own,
// and the one-pass part map answers as the single lookups do.
TEST_F(TrackColors, ALanePaintFindsThePartsColoursAsEachLookupDoes) {
  struct TCase {
    const char* What;
    std::vector<std::tuple<int, uint8_t, uint8_t, const char*>> Tracks;  // track, type, part, name
  };
  const std::vector<TCase> cases = {
      {"no parts", {{1, 1, 0, "Piano"}, {2, 2, 0, "Vocals"}, {3, 3, 0, "Drums loop"}}},
      {"MIDI parts, audio drums and bass after them",
       {{1, 1, 1, "HN Bass"}, {2, 1, 2, "HN Drums"}, {3, 1, 3, "HN Piano"}, {9, 2, 0, "HN Vivobeats"},
        {10, 3, 0, "HN Vivolows"}, {11, 2, 5, "strings by part number"}, {12, 2, 0, "my VIVOBEATS take"}}},
      {"an audio part's track among the first eight",
       {{1, 1, 1, "HN Bass"}, {2, 1, 2, "HN Drums"}, {4, 2, 8, "HN Audio"}, {5, 1, 6, "HN Melody"},
        {6, 2, 0, "HN Vivobeats"}, {7, 3, 0, "HN Vivotune"}}},
      {"audio parts before the last MIDI part",
       {{2, 2, 0, "HN Vivobeats"}, {6, 1, 4, "HN Guitar"}, {8, 2, 0, "HN Vivobeats"}, {13, 2, 0, "Selfparts A"},
        {14, 2, 0, "Selfparts Loop: B"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    InitMixerTable();
    // Each case starts from the same ground: tracks 4, 8 up to 48 are audio, all others MIDI and
    // unnamed. The case's own rows then overwrite some of them.
    for (int t = 1; t <= 96; ++t) {
      Song.TrackVars->TrackType[t] = t <= 48 && t % 4 == 0 ? 2 : 1;
      TrackNames[t].clear();
    }
    SetTrackGeneratedKind(20, 1);
    SetTrackGeneratedKind(21, 7);
    SetTrackGeneratedKind(22, 8);
    for (const auto& [t, type, part, name] : c.Tracks) {
      Song.TrackVars->TrackType[t] = type;
      SetTrackAccompPart(t, part);
      TrackNames[t] = name;
    }
    // Taken only after the types, parts and names are set, since the map has to describe the
    // finished song.
    const TAccompPartMap map = AccompPartMap();
    EXPECT_EQ(map.AudioDrumsTrack, FindAudioDrumsTrack());
    std::vector<std::array<uint32_t, 4>> alone, inPaint;
    for (int t = 1; t <= 48; ++t) {
      EXPECT_EQ(map.MidiPart[t], GetAccompPartOfTrack(t)) << "track " << t;
      EXPECT_EQ(map.AudioPart[t], GetAccompPartOfAudioTrack(t)) << "track " << t;
    }
    // These lookups must run before the scope below opens, or both lists would come from the same
    // pass. Slots 49 to 96 take in the right channels.
    for (int slot = 1; slot <= 96; ++slot)
      alone.push_back({MidiNoteColor(slot), MidiBackColor(slot), AudioWaveColor(slot), AudioBackColor(slot)});
    {
      const TLaneColourScope paint;
      // A second scope inside the first must not change the answers.
      const TLaneColourScope nested;
      for (int slot = 1; slot <= 96; ++slot)
        inPaint.push_back({MidiNoteColor(slot), MidiBackColor(slot), AudioWaveColor(slot), AudioBackColor(slot)});
    }
    EXPECT_EQ(alone, inPaint);
  }
  // In the last song the drums part's audio track has the drums colour; an
  // audio track named as a part before the last MIDI part is no part.
  EXPECT_EQ(AudioBackColor(8), SchemeElementColor(9));
  // Both checks read the song the loop left behind, so a case added after the last one would
  // change what they see.
  EXPECT_EQ(AudioBackColor(2), SchemeElementColor(25));
}

}  // namespace
}  // namespace vx

// A generation reply into the song: targets and names of the parts, a
// single part into the current track, frozen tracks, partial regions,
// Escape, harmony voices on tracks of their own, patches of later sections,
// audio-part lines; and where a part goes when its place is taken.
#include <gtest/gtest.h>

#include <filesystem>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "accompaniment/accomp_tracks.h"
#include "accompaniment/generated_audio.h"
#include "accompaniment/generated_audio_hooks.h"
#include "accompaniment/generation_reply.h"
#include "accompaniment/trk_file.h"
#include "accompaniment/trk_import.h"
#include "core/dialog_globals.h"
#include "core/song_texts.h"
#include "song/meter_map.h"
#include "song/mixer_table.h"
#include "tests/song/event_list_fixture.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

constexpr int32_t kBar = 480;  // 4/4 at 120 ticks per quarter
constexpr int32_t kLead = 2 * kBar;

TTrkRecord Note(int32_t time, uint8_t note, uint8_t part = 0, uint8_t channel = 0) {
  TTrkRecord r;
  r.Time = time;
  r.Status = static_cast<uint8_t>(0x90 | channel);
  r.Data1 = note;
  r.Data2 = 100;
  r.Part = part;
  r.Duration = 100;
  return r;
}

class GenerationReplyTest : public test::EventListTest {
 protected:
  void SetUp() override {
    EventListTest::SetUp();
    Song.TempoVars->PPQ = 120;
    dir = test::MakeTempDir("reply");
    context.ExchangeFolder = dir;
    InitMixerTable();
    for (int t = 1; t <= 48; ++t) {
      ResetMixerTrackEntries(Song.MixerTable, t, 1);
      TrackNames[t].clear();
      Song.TrackVars->TrackType[t] = 1;
      Song.TrackVars->Selected[t] = false;
    }
    Song.TrackVars->CurrentTrack = 1;
    SetLastAccompAudioTrackSetting(0);
    PartialGenerationFlag = BarRangeGeneration = RiffChooserMode = RiffSurveyPass = false;
    FromValue = ThruValue = 0;
    GeneratedAudioHooks = TGeneratedAudioHooks{};
    context.SectionFirstBar = 1;
    context.SectionLastBar = 4;
    context.RequestStartBar = 1;
    context.SongHasEnding = false;
    ops.InsertBlankTrack = ShiftUp;
    ops.DeleteTrackEventsInRange = DeleteRange;
  }
  void TearDown() override {
    PartialGenerationFlag = false;
    FromValue = ThruValue = 0;
    EventListTest::TearDown();
  }

  // A part file: one note on beat 1 of every request bar, note = base + bar.
  std::string Part(const std::string& name, uint8_t base, int bars = 4, uint8_t part = 0) {
    std::vector<TTrkRecord> records;
    records.push_back(Note(0, 37));  // the generator's lead-in
    for (int b = 0; b < bars; ++b) records.push_back(Note(kLead + b * kBar, static_cast<uint8_t>(base + b), part));
    const std::string path = dir + name + ".TRK";
    EXPECT_TRUE(WriteTrkFile(path, records));
    return path;
  }
  std::vector<std::string> FiveParts() {
    return {"HNHandle=77",
            "HNBass=" + Part("HNBass", 40),
            "HNDrums=" + Part("HNDrums", 36),
            "HNPiano=" + Part("HNPiano", 60),
            "HNGuitar=" + Part("HNGuitar", 52),
            "HNStrings=" + Part("HNStrings", 72)};
  }
  void Import(const std::vector<std::string>& lines) { ImportGenerationReply(lines, context, results, ops); }

  static void UserTrack(int t, const std::string& name, std::vector<std::pair<int32_t, uint8_t>> notes) {
    for (const auto& [tick, note] : notes) InsertEvent(t, 0x90, note, 90, tick, 60, false);
    TrackNames[t] = name;
  }
  // The Tracks window's blank-track insert, reduced to what the import sees.
  static bool ShiftUp(int track) {
    for (int t = 47; t >= track; --t) {
      Song.TrackEventHeads[t + 1] = Song.TrackEventHeads[t];
      Song.TrackEventTails[t + 1] = Song.TrackEventTails[t];
      Song.TrackEventCursors[t + 1] = Song.TrackEventCursors[t];
      TrackNames[t + 1] = TrackNames[t];
      Song.TrackVars->TrackType[t + 1] = Song.TrackVars->TrackType[t];
      ExchangeMixerTrackEntries(Song.MixerTable, t, t + 1);
    }
    Song.TrackEventHeads[track] = Song.TrackEventTails[track] = Song.TrackEventCursors[track] = nullptr;
    TrackNames[track].clear();
    ResetMixerTrackEntries(Song.MixerTable, track, 1);
    return true;
  }
  static void DeleteRange(int32_t from, int32_t thru, int slot) {
    std::vector<std::pair<int32_t, uint8_t>> keep;
    for (const auto& e : Events(slot))
      if (e.first < from || e.first > thru) keep.push_back(e);
    FreeTrackEvents(slot);
    for (const auto& [tick, note] : keep) InsertEvent(slot, 0x90, note, 90, tick, 60, false);
  }
  static std::vector<uint8_t> Notes(int slot) {
    std::vector<uint8_t> out;
    for (const auto& e : Events(slot)) out.push_back(e.second);
    return out;
  }

  std::string dir;
  TReplyContext context;
  TReplyResults results;
  TReplyOps ops;
};

TEST_F(GenerationReplyTest, WholeSongPartsGoToTheirOwnTracks) {
  UserTrack(1, "Lead", {{0, 72}});
  Import(FiveParts());
  const char* names[] = {"HN Bass", "HN Drums", "HN Piano", "HN Guitar", "HN Strings"};
  for (int p = 1; p <= 5; ++p) {
    EXPECT_EQ(TrackNames[p], names[p - 1]) << p;
    EXPECT_EQ(GetTrackOfAccompPart(p), p);
    EXPECT_EQ(Song.TrackVars->PlayState[p], 2);
  }
  // The user's track moved after the parts; the lead-in note is dropped and
  // request bar 1 is song bar 1.
  EXPECT_EQ(TrackNames[6], "Lead");
  EXPECT_EQ(Events(1), (std::vector<std::pair<int32_t, uint8_t>>{{0, 40}, {480, 41}, {960, 42}, {1440, 43}}));
  EXPECT_EQ(results.GeneratorWindow, 77u);
  EXPECT_EQ(LastAccompMidiTrack(), 5);
}

TEST_F(GenerationReplyTest, SinglePartGoesIntoTheCurrentTrack) {
  UserTrack(6, "Keys", {{0, 50}});
  Song.TrackVars->CurrentTrack = 6;
  context.SinglePart = 3;
  context.CurrentTrack = 6;
  context.WholeSongGeneration = false;
  Song.TrackVars->Selected[6] = true;
  Import(FiveParts());
  EXPECT_TRUE(results.TargetedCurrentTrack);
  EXPECT_EQ(TrackNames[6], "Piano");
  EXPECT_EQ(Notes(6), (std::vector<uint8_t>{60, 61, 62, 63}));
  for (int t = 1; t <= 5; ++t) EXPECT_TRUE(Events(t).empty()) << t;
  // Over a song loaded from an accompaniment song the part is replaced too.
  context.LoadedFromAccompSong = true;
  Import({"HNPiano=" + Part("HNPiano2", 65)});
  EXPECT_EQ(Notes(6), (std::vector<uint8_t>{65, 66, 67, 68}));
}

TEST_F(GenerationReplyTest, FrozenTrackKeepsItsEvents) {
  Import(FiveParts());
  SetTrackFrozen(1, true);
  Import({"HNBass=" + Part("HNBass2", 45), "HNPiano=" + Part("HNPiano2", 65)});
  EXPECT_EQ(Notes(1), (std::vector<uint8_t>{40, 41, 42, 43}));
  EXPECT_EQ(Notes(3), (std::vector<uint8_t>{65, 66, 67, 68}));
  ASSERT_FALSE(results.Messages.empty());
  EXPECT_EQ(results.Messages.back().rfind("Track 1 ", 0), 0u) << results.Messages.back();
}

TEST_F(GenerationReplyTest, PartialRegionReplacesOnlyFromThru) {
  Import(FiveParts());
  Song.TrackVars->Selected[3] = true;
  Song.TrackVars->CurrentTrack = context.CurrentTrack = 8;  // the current track counts as selected
  context.WholeSongGeneration = false;
  context.PartialRegion = true;
  context.From = FromValue = kBar;
  context.Thru = ThruValue = 2 * kBar + kBar - 1;
  PartialGenerationFlag = true;
  Import({"HNBass=" + Part("HNBass2", 45), "HNPiano=" + Part("HNPiano2", 65)});
  EXPECT_EQ(Notes(3), (std::vector<uint8_t>{60, 66, 67, 63}));
  // The bass track was not selected: unchanged.
  EXPECT_EQ(Notes(1), (std::vector<uint8_t>{40, 41, 42, 43}));
}

// A MIDI part that comes back silences its audio part track where it plays:
// the section of a whole-song generation, else From..Thru within it. Not for
// one part into the current track, nor over a loaded accompaniment song, nor
// for a part whose track is not selected.
TEST_F(GenerationReplyTest, AMidiPartSilencesItsAudioPartWhereItPlays) {
  static std::vector<std::tuple<int32_t, int32_t, int>> silenced;
  ops.DeleteAudioRange = [](int32_t from, int32_t thru, int track) {
    silenced.emplace_back(from, thru, track);
    return true;
  };
  Import(FiveParts());
  // The guitar's Vivopart on audio track 9.
  Song.TrackVars->TrackType[9] = 3;
  SetTrackAccompPart(9, 4);
  Song.TrackVars->Selected[4] = true;
  struct TCase {
    bool Whole, LoadedSong;
    int SinglePart;
    bool Selected;
    std::vector<std::tuple<int32_t, int32_t, int>> Expected;
  };
  const int32_t sectionEnd = 4 * kBar - 1;  // bars 1-4
  const std::vector<TCase> cases = {
      {true, false, -1, true, {{0, sectionEnd, 9}}},
      {false, false, -1, true, {{kBar, 3 * kBar - 1, 9}}},
      {false, false, -1, false, {}},
      {false, true, -1, true, {}},
      {false, false, 4, true, {}},
  };
  for (const TCase& c : cases) {
    silenced.clear();
    context.WholeSongGeneration = c.Whole;
    context.LoadedFromAccompSong = c.LoadedSong;
    context.SinglePart = c.SinglePart;
    context.CurrentTrack = Song.TrackVars->CurrentTrack = c.SinglePart == 4 ? 4 : 8;  // the current track counts as selected
    Song.TrackVars->Selected[4] = c.Selected;
    context.PartialRegion = !c.Whole;
    context.From = kBar;
    context.Thru = 3 * kBar - 1;
    Import({"HNGuitar=" + Part("HNGuitar2", 55)});
    EXPECT_EQ(silenced, c.Expected) << c.Whole << c.LoadedSong << c.SinglePart << c.Selected;
  }
}

// A part generated into a region with its own patch plays the programs it
// had before the region again after it.
TEST_F(GenerationReplyTest, APatchInARegionEndsWithTheRegion) {
  UserTrack(6, "Tune", {{0, 67}, {4 * kBar, 69}});
  Song.TrackVars->Channel[6] = 4;
  Song.TrackVars->Patch[6] = 10;
  InsertEvent(6, 0xC3, 20, 0, kBar / 2, 0, true);  // program 20 from the middle of bar 1
  Song.TrackVars->CurrentTrack = context.CurrentTrack = 6;
  context.Mode = 2;
  context.WholeSongGeneration = false;
  context.PartialRegion = true;
  context.From = kBar;
  context.Thru = 3 * kBar - 1;
  std::vector<TTrkRecord> records{Note(kLead + kBar, 72)};
  ASSERT_TRUE(WriteTrkFile(dir + "Solo.TRK", records));
  Import({"SoloistPatch=41", "MIDISoloistTrack=" + dir + "Solo.TRK"});
  // (This fixture's clearing of the region keeps notes only.)
  std::vector<std::pair<int32_t, uint8_t>> programs;
  for (EvPntr e = Song.TrackEventHeads[6]; e; e = e == Song.TrackEventTails[6] ? nullptr : e->next)
    if ((e->EventType & 0xF0) == 0xC0 && e->TimeStamp >= kBar) {
      EXPECT_EQ(e->EventType, 0xC3);
      programs.emplace_back(e->TimeStamp, e->ByteB);
    }
  EXPECT_EQ(programs, (std::vector<std::pair<int32_t, uint8_t>>{{kBar, 40}, {3 * kBar, 20}}));
  EXPECT_EQ(Song.TrackVars->Patch[6], 10) << "the track's own patch stays";
}

TEST_F(GenerationReplyTest, EscapeStopsAfterTheCurrentLine) {
  static int calls;
  calls = 0;
  ops.EscapeDown = [] { return ++calls > 4; };
  Import(FiveParts());
  // Escape came while the drums line was read: it is the last one imported.
  EXPECT_TRUE(results.EscapeDuringImport);
  EXPECT_FALSE(Events(1).empty());
  EXPECT_EQ(GetTrackOfAccompPart(2), 2);
  EXPECT_EQ(GetTrackOfAccompPart(3), -1);
}

TEST_F(GenerationReplyTest, HarmonyVoicesOnTracksOfTheirOwn) {
  UserTrack(2, "Tune", {{0, 67}});
  Song.TrackVars->CurrentTrack = 2;
  context.CurrentTrack = 2;
  context.HarmonyTrackMode = 3;
  context.Mode = 3;
  std::vector<TTrkRecord> records;
  for (uint8_t v = 3; v <= 5; ++v) records.push_back(Note(kLead, static_cast<uint8_t>(60 + v), v, 2));
  ASSERT_TRUE(WriteTrkFile(dir + "Harm.TRK", records));
  Import({"MIDIHarmonyTrack=" + dir + "Harm.TRK"});
  EXPECT_EQ(TrackNames[3], "Voice 2 (Harmony)");
  EXPECT_EQ(TrackNames[4], "Voice 3 (Harmony)");
  EXPECT_EQ(TrackNames[5], "Voice 4 (Harmony)");
  EXPECT_EQ(Notes(3), std::vector<uint8_t>{63});
  EXPECT_EQ(Notes(5), std::vector<uint8_t>{65});
  EXPECT_EQ(Song.TrackVars->Channel[4], 3);
  EXPECT_EQ(Notes(2), std::vector<uint8_t>{67});
}

TEST_F(GenerationReplyTest, PatchesOfLaterSectionsBecomeEvents) {
  Import(FiveParts());
  Import({"Patch=0,34", "Bank0=0,5"});
  EXPECT_EQ(Song.TrackVars->Patch[1], 33);
  EXPECT_EQ(Song.TrackVars->BankMSB[1], 5);
  context.Section = 2;
  context.SectionCount = 2;
  context.SectionFirstBar = 5;
  Import({"Patch=0,40"});
  EXPECT_EQ(Song.TrackVars->Patch[1], 33);
  bool found = false;
  for (EvPntr e = Song.TrackEventHeads[1]; e; e = e == Song.TrackEventTails[1] ? nullptr : e->next)
    if ((e->EventType & 0xF0) == 0xC0) {
      found = true;
      EXPECT_EQ(e->TimeStamp, MeasureToTick(5));
      EXPECT_EQ(e->ByteB, 39);
    }
  EXPECT_TRUE(found);
}

TEST_F(GenerationReplyTest, AudioPartLines) {
  static std::vector<std::pair<std::string, int>> rendered;
  rendered.clear();
  Import({"Unknown=" + dir + "SomethingElse_WI.BIN", "HNBass=" + Part("HNBass", 40),
          "VivoHNBass_WI=" + dir + "VivoHNBass_WI.BIN"});
  // Without a renderer nothing is imported; the unknown key is skipped.
  EXPECT_EQ(results.AudioPartsImported, 0);
  GeneratedAudioHooks.RenderGeneratedAudioPart = [](const std::string& file, int track, const TAudioPartWindow&) {
    rendered.emplace_back(file, track);
    return true;
  };
  results = TReplyResults{};
  Import({"Unknown=" + dir + "SomethingElse_WI.BIN", "VivoHNBass_WI=" + dir + "VivoHNBass_WI.BIN"});
  ASSERT_EQ(rendered.size(), 1u);
  EXPECT_EQ(rendered[0].first, dir + "VivoHNBass_WI.BIN");
  EXPECT_EQ(TrackNames[rendered[0].second], "HN Vivolows");
  EXPECT_EQ(results.AudioPartsImported, 1);
}

// The renderer's progress text counts each audio part among those the reply
// announced ("TotalVivopartsWritten=", times the sections) and names the
// Vivolead. A region of a generation that is not the whole song announces at
// most the selected audio part tracks; a soloist is one part.
TEST_F(GenerationReplyTest, AudioPartsCountAmongThoseTheReplyAnnounced) {
  struct TSeen {
    int Number, Count;
    int32_t Vivolead;
    std::string Name;
  };
  static std::vector<TSeen> seen;
  seen.clear();
  GeneratedAudioHooks.RenderGeneratedAudioPart = [](const std::string&, int, const TAudioPartWindow& w) {
    seen.push_back({w.FileNumber, w.FileCount, w.VivoleadNumber, w.VivoleadName});
    return true;
  };
  context.SectionCount = 2;
  Import({"TotalVivopartsWritten=3", "VivoleadNumber=361", "VivoleadName=Acoustic Strum",
          "VivoHNBass_WI=" + dir + "VivoHNBass_WI.BIN", "VivoHNGuitar_WI=" + dir + "VivoHNGuitar_WI.BIN"});
  EXPECT_EQ(results.TotalVivopartsWritten, 6) << "three parts in each of two sections";
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].Number, 1);
  EXPECT_EQ(seen[1].Number, 2);
  for (const TSeen& s : seen) {
    EXPECT_EQ(s.Count, 6);
    EXPECT_EQ(s.Vivolead, 361);
    EXPECT_EQ(s.Name, "Acoustic Strum");
  }

  // A reply that announces nothing still counts the parts it brings.
  seen.clear();
  results = TReplyResults{};
  context.SectionCount = 1;
  Import({"VivoHNBass_WI=" + dir + "VivoHNBass_WI.BIN", "VivoHNPiano_WI=" + dir + "VivoHNPiano_WI.BIN"});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].Count, 1);
  EXPECT_EQ(seen[1].Number, 2);
  EXPECT_EQ(seen[1].Count, 2);

  // Audio part tracks 10 (guitar, selected) and 11 (bass, not selected) only.
  for (int t = 1; t <= 48; ++t) {
    ResetMixerTrackEntries(Song.MixerTable, t, 1);
    TrackNames[t].clear();
    Song.TrackVars->TrackType[t] = 1;
  }
  for (int t : {10, 11}) Song.TrackVars->TrackType[t] = 3;
  SetTrackAccompPart(10, 4);
  SetTrackAccompPart(11, 1);
  Song.TrackVars->Selected[10] = true;
  struct TCase {
    bool Whole, Force;
    int Soloist;
    int Expected;
  };
  for (const TCase& c : {TCase{false, false, -1, 1}, TCase{true, false, -1, 5}, TCase{false, true, -1, 5},
                         TCase{false, false, 7, 1}}) {
    results = TReplyResults{};
    context.WholeSongGeneration = c.Whole;
    context.ForceWholeSong = c.Force;
    context.SoloistNumber = c.Soloist;
    context.From = kBar;
    context.Thru = 3 * kBar - 1;
    Import({"TotalVivopartsWritten=5"});
    EXPECT_EQ(results.TotalVivopartsWritten, c.Expected) << c.Whole << c.Force << c.Soloist;
  }
}

// Track and audio files named outside the exchange folder (there, through
// "..", or through a link) are never read: the line is left out and said so.
TEST_F(GenerationReplyTest, FilesOutsideTheExchangeFolderAreLeftOut) {
  static int rendered = 0;
  rendered = 0;
  GeneratedAudioHooks.RenderGeneratedAudioPart = [](const std::string&, int, const TAudioPartWindow&) {
    ++rendered;
    return true;
  };
  const std::string outside = Part("Elsewhere", 50);
  std::filesystem::create_directory(dir + "ex");
  std::filesystem::create_symlink(outside, dir + "ex/HNLink.TRK");
  context.ExchangeFolder = dir + "ex/";
  const std::string inside = Part("ex/HNPiano", 60);
  Import({"HNBass=" + outside, "HNDrums=" + dir + "ex/../Elsewhere.TRK", "HNGuitar=" + dir + "ex/HNLink.TRK",
          "HNPiano=" + inside, "VivoHNBass_WI=" + dir + "VivoHNBass_WI.BIN"});
  for (int part : {1, 2, 4}) EXPECT_LT(GetTrackOfAccompPart(part), 1) << part;
  ASSERT_GT(GetTrackOfAccompPart(3), 0);
  EXPECT_EQ(Notes(GetTrackOfAccompPart(3)), (std::vector<uint8_t>{60, 61, 62, 63}));
  EXPECT_EQ(rendered, 0);
  ASSERT_EQ(results.Messages.size(), 4u);
  EXPECT_NE(results.Messages[0].find(outside), std::string::npos) << results.Messages[0];
  EXPECT_NE(results.Messages[3].find("VivoHNBass_WI.BIN"), std::string::npos) << results.Messages[3];
}

// Multiple-riff mode: each "VivoleadNumber=" line opens a riff that the
// name, ".BIN" and Vivosheet lines after it fill; nothing reaches a track or
// the renderer, a generated part's file is not imported, and an eighth riff
// is left out with its lines.
TEST_F(GenerationReplyTest, RiffLinesFillTheRiffTable) {
  static int rendered = 0;
  rendered = 0;
  GeneratedAudioHooks.RenderGeneratedAudioPart = [](const std::string&, int, const TAudioPartWindow&) {
    ++rendered;
    return true;
  };
  context.MultipleRiffsMode = true;
  context.SoloistNumber = 361;
  std::vector<std::string> lines = {"HNHandle=77", "VBA=" + dir + "VBA.BIN", "HNBass=" + Part("HNBass", 40)};
  for (int n = 1; n <= 8; ++n) {
    const std::string k = std::to_string(n);
    lines.push_back("VivoleadNumber=" + std::to_string(360 + n));
    lines.push_back("VivoleadName=Take " + k);
    lines.push_back("VivoHNSoloist=" + dir + "RIFF" + k + "_WI.BIN");
    // Riff 2 has no Vivosheet; riff 4's names no part (the part before holds).
    const char* part = n == 4 ? "" : n == 6 ? "Bass_Guitar" : "Soloist";
    if (n != 2) lines.push_back("Vivosheets=" + k + ",1," + std::to_string(460 + n) + "," + dir + "RIFF" + k + part + "_VS.TRK");
  }
  Import(lines);
  ASSERT_EQ(results.Riffs.size(), 7u);
  for (int n = 1; n <= 7; ++n) {
    const TReplyRiff& r = results.Riffs[size_t(n - 1)];
    const std::string k = std::to_string(n);
    EXPECT_EQ(r.VivoleadNumber, 360 + n);
    EXPECT_EQ(r.Name, "Take " + k);
    EXPECT_EQ(r.WaveFile, dir + "RIFF" + k + "_WI.BIN");
    const char* part = n == 4 ? "" : n == 6 ? "Bass_Guitar" : "Soloist";
    EXPECT_EQ(r.SheetFile, n == 2 ? "" : dir + "RIFF" + k + part + "_VS.TRK") << n;
  }
  // The last sheet naming each part gives it its number; a later part word wins.
  EXPECT_EQ(results.RiffPartVivopartNumbers[7], 467);
  EXPECT_EQ(results.RiffPartVivopartNumbers[4], 466);
  EXPECT_EQ(results.RiffPartVivopartNumbers[1], 0);
  EXPECT_EQ(rendered, 0);
  EXPECT_EQ(results.VivoleadNumber, 0) << "the riffs' numbers are their own";
  for (int t = 1; t <= 48; ++t) EXPECT_EQ(Song.TrackVars->EventCount[t], 0) << t;
}

// An audio part is left out when the loaded accompaniment song plays the
// part with its own Vivopart (on the part's audio track), or when that track
// is frozen (with the frozen message). Parts 1-5 test the song's Vivopart
// first, the melody and soloist the frozen track first.
TEST_F(GenerationReplyTest, AudioPartOfTheLoadedSongOrOnAFrozenTrackIsKept) {
  static std::vector<int> rendered;
  rendered.clear();
  GeneratedAudioHooks.RenderGeneratedAudioPart = [](const std::string&, int track, const TAudioPartWindow&) {
    rendered.push_back(track);
    return true;
  };
  Import(FiveParts());
  // The song's guitar and soloist Vivoparts, after the MIDI parts.
  for (int t : {6, 7}) {
    Song.TrackVars->TrackType[t] = 3;
    TrackNames[t] = "HN " + AccompVivopartName(t == 6 ? 4 : 7);
  }
  SetLastAccompAudioTrackSetting(7);
  ASSERT_EQ(GetAudioTrackOfAccompPart(4), 6);
  ASSERT_EQ(GetAudioTrackOfAccompPart(7), 7);
  struct TCase {
    int Part;
    bool Loaded;
    int32_t SongVivopart;
    bool FrozenTrack;
    bool Rendered, Message;
  };
  const TCase cases[] = {
      {4, true, 361, true, false, false},   // the song's own Vivopart, tested first
      {4, true, 361, false, false, false},
      {4, true, 0, true, false, true},      // no Vivopart in the song: frozen
      {4, false, 361, false, true, false},  // not loaded from the song
      {7, true, 467, true, false, true},    // the soloist tests frozen first
      {7, true, 467, false, false, false},
      {7, false, 0, false, true, false},
      {5, true, 361, false, true, false},   // no audio track of the part
  };
  const char* keys[] = {"", "", "", "", "VivoHNGuitar_WI", "VivoHNStrings_WI", "", "VivoHNSoloist_WI"};
  for (const TCase& c : cases) {
    const int audio = GetAudioTrackOfAccompPart(c.Part);
    SetTrackFrozen(6, false);
    SetTrackFrozen(7, false);
    if (audio > 0) SetTrackFrozen(audio, c.FrozenTrack);
    context.LoadedFromAccompSong = c.Loaded;
    std::fill(std::begin(context.AccompSongPartVivopart), std::end(context.AccompSongPartVivopart), 0);
    context.AccompSongPartVivopart[c.Part] = c.SongVivopart;
    results = TReplyResults{};
    rendered.clear();
    Import({std::string(keys[c.Part]) + "=" + dir + keys[c.Part] + ".BIN"});
    const std::string what = "part " + std::to_string(c.Part) + (c.Loaded ? " loaded" : "") +
                             (c.FrozenTrack ? " frozen" : "") + " vivopart " + std::to_string(c.SongVivopart);
    EXPECT_EQ(rendered.size(), c.Rendered ? 1u : 0u) << what;
    EXPECT_EQ(results.AudioPartsImported, c.Rendered ? 1 : 0) << what;
    ASSERT_EQ(results.Messages.size(), c.Message ? 1u : 0u) << what;
    if (c.Message) EXPECT_EQ(results.Messages[0].rfind("Track " + std::to_string(audio) + " ", 0), 0u) << what;
  }
  EXPECT_EQ(Notes(4), (std::vector<uint8_t>{52, 53, 54, 55})) << "a whole-song generation keeps the MIDI guitar";
}

// Outside a whole-song generation an audio part comes only when its MIDI
// track or the track it lands on is selected; a line left out inserts no
// track. Piano to soloist replace their MIDI part in the region, through
// the section's last bar; bass and drums keep theirs.
TEST_F(GenerationReplyTest, AudioPartInARegionReplacesItsSelectedMidiPart) {
  static std::vector<int> rendered;
  rendered.clear();
  GeneratedAudioHooks.RenderGeneratedAudioPart = [](const std::string&, int track, const TAudioPartWindow&) {
    rendered.push_back(track);
    Song.TrackVars->TrackType[track] = 3;
    InsertEvent(track, 0x90, 1, 1, 0, 1, false);
    return true;
  };
  UserTrack(6, "Lead", {{0, 72}});
  Import(FiveParts());
  ASSERT_EQ(TrackNames[6], "Lead");
  InsertEvent(4, 0x90, 99, 90, 3 * kBar + 240, 60, false);  // late in the section's last bar
  context.WholeSongGeneration = false;
  context.PartialRegion = true;
  context.From = FromValue = kBar;
  context.Thru = ThruValue = 4 * kBar - 1;
  Song.TrackVars->CurrentTrack = context.CurrentTrack = 1;
  const std::string guitar = "VivoHNGuitar_WI=" + dir + "VivoHNGuitar_WI.BIN";

  Import({guitar});
  EXPECT_TRUE(rendered.empty()) << "neither the MIDI guitar nor a Vivopart track is selected";
  EXPECT_EQ(TrackNames[6], "Lead") << "no track was inserted";
  EXPECT_EQ(Notes(4), (std::vector<uint8_t>{52, 53, 54, 55, 99}));

  // The bass comes too: its MIDI track is the current track.
  Song.TrackVars->Selected[4] = true;
  Import({"VivoHNBass_WI=" + dir + "VivoHNBass_WI.BIN", guitar});
  EXPECT_EQ(rendered, (std::vector<int>{6, 7}));
  EXPECT_EQ(TrackNames[6], "HN Vivolows");
  EXPECT_EQ(TrackNames[7], "HN Vivofrets");
  EXPECT_EQ(TrackNames[8], "Lead");
  EXPECT_EQ(Notes(4), (std::vector<uint8_t>{52})) << "bars 2-4 of the MIDI guitar are the audio's";
  EXPECT_EQ(Notes(1), (std::vector<uint8_t>{40, 41, 42, 43}));

  // The Vivopart track alone selected: the part comes to it again.
  Song.TrackVars->Selected[4] = false;
  Song.TrackVars->Selected[7] = true;
  Song.TrackVars->CurrentTrack = context.CurrentTrack = 7;
  rendered.clear();
  Import({guitar});
  EXPECT_EQ(rendered, (std::vector<int>{7}));

  // A whole-song generation over the MIDI part leaves it to its own line.
  InsertEvent(4, 0x90, 98, 90, 2 * kBar, 60, false);
  context.WholeSongGeneration = true;
  Import({guitar});
  EXPECT_EQ(Notes(4), (std::vector<uint8_t>{52, 98}));
}

// Where a generated audio part lands, section by section: to the chorus
// end, on into the two ending bars in the last section of a song with an
// ending, to Thru in a region, from its own first bar in a later section.
TEST_F(GenerationReplyTest, AudioPartWindowOfSectionsEndingsAndRegions) {
  const int32_t bar = MeasureToTick(2) - MeasureToTick(1);
  TAudioPartWindow w;
  w.Part = 4;
  w.SectionLastBar = w.ChorusEndBar = 8;
  w.SongHasEnding = false;
  TAudioRenderWindow r = AudioRenderWindow(w);
  EXPECT_EQ(r.LastBar, 8);
  EXPECT_EQ(r.EndTick, 8 * bar - 1);
  EXPECT_EQ(r.DialogFrom, 0);
  EXPECT_EQ(r.StartTick, 0);
  EXPECT_EQ(r.LeadInBars, 2);
  EXPECT_EQ(r.VBAOffset, 2);
  EXPECT_EQ(r.GainCount, 8);

  w.SongHasEnding = true;
  r = AudioRenderWindow(w);
  EXPECT_EQ(r.LastBar, 10);
  EXPECT_EQ(r.EndTick, 12 * bar - 1);

  w.PartialRegion = true;
  w.PartialFirstBar = 3;
  w.PartialLastBar = 5;
  w.From = MeasureToTick(3);
  w.Thru = MeasureToTick(5) + 100;
  r = AudioRenderWindow(w);
  EXPECT_EQ(r.LastBar, 5);
  EXPECT_EQ(r.EndTick, 4 * bar + 100) << "the region ends at Thru";
  EXPECT_EQ(r.DialogFrom, MeasureToTick(3));

  TAudioPartWindow second;
  second.Section = 2;
  second.SectionCount = 3;
  second.SectionFirstBar = 251;
  second.SectionLastBar = 500;
  second.ChorusEndBar = 520;
  second.SongHasEnding = true;
  second.LeadInBarCount = 1;
  r = AudioRenderWindow(second);
  EXPECT_EQ(r.LastBar, 500) << "only the last section plays the ending";
  EXPECT_EQ(r.StartTick, MeasureToTick(251));
  EXPECT_EQ(r.DialogFrom, MeasureToTick(251));
  EXPECT_EQ(r.EndTick, 250 * bar - 1);
  EXPECT_EQ(r.LeadInBars, 2) << "the song's lead-in belongs to section 1";
  second.Section = 1;
  second.SectionFirstBar = 2;
  EXPECT_EQ(AudioRenderWindow(second).LeadInBars, 1);
}

// The generator's volume codes become the stretcher's measure gains from
// the part's row, starting two columns after the window's offset.
TEST(GeneratedAudio, BarGainsComeFromThePartsRow) {
  std::memset(BarVolumeTable, 0, sizeof BarVolumeTable);
  BarVolumeTable[3][5] = -127;
  BarVolumeTable[3][6] = 127;
  BarVolumeTable[2][5] = -127;  // another part's row
  const std::vector<double> g = BarGains(4, 3, 2);
  ASSERT_EQ(g.size(), 4u);
  EXPECT_DOUBLE_EQ(g[0], 1.0);
  EXPECT_NEAR(g[1], 0.001, 1e-9);
  EXPECT_NEAR(g[2], std::pow(10.0, 6 / 20.0), 1e-9);
  EXPECT_DOUBLE_EQ(g[3], 1.0);
  EXPECT_EQ(BarGains(4, 5000, 2).size(), 2000u);
  EXPECT_TRUE(BarGains(0, 3, 2).empty());
  EXPECT_TRUE(BarGains(9, 3, 2).empty());
  EXPECT_TRUE(BarGains(4, -5, 2).empty());
  std::memset(BarVolumeTable, 0, sizeof BarVolumeTable);
}

TEST(GeneratedAudio, VolumeCodesAndKeys) {
  const struct {
    int16_t code;
    int db;
  } codes[] = {{0, 0}, {-127, -60}, {127, 6}, {-1, 0}, {-2, -1}, {64, 3}};
  for (const auto& c : codes) EXPECT_EQ(VolumeCodeToDB(c.code), c.db) << c.code;
  EXPECT_EQ(GeneratedAudioPartOfKey(GeneratedAudioKey("/x/vba.bin")), 0);
  EXPECT_EQ(GeneratedAudioPartOfKey(GeneratedAudioKey("/x/VivoHNSoloist_WI.BIN")), 7);
  EXPECT_EQ(GeneratedAudioPartOfKey(GeneratedAudioKey("/x/vivohnbass_wi.BIN")), -1);
  EXPECT_EQ(GeneratedAudioPartOfKey(GeneratedAudioKey("/x/Other.BIN")), -1);
}

TEST_F(GenerationReplyTest, PlacementAndPans) {
  UserTrack(1, "Melody", {{0, 72}});
  EXPECT_EQ(PlaceAccompPart(1, ShiftUp), 1);
  EXPECT_EQ(TrackNames[2], "Melody");
  EXPECT_EQ(TrackNames[1], "HN Bass");
  // Piano after bass: slot 2 holds the user's track, so a blank goes there.
  EXPECT_EQ(PlaceAccompPart(3, ShiftUp), 2);
  EXPECT_EQ(TrackNames[3], "Melody");
  EXPECT_EQ(Song.TrackVars->Channel[2], 3);
  EXPECT_EQ(FindTrackByName("Melody"), 3);
  SpreadGeneratedPans();
  EXPECT_EQ(Song.MixerTable.Pan[1], 44);
  EXPECT_EQ(Song.MixerTable.Pan[2], 84);
  Song.MixerTable.Pan[1] = 10;
  Song.MixerTable.Pan[2] = 64;
  SpreadGeneratedPans();
  EXPECT_EQ(Song.MixerTable.Pan[2], 64);
}

// Vivopart tracks sit after the MIDI parts in part order: a user's track in
// the way moves up, a part's own audio track is kept, a lower part goes
// before a higher one, a Vivolead with a name is named, and a loop name the
// loaded song gives the part names it alone.
TEST_F(GenerationReplyTest, VivopartTracksFollowTheMidiPartsInPartOrder) {
  PlaceAccompPart(1, ShiftUp);
  PlaceAccompPart(2, ShiftUp);
  UserTrack(1, "HN Bass", {{0, 40}});
  UserTrack(2, "HN Drums", {{0, 36}});
  UserTrack(3, "Tune", {{0, 72}});
  auto audio = [](int t) {
    InsertEvent(t, 0x90, 60, 90, 0, 60, false);
    Song.TrackVars->TrackType[t] = 3;
  };
  EXPECT_EQ(PlaceVivopartTrack(3, {}, ShiftUp), 3);
  EXPECT_EQ(TrackNames[3], "HN Vivokeys");
  EXPECT_EQ(TrackAccompPart(3), 3);
  EXPECT_EQ(FindTrackByName("Tune"), 4);
  EXPECT_EQ(LastAccompAudioTrackSetting(), 3);
  EXPECT_EQ(AccTracks.FreshGenerated[3], 1);
  audio(3);
  TVivopartNaming strum;
  strum.VivoleadNumber = 361;
  strum.VivoleadName = "Acoustic Strum";
  EXPECT_EQ(PlaceVivopartTrack(4, strum, ShiftUp), 4);
  EXPECT_EQ(TrackNames[4], "HN Vivofrets 361: Acoustic Strum");
  EXPECT_EQ(TrackVivolead(4), 361);
  EXPECT_EQ(FindTrackByName("Tune"), 5);
  audio(4);
  // The keys' own track again: kept as it is.
  EXPECT_EQ(PlaceVivopartTrack(3, {}, ShiftUp), 3);
  EXPECT_EQ(TrackNames[4], "HN Vivofrets 361: Acoustic Strum");
  // The bass goes first, before the keys.
  EXPECT_EQ(PlaceVivopartTrack(1, {}, ShiftUp), 3);
  EXPECT_EQ(TrackNames[3], "HN Vivolows");
  EXPECT_EQ(TrackNames[4], "HN Vivokeys");
  EXPECT_EQ(TrackNames[5], "HN Vivofrets 361: Acoustic Strum");
  EXPECT_EQ(FindTrackByName("Tune"), 6);
  EXPECT_EQ(LastAccompMidiTrack(), 2);
  TVivopartNaming loop;
  loop.SongLoopName = "Funk 1";
  FreeTrackEvents(6);
  TrackNames[6].clear();
  SetLastAccompAudioTrackSetting(5);
  audio(3);
  audio(5);
  EXPECT_EQ(PlaceVivopartTrack(5, loop, ShiftUp), 6);
  EXPECT_EQ(TrackNames[6], "HN Loop:Funk 1");
  EXPECT_EQ(TrackAccompPart(6), 0);
}

// Parts 1 to 8 placed in turn in an empty song: names, default channels and
// patches, types; a part whose patch the loaded song gave keeps it.
TEST_F(GenerationReplyTest, PlacedPartsTakeDefaultsUnlessTheSongGaveAPatch) {
  ClearSongPartPatches();
  AccTracks.SongPartPatches[4] = 29;  // the loaded song's guitar patch, already on track 4
  for (int t = 1; t <= 8; ++t) Song.TrackVars->Patch[t] = -1;
  Song.TrackVars->Patch[4] = 29;
  const int channels[] = {2, 10, 3, 7, 6, 4, 8, 10};
  const int patches[] = {32, 0, 0, 29, 48, 11, 26, -1};
  for (int p = 1; p <= 8; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(PlaceAccompPart(p, ShiftUp), p);
    EXPECT_EQ(TrackNames[p], "HN " + AccompPartName(p));
    EXPECT_EQ(Song.TrackVars->Channel[p], channels[p - 1]);
    EXPECT_EQ(Song.TrackVars->Patch[p], patches[p - 1]);
    EXPECT_EQ(Song.TrackVars->TrackType[p], p == 8 ? 3 : 1);
    EXPECT_EQ(Song.MixerTable.ExpressionOrAux4Send[p], p == 8 ? 0 : 127);
  }
  ClearSongPartPatches();
  for (int p = 1; p <= 7; ++p) EXPECT_EQ(AccTracks.SongPartPatches[p], 255);
}

// A silenced track moves to the first channel of 11..16, 1..10 that no other
// track has as its setting or plays (a track "as recorded", setting 0, plays
// its events' channels); with all sixteen taken it keeps its channel. Its
// volume is 0 in every case and is sent only when a channel was found.
TEST_F(GenerationReplyTest, ChooseFreeChannelSkipsChannelsInUse) {
  struct TCase {
    const char* what;
    std::vector<int> settings;  // other tracks' channel settings
    int playedOn;               // channel of a note on track 30 (0: empty)
    int setting30;              // track 30's own setting
    int expected;
    bool sent;
  };
  const TCase cases[] = {
      {"nothing in use", {}, 0, 0, 11, true},
      {"11 and 12 set", {11, 12}, 0, 0, 13, true},
      {"11 played by a track set to 5", {12}, 11, 5, 13, true},
      {"14 played as recorded", {11, 12, 13}, 14, 0, 15, true},
      {"11..16 set", {11, 12, 13, 14, 15, 16}, 0, 0, 1, true},
      {"all sixteen set", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 0, 0, 9, false},
  };
  static std::vector<std::pair<int, int>> sent;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    for (int t = 1; t <= 48; ++t) {
      FreeTrackEvents(t);
      Song.TrackVars->Channel[t] = 0;
    }
    int t = 1;
    for (int ch : c.settings) Song.TrackVars->Channel[++t] = static_cast<uint8_t>(ch);
    Song.TrackVars->Channel[30] = static_cast<uint8_t>(c.setting30);
    if (c.playedOn) InsertEvent(30, static_cast<uint8_t>(0x90 | (c.playedOn - 1)), 60, 90, 0, 60, false);
    Song.TrackVars->Channel[40] = 9;
    Song.MixerTable.Volume[40] = 100;
    sent.clear();
    ChooseFreeChannel(40, [](int track) { sent.emplace_back(track, Song.MixerTable.Volume[track]); });
    EXPECT_EQ(Song.TrackVars->Channel[40], c.expected);
    EXPECT_EQ(Song.MixerTable.Volume[40], 0);
    const std::vector<std::pair<int, int>> expectedSends = c.sent ? std::vector<std::pair<int, int>>{{40, 0}}
                                                                  : std::vector<std::pair<int, int>>{};
    EXPECT_EQ(sent, expectedSends);
  }
}

// A single Vivopart comes back with its Vivosheet: the notes go to the next
// empty track after the current one, named "VS" + number + ":" + name, tied
// to the audio track by Vivolead number and generation stamp, silenced on a
// free channel. Generating again reuses that track; a Vivolead without a
// Vivosheet, or no empty track, shows its message and fills nothing.
TEST_F(GenerationReplyTest, VivosheetLinesFillTheSheetTrack) {
  static std::vector<int> volumeSent;
  volumeSent.clear();
  GeneratedAudioHooks.RenderGeneratedAudioPart = [](const std::string&, int track, const TAudioPartWindow&) {
    Song.TrackVars->TrackType[track] = 2;
    if (!TrackHasEvents(track)) InsertEvent(track, 0xB0, 7, 100, 0, 0, false);
    return true;
  };
  ops.SendTrackVolume = [](int track) { volumeSent.push_back(track); };
  UserTrack(3, "Lead", {{0, 72}});
  Song.TrackVars->Channel[3] = 11;  // channel 11 is in use
  Song.TrackVars->CurrentTrack = context.CurrentTrack = 4;
  context.SoloistNumber = 361;
  context.WholeSongGeneration = false;
  const std::string sheet = Part("VivoHNSoloist_VS", 48);
  const std::vector<std::string> reply = {"VivoHNSoloist=" + dir + "VivoHNSoloist_WI.BIN",
                                          "Vivosheets=HNAcoustic Strum,361,1," + sheet};
  for (int run : {1, 2}) {
    SCOPED_TRACE(run);
    for (int t = 1; t <= 48; ++t) AccTracks.FreshGenerated[t] = 0;
    results = TReplyResults{};
    Import(reply);
    EXPECT_EQ(Song.TrackVars->TrackType[4], 2);
    EXPECT_EQ(TrackVivolead(4), 361);
    EXPECT_EQ(AccTracks.FreshGenerated[4], 0);  // handed over to its Vivosheet
    EXPECT_EQ(TrackNames[5], "VS361:Acoustic Strum");
    EXPECT_EQ(Notes(5), (std::vector<uint8_t>{48, 49, 50, 51}));
    EXPECT_EQ(TrackVivopartNumber(5), 361);
    EXPECT_GT(TrackGenTime(5), 0.0);
    EXPECT_EQ(TrackGenTime(5), TrackGenTime(4));
    EXPECT_EQ(TrackVivosheetAvailable(5), 1);
    EXPECT_EQ(Song.TrackVars->TrackType[5], 1);
    EXPECT_EQ(Song.TrackVars->PlayState[5], 2);
    EXPECT_EQ(Song.TrackVars->Channel[5], 12);
    EXPECT_EQ(Song.MixerTable.Volume[5], 0);
    EXPECT_TRUE(TrackNames[6].empty());
    EXPECT_TRUE(results.Messages.empty());
  }
  EXPECT_EQ(volumeSent, (std::vector<int>{5, 5}));

  // Another Vivolead, this one without a Vivosheet.
  results = TReplyResults{};
  context.SoloistNumber = 400;
  Song.TrackVars->CurrentTrack = context.CurrentTrack = 7;
  Import({"VivoHNSoloist=" + dir + "VivoHNSoloist_WI.BIN", "Vivosheets=Brass Hits,400,0," + dir + "None_VS.TRK"});
  ASSERT_EQ(results.Messages.size(), 1u);
  EXPECT_EQ(results.Messages[0], "The Vivolead you are using to generate the track does not have a Vivosheet available for it.");
  EXPECT_TRUE(TrackNames[8].empty());
  EXPECT_FALSE(TrackHasEvents(8));

  // No empty track left after the current one or the accompaniment.
  results = TReplyResults{};
  for (int t = 8; t <= 48; ++t) TrackNames[t] = "Used " + std::to_string(t);
  Import({"Vivosheets=Brass Hits,400,1," + sheet});
  ASSERT_EQ(results.Messages.size(), 1u);
  EXPECT_EQ(results.Messages[0], "Ran out of empty tracks after the current track");
}

TEST(VivopartTrackName, NamesTheSoloistOrItsNumberAlone) {
  EXPECT_EQ(VivopartTrackName(361, "Jazz Sax"), "VP361:Jazz Sax");
  EXPECT_EQ(VivopartTrackName(361, ""), "VP361");
  EXPECT_EQ(VivopartTrackName(7, std::string(80, 'x')).size(), 60u);
}

}  // namespace
}  // namespace vx

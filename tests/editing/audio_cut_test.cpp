// The audio side of Cut, Copy and Consolidate on sox tone files: regions cut
// in a range's middle into head, clipboard piece and tail with files of their
// own (samples checked against `sox trim`), the gap closed, a filter that
// leaves audio in place, de-click fades, consolidation with and without a
// missing start (headers checked with `soxi`), the range counters, and disk
// full in the middle of each edit changing neither song nor files.
#include <map>

#include "audio/base/wave_fades.h"
#include "audiowork/editing/audio_range_tools.h"
#include "core/ui_services.h"
#include "editing/audio_cut.h"
#include "editing/audio_paste.h"
#include "editing/volume_nodes.h"
#include "settings/ini_variables.h"
#include "song/mixer_table.h"
#include "tests/editing/audio_edit_fixture.h"

namespace vx::test {
namespace {

class AudioCutTest : public TimeEditsTest {
 protected:
  void SetUp() override {
    TimeEditsTest::SetUp();
    if (!HaveSox()) GTEST_SKIP() << "sox missing";
    Ini.SmoothAudioCuts = 0;
    savedAsk_ = UiServices.AskYesNo;
  }
  void TearDown() override {
    UiServices.AskYesNo = savedAsk_;
    Ini.SmoothAudioCuts = 0;
    TimeEditsTest::TearDown();
  }
  // An 8-second 440 Hz tone: ticks 0 .. 1919 at 120 PPQ and 120 BPM.
  std::string Tone(const std::string& name, double seconds = 8.0, int hz = 440) {
    const std::string path = dir_ + name + ".wav";
    RunCapture("sox -n -r 44100 -b 16 -c 1 '" + path + "' synth " + std::to_string(seconds) + " sine " +
               std::to_string(hz) + " vol 0.4");
    return path;
  }
  // The data bytes `sox trim` gives for count samples from start (-1: to the end).
  std::string SoxTrim(const std::string& path, int64_t start, int64_t count) {
    const std::string out = dir_ + "trim.wav";
    std::string cmd = "sox '" + path + "' '" + out + "' trim " + std::to_string(start) + "s";
    if (count >= 0) cmd += " " + std::to_string(count) + "s";
    RunCapture(cmd);
    return DataOf(out);
  }
  static std::vector<TRegionView> ClipRegions(int slot) {
    std::vector<TRegionView> out;
    for (EvPntr e = SongClipboard.First[slot]; e; e = e == SongClipboard.Last[slot] ? nullptr : e->next) {
      const TWaveEvent* w = GetWaveEvent(e);
      if (!w) continue;
      const std::string bytes = ReadFileBytes(w->TempFileName);
      out.push_back({e->TimeStamp, bytes.substr(size_t(w->FileDataOffset), size_t(w->WaveDataSize))});
    }
    return out;
  }
  static int64_t Sample(int32_t tick) { return Bytes(tick) / 2; }
  static void ClearTrack(int s) {
    EvPntr walk = nullptr;
    if (Song.TrackEventHeads[s]) FreeEventRange(walk, Song.TrackEventHeads[s], Song.TrackEventTails[s], true);
    Song.TrackEventHeads[s] = Song.TrackEventTails[s] = Song.TrackEventCursors[s] = nullptr;
    Song.TrackVars->EventCount[s] = 0;
  }
  bool (*savedAsk_)(const std::string&) = nullptr;
};

// One expected region: its tick and the tone's samples from a tick's sample
// position to another's (thru -1: to the file's end).
struct TPiece {
  int32_t Tick;
  int32_t FromTick;
  int32_t ThruTick;
};

TEST_F(AudioCutTest, CutsOfARangeInARegionsMiddleGiveHeadTailAndClipboardPieces) {
  struct TCase {
    const char* Name;
    bool CloseGap, UseFilterWithoutAudio, IncludeNodes, IncludeOthers;
    std::vector<TPiece> Track, Clip;
  };
  // The range is ticks 480 .. 959 (seconds 2 .. 4).
  const TCase cases[] = {
      {"middle", false, false, true, true, {{0, 0, 480}, {960, 960, -1}}, {{0, 480, 960}}},
      {"close gap", true, false, true, true, {{0, 0, 480}, {480, 960, -1}}, {{0, 480, 960}}},
      {"filter passing no audio", false, true, true, true, {{0, 0, 480}, {480, 480, 960}, {960, 960, -1}}, {}},
      {"neither events nor nodes", false, false, false, false, {{0, 0, 480}, {480, 480, 960}, {960, 960, -1}}, {}},
  };
  const std::string tone = Tone("tone");
  const std::string toneBytes = ReadFileBytes(tone);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ClearSongClipboard();
    ClearTrack(2);
    Region(2, 0, tone);
    Song.TrackVars->Selected[2] = true;
    FilterVars.DataFilter->Audio = !c.UseFilterWithoutAudio;
    ASSERT_TRUE(AddUndoLevel(kUndoCut, false, 0));
    ASSERT_TRUE(CutAudioRange(480, 959, c.CloseGap, c.UseFilterWithoutAudio, true, c.IncludeNodes, c.IncludeOthers));
    auto expect = [&](const std::vector<TPiece>& pieces) {
      std::vector<TRegionView> out;
      for (const TPiece& p : pieces)
        out.push_back({p.Tick, SoxTrim(tone, Sample(p.FromTick), p.ThruTick < 0 ? -1 : Sample(p.ThruTick) - Sample(p.FromTick))});
      return out;
    };
    EXPECT_EQ(Regions(2), expect(c.Track));
    EXPECT_EQ(ClipRegions(2), expect(c.Clip));
    // Every piece has a file of its own; the source file is untouched.
    for (EvPntr e = Song.TrackEventHeads[2]; e; e = e == Song.TrackEventTails[2] ? nullptr : e->next)
      EXPECT_NE(GetWaveEvent(e)->TempFileName, tone);
    EXPECT_EQ(ReadFileBytes(tone), toneBytes);
    // Undo gives back the one whole region.
    ASSERT_TRUE(UndoVars.UndoHistory->GetUndo());
    ASSERT_EQ(Regions(2).size(), 1u);
    EXPECT_EQ(Regions(2)[0], (TRegionView{0, DataOf(tone)}));
    UndoVars.UndoHistory->ClearAllUndoLevels();
    FilterVars.DataFilter->Audio = true;
  }
}

// A cut that takes the volume nodes inside the range leaves the envelope of
// the material around it as it was: nodes with the noted levels go back at
// the range's edges; with the gap closed, the two sides meet in a step.
TEST_F(AudioCutTest, CutKeepsTheVolumeLevelsAroundTheRange) {
  const std::string tone = Tone("tone");
  struct TCase {
    const char* Name;
    bool CloseGap;
  };
  for (const TCase c : {TCase{"in place", false}, TCase{"close gap", true}}) {
    SCOPED_TRACE(c.Name);
    ClearSongClipboard();
    ClearTrack(2);
    Region(2, 0, tone);
    Song.TrackVars->Selected[2] = true;
    Add(2, 0, 0xB0, 87, 100);
    Add(2, 360, 0xB0, 87, 20);  // inside the cut range 240 .. 479
    Add(2, 960, 0xB0, 87, 100);
    std::map<int32_t, int32_t> level;
    for (int32_t t : {120, 240, 479, 600, 900}) level[t] = VolumeNodeLevelAt(2, t, false);
    ASSERT_EQ(level[240], 47);
    ASSERT_TRUE(AddUndoLevel(kUndoCut, false, 0));
    ASSERT_TRUE(CutAudioRange(240, 479, c.CloseGap, false, true, true, true));
    const int32_t shift = c.CloseGap ? -240 : 0;
    // Between a kept node and a restored edge the level is off by its rounding at most.
    EXPECT_NEAR(VolumeNodeLevelAt(2, 120, false), level[120], 1);
    EXPECT_NEAR(VolumeNodeLevelAt(2, 600 + shift, false), level[600], 1);
    EXPECT_NEAR(VolumeNodeLevelAt(2, 900 + shift, false), level[900], 1);
    EXPECT_EQ(VolumeNodeLevelAt(2, 240, false), level[240]);
    if (c.CloseGap)
      EXPECT_EQ(VolumeNodesVars.VolumeLevelAfterStep, level[479]) << "the material after the range starts at its own level";
    else
      EXPECT_EQ(VolumeNodeLevelAt(2, 479, false), level[479]);
    // The clipboard holds the node that was inside the range.
    int nodes = 0;
    for (EvPntr e = SongClipboard.First[2]; e; e = e->next) nodes += e->EventType == 0xB0 && e->ByteB == 87;
    EXPECT_EQ(nodes, 1);
    UndoVars.UndoHistory->ClearAllUndoLevels();
  }
}

// A paste with nodes keeps both envelopes: each pasted copy starts and ends
// at the levels its source had at the copied range's edges, and the
// destination's envelope arrives at the block and resumes after it at its
// old levels (a destination without nodes at its mixer volume). Undo gives
// back the old nodes.
TEST_F(AudioCutTest, PastedCopiesAndTheirSurroundingsKeepTheirNodeLevels) {
  struct TCase {
    const char* Name;
    int32_t Mode;
    bool DestinationNodes;
  };
  const TCase cases[] = {
      {"overwrite", 1, true},
      {"open a gap", 3, true},
      {"destination without nodes", 1, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ClearSongClipboard();
    ClearTrack(2);
    ClearTrack(3);
    UndoVars.UndoHistory->ClearAllUndoLevels();
    // Files of their own: clearing a track erases its regions' files.
    const std::string tone = Tone(std::string("tone") + std::to_string(c.Mode) + (c.DestinationNodes ? "n" : ""));
    Region(2, 0, tone);
    Add(2, 0, 0xB0, 87, 100);
    Add(2, 360, 0xB0, 87, 20);
    Add(2, 960, 0xB0, 87, 100);
    Region(3, 0, Tone(std::string("dest") + std::to_string(c.Mode) + (c.DestinationNodes ? "n" : "")));
    if (c.DestinationNodes) {
      Add(3, 0, 0xB0, 87, 80);
      Add(3, 1920, 0xB0, 87, 40);
    }
    Song.MixerTable.Volume[3] = 90;
    auto destLevel = [&](int32_t t) { return c.DestinationNodes ? VolumeNodeLevelAt(3, t, false) : 90; };
    const int32_t sourceFrom = VolumeNodeLevelAt(2, 240, false), sourceThru = VolumeNodeLevelAt(2, 479, false);
    ASSERT_EQ(sourceFrom, 47);
    const int32_t in = destLevel(600), gapOut = destLevel(600), overwriteOut = destLevel(1080);
    const int32_t before300 = destLevel(300), after1500 = destLevel(c.Mode == 3 ? 1020 : 1500);
    const std::vector<Ev> oldDest = Slot(3);

    Song.TrackVars->Selected[2] = true;
    Song.TrackVars->CurrentTrack = 2;
    ClipboardFrom = 240;
    ClipboardThru = 479;
    ASSERT_TRUE(CopyAudioRangeToClipboard(240, 479, false, true, true));
    Song.TrackVars->Selected[2] = false;
    Song.TrackVars->CurrentTrack = 3;
    ASSERT_TRUE(AddUndoLevel(kUndoOneTrackPaste, false, 0));
    // Two copies of 240 ticks at 600: 600 .. 839 and 840 .. 1079.
    ASSERT_TRUE(PasteAudio(600, 839, c.Mode, 2, true, true, true));

    // The destination arrives at its own level, then steps into the copy.
    EXPECT_EQ(VolumeNodeLevelAt(3, 600, false), in);
    EXPECT_EQ(VolumeNodesVars.VolumeLevelAfterStep, sourceFrom);
    EXPECT_EQ(VolumeNodeLevelAt(3, 839, false), sourceThru);
    EXPECT_EQ(VolumeNodeLevelAt(3, 840, false), sourceFrom) << "the second copy starts like the first";
    EXPECT_EQ(VolumeNodeLevelAt(3, 1079, false), sourceThru);
    EXPECT_EQ(VolumeNodeLevelAt(3, 1080, false), c.Mode == 3 ? gapOut : overwriteOut) << "the destination resumes";
    // Away from the block the envelope is as it was (off by its rounding at most).
    EXPECT_NEAR(VolumeNodeLevelAt(3, 300, true), before300, 1);
    EXPECT_NEAR(VolumeNodeLevelAt(3, c.Mode == 3 ? 1500 : 1500, true), after1500, 1);
    if (!c.DestinationNodes) EXPECT_EQ(VolumeNodeLevelAt(3, 0, false), 90) << "the mixer volume from tick 0";
    // The volume ramps are made from the new nodes: the last one before the
    // destination resumes ends on the resumed level.
    int32_t lastRamp = -1;
    for (const Ev& e : Slot(3))
      if (std::get<1>(e) == 0xB0 && std::get<2>(e) == 7 && std::get<0>(e) <= 1080) lastRamp = std::get<3>(e);
    EXPECT_EQ(lastRamp, c.Mode == 3 ? gapOut : overwriteOut);

    ASSERT_TRUE(UndoVars.UndoHistory->GetUndo());
    EXPECT_EQ(Slot(3), oldDest);
  }
  UndoVars.UndoHistory->ClearAllUndoLevels();
}

TEST_F(AudioCutTest, SmoothedCutFadesOnlyTheNewEdges) {
  const std::string tone = Tone("tone");
  Region(2, 0, tone);
  Song.TrackVars->Selected[2] = true;
  Ini.SmoothAudioCuts = 1;
  ASSERT_TRUE(AddUndoLevel(kUndoCut, false, 0));
  ASSERT_TRUE(CutAudioRange(480, 959, false, false, true, true, true));
  const auto regions = Regions(2);
  ASSERT_EQ(regions.size(), 2u);
  const int n = WaveFadeLength(44100, 1 << 20, 2);
  ASSERT_EQ(n, 256);
  const std::string head = SoxTrim(tone, 0, Sample(480)), tail = SoxTrim(tone, Sample(960), -1);
  const size_t fade = size_t(n) * 2;
  // Untouched away from the cut; faded toward it.
  EXPECT_EQ(regions[0].Data.substr(0, head.size() - fade), head.substr(0, head.size() - fade));
  EXPECT_NE(regions[0].Data.substr(head.size() - fade), head.substr(head.size() - fade));
  EXPECT_EQ(regions[1].Data.substr(fade), tail.substr(fade));
  EXPECT_EQ(regions[1].Data.substr(0, 2), std::string(2, '\0'));
  auto sampleAt = [](const std::string& d, size_t i) {
    int16_t v;
    std::memcpy(&v, d.data() + 2 * i, 2);
    return std::abs(int(v));
  };
  for (size_t i = head.size() / 2 - n; i < head.size() / 2; ++i)
    EXPECT_LE(sampleAt(regions[0].Data, i), sampleAt(head, i)) << i;
  // The clipboard's piece is not faded.
  EXPECT_EQ(ClipRegions(2)[0].Data, SoxTrim(tone, Sample(480), Sample(960) - Sample(480)));
}

TEST_F(AudioCutTest, CopyLeavesTheTrackAndFillsOnlySelectedSlots) {
  const std::string a = Tone("a"), b = Tone("b", 4.0, 300);
  Region(2, 240, a);
  Region(3, 0, b);
  Song.TrackVars->Selected[2] = true;
  const TSongView before = View();
  ClipboardFrom = 0;
  ClipboardThru = 719;
  ASSERT_TRUE(CopyAudioRangeToClipboard(0, 719, false, true, true));
  EXPECT_EQ(View(), before);
  // Region starts at 240: the clipboard's piece keeps its place relative to From.
  EXPECT_EQ(ClipRegions(2), (std::vector<TRegionView>{{240, SoxTrim(a, 0, Sample(720) - Sample(240))}}));
  EXPECT_EQ(SongClipboard.First[3], nullptr);
  EXPECT_EQ(UndoVars.UndoLevelTrackKinds[0][2], 2);
  EXPECT_EQ(ClipboardEventCount, 1);
}

TEST_F(AudioCutTest, ConsolidationJoinsRegionsWithSilenceAndAsksAboutAMissingStart) {
  struct TCase {
    const char* Name;
    bool Yes;
    int32_t Start;  // the new region's tick
  };
  const TCase cases[] = {{"silence at start", true, 0}, {"no silence", false, 480}};
  const std::string a = Tone("a", 2.0, 440), b = Tone("b", 2.0, 660);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ClearTrack(2);
    ClearTrack(3);
    Region(2, 480, a);   // 2 .. 4 s
    Region(2, 1200, b);  // 5 .. 7 s
    Region(3, 0, Tone("c", 8.0, 200));
    Song.TrackVars->Selected[2] = Song.TrackVars->Selected[3] = true;
    static bool yes;
    static int asked;
    yes = c.Yes;
    asked = 0;
    UiServices.AskYesNo = [](const std::string& text) {
      if (text != PS(5389)) return true;  // the warning about track 3's region cut at the end
      ++asked;
      return yes;
    };
    const TSongView before = View();
    ASSERT_TRUE(ConsolidateAudioRegion(0, 1679, true, true, -1));
    EXPECT_EQ(asked, 1);
    const auto regions = Regions(2);
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].Tick, c.Start);
    const std::string silence1(size_t(Bytes(480) - Bytes(c.Start)), '\0');
    const std::string gap(size_t(Bytes(1200) - Bytes(960)), '\0');
    EXPECT_EQ(regions[0].Data, silence1 + DataOf(a) + gap + DataOf(b));
    const TWaveEvent* w = GetWaveEvent(Song.TrackEventHeads[2]);
    EXPECT_EQ(Soxi("-s", w->TempFileName), int64_t(regions[0].Data.size() / 2));
    EXPECT_EQ(Soxi("-r", w->TempFileName), 44100);
    // The other track is one region at 0 cut at the range's end.
    ASSERT_EQ(Regions(3).size(), 2u);
    EXPECT_EQ(Regions(3)[1].Tick, 1680);
    ASSERT_TRUE(UndoVars.UndoHistory->GetUndo());
    EXPECT_EQ(View(), before);
    UndoVars.UndoHistory->ClearAllUndoLevels();
  }
}

TEST_F(AudioCutTest, ConsolidationRefusesARangeWithoutAudio) {
  MessageCatcher messages;
  Region(2, 1200, Tone("a", 1.0));
  Song.TrackVars->Selected[2] = true;
  EXPECT_FALSE(ConsolidateAudioRegion(0, 479, true, true, -1));
  EXPECT_TRUE(messages.Saw(PS(1655)));
  EXPECT_EQ(UndoVars.UndoHistory->Head, 0);
  // Every track that needs it, quietly.
  messages.Texts().clear();
  EXPECT_FALSE(ConsolidateAudioRegion(0, 479, false, false, 0));
  EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(AudioCutTest, RangeCountersTakeTheRightSideOfAStereoTrack) {
  const std::string a = Tone("a", 2.0);
  Song.TrackVars->TrackType[48] = Song.TrackVars->TrackType[96] = 3;
  Region(48, 0, a);
  Song.TrackVars->TrackType[48] = Song.TrackVars->TrackType[96] = 3;
  Region(96, 0, a);
  Song.TrackVars->TrackType[96] = 3;
  Song.TrackVars->CurrentTrack = 48;
  FromValue = 0;
  ThruValue = 239;  // one second
  const int64_t one = Bytes(240) + GetWaveEvent(Song.TrackEventHeads[48])->FileDataOffset;
  const int64_t first = one + one / 512 + 1 + 200000;
  const int64_t both = first + one;
  EXPECT_EQ(AudioBytesInRangeOfCurrentTrack(), both + both / 512 + 1 + 200000);
  EXPECT_EQ(AudioBytesInRangeOfTrack(48), AudioBytesInRangeOfCurrentTrack());
  EXPECT_EQ(AudioBytesInRangeOfAllTracks(), 2 * one + 2 * one / 512 + 1 + 200000);
  // The current track counts as selected.
  EXPECT_EQ(AudioBytesInRangeOfSelectedTracks(), AudioBytesInRangeOfAllTracks());
  Song.TrackVars->CurrentTrack = 1;
  EXPECT_EQ(AudioBytesInRangeOfSelectedTracks(), 0);
  EXPECT_FALSE(AnyMidiTrackHasData());
  Add(1, 0, 0x90, 60);
  EXPECT_TRUE(AnyMidiTrackHasData());
}

TEST_F(AudioCutTest, EraseLeavesSilenceOnBothSidesOfAStereoTrack) {
  const std::string a = Tone("a", 4.0);
  Song.TrackVars->TrackType[5] = Song.TrackVars->TrackType[53] = 3;
  Region(5, 0, a);
  Region(53, 0, a);
  Song.TrackVars->TrackType[5] = Song.TrackVars->TrackType[53] = 3;
  // The caller keeps the old lists (an undo level would).
  EvPntr old[2][2] = {{Song.TrackEventHeads[5], Song.TrackEventTails[5]}, {Song.TrackEventHeads[53], Song.TrackEventTails[53]}};
  ASSERT_TRUE(EraseAudioRangeFromTrack(240, 479, 5));
  for (int s : {5, 53}) {
    const auto r = Regions(s);
    ASSERT_EQ(r.size(), 2u) << s;
    EXPECT_EQ(r[0], (TRegionView{0, SoxTrim(a, 0, Sample(240))}));
    EXPECT_EQ(r[1], (TRegionView{480, SoxTrim(a, Sample(480), -1)}));
  }
  for (auto& l : old) {
    EvPntr walk = nullptr;
    FreeEventRange(walk, l[0], l[1], true);
  }
}

TEST_F(AudioCutTest, DiskFullMidCutOrConsolidationChangesNeitherSongNorFiles) {
  const std::string small = Tone("small", 0.5), big = Tone("big", 6.0);
  Region(2, 0, small);
  Region(3, 0, big);
  Region(3, 1500, small);
  Song.TrackVars->Selected[2] = Song.TrackVars->Selected[3] = true;
  const TSongView before = View();
  const std::set<std::string> files = TempNames();
  const std::string bigBytes = ReadFileBytes(big);
  struct TCase {
    const char* Name;
    bool (*Edit)();
  };
  const TCase cases[] = {
      {"cut", [] { return AddUndoLevel(kUndoCut, false, 0) && CutAudioRange(100, 1300, true, false, true, true, true); }},
      {"consolidate", [] { return ConsolidateAudioRegion(0, 1700, false, true, -1); }},
  };
  for (const TCase& c : cases) {
    const int code = InChildWithFileLimit(150000, [&] {
      MessageCatcher messages;
      if (c.Edit()) return 1;
      if (View() != before) return 2;
      if (TempNames() != files) return 3;
      if (!messages.Saw(PS(1550)) || !messages.Saw(PS(2597))) return 4;
      if (UndoVars.UndoHistory->Head > 1) return 5;
      return 0;
    });
    EXPECT_EQ(code, 0) << c.Name;
  }
  EXPECT_EQ(ReadFileBytes(big), bigBytes);
}

}  // namespace
}  // namespace vx::test

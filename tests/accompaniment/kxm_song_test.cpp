// Accompaniment song files: what the accompaniment program writes, read back
// as a song; the song form's expansion, transposition, wrapping; and files
// that are empty, cut short or lie about their lengths.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "accompaniment/accomp_tracks.h"
#include "accompaniment/generator/kxm_writer.h"
#include "accompaniment/kxm_layout.h"
#include "song/event_list.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "song/meter_map.h"
#include "core/note_names.h"
#include "core/song_texts.h"
#include "song/tempo_map.h"
#include "song/text_pool.h"
#include "song/chord_codes.h"
#include "song/generation_settings.h"
#include "song/song_chords.h"
#include "settings/song_file_settings.h"
#include "songfiles/accomp_song.h"
#include "accompaniment/generator_options.h"
#include "tests/mainwindow/ui/kxm_builder.h"
#include "tests/song/event_list_fixture.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

uint16_t KxmChord(const char* text) {
  uint16_t a = 0, b = 0;
  EXPECT_TRUE(ParseChordText(text, a, b)) << text;
  return a;
}

TTrkRecord KxmNote(int32_t time, uint8_t note, uint16_t duration, uint8_t status = 0x93) {
  TTrkRecord r;
  r.Time = time;
  r.Status = status;
  r.Data1 = note;
  r.Data2 = 100;
  r.Duration = duration;
  return r;
}

gen::TKxmSong EightBars() {
  gen::TKxmSong s;
  s.Title = "Harbour Lights";
  s.Key = 4;  // Eb
  s.Tempo = 96;
  s.StyleName = "BRISKSTD.STY";
  s.Resize(8);
  const char* chords[] = {"Eb", "Cm7", "Ab", "Bb7", "Eb", "Gm", "Fm7", "Bb7"};
  for (int b = 1; b <= 8; ++b) s.Chords[b][0] = KxmChord(chords[b - 1]);
  s.Chords[4][2] = KxmChord("Ab/C");
  s.PartMarker[1] = 1;
  s.PartMarker[5] = 2;
  s.ChorusFirst = 1;
  s.ChorusLast = 8;
  s.ChorusCount = 1;
  s.Melody = {KxmNote(0, 63, 120), KxmNote(240, 65, 120), KxmNote(480, 67, 240)};
  s.Soloist = {KxmNote(960, 70, 60, 0x97)};
  s.Parts[0] = {KxmNote(0, 39, 100, 0x91), KxmNote(480, 36, 100, 0x91)};
  s.Parts[1] = {KxmNote(0, 36, 30, 0x99)};
  s.Memo = "Play it slow.";
  return s;
}

class KxmSongTest : public test::EventListTest {
 protected:
  void SetUp() override {
    EventListTest::SetUp();
    dir = test::MakeTempDir("kxm");
    Song.TempoVars->PPQ = 480;
    ClearSongChordArrays();
    SongTitle = "Before";
    clears = 0;
  }
  void TearDown() override {
    FreeSongLoadBuffer();
    Song.TempoVars->PPQ = 120;
    EventListTest::TearDown();
  }
  std::string Write(const gen::TKxmSong& s, const std::string& name = "song.KXM") {
    std::string error;
    EXPECT_TRUE(gen::WriteKxmFile(dir + name, s, error)) << error;
    return dir + name;
  }
  static void CountClear() { ++clears; }
  std::string dir;
  static int clears;
};
int KxmSongTest::clears = 0;

TEST_F(KxmSongTest, WhatTheAccompanimentProgramWritesOpensAsTheSong) {
  const std::string path = Write(EightBars());
  ASSERT_TRUE(LoadAccompanimentSong(path, true, 0, &KxmSongTest::CountClear));
  EXPECT_EQ(clears, 1);
  EXPECT_EQ(SongTitle, "Harbour Lights");
  EXPECT_DOUBLE_EQ(TempoHead->Tempo, 96.0);
  EXPECT_EQ(SongKeySig, -3);
  const char* names[] = {"HN Bass", "HN Drums", "HN Piano", "HN Guitar", "HN Strings", "HN Melody", "HN Soloist"};
  for (int t = 1; t <= 7; ++t) EXPECT_EQ(TrackNames[t], names[t - 1]);
  EXPECT_EQ(Song.TrackVars->Channel[2], 10);
  // Melody at 120 ticks a quarter becomes 480: tick 240 lands at 960.
  ASSERT_EQ(Song.TrackVars->EventCount[6], 3);
  EvPntr second = Song.TrackEventHeads[6]->next;
  EXPECT_EQ(second->TimeStamp, 960);
  EXPECT_EQ(second->Dur, 480);
  EXPECT_EQ(Song.TrackVars->EventCount[7], 1);
  EXPECT_EQ(Song.TrackVars->EventCount[1], 2);
  EXPECT_EQ(Song.TrackEventTails[1]->TimeStamp, 1920);
  EXPECT_EQ(Song.TrackVars->EventCount[2], 1);
  // Chords on their beats, the slash chord too; part markers; chorus bars.
  EXPECT_EQ(SongChords[0], KxmChord("Eb"));
  EXPECT_EQ(SongChords[4], KxmChord("Cm7"));
  EXPECT_EQ(SongChords[14], KxmChord("Ab/C"));
  EXPECT_EQ(ChordToText(SongChords[14]), "Ab/C");
  EXPECT_EQ(SongChords[28], KxmChord("Bb7"));
  EXPECT_EQ(PartMarkers[0], 1);
  EXPECT_EQ(PartMarkers[4], 2);
  EXPECT_EQ(SongGenerationSettings.ChorusBeginBar(), 1);
  EXPECT_EQ(SongGenerationSettings.ChorusEndBar(), 8);
  ASSERT_TRUE(SongLoadBuffer);
  EXPECT_EQ(SongLoadBuffer->Memo, "Play it slow.");
  EXPECT_EQ(SongLoadBuffer->ExpandedWithEnding, 10);
}

// The song's part patches: a part the file gives a program keeps it on its
// track and in the song's part patches (from 0); the others are none (255),
// so placing them later gives their defaults.
TEST_F(KxmSongTest, PartPatchesOfTheSongFileAreKept) {
  gen::TKxmSong song = EightBars();
  song.Patches[0] = 34;  // bass: program 33 from 0
  song.Patches[3] = 27;  // guitar
  song.Patches[4] = 131;  // strings: the extended "Wide Bright Acoustic", program 2 in bank 121/1
  ClearSongPartPatches();
  Song.TrackVars->BankMSB[1] = 255;  // as a new song has it
  ASSERT_TRUE(LoadAccompanimentSong(Write(song), true, 0, nullptr));
  const uint8_t expected[8] = {255, 33, 255, 255, 26, 1, 255, 255};
  for (int p = 1; p <= 7; ++p) EXPECT_EQ(AccTracks.SongPartPatches[p], expected[p]) << p;
  EXPECT_EQ(Song.TrackVars->Patch[1], 33);
  EXPECT_EQ(Song.TrackVars->Patch[4], 26);
  EXPECT_EQ(Song.TrackVars->Patch[3], 0) << "the piano's default";
  EXPECT_EQ(Song.TrackVars->Patch[5], 1);
  EXPECT_EQ(Song.TrackVars->BankMSB[5], 121);
  EXPECT_EQ(Song.TrackVars->BankLSB[5], 1);
  EXPECT_EQ(Song.TrackVars->BankMSB[1], 255) << "a General MIDI patch selects no bank";
  ASSERT_TRUE(LoadAccompanimentSong(Write(EightBars(), "plain.KXM"), true, 0, nullptr));
  for (int p = 1; p <= 7; ++p) EXPECT_EQ(AccTracks.SongPartPatches[p], 255) << p;
}

// Each part's 56 feel values of the song options land in its track's
// generated-track record; the drums take none.
TEST_F(KxmSongTest, PartFeelValuesReachTheGeneratedTrackRecords) {
  test::TKxmBuilder b("Feel");
  for (int part = 0; part < 7; ++part)
    for (int i : {0, 55}) b.Option(kxm::kOptPartSettings + part * 56 + i, static_cast<uint8_t>(10 * part + i + 1));
  const std::vector<uint8_t> bytes = b.Finish();
  std::ofstream(dir + "feel.KXM", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  ASSERT_TRUE(LoadAccompanimentSong(dir + "feel.KXM", true, 0, nullptr));
  for (int part = 0; part < 7; ++part) {
    const uint8_t* feel = Song.MixerTable.GeneratedTrackInfo[part] + 277;
    EXPECT_EQ(feel[0], part == 1 ? 0 : 10 * part + 1) << part;
    EXPECT_EQ(feel[55], part == 1 ? 0 : 10 * part + 56) << part;
  }
}

// Push marks and rest, shot and hold flags reach the song's chord marks in
// the choruses the song enables them for: a rest for every instrument, a
// shot for the bass and piano only (the others excepted); none in the middle
// chorus, whose pushes are off too.
TEST_F(KxmSongTest, BeatFlagsBecomeChordMarksInTheirChoruses) {
  namespace k = kxm;
  test::TKxmBuilder b("Marks");
  b.Header(k::kChordTypes + 4, 1);
  b.Header(k::kChordRoots + 4, 6);
  b.Header(k::kChorusLast, 2);
  b.Header(k::kChorusCount, 3);
  b.Header(k::kBeatFlags, 0x1F);
  b.Header(k::kBeatFlags + 4, 0x20 | 0x01 | 0x04);
  b.Header(k::kPushMarks + 4, 1);
  b.Header(k::kFlagsInFirst, 1);
  b.Header(k::kFlagsInLast, 1);
  const std::vector<uint8_t> bytes = b.Finish();
  std::ofstream(dir + "marks.KXM", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  ClearSongChordArrays();
  ASSERT_TRUE(LoadAccompanimentSong(dir + "marks.KXM", true, 0, nullptr));
  struct TCase {
    int32_t Slot;
    uint8_t Push, Mark;
    const char* Excepted;
  };
  const TCase cases[] = {
      {0, 0, 1, ""},      // chorus 1: rest
      {4, 1, 2, "dgs"},   // ... shot for bass and piano
      {8, 0, 0, ""},      // middle chorus: none
      {12, 0, 0, ""},
      {16, 0, 1, ""},     // last chorus
      {20, 1, 2, "dgs"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Slot);
    ASSERT_NE(SongChords[c.Slot], 0);
    EXPECT_EQ(ChordMarks[c.Slot][cmPush], c.Push);
    EXPECT_EQ(ChordMarks[c.Slot][cmRest], c.Mark);
    std::string excepted;
    for (int i = 0; i < kChordExceptionBytes; ++i)
      if (ChordExceptions[c.Slot][i]) excepted += kChordExceptionLetters[i];
    EXPECT_EQ(excepted, c.Excepted);
  }
}

// The lyric table's texts, of one, two and three twelve-byte pieces, become
// lyric events of the melody's track at their times; the preset names of
// the parts come back for the synths.
TEST_F(KxmSongTest, LyricsJoinTheMelodyTrackAndPresetNamesAreKept) {
  gen::TKxmSong song = EightBars();
  song.Lyrics = {{0, "Har-"}, {240, "bour lights are"}, {480, "shining over the water/"}};
  song.PresetNames = {"BASS1", "", "PIANO2", "", "", "", ""};
  ASSERT_TRUE(InitTextPool());
  ASSERT_TRUE(LoadAccompanimentSong(Write(song), true, 0, nullptr));
  std::vector<std::pair<int32_t, std::string>> lyrics;
  for (EvPntr e = Song.TrackEventHeads[6]; e; e = e == Song.TrackEventTails[6] ? nullptr : e->next)
    if (e->EventType == 127) lyrics.emplace_back(e->TimeStamp, GetLyricPoolText(e->Dur));
  const std::vector<std::pair<int32_t, std::string>> expected = {
      {0, "Har-"}, {960, "bour lights are"}, {1920, "shining over the water/"}};
  EXPECT_EQ(lyrics, expected);
  EXPECT_EQ(Song.TrackVars->EventCount[6], 6) << "three notes and three lyrics";
  EXPECT_EQ(SongFileVars.SongFileSettings.MostTextEventsTrack, 6) << "the melody track is the song's lyrics track";
  EXPECT_EQ(SongFileVars.SongFileSettings.MostTextEventsCount, 3);
  ASSERT_TRUE(SongLoadBuffer);
  EXPECT_EQ(SongLoadBuffer->PresetNames[0], "BASS1");
  EXPECT_EQ(SongLoadBuffer->PresetNames[2], "PIANO2");
  EXPECT_TRUE(SongLoadBuffer->PresetNames[1].empty());

  // A song without lyrics names no lyrics track, whatever the song before did.
  ASSERT_TRUE(LoadAccompanimentSong(Write(EightBars(), "plain.KXM"), true, 0, nullptr));
  EXPECT_EQ(SongFileVars.SongFileSettings.MostTextEventsTrack, 0);
  EXPECT_EQ(SongFileVars.SongFileSettings.MostTextEventsCount, 0);

  // A lyric record of a status the melody track cannot take is left out
  // with the event-type alert; the good one still lands.
  test::TKxmBuilder b("Lyrics");
  b.Lyric(0, "la", 115);
  b.Lyric(240, "lu");
  const std::vector<uint8_t> bytes = b.Finish();
  std::ofstream(dir + "lyrics.KXM", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  FlashMessageLog.clear();
  ASSERT_TRUE(LoadAccompanimentSong(dir + "lyrics.KXM", true, 0, nullptr));
  EXPECT_EQ(SongFileVars.SongFileSettings.MostTextEventsCount, 1);
  ASSERT_FALSE(FlashMessageLog.empty());
  EXPECT_NE(FlashMessageLog.front().find(PS(5992)), std::string::npos) << FlashMessageLog.front();
}

// Wave-instruction chunks are audio parts that play from the drums and
// Vivoparts folders: a missing folder is named in an important alert, once
// for each such part; with both folders there no alert is raised.
TEST_F(KxmSongTest, AudioPartsNameAMissingDrumsOrVivopartsFolder) {
  std::string error;
  const std::vector<uint8_t> plain = gen::BuildKxmFile(EightBars(), error);
  ASSERT_GT(plain.size(), 4u) << error;
  // Three chunks of kind 215 (parts 0, 3 and 0 again) spliced in before the
  // trailer; the second record of part 0 replaces its first.
  std::vector<uint8_t> bytes(plain.begin(), plain.end() - 4);
  uint8_t order = 0;
  for (uint8_t part : {0, 3, 0}) {
    const std::vector<uint8_t> body = {++order, 2, 3, 0, 5};
    uint8_t h[kxm::kChunkHeaderSize] = {kxm::kChunkData, kxm::kChunkWaveInstructions, uint8_t(body.size()), 0, 0, 0, part};
    bytes.insert(bytes.end(), h, h + kxm::kChunkHeaderSize);
    bytes.insert(bytes.end(), body.begin(), body.end());
  }
  bytes.insert(bytes.end(), plain.end() - 4, plain.end());
  const std::string path = dir + "audio.KXM";
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  const std::string drums = dir + "Drums", parts = dir + "Vivoparts";
  std::filesystem::create_directories(parts);
  auto alerts = [] {
    return std::count_if(FlashMessageLog.begin(), FlashMessageLog.end(),
                         [](const std::string& l) { return l.find(PS(5295)) != std::string::npos; });
  };
  struct TCase {
    std::string Drums, Parts;
    long Alerts;
    std::string Named;
  } cases[] = {
      {drums, parts, 3, drums},                // the drums folder is missing
      {parts, dir + "gone", 3, dir + "gone"},  // the Vivoparts folder is
      {parts, parts, 0, ""},                   // both are there
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Drums + " " + c.Parts);
    SetGenOptText(TGeneratorOption::DrumsFolder, c.Drums);
    SetGenOptText(TGeneratorOption::VivopartsFolder, c.Parts);
    const long before = alerts();
    ASSERT_TRUE(LoadAccompanimentSong(path, true, 0, nullptr));
    EXPECT_EQ(SongLoadBuffer->WaveInstructionChunks, 3);
    const auto& audio = SongLoadBuffer->AudioParts;
    ASSERT_EQ(audio.size(), 2u);
    EXPECT_EQ(audio[0].Part, 1);
    EXPECT_EQ(audio[0].Instructions[0], 3) << "the later record of the part";
    EXPECT_EQ(audio[1].Part, 4);
    EXPECT_EQ(audio[1].Instructions.size(), size_t(858717));
    EXPECT_EQ(audio[1].Instructions[3], 0) << "a zero run of five";
    EXPECT_EQ(audio[1].Instructions[8], 0);
    EXPECT_EQ(alerts() - before, c.Alerts);
    if (c.Alerts > 0) {
      EXPECT_NE(FlashMessageLog.front().find(PS(5295) + " " + c.Named + ". " + PS(5296)), std::string::npos)
          << FlashMessageLog.front();
    }
    EXPECT_EQ(SongTitle, "Harbour Lights") << "the song opens all the same";
  }
  SetGenOptText(TGeneratorOption::DrumsFolder, "");
  SetGenOptText(TGeneratorOption::VivopartsFolder, "");
}

// The Vivopart number stored with a part's audio becomes the song's choice
// for the part, replacing what the previous song chose; a part that plays its
// Vivopart and carries a generated MIDI part is marked as carrying the
// Vivopart's Vivosheet.
TEST_F(KxmSongTest, PartAudioGivesTheSongsVivopartChoiceAndVivosheets) {
  std::string error;
  gen::TKxmSong song = EightBars();  // MIDI parts for the bass and the drums
  const std::vector<uint8_t> plain = gen::BuildKxmFile(song, error);
  ASSERT_GT(plain.size(), 4u) << error;
  std::vector<uint8_t> bytes(plain.begin(), plain.end() - 4);
  // (part index, Vivopart number stored with its audio)
  for (auto [part, number] : {std::pair<uint8_t, uint16_t>{0, 412}, {3, 361}, {2, 0}}) {
    const std::vector<uint8_t> body = {1, 2, 3};
    uint8_t h[kxm::kChunkHeaderSize] = {kxm::kChunkData, kxm::kChunkWaveInstructions, uint8_t(body.size()), 0, 0, 0, part};
    h[8] = uint8_t(number);
    h[9] = uint8_t(number >> 8);
    bytes.insert(bytes.end(), h, h + kxm::kChunkHeaderSize);
    bytes.insert(bytes.end(), body.begin(), body.end());
  }
  bytes.insert(bytes.end(), plain.end() - 4, plain.end());
  const std::string path = dir + "vivoparts.KXM";
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  // What the picker left from the song before.
  PartVivopartNumbers[3] = 500;
  AccTracks.PartVivopartNames[3] = "Old Keys";
  AccTracks.PartVivosheetFlags[3] = 1;
  ASSERT_TRUE(LoadAccompanimentSong(path, true, 0, nullptr));
  struct TCase {
    int Part;
    int32_t Number;
    uint8_t Vivosheet;
  } cases[] = {
      {1, 412, 1},  // audio with its Vivopart and a MIDI part
      {2, 0, 0},    // a MIDI part only
      {3, 0, 0},    // audio without a Vivopart; the previous song's choice goes
      {4, 361, 0},  // a Vivopart without a MIDI part
      {6, 0, 0},    // the melody is the user's own
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Part);
    EXPECT_EQ(AccompSongPartVivopart(c.Part), c.Number);
    EXPECT_EQ(PartVivopartNumbers[c.Part], c.Number);
    EXPECT_EQ(AccTracks.PartVivosheetFlags[c.Part], c.Vivosheet);
  }
  EXPECT_TRUE(AccTracks.PartVivopartNames[3].empty());
  for (int p = 1; p <= 7; ++p) PartVivopartNumbers[p] = AccTracks.PartVivosheetFlags[p] = 0;
}

// Per-bar patch changes: the chorus's own value wins over the defaults
// block; each becomes a program change on its part's track and channel at
// the bar's first tick; an extended patch selects its bank first (MSB 121,
// then LSB), then its program.
TEST_F(KxmSongTest, BarPatchChangesBecomeProgramChanges) {
  ASSERT_TRUE(LoadAccompanimentSong(Write(EightBars()), true, 0, nullptr));
  ASSERT_TRUE(SongLoadBuffer);
  std::vector<uint8_t>& bars = SongLoadBuffer->BarSettings;
  bars.assign(41u * 65536u, 0);
  const auto patch = [&bars](int block, int bar, int instrument, uint8_t value) {
    bars[size_t(block) * 65536 + size_t(bar) * 256 + 7 + size_t(instrument)] = value;
  };
  patch(0, 3, 0, 34);   // bass (instrument 0) at bar 3: program 33
  patch(1, 3, 0, 40);   // ... but chorus 1 has its own: program 39
  patch(0, 5, 2, 1);    // drums (part 2, instrument 2) at bar 5: program 0
  patch(0, 6, 1, 129);  // piano: the first extended entry, program 1 bank 121/1
  patch(0, 7, 1, 255);  // ... and the last, program 128 bank 121/3
  ApplyAccompSongPatchChanges();
  // (tick, status high nibble, data 1, data 2) in track order.
  using TEv = std::tuple<int32_t, int, int, int>;
  const auto changes = [](int track) {
    std::vector<TEv> out;
    for (EvPntr e = Song.TrackEventHeads[track]; e; e = e == Song.TrackEventTails[track] ? nullptr : e->next)
      if ((e->EventType & 0xF0) == 0xC0 || (e->EventType & 0xF0) == 0xB0) {
        EXPECT_EQ((e->EventType & 0x0F) + 1, Song.TrackVars->Channel[track]) << "track " << track;
        out.emplace_back(e->TimeStamp, e->EventType & 0xF0, e->ByteB, (e->EventType & 0xF0) == 0xB0 ? e->ByteC : 0);
      }
    return out;
  };
  EXPECT_EQ(changes(1), (std::vector<TEv>{{MeasureToTick(3), 0xC0, 39, 0}}));
  EXPECT_EQ(changes(2), (std::vector<TEv>{{MeasureToTick(5), 0xC0, 0, 0}}));
  EXPECT_EQ(changes(3), (std::vector<TEv>{{MeasureToTick(6), 0xB0, 0, 121},
                                          {MeasureToTick(6), 0xB0, 32, 1},
                                          {MeasureToTick(6), 0xC0, 0, 0},
                                          {MeasureToTick(7), 0xB0, 0, 121},
                                          {MeasureToTick(7), 0xB0, 32, 3},
                                          {MeasureToTick(7), 0xC0, 127, 0}}));
}

// The per-bar lookups: a chorus's own value, else the defaults block's
// (unless only the chorus's value is asked for); a chorus outside 1-40 reads
// the defaults block; tempo and style fall back to the header's bar values.
TEST_F(KxmSongTest, BarSettingsFallBackToTheDefaultsBlock) {
  TAccompSongRecord s;
  s.BarSettings.assign(41u * 65536u, 0);
  const auto at = [&s](int block, int bar, int offset) -> uint8_t* {
    return &s.BarSettings[size_t(block) * 65536 + size_t(bar) * 256 + size_t(offset)];
  };
  const auto word = [&at](int block, int bar, int offset, int v) {
    at(block, bar, offset)[0] = uint8_t(v);
    at(block, bar, offset)[1] = uint8_t(v >> 8);
  };
  word(0, 4, 2, 140);
  word(2, 4, 2, 90);
  word(0, 4, 4, -100 & 0xFFFF);
  s.BarTempo[9] = 77;
  word(0, 4, 178 + 2 * 3, 361);  // guitar Vivopart
  at(3, 4, 127)[1] = 1;          // chorus 3 mutes the drums ...
  word(3, 4, 136 + 2, -20 & 0xFFFF);
  const std::string style = "SWING.STY";
  at(0, 4, 27)[0] = uint8_t(style.size());
  std::copy(style.begin(), style.end(), at(0, 4, 28));
  s.BarStyle[9] = 2;
  at(0, 4, 192)[0] = 5;   // option flags
  at(0, 4, 196)[0] = 40;  // beat 1 offset
  at(1, 4, 212)[2] = 2;   // beat 3 offset type in chorus 1
  struct TCase {
    const char* What;
    int Got, Want;
  };
  const TCase cases[] = {
      {"chorus 2's own tempo", BarTempo(s, 2, 4), 90},
      {"chorus 1 falls back", BarTempo(s, 1, 4), 140},
      {"chorus value only", BarTempo(s, 1, 4, true), 0},
      {"chorus 41 reads the defaults", BarTempo(s, 41, 4), 140},
      {"the header's tempo of the bar", BarTempo(s, 1, 9), 77},
      {"percent, signed", BarTempoPercent(s, 5, 4), -100},
      {"Vivopart of the guitar", BarVivopartChange(s, 1, 4, 3), 361},
      {"no Vivopart for the bass", BarVivopartChange(s, 1, 4, 0), 0},
      {"chorus 3 mutes the drums", BarPartAction(s, 3, 4, 1), 1},
      {"chorus 2 does not", BarPartAction(s, 2, 4, 1), 0},
      {"amount, signed", BarPartActionAmount(s, 3, 4, 1), -20},
      {"option flags", BarOptionValue(s, 7, 4, 0), 5},
      {"beat 1 offset", BarOptionValue(s, 7, 4, 1), 40},
      {"offset type in chorus 1", BarOffsetType(s, 1, 4, 2), 2},
      {"bar 0 reads nothing", BarTempo(s, 1, 0), 0},
  };
  for (const TCase& c : cases) EXPECT_EQ(c.Got, c.Want) << c.What;
  EXPECT_EQ(BarStyleName(s, 6, 4), style);
  EXPECT_EQ(BarStyleName(s, 6, 9), std::string(kxm::kBuiltInStyles[2]) + ".STY");
  EXPECT_EQ(BarStyleName(s, 6, 9, true), "");
}

// The parts' mixer values sit in the accompaniment program's instrument
// order (bass 1, piano 2, drums 3, guitar 4, soloist 5, strings 6, melody 7),
// six a part; 0 and values above 127 are unset.
TEST_F(KxmSongTest, PartMixerValuesFollowTheInstrumentOrder) {
  TAccompSongRecord s;
  const auto set = [&s](int instrument, int kind, uint8_t v) { s.Options[size_t(kxm::kOptPartMixer + instrument * 6 + kind)] = v; };
  set(1, 0, 100);  // bass volume
  set(3, 1, 20);   // drums pan
  set(2, 2, 60);   // piano reverb
  set(5, 5, 3);    // soloist bank LSB
  set(7, 3, 200);  // melody chorus out of range
  set(0, 0, 99);   // the master, no part
  EXPECT_EQ(PartMixerValue(s, 0, 0), 100);
  EXPECT_EQ(PartMixerValue(s, 1, 1), 20);
  EXPECT_EQ(PartMixerValue(s, 2, 2), 60);
  EXPECT_EQ(PartMixerValue(s, 5, 6), 3);
  EXPECT_EQ(PartMixerValue(s, 3, 5), -1);
  EXPECT_EQ(PartMixerValue(s, 0, 1), -1) << "unset";
  EXPECT_EQ(PartMixerValue(s, 0, 7), -1) << "no such part";
  EXPECT_EQ(PartMixerValue(s, 6, 0), -1) << "no such kind";
}

// The audio drum style record rides in chunk 214, packed: it comes back
// whole, and a song without one holds none.
TEST_F(KxmSongTest, TheDrumStyleRecordComesBackWhole) {
  gen::TKxmSong s = EightBars();
  s.DrumSettings.assign(kxm::kDrumSettingsSize, 0);
  for (size_t i = 0; i < s.DrumSettings.size(); i += 97) s.DrumSettings[i] = static_cast<uint8_t>(i % 251 + 1);
  ASSERT_TRUE(LoadAccompanimentSong(Write(s), true, 0, nullptr));
  ASSERT_TRUE(SongLoadBuffer);
  EXPECT_EQ(SongLoadBuffer->DrumSettings, s.DrumSettings);
  ASSERT_TRUE(LoadAccompanimentSong(Write(EightBars(), "plain.KXM"), true, 0, nullptr));
  EXPECT_TRUE(SongLoadBuffer->DrumSettings.empty());
}

// A song in a three-beat style opens in 3/4: its chords fall on the beats of 3/4 bars.
TEST_F(KxmSongTest, AWaltzStyleSongOpensInThreeFour) {
  gen::TKxmSong s = EightBars();
  s.StyleName = "WALTZ.STY";
  s.Chords[4][2] = 0;
  ASSERT_TRUE(LoadAccompanimentSong(Write(s), true, 0, nullptr));
  EXPECT_EQ(SongLoadBuffer->StyleBeats, 3);
  EXPECT_EQ(MeterHead->Numerator, 3);
  EXPECT_EQ(SongChords[3], KxmChord("Cm7"));
  EXPECT_EQ(SongChords[21], KxmChord("Bb7"));
  EXPECT_EQ(SongChords[4], 0);
}

TEST_F(KxmSongTest, RootValueFortyIsRootFourOverBassTwo) {
  gen::TKxmSong s = EightBars();
  s.Chords[2][0] = static_cast<uint16_t>((1 << 8) | 40);
  std::ifstream in(Write(s), std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TAccompSongRecord rec;
  std::string error;
  ASSERT_TRUE(ParseAccompanimentSong(bytes, "x.KXM", rec, error)) << error;
  EXPECT_EQ(rec.ChordRoot[2][0], 4);
  EXPECT_EQ(rec.ChordBass[2][0], 2);
  EXPECT_EQ(rec.Title, "Harbour Lights");
  EXPECT_EQ(rec.Events[kAccompMelodyTable].size(), 3u);
}

// The old form: a 768-byte header of 64 bars, read into the record field by
// field (the number of choruses is stored less 2).
TEST_F(KxmSongTest, TheOldFormsHeaderFillsTheRecord) {
  std::vector<uint8_t> b(768, 0);
  b[0] = 'z';
  const std::string title = "Old Tune";
  b[1] = static_cast<uint8_t>(title.size());
  std::copy(title.begin(), title.end(), b.begin() + 2);
  b[62] = 5;                         // style number
  b[63] = 3;                         // key
  b[64] = 100;                       // tempo, 16-bit
  b[66 + 0] = 1, b[66 + 8] = 2;      // part markers of bars 1 and 9
  b[130 + 4] = 1, b[386 + 4] = 40;   // bar 2 beat 1: type 1, root 4 over bass 2
  b[130 + 63 * 4 + 3] = 7;           // bar 64 beat 4: type 7
  b[642] = 1, b[643] = 2, b[644] = 17, b[645] = 1, b[646] = 1, b[647] = 1, b[648] = 15, b[649] = 20, b[650] = 23;
  TAccompSongRecord rec;
  std::string error;
  ASSERT_TRUE(ParseAccompanimentSong(b, "old.KX1", rec, error)) << error;
  EXPECT_EQ(rec.Title, title);
  EXPECT_EQ(rec.StyleNumber, 5);
  EXPECT_EQ(rec.Key, 3);
  EXPECT_EQ(rec.Tempo, 100);
  EXPECT_EQ(rec.PartMarker[1], 1);
  EXPECT_EQ(rec.PartMarker[9], 2);
  EXPECT_EQ(rec.ChordType[2][0], 1);
  EXPECT_EQ(rec.ChordRoot[2][0], 4);
  EXPECT_EQ(rec.ChordBass[2][0], 2);
  EXPECT_EQ(rec.ChordType[64][3], 7);
  EXPECT_EQ(rec.SongFlag, 1);
  EXPECT_EQ(rec.ChorusFirst, 2);
  EXPECT_EQ(rec.ChorusLast, 17);
  EXPECT_EQ(rec.ChorusCount, 3);
  EXPECT_TRUE(rec.MiddleChorus);
  EXPECT_TRUE(rec.TagEnding);
  EXPECT_EQ(rec.FinalChorusLast, 15);
  EXPECT_EQ(rec.TagFirst, 20);
  EXPECT_EQ(rec.TagLast, 23);
}

// Empty, cut short, or announcing more than it holds: refused with the
// file's name, the song as it was, nothing cleared.
TEST_F(KxmSongTest, MalformedFilesLeaveTheSongAsItWas) {
  std::ifstream in(Write(EightBars()), std::ios::binary);
  const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string longChunk = good;
  // The first chunk header follows the tables: claim a body far beyond the file.
  const size_t header = static_cast<uint8_t>(good[good.size() - 4]) | static_cast<uint8_t>(good[good.size() - 3]) << 8;
  const size_t chunk = header + 12 * 4;
  ASSERT_EQ(static_cast<uint8_t>(longChunk[chunk]), kxm::kChunkData);
  longChunk[chunk + 4] = '\x7F';
  std::string lyingHeader = good;
  lyingHeader[good.size() - 3] = '\x7F';
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {{"empty.KXM", ""},
               {"short.KXM", good.substr(0, 40)},
               {"chunk.KXM", longChunk},
               {"header.KXM", lyingHeader},
               {"old.KX1", std::string(100, 'z')}};
  for (const auto& c : cases) {
    test::WriteFileBytes(dir + c.name, c.bytes);
    EXPECT_FALSE(LoadAccompanimentSong(dir + c.name, true, 0, &KxmSongTest::CountClear)) << c.name;
    EXPECT_EQ(clears, 0) << c.name;
    EXPECT_EQ(SongTitle, "Before") << c.name;
  }
  EXPECT_FALSE(LoadAccompanimentSong(dir + "missing.KXM", true, 0, &KxmSongTest::CountClear));
}

TEST_F(KxmSongTest, SongFormExpansion) {
  struct Case {
    int first, last, count;
    bool ending, tag;
    int finalLast, tagFirst, tagLast;
    int bars;
    std::vector<std::pair<int, int>> chorusAt;  // expanded bar, chorus
  };
  const Case cases[] = {
      {5, 36, 3, true, false, 0, 0, 0, 102, {{1, 0}, {4, 0}, {5, 1}, {37, 2}, {69, 3}, {100, 3}, {101, 99}, {102, 99}}},
      {1, 32, 3, false, false, 0, 0, 0, 96, {{1, 1}, {33, 2}, {96, 3}}},
      {1, 32, 3, false, true, 28, 33, 36, 96, {{64, 2}, {65, 3}, {92, 3}, {93, 98}, {96, 98}}},
  };
  for (const Case& c : cases) {
    TAccompSongRecord s;
    s.ChorusFirst = c.first;
    s.ChorusLast = c.last;
    s.ChorusCount = c.count;
    s.Ending = c.ending;
    s.TagEnding = c.tag;
    s.FinalChorusLast = c.finalLast;
    s.TagFirst = c.tagFirst;
    s.TagLast = c.tagLast;
    s.ChordType[1][0] = 1;
    s.ChordRoot[1][0] = 1;
    ExpandSongForm(s);
    ASSERT_EQ(s.ExpandedWithEnding, c.bars) << c.first << "-" << c.last;
    for (const auto& [bar, chorus] : c.chorusAt) EXPECT_EQ(s.Bars[bar - 1].Chorus, chorus) << "bar " << bar;
    if (c.tag) {
      EXPECT_EQ(s.Bars[91].SourceBar, 28);
      EXPECT_EQ(s.Bars[92].SourceBar, 33);
    }
  }
}

TEST_F(KxmSongTest, TranspositionMovesChordsAndMelody) {
  struct Case {
    int key;
    int interval;
    const char* chord;
  };
  for (const Case& c : {Case{5, 4, "E"}, Case{8, -5, "G"}}) {
    TAccompSongRecord s;
    s.Key = 1;
    s.ChordType[1][0] = 1;
    s.ChordRoot[1][0] = 1;  // C
    s.Events[kAccompMelodyTable] = {KxmNote(0, 60, 10, 0x90), KxmNote(0, 3, 10, 0x90), KxmNote(0, 62, 10, 0x99)};
    TransposeSongChords(s, 1, 255, c.key);
    EXPECT_EQ(s.Events[kAccompMelodyTable][0].Data1, 60 + c.interval);
    EXPECT_EQ(s.Events[kAccompMelodyTable][1].Data1, 3);   // notes 0-4 stay
    EXPECT_EQ(s.Events[kAccompMelodyTable][2].Data1, 62);  // drums stay
    EXPECT_EQ(ChordRootNames[s.ChordRoot[1][0]], std::string(c.chord));
  }
}

TEST_F(KxmSongTest, BuiltInStyleOfAnOlderExtension) {
  gen::TKxmSong s = EightBars();
  s.StyleName.clear();
  ASSERT_TRUE(LoadAccompanimentSong(Write(s, "old.KX3"), false, 0, nullptr));
  EXPECT_EQ(SongLoadBuffer->StyleName, std::string(kxm::kBuiltInStyles[3]) + ".STY");
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// Riff paths recorded on the writing machine, found again here: the part
// after their Drums or Vivoparts folder in the user's folder of that kind
// (else beside the song), a bare name beside the song. A path that leads out
// of those folders is refused with the reason.
TEST(AudioPartPaths, AreFoundAgainInsideTheUsersAndTheSongsFolders) {
  const std::string dir = test::MakeTempDir("rebase");
  const std::string drums = dir + "Drums/", parts = dir + "Vivoparts/", songs = dir + "songs/";
  for (const std::string& f : {drums + "Rock/kick.wav", parts + "361 Strum/Phrase_Maj.wav", songs + "Vivoparts/9 Keys/p.wav",
                               songs + "loop.wav", dir + "secret.wav"}) {
    std::filesystem::create_directories(std::filesystem::path(f).parent_path());
    std::ofstream(f) << "RIFF";
  }
  const std::string song = songs + "tune.KXM";
  struct TCase {
    std::string Stored, Found;
  } cases[] = {
      {"C:\\HN\\Drums\\Rock\\kick.wav", drums + "Rock/kick.wav"},
      {"D:\\Music\\VIVOPARTS\\361 Strum\\Phrase_Maj.wav", parts + "361 Strum/Phrase_Maj.wav"},
      {"Vivoparts/361 Strum/Phrase_Maj.wav", parts + "361 Strum/Phrase_Maj.wav"},
      {"C:\\HN\\Vivoparts\\9 Keys\\p.wav", songs + "Vivoparts/9 Keys/p.wav"},  // carried beside the song
      {"C:\\HN\\Vivoparts\\361 Strum\\gone.wav", parts + "361 Strum/gone.wav"},  // missing: the user's folder
      {"C:\\Other\\loop.wav", songs + "loop.wav"},
      {"loop.wav", songs + "loop.wav"},
      {"C:\\HN\\Vivoparts\\..\\..\\secret.wav", ""},
      {"C:\\HN\\Drums\\Rock\\..\\..\\..\\secret.wav", ""},
      {"..\\secret.wav", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Stored);
    std::string why;
    const std::string found = RebaseAudioPartPath(c.Stored, song, drums, parts, why);
    EXPECT_EQ(found, c.Found);
    if (c.Found.empty()) EXPECT_NE(why.find(c.Stored), std::string::npos) << why;
  }
}

}  // namespace
}  // namespace vx

// Inserting and deleting time, and pasting audio, over MIDI and audio:
// regions cut at the edit point on whole samples into new files, everything
// after moved, undo and redo giving back the same song and audio, and a
// disk-full failure that changes nothing.
#include <sched.h>
#include <sys/mount.h>

#include <functional>
#include <map>
#include <random>

#include "audiowork/editing/audio_undo.h"
#include "audiowork/editing/crossfade_pieces.h"
#include "editing/audio_cut.h"
#include "editing/audio_paste.h"
#include "audiowork/editing/mix_region_lists.h"
#include "audiowork/editing/region_files.h"
#include "editing/time_edits.h"
#include "song/song_chords.h"
#include "songfiles/seq_writer.h"
#include "tests/editing/audio_edit_fixture.h"
#include "settings/main_options.h"

namespace vx::test {
namespace {

TEST_F(TimeEditsTest, InsertingTwoBarsAtBarThreeMovesEverythingAndSplitsTheRegionThere) {
  // 120 PPQ, 4/4: bar 3 starts at tick 960, two bars are 960 ticks.
  Add(1, 100, 0x90, 60);
  Add(1, 960, 0x90, 62);
  Add(1, 1500, 0x90, 64);
  const std::string a = Ramp("a", 44100 * 3, 1);  // 3 s: ticks 480 .. 1199
  Region(2, 480, a);
  AddMeter(5, 3, 4);
  SongChords[8] = 5;  // beat 8 = bar 3
  SongChords[3] = 7;
  UpdateLastChordSlot();
  const std::string data = DataOf(a);
  ASSERT_TRUE(InsertBlankBars(3, 2, false));
  EXPECT_EQ(Slot(1), (std::vector<Ev>{{100, 0x90, 60, 100, 10}, {1920, 0x90, 62, 100, 10}, {2460, 0x90, 64, 100, 10}}));
  const auto regions = Regions(2);
  ASSERT_EQ(regions.size(), 2u);
  const int64_t cut = Bytes(960) - Bytes(480);
  EXPECT_EQ(regions[0], (TRegionView{480, data.substr(0, size_t(cut))}));
  EXPECT_EQ(regions[1], (TRegionView{1920, data.substr(size_t(cut))}));
  EXPECT_EQ(cut % 2, 0);
  // Meter change two measures later, chords 8 beats later.
  EXPECT_EQ(MeterTail->Measure, 7);
  EXPECT_EQ(SongChords[3], 7);
  EXPECT_EQ(SongChords[8], 0);
  EXPECT_EQ(SongChords[16], 5);
  // Every region of the song has a new file; the source is untouched.
  for (EvPntr e = Song.TrackEventHeads[2]; e; e = e == Song.TrackEventTails[2] ? nullptr : e->next)
    EXPECT_EQ(GetWaveEvent(e)->TempFileName.rfind(AudioTempFolderPath(), 0), 0u);
  EXPECT_EQ(DataOf(a), data);
}

TEST_F(TimeEditsTest, UndoAndRedoOfBarEditsGiveBackTheSameSongAndAudio) {
  Add(1, 0, 0x90, 60);
  Add(1, 1000, 0x90, 61);
  Region(2, 240, Ramp("a", 44100 * 2, 1));
  Region(2, 1440, Ramp("b", 44100, 7000));
  Region(3, 0, Ramp("c", 44100 * 5, 100));
  const TSongView before = View();
  ASSERT_TRUE(InsertBlankBars(2, 1, false));
  const TSongView inserted = View();
  ASSERT_NE(inserted, before);
  ASSERT_TRUE(DeleteBars(4, 2, false, false));
  const TSongView deleted = View();
  ASSERT_TRUE(UndoVars.UndoHistory->GetUndo());
  EXPECT_EQ(View(), inserted);
  ASSERT_TRUE(UndoVars.UndoHistory->GetUndo());
  EXPECT_EQ(View(), before);
  ASSERT_TRUE(UndoVars.UndoHistory->GetRedo());
  EXPECT_EQ(View(), inserted);
  ASSERT_TRUE(UndoVars.UndoHistory->GetRedo());
  EXPECT_EQ(View(), deleted);
}

// Undo of an edit that replaced an audio track (a generation rendering over
// it) gives back each region as it was: its place, its millisecond start
// (one that lies between ticks after a tempo realignment too), its flags, its
// wave layout and its audio. Only the handle of its record (the packed
// ByteB, ByteC and Dur) and its temporary file are new.
TEST_F(TimeEditsTest, UndoGivesBackEveryFieldOfAReplacedRegion) {
  Region(2, 480, Ramp("a", 44100 * 2, 1));
  Region(2, 1440, Ramp("b", 44100, 7000));
  EvPntr offGrid = Song.TrackEventHeads[2];
  GetWaveEvent(offGrid)->MS += 3;
  offGrid->ScoreBits = 0x40;
  struct TRegionFields {
    int32_t Tick;
    uint32_t ScoreBits;
    int32_t Ms, WaveDataSize, HeaderSize, FileSize;
    std::string Data;
    bool operator==(const TRegionFields&) const = default;
  };
  auto fields = [] {
    std::vector<TRegionFields> out;
    for (EvPntr e = Song.TrackEventHeads[2]; e; e = e == Song.TrackEventTails[2] ? nullptr : e->next) {
      const TWaveEvent* w = GetWaveEvent(e);
      const std::string bytes = ReadFileBytes(w->TempFileName);
      out.push_back({e->TimeStamp, e->ScoreBits, w->MS, w->WaveDataSize, w->FileDataOffset - w->FileOffset,
                     w->FileSize - w->FileOffset,
                     bytes.substr(size_t(w->FileDataOffset), size_t(w->WaveDataSize))});
    }
    return out;
  };
  const std::vector<TRegionFields> before = fields();
  ASSERT_EQ(before.size(), 2u);
  ASSERT_TRUE(AddUndoLevel(kUndoGeneric, true, 0));
  ASSERT_TRUE(SaveAudioTrackUndo(2));
  FreeTrackEvents(2);
  Region(2, 0, Ramp("c", 44100 * 3, 500));
  ASSERT_NE(fields(), before);
  ASSERT_TRUE(UndoVars.UndoHistory->GetUndo());
  EXPECT_EQ(fields(), before);
}

TEST_F(TimeEditsTest, BlankBarsPastTheSongEndAreRefused) {
  MessageCatcher messages;
  Add(1, 100, 0x90, 60);
  Region(2, 0, Ramp("a", 4410, 1));
  const TSongView before = View();
  EXPECT_FALSE(InsertBlankBars(9, 1, false));
  EXPECT_TRUE(messages.Saw(PS(3592)));
  EXPECT_EQ(View(), before);
  EXPECT_EQ(UndoVars.UndoHistory->Head, 0);
}

TEST_F(TimeEditsTest, DeletingBarsFiveAndSixPutsTheMeterOfBarSevenAtBarFive) {
  AddMeter(7, 3, 4);
  Add(1, MeasureToTick(8), 0x90, 60);
  ASSERT_TRUE(DeleteBars(5, 2, false, false));
  const MeterRec* at5 = nullptr;
  for (const MeterRec* r = MeterHead; r; r = r->next)
    if (r->Measure <= 5) at5 = r;
  ASSERT_NE(at5, nullptr);
  EXPECT_EQ(at5->Measure, 5);
  EXPECT_EQ(at5->Numerator, 3);
  EXPECT_EQ(MeterTail, at5);
  EXPECT_EQ(Slot(1).front(), (Ev{MeasureToTick(6), 0x90, 60, 100, 10}));
}

TEST_F(TimeEditsTest, InsertedSilenceMovesLaterRegionsByExactlyTheAskedTime) {
  Add(1, 480, 0x90, 60);
  const std::string a = Ramp("a", 44100, 1);  // ticks 0 .. 239
  Region(2, 0, a);
  Region(2, 600, Ramp("b", 4410, 9000));
  const int32_t bMs = GetWaveEvent(Song.TrackEventTails[2])->MS;
  ASSERT_TRUE(InsertAudioSilence(120, true, false, 500.0));
  // 500 ms at 120 BPM and 120 PPQ is 120 ticks.
  EXPECT_EQ(Slot(1).front(), (Ev{600, 0x90, 60, 100, 10}));
  const auto regions = Regions(2);
  ASSERT_EQ(regions.size(), 3u);
  const std::string data = DataOf(a);
  const int64_t cut = Bytes(120);
  EXPECT_EQ(regions[0], (TRegionView{0, data.substr(0, size_t(cut))}));
  EXPECT_EQ(regions[1].Data, data.substr(size_t(cut)));
  EXPECT_EQ(regions[1].Tick, 240);
  EXPECT_EQ(GetWaveEvent(Song.TrackEventTails[2])->MS, bMs + 500);
  EXPECT_EQ(Song.TrackEventTails[2]->TimeStamp, 720);
}

TEST_F(TimeEditsTest, DeletingASectionOfSelectedTracksLeavesTheirTimeAsSilence) {
  Region(2, 0, Ramp("a", 44100 * 2, 1));  // ticks 0 .. 479
  Region(3, 0, Ramp("b", 44100 * 2, 5));
  Song.TrackVars->Selected[2] = true;
  ASSERT_TRUE(DeleteTimeSection(120, false, false, 500.0, false, true, false));
  const auto two = Regions(2);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].Tick, 0);
  EXPECT_EQ(two[1].Tick, DialogThru + 1);
  EXPECT_EQ(Regions(3).size(), 1u);
}

TEST_F(TimeEditsTest, DiskFullMidEditChangesNeitherSongNorFilesNorHistory) {
  Add(1, 1000, 0x90, 60);
  const std::string small = Ramp("small", 4410, 1);
  const std::string big = Ramp("big", 44100 * 4, 3);
  Region(2, 0, small);
  Region(3, 0, big);
  const std::string smallBytes = ReadFileBytes(small), bigBytes = ReadFileBytes(big);
  ASSERT_TRUE(InsertBlankBars(1, 1, false));  // one level in the history
  const TSongView before = View();
  const std::set<std::string> files = TempNames();
  struct TCase {
    const char* Name;
    bool (*Edit)();
  };
  const TCase cases[] = {
      {"insert bars", [] { return InsertBlankBars(2, 1, false); }},
      {"delete bars", [] { return DeleteBars(2, 1, false, false); }},
      {"insert silence", [] { return InsertAudioSilence(60, true, false, 250.0); }},
      {"delete section", [] { return DeleteTimeSection(60, true, false, 250.0, false, false, false); }},
  };
  for (const TCase& c : cases) {
    const int code = InChildWithFileLimit(100000, [&] {
      MessageCatcher messages;
      if (c.Edit()) return 1;
      if (View() != before) return 2;
      if (TempNames() != files) return 3;
      if (UndoVars.UndoHistory->Head != 1 || UndoVars.UndoHistory->Tail != 1) return 4;
      if (!messages.Saw(PS(1550)) || !messages.Saw(PS(2597)) || messages.Texts().size() != 2) return 5;
      if (!UndoVars.UndoHistory->GetUndo()) return 6;
      return 0;
    });
    EXPECT_EQ(code, 0) << c.Name;
  }
  EXPECT_EQ(ReadFileBytes(small), smallBytes);
  EXPECT_EQ(ReadFileBytes(big), bigBytes);
}

// Runs body in a child whose audio temp folder is a small tmpfs of its own
// mount namespace, holding copies of the folder's files and headroom bytes
// more, so writes fail with ENOSPC; 200 when mounting is not allowed here.
template <typename F>
int InChildOnSmallTmpfs(int64_t headroom, F body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const std::string folder = AudioTempFolderPath();
    std::vector<std::pair<std::string, std::string>> files;
    int64_t total = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      if (!e.is_regular_file()) continue;
      files.emplace_back(e.path().filename().string(), ReadFileBytes(e.path().string()));
      total += int64_t(files.back().second.size()) + 4096;
    }
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(200);
    const std::string options = "size=" + std::to_string(total + headroom) + ",mode=0700";
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) ::_exit(200);
    for (const auto& [name, bytes] : files) WriteFileBytes(folder + name, bytes);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// The same edits on a disk that is really full (a small tmpfs, ENOSPC):
// the song, the region files (by content) and the history stay as before,
// and no new region file is left.
TEST_F(TimeEditsTest, DiskFullOnASmallTmpfsChangesNeitherSongNorFilesNorHistory) {
  Add(1, 1000, 0x90, 60);
  Region(2, 0, Ramp("small", 4410, 1));
  Region(3, 0, Ramp("big", 44100 * 4, 3));
  ClipRegion(3, Ramp("clip", 88200, 9));  // 2 s to paste
  ClipboardFrom = 0;
  ClipboardThru = 479;
  ASSERT_TRUE(InsertBlankBars(1, 1, false));  // one level; the regions now live in the temp folder
  const TSongView before = View();
  std::set<std::string> files = TempNames();
  files.erase("#RECOVER.SEQ");
  std::map<std::string, std::string> contents;
  for (const std::string& n : files) contents[n] = ReadFileBytes(AudioTempFolderPath() + n);
  struct TCase {
    const char* Name;
    bool (*Edit)();
    int Failure;  // the message after 1550
  };
  const TCase cases[] = {
      {"insert bars", [] { return InsertBlankBars(2, 1, false); }, 2597},
      {"delete bars", [] { return DeleteBars(2, 1, false, false); }, 2597},
      {"insert silence", [] { return InsertAudioSilence(60, true, false, 250.0); }, 2597},
      {"delete section", [] { return DeleteTimeSection(60, true, false, 250.0, false, false, false); }, 2597},
      {"paste", [] { return AddUndoLevel(kUndoPaste, false, 0) && PasteAudio(60, 539, 1, 1, false, true); }, 1552},
  };
  for (const TCase& c : cases) {
    const int code = InChildOnSmallTmpfs(60000, [&] {
      MessageCatcher messages;
      if (c.Edit()) return 1;
      if (View() != before) return 2;
      std::set<std::string> now = TempNames();
      now.erase("#RECOVER.SEQ");  // written when there is room
      if (now != files) return 3;
      for (const auto& [name, bytes] : contents)
        if (ReadFileBytes(AudioTempFolderPath() + name) != bytes) return 4;
      if (UndoVars.UndoHistory->Head != 1 || UndoVars.UndoHistory->Tail != 1) return 5;
      if (!messages.Saw(PS(1550)) || !messages.Saw(PS(c.Failure))) return 6;
      if (!UndoVars.UndoHistory->GetUndo()) return 7;
      return 0;
    });
    if (code == 200) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    EXPECT_EQ(code, 0) << c.Name;
  }
}

// An undo copy and a Save that run out of room on a small tmpfs: the saver
// returns false and keeps no copy; the song file in that folder stays as it
// was, and no new file is left.
TEST_F(TimeEditsTest, UndoCopyAndSaveOnAFullTmpfsLeaveNothingBehind) {
  Region(2, 0, Ramp("a", 44100 * 2, 1));
  const std::string song = AudioTempFolderPath() + "song.SEQ";
  ASSERT_TRUE(SaveSEQFile(song, false));
  const std::string old = ReadFileBytes(song);
  Region(3, 240, Ramp("b", 44100 * 4, 7));
  const TSongView before = View();
  const std::set<std::string> files = TempNames();
  const int undo = InChildOnSmallTmpfs(60000, [&] {
    MessageCatcher messages;
    if (!AddUndoLevel(kUndoGeneric, false, 0)) return 10;
    if (SaveAudioTrackUndo(3)) return 1;
    if (TempNames() != files) return 2;
    return messages.Saw(PS(1550)) ? 0 : 3;
  });
  if (undo == 200) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
  EXPECT_EQ(undo, 0) << "undo copy";
  const int save = InChildOnSmallTmpfs(60000, [&] {
    MessageCatcher messages;
    if (SaveSEQFile(song, false)) return 1;
    if (ReadFileBytes(song) != old) return 2;
    if (View() != before) return 3;
    if (TempNames() != files) return 4;
    return messages.Texts().empty() ? 5 : 0;
  });
  EXPECT_EQ(save, 0) << "save";
}

TEST_F(TimeEditsTest, RandomTimeEditsUndoneAndRedoneGiveBackTheSameSong) {
  UndoHooks.MaxUndoLevels = [] { return uint8_t(20); };
  std::mt19937 rng(4511);
  for (int i = 0; i < 12; ++i) Add(1 + i % 2, int32_t(rng() % 3000), 0x90, uint8_t(40 + i));
  Region(3, 200, Ramp("a", 44100 * 3, 1));
  Region(3, 1700, Ramp("b", 22050, 20000));
  Region(4, 0, Ramp("c", 44100 * 6, 500));
  std::vector<TSongView> states{View()};
  for (int step = 0; step < 6; ++step) {
    const int kind = int(rng() % 4);
    const int32_t bar = 1 + int32_t(rng() % 5);
    bool ok = false;
    switch (kind) {
      case 0: ok = InsertBlankBars(bar, 1 + int32_t(rng() % 2), false); break;
      case 1: ok = DeleteBars(bar, 1, false, false); break;
      case 2: ok = InsertAudioSilence(int32_t(rng() % 1200), true, false, 100.0 + rng() % 900); break;
      default: ok = DeleteTimeSection(int32_t(rng() % 1200), true, false, 100.0 + rng() % 900, false, false, false);
    }
    if (ok) states.push_back(View());
  }
  ASSERT_GE(states.size(), 4u);
  for (size_t i = states.size() - 1; i > 0; --i) {
    ASSERT_TRUE(UndoVars.UndoHistory->GetUndo());
    EXPECT_EQ(View(), states[i - 1]) << "undo to state " << i - 1;
  }
  for (size_t i = 1; i < states.size(); ++i) {
    ASSERT_TRUE(UndoVars.UndoHistory->GetRedo());
    EXPECT_EQ(View(), states[i]) << "redo to state " << i;
  }
}


TEST_F(TimeEditsTest, PasteOverwritesOneBarAndKeepsTheAudioAroundItOnWholeSamples) {
  const std::string a = Ramp("a", 44100 * 8, 1);  // ticks 0 .. 1919
  Region(2, 0, a);
  const std::string clip = Ramp("clip", 88200, 12000);  // 2 s = one bar
  ClipRegion(2, clip);
  ClipboardFrom = 0;
  ClipboardThru = 479;
  const TSongView before = View();
  ASSERT_TRUE(AddUndoLevel(kUndoPaste, false, 0));
  ASSERT_TRUE(PasteAudio(960, 1439, 1, 1, false, true));
  const auto regions = Regions(2);
  ASSERT_EQ(regions.size(), 3u);
  const std::string data = DataOf(a);
  EXPECT_EQ(regions[0], (TRegionView{0, data.substr(0, size_t(Bytes(960)))}));
  EXPECT_EQ(regions[1], (TRegionView{960, DataOf(clip).substr(0, size_t(Bytes(480)))}));
  EXPECT_EQ(regions[2], (TRegionView{1440, data.substr(size_t(Bytes(1440)))}));
  ASSERT_TRUE(UndoVars.UndoHistory->GetUndo());
  EXPECT_EQ(View(), before);
}

// Merge mixes the pasted bar into what lies there, sample by sample and
// clipped, as one region; the audio around it stays; Undo gives it back.
TEST_F(TimeEditsTest, PasteMergeMixesTheClipboardIntoTheTrack) {
  const std::string a = Ramp("a", 44100 * 8, 1);
  Region(2, 0, a);
  const std::string clip = Ramp("clip", 88200, 12000);
  ClipRegion(2, clip);
  ClipboardFrom = 0;
  ClipboardThru = 479;
  const TSongView before = View();
  ASSERT_TRUE(AddUndoLevel(kUndoPaste, false, 0));
  ASSERT_TRUE(PasteAudio(960, 1439, 4, 1, false, true));
  const auto regions = Regions(2);
  ASSERT_EQ(regions.size(), 3u);
  const std::string data = DataOf(a);
  std::string mixed = data.substr(size_t(Bytes(960)), size_t(Bytes(480)));
  const std::string c = DataOf(clip).substr(0, size_t(Bytes(480)));
  for (size_t i = 0; i + 1 < mixed.size(); i += 2) {
    const int v = int16_t(uint8_t(mixed[i]) | (uint8_t(mixed[i + 1]) << 8)) + int16_t(uint8_t(c[i]) | (uint8_t(c[i + 1]) << 8));
    const int16_t s = int16_t(std::clamp(v, -32768, 32767));
    mixed[i] = char(uint8_t(s));
    mixed[i + 1] = char(uint8_t(uint16_t(s) >> 8));
  }
  EXPECT_EQ(regions[0], (TRegionView{0, data.substr(0, size_t(Bytes(960)))}));
  EXPECT_EQ(regions[1].Tick, 960);
  EXPECT_TRUE(regions[1].Data == mixed) << "the merged bar is not the clipped sum";
  EXPECT_EQ(regions[2], (TRegionView{1440, data.substr(size_t(Bytes(1440)))}));
  ASSERT_TRUE(UndoVars.UndoHistory->GetUndo());
  EXPECT_EQ(View(), before);
}

TEST(MixSampleBlocks, AddsAndClipsSixteenAndTwentyFourBitSamples) {
  const struct {
    int width;
    int32_t a, b, sum;
  } cases[] = {{2, 1000, -300, 700}, {2, 30000, 30000, 32767}, {2, -30000, -30000, -32768},
               {3, 100000, 23, 100023}, {3, 8000000, 8000000, 8388607}, {3, -8000000, -8000000, -8388608}};
  for (const auto& c : cases) {
    uint8_t x[3] = {}, y[3] = {};
    for (int i = 0; i < c.width; ++i) {
      x[i] = uint8_t(c.a >> (8 * i));
      y[i] = uint8_t(c.b >> (8 * i));
    }
    MixSampleBlocks(x, y, c.width, c.width);
    int32_t v = 0;
    for (int i = 0; i < c.width; ++i) v |= int32_t(x[i]) << (8 * i);
    if (v & (1 << (8 * c.width - 1))) v -= 1 << (8 * c.width);
    EXPECT_EQ(v, c.sum) << c.width << ": " << c.a << " + " << c.b;
  }
}

// The mix of two parts: a source that cannot be read whole fails with the
// file's name instead of mixing in silence, and a mix that cannot be written
// whole fails with the disk-full message.
TEST_F(TimeEditsTest, MixingTwoFilesFailsOnAShortReadOrAShortWrite) {
  const std::string a = Ramp("a", 44100, 1), b = Ramp("b", 44100, 500);
  WaveFileInfoRec ia{}, ib{};
  ASSERT_TRUE(ReadWaveFileInfo(a, ia));
  ASSERT_TRUE(ReadWaveFileInfo(b, ib));
  const std::string dest = AudioTempFolderPath() + "mixed.wav";
  {
    MessageCatcher messages;
    ASSERT_TRUE(MixTwoWaveFiles(dest, a, ia.DataSize, ia.DataOffset, b, ib.DataSize, ib.DataOffset));
    EXPECT_TRUE(messages.Texts().empty());
    std::string sum = DataOf(a);
    const std::string db = DataOf(b);
    MixSampleBlocks(reinterpret_cast<uint8_t*>(sum.data()), reinterpret_cast<const uint8_t*>(db.data()), int64_t(sum.size()), 2);
    EXPECT_TRUE(DataOf(dest) == sum);
  }
  const struct {
    const char* Name;
    std::string A;
    int64_t ABytes;
    std::string Named;  // the file the message names
  } unreadable[] = {
      {"source shorter than its part", a, ia.DataSize + 4096, a},
      {"source gone", dir_ + "gone.wav", 1000, dir_ + "gone.wav"},
  };
  for (const auto& c : unreadable) {
    MessageCatcher messages;
    EXPECT_FALSE(MixTwoWaveFiles(dest, c.A, c.ABytes, ia.DataOffset, b, ib.DataSize, ib.DataOffset)) << c.Name;
    EXPECT_TRUE(messages.Saw(PS(3931) + ": " + c.Named)) << c.Name;
  }
  RegionFileVars.DiskFullWarned = false;
  const int code = InChildWithFileLimit(30000, [&] {
    MessageCatcher messages;
    if (MixTwoWaveFiles(dest, a, ia.DataSize, ia.DataOffset, b, ib.DataSize, ib.DataOffset)) return 1;
    return messages.Saw(PS(1550)) ? 0 : 2;
  });
  EXPECT_EQ(code, 0);
}

TEST_F(TimeEditsTest, PasteWithAGapOnSelectedTracksMovesOnlyTheirMaterial) {
  Region(2, 480, Ramp("a", 44100, 1));
  Region(3, 480, Ramp("b", 44100, 2));
  Song.TrackVars->Selected[2] = true;
  ClipRegion(2, Ramp("clip", 22050, 3));  // 0.5 s = 120 ticks
  ClipboardFrom = 0;
  ClipboardThru = 119;
  ASSERT_TRUE(AddUndoLevel(kUndoPaste, false, 0));
  ASSERT_TRUE(PasteAudio(240, 359, 2, 3, false, true));
  const auto two = Regions(2);
  ASSERT_EQ(two.size(), 4u);
  EXPECT_EQ(two[0].Tick, 240);
  EXPECT_EQ(two[1].Tick, 360);
  EXPECT_EQ(two[2].Tick, 480);
  EXPECT_EQ(two[3].Tick, 480 + 360);
  ASSERT_EQ(Regions(3).size(), 1u);
  EXPECT_EQ(Regions(3)[0].Tick, 480);
}

TEST_F(TimeEditsTest, DiskFullMidPasteChangesNeitherSongNorFilesNorHistory) {
  Region(2, 0, Ramp("a", 44100 * 4, 1));
  ClipRegion(2, Ramp("clip", 22050, 3));
  ClipboardFrom = 0;
  ClipboardThru = 119;
  const TSongView before = View();
  const int code = InChildWithFileLimit(100000, [&] {
    MessageCatcher messages;
    if (!AddUndoLevel(kUndoPaste, false, 0)) return 1;
    if (PasteAudio(240, 359, 1, 1, false, true)) return 2;
    if (View() != before) return 3;
    if (UndoVars.UndoHistory->Head != 0) return 4;
    if (!NumberedTemps().empty()) return 5;
    if (!messages.Saw(PS(1550)) || !messages.Saw(PS(1552))) return 6;
    return 0;
  });
  EXPECT_EQ(code, 0);
}


// Disk full while Save writes a song with audio over an older save: the
// save fails, the old song file stays as it was byte for byte, the region
// files and the song are untouched, and no scrap file is left beside it.
TEST_F(TimeEditsTest, DiskFullMidSaveKeepsTheOldSongFileAndTheRegions) {
  Region(2, 0, Ramp("a", 44100 * 2, 1));
  const std::string song = dir_ + "song.SEQ";
  ASSERT_TRUE(SaveSEQFile(song, false));
  const std::string old = ReadFileBytes(song);
  ASSERT_GT(old.size(), 100000u) << "the song file holds the region's audio";
  Region(3, 240, Ramp("b", 44100 * 2, 7));
  const TSongView before = View();
  const std::string a = ReadFileBytes(dir_ + "a.wav"), b = ReadFileBytes(dir_ + "b.wav");
  const auto filesBefore = [&] {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }();
  const int code = InChildWithFileLimit(100000, [&] {
    MessageCatcher messages;
    if (SaveSEQFile(song, false)) return 1;
    if (ReadFileBytes(song) != old) return 2;
    if (View() != before) return 3;
    if (ReadFileBytes(dir_ + "a.wav") != a || ReadFileBytes(dir_ + "b.wav") != b) return 4;
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) names.insert(e.path().filename().string());
    if (names != filesBefore) return 5;
    if (messages.Texts().empty()) return 6;  // the failure is reported
    return 0;
  });
  EXPECT_EQ(code, 0);
}

TEST_F(TimeEditsTest, ChordsAndPartMarkersPushedPastTheArraysEndsAreDropped) {
  Add(1, 100, 0x90, 60);
  SongChords[9990] = 4;
  SongChords[9998] = 3;
  PartMarkers[9999] = 1;
  PartMarkers[10000] = 2;
  UpdateLastChordSlot();
  UpdateLastPartMarkerBar(kPartMarkerCount - 1);
  ASSERT_TRUE(InsertBlankBars(1, 1, false));
  EXPECT_EQ(SongChords[9994], 4);
  EXPECT_EQ(SongChords[9990], 0);
  EXPECT_EQ(LastChordSlot, 9994);
  EXPECT_EQ(PartMarkers[10000], 1);
  EXPECT_EQ(LastPartMarkerBar, 10000);
}

}  // namespace
}  // namespace vx::test

namespace vx::test {
namespace {

// A mono 16-bit file: n samples of first, then n of second.
std::string TwoLevels(const std::string& path, int n, int16_t first, int16_t second) {
  std::string data(size_t(n) * 4, '\0');
  for (int i = 0; i < 2 * n; ++i) {
    const int16_t v = i < n ? first : second;
    std::memcpy(&data[size_t(i) * 2], &v, 2);
  }
  WriteFileBytes(path, MakeWav(1, 44100, 16, data));
  return path;
}

std::vector<int16_t> Samples(const std::string& bytes) {
  std::vector<int16_t> out(bytes.size() / 2);
  std::memcpy(out.data(), bytes.data(), out.size() * 2);
  return out;
}

// Crossfading paste: copied with the option on, the clipboard keeps 10 ms of
// audio on each side of the range; the paste puts a region before the block
// that fades from the destination into the copy's pre-roll, and one after it
// that fades from the copy's post-roll back into the destination, each with a
// new file; the destination's audio resumes after the pieces; Undo gives back
// the song.
TEST_F(TimeEditsTest, CrossfadingPasteFadesIntoTheBlockAndBackOut) {
  // Ticks 0 .. 959 hold +8000, 960 .. 1919 hold -8000 (120 PPQ, 120 BPM).
  const std::string a = TwoLevels(dir_ + "levels.wav", 44100 * 4, 8000, -8000);
  Region(2, 0, a);
  Song.TrackVars->CurrentTrack = 2;
  MainOptions.SetBool(MainOpt::CrossfadeWhenPasting, true);
  ClipboardFrom = 1200;
  ClipboardThru = 1439;
  ASSERT_TRUE(CopyAudioRangeToClipboard(1200, 1439, false, true, true));
  ASSERT_NE(CrossfadePiecesVars.SourceEdgePieces[kEdgeBefore][2], nullptr);
  ASSERT_NE(CrossfadePiecesVars.SourceEdgePieces[kEdgeAfter][2], nullptr);
  const TSongView before = View();
  const int32_t x = CrossfadeTicksAt(480);
  ASSERT_EQ(x, 2);  // 10 ms at 0.24 ticks per ms
  ASSERT_TRUE(AddUndoLevel(kUndoPaste, false, 0));
  ASSERT_TRUE(PasteAudio(480, 719, 1, 1, false, true));
  MainOptions.SetBool(MainOpt::CrossfadeWhenPasting, false);

  const std::string data = DataOf(a);
  const auto regions = Regions(2);
  ASSERT_EQ(regions.size(), 5u);
  EXPECT_EQ(regions[0], (TRegionView{0, data.substr(0, size_t(Bytes(480 - x)))}));
  EXPECT_EQ(regions[1].Tick, 480 - x);
  EXPECT_EQ(regions[2], (TRegionView{480, data.substr(size_t(Bytes(1200)), size_t(Bytes(1440) - Bytes(1200)))}));
  EXPECT_EQ(regions[3].Tick, 720);
  EXPECT_EQ(regions[4], (TRegionView{720 + x, data.substr(size_t(Bytes(720 + x)))}));
  // Before: g x destination + (1 - g) x source, g falling from 1 by 1/n; after the other way round.
  for (int k : {1, 3}) {
    SCOPED_TRACE(k);
    const std::vector<int16_t> piece = Samples(regions[size_t(k)].Data);
    const size_t n = piece.size();
    EXPECT_NEAR(double(n), double(Bytes(480) - Bytes(480 - x)) / 2, 1.0);  // x ticks of audio
    for (size_t i = 0; i < n; ++i) {
      const double g = std::max(0.0, 1.0 - double(i) / double(n));
      const double from = k == 1 ? 8000.0 : -8000.0;
      EXPECT_NEAR(piece[i], g * from - (1.0 - g) * from, 1.0) << i;
    }
  }
  for (EvPntr e = Song.TrackEventHeads[2]; e; e = e == Song.TrackEventTails[2] ? nullptr : e->next)
    EXPECT_EQ(GetWaveEvent(e)->TempFileName.rfind(AudioTempFolderPath(), 0), 0u);
  ASSERT_TRUE(UndoVars.UndoHistory->GetUndo());
  EXPECT_EQ(View(), before);
}

}  // namespace
}  // namespace vx::test

namespace vx::test {
namespace {

// Deleting bars with "preserve controllers": the program, controllers and
// pitch wheel last set inside the deleted span are put at its start, so the
// music after it sounds as before; without it they are gone with the span.
TEST_F(TimeEditsTest, DeletedBarsKeepTheControllerStateTheyLeftWhenAsked) {
  Song.TrackVars->Channel[1] = 0;
  Add(1, 0, 0x90, 60);
  Add(1, 500, 0xC2, 33, 0);  // bar 2 (480 .. 959): program 33 on channel 3
  Add(1, 600, 0xB2, 7, 50);
  Add(1, 700, 0xB2, 7, 64);  // the last volume in the span
  Add(1, 800, 0xE2, 0, 70);
  Add(1, 960, 0x92, 62);
  const auto before = Slot(1);
  for (bool preserve : {false, true}) {
    SCOPED_TRACE(preserve);
    ASSERT_TRUE(DeleteBars(2, 1, preserve, false));
    std::vector<Ev> expected = {{0, 0x90, 60, 100, 10}, {480, 0x92, 62, 100, 10}};
    if (preserve)
      for (const Ev& e : std::vector<Ev>{{480, 0xC2, 33, 0, 0}, {480, 0xB2, 7, 64, 0}, {480, 0xE2, 0, 70, 0}})
        expected.push_back(e);
    auto got = Slot(1);
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
    ASSERT_TRUE(UndoVars.UndoHistory->GetUndo());
    ASSERT_EQ(Slot(1), before);
  }
}

// Notes played up to 15 ticks before a bar boundary belong to the bar after
// it: asked to, the bar edits move them onto the boundary first (a later
// note stays), and a deletion shortens a note that sounds into the span.
TEST_F(TimeEditsTest, NotesPlayedJustEarlyGoWithTheirBarWhenAsked) {
  struct TCase {
    const char* Name;
    std::function<bool()> Edit;
    std::vector<Ev> Expected;
  };
  const TCase cases[] = {
      {"insert, adjusted", [] { return InsertBlankBars(2, 1, true); },
       {{400, 0x90, 60, 100, 200}, {460, 0x90, 62, 100, 10}, {960, 0x90, 64, 100, 10}, {1430, 0x90, 65, 100, 10}}},
      {"insert, as played", [] { return InsertBlankBars(2, 1, false); },
       {{400, 0x90, 60, 100, 200}, {460, 0x90, 62, 100, 10}, {470, 0x90, 64, 100, 10}, {1430, 0x90, 65, 100, 10}}},
      // Bar 2 (480 .. 959) goes: the note 10 ticks before it goes with it,
      // the one 10 ticks before bar 3 starts bar 3, now at 480.
      {"delete, adjusted", [] { return DeleteBars(2, 1, false, true); },
       {{400, 0x90, 60, 100, 80}, {460, 0x90, 62, 100, 10}, {480, 0x90, 65, 100, 10}}},
      {"delete, as played", [] { return DeleteBars(2, 1, false, false); },
       {{400, 0x90, 60, 100, 200}, {460, 0x90, 62, 100, 10}, {470, 0x90, 64, 100, 10}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Add(1, 400, 0x90, 60, 100, 200);  // sounds into bar 2
    Add(1, 460, 0x90, 62);            // 20 ticks early: stays
    Add(1, 470, 0x90, 64);            // 10 ticks early
    Add(1, 950, 0x90, 65);            // 10 ticks before bar 3
    const auto before = Slot(1);
    ASSERT_TRUE(c.Edit());
    EXPECT_EQ(Slot(1), c.Expected);
    ASSERT_TRUE(UndoVars.UndoHistory->GetUndo());
    ASSERT_EQ(Slot(1), before);
    FreeTrackEvents(1);
  }
}

}  // namespace
}  // namespace vx::test

namespace vx::test {
namespace {

// A one-track paste of a clipboard holding two mono tracks mixes both into
// the current track: one region whose samples are the two added.
TEST_F(TimeEditsTest, OneTrackPasteOfTwoMonoTracksMixesThemIntoTheCurrentTrack) {
  const std::string a = Ramp("a", 11025, 1), b = Ramp("b", 11025, 100);  // 0.25 s = 60 ticks each
  ClipRegion(1, a);
  ClipRegion(2, b);
  ClipboardFrom = 0;
  ClipboardThru = 59;
  Song.TrackVars->CurrentTrack = 3;
  ASSERT_TRUE(AddUndoLevel(kUndoOneTrackPaste, false, 0));
  ASSERT_TRUE(PasteAudio(240, 299, 1, 1, true, true));
  EXPECT_EQ(Song.TrackVars->TrackType[3], 2);
  const auto regions = Regions(3);
  ASSERT_EQ(regions.size(), 1u);
  EXPECT_EQ(regions[0].Tick, 240);
  const std::vector<int16_t> x = Samples(DataOf(a)), y = Samples(DataOf(b)), mixed = Samples(regions[0].Data);
  ASSERT_EQ(mixed.size(), x.size());
  for (size_t i = 0; i < x.size(); ++i) ASSERT_EQ(mixed[i], x[i] + y[i]) << i;
  EXPECT_TRUE(Regions(1).empty());
  EXPECT_TRUE(Regions(2).empty());
}

}  // namespace
}  // namespace vx::test

namespace vx::test {
namespace {

// The Paste dialog's "Volume/Gain Nodes": the clipboard's nodes come along
// with its audio only when it is ticked.
TEST_F(TimeEditsTest, PastedNodesComeAlongOnlyWhenAsked) {
  Region(2, 0, Ramp("a", 44100 * 4, 1));
  ClipRegion(2, Ramp("clip", 22050, 5));  // 120 ticks
  EvPntr node = nullptr;
  AllocEvRec(node, kEvRecSize);
  ASSERT_NE(node, nullptr);
  std::memset(static_cast<void*>(node), 0, sizeof(EvRec));
  node->EventType = 0xB0;
  node->ByteB = 87;
  node->ByteC = 50;
  node->TimeStamp = 10;
  SongClipboard.First[2]->next = node;
  SongClipboard.Last[2] = node;
  ClipboardFrom = 0;
  ClipboardThru = 119;
  for (bool nodes : {false, true}) {
    SCOPED_TRACE(nodes);
    ASSERT_TRUE(AddUndoLevel(kUndoPaste, false, 0));
    ASSERT_TRUE(PasteAudio(240, 359, 1, 1, false, true, nodes));
    int found = 0;
    for (const Ev& e : Slot(2)) found += std::get<1>(e) == 0xB0 && std::get<2>(e) == 87 && std::get<0>(e) == 250;
    EXPECT_EQ(found, nodes ? 1 : 0);
    EXPECT_EQ(Regions(2).size(), 3u);
    ASSERT_TRUE(UndoVars.UndoHistory->GetUndo());
  }
}

}  // namespace
}  // namespace vx::test

namespace vx::test {
namespace {

// A one-track crossfading paste of two copied tracks fades into the two
// tracks' pre-rolls mixed: the before piece ends on their sum.
TEST_F(TimeEditsTest, OneTrackCrossfadeFadesIntoTheMixedPreRolls) {
  Region(1, 0, TwoLevels(dir_ + "one.wav", 44100 * 2, 1000, 1000));
  Region(2, 0, TwoLevels(dir_ + "two.wav", 44100 * 2, 2000, 2000));
  Region(3, 0, TwoLevels(dir_ + "dest.wav", 44100 * 2, -500, -500));
  Song.TrackVars->Selected[1] = Song.TrackVars->Selected[2] = true;
  Song.TrackVars->CurrentTrack = 1;
  MainOptions.SetBool(MainOpt::CrossfadeWhenPasting, true);
  ClipboardFrom = 480;
  ClipboardThru = 599;
  ASSERT_TRUE(CopyAudioRangeToClipboard(480, 599, false, true, true));
  Song.TrackVars->Selected[1] = Song.TrackVars->Selected[2] = false;
  Song.TrackVars->CurrentTrack = 3;
  ASSERT_TRUE(AddUndoLevel(kUndoOneTrackPaste, false, 0));
  ASSERT_TRUE(PasteAudio(240, 359, 1, 1, true, true));
  MainOptions.SetBool(MainOpt::CrossfadeWhenPasting, false);
  const auto regions = Regions(3);
  ASSERT_EQ(regions.size(), 5u);
  const std::vector<int16_t> before = Samples(regions[1].Data);
  ASSERT_GT(before.size(), 100u);
  EXPECT_EQ(before.front(), -500);
  // The last sample: g = 1/n of the destination, the rest the pre-rolls' sum.
  const double n = double(before.size());
  EXPECT_NEAR(before.back(), (1 / n) * -500 + (1 - 1 / n) * 3000, 1.0) << "the sum of both pre-rolls";
  // The block itself is the two tracks mixed.
  for (int16_t v : Samples(regions[2].Data)) ASSERT_EQ(v, 3000);
}

}  // namespace
}  // namespace vx::test

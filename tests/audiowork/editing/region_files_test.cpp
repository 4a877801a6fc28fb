// Region file work: header fixing and shifting, the repair of a damaged data
// size, range copies with their overviews, renders with silence, the clean-up
// of the audio temp folder and the rebinding of regions to a saved song.
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include "audiowork/editing/audio_editing_install.h"
#include "audiowork/editing/saved_song_binding.h"
#include "settings/main_options.h"
#include "songfiles/song_file_names.h"
#include "tests/audiowork/editing/region_fixture.h"

namespace vx::test {
namespace {

using RegionFilesTest = RegionFixture;

uint32_t LE32(const std::string& s, size_t at) {
  return uint8_t(s[at]) | uint8_t(s[at + 1]) << 8 | uint8_t(s[at + 2]) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}

TEST_F(RegionFilesTest, ShiftingTheDataStartGrowsTheFormatChunkOverTheSkippedBytes) {
  // A 46-byte header (fmt of 18 bytes) and 2,000 samples.
  const std::string path = dir_ + "take.wav";
  std::string data(4000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7);
  std::string fmt = FormatPayload(1, 1, 44100, 16);
  fmt += std::string(2, '\0');
  WriteFileBytes(path, RiffWave(RiffChunk("fmt ", fmt) + RiffChunk("data", data)));
  ASSERT_TRUE(ShiftWaveDataStart(path, 46, 1046, 3000));
  const std::string out = ReadFileBytes(path);
  EXPECT_EQ(LE32(out, 16), 1018u);
  EXPECT_EQ(out.substr(1038, 4), "data");
  EXPECT_EQ(LE32(out, 1042), 3000u);
  EXPECT_EQ(LE32(out, 4), out.size() - 8);
  EXPECT_EQ(out.substr(1046), data.substr(1000));
  if (HaveSox()) {
    EXPECT_EQ(Soxi("-s", path), 1500);
  }
}

TEST_F(RegionFilesTest, RepairStatesTheWholeFramesUpToTheEndUnlessAChunkFollowsTheStatedData) {
  const std::string list = std::string("LIST") + std::string("\x04\0\0\0", 4) + "INFO";
  struct TCase {
    uint32_t Stated;
    int PresentBytes;
    std::string After;  // after the data
    uint32_t Expected;
  } cases[] = {
      {2000, 2000, "", 2000},              // right: kept
      {1000, 2000, "", 2000},              // short of the end
      {0, 400, "", 400},                   // none stated
      {0xFFFFFFFF, 2000, "\x03", 2000},   // header never finished, an odd byte at the end
      {5000, 3000, "", 3000},              // claims more than there is
      {2000, 2000, list, 2000},            // a chunk follows the stated data
      {1000, 1000, list + list, 1000},     // the same with two
  };
  for (const TCase& c : cases) {
    const std::string path = dir_ + "r.wav";
    std::string wav = MakeWav(2, 44100, 16, std::string(size_t(c.PresentBytes), '\x01')) + c.After;
    PutLE32At(wav, 40, c.Stated);
    WriteFileBytes(path, wav);
    ASSERT_TRUE(RepairWaveDataSize(path));
    const std::string out = ReadFileBytes(path);
    EXPECT_EQ(LE32(out, 40), c.Expected) << c.Stated << " " << c.PresentBytes;
    EXPECT_EQ(LE32(out, 4), out.size() - 8);
    EXPECT_EQ(out.substr(44), wav.substr(44));  // no audio touched
  }
  MessageCatcher messages;
  const std::string bad = dir_ + "bad.wav";
  WriteFileBytes(bad, "RIFF\x04\0\0\0AVI ");
  EXPECT_FALSE(RepairWaveDataSize(bad));
  EXPECT_TRUE(messages.Saw(bad + ": " + PS(990)));
}

TEST_F(RegionFilesTest, ACopyOfAThousandSamplesHasFourOverviewEntries) {
  const std::string src = Ramp("src", 3000);
  const std::string dest = NewTempWaveFileName();
  // Samples 500 .. 1499 behind the source's 44-byte header.
  ASSERT_TRUE(CopyWaveRangeToNewFile(src, dest, 44 + 2000, 44 + 1000, 44, 0));
  ASSERT_TRUE(FixWaveHeaderSizes(dest, 2000));
  EXPECT_EQ(RegionFileVars.LastOvuCount, 4);
  EXPECT_EQ(std::filesystem::file_size(OverviewFileName(dest)), 4u);
  EXPECT_EQ(DataOf(dest), DataOf(src).substr(1000, 2000));
  if (HaveSox()) {
    EXPECT_EQ(Soxi("-s", dest), 1000);
  }
  GlobalFreeRec(RegionFileVars.LastOvuBlock);
  RegionFileVars.LastOvuBlock = nullptr;
}

// The copy reaches the disk in blocks of the "Buffer Size for Edit/Save:"
// setting: whenever the progress looks (after 64 KB or a whole buffer), the
// copy on disk has grown by whole buffers, step after step.
TEST_F(RegionFilesTest, ACopyReachesTheDiskInBlocksOfTheEditSaveBufferSetting) {
  const std::string src = Ramp("src", 300000);
  for (int32_t setting : {8192, 65536}) {
    SCOPED_TRACE(setting);
    MainOptions.SetInt32(MainOpt::EditBufferBytes, setting);
    const std::string dest = NewTempWaveFileName();
    static std::string watched;
    static std::vector<int64_t> sizes;
    watched = dest;
    sizes.clear();
    const TFileCopyProgressHooks saved = FileCopyProgressHooks;
    FileCopyProgressHooks.Open = [](const std::string&, bool) {};
    FileCopyProgressHooks.Step = [](int32_t) {
      sizes.push_back(int64_t(std::filesystem::file_size(watched)));
      return false;
    };
    FileCopyProgressHooks.Close = [] {};
    bool ok = false;
    {
      TFileCopyProgressWindow progress("Copying", 44 + 600000, true, false);
      ok = CopyWaveRangeToNewFile(src, dest, 44 + 600000, 0, 44, 0);
    }
    FileCopyProgressHooks = saved;
    ASSERT_TRUE(ok);
    EXPECT_EQ(ReadFileBytes(dest), ReadFileBytes(src));
    std::vector<int64_t> steps;
    for (size_t i = 1; i < sizes.size(); ++i)
      if (sizes[i] != sizes[i - 1]) steps.push_back(sizes[i] - sizes[i - 1]);
    ASSERT_GE(steps.size(), 5u);
    for (int64_t step : steps) EXPECT_EQ(step % setting, 0) << step;
    GlobalFreeRec(RegionFileVars.LastOvuBlock);
    RegionFileVars.LastOvuBlock = nullptr;
  }
  SetMainOptionsDefaults(MainOptions);
}

// A disk that takes the header but refuses the data (here: a file-size
// limit): the buffered copy fails with the disk-space message instead of
// reporting success.
TEST_F(RegionFilesTest, ACopyWhoseDataTheDiskRefusesFailsWithItsMessage) {
  const std::string src = Ramp("src", 3000);
  MessageCatcher messages;
  RegionFileVars.DiskFullWarned = false;
  RegionFileVars.CopyCameOutShort = false;
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 2000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool ok = CopyWaveRangeToNewFile(src, NewTempWaveFileName(), 44 + 6000, 0, 44, 0);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(RegionFileVars.CopyCameOutShort);
  ASSERT_EQ(messages.Texts().size(), 1u);
  EXPECT_EQ(messages.Texts().front().rfind(PS(1550), 0), 0u) << messages.Texts().front();
  GlobalFreeRec(RegionFileVars.LastOvuBlock);
  RegionFileVars.LastOvuBlock = nullptr;
  RegionFileVars.DiskFullWarned = false;
}

// Cancel in an edit's progress window stops its copy without the disk-full
// message and stays readable for the edit's own message; the copies after
// that edit (an inserted wave file, an erased range: no window) are not
// stopped by it.
TEST_F(RegionFilesTest, ACancelStopsOnlyTheCopiesOfItsOwnEdit) {
  const TFileCopyProgressHooks saved = FileCopyProgressHooks;
  FileCopyProgressHooks.Open = [](const std::string&, bool) {};
  FileCopyProgressHooks.Step = [](int32_t) { return true; };  // Cancel pressed
  FileCopyProgressHooks.Close = [] {};
  const std::string src = Ramp("src", 300000);
  const int64_t bytes = 44 + 600000;
  MessageCatcher messages;
  {
    TFileCopyProgressWindow progress("Pasting", bytes, true, true);
    EXPECT_FALSE(CopyWaveRangeToNewFile(src, NewTempWaveFileName(), bytes, 0, 44, 0));
    EXPECT_TRUE(FileCopyCalledOff());
  }
  FileCopyProgressHooks = saved;
  EXPECT_TRUE(RegionFileVars.FileCopyProgressCancelled) << "the edit's message is chosen after its window closed";
  EXPECT_FALSE(FileCopyCalledOff());
  EXPECT_TRUE(messages.Texts().empty()) << messages.Texts().front();
  GlobalFreeRec(RegionFileVars.LastOvuBlock);
  const std::string dest = NewTempWaveFileName();
  EXPECT_TRUE(CopyWaveRangeToNewFile(src, dest, bytes, 0, 44, 0));
  EXPECT_EQ(ReadFileBytes(dest), ReadFileBytes(src));
  GlobalFreeRec(RegionFileVars.LastOvuBlock);
  RegionFileVars.LastOvuBlock = nullptr;
}

TEST_F(RegionFilesTest, ARegionInsideASongFileIsCopiedToAFileOfItsOwn) {
  // A wave image stored at offset 300 of a bigger file.
  const std::string inner = MakeWav(1, 44100, 16, DataOf(Ramp("img", 1000, 40)));
  const std::string song = dir_ + "song.SEQ";
  WriteFileBytes(song, std::string(300, 'S') + inner + std::string(77, 'T'));
  const std::string songBytes = ReadFileBytes(song);
  TWaveEvent* w = NewWaveEvent();
  w->TempFileName = song;
  w->FileOffset = 300;
  w->FileDataOffset = 344;
  w->WaveDataSize = 2000;
  w->FileSize = 2044;
  EvPntr e = InsertEvent(4, kAudioEventType, 0, 0, 0, 0, false);
  ASSERT_TRUE(SetEventPayload(e, w));
  Song.TrackVars->TrackType[4] = 2;
  ASSERT_TRUE(GiveRegionsOwnFiles(e, e, song));
  EXPECT_EQ(w->FileOffset, 0);
  EXPECT_EQ(w->FileDataOffset, 44);
  EXPECT_EQ(w->TempFileName, AudioTempFolderPath() + "#0.WAV");
  EXPECT_EQ(RegionData(e), inner.substr(44));
  EXPECT_TRUE(std::filesystem::exists(AudioTempFolderPath() + "#0.OVU"));
  EXPECT_EQ(ReadFileBytes(song), songBytes);
}

TEST_F(RegionFilesTest, RebindingPointsStoredRegionsAtTheSongAndErasesTheirTempFiles) {
  const std::string own = NewTempWaveFileName();
  WriteFileBytes(own, MakeWav(1, 44100, 16, std::string(100, '\x02')));
  WriteFileBytes(OverviewFileName(own), "x");
  const std::string other = dir_ + "old.SEQ";
  WriteFileBytes(other, std::string(500, 'o'));
  struct TCase {
    std::string File;
    int32_t FileOffset, FileDataOffset, NewOffset;
  } cases[] = {{own, 0, 44, 1000}, {other, 200, 244, 3000}, {other, 200, 244, 0}};
  std::vector<TWaveEvent*> records;
  for (const TCase& c : cases) {
    TWaveEvent* w = NewWaveEvent();
    w->TempFileName = c.File;
    w->FileOffset = c.FileOffset;
    w->FileDataOffset = c.FileDataOffset;
    w->NewOffset = c.NewOffset;
    w->WaveDataSize = 100;
    EvPntr e = InsertEvent(1, kAudioEventType, 0, 0, int32_t(records.size()) * 10, 0, false);
    ASSERT_TRUE(SetEventPayload(e, w));
    records.push_back(w);
  }
  Song.TrackVars->TrackType[1] = 2;
  RebindAudioEventsToSavedSong(dir_ + "new.SEQ");
  EXPECT_FALSE(std::filesystem::exists(own));
  EXPECT_FALSE(std::filesystem::exists(OverviewFileName(own)));
  EXPECT_EQ(records[0]->TempFileName, dir_ + "new.SEQ");
  EXPECT_EQ(records[0]->FileOffset, 1000);
  EXPECT_EQ(records[0]->FileDataOffset, 1044);
  EXPECT_EQ(records[1]->FileOffset, 3000);
  EXPECT_EQ(records[1]->FileDataOffset, 3044);
  EXPECT_EQ(records[1]->NewOffset, 0);
  EXPECT_TRUE(std::filesystem::exists(other));
  EXPECT_EQ(records[2]->TempFileName, other);
  EXPECT_EQ(records[2]->FileOffset, 200);
}

TEST_F(RegionFilesTest, CleanUpErasesOnlyNumberedRegionFilesAndTheRecoverySong) {
  const std::string folder = AudioTempFolderPath();
  for (const char* name : {"#7.WAV", "#12.OVU", "#RECOVER.SEQ", "#notes.txt", "#a1.WAV", "#7.wav", "#.WAV", "x#3.WAV"})
    WriteFileBytes(folder + name, "x");
  ::mkdir((folder + "#9.WAV").c_str(), 0700);  // not a file: left alone
  DeleteTempAudioFiles();
  EXPECT_EQ(TempNames(), (std::set<std::string>{"#notes.txt", "#a1.WAV", "#7.wav", "#.WAV", "x#3.WAV", "#9.WAV"}));
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ::rmdir((folder + "#9.WAV").c_str());
}

TEST_F(RegionFilesTest, ARenderFillsGapsWithSilenceAndStartsAFreshFile) {
  const std::string a = Ramp("a", 2205, 1);  // 50 ms
  const std::string b = Ramp("b", 2205, 900);
  Region(1, 24, a);   // 100 ms
  Region(1, 72, b);   // 300 ms
  const std::string name = NewTempWaveFileName();
  WriteFileBytes(name, std::string(100000, 'z'));  // a stale file of that name
  int64_t bytes = 0;
  int32_t start = -1;
  const int32_t n = RenderTrackAudioRangeToFile(name, Song.TrackEventHeads[1], Song.TrackEventTails[1], 0, 95, bytes, start,
                                                true, true, true);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(start, 0);
  const int64_t end = FileBytesAtTick(96);
  EXPECT_EQ(bytes, end);
  std::string expect(size_t(end), '\0');
  const int64_t at1 = FileBytesAtTick(24), at2 = FileBytesAtTick(72);
  expect.replace(size_t(at1), 4410, DataOf(a));
  expect.replace(size_t(at2), 4410, DataOf(b));
  EXPECT_EQ(DataOf(name), expect);
  EXPECT_EQ(std::filesystem::file_size(name), uint64_t(46 + end));
  // A region that overlaps the one before it follows that one's audio whole.
  const std::string c = Ramp("c", 2205, 3000);
  Region(1, 30, c);  // 125 ms, inside a
  bytes = 0;
  const std::string overlapped = NewTempWaveFileName();
  EXPECT_EQ(RenderTrackAudioRangeToFile(overlapped, Song.TrackEventHeads[1], Song.TrackEventTails[1], 0, 95, bytes, start,
                                        true, true, true),
            3);
  std::string joined(size_t(at1), '\0');
  joined += DataOf(a) + DataOf(c);
  // The room before the next region is measured from c's own end.
  joined += std::string(size_t(at2 - (FileBytesAtTick(30) + 4410)), '\0') + DataOf(b);
  joined.resize(std::max(joined.size(), size_t(end)), '\0');
  EXPECT_EQ(bytes, int64_t(joined.size()));
  EXPECT_EQ(DataOf(overlapped), joined);
  // Nothing in the range: nothing written.
  bytes = 0;
  EXPECT_EQ(RenderTrackAudioRangeToFile(dir_ + "none.wav", Song.TrackEventHeads[1], Song.TrackEventTails[1], 200, 300, bytes,
                                        start, true, true, true),
            0);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "none.wav"));
}

}  // namespace
}  // namespace vx::test

/*
 * Checks how a file on disk becomes the song: the reader chosen from the extension, the completion
 * of a bare name, and LoadAFile on whole, cut, unreadable and oversized files. The fixture starts
 * each of its tests with an empty song and a small MIDI file in a temporary folder. After a call
 * to LoadAFile the outcome is read from globals: LastLoadSucceeded, CurrentSongFile and the event
 * counts of the tracks. Tests of a refused file load the good one first, so that there is a song
 * to lose. Error boxes are caught by a global hook, which has to be put back afterwards.
 */
#include "mainwindow/load_a_file.h"

#include <gtest/gtest.h>

#include "core/dialog_globals.h"
#include "song/event_list.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/song_texts.h"
#include "songfiles/seq_writer.h"
#include "song/shared_globals.h"
#include "mainwindow/recent_files.h"
#include "mainwindow_fixture.h"
#include "settings/program_start.h"
#include "smf_bytes.h"
#include "tests/support/error_box_stub.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

TEST(LoadPathTest, TheEndingOfTheNameChoosesTheReader) {
  struct Case {
    const char* name;
    TLoadPath path;
  };
  // Case does not matter, but the extension must match exactly: ".midi" is not ".mid" and goes to
  // Native, which also takes unknown endings such as ".txt".
  const Case cases[] = {
      {"/s/song.mid", TLoadPath::Midi},        {"/s/SONG.MID", TLoadPath::Midi},
      {"/s/song.kar", TLoadPath::Midi},        {"/s/groove.dp", TLoadPath::Midi},
      {"/s/song.midi", TLoadPath::Native},     {"/s/song.seq", TLoadPath::Native},
      {"/s/take.wav", TLoadPath::Wave},        {"/s/take.mp3", TLoadPath::CompressedAudio},
      {"/s/clip.mp4", TLoadPath::CompressedAudio}, {"/s/melody.kxm", TLoadPath::Accompaniment},
      {"/s/melody.kx5", TLoadPath::Accompaniment}, {"/s/style.kxs", TLoadPath::Native},
      {"/s/score.xml", TLoadPath::MusicXml},   {"/s/odd.txt", TLoadPath::Native},
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseLoadPath(c.name), c.path) << c.name;
}

TEST(LoadPathTest, ANameWithoutExtensionPrefersTheSongFile) {
  const std::string dir = test::MakeTempDir("ext");
  // With neither file on disk the name gets .MID. Once tune.SEQ exists it wins, but a name that
  // already has an extension comes back unchanged.
  EXPECT_EQ(CompleteSongFileName(dir + "tune"), dir + "tune.MID");
  test::WriteFileBytes(dir + "tune.SEQ", "x");
  EXPECT_EQ(CompleteSongFileName(dir + "tune"), dir + "tune.SEQ");
  EXPECT_EQ(CompleteSongFileName(dir + "tune.mid"), dir + "tune.mid");
}

class LoadAFileTest : public test::SongModelTest {
 protected:
  void SetUp() override {
    SongModelTest::SetUp();
    // These globals outlive a test; the tests below count recent files from zero and expect an
    // empty name after a refused load.
    RecentFiles = TRecentFiles();
    CurrentSongFile.clear();
    dir_ = test::MakeTempDir("load");
    const auto bytes = test::SmfTestFile();
    midi_ = dir_ + "four notes.mid";
    test::WriteFileBytes(midi_, std::string(bytes.begin(), bytes.end()));
  }
  int32_t SongEvents() const {
    int32_t n = 0;
    // Tracks are numbered from 1, so the loop includes kSongTrackCount itself.
    for (int t = 1; t <= kSongTrackCount; ++t) n += Song.TrackVars->EventCount[t];
    return n;
  }
  std::string dir_, midi_;
};

TEST_F(LoadAFileTest, AMidiFileBecomesTheSong) {
  // An arbitrary value, so that the check below proves the load set it anew.
  ThruValue = 5;
  LoadAFile(midi_, true, false, false);
  ASSERT_TRUE(LastLoadSucceeded);
  EXPECT_EQ(CurrentSongFile, midi_);
  EXPECT_EQ(SongEvents(), 4);  // note-ons paired with their note-offs
  // Thru lands 999 bars on: at 120 ticks per quarter in 4/4 that is 120 * 4 * 999 = 479520.
  EXPECT_EQ(ThruValue, Song.TempoVars->PPQ * Song.MeterVars->Numerator * 999);
  EXPECT_EQ(RecentFiles.Count, 1);
  EXPECT_EQ(RecentFiles.Entries[0], midi_);
  EXPECT_FALSE(Song.SongModified);
}

TEST_F(LoadAFileTest, FailuresLeaveTheSongInMemory) {
  LoadAFile(midi_, true, false, false);
  const int32_t events = SongEvents();
  ASSERT_GT(events, 0);
  // Four bytes carry the RIFF tag but no size or audio, so the wave path fails as well as the
  // missing file.
  test::WriteFileBytes(dir_ + "take.wav", "RIFF");
  const std::string bad[] = {dir_ + "missing.mid", dir_ + "take.wav"};
  for (const std::string& name : bad) {
    SCOPED_TRACE(name);
    LoadAFile(name, true, false, false);
    EXPECT_FALSE(LastLoadSucceeded);
    EXPECT_EQ(SongEvents(), events);
    EXPECT_EQ(CurrentSongFile, midi_);
  }
}

// A format 1 file of `tracks` track chunks, each with `notes` notes on its own key.
std::string MultiTrackMidi(int tracks, int notes) {
  // The length is given because the literal holds zero bytes, at which a plain C string would end.
  std::string f("MThd\0\0\0\x06\0\x01", 10);
  f += char(tracks >> 8);
  f += char(tracks & 0xFF);
  f += std::string("\x00\x78", 2);  // 120 ticks per quarter
  for (int t = 0; t < tracks; ++t) {
    std::string trk;
    for (int n = 0; n < notes; ++n) {
      // A note takes 8 bytes: note-on after 0 ticks, then note-off after 0x60 = 96 ticks. The
      // remainder keeps the keys within 40 to 79 for any number of tracks.
      trk += std::string("\x00\x90", 2) + char(40 + t % 40) + char(100);
      trk += std::string("\x60\x80", 2) + char(40 + t % 40) + char(0);
    }
    trk += std::string("\x00\xFF\x2F\x00", 4);
    f += "MTrk";
    // The chunk length is big-endian: four notes and the end mark are 4 * 8 + 4 = 36 bytes,
    // written 0 0 0 36.
    for (int sh = 24; sh >= 0; sh -= 8) f += char((trk.size() >> sh) & 0xFF);
    f += trk;
  }
  return f;
}

TEST_F(LoadAFileTest, AMidiFileCutInItsLastTrackKeepsTheTracksBeforeAndNamesTheFile) {
  std::vector<std::string> boxes;
  // The lambda captures nothing and reaches the vector through this static. It is assigned
  // separately because a static's initializer runs only once.
  static std::vector<std::string>* shown = nullptr;
  shown = &boxes;
  const TErrorBoxHook previous = SetErrorBoxHook([](const std::string& text, const std::string&) {
    shown->push_back(text);
  });
  const std::string whole = MultiTrackMidi(3, 4);
  const std::string cut = dir_ + "cut short.mid";
  // The 10 bytes are the end mark (4), the last note-off (4) and the key and velocity of the last
  // note-on (2), while the chunk length still promises all 36.
  test::WriteFileBytes(cut, whole.substr(0, whole.size() - 10));  // inside the third track's notes
  LoadAFile(cut, true, false, false);
  // Put back before the first ASSERT, which would return from the test and leave shown pointing at
  // a destroyed vector.
  SetErrorBoxHook(previous);
  EXPECT_TRUE(LastLoadSucceeded);
  EXPECT_EQ(CurrentSongFile, cut);
  EXPECT_EQ(Song.TrackVars->EventCount[1], 4);
  EXPECT_EQ(Song.TrackVars->EventCount[2], 4);
  EXPECT_LE(Song.TrackVars->EventCount[3], 4);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(PS(27)), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("cut short.mid"), std::string::npos) << boxes[0];
}

TEST_F(LoadAFileTest, AFileWithNothingReadableLeavesTheSongAndItsName) {
  LoadAFile(midi_, true, false, false);
  const int32_t events = SongEvents();
  ASSERT_GT(events, 0);
  SongTitle = "the open song";
  std::vector<std::string> boxes;
  static std::vector<std::string>* shown = nullptr;
  shown = &boxes;
  const TErrorBoxHook previous = SetErrorBoxHook([](const std::string& text, const std::string&) {
    shown->push_back(text);
  });
  std::string garbage;
  // The same bytes on every run, starting 11, 48, 85, so there is no MThd at the front.
  for (int i = 0; i < 3000; ++i) garbage += char((i * 37 + 11) & 0xFF);
  struct TCase {
    std::string Name, Bytes;
    int Message;
  };
  // The last case has a valid header promising two tracks, but no MTrk follows. It shows message
  // 27 like the cut file above, yet fails because no track could be kept.
  const TCase cases[] = {
      {"garbage.mid", garbage, 42},
      {"garbage.seq", garbage, 1809},
      {"format 2.mid", std::string("MThd\0\0\0\x06\0\x02\0\x01\0\x78", 14), 43},
      {"empty.mid", "", 42},
      {"header only.mid", std::string("MThd\0\0\0\x06\0\x01\0\x02\0\x78", 14) + garbage, 27},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    boxes.clear();
    test::WriteFileBytes(dir_ + c.Name, c.Bytes);
    LoadAFile(dir_ + c.Name, true, false, false);
    EXPECT_FALSE(LastLoadSucceeded);
    EXPECT_EQ(SongEvents(), events);
    EXPECT_EQ(CurrentSongFile, midi_);
    EXPECT_EQ(SongTitle, "the open song");
    ASSERT_EQ(boxes.size(), 1u);
    // Only the start is compared, so a box may add details after the catalogue text.
    EXPECT_EQ(boxes[0].substr(0, PS(c.Message).size()), PS(c.Message));
  }
  SetErrorBoxHook(previous);
}

TEST_F(LoadAFileTest, AFileOfMoreThanFortyEightTracksLoadsFortyEightAndSaysSo) {
  ResetFlashMessageLog();
  const std::string name = dir_ + "fifty.mid";
  test::WriteFileBytes(name, MultiTrackMidi(50, 1));
  LoadAFile(name, true, false, false);
  EXPECT_TRUE(LastLoadSucceeded);
  for (int t = 1; t <= 48; ++t) EXPECT_EQ(Song.TrackVars->EventCount[t], 1) << t;
  ASSERT_FALSE(FlashMessageLog.empty());
  bool said = false;
  for (const std::string& line : FlashMessageLog) said |= line.find(PS(44)) != std::string::npos;
  EXPECT_TRUE(said);
}

TEST_F(LoadAFileTest, ASongFileCutInItsLastTrackKeepsTheTracksBefore) {
  for (int t = 1; t <= 3; ++t)
    for (int n = 0; n < 5; ++n) InsertEvent(t, 0x90, 50 + t, 100, n * 120, 60, false);
  RecountMidiTracks();
  const std::string song = dir_ + "three.SEQ";
  ASSERT_TRUE(SaveSEQFile(song, false));
  const std::string whole = test::ReadFileBytes(song);
  // The song is emptied after saving, so the events counted below can only come from the cut file.
  for (int t = 1; t <= kTrackSlotCount; ++t) FreeTrackEvents(t);
  ResetSongData();
  std::vector<std::string> boxes;
  static std::vector<std::string>* shown = nullptr;
  shown = &boxes;
  const TErrorBoxHook previous = SetErrorBoxHook([](const std::string& text, const std::string&) {
    shown->push_back(text);
  });
  const std::string cut = dir_ + "cut.SEQ";
  test::WriteFileBytes(cut, whole.substr(0, whole.size() - 12));
  LoadAFile(cut, true, false, false);
  SetErrorBoxHook(previous);
  EXPECT_TRUE(LastLoadSucceeded);
  EXPECT_EQ(Song.TrackVars->EventCount[1], 5);
  EXPECT_EQ(Song.TrackVars->EventCount[2], 5);
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes[0].find("cut.SEQ"), std::string::npos) << boxes[0];
}

TEST_F(LoadAFileTest, NothingIsLoadedWhileTheClockRunsOrTheProgramCloses) {
  Song.Switches->ClockRunning = true;
  LoadAFile(midi_, true, false, false);
  // Each flag is cleared right after its load, so that it alone blocks that load and no later test
  // inherits it.
  Song.Switches->ClockRunning = false;
  EXPECT_FALSE(LastLoadSucceeded);
  MainWin.ClosingDown = true;
  LoadAFile(midi_, true, false, false);
  MainWin.ClosingDown = false;
  EXPECT_FALSE(LastLoadSucceeded);
  EXPECT_EQ(SongEvents(), 0);
  EXPECT_TRUE(CurrentSongFile.empty());
}

TEST_F(LoadAFileTest, AnImportAddsToTheSongAndKeepsItsName) {
  LoadAFile(midi_, true, false, false);
  const int32_t events = SongEvents();
  // The third argument makes this an import: the same four notes are added again, giving 8, where
  // a plain load would replace them.
  LoadAFile(midi_, true, true, false);
  EXPECT_TRUE(LastLoadSucceeded);
  EXPECT_EQ(SongEvents(), 2 * events);
  EXPECT_EQ(CurrentSongFile, midi_);
}

}  // namespace
}  // namespace vx

/*
 * Writes a song to a MIDI file, empties the song state, reads the file back and compares what
 * returned with what was there before. The song lives in globals such as Song, the tempo and meter
 * lists and the chord and marker arrays, so a test has to take its expected values before it
 * clears them. Some tests search the written bytes instead, which pins down encodings that a
 * matching writer and reader could otherwise both get wrong. The last test checks the reader
 * against the external program midicsv by reducing both sides to the same text entries.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <tuple>
#include <cmath>
#include <cstring>
#include <set>

#include "core/file_system.h"

#include "core/message_catalogue.h"
#include "core/song_file_io.h"
#include "settings/ini_variables.h"
#include "tests/songfiles/smf_fixture.h"

namespace vx::test {
namespace {

// A song with every kind of data a MIDI file carries.
class SmfRoundTripTest : public SmfTest {
 protected:
  void BuildSong() {
    SongTitle = "Round Trip";
    SongCopyright = "(c) Us";
    SongKeySig = -2;
    InsertTempo(1920, false, 96.5);
    InsertTempo(5760, false, 140);
    MeterHead->Numerator = 3;
    MeterHead->Denominator = 4;
    MeterRec* m = AllocMeterRec();
    m->Measure = 5;
    // Bar 5 starts after four bars of 3/4. At 480 ticks to the quarter a bar is 1440 ticks, so the
    // change falls at tick 5760, the same place as the second inserted tempo.
    m->Time = 4 * 1440;
    m->Numerator = 6;
    m->Denominator = 8;
    // The record is linked by hand, so the back link, the forward link and MeterTail all have to
    // be set for the list to be whole in both directions.
    m->last = MeterHead;
    MeterHead->next = m;
    MeterTail = m;
    TempoMapChanged();
    AddMarker(0, "Intro");
    AddMarker(2880, "Verse");
    // rec is a copy: the new key signature reaches the song through SetBarChange, and the other
    // fields of bar 3 go back as they were.
    TBarChangeRec rec = GetBarChange(3);
    rec.KeySigChange = 4;
    SetBarChange(3, rec);
    // Every slot gets a different value, 0x0100 up to 0x013C, so a chord that comes back in the
    // wrong slot is noticed.
    for (int i = 0; i < 61; ++i) SongChords[i] = uint16_t(0x0100 + i);
    LastChordSlot = 60;
    PartMarkers[0] = 1;
    PartMarkers[4] = 2;
    LastPartMarkerBar = 4;

    TrackNames[1] = "Piano";
    Song.TrackVars->Patch[1] = 5;
    Song.TrackVars->Port[1] = 3;
    Add(1, 0x90, 0, 60, 100, 480);
    Add(1, 0x90, 0, 64, 90, 240);
    Add(1, 0x90, 480, 60, 70, 120);  // the next note of the key starts where the first ends
    Add(1, 0xB0, 500, 7, 100);
    // The two bends are the centre, 64 << 7 = 8192, and the top of the 14-bit range, 127 | 127 <<
    // 7 = 16383.
    Add(1, 0xE0, 600, 0, 64);
    Add(1, 0xE0, 700, 127, 127);
    Add(1, 0xC0, 800, 12, 0);
    Add(1, 0xD0, 900, 50, 0);
    // One event holds two complete F0 to F7 messages. All nine bytes have to return as a single
    // event, not as two.
    AddSysex(1, 1000, {0xF0, 0x43, 0x10, 0x4C, 0xF7, 0xF0, 0x7E, 0x7F, 0xF7});
    AddText(1, 1100, "A text");
    AddText(1, 1200, std::string(128, 'x'));  // a length that needs two bytes
    TrackNames[2] = "Bass";
    // 65535 is the largest 16-bit number. The note ends at tick 65635, far behind the slot's other
    // events, so its end needs a delta time of several bytes.
    Add(2, 0x92, 100, 36, 110, 65535);
    Add(2, 0xA2, 200, 36, 20);
    AddText(2, 300, "la");
    // Slot 3 has a name and no events, to show that a name alone is enough for a track to be kept.
    TrackNames[3] = "Only a name";
  }
  // Indexed by slot number, which starts at 1; element 0 stays empty.
  std::vector<SongEv> Before[kSongTrackCount + 1];
  void Keep() {
    for (int s = 1; s <= kSongTrackCount; ++s) Before[s] = SlotSongEvents(s);
  }
  // Empties the song as the file loader does before a read.
  void NewSong() {
    ResetEventLists();
    ResetTempoMap();
    ResetMeterMap();
    ClearMarkers();
    ClearSongChordArrays();
    ClearBarChanges();
    ResetSongTexts();
  }
};

TEST_F(SmfRoundTripTest, FormatOneKeepsEveryEvent) {
  BuildSong();
  Keep();
  const std::string path = Path("song.MID");
  WriteMIDIFile(path, false, false, false);
  ASSERT_EQ(FileIOError, 0);
  NewSong();
  // The reader gets a modifiable copy of the name, and the test takes a name that is not empty
  // afterwards as the sign that the read went through.
  std::string file = path;
  ReadMIDIFile(file, false, false, false, false);
  ASSERT_FALSE(file.empty());
  EXPECT_TRUE(Boxes.empty());
  // The track's patch comes back as a program change at its start.
  Before[1].insert(Before[1].begin(), SongEv{0xC0, 0, 5, 0, 0, {}});
  for (int s = 1; s <= 2; ++s) EXPECT_EQ(SlotSongEvents(s), Before[s]) << "slot " << s;
  EXPECT_EQ(TrackNames[1], "Piano");
  EXPECT_EQ(TrackNames[3], "Only a name");
  EXPECT_EQ(Song.TrackVars->Port[1], 3);
  EXPECT_EQ(SongTitle, "Round Trip");
  EXPECT_EQ(SongCopyright, "(c) Us");
  EXPECT_EQ(SongKeySig, -2);
  EXPECT_EQ(GetBarChange(3).KeySigChange, 4);
  // The two inserted tempos plus the record at the head of the map. GetNthTempo counts from 0, so
  // 1 is the first inserted one.
  ASSERT_EQ(CountTempoRecords(), 3);
  // A MIDI file stores whole microseconds per quarter note. 60000000 / 96.5 is 621761.66, and
  // 621761 reads back as about 96.5001, hence the tolerance.
  EXPECT_NEAR(GetNthTempo(1)->Tempo, 96.5, 0.001);
  EXPECT_EQ(GetNthTempo(2)->Time, 5760);
  ASSERT_NE(MeterHead->next, nullptr);
  EXPECT_EQ(MeterHead->Numerator, 3);
  EXPECT_EQ(MeterHead->next->Measure, 5);
  EXPECT_EQ(MeterHead->next->Denominator, 8);
  ASSERT_EQ(MarkerList.Count, 2);
  EXPECT_EQ(MarkerName(2), "Verse");
  EXPECT_EQ(MarkerTick(2), 2880);
  EXPECT_EQ(LastChordSlot, 60);
  for (int i = 0; i < 61; ++i) EXPECT_EQ(SongChords[i], 0x0100 + i);
  EXPECT_EQ(LastPartMarkerBar, 4);
  EXPECT_EQ(PartMarkers[4], 2);
}

TEST_F(SmfRoundTripTest, FormatZeroMergesEveryTrackIntoOne) {
  BuildSong();
  // The expected list is gathered before NewSong empties the slots. It opens with the program
  // change that the patch of slot 1 turns into.
  std::vector<SongEv> all = {SongEv{0xC0, 0, 5, 0, 0, {}}};
  for (int s = 1; s <= 2; ++s) {
    auto ev = SlotSongEvents(s);
    all.insert(all.end(), ev.begin(), ev.end());
  }
  const std::string path = Path("song0.MID");
  WriteMIDIFile(path, false, true, false);
  ASSERT_EQ(FileIOError, 0);
  NewSong();
  std::string file = path;
  ReadMIDIFile(file, false, false, false, false);
  auto got = SlotSongEvents(1);
  auto key = [](const SongEv& e) { return std::tie(e.Tick, e.Type, e.B, e.C, e.Dur, e.Data); };
  auto less = [&](const SongEv& a, const SongEv& b) { return key(a) < key(b); };
  // Merging does not promise an order for events on the same tick, so both lists are sorted by the
  // same key. Data is part of it, which keeps texts that are otherwise equal in a fixed order.
  std::sort(all.begin(), all.end(), less);
  std::sort(got.begin(), got.end(), less);
  EXPECT_EQ(got, all);
  EXPECT_EQ(CountTempoRecords(), 3);
  EXPECT_EQ(MeterHead->next->Measure, 5);
  EXPECT_EQ(SongKeySig, -2);
}

TEST_F(SmfRoundTripTest, KaraokeTextsTravelAsSyllables) {
  const std::vector<std::string> texts = {"Hel-", "lo", "world/", "Next"};
  for (size_t i = 0; i < texts.size(); ++i) AddText(1, int32_t(i * 100), texts[i]);
  const std::string path = Path("song.KAR");
  WriteMIDIFile(path, false, false, true);
  const std::string bytes = ReadFileBytes(path);
  // The first syllable opens with a backslash. The hyphen of "Hel-" is dropped and "lo" follows
  // without a space; "lo" has no hyphen, so the next syllable starts with one. The slash that ends
  // "world/" moves to the front of "Next". Each is searched for as a text event, FF 01, with its
  // length byte.
  for (const char* written : {"\\Hel", "lo", " world", "/Next"})
    EXPECT_NE(bytes.find(std::string("\xFF\x01") + char(strlen(written)) + written), std::string::npos) << written;
  NewSong();
  std::string file = path;
  ReadMIDIFile(file, false, true, false, false);
  std::vector<std::string> got;
  // Data is taken from every event of the slot, so an extra event there would lengthen the list
  // and fail the comparison.
  for (const auto& e : SlotSongEvents(1)) got.push_back(e.Data);
  EXPECT_EQ(got, texts);
}

TEST_F(SmfRoundTripTest, GeneralMidiLyricFormat) {
  MainOptions.SetBool(MainOpt::GMLyricFormat, true);
  for (const char* t : {"Hel-", "lo", "world/"}) AddText(1, 0, t);
  const std::string path = Path("gm.MID");
  WriteMIDIFile(path, false, false, false);
  const std::string bytes = ReadFileBytes(path);
  // Here the separators follow the syllable as lyric events, FF 05: "lo" gets its space at the end
  // and the slash of "world/" becomes a carriage return.
  for (const std::string written : {std::string("Hel"), std::string("lo "), std::string("world\r")})
    EXPECT_NE(bytes.find(std::string("\xFF\x05") + char(written.size()) + written), std::string::npos) << written;
}

TEST_F(SmfRoundTripTest, ChannelEventAfterALyricCarriesItsStatus) {
  Add(1, 0xB0, 0, 7, 100);
  AddText(1, 10, "x");
  Add(1, 0xB0, 20, 10, 64);
  const std::string path = Path("rs.MID");
  WriteMIDIFile(path, false, false, false);
  const std::string bytes = ReadFileBytes(path);
  // Both controllers have status B0, but a meta event cancels running status, so the second B0
  // must be written out. The bytes after the lyric are delta 10, status, controller 10 and value
  // 64.
  EXPECT_NE(bytes.find(std::string("\xFF\x05\x01x\x0A\xB0\x0A\x40", 8)), std::string::npos);
}

TEST_F(SmfRoundTripTest, EmptySongWritesOnlyTheConductor) {
  const std::string path = Path("empty.MID");
  WriteMIDIFile(path, false, false, false);
  const std::string bytes = ReadFileBytes(path);
  ASSERT_GE(bytes.size(), 14u);
  // After "MThd" and the length come format 1, one track and 0x01E0 = 480 ticks per quarter. The
  // explicit size keeps the zero bytes in the expected string.
  EXPECT_EQ(bytes.substr(8, 6), std::string("\0\x01\0\x01\x01\xE0", 6));
  EXPECT_NE(bytes.find("\xFF\x59\x02"), std::string::npos);
  EXPECT_NE(bytes.find("\xFF\x54\x05"), std::string::npos);
  EXPECT_NE(bytes.find("\xFF\x51\x03"), std::string::npos);
  EXPECT_NE(bytes.find("\xFF\x58\x04"), std::string::npos);
}

// The Files preferences' two forced-channel settings: the channel record in
// each track, and the question whether to write events on the forced
// channel. Slot 1 is forced to channel 5 and holds notes on channel 1.
TEST_F(SmfRoundTripTest, ForcedChannelSettingsDecideWhatIsWritten) {
  const struct {
    uint8_t SaveMeta, UseForced;
    bool Yes;
    size_t Questions;
    uint8_t ChannelBack, Status;
  } cases[] = {
      {1, 0, false, 0, 5, 0x90},  // the record brings the forced channel back
      {0, 0, false, 0, 1, 0x90},  // without it the reader takes the notes' channel
      {0, 1, true, 1, 5, 0x94},   // asked, and the notes move to the forced channel
      {0, 1, false, 1, 1, 0x90},  // asked, and they stay
  };
  const uint8_t keptMeta = SaveForcedChannelMeta, keptForced = UseForcedChannel;
  for (const auto& c : cases) {
    // The case number is the distance from the start of the array, which works only while c is a
    // reference into it.
    SCOPED_TRACE(int(&c - cases));
    ResetEventLists();
    Song.TrackVars->Channel[1] = 5;
    Add(1, 0x90, 0, 60, 100, 240);
    Add(1, 0x90, 240, 62, 100, 240);
    SaveForcedChannelMeta = c.SaveMeta;
    UseForcedChannel = c.UseForced;
    Questions.clear();
    Answer = c.Yes;
    const std::string path = Path("forced.MID");
    WriteMIDIFile(path, false, false, false);
    ASSERT_EQ(FileIOError, 0);
    EXPECT_EQ(Questions.size(), c.Questions);
    ResetEventLists();
    // Cleared so that the channel found after the read comes from the file and not from the 5 set
    // before the write.
    Song.TrackVars->Channel[1] = 0;
    std::string file = path;
    ReadMIDIFile(file, false, false, false, false);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(Song.TrackVars->Channel[1], c.ChannelBack);
    ASSERT_NE(Song.TrackEventHeads[1], nullptr);
    // Channel numbers count from 1 but the status nibble from 0, so channel 5 shows as 0x94 and
    // channel 1 as 0x90.
    EXPECT_EQ(Song.TrackEventHeads[1]->EventType, c.Status);
  }
  SaveForcedChannelMeta = keptMeta;
  UseForcedChannel = keptForced;
}

TEST_F(SmfRoundTripTest, DecliningTheAudioQuestionWritesNothing) {
  Add(1, 0x90, 0, 60, 100, 10);
  Song.TrackVars->TrackType[2] = 2;
  Add(2, kAudioEventType, 0, 0, 0, 0);
  Answer = false;
  const std::string path = Path("audio.MID");
  WriteMIDIFile(path, false, false, false);
  EXPECT_EQ(FileIOError, 1);
  EXPECT_FALSE(FileExistsFF(path));
  EXPECT_EQ(Questions.size(), 1u);
}

// The events midicsv lists for a file, in a form both sides can give.
std::multiset<std::string> MidicsvEvents(const std::string& path) {
  // A multiset ignores order but still counts duplicates. Entries leave out the track number, so
  // one song gives the same entries in format 0 and format 1. The result is empty if the command
  // cannot be started.
  std::multiset<std::string> out;
  FILE* p = ::popen(("midicsv '" + path + "' 2>/dev/null").c_str(), "r");
  if (!p) return out;
  // A note end is paired with the oldest open start of its key. With key 60 starting at 0 and 480
  // and ending at 480 and 600, this gives 480 and 120 even if the second start is listed before
  // the first end.
  std::map<std::tuple<int, int, int>, std::vector<long>> open;  // track, channel, key -> start ticks
  char line[4096];
  while (fgets(line, sizeof line, p)) {
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    std::stringstream ss(text);
    std::vector<std::string> f;
    std::string cell;
    while (std::getline(ss, cell, ',')) {
      const size_t a = cell.find_first_not_of(' ');
      f.push_back(a == std::string::npos ? "" : cell.substr(a));
    }
    if (f.size() < 3) continue;
    const int track = std::stoi(f[0]);
    const long tick = std::stol(f[1]);
    std::string type = f[2];
    while (!type.empty() && (type.back() == '\n' || type.back() == '\r')) type.pop_back();
    // Called only after the type has matched, because other rows may have no such field.
    auto num = [&](size_t i) { return std::stoi(f[i]); };
    if (type == "Note_on_c" && num(5) > 0) {
      open[{track, num(3), num(4)}].push_back(tick);
      out.insert("note " + std::to_string(tick) + " " + f[3] + " " + f[4] + " " + f[5]);
    } else if (type == "Note_off_c" || (type == "Note_on_c" && num(5) == 0)) {
      auto& q = open[{track, num(3), num(4)}];
      if (!q.empty()) {
        // The length is known only at the note's end, after the note entry has gone in, so it is
        // an entry of its own. SongSummary splits notes the same way.
        out.insert("len " + std::to_string(tick - q.front()));
        q.erase(q.begin());
      }
    } else if (type == "Control_c" || type == "Poly_aftertouch_c") {
      out.insert("cc " + std::to_string(tick) + " " + f[3] + " " + f[4] + " " + f[5]);
    } else if (type == "Pitch_bend_c") {
      out.insert("bend " + std::to_string(tick) + " " + f[3] + " " + f[4]);
    } else if (type == "Program_c" || type == "Channel_aftertouch_c") {
      out.insert("one " + std::to_string(tick) + " " + f[3] + " " + f[4]);
    } else if (type == "Tempo") {
      out.insert("tempo " + std::to_string(tick) + " " + f[3]);
    } else if (type == "Time_signature") {
      out.insert("meter " + std::to_string(tick) + " " + f[3] + " " + f[4]);
    } else if (type == "Marker_t") {
      out.insert("marker " + std::to_string(tick));
    }
  }
  ::pclose(p);
  return out;
}

// The same events from the song as read.
std::multiset<std::string> SongSummary() {
  std::multiset<std::string> out;
  const int ppq = Song.TempoVars->PPQ;
  for (int s = 1; s <= kSongTrackCount; ++s) {
    for (const SongEv& e : SlotSongEvents(s)) {
      const std::string t = std::to_string(e.Tick);
      const std::string ch = std::to_string(e.Type & 0x0F);
      switch (e.Type & 0xF0) {
        case 0x90:
          out.insert("note " + t + " " + ch + " " + std::to_string(e.B) + " " + std::to_string(e.C));
          out.insert("len " + std::to_string(e.Dur));
          break;
        case 0xA0:
        case 0xB0:
          out.insert("cc " + t + " " + ch + " " + std::to_string(e.B) + " " + std::to_string(e.C));
          break;
        case 0xE0:
          out.insert("bend " + t + " " + ch + " " + std::to_string(e.B | e.C << 7));
          break;
        case 0xC0:
        case 0xD0:
          out.insert("one " + t + " " + ch + " " + std::to_string(e.B));
          break;
        // Texts and system exclusive data are left out here, as they are by the branches of
        // MidicsvEvents.
        default:
          break;
      }
    }
  }
  // midicsv lists microseconds per quarter note, so the tempo is turned back: 150 beats per minute
  // gives 400000.
  for (TempoRec* r = TempoHead; r; r = r->next)
    out.insert("tempo " + std::to_string(r->Time) + " " + std::to_string(uint32_t(std::trunc(60000000.0 / r->Tempo))));
  for (MeterRec* m = MeterHead; m; m = m->next) {
    // midicsv gives the denominator as a power of two, as the file stores it: for 8 the loop stops
    // at 3.
    int log2 = 0;
    while ((1 << log2) < m->Denominator) ++log2;
    out.insert("meter " + std::to_string(m->Time) + " " + std::to_string(m->Numerator) + " " + std::to_string(log2));
  }
  for (int i = 1; i <= MarkerList.Count; ++i) out.insert("marker " + std::to_string(MarkerTick(i)));
  (void)ppq;
  return out;
}

TEST_F(SmfRoundTripTest, MidicsvListsWhatWeRead) {
  if (!FileExistsFF("/usr/bin/midicsv")) GTEST_SKIP() << "midicsv is not installed";
  // Fixtures: the song written as format 1, format 0 and karaoke, and a
  // hand-made file with running status and note-off messages.
  BuildSong();
  std::vector<std::string> fixtures = {Path("f1.MID"), Path("f0.MID"), Path("k.KAR"), Path("hand.MID")};
  // All three files are written before the loop below, whose first NewSong empties the song they
  // come from.
  WriteMIDIFile(fixtures[0], false, false, false);
  WriteMIDIFile(fixtures[1], false, true, false);
  WriteMIDIFile(fixtures[2], false, false, true);
  // The three-byte strings leave out the status and rely on the one before. Key 62 starts at tick
  // 16 with status 0x91 and ends at 66 with 0x81, a length of 50; key 60 lasts from 0 to 66.
  // Neither summary scales ticks, so the reader must keep those of this file's 96 per quarter.
  WriteFileBytes(fixtures[3], MThd(1, 2, 96) + MTrk(Tempo(0, 400000) + MetaEv(0, 0x58, "\x05\x03\x18\x08")) +
                                  MTrk(Ch(0, 0x91, 60, 100) + std::string("\x10\x3E\x50", 3) +
                                       Ch(50, 0x81, 60, 64) + std::string("\x00\x3E\x00", 3) +
                                       Ch(5, 0xE1, 0, 64) + Ch(5, 0xB1, 64, 127)));
  for (const std::string& f : fixtures) {
    NewSong();
    std::string file = f;
    // The size test comes first because substr throws when the start it is given lies beyond the
    // end.
    ReadMIDIFile(file, false, f.size() > 4 && f.substr(f.size() - 4) == ".KAR", false, false);
    ASSERT_FALSE(file.empty()) << f;
    EXPECT_EQ(SongSummary(), MidicsvEvents(f)) << f;
  }
}

}  // namespace
}  // namespace vx::test

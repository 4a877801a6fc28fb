/*
 * Checks the text form of events in both directions. EventToListLine builds a whole line of
 * fixed-width fields, EventToTextLine gives one column by its number, and ParseEventListLine turns
 * a line back into an event. The text depends on globals such as the song key, the bar number
 * offset, the resolution and the meter map, so the fixture sets known values before each test. The
 * last test covers the marker controllers placed directly after a note in the chain.
 */
#include "song/event_text_lines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "core/note_names.h"
#include "event_list_fixture.h"
#include "song/event_payload.h"

namespace vx {
namespace {

using test::EventListTest;

// Pads a kind name to its 11-character field. The size is compared first because the unsigned
// subtraction would wrap for a longer name.
std::string NamePad(const std::string& n) { return n + std::string(n.size() < 11 ? 11 - n.size() : 0, ' '); }

class EventTextTest : public EventListTest {
 protected:
  void SetUp() override {
    EventListTest::SetUp();
    ShowSMPTE = false;
    BarNumberOffset = 0;
    FromValue = 0;
    ThruValue = 0;
    SongKeySig = 0;
  }
  std::string Line(const EvRec* e, int slot) {
    std::string s;
    EventToListLine(e, slot, s);
    return s;
  }
  std::string Column(const EvRec* e, int slot, int kind) {
    std::string s;
    EventToTextLine(e, slot, kind, s);
    return s;
  }
};

TEST_F(EventTextTest, NoteLineOfASelectedEventInsideTheRange) {
  // Measure 5 beat 2 tick 60 at PPQ 120, 4/4.
  const int32_t t = 4 * 480 + 120 + 60;
  EvPntr e = InsertEvent(3, 0x90, 60, 100, t, 240, false);
  // The selection mark needs both conditions: the slot is the current track and the tick lies
  // between FromValue and ThruValue. Moving the current track to 1 turns the mark into a space.
  Song.TrackVars->CurrentTrack = 3;
  ThruValue = 100000;
  const std::string expected = std::string(1, kSelectionMark) + " 3 " + "     5:02:060 " + " 1 " + " " +
                               NamePad(PS(708)) + "  C 5 " + " 100" + "   240";
  EXPECT_EQ(Line(e, 3), expected);
  Song.TrackVars->CurrentTrack = 1;
  EXPECT_EQ(Line(e, 3)[0], ' ');
  EXPECT_EQ(Column(e, 3, 2), "5:02:060");
  EXPECT_EQ(Column(e, 3, 3), "1");
  EXPECT_EQ(Column(e, 3, 4), PS(708));
  EXPECT_EQ(Column(e, 3, 5), "C 5 ");
  EXPECT_EQ(Column(e, 3, 6), "100");
  EXPECT_EQ(Column(e, 3, 7), "240");
  // 120 BPM at 120 PPQ: 240 ticks per second.
  EXPECT_EQ(Column(e, 3, 8), "8750.0");
  // Tick 2100 / 240 = 8.75 s gives the 8750.0 above, and the length of 240 ticks gives 1000.0,
  // both in milliseconds.
  EXPECT_EQ(Column(e, 3, 9), "1000.0 ");
}

TEST_F(EventTextTest, FourTickDigitsFromPPQ1920) {
  Song.TempoVars->PPQ = 1920;
  Song.MeterVars->TicksperBeat = 1920;
  EvPntr e = InsertEvent(1, 0x90, 60, 100, 960, 10, false);
  const std::string line = Line(e, 1);
  EXPECT_NE(line.find("     1:01:0960 "), std::string::npos) << line;
  // Only PPQ goes back to 120 while TicksperBeat stays 1920, so the line being one character
  // shorter shows that the digit count follows PPQ.
  Song.TempoVars->PPQ = 120;
  EXPECT_EQ(Line(e, 1).size() + 1, line.size());
}

TEST_F(EventTextTest, KindsAndValues) {
  // The channel is the low four bits plus 1. Pitch bend shows ByteC * 128 + ByteB - 8192: 64 * 128
  // gives 0 and 127 with 127 gives 8191. Programs are shown from 1, so 5 reads 6. A status without
  // a kind name, such as 0x80, shows its number, 128.
  struct Case {
    uint8_t type, b, c;
    std::string tail;  // what follows the time field
  } cases[] = {
      {0xE0, 0, 64, " 1  " + NamePad(PS(713)) + "    0"},
      {0xE1, 127, 127, " 2  " + NamePad(PS(713)) + " 8191"},
      {0xE0, 0, 0, " 1  " + NamePad(PS(713)) + "-8192"},
      {0x80, 60, 0, " 1     128    60    0"},
      {0x8F, 1, 2, "16     143     1    2"},
      {0xB0, 7, 100, " 1  " + NamePad("VolCtrl") + "    7  100"},
      {0xB0, 85, 34, " 1  " + NamePad("StaffCtrl") + "   85   34"},
      {0xB2, 1, 3, " 3  " + NamePad(PS(710)) + "    1    3"},
      {0xC0, 5, 0, " 1  " + NamePad(PS(711)) + "    6"},
      {0xD0, 77, 0, " 1  " + NamePad(PS(712)) + "   77"},
      {0xA0, 61, 50, " 1  " + NamePad(PS(709)) + "  C#5   50"},
  };
  for (const Case& c : cases) {
    EvRec e{};
    e.EventType = c.type;
    e.ByteB = c.b;
    e.ByteC = c.c;
    const std::string line = Line(&e, 1);
    // The first 18 characters are the mark (1), the slot (3) and the time field (14 with three
    // tick digits).
    EXPECT_EQ(line.substr(18), c.tail) << int(c.type);
  }
}

TEST_F(EventTextTest, LyricAudioAndSysexLines) {
  EvRec lyric{};
  lyric.EventType = 127;
  std::string s = "Hap-";
  lyric.Dur = AddPoolText(s);
  EXPECT_EQ(Line(&lyric, 2).substr(18), "    " + NamePad(PS(1077)) + "Hap-");
  EXPECT_EQ(Column(&lyric, 2, 3), "");
  EXPECT_EQ(Column(&lyric, 2, 4), " " + NamePad(PS(1077)));
  EXPECT_EQ(Column(&lyric, 2, 5), "Hap-");
  EvRec audio{};
  audio.EventType = 126;
  EXPECT_EQ(Line(&audio, 2).substr(18), "15  " + NamePad(PS(1524)));
  EvRec sysex{};
  sysex.EventType = 125;
  // The block starts with its data length in four bytes. The line shows just the data after it, as
  // hex.
  static uint8_t block[] = {4, 0, 0, 0, 0xF0, 0x7E, 0x0A, 0xF7};
  ASSERT_TRUE(SetEventPayload(&sysex, block));
  EXPECT_EQ(Line(&sysex, 2).substr(18), "14  " + NamePad(PS(59)) + "F07E0AF7");
  EXPECT_EQ(Column(&sysex, 2, 5), "F07E0AF7");
  // Long texts are cut to the line's 52 characters.
  s = std::string(60, 'z');
  lyric.Dur = AddPoolText(s);
  EXPECT_EQ(Line(&lyric, 2).size(), 52u);
}

TEST_F(EventTextTest, OwnMeterWalkLeavesTheSharedCursorAlone) {
  AddMeter(9, 6, 8);
  ChaseMeterToTick(0);
  MeterRec* shared = MeterCursor;
  // Bar 9 starts at 8 x 480 = 3840; 6/8 has beats of 60 ticks, 360 per bar.
  EvPntr e = InsertEvent(1, 0x90, 60, 100, 3840 + 360 + 2 * 60 + 5, 10, false);
  // Inserting chases the song's lists, so the meter is put back to tick 0 before the column is
  // built. Finding bar 10 means walking past the 6/8 change, yet the shared cursor and its
  // numerator of 4 must not move, since other code reads them.
  ChaseMeterToTick(0);
  EXPECT_EQ(Column(e, 1, 2), "10:03:005");
  EXPECT_EQ(MeterCursor, shared);
  EXPECT_EQ(Song.MeterVars->Numerator, 4);
  BarNumberOffset = -1;
  EXPECT_EQ(Column(e, 1, 2), "9:03:005");
}

TEST_F(EventTextTest, EveryKindReadsBackFromItsLine) {
  // Bar 3 starts at tick 960, so the cases at 1000 and 3000 test reading a time back across a
  // meter change.
  AddMeter(3, 3, 4);
  struct Case {
    uint8_t type, b, c;
    int32_t tick;
    uint16_t dur;
  } cases[] = {
      {0x90, 60, 100, 0, 240},     {0x9F, 127, 1, 1000, 65535}, {0x93, 61, 64, 3000, 7},  {0xA4, 63, 20, 480, 0},
      {0xB0, 7, 100, 500, 0},      {0xB5, 85, 34, 510, 0},      {0xBF, 33, 0, 520, 0},    {0xC0, 0, 0, 530, 0},
      {0xC9, 127, 0, 540, 0},      {0xD3, 99, 0, 550, 0},       {0xE0, 0, 64, 560, 0},    {0xEF, 127, 127, 570, 0},
      {0xE2, 0, 0, 580, 0},        {0x80, 60, 0, 590, 0},       {0xF8, 1, 2, 600, 0},     {126, 0, 0, 610, 0},
      {127, 0, 0, 620, 0},         {125, 0, 0, 630, 0},
  };
  static uint8_t block[] = {3, 0, 0, 0, 0xF0, 0x41, 0xF7};
  // The key changes how notes 61 and 63 are spelled, and the parser has to read every spelling
  // back to the same number.
  for (int key : {0, -3, 4}) {
    SongKeySig = static_cast<int8_t>(key);
    for (const Case& c : cases) {
      EvRec e{};
      e.EventType = c.type;
      e.ByteB = c.b;
      e.ByteC = c.c;
      e.TimeStamp = c.tick;
      e.Dur = c.dur;
      if (c.type == 127) {
        std::string s = "la la";
        e.Dur = AddPoolText(s);
      }
      if (c.type == 125) ASSERT_TRUE(SetEventPayload(&e, block));
      const std::string line = Line(&e, 17);
      TEventLine back;
      ASSERT_TRUE(ParseEventListLine(line, back)) << line;
      EXPECT_EQ(back.Slot, 17);
      EXPECT_EQ(back.EventType, c.type) << line;
      EXPECT_EQ(back.TimeStamp, c.tick) << line;
      // Leaves out types 125 to 127, whose lines do not show the two data bytes as numbers.
      if (c.type < 125 || c.type >= 0x80) {
        EXPECT_EQ(back.ByteB, c.b) << line;
        // Program and channel pressure lines carry a single value, so the second byte reads back
        // as 0.
        const bool oneByte = (c.type & 0xF0) == 0xC0 || (c.type & 0xF0) == 0xD0;
        EXPECT_EQ(back.ByteC, oneByte ? 0 : c.c) << line;
      }
      if ((c.type & 0xF0) == 0x90) EXPECT_EQ(back.Dur, c.dur) << line;
      if (c.type == 127) EXPECT_EQ(back.Text, "la la");
      if (c.type == 125) EXPECT_EQ(back.Data, (std::vector<uint8_t>{0xF0, 0x41, 0xF7}));
    }
  }
  TEventLine bad;
  EXPECT_FALSE(ParseEventListLine("", bad));
  EXPECT_FALSE(ParseEventListLine(" 99     1:01:000   1  Note", bad));
  EXPECT_FALSE(ParseEventListLine(" 1      1:01:000   1  Note         X 5  100   240", bad));
}

TEST_F(EventTextTest, PseudoControllerAfterANote) {
  EvPntr note = InsertEvent(4, 0x92, 60, 100, 100, 10, false);
  // The copy gives the marker the note's tick and a place right behind it; it is then edited in
  // place into controller 85 on the same channel.
  EvPntr marker = InsertEventCopy(note, 4, note, false);
  marker->EventType = 0xB2;
  marker->ByteB = 85;
  marker->ByteC = 34;
  EXPECT_TRUE(IsFollowedByPseudoController(note, Song.TrackEventTails[4]));
  EXPECT_FALSE(IsFollowedByPseudoController(marker, Song.TrackEventTails[4]));
  // The marker's value is stored as 31 plus the argument: 4 gives 35. Without the last flag an
  // existing marker is overwritten and the result is false, since no event was added.
  EXPECT_FALSE(SetPseudoControllerAfter(note, 4, 4, false));
  EXPECT_EQ(marker->ByteC, 35);
  EXPECT_EQ(Song.TrackVars->EventCount[4], 2);
  // With the flag set a second marker is added directly after the note even though one is there,
  // so the result is true and the counts rise.
  EXPECT_TRUE(SetPseudoControllerAfter(note, 4, 2, true));
  EXPECT_EQ(Song.TrackVars->EventCount[4], 3);
  EXPECT_EQ(TotalEventCount, 3);
  EXPECT_EQ(note->next->ByteC, 33);
  EXPECT_EQ(note->next->next, marker);
  EXPECT_FALSE(DeletePseudoControllerAfter(marker, 4));  // the slot's last event
  // Each call removes one marker, so two are needed. The second takes the slot's last event, and
  // the tail must move back to the note.
  EXPECT_TRUE(DeletePseudoControllerAfter(note, 4));
  EXPECT_TRUE(DeletePseudoControllerAfter(note, 4));
  EXPECT_EQ(Song.TrackEventTails[4], note);
  EXPECT_EQ(Song.TrackVars->EventCount[4], 1);
  EXPECT_FALSE(DeletePseudoControllerAfter(note, 4));
  // A marker after the last event becomes the last event; an empty slot is counted.
  EXPECT_TRUE(SetPseudoControllerAfter(note, 4, 3, false));
  EXPECT_EQ(Song.TrackEventTails[4]->ByteC, 34);
  EXPECT_EQ(Song.TrackEventTails[4]->next, nullptr);
  const uint8_t used = Song.TrackVars->UsedTrackCount;
  CountNewMidiTrack(9);
  EXPECT_EQ(Song.TrackVars->UsedTrackCount, used + 1);
  EXPECT_EQ(Song.TrackVars->LastUsedTrack, 9);
}

}  // namespace
}  // namespace vx

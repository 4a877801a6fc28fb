/*
 * Checks which events a filter record lets through and how search and replace rewrites the ones
 * that match. The filter records are shared through FilterVars, so a test narrows them in place,
 * builds raw events with Event() and looks at the match or at the rewritten bytes. For a
 * replacement both filters are reset, narrowed to a kind and given ranges, and ReplaceKind is set
 * before ReplaceEvent or ReplaceMatchingEvents runs. The remaining tests cover what those steps
 * rest on: note names, range mapping and the choice of a single kind.
 */
#include "editing/data_filter.h"

#include <gtest/gtest.h>

#include "core/note_names.h"
#include "tests/editing/editing_fixture.h"

namespace vx {
namespace {

class DataFilterTest : public test::EditingTest {
 protected:
  // SongKeySig is a global that one test sets to -1; left there, later tests would get flat note
  // names.
  void TearDown() override {
    SongKeySig = 0;
    EditingTest::TearDown();
  }
  // The low four bits of type hold the channel counted from 0, so 0x93 is a note on channel 4.
  // Fields without a parameter here stay zero through the empty initialiser.
  static EvRec Event(uint8_t type, uint8_t b, uint8_t c = 0, uint16_t dur = 0) {
    EvRec e{};
    e.EventType = type;
    e.ByteB = b;
    e.ByteC = c;
    e.Dur = dur;
    return e;
  }
};

TEST_F(DataFilterTest, ResetMainFilterPassesEverythingAndResetSecondPassesNothing) {
  // The channels vary too: 0x93 is channel 4 and 0xBF is channel 16, so a reset channel range that
  // stopped short would show up here as well.
  const EvRec events[] = {Event(0x93, 60, 100, 10), Event(0xA0, 1, 2),      Event(0xBF, 7, 100),
                          Event(0xC0, 5),           Event(0xD0, 64),        Event(0xE0, 0, 64),
                          Event(kTextEventType, 0), Event(kAudioEventType, 0), Event(kSysexEventType, 0)};
  for (const EvRec& e : events) {
    SCOPED_TRACE(static_cast<int>(e.EventType));
    EXPECT_TRUE(EventMatchesFilter(&e, *FilterVars.DataFilter));
    EXPECT_FALSE(EventMatchesFilter(&e, *FilterVars.SecondDataFilter));
  }
  // Enabling the second filter untouched changes nothing.
  FilterVars.DataFilter->Note = false;
  const EvRec note = Event(0x90, 60, 100, 10);
  EXPECT_FALSE(EventPassesDataFilter(&note));
  FilterVars.SecondFilterEnabled = true;
  EXPECT_FALSE(EventPassesDataFilter(&note));
  // The first filter still refuses notes, so the pass below shows that a match in either filter is
  // enough.
  FilterVars.SecondDataFilter->Note = true;
  EXPECT_TRUE(EventPassesDataFilter(&note));
}

TEST_F(DataFilterTest, ChannelRangeAppliesToEveryKindButText) {
  // The limits count channels from 1: 0x99 has low bits 9 and is channel 10, while 0x90 is channel
  // 1 and fails.
  FilterVars.DataFilter->MIDIChMin = FilterVars.DataFilter->MIDIChMax = 10;
  const EvRec text = Event(kTextEventType, 0);
  const EvRec audio = Event(kAudioEventType, 0);  // counts as channel 15
  const EvRec drums = Event(0x99, 36, 100, 5);
  const EvRec piano = Event(0x90, 60, 100, 5);
  EXPECT_TRUE(EventMatchesFilter(&text, *FilterVars.DataFilter));
  EXPECT_FALSE(EventMatchesFilter(&audio, *FilterVars.DataFilter));
  EXPECT_TRUE(EventMatchesFilter(&drums, *FilterVars.DataFilter));
  EXPECT_FALSE(EventMatchesFilter(&piano, *FilterVars.DataFilter));
  // Text passed above in spite of the channel limits; its own switch is Lyrics, and clearing that
  // alone stops it.
  FilterVars.DataFilter->Lyrics = false;
  EXPECT_FALSE(EventMatchesFilter(&text, *FilterVars.DataFilter));
}

TEST_F(DataFilterTest, RangesAreInclusiveAndWheelIsSigned) {
  FilterRec& f = *FilterVars.DataFilter;
  f.NoteMin = 60;
  f.NoteMax = 62;
  f.NoteDurMax = 100;
  // The wheel value is ByteC * 128 + ByteB - 8192. Bytes 28, 63 give 8092 - 8192 = -100, the lower
  // limit; 27, 63 give -101 and fail; 0, 64 is the centre, 0, and 1, 64 is one too high.
  f.WheelMin = -100;
  f.WheelMax = 0;
  struct Case {
    EvRec e;
    bool pass;
  } cases[] = {{Event(0x90, 60, 1, 100), true},  {Event(0x90, 62, 1, 0), true},
               {Event(0x90, 63, 1, 0), false},   {Event(0x90, 61, 1, 101), false},
               {Event(0xE0, 0, 64), true},       {Event(0xE0, 28, 63), true},  // -100
               {Event(0xE0, 27, 63), false},     {Event(0xE0, 1, 64), false}};
  // The int casts make the message print numbers; a uint8_t would be streamed as a character.
  for (const auto& c : cases) EXPECT_EQ(EventMatchesFilter(&c.e, f), c.pass) << int(c.e.ByteB) << "," << int(c.e.ByteC);
}

TEST_F(DataFilterTest, NoteNamesFollowTheKeySignatureAndArePadded) {
  // The octave is the note number divided by 12, so 60 falls in octave 5 and 127 in octave 10.
  // Shorter names are filled with a blank to four characters.
  EXPECT_EQ(NoteNumberToName(60), "C 5 ");
  EXPECT_EQ(NoteNumberToName(61), "C#5 ");
  EXPECT_EQ(NoteNumberToName(127), "G 10");
  SongKeySig = -1;
  EXPECT_EQ(NoteNumberToName(61), "Db5 ");
  ResetDataFilter(*FilterVars.DataFilter);
  EXPECT_EQ(GetFilterText(FilterVars.DataFilter->KeyMaxStr), "G 10");
}

TEST_F(DataFilterTest, NotationFilterTakesTheHighlightedRange) {
  // The reset asks this hook for the range. It is a global, so it is cleared straight after the
  // reset and later tests do not see 48 to 72.
  GetNotationHighlightRange = [](uint8_t& lo, uint8_t& hi) {
    lo = 48;
    hi = 72;
  };
  ResetDataFilter(*FilterVars.NotationDataFilter);
  GetNotationHighlightRange = nullptr;
  EXPECT_TRUE(FilterVars.NotationDataFilter->Note);
  EXPECT_FALSE(FilterVars.NotationDataFilter->Control);
  EXPECT_EQ(FilterVars.NotationDataFilter->NoteMin, 48);
  EXPECT_EQ(FilterVars.NotationDataFilter->NoteMax, 72);
  EXPECT_EQ(GetFilterText(FilterVars.NotationDataFilter->NoteMaxStr), "C 6 ");
}

TEST_F(DataFilterTest, MapRangeRoundsHalvesToEvenAndASingleValueTakesTheMaximum) {
  // 66 lies halfway through 60..72, and halfway through 48..60 is 54.
  EXPECT_EQ(MapRange(66, 60, 72, 48, 60), 54);
  // The source range has no width, so there is no proportion to carry over.
  EXPECT_EQ(MapRange(7, 7, 7, 10, 20), 20);
  EXPECT_EQ(MapRange(1, 0, 4, 0, 2), 0);  // 0.5 rounds to 0
  EXPECT_EQ(MapRange(3, 0, 4, 0, 2), 2);  // 1.5 rounds to 2
}

// Search and Replace: source and target kinds with their ranges.
TEST_F(DataFilterTest, ReplaceEventMapsValuesOntoTheReplacementRanges) {
  struct Case {
    const char* what;
    uint8_t searchKind, replaceKind;
    EvRec in;
    void (*setup)(FilterRec& s, FilterRec& r);
    EvRec out;
  } cases[] = {
      {"notes 60..72 to 48..60", 0x90, 0x90, Event(0x92, 66, 90, 50),
       [](FilterRec& s, FilterRec& r) {
         s.NoteMin = 60, s.NoteMax = 72, r.NoteMin = 48, r.NoteMax = 60;
       },
       Event(0x92, 54, 90, 50)},
      {"velocities to 64", 0x90, 0x90, Event(0x90, 60, 17, 30),
       [](FilterRec&, FilterRec& r) { r.NoteVelMin = r.NoteVelMax = 64; }, Event(0x90, 60, 64, 30)},
      {"volume to channel aftertouch", 0xB0, 0xD0, Event(0xB3, 7, 100),
       [](FilterRec& s, FilterRec& r) {
         // Only the lower end is given, because SetFilterKind runs after setup and sets ControlMax
         // to ControlMin for controllers. The value 100 of 127 scales to 100 * 63 / 127 = 49.6,
         // which rounds to 50.
         s.ControlMin = 7;
         r.ChnAftMin = 0, r.ChnAftMax = 63;
       },
       Event(0xD3, 50, 100)},
      {"channel range", 0xC0, 0xC0, Event(0xC0, 5),
       [](FilterRec& s, FilterRec& r) {
         // A source range of one channel maps to the target's maximum, 10, which is written as low
         // bits 9: 0xC0 becomes 0xC9.
         s.MIDIChMin = s.MIDIChMax = 1;
         r.MIDIChMin = r.MIDIChMax = 10;
       },
       Event(0xC9, 5)},
      {"aftertouch to controller", 0xD0, 0xB0, Event(0xD0, 127),
       [](FilterRec&, FilterRec& r) { r.ControlMin = r.ControlMax = 11; }, Event(0xB0, 11, 127)},
      {"wheel to controller", 0xE0, 0xB0, Event(0xE0, 0, 0),
       [](FilterRec&, FilterRec& r) { r.ControlMin = r.ControlMax = 1; }, Event(0xB0, 1, 0)},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetDataFilter(*FilterVars.SearchFilter);
    ResetDataFilter(*FilterVars.ReplaceFilter);
    ReplaceKind = c.replaceKind;
    c.setup(*FilterVars.SearchFilter, *FilterVars.ReplaceFilter);
    SetFilterKind(*FilterVars.SearchFilter, c.searchKind);
    SetFilterKind(*FilterVars.ReplaceFilter, c.replaceKind);
    if (c.replaceKind == 0xB0) FilterVars.ReplaceFilter->ControlMax = FilterVars.ReplaceFilter->ControlMin;
    // ReplaceEvent is called directly, so this makes sure that the search would have found the
    // event in the first place.
    ASSERT_TRUE(EventMatchesFilter(&c.in, *FilterVars.SearchFilter));
    EvRec e = c.in;
    ReplaceEvent(e, *FilterVars.SearchFilter, *FilterVars.ReplaceFilter);
    EXPECT_EQ(e.EventType, c.out.EventType);
    EXPECT_EQ(e.ByteB, c.out.ByteB);
    EXPECT_EQ(e.ByteC, c.out.ByteC);
    EXPECT_EQ(e.Dur, c.out.Dur);
  }
}

// A wheel target below the centre once gave a negative remainder that a byte
// stored as 129..255: every rewritten data byte stays a MIDI data byte.
TEST_F(DataFilterTest, ReplacementNeverWritesADataByteAbove127) {
  for (uint8_t source : {0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0}) {
    for (uint8_t target : {0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0}) {
      ResetDataFilter(*FilterVars.SearchFilter);
      ResetDataFilter(*FilterVars.ReplaceFilter);
      SetFilterKind(*FilterVars.SearchFilter, source);
      SetFilterKind(*FilterVars.ReplaceFilter, target);
      FilterVars.ReplaceFilter->WheelMin = -8192;
      FilterVars.ReplaceFilter->WheelMax = -1;
      ReplaceKind = target;
      // v runs from 0 to 126 while the third byte runs the other way from 127 to 1, so both data
      // bytes are tried near both ends.
      for (int v = 0; v < 128; v += 9) {
        EvRec e = Event(static_cast<uint8_t>(source | 5), static_cast<uint8_t>(v), static_cast<uint8_t>(127 - v), 20);
        // For a controller source the controller number is held at 0 and only the value byte
        // varies.
        if (source == 0xB0) e.ByteB = 0;
        ReplaceEvent(e, *FilterVars.SearchFilter, *FilterVars.ReplaceFilter);
        EXPECT_LE(e.ByteB, 127) << std::hex << int(source) << "->" << int(target) << " v=" << std::dec << v;
        EXPECT_LE(e.ByteC, 127) << std::hex << int(source) << "->" << int(target) << " v=" << std::dec << v;
        EXPECT_EQ(e.EventType, target | 5);
      }
    }
  }
  // The wheel value itself survives: -1 is data bytes 127, 63.
  ResetDataFilter(*FilterVars.SearchFilter);
  SetFilterKind(*FilterVars.SearchFilter, 0xE0);
  ResetDataFilter(*FilterVars.ReplaceFilter);
  FilterVars.ReplaceFilter->WheelMin = FilterVars.ReplaceFilter->WheelMax = -1;
  ReplaceKind = 0xE0;
  // The source is the centred wheel, value 0, so -1 can only come from the replacement range: -1 +
  // 8192 = 8191 = 63 * 128 + 127.
  EvRec e = Event(0xE0, 0, 64);
  ReplaceEvent(e, *FilterVars.SearchFilter, *FilterVars.ReplaceFilter);
  EXPECT_EQ(e.ByteB, 127);
  EXPECT_EQ(e.ByteC, 63);
}

TEST_F(DataFilterTest, ReplaceMatchingEventsRewritesSelectedMidiTracksInTheRange) {
  // Both tracks get the same events, so any difference afterwards comes from track 1 being the
  // current one.
  for (int t : {1, 2}) {
    Add(t, 0, 0x90, 60);
    Add(t, 100, 0x90, 72);
    Add(t, 200, 0xB0, 7, 100);
  }
  Song.TrackVars->CurrentTrack = 1;
  ResetDataFilter(*FilterVars.SearchFilter);
  ResetDataFilter(*FilterVars.ReplaceFilter);
  SetFilterKind(*FilterVars.SearchFilter, 0x90);
  SetFilterKind(*FilterVars.ReplaceFilter, 0x90);
  ReplaceKind = 0x90;
  FilterVars.SearchFilter->NoteMin = 60, FilterVars.SearchFilter->NoteMax = 72;
  FilterVars.ReplaceFilter->NoteMin = 48, FilterVars.ReplaceFilter->NoteMax = 60;
  // The count is 1: the note at tick 0 lies before the range, the controller at 200 is not a note,
  // and the note at 100 goes from 72 to 60.
  EXPECT_EQ(ReplaceMatchingEvents(50, 300), 1);
  EXPECT_EQ(Slot(1), (std::vector<Ev>{{0, 0x90, 60, 100, 10}, {100, 0x90, 60, 100, 10}, {200, 0xB0, 7, 100, 10}}));
  EXPECT_EQ(Slot(2)[1], (Ev{100, 0x90, 72, 100, 10}));
}

TEST_F(DataFilterTest, SetFilterKindEnablesOneKind) {
  FilterRec& f = *FilterVars.DataFilter;
  f.ControlMin = 7;
  f.ControlMax = 20;
  SetFilterKind(f, 0xB0);
  EXPECT_TRUE(f.Control);
  EXPECT_FALSE(f.Note || f.KeyAft || f.Patch || f.Wheel || f.ChnAft);
  // A controller filter stands for one controller, so the upper limit of 20 is overwritten with
  // the lower one.
  EXPECT_EQ(f.ControlMax, 7);
  EXPECT_TRUE(f.Lyrics) << "the other enables stay";
}

}  // namespace
}  // namespace vx

/*
 * Covers the pool that stores the texts of a song, with events referring to a text by a 16-bit
 * index in their Dur field. Tests add, replace, copy and free texts, parse the tag at the front of
 * some of them, rewrite lyric endings, and look up the lyric or note near a position. The pool and
 * the track lists are shared state, and expected indexes such as 1 and 2 rely on a test starting
 * with an empty pool.
 */
#include "song/text_pool.h"

#include <gtest/gtest.h>

#include <string>

#include "event_list_fixture.h"
#include "tests/support/error_box_stub.h"

namespace vx {
namespace {

using test::EventListTest;

// GetPoolText may give null, from which a std::string must not be built.
std::string Str(const char* p) { return p ? p : "<nil>"; }

TEST_F(EventListTest, AddPoolText_CutsTheCallersTextTo128Characters) {
  std::string text(200, 'x');
  const uint16_t i = AddPoolText(text);
  EXPECT_EQ(i, 1);
  EXPECT_EQ(text.size(), 128u);
  EXPECT_EQ(Str(GetPoolText(i)), std::string(128, 'x'));
  // Index 1 is stored in element 0, because index 0 is reserved.
  EXPECT_EQ(TextPool[0].Length, 128);
  // Characters, not bytes: 130 two-byte characters keep 128 of them.
  std::string umlauts;
  // Two UTF-8 bytes each, so a cut after 128 characters leaves 256 bytes.
  for (int k = 0; k < 130; ++k) umlauts += "\xC3\xA4";
  AddPoolText(umlauts);
  EXPECT_EQ(umlauts.size(), 256u);
}

TEST_F(EventListTest, TaggedTexts_ReadTheirNumbersAndVisiblePart) {
  // The first number of a tag is its kind and the third its value, with a fourth ignored. Kind 3
  // gives -32000 just as an untagged text does, and text after the tag is displayed for kind 1 but
  // not for 3.
  struct Case {
    std::string stored;
    int32_t kind, value;
    std::string display, lyric, tag;
  } cases[] = {
      {"[Text=1=0=-5]la", 1, -5, "la", "", "[Text=1=0=-5]"},
      {"[Text=3=0=9]xyz", 3, -32000, "", "", "[Text=3=0=9]"},
      {"[text=2=0=7]", 2, 7, "", "", "[text=2=0=7]"},
      {"[TEXT=0=1=4]  ", 0, 4, "", "", "[TEXT=0=1=4]"},
      {"[Text=1=2=3=4]vis", 1, 3, "vis", "", "[Text=1=2=3=4]"},
      {"plain", -1, -32000, "plain", "plain", ""},
  };
  for (const Case& c : cases) {
    // AddPoolText may shorten its argument, so it gets a copy of the constant case.
    std::string s = c.stored;
    const uint16_t i = AddPoolText(s);
    EXPECT_EQ(GetTextTagKind(i), c.kind) << c.stored;
    EXPECT_EQ(GetTextTagValue(i), c.value) << c.stored;
    EXPECT_EQ(Str(GetDisplayPoolText(i)), c.display) << c.stored;
    EXPECT_EQ(Str(GetLyricPoolText(i)), c.lyric) << c.stored;
    std::string tag;
    GetTextTag(i, tag);
    EXPECT_EQ(tag, c.tag);
    EXPECT_EQ(IsTaggedText(i), c.kind != -1);
  }
  const uint16_t t = AddTaggedPoolText(1, 0, -5, "la");
  EXPECT_EQ(Str(GetPoolText(t)), "[Text=1=0=-5]la");
}

TEST_F(EventListTest, PoolIndexes_IndexZeroAndFreeing) {
  EXPECT_EQ(Str(GetPoolText(0)), "MaxLyricsExceeded");
  std::string a = "a", b = "b";
  const uint16_t ia = AddPoolText(a);
  const uint16_t ib = AddPoolText(b);
  EXPECT_EQ(ib, 2);
  FreePoolText(ia);
  EXPECT_EQ(GetPoolText(ia), nullptr);
  EXPECT_EQ(GetTextTagKind(ia), 0);  // no text: counts as tagged
  EXPECT_TRUE(IsTaggedText(ia));
  std::string c = "c";
  EXPECT_EQ(AddPoolText(c), 3);  // freed entries are not taken while others live
  FreePoolText(ib);
  FreePoolText(3);
  // Freeing the last live text empties the pool, and numbering starts again at 1.
  EXPECT_EQ(TextPoolCount, 0);
  std::string d = "d";
  EXPECT_EQ(AddPoolText(d), 1);
  ReplacePoolText(1, "a much longer text than before");
  EXPECT_EQ(Str(GetPoolText(1)), "a much longer text than before");
  ReplacePoolText(0, "ignored");
  FreePoolText(0);
  EXPECT_EQ(TextPoolLiveCount, 1);
}

TEST_F(EventListTest, CopyPoolText_GivesTheCopyItsOwnEntry) {
  EvRec src{}, dst{};
  std::string s = "word";
  src.Dur = AddPoolText(s);
  CopyPoolText(&src, &dst);
  // The copy must not share the source's entry, or freeing one event would take the text from the
  // other.
  EXPECT_NE(dst.Dur, src.Dur);
  EXPECT_EQ(Str(GetPoolText(dst.Dur)), "word");
  FreeEventPoolText(&src);
  EXPECT_EQ(Str(GetPoolText(dst.Dur)), "word");
  src.Dur = 0;
  CopyPoolText(&src, &dst);
  EXPECT_EQ(dst.Dur, 0);
}

std::string g_poolMessage;
int g_poolMessages = 0;

TEST_F(EventListTest, FullPool_RefusesNewTextsInsteadOfOverwritingLiveOnes) {
  auto old = SetErrorBoxHook([](const std::string& t, const std::string&) {
    g_poolMessage = t;
    ++g_poolMessages;
  });
  // 65535 is the highest 16-bit index; with 0 reserved this fills the pool.
  for (int i = 1; i <= 65535; ++i) {
    std::string s = std::to_string(i);
    ASSERT_EQ(AddPoolText(s), i);
  }
  std::string extra = "extra";
  EXPECT_EQ(AddPoolText(extra), 0);
  EXPECT_EQ(AddPoolText(extra), 0);
  EXPECT_EQ(g_poolMessages, 1);  // shown once, not for every refused text
  EXPECT_EQ(g_poolMessage, kTextPoolFullText);
  EXPECT_EQ(Str(GetPoolText(1)), "1");
  EXPECT_EQ(Str(GetPoolText(65535)), "65535");
  // A freed entry is taken again once every index has been handed out.
  FreePoolText(300);
  EXPECT_EQ(AddPoolText(extra), 300);
  EXPECT_EQ(Str(GetPoolText(300)), "extra");
  EXPECT_EQ(Str(GetPoolText(301)), "301");
  EXPECT_EQ(TextPoolLiveCount, 65535);
  SetErrorBoxHook(old);
}

TEST_F(EventListTest, ConvertLyricEndings_ToTheHyphenConvention) {
  const char* syllables[] = {"Hap", "py ", "birth", "day\r"};
  int32_t t = 0;
  for (const char* s : syllables) {
    EvPntr e = InsertEvent(3, 127, 0, 0, t += 10, 0, false);
    std::string text = s;
    e->Dur = AddPoolText(text);
  }
  ConvertLyricEndings(3);
  std::vector<std::string> got;
  for (EvPntr e = Song.TrackEventHeads[3];; e = e->next) {
    got.push_back(Str(GetPoolText(e->Dur)));
    if (e == Song.TrackEventTails[3]) break;
  }
  // A syllable without a closing blank goes on in the next one and gets a hyphen, a trailing blank
  // is dropped, and a carriage return becomes a slash.
  EXPECT_EQ(got, (std::vector<std::string>{"Hap-", "py", "birth-", "day/"}));
  // With hyphen endings not outnumbered by two, nothing changes.
  ConvertLyricEndings(3);
  EXPECT_EQ(Str(GetPoolText(Song.TrackEventHeads[3]->Dur)), "Hap-");
}

TEST_F(EventListTest, FindNearestLyricEvent_SkipsTaggedTextsAndTakesTheNearest) {
  // PPQ 120, window 15/120 of a beat = 15 ticks.
  auto addText = [](int32_t tick, const std::string& text) {
    EvPntr e = InsertEvent(2, 127, 0, 0, tick, 0, false);
    std::string s = text;
    e->Dur = AddPoolText(s);
    return e;
  };
  addText(88, "far");
  EvPntr tagged = addText(100, "[Text=1=0=-5]la");
  EvPntr near = addText(104, "near");
  addText(106, "later");
  InsertEvent(2, 0x90, 60, 100, 110, 10, false);
  Song.TimeVars->CurrentTick = 101;
  // Set to a known place, so the check below shows that the search puts it back.
  Song.TrackEventCursors[2] = Song.TrackEventTails[2];
  // The tagged text is 1 tick away and is passed over; of the plain ones, 104 is 3 ticks away, 106
  // is 5 and 88 is 13, all inside the window.
  EXPECT_EQ(FindNearestLyricEvent(2, 0), near);
  EXPECT_NE(FindNearestLyricEvent(2, 0), tagged);
  EXPECT_EQ(Song.TrackEventCursors[2], Song.TrackEventTails[2]);  // restored
  EXPECT_EQ(FindNearestNoteEvent(2, 20)->ByteB, 60);
  Song.TimeVars->CurrentTick = 500;
  EXPECT_EQ(FindNearestLyricEvent(2, 0), nullptr);
  // The track's last event, far before the position, is no answer.
  EXPECT_EQ(FindNearestNoteEvent(2, 20), nullptr);
}

TEST_F(EventListTest, FindNearestNoteEventAroundATick_TakesTheFirstNoteOnWithinTheWindow) {
  // PPQ 120: a window of 20 is 20 ticks either side.
  EvPntr a = InsertEvent(2, 0x90, 60, 100, 100, 10, false);
  InsertEvent(2, 0x80, 60, 0, 112, 0, false);
  EvPntr b = InsertEvent(2, 0x90, 62, 100, 130, 10, false);
  InsertEvent(4, 0x90, 40, 100, 0, 10, false);
  const EvPntr otherCursor = Song.TrackEventCursors[4] = Song.TrackEventTails[4];
  // Tick 120 gives a, 20 ticks off, although b is just 10 off, because the first match in track
  // order wins. At 121 a is out of reach and b is returned.
  struct TCase {
    int32_t Tick;
    EvPntr Want;
  } cases[] = {{79, nullptr}, {80, a}, {120, a}, {121, b}, {150, b}, {151, nullptr}, {1000, nullptr}};
  for (const TCase& c : cases) EXPECT_EQ(FindNearestNoteEvent(2, 20, c.Tick), c.Want) << c.Tick;
  EXPECT_EQ(FindNearestNoteEvent(3, 20, 100), nullptr);  // an empty track
  EXPECT_EQ(Song.TrackEventCursors[4], otherCursor);       // other tracks stay where they were
}

}  // namespace
}  // namespace vx

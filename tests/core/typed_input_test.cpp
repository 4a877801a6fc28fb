/*
 * Checks the rules that turn typed text into integers, event-field numbers, reals and note
 * numbers. Each parser is called directly with a string, without a form, and its value is compared
 * with an error number and, for some, a message kind. The larger checks are tables whose input
 * text goes into the trace, so a failure names its row. A rejected text gives back the caller's
 * default, apart from a few integer cases that read as 0.
 */
#include "core/typed_input.h"

#include <gtest/gtest.h>

#include "core/message_catalogue.h"

namespace vx {
namespace {

// The error number alone does not tell what went wrong. In "1 2" the 2 is the position of the
// blank and the message is None, while in "-5" against 0 to 10 the 2 comes with Range.
TEST(TypedInput, IntegerRules) {
  struct Case {
    const char* text;
    int32_t min, max, def;
    // With the cut, the 13 characters "0000000000017" lose their final 7 and read as 1; without it
    // they read as 17.
    bool cut12;
    int32_t value, error;
    TInputMessage message;
  };
  const Case cases[] = {
      {" 7 ", 0, 10, -1, true, 7, 0, TInputMessage::None},
      {"-5", -10, 10, 99, true, -5, 0, TInputMessage::None},
      {"", 0, 10, 99, true, 0, 3, TInputMessage::InvalidChar},
      {"-", 0, 10, 99, true, 0, 3, TInputMessage::InvalidChar},
      {"", 1, 16, 99, true, 99, 2, TInputMessage::Range},  // 0 lies outside: range first
      {"12a", 0, 100, 99, true, 99, 1, TInputMessage::InvalidChar},
      {"3-", 0, 100, 99, true, 99, 1, TInputMessage::InvalidChar},
      {"-5", 0, 10, 99, true, 99, 2, TInputMessage::Range},
      {"1 2", 0, 100, 99, true, 99, 2, TInputMessage::None},  // stops at the blank, position 2
      {"12 45", 0, 100, 99, true, 99, 3, TInputMessage::None},
      {"123456789012", 0, 2147483647, 5, true, 5, 2, TInputMessage::Range},
      {"0000000000017", 0, 100, 5, true, 1, 0, TInputMessage::None},  // cut to 12 characters
      {"0000000000017", 0, 100, 5, false, 17, 0, TInputMessage::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TIntInput r = ApplyIntRules(c.text, c.min, c.max, c.def, c.cut12);
    EXPECT_EQ(r.Value, c.value);
    EXPECT_EQ(r.Error, c.error);
    EXPECT_EQ(r.Message, c.message);
  }
  int32_t err = -1;
  // The upper limit itself is accepted, and success overwrites the -1 in err with 0.
  EXPECT_EQ(ParseIntInRangeEx("16", 1, 16, err, 0), 16);
  EXPECT_EQ(err, 0);
}

// These rules differ from the integer ones: a lone "-" is error 1, and an empty text gives the
// default -1 instead of 0. "1234567" is cut to 123456, which is still above 59.
TEST(TypedInput, EventFieldRules) {
  struct Case {
    const char* text;
    int32_t value, error;
  } cases[] = {{"12", 12, 0},  {" 59 ", 59, 0}, {"", -1, 3},    {"1x", -1, 1},
               {"-", -1, 1},   {"1-2", -1, 1},  {"60", -1, 2},  {"1234567", -1, 2},
               {"000030x", 30, 0}};  // only the first 6 characters count
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    int32_t err = -9;
    EXPECT_EQ(ApplyByteRules(c.text, 0, 59, err, -1), c.value);
    EXPECT_EQ(err, c.error);
  }
}

TEST(TypedInput, RealRules) {
  TRealInput r = ApplyRealRules("8.5", 8, 2000, 120);
  EXPECT_DOUBLE_EQ(r.Value, 8.5);
  EXPECT_EQ(r.Error, 0);
  // An empty real is 0 with no error, although the default here is 1.
  r = ApplyRealRules("", -5, 5, 1);
  EXPECT_DOUBLE_EQ(r.Value, 0);
  EXPECT_EQ(r.Error, 0);
  // The decimal sign is the point; a comma makes the text invalid and the default 2 comes back.
  r = ApplyRealRules("1,5", 0, 10, 2);
  EXPECT_EQ(r.Error, 1);
  EXPECT_DOUBLE_EQ(r.Value, 2);
  r = ApplyRealRules("1.2.3", 0, 10, 2);
  EXPECT_EQ(r.Error, 1);
  r = ApplyRealRules("7.9", 8, 2000, 120);
  EXPECT_EQ(r.Error, 2);
  EXPECT_EQ(r.Message, TInputMessage::Range);
  EXPECT_DOUBLE_EQ(r.Value, 120);
}

TEST(TypedInput, RangeMessageJoinsTheCatalogueTexts) {
  EXPECT_EQ(RangeMessage(1, 16), PS(32) + " " + PS(33) + " 1 " + PS(34) + " 16.");
}

// A note is 12 times the octave plus the semitone: F#5 is 60 + 6 = 66 and Bb3 is 36 + 10 = 46. G10
// gives 127, the highest MIDI note, so G#10 is refused.
TEST(TypedInput, NoteNames) {
  struct Case {
    const char* in;
    int32_t note;
    const char* out;
  } cases[] = {{"c4", 48, "c 4"},  {"F#5", 66, "F#5"}, {"E#3", -1, nullptr}, {"G10", 127, "G 10"},
               {"G#10", -1, nullptr}, {"Bb3", 46, "Bb3"}, {" d 2 ", 26, "d 2"}, {"", -1, nullptr},
               {"H4", -1, nullptr}, {"C", -1, nullptr},  {"C#", -1, nullptr}, {"C45", -1, nullptr},
               {"c0", 0, "c 0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    // ParseNoteName rewrites its argument to letter, accidental or blank, and octave, so it needs
    // a string of its own.
    std::string s = c.in;
    EXPECT_EQ(ParseNoteName(s), c.note);
    if (c.out) EXPECT_EQ(s, c.out);
  }
  int32_t err = 0;
  std::string out;
  EXPECT_EQ(ParseNoteText("X9", err, 60, out), 60);
  EXPECT_EQ(err, 1);
  EXPECT_EQ(ParseNoteText("a4", err, 60, out), 57);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(out, "a 4");
}

}  // namespace
}  // namespace vx

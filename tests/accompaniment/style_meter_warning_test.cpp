// The warnings given before a generation when the song's first meter does not
// suit the style: the lead-in played in the style's meter, and 6/8 or 12/8
// songs. The style's meter is read from the style file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accompaniment/generator_meter_map.h"
#include "accompaniment/generator_pickers.h"
#include "accompaniment/zero_run.h"
#include "core/dialog_globals.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "song/pickup_bar.h"
#include "songfiles/accomp_song.h"
#include "tests/song/song_maps_fixture.h"
#include "tests/support/test_home.h"

namespace vx {
namespace {

// Checks the meter warnings by setting up a song meter and a style file, calling
// WarnStyleTimeSigMismatch and searching FlashMessageLog for the message texts. Style writes a
// packed file with a chosen meter byte, SongMeter edits the song's first meter, and Shown looks
// for a message by its number. The song maps, BarNumberOffset, StyleBeatsPerBar and the log are
// globals, so each case has to set or clear what it depends on before the call. The last two tests
// cover reading the style file itself, including missing files and files of the wrong size.
class StyleMeterWarningTest : public test::SongMapsTest {
 protected:
  void SetUp() override {
    SongMapsTest::SetUp();
    // At 120 ticks to the quarter a whole note is 480 ticks, which the bar length in the warning
    // test relies on.
    Song.TempoVars->PPQ = 120;
    BarNumberOffset = 0;
    StyleBeatsPerBar = 0;
    dir = test::MakeTempDir("stylemeter");
  }
  // Both globals outlive the fixture object, so they are put back to zero for whatever test runs
  // next.
  void TearDown() override {
    StyleBeatsPerBar = 0;
    BarNumberOffset = 0;
  }
  // A packed style file whose meter byte says beats per bar (0: unset).
  std::string Style(const std::string& name, int beats) {
    // The letters give the packer a stretch of non-zero bytes ahead of the long runs of zeros.
    std::vector<uint8_t> body(12500, 0);
    for (int i = 0; i < 200; ++i) body[i] = static_cast<uint8_t>('A' + i % 26);
    // The byte stores the beats plus one, which leaves 0 free to mean unset: a 3-beat style is
    // written as 4.
    body[12152] = static_cast<uint8_t>(beats ? beats + 1 : 0);
    const std::vector<uint8_t> packed = ZeroRunPack(body.data(), body.size());
    const std::string path = dir + name;
    test::WriteFileBytes(path, std::string(packed.begin(), packed.end()));
    return path;
  }
  static void SongMeter(uint8_t n, uint8_t d) {
    MeterHead->Numerator = n;
    MeterHead->Denominator = d;
    ChaseMeterToTick(0);
  }
  static bool Shown(int id) {
    // A substring match is enough, so a message may carry more text around the catalogue entry.
    // The log keeps earlier messages, so callers clear it before the call they want to check.
    for (const std::string& m : FlashMessageLog)
      if (m.find(PS(id)) != std::string::npos) return true;
    return false;
  }
  std::string dir;
};

TEST_F(StyleMeterWarningTest, TheLeadInAndCompoundMeterWarnings) {
  struct Case {
    const char* what;
    uint8_t n, d;
    int styleBeats;
    int16_t barOffset;  // -2: two lead-in bars
    bool tempoAtBar2;
    bool leadInWarning, compoundWarning;
  };
  // The lead-in warning follows the meter's numerator, not the bar's length: 6/8 lasts three
  // quarters yet warns against a 3-beat style, while 3/8 does not. It also needs lead-in bars and
  // an eighth-note meter. The compound warning appears for 6/8 and 12/8 whether or not there are
  // lead-in bars, but not for 7/8 or 3/8.
  const Case cases[] = {
      {"6/8 with lead-in bars and a 3-beat style", 6, 8, 3, -2, false, true, true},
      {"7/8 with lead-in bars and a 4-beat style", 7, 8, 4, -1, false, true, false},
      {"3/8 matches a 3-beat style", 3, 8, 3, -2, false, false, false},
      {"without lead-in bars only the compound warning", 12, 8, 4, 0, false, false, true},
      {"a quarter-note meter never warns of the lead-in", 5, 4, 4, -2, false, false, false},
      {"a tempo at bar 2 silences both", 6, 8, 4, -2, true, false, false},
      {"4/4 with a 4-beat style", 4, 4, 4, -2, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(InitTempoMap());
    SongMeter(c.n, c.d);
    // The tempo goes one bar in, at the start of bar 2: for 6/8 that is 6 * 480 / 8 = 360 ticks.
    if (c.tempoAtBar2) SetTempos({{c.n * 480 / c.d, 90.0}});
    BarNumberOffset = c.barOffset;
    FlashMessageLog.clear();
    WarnStyleTimeSigMismatch(Style("S.STY", c.styleBeats));
    // The call also leaves the style's beats in the global, whether or not it warns.
    EXPECT_EQ(StyleBeatsPerBar, c.styleBeats);
    EXPECT_EQ(Shown(3348), c.leadInWarning);
    EXPECT_EQ(Shown(3349), c.compoundWarning);
  }
}

// A pickup bar is no meter of its own: a 6/8 song with a one-eighth pickup
// is warned of as 6/8, a 4/4 song with a one-beat pickup not at all.
TEST_F(StyleMeterWarningTest, APickupIsWarnedOfAsTheMeterAfterIt) {
  struct Case {
    const char* what;
    uint8_t n, d;
    bool leadInWarning, compoundWarning;
  };
  const Case cases[] = {
      {"6/8 after a pickup of one eighth", 6, 8, true, true},
      {"4/4 after a pickup of one quarter", 4, 4, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous case added a meter at bar 2, which must be gone before this one builds its own
    // map.
    ResetMeterMap();
    // The pickup is a first bar of a single beat, 1/8 or 1/4, and the real meter starts at bar 2.
    // Judged by the pickup alone, the first case would be 1/8 and get no compound warning.
    SongMeter(1, c.d);
    AddMeter(2, c.n, c.d);
    BarNumberOffset = -1;
    ASSERT_TRUE(SongStartsWithPickup());
    FlashMessageLog.clear();
    WarnStyleTimeSigMismatch(Style("S.STY", 4));
    EXPECT_EQ(Shown(3348), c.leadInWarning);
    EXPECT_EQ(Shown(3349), c.compoundWarning);
  }
  // TearDown does not touch the meter map, so the added meter is removed here.
  ResetMeterMap();
}

TEST_F(StyleMeterWarningTest, AnUnreadableStyleKeepsTheStyleMeterAndAnUnsetOneIsFour) {
  int beats = 0;
  EXPECT_TRUE(ReadStyleFileBeats(Style("UNSET.STY", 0), beats));
  EXPECT_EQ(beats, 4);
  test::WriteFileBytes(dir + "SHORT.STY", std::string(100, 'x'));
  EXPECT_FALSE(ReadStyleFileBeats(dir + "SHORT.STY", beats));
  EXPECT_FALSE(ReadStyleFileBeats(dir + "MISSING.STY", beats));
  // Three differs from both the fixture's 0 and the fallback of 4, so an overwritten value would
  // show.
  StyleBeatsPerBar = 3;
  SongMeter(4, 4);
  WarnStyleTimeSigMismatch(dir + "MISSING.STY");
  EXPECT_EQ(StyleBeatsPerBar, 3);
}

TEST_F(StyleMeterWarningTest, AStyleOfTheWrongSizeIsNamedWhenTheGenerationReadsIt) {
  test::WriteFileBytes(dir + "EMPTY.STY", "");
  test::WriteFileBytes(dir + "SHORT.STY", std::string(130, 'x'));
  test::WriteFileBytes(dir + "HUGE.STY", std::string(100000, 'x'));
  struct Case {
    const char* what;
    std::string path;
    bool read;
    bool named;
    int beats;
  };
  // A file that exists but cannot be read as a style is named in a message, while a missing one
  // fails silently. Each failure still gives 4 beats.
  const Case cases[] = {
      {"a 3/4 style", Style("WALTZ.STY", 3), true, false, 3},
      {"an empty file", dir + "EMPTY.STY", false, true, 4},
      {"130 bytes", dir + "SHORT.STY", false, true, 4},
      {"100,000 bytes", dir + "HUGE.STY", false, true, 4},
      {"no file at all", dir + "MISSING.STY", false, false, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FlashMessageLog.clear();
    // Starting from 0 shows that the 4 expected after a failed read was set by the call.
    int beats = 0;
    EXPECT_EQ(ReadStyleBeats(c.path, beats), c.read);
    EXPECT_EQ(beats, c.beats);
    const std::string name = c.path.substr(c.path.rfind('/') + 1);
    bool named = false;
    // The file name and the catalogue text must be in the same message; finding them in two
    // separate ones does not count.
    for (const std::string& m : FlashMessageLog)
      named = named || (m.find(name) != std::string::npos && m.find(PS(3758)) != std::string::npos);
    EXPECT_EQ(named, c.named);
  }
}

}  // namespace
}  // namespace vx
